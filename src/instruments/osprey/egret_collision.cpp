// The Osprey collision tests, cheapest shapes (circles) first: they run for
// every candidate pair the bounding-box pre-test lets through.
#include <cmath>
#include <cstdio>
#include <initializer_list>

#include "instruments/osprey/egret.h"
#include "instruments/osprey/osprey_geometry.h"

namespace {

// A fiducial mark's own radius, added to its clearance.
const double MARK_RADIUS = 450.0;
// A button circle against a tail also keeps half the tail's width.
const double TAIL_HALF_WIDTH = OSPREY_TAIL_WIDTH / 2.0;

// Forbidden zones, radii about the plate centre (microns).
const double CENTRE_HOLE = 14000.0;
const double GUIDE_INNER = 50000.0, GUIDE_OUTER = 380001.0;
const double IFU_INNER = 15000.0, IFU_OUTER = 433001.0;

bool allFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

lineSegType tail(double x, double y, double theta, double length)
{
    return ospreySegmentFrom({x, y}, ospreyFibreAngle(theta), length);
}

}  // namespace

int fpcolBaseColButFib(double butX, double butY, double theta, double fvpX, double fvpY,
                       double pivX, double pivY, int32_t fibreClear)
{
    if (!allFinite({butX, butY, theta, fvpX, fvpY, pivX, pivY})) return 1;
    if (fvpX == pivX && fvpY == pivY) return 1;  // a fibre with no direction
    const circleType button = {{butX, butY}, double(fibreClear) + OSPREY_BUTTON_RADIUS};
    lineSegType fibre;
    if (fvpX * fvpX + fvpY * fvpY > pivX * pivX + pivY * pivY) {
        std::printf("Warning - pivot and fibre ends swapped\n");
        fibre = ospreySegment({pivX, pivY}, {fvpX, fvpY});
    } else {
        fibre = ospreySegment({fvpX, fvpY}, {pivX, pivY});
    }
    if (ospreyCircleSegOverlap(button, fibre)) return 1;
    const double tailClear =
        fibreClear > OSPREY_FIBRE_CLEAR ? double(fibreClear) - OSPREY_FIBRE_CLEAR : 0.0;
    const lineSegType t = tail(butX, butY, theta, tailClear + OSPREY_TAIL_LENGTH);
    return ospreyThickLinesCollide(t, tailClear + OSPREY_TAIL_WIDTH, fibre, OSPREY_FIBRE_WIDTH);
}

int fpcolBaseColButBut(double butXa, double butYa, double thetaa, double butXb, double butYb,
                       double thetab, int32_t buttClear)
{
    if (!allFinite({butXa, butYa, thetaa, butXb, butYb, thetab})) return 1;
    const double clear = buttClear;
    circleType a = {{butXa, butYa}, OSPREY_BUTTON_RADIUS};
    circleType b = {{butXb, butYb}, clear + OSPREY_BUTTON_RADIUS};
    if (ospreyCirclesOverlap(a, b)) return 1;
    const lineSegType tailB = tail(butXb, butYb, thetab, OSPREY_TAIL_LENGTH);
    a.radius = clear + OSPREY_BUTTON_RADIUS + TAIL_HALF_WIDTH;
    if (ospreyCircleSegOverlap(a, tailB)) return 1;
    const lineSegType tailA = tail(butXa, butYa, thetaa, OSPREY_TAIL_LENGTH);
    b.radius = clear + OSPREY_BUTTON_RADIUS + TAIL_HALF_WIDTH;
    if (ospreyCircleSegOverlap(b, tailA)) return 1;
    return ospreyThickLinesCollide(tailA, clear + OSPREY_TAIL_WIDTH, tailB,
                                   clear + OSPREY_TAIL_WIDTH);
}

int fpcolBaseColFidBut(double butx, double buty, double theta, double markx, double marky,
                       int32_t fidClear)
{
    if (!allFinite({butx, buty, theta, markx, marky})) return 1;
    const circleType button = {{butx, buty}, OSPREY_BUTTON_RADIUS};
    const circleType mark = {{markx, marky}, double(fidClear) + MARK_RADIUS};
    if (ospreyCirclesOverlap(button, mark)) return 1;
    return ospreyCircleSegOverlap(mark, tail(butx, buty, theta, OSPREY_TAIL_LENGTH));
}

int fpcolBaseColInvPos(unsigned, int fibreType, int32_t butx, int32_t buty, double,
                       int32_t tolerance, double)
{
    const double tol = tolerance;
    const circleType button = {{double(butx), double(buty)}, tol};
    auto overlaps = [&](double radius) {
        return ospreyCirclesOverlap(button, {{0.0, 0.0}, radius});
    };
    if (overlaps(CENTRE_HOLE)) return 1;
    if (fibreType == 0) return overlaps(GUIDE_INNER) || !overlaps(GUIDE_OUTER - 2.0 * tol);
    if (fibreType == 1) return overlaps(IFU_INNER) || !overlaps(IFU_OUTER - 2.0 * tol);
    return 0;
}

int EgretColInvPos(void *, unsigned plate, int32_t butx, int32_t buty, double theta,
                   int32_t butClear, double butClearSqrd)
{
    return fpcolBaseColInvPos(plate, -1, butx, buty, theta, butClear, butClearSqrd);
}
