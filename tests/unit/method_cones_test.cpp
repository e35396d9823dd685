// The iterative selection of the default method on small fields worked out
// by hand: the cone order and its passes, swap chains and their limits, the
// collision test of a proposed allocation, and a cancel during the passes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "alloc/method_numeric.h"
#include "method_test_util.h"

using namespace method_test;

namespace {

void Iterative(const char *swapping = "swap at end of iterative algorithm")
{
    Rules("iterative target allocation");
    Param("Fibre Swapping", swapping);
}

// Eight pivots, 1 and 3 broken, 0 a guide fibre.  "high" (priority 9) near
// pivot 2's park is reached by pivot 2 alone; "low" (priority 5) on the
// same radius nearer the centre by pivots 2 and 4, and is pre-allocated to
// pivot 2, whose fibre then runs across "high".  The cone passes cannot
// serve "high"; a chain of two levels can: "high" takes pivot 2, "low"
// moves to pivot 4.
struct ChainField {
    Target high = Prio(T("high", 0, 98000), 9), low = Prio(T("low", 0, 30000), 5);
    void set() const
    {
        std::vector<ObjectEntry> pivots(8);
        pivots[2].type = 'P';
        pivots[2].t = low;
        pivots[2].theta = RadialTheta(8, 2, low);
        SetField({}, {high}, &pivots);
    }
};

}  // namespace

// Guide targets come first, then the others in the order the heap-sort
// index gives equal keys; each takes its radial pivot (the smallest pivot
// angle) with the percentage of its place in that order.  The levels 9 to 1
// are reported at 0, 10, ..., 80; the later levels find every target taken.
TEST(MethodCones, ConeOrderIsGuidesFirstThenTheHeapSortOrder)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e;
    const std::vector<Target> guides = {Toward("g1", 10, 40, 60000, 'F'), Toward("g3", 30, 40, 60000, 'F')};
    const std::vector<Target> objects = {Toward("a", 5, 40, 60000), Toward("b", 15, 40, 60000),
                                         Toward("c", 25, 40, 60000), Toward("d", 35, 40, 60000)};
    const int radial[] = {10, 30, 5, 15, 25, 35};
    SetField(guides, objects);
    Iterative("never");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);

    // The expected order, from the engine's targets.
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    const int n = info->NumberTargets;
    ASSERT_EQ(n, 6);
    std::vector<int> keys(static_cast<size_t>(n) + 1, 0), index(static_cast<size_t>(n) + 1, 0);
    for (int j = 0; j < n; ++j)
        keys[static_cast<size_t>(j) + 1] = info->TargetInfo[j].Type == 'F' ? -(n + 1) : 40 + 1;
    indexi(n, keys.data(), index.data());
    std::vector<int> expected;
    for (int p = 1; p <= n; ++p) {
        const CONFIG_TargetInfo &t = info->TargetInfo[index[static_cast<size_t>(p)] - 1];
        for (size_t k = 0; k < 6; ++k) {
            const Target &mine = k < 2 ? guides[k] : objects[k - 2];
            if (mine.x == t.X && mine.y == t.Y) expected.push_back(radial[k]);
        }
    }
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_NE(expected, (std::vector<int>{10, 30, 5, 15, 25, 35}));  // not the index order

    const auto a = run.of('A', "Allocating fibres");
    ASSERT_EQ(a.size(), 6u);
    for (size_t k = 0; k < a.size(); ++k) {
        EXPECT_EQ(a[k].pivot, expected[k]) << k;
        EXPECT_DOUBLE_EQ(a[k].percent, 100.0 * (k + 1) / 7) << k;
    }
    EXPECT_TRUE(run.of('A').size() == 6u && run.of('D').empty());
    std::vector<double> levels;
    for (const auto &p : run.of('P', "Generating Cone Tree")) levels.push_back(p.percent);
    EXPECT_EQ(levels, (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
    // The matrix is brought up to date at the end.
    for (size_t k = 0; k < 6; ++k) {
        const Target &mine = k < 2 ? guides[k] : objects[k - 2];
        EXPECT_EQ(ConfigMethodPathCode(radial[k], TargetAt(mine.x, mine.y), nullptr), METHOD_PATH_ALLOCATED);
    }
}

// Targets of priority 100 are never in a cone: nothing is allocated and the
// swap pass does not run.
TEST(MethodCones, PriorityHundredMakesNoCones)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e;
    SetField({}, {Prio(Toward("a", 5, 40, 60000), 100), Prio(Toward("b", 15, 40, 60000), 100)});
    Iterative();
    Recorder run;
    testing::internal::CaptureStdout();
    run.go(&reports);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(run.status, 0);
    EXPECT_TRUE(run.of('A').empty());
    EXPECT_TRUE(run.of('P', "Swapping Fibres...").empty());
    EXPECT_EQ(run.of('P', "Generating Cone Tree").size(), 9u);
    EXPECT_EQ(out.find("Finished Swapping"), std::string::npos);
    EXPECT_TRUE(run.allocated.empty());
}

// The chain of ChainField: released and taken in the search, replayed as
// "D" low from 2, "A" high on 2, "A" low on 4; the final allocation and
// matrix agree.  With swapping "never" the pass reports and prints nothing
// and "high" stays without a fibre.
TEST(MethodCones, SwapChainFreesAFibreForAHigherPriorityTarget)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e(8, {1, 3});
    const ChainField f;
    for (const char *swapping : {"swap at end of iterative algorithm", "never"}) {
        const bool swaps = swapping[0] == 's';
        f.set();
        Iterative(swapping);
        Recorder run;
        testing::internal::CaptureStdout();
        run.go(&reports);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
        const int high = TargetAt(f.high.x, f.high.y), low = TargetAt(f.low.x, f.low.y);
        ASSERT_GE(high, 0);
        ASSERT_GE(low, 0);
        EXPECT_TRUE(run.of('A', "Allocating fibres").empty()) << swapping;
        const auto d = run.of('D', "Swapping Fibres..."), a = run.of('A', "Swapping Fibres...");
        if (!swaps) {
            EXPECT_TRUE(d.empty() && a.empty());
            EXPECT_TRUE(run.of('P', "Swapping Fibres...").empty());
            EXPECT_EQ(out, "");
            EXPECT_EQ(PivotOf(low), 2);
            EXPECT_EQ(PivotOf(high), -1);
            continue;
        }
        EXPECT_NE(out.find("Finished Swapping... took 0 cpu seconds\n"), std::string::npos);
        ASSERT_EQ(d.size(), 1u);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(d[0].pivot, 2);
        EXPECT_EQ(a[0].pivot, 2);
        EXPECT_EQ(a[1].pivot, 4);
        EXPECT_EQ(d[0].target, a[1].target);  // low leaves 2 and takes 4
        EXPECT_NE(a[0].target, a[1].target);
        EXPECT_EQ(a[0].percent, d[0].percent);
        // Replayed in order: D, A, A, then the pass's progress report.
        size_t at = 0;
        while (at < run.events.size() && run.events[at].text != "Swapping Fibres...") ++at;
        ASSERT_LE(at + 4, run.events.size());
        EXPECT_EQ(std::string() + run.events[at].type + run.events[at + 1].type +
                      run.events[at + 2].type + run.events[at + 3].type,
                  "DAAP");
        EXPECT_EQ(PivotOf(high), 2);
        EXPECT_EQ(PivotOf(low), 4);
        EXPECT_EQ(ConfigMethodPathCode(2, high, nullptr), METHOD_PATH_ALLOCATED);
        EXPECT_EQ(ConfigMethodPathCode(4, low, nullptr), METHOD_PATH_ALLOCATED);
        EXPECT_EQ(ConfigMethodTargetPivot(high), 2);
        EXPECT_EQ(ConfigMethodTargetPivot(low), 4);
        EXPECT_EQ(AllocatedNoneTentative(8), 2);
    }
}

// A fibre is never taken from a pre-allocated target it could not be given
// back to.  "low" is a sky target here and a fibre is to be left for sky,
// so every path to it is kept back (code 11): the chain for "high"
// would release pivot 2 from "low", find no other fibre for it and fail to
// give pivot 2 back, losing the user's allocation.  The search leaves it.
TEST(MethodCones, SwapNeverLosesAPreAllocationItCannotGiveBack)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e(8, {1, 3});
    ChainField f;
    f.low.type = 'S';
    std::vector<ObjectEntry> pivots(8);
    pivots[2].type = 'S';
    pivots[2].t = f.low;
    pivots[2].theta = RadialTheta(8, 2, f.low);
    SetField({}, {f.high}, &pivots);
    Iterative();
    Param("Number of fibres to leave for sky (obsolete)", "1");
    const int low = TargetAt(f.low.x, f.low.y), high = TargetAt(f.high.x, f.high.y);
    Recorder run;
    testing::internal::CaptureStdout();
    run.go(&reports);
    testing::internal::GetCapturedStdout();
    Param("Number of fibres to leave for sky (obsolete)", "0");
    EXPECT_EQ(ConfigMethodPathCode(4, low, nullptr), METHOD_PATH_KEPT_BACK);
    EXPECT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(PivotOf(low), 2);
    EXPECT_EQ(PivotOf(high), -1);
    for (const auto &a : run.allocated) EXPECT_NE(a.second, -1) << "pivot " << a.first << " freed";
    EXPECT_EQ(AllocatedNoneTentative(8), 1);
}

// A chain reaching the level limit is never completed: with the limit at 2
// the two-level chain of ChainField is searched, given back whole and not
// reported; at 3 it completes.  The method's limit is 10, so chains of at
// most 9 levels complete.
TEST(MethodCones, ChainsStopBelowTheLevelLimit)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e(8, {1, 3});
    const ChainField f;
    CONFIG_METHOD_Global *g = ConfigMethod__state(ConfigGetMethodInfo());
    EXPECT_EQ(g->MaxSwapLevel, 10);
    for (int limit : {2, 3}) {
        g->MaxSwapLevel = limit;
        f.set();
        Iterative();
        Recorder run;
        testing::internal::CaptureStdout();
        run.go(&reports);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(run.status, 0);
        const int high = TargetAt(f.high.x, f.high.y), low = TargetAt(f.low.x, f.low.y);
        EXPECT_EQ(run.of('A', "Swapping Fibres...").size(), limit == 3 ? 2u : 0u) << limit;
        EXPECT_EQ(PivotOf(high), limit == 3 ? 2 : -1) << limit;
        EXPECT_EQ(PivotOf(low), limit == 3 ? 4 : 2) << limit;
        // The search's moves reached the engine: at 2, low was released
        // and given back.
        EXPECT_GE(run.allocated.size(), 2u) << limit;
    }
    g->MaxSwapLevel = 10;
}

// The collision test of a proposed allocation: against the allocated fibre
// of "held" (its button, and the fibre of the new allocation running across
// it, and the new button on its fibre), and against a parked neighbour's
// button only when parked fibres may collide.  A free place succeeds and
// leaves the virtual pivot of the new button in VPivX, VPivY.  Answers the
// method remembers are asked again once the fibres they met have moved.
TEST(MethodCones, CrashTestAgainstAllocatedAndParkedFibres)
{
    FrozenClock clock;
    Reports reports;
    for (unsigned park : {0u, 1u}) {
        MethodEngine e(OffsetPivotOptions(park), {});
        // held: on pivot 5's radius at 60000, allocated to it beforehand.
        // The others have priority 0 and swapping is off: they stay free.
        const Target held = Toward("held", 5, 40, 60000);
        const Target beside = Prio(T("beside", held.x + 1500, held.y), 0);
        // On the line from pivot 4 through held, beyond it: pivot 4's fibre
        // runs across held's button.
        const double a4 = 2 * M_PI * 4 / 40;
        const double x4 = 120000 * std::cos(a4), y4 = 120000 * std::sin(a4);
        const Target across = Prio(T("across", static_cast<int32_t>(std::lround(x4 + 1.5 * (held.x - x4))),
                                      static_cast<int32_t>(std::lround(y4 + 1.5 * (held.y - y4)))), 0);
        // On pivot 5's radius between pivot 5 and held: on held's fibre.
        const Target onFibre = Prio(Toward("onFibre", 5, 40, 90000), 0);
        const Target far = Prio(Toward("far", 25, 40, 60000), 0);
        const Target nextToFar = Prio(T("nextToFar", far.x + 1500, far.y), 0);
        // Pivot 3's fibre through pivot 2's park position, continued.
        const double a2 = 2 * M_PI * 2 / 40, a3 = 2 * M_PI * 3 / 40;
        const double px = 110000 * std::cos(a2), py = 110000 * std::sin(a2);
        const double qx = 120000 * std::cos(a3), qy = 120000 * std::sin(a3);
        const Target pastPark = Prio(T("pastPark", static_cast<int32_t>(std::lround(px + 2 * (px - qx))),
                                        static_cast<int32_t>(std::lround(py + 2 * (py - qy)))), 0);
        std::vector<ObjectEntry> pivots(40);
        pivots[5].type = 'P';
        pivots[5].t = held;
        pivots[5].theta = RadialTheta(40, 5, held);
        SetField({}, {beside, across, onFibre, far, pastPark, nextToFar}, &pivots);
        Iterative("never");
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
        ASSERT_EQ(PivotOf(TargetAt(held.x, held.y)), 5);

        const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
        const auto crash = [&](int pivot, const Target &t) {
            return ConfigMethodCrashTest(info, pivot, TargetAt(t.x, t.y), RadialTheta(40, pivot, t));
        };
        EXPECT_TRUE(crash(4, beside)) << "button on button";
        EXPECT_TRUE(crash(4, across)) << "new fibre across the button";
        EXPECT_TRUE(crash(6, onFibre)) << "new button on the fibre";
        EXPECT_EQ(crash(3, pastPark), park == 1) << "parked neighbour, park " << park;
        CONFIG_METHOD_Global *g = ConfigMethod__state(info);
        g->VPivX[25] = g->VPivY[25] = 0.0;
        ASSERT_FALSE(crash(25, far));
        double vx = 0.0, vy = 0.0;
        info->GetVirtPiv(info, far.x, far.y, RadialTheta(40, 25, far), &vx, &vy);
        EXPECT_EQ(g->VPivX[25], vx);
        EXPECT_EQ(g->VPivY[25], vy);
        EXPECT_NE(vx, far.x);

        // Remembered answers hold only while the plate stands.  A fibre
        // put beside "far" fails the test that passed; gone, it passes.
        StatusType s = 0;
        const int next = TargetAt(nextToFar.x, nextToFar.y);
        ConfigMethodSetAlloc(info, 24, next, RadialTheta(40, 24, nextToFar), &s);
        ASSERT_EQ(s, 0);
        EXPECT_TRUE(crash(25, far));
        ConfigMethodDealloc(info, 24, next, nullptr, nullptr, &s);
        ASSERT_EQ(s, 0);
        EXPECT_FALSE(crash(25, far));
        // Pivot 4's attempt on "beside" fails on held's fibre and is
        // remembered; once held's fibre has gone it is made again and
        // succeeds.
        const int b = TargetAt(beside.x, beside.y), h = TargetAt(held.x, held.y);
        const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(b)];
        uint32_t entry = METHOD_NO_SLOT;
        for (int c = 0; c < te.NumPivots; ++c)
            if (g->CandidatePivots[te.PivotStart + static_cast<uint32_t>(c)] == 4)
                entry = te.PivotStart + static_cast<uint32_t>(c);
        ASSERT_NE(entry, METHOD_NO_SLOT);
        // The run's end entered held in the matrix; during the passes the
        // path has the set-up's code.
        ConfigMethod__setCode(g, g->CandidateSlots[entry], 4, METHOD_PATH_AVAILABLE);
        const double theta = g->paths.theta[g->CandidateSlots[entry]];
        for (int attempt = 0; attempt < 2; ++attempt) {
            s = 0;
            ConfigMethod__tryCandidate(info, g, entry, 4, b, theta, &s);
            EXPECT_EQ(s, CONFIG__INVAL_ALLOC) << attempt;
            EXPECT_EQ(g->memoFibre[entry], 5);
            EXPECT_EQ(ConfigAllocations(0)[4].State, CONFIG_UNALLOCATED);
        }
        s = 0;
        ConfigMethodDealloc(info, 5, h, nullptr, nullptr, &s);
        ASSERT_EQ(s, 0);
        ConfigMethod__tryCandidate(info, g, entry, 4, b, theta, &s);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(PivotOf(b), 4);
    }
}

// A cancel answered to the first allocation of a cone pass ends the passes:
// that allocation stays, confirmed, nothing is tentative, the matrix holds
// it, and the run ends with "Cancel request received" (the engine turns the
// cancel into a good status).
TEST(MethodCones, CancelDuringTheConePass)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e;
    const std::vector<Target> objects = {Toward("a", 5, 40, 60000), Toward("b", 15, 40, 60000),
                                         Toward("c", 25, 40, 60000)};
    SetField({}, objects);
    Iterative();
    Recorder probe;
    probe.go(&reports);
    int firstA = -1;
    for (size_t k = 0; k < probe.events.size() && firstA < 0; ++k)
        if (probe.events[k].type == 'A') firstA = static_cast<int>(k);
    ASSERT_GE(firstA, 0);

    SetField({}, objects);
    Recorder run;
    run.cancelAt = firstA;
    run.go(&reports);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.of('A').size(), 1u);
    EXPECT_TRUE(run.of('P', "Swapping Fibres...").empty());
    EXPECT_EQ(e.infos.texts.back(), "Cancel request received");
    EXPECT_EQ(AllocatedNoneTentative(40), 1);
    const int pivot = run.of('A')[0].pivot;
    EXPECT_EQ(ConfigMethodPathCode(pivot, ConfigAllocations(0)[pivot].TargetIndex, nullptr),
              METHOD_PATH_ALLOCATED);
}
