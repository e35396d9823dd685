// The Merlin collision geometry: the retractor's moving pivot end, the
// three collision tests at exactly touching and one micron apart, the
// whole-micron distance of a vertical fibre, the central forbidden disc,
// non-finite input, and the instrument object with its button drawing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "gantry/gantry.h"
#include "instruments/merlin/merlin.h"

namespace {

const double Pi = 3.14159265358979323846;
const double NaN = std::nan("");
const int32_t FibreClear = 515, ButtClear = 115, FidClear = 1415;

// A button angle whose tail points along -y (fibre direction 3 pi / 2).
const double TailDown = Pi;

TEST(MerlinCollision, PivotEndMovesInForALongFibreOnly)
{
    // Button ends on the pivot's radial line at radius 172000 - L.
    struct Case {
        double length, radius;  // expected pivot radius after the adjustment
    } cases[] = {
        {132500, 162500 + std::sqrt(600000.0) / 2},  // no spring extension: 162887.3
        {100000, 172000},                            // short: stays
        {130800, 172000},                            // root 164293: stays
        {130900, 164197.78},                         // root below 164250: moves
        {172000, 162493.79},                          // drawn out to the centre
    };
    for (double angle : {Pi / 2, 2.0, -0.7}) {
        const double c = std::cos(angle), s = std::sin(angle);
        for (const Case &k : cases) {
            const double rb = 172000 - k.length;
            double px = 172000 * c, py = 172000 * s;
            ASSERT_TRUE(merlinAdjustPivot(rb * c, rb * s, &px, &py));
            EXPECT_NEAR(std::hypot(px, py), k.radius, 0.05) << k.length;
            EXPECT_NEAR(std::remainder(std::atan2(py, px) - angle, 2 * Pi), 0.0, 1e-12);
        }
    }
    EXPECT_NEAR(162500 + std::sqrt(600000.0) / 2, 162887.3, 0.05);
    double px = NaN, py = 0;
    EXPECT_FALSE(merlinAdjustPivot(0, 0, &px, &py));
}

TEST(MerlinCollision, ButtonTouchesTheAdjustedFibreAtClearancePlusRadius)
{
    // A fibre drawn out to (0, 30000): its pivot end moves from 172000 in to
    // 162505.8, so a button beyond that end but short of the stored pivot is
    // clear of it.
    EXPECT_EQ(merlinColButFib(0, 166000, 0, 0, 30000, 0, 172000, FibreClear), 0);
    EXPECT_EQ(merlinColButFib(0, 165000, 0, 0, 30000, 0, 172000, FibreClear), 1);
    EXPECT_EQ(merlinColButFib(0, 162505.8 + 3015.4, 0, 0, 30000, 0, 172000, FibreClear), 0);
    // Below a horizontal fibre too short to move its pivot: touching at
    // exactly fibreClear + 2500 from the button centre, clear a micron
    // further, although the tail runs up across the fibre: it plays no part.
    const double d = FibreClear + 2500;
    EXPECT_EQ(merlinColButFib(100000, 20000 - d, 0, 40000, 20000, 160000, 20000, FibreClear), 1);
    EXPECT_EQ(merlinColButFib(100000, 19999 - d, 0, 40000, 20000, 160000, 20000, FibreClear), 0);
    // A vertical fibre is measured in whole microns: 3015.9 counts as 3015
    // and touches; a fibre tilted by a micron over its length at the same
    // distance does not.
    EXPECT_EQ(merlinColButFib(0, 50000, 0, 3015.9, 10000, 3015.9, 100000, FibreClear), 1);
    EXPECT_EQ(merlinColButFib(0, 50000, 0, 3016.0, 10000, 3016.0, 100000, FibreClear), 0);
    EXPECT_EQ(merlinColButFib(0, 50000, 0, 3015.4, 10000, 3016.4, 100000, FibreClear), 0);
}

TEST(MerlinCollision, ButtonsTouchAtClearancePlusTwoRadii)
{
    // Side by side with parallel tails: buttClear + 5000 apart touch.
    EXPECT_EQ(merlinColButBut(0, 0, 0, 5115, 0, 0, ButtClear), 1);
    EXPECT_EQ(merlinColButBut(0, 0, 0, 5116, 0, 0, ButtClear), 0);
    EXPECT_EQ(merlinColButBut(5116, 0, 0, 0, 0, 0, ButtClear), 0);
    // A tail running over the other disc, either way round: it reaches
    // 15000 and keeps buttClear + 2818 from the other centre.
    EXPECT_EQ(merlinColButBut(0, 0, 0, 0, -17933, 0, ButtClear), 1);
    EXPECT_EQ(merlinColButBut(0, 0, 0, 0, -17934, 0, ButtClear), 0);
    EXPECT_EQ(merlinColButBut(0, -17933, 0, 0, 0, 0, ButtClear), 1);
    // Tails crossing far from either disc; the same tails parallel do not.
    EXPECT_EQ(merlinColButBut(0, 0, -Pi / 4, 20000, 0, Pi / 4, ButtClear), 1);
    EXPECT_EQ(merlinColButBut(0, 0, 0, 20000, 0, 0, ButtClear), 0);
}

TEST(MerlinCollision, FiducialTouchesTheDiscOrTheTail)
{
    const double touch = 2500 + FidClear + 450;
    EXPECT_EQ(merlinColFidBut(0, 0, TailDown, touch, 0, FidClear), 1);
    EXPECT_EQ(merlinColFidBut(0, 0, TailDown, touch + 1, 0, FidClear), 0);
    EXPECT_EQ(merlinColFidBut(0, 0, TailDown, 500, -10000, FidClear), 1);
    EXPECT_EQ(merlinColFidBut(0, 0, TailDown, 0, -(15000 + FidClear + 450), FidClear), 1);
    EXPECT_EQ(merlinColFidBut(0, 0, TailDown, 0, -(15000 + FidClear + 451), FidClear), 0);
}

TEST(MerlinCollision, CentralDiscIsForbiddenWithinTheButtonClearance)
{
    struct Case {
        int32_t x, y;
        int forbidden;
    } cases[] = {{0, 0, 1}, {625, 0, 1}, {626, 0, 0}, {0, -625, 1}, {-442, 442, 0},
                 {-441, 441, 1}, {150000, 0, 0}};
    for (const Case &c : cases)
        for (unsigned plate : {0u, 1u})
            EXPECT_EQ(merlinColInvPos(nullptr, plate, c.x, c.y, 1.3, ButtClear, 0.0), c.forbidden)
                << c.x << "," << c.y;
}

TEST(MerlinCollision, NonFiniteInputIsACollisionAndFarPositionsDoNotOverflow)
{
    // Positions at the ends of the 32-bit range: their squares are taken in
    // doubles.
    const double lo = -2147483647.0, hi = 2147483647.0;
    EXPECT_EQ(merlinColButBut(lo, 0, 0, hi, 0, 0, ButtClear), 0);
    EXPECT_EQ(merlinColButBut(hi, hi, 0, hi - 5115, hi, 0, ButtClear), 1);
    EXPECT_EQ(merlinColInvPos(nullptr, 0, INT32_MIN, INT32_MIN, 0.0, ButtClear, 0.0), 0);
    EXPECT_EQ(merlinColFidBut(lo, lo, 0, hi, hi, FidClear), 0);
    // A pivot end that far out is drawn in to the retractor (162495).
    EXPECT_EQ(merlinColButFib(0, 130000, 0, 0, 100000, 0, hi, FibreClear), 1);
    EXPECT_EQ(merlinColButFib(0, 170000, 0, 0, 100000, 0, hi, FibreClear), 0);

    const double big = 1e300;
    EXPECT_EQ(merlinColButFib(NaN, 0, 0, 0, 30000, 0, 172000, FibreClear), 1);
    EXPECT_EQ(merlinColButFib(90000, 0, 0, 0, 30000, 0, NaN, FibreClear), 1);
    EXPECT_EQ(merlinColButFib(90000, 0, 0, 0, 30000, big, big, FibreClear), 1);
    EXPECT_EQ(merlinColButBut(0, 0, NaN, 50000, 0, 0, ButtClear), 1);
    EXPECT_EQ(merlinColButBut(0, 0, 0, 50000, 0, HUGE_VAL, ButtClear), 1);
    EXPECT_EQ(merlinColFidBut(0, 0, 0, NaN, 50000, FidClear), 1);
}

// Display conversion: 100 microns a pixel about (500, 500), y up.
int CvtX(void *, double microns, double zoom)
{
    return int(std::lround(500 + zoom * microns / 100));
}
int CvtY(void *, double microns, double zoom)
{
    return int(std::lround(500 - zoom * microns / 100));
}

TEST(MerlinInstrument, ObjectThroughTheHandleAndDrawing)
{
    GantryType inst = MerlinInit();
    ASSERT_NE(inst, nullptr);
    EXPECT_STREQ(GantryGetInstName(inst), "Merlin");
    EXPECT_STREQ(GantryGetTelescope(inst), "Stratus");
    EXPECT_EQ(GantryGetTypeRules(inst), GANTRY_RULES_MERLIN);
    EXPECT_EQ(GantryGetNumFields(inst), 2u);
    EXPECT_EQ(GantryGetNumPivots(inst), 154u);
    EXPECT_EQ(GantryGetFibClear(inst), 515u);
    EXPECT_EQ(GantryGetMaxButSize(inst), 115u + 515u + 17500u);
    double vx = 0, vy = 0;
    GantryGetVirtPiv(inst, 12345.5, -678.25, 2.0, &vx, &vy);
    EXPECT_EQ(vx, 12345.5);
    EXPECT_EQ(vy, -678.25);
    // The slots reach Merlin's tests, the forbidden disc included.
    EXPECT_EQ(GantryColButBut(inst, 0, 0, 0, 5115, 0, 0), 1);
    EXPECT_EQ(GantryColButBut(inst, 0, 0, 0, 5116, 0, 0), 0);
    EXPECT_EQ(GantryColButFib(inst, 0, 166000, 0, 0, 30000, 0, 172000), 0);
    EXPECT_EQ(GantryColInvPos(inst, 1, 625, 0, 0.0), 1);
    EXPECT_EQ(GantryColInvPos(inst, 1, 626, 0, 0.0), 0);

    char g1[200], g2[200];
    double fx = 0, fy = 0;
    StatusType s = 0;
    GantryDrawButFib(inst, 1.0, 1.0, CvtX, CvtY, nullptr, 0, 0, 0.0, 0, sizeof g1, &fx, &fy, g1,
                     g2, &s);
    ASSERT_EQ(s, 0);
    EXPECT_STREQ(g1, "oval 475.000000 525.000000 525.000000 475.000000");
    EXPECT_STREQ(g2, "polygon 497.000000 475.000000 497.000000 350.000000 503.000000 350.000000 "
                     "503.000000 475.000000");
    EXPECT_EQ(fx, 500.0);  // the display point of (0, 15000)
    EXPECT_EQ(fy, 350.0);
    // Room for the oval only: Merlin's own status, the oval kept.
    s = 0;
    std::strcpy(g2, "");
    GantryDrawButFib(inst, 1.0, 1.0, CvtX, CvtY, nullptr, 0, 0, 0.0, 0, 60, &fx, &fy, g1, g2, &s);
    EXPECT_EQ(s, MERLIN_UTIL__GRAPSTRLEN);
    EXPECT_STREQ(g1, "oval 475.000000 525.000000 525.000000 475.000000");
    EXPECT_STREQ(g2, "");
    GantryFree(inst);
}

}  // namespace
