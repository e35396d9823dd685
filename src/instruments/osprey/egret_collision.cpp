// The Osprey collision tests, cheapest shapes (circles) first: they run for
// every candidate pair the bounding-box pre-test lets through.
#include <cmath>
#include <cstdio>

#include "instruments/osprey/egret.h"
#include "instruments/osprey/osprey_geometry.h"

namespace {

// One shape serves all three button tests; OspreyVertical::Exact is passed through as it stands.
const OspreyButtonShape OSPREY_BUTTON = {OSPREY_BUTTON_RADIUS, OSPREY_TAIL_LENGTH,
                                         OSPREY_TAIL_WIDTH, OspreyVertical::Exact};

// Forbidden zones, radii about the plate centre (microns).
const double CENTRE_HOLE = 14000.0;
const double GUIDE_INNER = 50000.0, GUIDE_OUTER = 380001.0;
const double IFU_INNER = 15000.0, IFU_OUTER = 433001.0;

}  // namespace

int fpcolBaseColButFib(double butX, double butY, double theta, double fvpX, double fvpY,
                       double pivX, double pivY, int32_t fibreClear)
{
    // Non-finite input counts as a collision before any value is used.
    if (!ospreyAllFinite({butX, butY, theta, fvpX, fvpY, pivX, pivY})) return 1;
    if (fvpX == pivX && fvpY == pivY) return 1;  // a fibre with no direction
    // The button disc is grown by the fibre clearance.
    const circleType button = {{butX, butY}, double(fibreClear) + OSPREY_BUTTON_RADIUS};
    lineSegType fibre;
    // The squared distances from the plate centre are compared, so the segment always starts at
    // the end nearer the centre.
    if (fvpX * fvpX + fvpY * fvpY > pivX * pivX + pivY * pivY) {
        std::printf("Warning - pivot and fibre ends swapped\n");
        fibre = ospreySegment({pivX, pivY}, {fvpX, fvpY});
    } else {
        fibre = ospreySegment({fvpX, fvpY}, {pivX, pivY});
    }
    if (ospreyCircleSegOverlap(button, fibre)) return 1;
    // The tail grows only by the clearance beyond OSPREY_FIBRE_CLEAR. A clearance of 515 adds
    // nothing; 3000 adds 440, for a tail 25440 long and 3440 wide.
    const double tailClear =
        fibreClear > OSPREY_FIBRE_CLEAR ? double(fibreClear) - OSPREY_FIBRE_CLEAR : 0.0;
    const lineSegType t =
        ospreySegmentFrom({butX, butY}, ospreyFibreAngle(theta), tailClear + OSPREY_TAIL_LENGTH);
    return ospreyThickLinesCollide(t, tailClear + OSPREY_TAIL_WIDTH, fibre, OSPREY_FIBRE_WIDTH);
}

int fpcolBaseColButBut(double butXa, double butYa, double thetaa, double butXb, double butYb,
                       double thetab, int32_t buttClear)
{
    return ospreyButtonsCollide(OSPREY_BUTTON, butXa, butYa, thetaa, butXb, butYb, thetab,
                                buttClear);
}

int fpcolBaseColFidBut(double butx, double buty, double theta, double markx, double marky,
                       int32_t fidClear)
{
    return ospreyButtonCoversMark(OSPREY_BUTTON, butx, buty, theta, markx, marky,
                                  double(fidClear) + OSPREY_MARK_RADIUS);
}

int fpcolBaseColInvPos(unsigned, int fibreType, int32_t butx, int32_t buty, double,
                       int32_t tolerance, double)
{
    const double tol = tolerance;
    const circleType button = {{double(butx), double(buty)}, tol};
    auto overlaps = [&](double radius) {
        return ospreyCirclesOverlap(button, {{0.0, 0.0}, radius});
    };
    // The central hole applies to every fibre type before any type's own zones.
    if (overlaps(CENTRE_HOLE)) return 1;
    // With a tolerance of 1000, a guide fibre at (0, 380000) misses a disc of radius 378001
    // (380000 > 379001), so it is outside the allowed area and gives 1.
    if (fibreType == 0) return overlaps(GUIDE_INNER) || !overlaps(GUIDE_OUTER - 2.0 * tol);
    if (fibreType == 1) return overlaps(IFU_INNER) || !overlaps(IFU_OUTER - 2.0 * tol);
    return 0;
}

int EgretColInvPos(void *, unsigned plate, int32_t butx, int32_t buty, double theta,
                   int32_t butClear, double butClearSqrd)
{
    // -1 stands for a fibre of unknown type, so only the central-hole test applies.
    return fpcolBaseColInvPos(plate, -1, butx, buty, theta, butClear, butClearSqrd);
}
