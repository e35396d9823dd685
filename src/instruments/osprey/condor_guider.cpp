// The Condor guide probe: pivots, outline and shadow.
#include "condor_guider.h"

#include <algorithm>
#include <cmath>

// Probe-frame microns, symmetric about the x axis; the x = 0 ends at y = ±137000 equal
// CondorHousingRadius, and the repeated last vertex closes the outline.
const int32_t GuideProbeVertexValues[CONDOR_PROBE_VERTICES][2] = {
    {0, 137000},       {212000, 101000},  {314000, 64000},  {496000, 50000},
    {594000, 37000},   {594000, -37000},  {496000, -50000}, {314000, -64000},
    {212000, -101000}, {0, -137000},      {0, 137000}};

namespace {

// Built from the truncated CondorPi, so this is 6.28318 and not the true 2 pi.
const double TwoPi = 2.0 * CondorPi;

// L cos phi, L sin phi truncated toward zero, by reduction to the first
// quadrant (the stored pivots were computed this way).
void Condor__pivot(double phi, int32_t out[2])
{
    const double L = GuideProbeLength;
    double b = phi;
    int sx = 1, sy = 1;
    // Branch example: phi = CondorPi is not above pi but is above pi/2, so b = 0 and sx = -1,
    // which gives (-560000, 0). Truncating the magnitude before applying the sign rounds both
    // halves toward zero alike.
    if (phi > 3.0 * CondorPi / 2.0) {
        b = TwoPi - phi;
        sy = -1;
    } else if (phi > CondorPi) {
        b = phi - CondorPi;
        sx = sy = -1;
    } else if (phi > CondorPi / 2.0) {
        b = CondorPi - phi;
        sx = -1;
    }
    out[0] = sx * static_cast<int32_t>(std::trunc(L * std::cos(b)));
    out[1] = sy * static_cast<int32_t>(std::trunc(L * std::sin(b)));
}

// atan(|num| / |den|), pi/2 when den is 0.
double Condor__firstQuadrant(double num, double den)
{
    // A zero den gives pi/2 whatever num is, including num = 0.
    return den == 0 ? CondorPi / 2.0 : std::atan(std::fabs(num) / std::fabs(den));
}

}  // namespace

bool CondorGuiderPivots(int32_t x, int32_t y, int32_t first[2], int32_t second[2])
{
    double theta = 0, phi = 0;
    if (x != 0 || y != 0) {
        const double X = x, Y = y;
        const double r = std::sqrt(X * X + Y * Y);
        // At exactly 2L, phi is 0 and both pivots coincide.
        if (r > 2.0 * GuideProbeLength) return false;
        // The pivots lie where circles of radius L about the centre and the star meet, phi =
        // acos(r / 2L) either side of the star's bearing. A star at (560000, 0) gives phi of about
        // pi/3 and pivots near (280000, 484974) and (280000, -484974).
        phi = std::acos(r / (2.0 * GuideProbeLength));
        const double a = Condor__firstQuadrant(Y, X);
        // theta is the star's counter-clockwise polar angle, taken from the first-quadrant angle
        // by the signs of X and Y.
        if (X >= 0 && Y >= 0)
            theta = a;
        else if (X < 0 && Y >= 0)
            theta = CondorPi - a;
        else if (X < 0)
            theta = a + CondorPi;
        else
            theta = TwoPi - a;
    }
    double one = theta + phi, two = theta - phi;
    // one stays below 2 pi + pi/2 and two above -pi/2, so a single wrap is enough for each.
    if (one > TwoPi) one -= TwoPi;
    if (two < 0) two += TwoPi;
    Condor__pivot(one, first);
    Condor__pivot(two, second);
    return true;
}

bool CondorProbeDirection(const CondorProbe &probe, double *t)
{
    const double dx = static_cast<double>(probe.xs) - probe.xp;
    const double dy = static_cast<double>(probe.ys) - probe.yp;
    if (dx == 0 && dy == 0) return false;
    const double a = Condor__firstQuadrant(dy, dx);
    // The clockwise angle: dx = 1, dy = -1 gives pi/4, and dx = 1, dy = 1 gives TwoPi - pi/4.
    if (dx > 0 && dy <= 0)
        *t = a;
    else if (dx >= 0 && dy > 0)
        *t = TwoPi - a;
    else if (dx < 0 && dy >= 0)
        *t = a + CondorPi;
    else if (dx < 0)
        *t = CondorPi - a;
    else
        *t = a;  // dx = 0, dy < 0: pi/2
    return true;
}

void CondorPlaceVertex(const CondorProbe &probe, double t, int j, double *x, double *y)
{
    // j is not checked and has to lie in 0 .. CONDOR_PROBE_VERTICES-1.
    const double vx = GuideProbeVertexValues[j][0], vy = GuideProbeVertexValues[j][1];
    *x = vx * std::cos(t) + vy * std::sin(t) + probe.xp;
    *y = vy * std::cos(t) - vx * std::sin(t) + probe.yp;
}

int LinesIntersect(double vx1, double vy1, double vx2, double vy2, double x1, double y1,
                   double x2, double y2)
{
    const double vxLo = std::min(vx1, vx2), vxHi = std::max(vx1, vx2);
    const double vyLo = std::min(vy1, vy2), vyHi = std::max(vy1, vy2);
    const double xLo = std::min(x1, x2), xHi = std::max(x1, x2);
    const double yLo = std::min(y1, y2), yHi = std::max(y1, y2);
    // The bounding boxes are tested first. Two vertical segments left after it share an x and
    // overlapping y ranges, so they meet.
    if (vxHi < xLo || xHi < vxLo || vyHi < yLo || yHi < vyLo) return 0;
    const bool eVertical = x1 == x2, vVertical = vx1 == vx2;
    if (eVertical && vVertical) return 1;
    auto within = [](double v, double lo, double hi) { return v >= lo && v <= hi; };
    if (eVertical) {
        const double slope = (vy2 - vy1) / (vx2 - vx1), intercept = vy1 - slope * vx1;
        const double yy = slope * x1 + intercept;
        return within(yy, yLo, yHi) && within(yy, vyLo, vyHi);
    }
    const double slope = (y2 - y1) / (x2 - x1), intercept = y1 - slope * x1;
    if (vVertical) {
        const double yy = slope * vx1 + intercept;
        return within(yy, yLo, yHi) && within(yy, vyLo, vyHi);
    }
    const double vSlope = (vy2 - vy1) / (vx2 - vx1), vIntercept = vy1 - vSlope * vx1;
    // Parallel lines meet only when their intercepts compare exactly equal.
    if (vSlope == slope) return intercept == vIntercept;
    // The crossing x of the two lines. V (0,0)-(2,2) against E (0,2)-(2,0) has slopes 1 and -1 and
    // intercepts 0 and 2, giving xx = 2 / 2 = 1, inside both ranges, so 1.
    const double xx = (intercept - vIntercept) / (vSlope - slope);
    return within(xx, xLo, xHi) && within(xx, vxLo, vxHi);
}

bool CondorShadowed(const CondorProbe &probe, int32_t x, int32_t y, bool *shadowed)
{
    if (probe.xp == 0 && probe.yp == 0 && probe.xs == 0 && probe.ys == 0) {
        *shadowed = false;
        return true;
    }
    // Differences and squares are taken in double so that values beyond int32 range do not
    // overflow.
    const double dx = static_cast<double>(x) - probe.xp, dy = static_cast<double>(y) - probe.yp;
    const double housing = static_cast<double>(CondorHousingRadius) * CondorHousingRadius;
    if (dx * dx + dy * dy <= housing) {
        *shadowed = true;
        return true;
    }
    double t = 0;
    if (!CondorProbeDirection(probe, &t)) return false;
    // The arm's interior point is CondorInteriorPoint along the axis, placed with the same
    // clockwise convention (y minus sin) as CondorPlaceVertex.
    const double cx = probe.xp + CondorInteriorPoint * std::cos(t);
    const double cy = probe.yp - CondorInteriorPoint * std::sin(t);
    // All ten edges, vertex j to j+1, are tried; the first edge crossed by the target-to-interior
    // segment ends the test as not shadowed.
    for (int j = 0; j + 1 < CONDOR_PROBE_VERTICES; ++j) {
        double x1, y1, x2, y2;
        CondorPlaceVertex(probe, t, j, &x1, &y1);
        CondorPlaceVertex(probe, t, j + 1, &x2, &y2);
        if (LinesIntersect(x, y, cx, cy, x1, y1, x2, y2)) {
            *shadowed = false;
            return true;
        }
    }
    *shadowed = true;
    return true;
}
