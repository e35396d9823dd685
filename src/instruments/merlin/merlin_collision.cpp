// The Merlin collision tests, cheapest shapes (circles) first: they run for
// every candidate pair the bounding-box pre-test lets through.  The shapes
// are the Osprey primitives with Merlin's sizes; a vertical segment's
// distance is taken in whole microns.
#include <cmath>

#include "instruments/merlin/merlin.h"
#include "instruments/osprey/osprey_geometry.h"

namespace {

const OspreyButtonShape MERLIN_BUTTON = {MERLIN_BUTTON_RADIUS, MERLIN_TAIL_LENGTH,
                                         MERLIN_TAIL_WIDTH, OspreyVertical::WholeMicrons};

// The retractor's effective pivot radius for a fibre drawn out to L:
// 162500 + (sqrt(s^2 - 4 (10 L - 1475000)) - s) / 2 with s = L - 132500, the
// spring's extension.  The root is real for every L.
const double RETRACTOR_BASE = 162500.0;
const double SPRING_FACTOR = 10.0;
const double SPRING_OFFSET = 1475000.0;

}  // namespace

bool merlinAdjustPivot(double fvpX, double fvpY, double *pivX, double *pivY)
{
    const double L = std::hypot(fvpX - *pivX, fvpY - *pivY);
    const double s = L - MERLIN_FIBRE_FREE_LENGTH;
    const double p1 =
        RETRACTOR_BASE +
        (std::sqrt(s * s - 4.0 * (SPRING_FACTOR * L - SPRING_OFFSET)) - s) / 2.0;
    if (!std::isfinite(p1)) return false;
    if (p1 < MERLIN_RETRACTOR_RADIUS) {
        const double angle = std::atan2(*pivY, *pivX);
        *pivX = p1 * std::cos(angle);
        *pivY = p1 * std::sin(angle);
    }
    return true;
}

int merlinColButFib(double butX, double butY, double theta, double fvpX, double fvpY,
                    double pivX, double pivY, int32_t fibreClear)
{
    if (!ospreyAllFinite({butX, butY, theta, fvpX, fvpY, pivX, pivY})) return 1;
    if (!merlinAdjustPivot(fvpX, fvpY, &pivX, &pivY)) return 1;
    const circleType button = {{butX, butY}, double(fibreClear) + MERLIN_BUTTON_RADIUS};
    return ospreyCircleSegOverlap(button, ospreySegment({pivX, pivY}, {fvpX, fvpY}),
                                  MERLIN_BUTTON.vertical);
}

int merlinColButBut(double butXa, double butYa, double thetaa, double butXb, double butYb,
                    double thetab, int32_t buttClear)
{
    return ospreyButtonsCollide(MERLIN_BUTTON, butXa, butYa, thetaa, butXb, butYb, thetab,
                                buttClear);
}

int merlinColFidBut(double butx, double buty, double theta, double markx, double marky,
                    int32_t fidClear)
{
    return ospreyButtonCoversMark(MERLIN_BUTTON, butx, buty, theta, markx, marky,
                                  double(fidClear) + OSPREY_MARK_RADIUS);
}

int merlinColInvPos(void *, unsigned, int32_t butx, int32_t buty, double, int32_t butClear,
                    double)
{
    return ospreyCirclesOverlap({{double(butx), double(buty)}, double(butClear)},
                                {{0.0, 0.0}, MERLIN_CENTRE_HOLE});
}
