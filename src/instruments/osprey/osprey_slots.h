// Routines-table slots over the Osprey-style collision tests (Egret's and
// Merlin's), which take no client data and only the clearance, not its
// square: GantryInit gets ospreyButFibSlot<fpcolBaseColButFib> and so on.
#ifndef INSTRUMENTS_OSPREY_OSPREY_SLOTS_H
#define INSTRUMENTS_OSPREY_OSPREY_SLOTS_H

#include <cstdint>

template <int (*Test)(double, double, double, double, double, double, double, int32_t)>
int ospreyButFibSlot(void *, double butX, double butY, double theta, double fvpX, double fvpY,
                     double pivX, double pivY, int32_t fibreClear, double)
{
    return Test(butX, butY, theta, fvpX, fvpY, pivX, pivY, fibreClear);
}

template <int (*Test)(double, double, double, double, double, double, int32_t)>
int ospreyButButSlot(void *, double butXa, double butYa, double thetaa, double butXb,
                     double butYb, double thetab, int32_t buttClear, double)
{
    return Test(butXa, butYa, thetaa, butXb, butYb, thetab, buttClear);
}

template <int (*Test)(double, double, double, double, double, int32_t)>
int ospreyFidButSlot(void *, int32_t butx, int32_t buty, double theta, int32_t markx,
                     int32_t marky, int32_t fidClear, double)
{
    return Test(butx, buty, theta, markx, marky, fidClear);
}

#endif
