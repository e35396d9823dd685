// Plane-geometry primitives of the Osprey-style collision tests.
#include "instruments/osprey/osprey_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

const double TWO_PI = 6.283185307179586476925287;
const double HALF_PI = 1.570796326794896619231322;

// Angles this close to 0 give an axis-parallel rectangle.
const double AXIS_PARALLEL = 0.0001;

// The overlap tests use this to turn any NaN or infinite coordinate into an overlap.
bool finite(const pointType &p) { return std::isfinite(p.x) && std::isfinite(p.y); }

double sq(double v) { return v * v; }

double distSq(const pointType &a, const pointType &b) { return sq(a.x - b.x) + sq(a.y - b.y); }

// The corners rotated by -angle, reduced to their extremes.
extremesType extremes(const rectangleType &r, double c, double s)
{
    // Each corner is projected onto the frame's axes (c, s) and (-s, c). Starting from infinite
    // extremes, the first corner sets all four. For example, at angle pi/2 (c 0, s 1) the corner
    // (3, 5) gives x 5 and y -3.
    const pointType *corners[4] = {&r.botLeft, &r.topLeft, &r.topRight, &r.botRight};
    extremesType e = {HUGE_VAL, -HUGE_VAL, -HUGE_VAL, HUGE_VAL};
    for (const pointType *p : corners) {
        const double x = p->x * c + p->y * s;
        const double y = -p->x * s + p->y * c;
        e.left = std::min(e.left, x);
        e.right = std::max(e.right, x);
        e.bottom = std::min(e.bottom, y);
        e.top = std::max(e.top, y);
    }
    return e;
}

// Separated along the axes of a frame at 'angle'.  Touching is not
// separated; NaN extremes never separate.
bool separated(const rectangleType &a, const rectangleType &b, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle);
    const extremesType ea = extremes(a, c, s), eb = extremes(b, c, s);
    // Strict comparisons: rectangles whose edges meet exactly are not separated. A NaN makes every
    // comparison false, so it never separates.
    return ea.right < eb.left || eb.right < ea.left || ea.top < eb.bottom || eb.top < ea.bottom;
}

}  // namespace

bool ospreyAllFinite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

lineSegType ospreySegment(pointType start, pointType end)
{
    const double dx = end.x - start.x, dy = end.y - start.y;
    // atan2 gives an angle in (-pi, pi]. A zero-length segment gets length 0 and angle atan2(0,
    // 0).
    return {start, end, std::atan2(dy, dx), std::sqrt(dx * dx + dy * dy)};
}

lineSegType ospreySegmentFrom(pointType start, double angle, double length)
{
    const pointType end = {start.x + length * std::cos(angle), start.y + length * std::sin(angle)};
    return {start, end, angle, length};
}

// fmod keeps the sign of its argument: theta -pi gives -pi/2, while theta 2 pi gives pi/2.
double ospreyFibreAngle(double theta) { return std::fmod(theta + HALF_PI, TWO_PI); }

bool ospreyCirclesOverlap(const circleType &a, const circleType &b)
{
    // Written so that a NaN anywhere gives overlap.
    return !(distSq(a.center, b.center) > sq(a.radius + b.radius));
}

bool ospreyCircleSegOverlap(const circleType &c, const lineSegType &s, OspreyVertical vertical)
{
    if (!finite(c.center) || !finite(s.start) || !finite(s.end) || !std::isfinite(c.radius))
        return true;
    // a is the squared segment length; b and e are the squared distances from the circle centre to
    // the start and the end.
    const double r2 = c.radius * c.radius;
    const double a = sq(s.length);
    const double b = distSq(s.start, c.center);
    const double e = distSq(s.end, c.center);
    // An end of the segment inside the circle: the quick rejection below
    // would miss it when the segment is long and the centre just behind it.
    if (b <= r2 || e <= r2) return true;
    // Quick rejection: an end whose squared distance is at least a + r2 counts as clear.
    if (a + r2 <= b || a + r2 <= e) return false;
    // A vertical segment has no finite slope. WholeMicrons truncates the distance toward zero, so
    // 12.7 is compared as 12.
    if (s.start.x == s.end.x) {
        const double d = std::fabs(c.center.x - s.end.x);
        return c.radius >= (vertical == OspreyVertical::WholeMicrons ? std::trunc(d) : d);
    }
    // This measures the distance from the centre to the line y = m x + k through the segment. The
    // negated form makes a NaN give overlap. For example, with m 1, k 0 and centre (0, 2), the
    // distance is 2 / sqrt 2, about 1.414.
    const double m = (s.end.y - s.start.y) / (s.end.x - s.start.x);
    const double k = s.end.y - s.end.x * m;
    return !(c.radius < std::fabs(c.center.x * m - c.center.y + k) / std::sqrt(m * m + 1.0));
}

rectangleType ospreySegRectangle(const lineSegType &s, double w)
{
    const double h = w / 2.0;
    const pointType p = s.start;
    // Angles in (-0.0001, 0.0001] get exact axis-parallel corners, which avoids the rounding of
    // cos and sin.
    if (-AXIS_PARALLEL < s.angle && s.angle <= AXIS_PARALLEL)
        return {{p.x, p.y - h},
                {p.x, p.y + h},
                {p.x + s.length, p.y + h},
                {p.x + s.length, p.y - h}};
    const double dx = std::cos(s.angle), dy = std::sin(s.angle);
    // (nx, ny) is the segment's left normal scaled to half the width. For example, at angle pi/2
    // with w 10, n is (-5, 0), so botLeft is (p.x + 5, p.y).
    const double nx = -dy * h, ny = dx * h;
    const double ex = p.x + s.length * dx, ey = p.y + s.length * dy;
    return {{p.x - nx, p.y - ny}, {p.x + nx, p.y + ny}, {ex + nx, ey + ny}, {ex - nx, ey - ny}};
}

bool ospreyRectanglesCollide(const rectangleType &a, double angleA, const rectangleType &b,
                             double angleB)
{
    // Each angle gives a frame with two perpendicular axes, so these two calls test all four edge
    // normals of the two rectangles.
    return !separated(a, b, angleA) && !separated(a, b, angleB);
}

bool ospreyThickLinesCollide(const lineSegType &a, double wa, const lineSegType &b, double wb)
{
    if (!std::isfinite(a.angle) || !std::isfinite(b.angle)) return true;
    return ospreyRectanglesCollide(ospreySegRectangle(a, wa), a.angle, ospreySegRectangle(b, wb),
                                   b.angle);
}

lineSegType ospreyTail(const OspreyButtonShape &shape, double x, double y, double theta)
{
    return ospreySegmentFrom({x, y}, ospreyFibreAngle(theta), shape.tailLength);
}

bool ospreyButtonsCollide(const OspreyButtonShape &shape, double xa, double ya, double thetaa,
                          double xb, double yb, double thetab, double clear)
{
    // Only b's disc is grown by clear, so the discs must stay clear apart.
    if (!ospreyAllFinite({xa, ya, thetaa, xb, yb, thetab, clear})) return true;
    circleType a = {{xa, ya}, shape.radius};
    circleType b = {{xb, yb}, clear + shape.radius};
    if (ospreyCirclesOverlap(a, b)) return true;
    // The tail is tested as a line, so the other disc grows by half the tail's width as well as by
    // clear.
    const double grown = clear + shape.radius + shape.tailWidth / 2.0;
    const lineSegType tailB = ospreyTail(shape, xb, yb, thetab);
    a.radius = grown;
    if (ospreyCircleSegOverlap(a, tailB, shape.vertical)) return true;
    const lineSegType tailA = ospreyTail(shape, xa, ya, thetaa);
    b.radius = grown;
    if (ospreyCircleSegOverlap(b, tailA, shape.vertical)) return true;
    // Each tail is widened by clear, so each side of a tail gains clear / 2 and the two tails must
    // stay clear apart.
    return ospreyThickLinesCollide(tailA, clear + shape.tailWidth, tailB,
                                   clear + shape.tailWidth);
}

bool ospreyButtonCoversMark(const OspreyButtonShape &shape, double x, double y, double theta,
                            double markx, double marky, double markRadius)
{
    if (!ospreyAllFinite({x, y, theta, markx, marky, markRadius})) return true;
    const circleType mark = {{markx, marky}, markRadius};
    // The mark keeps only the radius it was given; the tail is tested as a zero-width line.
    if (ospreyCirclesOverlap({{x, y}, shape.radius}, mark)) return true;
    return ospreyCircleSegOverlap(mark, ospreyTail(shape, x, y, theta), shape.vertical);
}
