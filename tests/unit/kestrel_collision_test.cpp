// Kestrel button geometry: button/fibre, button/button and button/mark
// tests at their clearance thresholds, in the plain frame (where the
// boundaries are exact) and in turned and shifted frames (where a wrong sign
// in a frame change shows).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

#include "instruments/kestrel/kestrel.h"

namespace {

const double Pi = 3.14159265358979323846;
// The positioner's own pi/2: a button at minus this angle lies exactly along
// +x in the collision frames.
const double AlongX = -1.57079632675;

// Turns a point by angle a about the origin, then shifts it by (sx, sy).
struct Frame {
    double a, sx, sy;
    double x(double px, double py) const { return px * std::cos(a) - py * std::sin(a) + sx; }
    double y(double px, double py) const { return px * std::sin(a) + py * std::cos(a) + sy; }
};

// ---------------------------------------------------------------------------
// Button against fibre.  The fibre runs along +x from its virtual pivot at the
// origin through its pivot at x = 100000; c = 400 + 112.5 = 512.5.

struct ButFibCase {
    const char *what;
    double bx, by, theta;
    int expect;
    bool exact;  // on a boundary: decided by the strict comparisons, plain frame only
};

const ButFibCase ButFibCases[] = {
    // Parallel to the fibre (axis along +x), beside it between the ends.
    {"parallel, 1000 + c to the side", 20000, -1512.5, AlongX, 0, true},
    {"parallel, 1000 + c on the other side", 20000, 1512.5, AlongX, 0, true},
    {"parallel, just wider than 1000 + c", 20000, -1512.51, AlongX, 0, false},
    {"parallel, just inside 1000 + c", 20000, -1512.49, AlongX, 1, false},
    {"parallel, just inside on the other side", 20000, 1512.49, AlongX, 1, false},
    // Only the tail (half-width 300) reaches past the virtual pivot: the
    // whole-button rectangle touches, the parts decide.
    {"tail only past the virtual pivot, within 300 + c", -7000, 812.49, AlongX, 1, false},
    {"tail only past the virtual pivot, at 300 + c", -7000, 812.5, AlongX, 0, true},
    {"tail only past the virtual pivot, beyond 300 + c", -7000, 812.51, AlongX, 0, false},
    // Wholly behind the virtual pivot, by c, and just reaching past it.
    {"tail end c behind the virtual pivot", -9612.5, 0, AlongX, 0, true},
    {"tail end more than c behind", -9612.51, 0, AlongX, 0, false},
    {"tail end just short of c behind", -9612.49, 0, AlongX, 1, false},
    // Across the line (axis along +y): behind the virtual pivot, between the
    // ends, and beyond the pivot where the fibre runs on.
    {"across the backward extension", -20000, -3000, 0.0, 0, false},
    {"across the fibre", 20000, -3000, 0.0, 1, false},
    {"across the fibre beyond the pivot", 150000, -3000, 0.0, 1, false},
    {"across, head end clear of the line", 20000, 600 + 512.51, 0.0, 0, false},
    {"across, head end just over the line", 20000, 600 + 512.49, 0.0, 1, false},
    // The furthest a button reaches: its tail end pointing at the line.
    {"across, tail end just reaching the line", 20000, -9612.49, 0.0, 1, false},
    {"across, tail end c short of the line", 20000, -9612.51, 0.0, 0, false},
};

TEST(KestrelButFib, ThresholdsInThePlainFrame)
{
    for (const ButFibCase &c : ButFibCases)
        EXPECT_EQ(kestrelcollisionButFib(c.bx, c.by, c.theta, 0, 0, 100000, 0, 400), c.expect)
            << c.what;
}

// The same layouts turned and shifted as a whole.
TEST(KestrelButFib, ThresholdsInTurnedFrames)
{
    const Frame frames[] = {{0.7, 1234.5, -8000}, {2.9, -150000, 20000}, {-1.3, 0, 0},
                            {Pi, 77, 77}};
    for (const Frame &f : frames)
        for (const ButFibCase &c : ButFibCases) {
            if (c.exact) continue;
            int got = kestrelcollisionButFib(f.x(c.bx, c.by), f.y(c.bx, c.by), c.theta + f.a,
                                             f.x(0, 0), f.y(0, 0), f.x(100000, 0),
                                             f.y(100000, 0), 400);
            EXPECT_EQ(got, c.expect) << c.what << " in frame " << f.a;
        }
}

TEST(KestrelButFib, ClearanceIsTheCallersPlusTheFibreHalfWidth)
{
    // 1000 + 612.5 to the side: clear with clearance 500, touching with 501.
    EXPECT_EQ(kestrelcollisionButFib(20000, -1612.5, AlongX, 0, 0, 100000, 0, 500), 0);
    EXPECT_EQ(kestrelcollisionButFib(20000, -1612.5, AlongX, 0, 0, 100000, 0, 501), 1);
    // Clearance 0 still keeps the fibre's own half-width.
    EXPECT_EQ(kestrelcollisionButFib(20000, -1112.4, AlongX, 0, 0, 100000, 0, 0), 1);
    EXPECT_EQ(kestrelcollisionButFib(20000, -1112.5, AlongX, 0, 0, 100000, 0, 0), 0);
}

TEST(KestrelButFib, DegenerateInputCollides)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kestrelcollisionButFib(20000, 0, 0, 5000, 5000, 5000, 5000, 400), 1)
        << "virtual pivot on the pivot";
    EXPECT_EQ(kestrelcollisionButFib(nan, 0, 0, 0, 0, 100000, 0, 400), 1);
    EXPECT_EQ(kestrelcollisionButFib(20000, 90000, nan, 0, 0, 100000, 0, 400), 1);
    EXPECT_EQ(kestrelcollisionButFib(20000, 90000, 0, 0, 0, INFINITY, 0, 400), 1);
}

// ---------------------------------------------------------------------------
// Button against button.  Button a at the origin with angle 0 (axis +y);
// clearance 400.

struct ButButCase {
    const char *what;
    double bx, by, thetab;
    int expect;
    bool exact;  // on a boundary: plain frame only
};

const ButButCase ButButCases[] = {
    // Side by side at the same angle: bodies 2 x 1000 wide, clearance once.
    {"side by side, 2000 + clear apart", 2400, 0, 0.0, 0, true},
    {"side by side, just closer", 2399.99, 0, 0.0, 1, false},
    {"side by side, just further", 2400.01, 0, 0.0, 0, false},
    {"side by side on the left, 2000 + clear apart", -2400, 0, 0.0, 0, true},
    {"side by side on the left, just closer", -2399.99, 0, 0.0, 1, false},
    // End to end: b's head (from -600) behind a's tail end (9100).
    {"end to end, 9700 + clear apart", 0, 10100, 0.0, 0, true},
    {"end to end, just closer", 0, 10099.99, 0.0, 1, false},
    {"end to end, just further", 0, 10100.01, 0.0, 0, false},
    // Heads together, facing: a's head to -600, b's turned by pi.
    {"head to head, 1200 + clear apart", 0, -1600.01, Pi, 0, false},
    {"head to head, just closer", 0, -1599.99, Pi, 1, false},
    // A T: b square to a at a's along 3100, pointing away from a; b's head
    // reaches 600 back from b's point towards a's body.
    {"b's head 1600 + clear from a's axis", 2000.01, 3100, -Pi / 2, 0, false},
    {"b's head just closer", 1999.99, 3100, -Pi / 2, 1, false},
    // Facing buttons whose narrow parts alone are level (the wide bodies are
    // more than the clearance apart along): the whole-button rectangles
    // overlap, the parts decide.  Tails: 300 + 300 + clear.
    {"tails level, 1000 apart", 1000.01, 14700, Pi, 0, false},
    {"tails level, just closer", 999.99, 14700, Pi, 1, false},
    // Heads: 600 + 600 + clear.
    {"heads level, 1600 apart", 1600.01, 0, Pi, 0, false},
    {"heads level, just closer", 1599.99, 0, Pi, 1, false},
    // The furthest two buttons reach: tail ends facing, end to end.
    {"tail ends facing, clear apart", 0, 18600.01, Pi, 0, false},
    {"tail ends facing, just closer", 0, 18599.99, Pi, 1, false},
    // a's tail beside b's head (300 + 600 + clear).
    {"a's tail beside b's head", 1299.99, 8500, 0.0, 1, false},
    {"a's tail beside b's head, clear", 1300.01, 8500, 0.0, 0, false},
};

TEST(KestrelButBut, Thresholds)
{
    for (const ButButCase &c : ButButCases)
        EXPECT_EQ(kestrelcollisionButBut(0, 0, 0.0, c.bx, c.by, c.thetab, 400), c.expect)
            << c.what;
}

TEST(KestrelButBut, ThresholdsInTurnedFrames)
{
    const Frame frames[] = {{0.3, 5000, -3000}, {-2.2, -200000, 150000}, {Pi, 0, 0}};
    for (const Frame &f : frames)
        for (const ButButCase &c : ButButCases) {
            if (c.exact) continue;
            int got = kestrelcollisionButBut(f.x(0, 0), f.y(0, 0), f.a, f.x(c.bx, c.by),
                                             f.y(c.bx, c.by), c.thetab + f.a, 400);
            EXPECT_EQ(got, c.expect) << c.what << " in frame " << f.a;
        }
}

TEST(KestrelButBut, SymmetricInItsTwoButtons)
{
    // A grid of nearby positions and angles, both ways round.  Both outcomes
    // must occur or the grid proves nothing.
    int hits = 0, misses = 0;
    for (int i = -6; i <= 6; ++i)
        for (int j = -4; j <= 14; ++j)
            for (int k = 0; k < 12; ++k) {
                double bx = i * 731.3, by = j * 777.7, tb = k * 0.5377;
                double ta = 0.25 * (k % 5) - 0.4;
                int ab = kestrelcollisionButBut(1000, -2000, ta, 1000 + bx, -2000 + by, tb, 400);
                int ba = kestrelcollisionButBut(1000 + bx, -2000 + by, tb, 1000, -2000, ta, 400);
                ASSERT_EQ(ab, ba) << bx << " " << by << " " << ta << " " << tb;
                (ab ? hits : misses)++;
            }
    EXPECT_GT(hits, 100);
    EXPECT_GT(misses, 100);
}

TEST(KestrelButBut, DegenerateInputCollides)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(kestrelcollisionButBut(0, 0, nan, 100000, 0, 0, 400), 1);
    EXPECT_EQ(kestrelcollisionButBut(0, 0, 0, nan, 0, 0, 400), 1);
}

// ---------------------------------------------------------------------------
// Button against fiducial mark.  Clearance 1000 (tolSqrd 1e6): the mark
// reaches F = 1100.

struct MarkCase {
    const char *what;
    int32_t mx, my;  // mark relative to a button at the origin with angle 0
    int expect;
    bool exact;      // on a bound: plain frame only
};

const MarkCase MarkCases[] = {
    {"body side, 1000 + F across", 2100, 3000, 1, true},
    {"body side, 1000 + F + 1 across", 2101, 3000, 0, false},
    // Lower bounds are strict: the same distance on the other side is clear.
    {"other body side, 1000 + F across", -2100, 3000, 0, true},
    {"other body side, 1000 + F - 1 across", -2099, 3000, 1, false},
    {"tail side, 300 + F across", 1400, 8000, 1, true},
    {"tail side, 300 + F + 1 across", 1401, 8000, 0, false},
    {"tail end, 9100 + F along", 0, 10200, 1, true},
    {"tail end, 9100 + F + 1 along", 0, 10201, 0, false},
    {"head end, 600 + F below", 0, -1700, 0, true},
    {"head end, 600 + F - 1 below", 0, -1699, 1, false},
    {"head side, 600 + F across", 1700, -100, 1, true},
    {"head side, 600 + F + 1 across", 1701, -100, 0, false},
    {"far away", 20000, 20000, 0, false},
};

TEST(KestrelMarkBut, Thresholds)
{
    for (const MarkCase &c : MarkCases)
        EXPECT_EQ(kestrelcollisionMarkBut(0, 0, 0.0, c.mx, c.my, 1.0e6), c.expect) << c.what;
}

// Turned by a quarter (the button axis along -x: a mark at (-along, across)
// from the button) and shifted.
TEST(KestrelMarkBut, TurnedAndShifted)
{
    const int32_t bx = -123456, by = 98765;
    for (const MarkCase &c : MarkCases) {
        if (c.exact) continue;
        EXPECT_EQ(kestrelcollisionMarkBut(bx, by, Pi / 2, bx - c.my, by + c.mx, 1.0e6), c.expect)
            << c.what;
    }
}

TEST(KestrelMarkBut, ExtremePositionsAndClearances)
{
    // Differences of 32-bit positions do not wrap.
    EXPECT_EQ(kestrelcollisionMarkBut(INT32_MAX, INT32_MAX, 0.0, INT32_MIN, INT32_MIN, 1e6), 0);
    EXPECT_EQ(kestrelcollisionMarkBut(INT32_MIN, 0, 0.0, INT32_MIN + 2000, 3000, 1e6), 1);
    // A negative or NaN clearance counts as none: the mark reaches 100.
    EXPECT_EQ(kestrelcollisionMarkBut(0, 0, 0.0, 1100, 3000, -5.0), 1);
    EXPECT_EQ(kestrelcollisionMarkBut(0, 0, 0.0, 1101, 3000, -5.0), 0);
    EXPECT_EQ(kestrelcollisionMarkBut(0, 0, 0.0, 1101, 3000, std::nan("")), 0);
    EXPECT_EQ(kestrelcollisionMarkBut(0, 0, std::nan(""), 0, 3000, 1e6), 1);
}

// ---------------------------------------------------------------------------
// Virtual pivot.

TEST(KestrelVirtualPivot, LiesAtTheFibreEndTowardsThePivot)
{
    double x, y;
    KestrelGetVirPiv(nullptr, 0, 0, 0.0, &x, &y);
    EXPECT_DOUBLE_EQ(x, 0.0);
    EXPECT_DOUBLE_EQ(y, 9100.0);
    KestrelGetVirPiv(nullptr, 0, 0, Pi / 2, &x, &y);
    EXPECT_NEAR(x, -9100.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);
    // Every quadrant: 9100 from the origin in the direction (-sin t, cos t).
    for (double t = -7.0; t < 7.0; t += 0.37) {
        KestrelGetVirPiv(nullptr, 1000, -2000, t, &x, &y);
        EXPECT_NEAR(x, 1000 - 9100 * std::sin(t), 1e-9) << t;
        EXPECT_NEAR(y, -2000 + 9100 * std::cos(t), 1e-9) << t;
    }
}

}  // namespace
