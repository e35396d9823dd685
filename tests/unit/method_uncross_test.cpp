// Uncrossing of the default method on a field worked out by hand: two
// pre-allocated fibres that cross exchange their targets, a blocked
// exchange leaves them (and the collision test's view of the plate) as they
// were, a locked fibre is never exchanged, and a plate without crossings
// makes no report.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

int Original(const Target &t) { return ConfigGetMethodInfo()->TargetInfo[TargetAt(t.x, t.y)].OriginalIndex; }

// Forty pivots (pivot p at 9p degrees, radius 120000).  Pivot 5 holds
// "x", toward pivot 6 at radius 60000, and pivot 6 holds "y", toward pivot
// 5: their fibres cross.  Exchanged, each runs radially.  "w" on pivot 5's
// radius at 75000, held by pivot 4, stands on the course pivot 5 would take
// to "y": it blocks the exchange.  "nearX" and "nearY" (free, priority 0)
// stand beside x and y.
struct CrossField {
    Target x = Toward("x", 6, 40, 60000), y = Toward("y", 5, 40, 60000);
    Target w = Toward("w", 5, 40, 75000);
    Target nearX = T("nearX", x.x + 1500, x.y), nearY = T("nearY", y.x + 1500, y.y);
    void set(bool blocked)
    {
        std::vector<ObjectEntry> pivots(40);
        Hold(pivots, 5, x);
        Hold(pivots, 6, y);
        if (blocked) Hold(pivots, 4, w);
        nearX.priority = nearY.priority = 0;
        SetField({}, {nearX, nearY}, &pivots);
    }
};

void UncrossOnly()
{
    Rules("iterative target allocation");
    Param("Fibre Swapping", "never");
    Param("Fibre Uncrossing", "uncross only");
}

struct CrossEngine : MethodEngine {
    CrossEngine() : MethodEngine(Options(), {}) {}
    static InstrumentOptions Options()
    {
        InstrumentOptions o = MethodEngine::Options(40, 100000);
        o.virPivOffset = 500.0;  // virtual pivots off the whole microns
        return o;
    }
};

}  // namespace

// The crossing pair is exchanged: one progress report, then the four
// moves in order (release of 6 from y, of 5 from x, 6 to x, 5 to y), each
// "Swapping Fibres..." at the pass's percentage; the second census finds
// nothing and the check passes.
TEST(MethodUncross, CrossingFibresExchangeTheirTargets)
{
    FrozenClock clock;
    Reports reports;
    CrossEngine e;
    CrossField f;
    f.set(false);
    UncrossOnly();
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    const auto progress = run.of('P', "Uncrossing Fibres... ");
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_EQ(progress[0].percent, 0.0);
    std::vector<std::string> seen;
    for (const auto &m : run.events)
        if (m.text == "Swapping Fibres...")
            seen.push_back(std::string(1, m.type) + std::to_string(m.pivot) + ":" + std::to_string(m.target));
    const std::string X = std::to_string(Original(f.x)), Y = std::to_string(Original(f.y));
    EXPECT_EQ(seen, (std::vector<std::string>{"D6:" + Y, "D5:" + X, "A6:" + X, "A5:" + Y}));
    EXPECT_EQ(PivotOf(TargetAt(f.x.x, f.x.y)), 6);
    EXPECT_EQ(PivotOf(TargetAt(f.y.x, f.y.y)), 5);
    EXPECT_FALSE(ConfigMethodFibreCross(info, 5, 6));
    EXPECT_EQ(AllocatedNoneTentative(40), 2);
}

// An exchange that would put pivot 5's fibre across w's button is not
// made: no move is reported and the crossing stays.  The trial positions
// the exchange tried are all undone in the collision test's view: each
// fibre stands on its own target with its virtual pivot (now in whole
// microns, as the exchange restores it), and buttons beside x and y meet
// pivots 5 and 6 respectively.
TEST(MethodUncross, BlockedExchangeLeavesThePlateAsItWas)
{
    FrozenClock clock;
    Reports reports;
    CrossEngine e;
    CrossField f;
    f.set(true);
    UncrossOnly();
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    Recorder run;
    testing::internal::CaptureStderr();
    run.go(&reports);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(run.of('P', "Uncrossing Fibres... ").size(), 1u);
    for (const auto &m : run.events) EXPECT_NE(m.text, "Swapping Fibres...");
    EXPECT_EQ(PivotOf(TargetAt(f.x.x, f.x.y)), 5);
    EXPECT_EQ(PivotOf(TargetAt(f.y.x, f.y.y)), 6);
    EXPECT_TRUE(ConfigMethodFibreCross(info, 5, 6));

    for (int p : {5, 6}) {
        const Target &t = p == 5 ? f.x : f.y;
        const size_t k = static_cast<size_t>(p);
        EXPECT_EQ(g->VPivX[k], std::trunc(g->VPivX[k])) << p;
        double vx = 0.0, vy = 0.0;
        info->GetVirtPiv(info, t.x, t.y, RadialTheta(40, p, t), &vx, &vy);
        EXPECT_EQ(g->VPivX[k], static_cast<double>(static_cast<int>(vx))) << p;
        EXPECT_EQ(g->VPivY[k], static_cast<double>(static_cast<int>(vy))) << p;
        ASSERT_TRUE(g->crashBuilt);
        const std::array<double, 5> &at = g->crashAt[k];
        EXPECT_EQ(at[0], t.x) << p;
        EXPECT_EQ(at[1], t.y) << p;
        EXPECT_EQ(at[3], g->VPivX[k]) << p;
        EXPECT_EQ(at[4], g->VPivY[k]) << p;
    }
    ASSERT_TRUE(ConfigMethodCrashTest(info, 7, TargetAt(f.nearY.x, f.nearY.y), RadialTheta(40, 7, f.nearY)));
    EXPECT_EQ(g->crashCollider, 6);
    ASSERT_TRUE(ConfigMethodCrashTest(info, 7, TargetAt(f.nearX.x, f.nearX.y), RadialTheta(40, 7, f.nearX)));
    EXPECT_EQ(g->crashCollider, 5);
}

// A locked fibre is never exchanged, whichever of the two it is; unlocked,
// the same pass exchanges them.  (The run is cancelled at its first
// uncrossing report, before anything moves, so that the passes can then be
// called on its state.)
TEST(MethodUncross, LockedFibreIsNeverExchanged)
{
    FrozenClock clock;
    Reports reports;
    CrossEngine e;
    CrossField f;
    f.set(false);
    UncrossOnly();
    Recorder probe;
    probe.go(&reports);
    int first = -1;
    for (size_t k = 0; k < probe.events.size() && first < 0; ++k)
        if (probe.events[k].text == "Uncrossing Fibres... ") first = static_cast<int>(k);
    ASSERT_GE(first, 0);

    f.set(false);
    Recorder run;
    run.cancelAt = first;
    run.go(&reports);
    ASSERT_EQ(PivotOf(TargetAt(f.x.x, f.x.y)), 5);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    for (int locked : {5, 6, -1}) {
        if (locked >= 0) g->Locked[static_cast<size_t>(locked)] = 1;
        Recorder pass;
        StatusType s = 0;
        EXPECT_FALSE(ConfigMethodUncrossFibres(info, Recorder::Report, &pass, &s));
        EXPECT_EQ(s, 0);
        const size_t moves = pass.events.size() - pass.of('P').size();
        EXPECT_EQ(moves, locked >= 0 ? 0u : 4u) << locked;
        EXPECT_EQ(PivotOf(TargetAt(f.x.x, f.x.y)), locked >= 0 ? 5 : 6) << locked;
        if (locked >= 0) g->Locked[static_cast<size_t>(locked)] = 0;
    }
}

// Fibres that do not cross end the pass after the census, without a
// report; the census writes its answer for every pair it covers, the pairs
// it asks the instrument about and the others alike.
TEST(MethodUncross, NoCrossingNoReport)
{
    FrozenClock clock;
    Reports reports;
    CrossEngine e;
    std::vector<ObjectEntry> pivots(40);
    for (int p : {3, 5, 6, 22}) {
        const Target t = Toward(("t" + std::to_string(p)).c_str(), static_cast<unsigned>(p), 40, 60000);
        Hold(pivots, p, t);
    }
    SetField({}, {}, &pivots);
    UncrossOnly();
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_TRUE(run.of('P', "Uncrossing Fibres... ").empty());
    EXPECT_TRUE(run.of('A').empty() && run.of('D').empty());

    // Stale marks in the crossing matrix are overwritten where the census
    // covers the pair (an allocated first pivot), kept elsewhere.
    std::fill(g->CrossAddr.begin(), g->CrossAddr.end(), 1);
    StatusType s = 0;
    EXPECT_FALSE(ConfigMethodUncrossFibres(info, nullptr, nullptr, &s));
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) {
            const bool covered = (i <= j && (i == 3 || i == 5 || i == 6 || i == 22)) ||
                                 (j < i && (j == 3 || j == 5 || j == 6 || j == 22));
            EXPECT_EQ(g->CrossAddr[static_cast<size_t>(i) * 40 + static_cast<size_t>(j)], covered ? 0 : 1)
                << i << "," << j;
        }
}

// Without memory for the crossing counts the pass ends with
// CONFIG__NO_MEMORY and its report, nothing exchanged.
TEST(MethodUncross, OutOfMemoryIsReported)
{
    FrozenClock clock;
    Reports reports;
    CrossEngine e;
    CrossField f;
    UncrossOnly();
    const std::vector<std::string> texts = MemoryFailures(&reports, [&] { f.set(false); });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Unsupported failure of malloc");
}

// The census asks the instrument only about pairs whose courses' boxes
// overlap; its matrix and counts are those of asking every pair.  (After
// the run the matrix is up to date, so no exchange is possible and the
// pass makes one census.)
TEST(MethodUncross, CensusAgreesWithEveryPairAsked)
{
    FrozenClock clock;
    Reports reports;
    CrossEngine e;
    std::vector<Target> objects;
    uint32_t r = 12345;
    auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8; };
    for (int k = 0; k < 120; ++k) {
        const double a = (next() % 3600) * M_PI / 1800, d = 5000 + next() % 90000;
        objects.push_back(T(("o" + std::to_string(k)).c_str(), static_cast<int32_t>(d * std::cos(a)),
                            static_cast<int32_t>(d * std::sin(a))));
    }
    SetField({}, objects);
    Rules("iterative target allocation");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    StatusType s = 0;
    Recorder pass;
    EXPECT_FALSE(ConfigMethodUncrossFibres(info, Recorder::Report, &pass, &s));
    EXPECT_EQ(pass.events.size(), pass.of('P').size());
    int total = 0;
    for (int i = 0; i < 40; ++i) {
        int count = 0;
        for (int j = 0; j < 40; ++j) {
            const bool asked = ConfigMethodFibreCross(info, i, j);
            count += asked;
            if (info->AllocInfo[std::min(i, j)].State == CONFIG_ALLOCATED && std::min(i, j) < 39)
                EXPECT_EQ(g->CrossAddr[static_cast<size_t>(i) * 40 + static_cast<size_t>(j)] != 0, asked)
                    << i << "," << j;
        }
        EXPECT_EQ(g->CrossCount[static_cast<size_t>(i)], count) << i;
        total += count;
    }
    EXPECT_GT(total, 0);
}
