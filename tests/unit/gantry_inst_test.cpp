// The instrument object: construction, limits and setters, the bounding-box
// pre-test, the generic fibre and fiducial tests and the combined test.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cmath>
#include <limits>
#include <string>

#include "gantry/gantry_internal.h"
#include "gantry_test_instrument.h"

using namespace gantry_test;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// ---------------------------------------------------------------------------
// Construction.

TEST(GantryInit, RefusesBadCallsWithTheirMessages)
{
    // One complete routine set and two sets that each lack one required routine (GetVirPiv or
    // ColFidBut); each case below pairs one of them with a version and a parameter record.
    GantryCollisionChecksType full = Routines();
    GantryCollisionChecksType noVirPiv = Routines();
    noVirPiv.GetVirPiv = nullptr;
    GantryCollisionChecksType noFid = Routines();
    noFid.ColFidBut = nullptr;
    GantryInstParamsType p = Params("Test");
    struct Case {
        int version;
        const GantryCollisionChecksType *routines;
        const GantryInstParamsType *params;
        const char *message;
    } cases[] = {
        {2, &full, &p, "GantryInit:Caller version (2) is greater then library version (1)\n"},
        {1, nullptr, &p, "GantryInit:Either routines or params argument null\n"},
        {1, &full, nullptr, "GantryInit:Either routines or params argument null\n"},
        {1, &noVirPiv, &p, "GantryInit:Not all required routines specfied\n"},
        {1, &noFid, &p, "GantryInit:Not all required routines specfied\n"},
    };
    for (const Case &c : cases) {
        // inst starts non-null (it points at p) so that the null expected below shows GantryInit
        // writing null on failure rather than leaving the output as it was.
        GantryType inst = reinterpret_cast<GantryType>(&p);  // must be overwritten
        // stderr is captured around each call so that the exact message, trailing newline
        // included, can be compared with the case.
        testing::internal::CaptureStderr();
        int ok = GantryInit(nullptr, c.version, c.routines, c.params, nullptr, &inst);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, 0) << c.message;
        EXPECT_EQ(inst, nullptr) << c.message;
        EXPECT_EQ(err, c.message);
    }
}

// Checks that GantryInit keeps its own copies of the parameter record, the spectrograph name
// strings and the routines, since every source is overwritten or goes out of scope before the
// instrument is read.
TEST(GantryInit, CopiesTheRecordsItIsGiven)
{
    Calls calls;
    GantryType inst = nullptr;
    {
        // Records on a stack frame that ends before the object is used.
        char specA[] = "Guide", specB[] = "Spect 1";
        // The null middle entry is expected back as an empty string, so a null name is stored as
        // "".
        const char *names[] = {specA, nullptr, specB};
        GantryInstParamsType p = Params("Kestrel");
        p.NumSpec = 3;
        p.SpecNames = names;
        // With no terminator in Telescope, the stored telescope name is still expected to be a
        // terminated run of 19 'T' characters.
        memset(p.Telescope, 'T', sizeof p.Telescope);  // no NUL at all
        GantryCollisionChecksType r = Routines();
        ASSERT_EQ(GantryInit(&calls, 1, &r, &p, nullptr, &inst), 1);
        // The caller's buffers are changed after the call; the expectations below still see the
        // original text, which shows the names were copied.
        specA[0] = 'X';
        memset(&p, 0, sizeof p);
    }
    // The owner hands the instrument to GantryFree when the test ends, through InstrumentDeleter.
    InstrumentPtr owner(inst);
    ASSERT_EQ(inst->params.NumSpec, 3u);
    EXPECT_STREQ(inst->params.SpecNames[0], "Guide");
    EXPECT_STREQ(inst->params.SpecNames[1], "");
    EXPECT_STREQ(inst->params.SpecNames[2], "Spect 1");
    EXPECT_EQ(std::string(GantryGetTelescope(inst)), std::string(19, 'T'));
    EXPECT_STREQ(GantryGetInstName(inst), "Kestrel");
    // The box size is the button clearance plus the fibre clearance plus MaxSize: 100 + 50 + 1000
    // = 1150.
    EXPECT_EQ(GantryGetMaxButSize(inst), 100u + 50u + 1000u);
    // No model routines were given (fifth argument null), so the instrument reports no model.
    EXPECT_EQ(inst->hasModel, 0);
    EXPECT_EQ(inst->model.Access, nullptr);
}

// With FibAngleVar 0 the maximum fibre angle reads 0 both after GantryInit, where the parameter is
// 0.2, and after the setter asks for 0.5. With 1 both values pass through.
TEST(GantryInit, FixedFibreAngleStaysZero)
{
    Calls calls;
    GantryCollisionChecksType r = Routines();
    for (int var : {0, 1}) {
        GantryInstParamsType p = Params("Test");
        p.FibAngleVar = var;
        GantryType raw = nullptr;
        ASSERT_EQ(GantryInit(&calls, 1, &r, &p, nullptr, &raw), 1);
        InstrumentPtr inst(raw);
        EXPECT_DOUBLE_EQ(GantryGetMaxFibAng(raw), var ? 0.2 : 0.0);
        GantrySetMaxFibAng(raw, 0.5);
        EXPECT_DOUBLE_EQ(GantryGetMaxFibAng(raw), var ? 0.5 : 0.0);
        EXPECT_EQ(GantryGetFibAngVar(raw), var);
    }
}

// Each clearance setter is checked against both the box size and the clearance and square that are
// later handed to the instrument routines.
TEST(GantrySetters, KeepSquaresAndBoxSizeInStep)
{
    Calls calls;
    InstrumentPtr inst = Make("Test", &calls);
    GantrySetButClear(inst.get(), 300);
    EXPECT_EQ(GantryGetButClear(inst.get()), 300u);
    // 300 + 50 + 1000 = 1350.
    EXPECT_EQ(GantryGetMaxButSize(inst.get()), 300u + 50u + 1000u);
    // Coincident buttons always fall inside each other's box, so ButBut is reached and records the
    // button clearance it was given.
    GantryColButBut(inst.get(), 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(calls.lastClear, 300);
    // 300 squared is 90000.
    EXPECT_DOUBLE_EQ(calls.lastClearSqrd, 90000.0);

    GantrySetFibClear(inst.get(), 70000);
    EXPECT_EQ(GantryGetMaxButSize(inst.get()), 300u + 70000u + 1000u);
    // A button at the origin lies on the fibre from (0, 0) to (10, 10), so ButFib is reached and
    // records the fibre clearance.
    GantryColButFib(inst.get(), 0, 0, 0, 0, 0, 10, 10);
    EXPECT_EQ(calls.lastClear, 70000);
    // 70000 squared is 4.9e9, above 2^32 (about 4.29e9), so the square is expected as a full
    // double value.
    EXPECT_DOUBLE_EQ(calls.lastClearSqrd, 4.9e9);  // beyond 32 bits

    GantrySetFidClear(inst.get(), 250);
    EXPECT_EQ(GantryGetFidClear(inst.get()), 250u);
    // The fiducial clearance is left out of the box size: the value stays 300 + 70000 + 1000.
    EXPECT_EQ(GantryGetMaxButSize(inst.get()), 300u + 70000u + 1000u);  // not part of it
    // The mark at (0, 0) is far from the fibre (50000, 50000)-(60000, 60000), so the fibre test
    // misses and FidBut runs with the fiducial clearance: 250 squared is 62500.
    GantryColFiducial(inst.get(), 0, 0, 0, 50000, 50000, 60000, 60000, 0, 0);
    EXPECT_DOUBLE_EQ(calls.lastClearSqrd, 62500.0);

    GantrySetMaxPivAng(inst.get(), 0.125);
    EXPECT_DOUBLE_EQ(GantryGetMaxPivAng(inst.get()), 0.125);

    // An absurd clearance saturates the box size instead of wrapping to a
    // small box that would hide collisions.
    GantrySetButClear(inst.get(), UINT32_MAX - 10);
    // UINT32_MAX - 10 + 70000 + 1000 exceeds 32 bits, so the getter is expected to return
    // UINT32_MAX.
    EXPECT_EQ(GantryGetMaxButSize(inst.get()), UINT32_MAX);
}

// A point on the field circle counts as on the field. (60000, 80000) is a 3-4-5 point at exactly
// radius 100000, and one micron further out is off. The extreme int32 coordinates are expected off
// the field.
TEST(GantryPredicates, BoundariesAreInside)
{
    Calls calls;
    InstrumentPtr inst = Make("Test", &calls);  // FieldRad 100000, Extension 130000
    struct {
        int32_t x, y;
        int on;
    } field[] = {{100000, 0, 1},      {0, -100000, 1},          {60000, 80000, 1},
                 {100000, 1, 0},      {-60000, -80001, 0},      {INT32_MAX, INT32_MAX, 0},
                 {INT32_MIN, 0, 0},   {0, 0, 1}};
    for (auto &c : field)
        EXPECT_EQ(GantryOnField(inst.get(), c.x, c.y), c.on) << c.x << "," << c.y;

    // Extension 130000 is inclusive; 130000.5 and NaN both fail.
    EXPECT_EQ(GantryExtensionCheck1(inst.get(), 130000), 1);
    EXPECT_EQ(GantryExtensionCheck1(inst.get(), 130000.5), 0);
    EXPECT_EQ(GantryExtensionCheck1(inst.get(), NaN), 0);
    // sqrt(50000^2 + 120000^2) is exactly 130000.
    EXPECT_EQ(GantryExtensionCheck2(inst.get(), 50000, 120000), 1);  // 5-12-13
    EXPECT_EQ(GantryExtensionCheck2(inst.get(), 50000, 120001), 0);
    EXPECT_EQ(GantryExtensionCheck2(inst.get(), NaN, 0), 0);
}

// ---------------------------------------------------------------------------
// Bounding-box pre-test.  Box half-width of the test instrument: 1150.

TEST(GantryBoxPreTest, ButtonBoxesAtTheirEdges)
{
    // Each box reaches 1150 from its centre, so two boxes meet when the centres are 2300 apart.
    // calls.butBut shows whether the pre-test let the pair through to ButBut.
    const double W = 2 * 1150;  // centre distance at which button boxes touch
    struct {
        double xa, ya, xb, yb;
        bool reaches;
    } cases[] = {
        {0, 0, W, 0, true},                 // X2 of a equals X1 of b: touching
        {0, 0, W + 1, 0, false},
        {0, 0, 0, -W, true},
        {0, 0, 0, -W - 1, false},
        {0, 0, W + 0.9, 0, true},           // truncated toward zero to W
        {0, 0, -(W + 0.9), 0, true},        // toward zero, not down: -W
        {-0.5, 0, W + 0.5, 0, true},        // both truncate toward zero
        {2147483000.0, 0, -2147483000.0, 0, false},  // would wrap in 32 bits
        {NaN, 0, 1e9, 0, true},             // no position: the exact test decides
    };
    // A fresh Calls and instrument for each case keeps the counter at zero or one.
    for (auto &c : cases) {
        Calls calls;
        InstrumentPtr inst = Make("Test", &calls);
        // Positions are passed as doubles. The cases expect them truncated toward zero before the
        // boxes are compared: W + 0.9 acts as 2300, -(W + 0.9) as -2300, and -0.5 as 0.
        GantryColButBut(inst.get(), c.xa, c.ya, 0, c.xb, c.yb, 0);
        EXPECT_EQ(calls.butBut, c.reaches ? 1 : 0) << c.xa << " " << c.xb << " " << c.yb;
    }
}

// Each case checks the pre-test (calls.butFib) and the final answer separately. A button can reach
// the fibre's box and still miss the fibre: at x 2300 the button box (1150..3450) touches the
// fibre box edge at 1150, but 2300 is more than the 1000 + 50 that ButFib allows.
TEST(GantryBoxPreTest, ButtonAgainstFibreBox)
{
    // Fibre from (0, 0) to (0, 50000); its box is x -1150..1150, y -1150..51150.
    struct {
        double bx, by;
        bool reaches;
        int result;
    } cases[] = {
        {2300, 25000, true, 0},    // boxes touch; 2300 > radius + clearance
        {2301, 25000, false, 0},
        {1051, 25000, true, 0},    // 1051 > 1000 + 50
        {1050, 25000, true, 1},
        {0, 52300, true, 0},       // beyond the pivot end, boxes touch
        {0, 52301, false, 0},
        {0, -2301, false, 0},
    };
    for (auto &c : cases) {
        Calls calls;
        InstrumentPtr inst = Make("Test", &calls);
        // Arguments are button x, y and angle, then the fibre's two ends (0, 0) and (0, 50000).
        int hit = GantryColButFib(inst.get(), c.bx, c.by, 0, 0, 0, 0, 50000);
        EXPECT_EQ(calls.butFib, c.reaches ? 1 : 0) << c.bx << "," << c.by;
        EXPECT_EQ(hit, c.result) << c.bx << "," << c.by;
    }
}

// ---------------------------------------------------------------------------
// Generic tests.

TEST(GantryColFibFib, CrossingAndNonCrossingPairs)
{
    // The fibre-fibre crossing test is computed by the layer itself. A shared Calls lets the final
    // check show that no instrument routine was called for any case.
    Calls calls;
    InstrumentPtr inst = Make("Test", &calls);
    // Fibre a: pivot (0, 0), end (10000, 0) unless given otherwise.
    struct {
        const char *what;
        double xapiv, yapiv, xa, ya, xbpiv, ybpiv, xb, yb;
        int crosses;
    } cases[] = {
        {"X crossing", 0, 0, 10000, 0, 5000, -5000, 5000, 5000, 1},
        {"slanted crossing", 0, 0, 10000, 0, 2000, -3000, 7000, 4000, 1},
        {"parallel, apart", 0, 0, 10000, 0, 0, 3000, 10000, 3000, 0},
        {"same side", 0, 0, 10000, 0, 3000, 1000, 6000, 5000, 0},
        {"b behind a's end across the extension", 0, 0, 10000, 0, 12000, -3000, 11000, 3000, 0},
        {"b beyond a's pivot across the extension", 0, 0, 10000, 0, -2000, -3000, -1000, 3000,
         0},
        {"crossing line a outside the segment", 0, 0, 10000, 0, 9000, -3000, 13000, 3000, 0},
        {"b's end on line a", 0, 0, 10000, 0, 5000, -5000, 5000, 0, 1},
        {"collinear, overlapping", 0, 0, 10000, 0, 5000, 0, 15000, 0, 1},
        {"collinear, b inside a", 0, 0, 10000, 0, 2000, 0, 8000, 0, 1},
        {"collinear, behind a's end", 0, 0, 10000, 0, 11000, 0, 15000, 0, 0},
        {"collinear, beyond a's pivot", 0, 0, 10000, 0, -5000, 0, -1000, 0, 0},
        {"zero-length a on b", 5000, 0, 5000, 0, 5000, -5000, 5000, 5000, 1},
        {"zero-length a near b", 5000, 0, 5000, 0, 5500, -5000, 5500, 5000, 1},
        {"NaN end of b", 0, 0, 10000, 0, 5000, -5000, NaN, 5000, 1},
        {"boxes apart", 0, 0, 10000, 0, 30000, 0, 40000, 1000, 0},
    };
    // A zero-length fibre a 500 from b is still expected to cross, and a NaN end of b is expected
    // to count as a crossing rather than as clear.
    for (auto &c : cases)
        EXPECT_EQ(GantryColFibFib(inst.get(), c.xapiv, c.yapiv, c.xa, c.ya, c.xbpiv, c.ybpiv,
                                  c.xb, c.yb),
                  c.crosses)
            << c.what;
    // Both counters are still zero after all the cases.
    EXPECT_EQ(calls.butFib + calls.butBut, 0);  // no instrument routine involved
}

// The fibre-against-mark test uses FidClear 200 and is inclusive: a mark 200 off the fibre hits
// and 201 misses. FidBut is expected to run only when that test finds no hit. Button and mark 500
// apart lie within FidBut's 1000 + 200.
TEST(GantryColFiducial, FibreTestThenButtonTest)
{
    // FidClear 200; the button routine hits within 1200 of the mark.
    struct {
        const char *what;
        int32_t butx, buty, e1x, e1y, e2x, e2y, mx, my;
        int result;
        int buttonCalls;
    } cases[] = {
        {"mark on the fibre", 90000, 0, 0, 0, 10000, 0, 5000, 150, 1, 0},
        {"mark 201 off the fibre, button far", 90000, 0, 0, 0, 10000, 0, 5000, 201, 0, 1},
        {"vertical fibre", 90000, 0, 3000, -5000, 3000, 5000, 3200, 0, 1, 0},
        {"vertical fibre, off by 201", 90000, 0, 3000, -5000, 3000, 5000, 2799, 0, 0, 1},
        {"mark beyond the fibre's end", 90000, 0, 0, 0, 10000, 0, 20000, 0, 0, 1},
        {"button on the mark", 20000, 0, 0, 0, 10000, 0, 20500, 0, 1, 1},
        {"long fibre, squares beyond 32 bits", 0, 90000, -2000000000, 0, 2000000000, 0, 0, 199,
         1, 0},
        {"zero-length fibre at the mark", 90000, 0, 5000, 5000, 5000, 5000, 5100, 5000, 1, 0},
    };
    // The long-fibre case has ends at plus and minus 2e9, whose squared lengths exceed 32 bits.
    // The mark 199 off it must still be found as a hit.
    for (auto &c : cases) {
        Calls calls;
        InstrumentPtr inst = Make("Test", &calls);
        EXPECT_EQ(GantryColFiducial(inst.get(), c.butx, c.buty, 0, c.e1x, c.e1y, c.e2x, c.e2y,
                                    c.mx, c.my),
                  c.result)
            << c.what;
        EXPECT_EQ(calls.fidBut, c.buttonCalls) << c.what;
    }
}

// Without a ColInvPos routine every position is allowed. With InvPos the call is forwarded along
// with the plate and the button clearance 100.
TEST(GantryColInvPos, ForwardsOrNeverForbids)
{
    Calls calls;
    InstrumentPtr plain = Make("Test", &calls);
    // The plain instrument has no ColInvPos routine, so this call leaves calls.invPos unchanged;
    // the count of 2 at the end comes only from the two calls on inst.
    EXPECT_EQ(GantryColInvPos(plain.get(), 1, 500, 500, 0), 0);

    GantryCollisionChecksType r = Routines();
    r.ColInvPos = InvPos;
    InstrumentPtr inst = Make("Test", &calls, r);
    // Plate 1 with x > 0 and y > 0 is the quadrant InvPos forbids.
    EXPECT_EQ(GantryColInvPos(inst.get(), 1, 500, 500, 0), 1);
    EXPECT_EQ(calls.lastPlate, 1u);
    EXPECT_EQ(calls.lastClear, 100);
    EXPECT_EQ(GantryColInvPos(inst.get(), 0, 500, 500, 0), 0);
    // Plate 0 forbids nothing, so the second call returns 0.
    EXPECT_EQ(calls.invPos, 2);
}

// ---------------------------------------------------------------------------
// Combined test between two fibres.

TEST(GantryCollision2, ResultsInTheirOrder)
{
    // Fibre a: button at (0, 0), pivot (0, -60000).  Fibre b: pivot on the
    // right, button placed per case.  Button radius 1000, clearances 100
    // (button) and 50 (fibre).
    struct {
        // Expected codes: 0 when clear. 2 when button a is hit, either by button b (centres within
        // 2 * 1000 + 100 = 2100) or by fibre b (within 1000 + 50). 3 when only button b lies on
        // fibre a.
        const char *what;
        int32_t bxa, bya, pxa, pya, bxb, byb, pxb, pyb;
        // In the last case button b is 1040 from fibre a and fibre b passes through button a. Both
        // hits hold, and 2 is the code expected.
        int result;
    } cases[] = {
        {"apart", 0, 0, 0, -60000, 10000, 0, 60000, 0, 0},
        {"buttons touch", 0, 0, 0, -60000, 2100, 0, 60000, 0, 2},
        {"buttons just apart, nothing else", 0, 0, 0, -60000, 2101, 0, 60000, 0, 0},
        {"button a on fibre b", 0, 0, 0, -60000, -30000, 500, 60000, 500, 2},
        {"button b on fibre a only", 0, 0, 0, -60000, 1000, -20000, 60000, -20000, 3},
        {"both buttons on the other fibre", 0, 0, 0, -60000, 1040, -20000, -1040, 20000, 2},
    };
    for (auto &c : cases) {
        Calls calls;
        InstrumentPtr inst = Make("Test", &calls);
        // The test instrument's fibre leaves the button centre.
        EXPECT_EQ(GantryCollision2(inst.get(), c.bxa, c.bya, 0, c.bxa, c.bya, c.pxa, c.pya,
                                   c.bxb, c.byb, 0, c.bxb, c.byb, c.pxb, c.pyb),
                  c.result)
            << c.what;
        EXPECT_EQ(GantryCollision1(inst.get(), c.bxa, c.bya, 0, c.pxa, c.pya, c.bxb, c.byb, 0,
                                   c.pxb, c.pyb),
                  c.result)
            << c.what;
    }
}

TEST(GantryCollision1, UsesTheTruncatedVirtualPivots)
{
    Calls calls;
    // VirPiv places the fibre start virPivOffset along the button angle: at angle 0 it is (ox, oy
    // + 5000.7).
    calls.virPivOffset = 5000.7;  // fibre leaves 5000.7 microns from the centre
    InstrumentPtr inst = Make("Test", &calls);
    // Fibre a runs from (0, 5000), the truncated virtual pivot, to (0, 60000).
    // Button b below it at (0, 3950) is 1050 from that end: a hit with the
    // fibre clearance 50 only because 5000.7 was truncated to 5000.
    EXPECT_EQ(GantryCollision1(inst.get(), 0, 0, 0, 0, 60000, 0, 3950, 0, 0, 90000), 3);
    // One micron lower the gap is 1051, just outside 1050.
    EXPECT_EQ(GantryCollision1(inst.get(), 0, 0, 0, 0, 60000, 0, 3949, 0, 0, 90000), 0);
    // Each GantryCollision1 call asks for one virtual pivot per fibre: two calls, four requests.
    EXPECT_EQ(calls.virPiv, 4);

    // A button angle that gives no virtual pivot is never declared clear.
    EXPECT_EQ(GantryCollision1(inst.get(), 0, 0, NaN, 0, 60000, 50000, 0, 0, 90000, 0), 2);
}

// ---------------------------------------------------------------------------
// Drawing.

void DrawStub(void *cd, double, double, GantryCvtRoutineType, GantryCvtRoutineType, void *,
              double X, double, double, int, unsigned len, double *fibX, double *, char *g1,
              char *g2, StatusType *)
{
    // The stub echoes X into fibX so the test can see it ran. It writes into g1 whether each
    // buffer was already empty on entry, which shows whether the layer cleared both before calling
    // it.
    auto *c = static_cast<Calls *>(cd);
    ++c->draw;
    *fibX = X;
    // The layer must have emptied both buffers before the call.
    snprintf(g1, len, "%s|%s", g1[0] ? "dirty" : "clean", g2[0] ? "dirty" : "clean");
}

// Three calls: an instrument with no DrawButFib routine sets GANTRY__NODRAW; one with the stub
// forwards the call; a call made with status already set does nothing.
TEST(GantryDrawButFib, ForwardsOrRefuses)
{
    Calls calls;
    InstrumentPtr plain = Make("Test", &calls);
    // Both buffers start as "old", so "clean|clean" can only appear if the layer emptied them
    // before calling the stub.
    char g1[500] = "old", g2[500] = "old";
    double fx = 0, fy = 0;
    StatusType status = 0;
    GantryDrawButFib(plain.get(), 1, 1, nullptr, nullptr, nullptr, 5, 6, 0, 0, 500, &fx, &fy, g1,
                     g2, &status);
    EXPECT_EQ(status, GANTRY__NODRAW);

    GantryCollisionChecksType r = Routines();
    r.DrawButFib = DrawStub;
    InstrumentPtr inst = Make("Test", &calls, r);
    status = 0;
    GantryDrawButFib(inst.get(), 1, 1, nullptr, nullptr, nullptr, 5, 6, 0, 0, 500, &fx, &fy, g1,
                     g2, &status);
    EXPECT_EQ(status, 0);
    EXPECT_STREQ(g1, "clean|clean");
    EXPECT_DOUBLE_EQ(fx, 5.0);

    // The call count stays 1 and fx keeps 5 rather than 9, so the routine was not reached.
    status = GANTRY__NOCONS;  // already failed: nothing happens
    GantryDrawButFib(inst.get(), 1, 1, nullptr, nullptr, nullptr, 9, 6, 0, 0, 500, &fx, &fy, g1,
                     g2, &status);
    EXPECT_EQ(calls.draw, 1);
    EXPECT_DOUBLE_EQ(fx, 5.0);
}

}  // namespace
