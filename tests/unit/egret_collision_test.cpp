// The Osprey collision geometry of Egret: the primitives at their
// thresholds, the three collision tests at exactly touching and one micron
// apart, the tail that grows with the fibre clearance, the forbidden
// positions, the virtual pivot and the button drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "gantry/gantry.h"
#include "instruments/osprey/egret.h"
#include "instruments/osprey/egret_model.h"
#include "instruments/osprey/osprey_geometry.h"

namespace {

const double Pi = 3.14159265358979323846;
const double NaN = std::nan("");

// A button angle whose tail points along -y (fibre direction 3 pi / 2).
const double TailDown = Pi;

int Occurrences(const std::string &text, const std::string &what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(OspreyGeometry, RectangleOfASegmentIsAxisParallelOnlyBelowTheThreshold)
{
    const pointType start = {1000.0, 2000.0};
    // At 0.00005 rad the rectangle is built axis-parallel on the start's y.
    const lineSegType nearly = ospreySegmentFrom(start, 0.00005, 25000.0);
    const rectangleType a = ospreySegRectangle(nearly, 3000.0);
    EXPECT_EQ(a.botLeft.x, 1000.0);
    EXPECT_EQ(a.botLeft.y, 500.0);
    EXPECT_EQ(a.topLeft.y, 3500.0);
    EXPECT_EQ(a.topRight.x, 26000.0);
    EXPECT_EQ(a.botRight.y, 500.0);
    // At 0.0002 rad it is the rotated rectangle, centred on the segment.
    const lineSegType tilted = ospreySegmentFrom(start, 0.0002, 25000.0);
    const rectangleType b = ospreySegRectangle(tilted, 3000.0);
    EXPECT_NE(b.topLeft.x, 1000.0);
    EXPECT_NEAR((b.botLeft.x + b.topRight.x) / 2, (tilted.start.x + tilted.end.x) / 2, 1e-9);
    EXPECT_NEAR((b.botLeft.y + b.topRight.y) / 2, (tilted.start.y + tilted.end.y) / 2, 1e-9);
    EXPECT_NEAR(std::hypot(b.topLeft.x - b.botLeft.x, b.topLeft.y - b.botLeft.y), 3000.0, 1e-9);
    EXPECT_NEAR(std::hypot(b.topRight.x - b.topLeft.x, b.topRight.y - b.topLeft.y), 25000.0, 1e-9);
    // The axis-parallel one is centred on its own axis too.
    EXPECT_EQ((a.botLeft.y + a.topLeft.y) / 2, start.y);
}

TEST(OspreyGeometry, CircleAndSegmentTouchingCountsAndNaNOverlaps)
{
    const lineSegType horizontal = ospreySegment({-10000, 500}, {10000, 500});
    const lineSegType vertical = ospreySegment({500, -10000}, {500, 10000});
    const lineSegType sloped = ospreySegment({-10000, -9500}, {10000, 10500});  // y = x + 500
    struct Case {
        const lineSegType *seg;
        double radius;
        bool overlap;
    } cases[] = {{&horizontal, 500, true},  {&horizontal, 499, false}, {&vertical, 500, true},
                 {&vertical, 499, false},   {&sloped, 500 / std::sqrt(2.0) + 1e-9, true},
                 {&sloped, 353, false}};
    for (const Case &c : cases)
        EXPECT_EQ(ospreyCircleSegOverlap({{0, 0}, c.radius}, *c.seg), c.overlap) << c.radius;
    // Beyond the end of the segment the line's distance does not count...
    EXPECT_FALSE(ospreyCircleSegOverlap({{20000, 500}, 600}, horizontal));
    // ...but an end inside the circle does, even just behind a long segment.
    const lineSegType longSeg = ospreySegment({0, 0}, {25000, 0});
    EXPECT_TRUE(ospreyCircleSegOverlap({{-200, 0}, 3000}, longSeg));
    EXPECT_TRUE(ospreyCircleSegOverlap({{NaN, 0}, 3000}, longSeg));
    EXPECT_TRUE(ospreyCirclesOverlap({{0, 0}, 100}, {{300, 0}, 200}));
    EXPECT_FALSE(ospreyCirclesOverlap({{0, 0}, 100}, {{300.001, 0}, 200}));
}

TEST(OspreyGeometry, ThickLinesTouchAcrossEitherAxis)
{
    // Two parallel tails 3000 apart, each 3000 wide, touch; and crossing
    // ones always collide.
    const lineSegType a = ospreySegment({0, 0}, {0, 25000});
    EXPECT_TRUE(ospreyThickLinesCollide(a, 3000, ospreySegment({3000, 0}, {3000, 25000}), 3000));
    EXPECT_FALSE(ospreyThickLinesCollide(a, 3000, ospreySegment({3001, 0}, {3001, 25000}), 3000));
    EXPECT_TRUE(ospreyThickLinesCollide(a, 3000, ospreySegment({-9000, 9000}, {9000, 12000}), 10));
    // A tilted segment beside a's bottom corner: apart when thin, touching
    // when its width reaches over the corner.
    const lineSegType d = ospreySegmentFrom({1600, -1000}, Pi / 4, 2000);
    EXPECT_FALSE(ospreyThickLinesCollide(a, 3000, d, 100));
    EXPECT_TRUE(ospreyThickLinesCollide(a, 3000, d, 2000));
}

TEST(EgretCollision, ButtonsSideBySideTouchAtClearancePlusTwoRadii)
{
    const int32_t clear = 160;
    EXPECT_EQ(fpcolBaseColButBut(0, 0, 0, 6160, 0, 0, clear), 1);
    EXPECT_EQ(fpcolBaseColButBut(0, 0, 0, 6161, 0, 0, clear), 0);
    EXPECT_EQ(fpcolBaseColButBut(6161, 0, 0, 0, 0, 0, clear), 0);
    // A tail running over the other button; the other way round too.
    EXPECT_EQ(fpcolBaseColButBut(0, 20000, 0, 0, 0, 0, clear), 1);
    EXPECT_EQ(fpcolBaseColButBut(0, 0, 0, 0, 20000, 0, clear), 1);
    // Tails crossing far from either disc.
    EXPECT_EQ(fpcolBaseColButBut(0, 0, -Pi / 4, 30000, 0, Pi / 4, clear), 1);
    EXPECT_EQ(fpcolBaseColButBut(0, 0, NaN, 50000, 0, 0, clear), 1);
}

TEST(EgretCollision, FibreAtClearancePlusButtonRadiusTouchesEitherWayRound)
{
    // Button at (100000, 0) with its tail down; a horizontal fibre above it.
    for (double y : {5560.0, 5561.0}) {
        for (bool swapped : {false, true}) {
            double fx = 80000, px = 300000;
            if (swapped) std::swap(fx, px);
            testing::internal::CaptureStdout();
            int hit = fpcolBaseColButFib(100000, 0, TailDown, fx, y, px, y, OSPREY_FIBRE_CLEAR);
            std::string out = testing::internal::GetCapturedStdout();
            EXPECT_EQ(hit, y == 5560.0 ? 1 : 0) << y << " swapped " << swapped;
            EXPECT_EQ(Occurrences(out, "Warning - pivot and fibre ends swapped\n"),
                      swapped ? 1 : 0);
        }
    }
    // Degenerate fibres collide.
    EXPECT_EQ(fpcolBaseColButFib(100000, 0, 0, 200000, 0, 200000, 0, 2560), 1);
    EXPECT_EQ(fpcolBaseColButFib(100000, 0, 0, NaN, 0, 200000, 0, 2560), 1);
}

TEST(EgretCollision, TailGrowsWithTheFibreClearance)
{
    // A fibre running out to the right from beside the tail, and one
    // running across below the tail's end.  Default clearance: the tail is
    // 3000 wide (to x = 101500) and 25000 long; at 3560, 4000 wide (to
    // 102000) and 26000 long.
    struct Case {
        int32_t clear;
        double sideX, belowY;  // touching positions
    } cases[] = {{2560, 101500, -26500}, {3560, 102000, -27500}, {1000, 101500, -26500}};
    for (const Case &c : cases) {
        auto side = [&](double x) {
            return fpcolBaseColButFib(100000, 0, TailDown, x, -15000, 300000, -15000, c.clear);
        };
        auto below = [&](double y) {
            return fpcolBaseColButFib(100000, 0, TailDown, 60000, y, 140000, y, c.clear);
        };
        EXPECT_EQ(side(c.sideX), 1) << c.clear;
        EXPECT_EQ(side(c.sideX + 1), 0) << c.clear;
        EXPECT_EQ(below(c.belowY), 1) << c.clear;
        EXPECT_EQ(below(c.belowY - 1), 0) << c.clear;
    }
}

TEST(EgretCollision, FiducialTouchesTheDiscOrTheTail)
{
    const int32_t clear = 3460;
    const double touch = 3000 + clear + 450;
    EXPECT_EQ(fpcolBaseColFidBut(0, 0, TailDown, touch, 0, clear), 1);
    EXPECT_EQ(fpcolBaseColFidBut(0, 0, TailDown, touch + 1, 0, clear), 0);
    EXPECT_EQ(fpcolBaseColFidBut(0, 0, TailDown, 0, -20000, clear), 1);
    EXPECT_EQ(fpcolBaseColFidBut(0, 0, TailDown, 0, -(25000 + clear + 450), clear), 1);
    EXPECT_EQ(fpcolBaseColFidBut(0, 0, TailDown, 0, -(25000 + clear + 451), clear), 0);
}

TEST(EgretCollision, ForbiddenPositionsByFibreType)
{
    const int32_t tol = 160;
    struct Case {
        int type;
        int32_t x;
        int forbidden;
    } cases[] = {
        {-1, 14160, 1},  {-1, 14161, 0},  {-1, 440000, 0},                    // unknown type
        {3, 14161, 0},   {3, 440000, 0},                                      // Nettle
        {0, 50160, 1},   {0, 50161, 0},   {0, 379841, 0}, {0, 379842, 1},     // guide
        {1, 15160, 1},   {1, 15161, 0},   {1, 432841, 0}, {1, 432842, 1},     // IFU
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fpcolBaseColInvPos(0, c.type, c.x, 0, 0.0, tol, 0.0), c.forbidden)
            << c.type << " at " << c.x;
        EXPECT_EQ(fpcolBaseColInvPos(0, c.type, 0, -c.x, 1.0, tol, 0.0), c.forbidden);
    }
    // The routines-table slot has no fibre type: the unknown-type test.
    EXPECT_EQ(EgretColInvPos(nullptr, 0, 14160, 0, 0.0, tol, 0.0), 1);
    EXPECT_EQ(EgretColInvPos(nullptr, 0, 30000, 0, 0.0, tol, 0.0), 0);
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

// The tail grows with the fibre clearance but the bounding boxes grow with
// it too (each by ButtonClear + FibreClear + MaxSize), so the pre-test never
// hides a collision at the far end of a long tail, however large the
// clearance.
TEST(EgretInstrument, BoxPreTestKeepsCollisionsAtTheEndOfALongTail)
{
    GantryType inst = EgretInit();
    ASSERT_NE(inst, nullptr);
    for (uint32_t clear : {2560u, 5561u, 30000u, 200000u}) {
        GantrySetFibClear(inst, clear);
        // Tail down from (100000, 0): tailClear + 25000 long; a fibre 3000
        // wide across it touches at the tail's end less half the fibre.
        const double tailEnd = (clear > 2560 ? clear - 2560.0 : 0.0) + 25000.0;
        auto across = [&](double y) {
            return GantryColButFib(inst, 100000, 0, TailDown, 60000, y, 140000, y);
        };
        EXPECT_EQ(across(-(tailEnd + 1500)), 1) << clear;
        EXPECT_EQ(across(-(tailEnd + 1501)), 0) << clear;
        // A fibre in line with the tail, from just inside or just beyond
        // its end away from the button (the boxes meet only in y).
        auto inLine = [&](double y) {
            return GantryColButFib(inst, 100000, 0, TailDown, 100000, y, 100000, y - 400000);
        };
        EXPECT_EQ(inLine(-(tailEnd - 10)), 1) << clear;
        EXPECT_EQ(inLine(-(tailEnd + 10)), 0) << clear;
    }
    GantryFree(inst);
}

TEST(EgretInstrument, ObjectVirtualPivotAndDrawing)
{
    GantryType inst = EgretInit();
    ASSERT_NE(inst, nullptr);
    EXPECT_STREQ(GantryGetInstName(inst), "Egret");
    EXPECT_EQ(GantryGetNumPivots(inst), 264u);
    EXPECT_EQ(GantryGetFieldRadius(inst), 433000u);
    double vx = 0, vy = 0;
    GantryGetVirtPiv(inst, 12345.5, -678.25, 2.0, &vx, &vy);
    EXPECT_EQ(vx, 12345.5);
    EXPECT_EQ(vy, -678.25);
    // Through the handle the collision slots reach the Osprey tests.
    EXPECT_EQ(GantryColButBut(inst, 0, 0, 0, 6160, 0, 0), 1);
    EXPECT_EQ(GantryColButBut(inst, 0, 0, 0, 6161, 0, 0), 0);

    char g1[200], g2[200];
    double fx = 0, fy = 0;
    StatusType s = 0;
    GantryDrawButFib(inst, 1.0, 1.0, CvtX, CvtY, nullptr, 0, 0, 0.0, 0, sizeof g1, &fx, &fy, g1,
                     g2, &s);
    ASSERT_EQ(s, 0);
    EXPECT_STREQ(g1, "oval 470.000000 530.000000 530.000000 470.000000");
    EXPECT_STREQ(g2, "polygon 485.000000 474.000000 485.000000 250.000000 515.000000 250.000000 "
                     "515.000000 474.000000");
    EXPECT_EQ(fx, 500.0);  // the display point of (0, 25000)
    EXPECT_EQ(fy, 250.0);

    // Room for the oval only: status 1, the oval kept.
    s = 0;
    std::strcpy(g2, "");
    GantryDrawButFib(inst, 1.0, 1.0, CvtX, CvtY, nullptr, 0, 0, 0.0, 0, 60, &fx, &fy, g1, g2, &s);
    EXPECT_EQ(s, 1);
    EXPECT_STREQ(g1, "oval 470.000000 530.000000 530.000000 470.000000");
    GantryFree(inst);
}

}  // namespace
