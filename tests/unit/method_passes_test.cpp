// The default method's allocation passes on small fields whose outcome is
// worked out by hand: picking, collisions and their re-checks, tentative
// deallocation, fibres left for sky and the order of the sky requests.
#include <gtest/gtest.h>

#include <string>

#include "method_test_util.h"

using namespace method_test;

namespace {

const char *const Selections[] = {"by most crowded target", "by furthest target (expert)",
                                  "by hardest target", "by straightest target"};

// The first allocation report of a run on objects with a rule, or
// (-1, -1).
std::pair<int, int> FirstAllocation(Reports *reports, const std::vector<Target> &objects,
                                    const char *rule)
{
    SetField({}, objects);
    Rules(rule);
    Recorder run;
    run.go(reports);
    EXPECT_EQ(run.status, 0) << rule;
    const auto a = run.of('A');
    if (a.empty()) return {-1, -1};
    return {a[0].pivot, a[0].target};
}

}  // namespace

// Guide fibre 0 at (120000, 0) is the only one to reach the two guide
// targets on its radius (guide 10 at (0, 120000) is 130000 from "far");
// the program fibres have nothing to take.  It takes the closer under every
// rule, even "by furthest target".
TEST(MethodPasses, GuideFibreTakesTheClosestUnderEveryRule)
{
    Reports reports;
    MethodEngine e;
    for (const char *rule : Selections) {
        SetField({T("far", 50000, 0, 'F'), T("near", 90000, 0, 'F')}, {});
        Rules(rule);
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0) << rule;
        EXPECT_EQ(PivotOf(1), 0) << rule;
        EXPECT_EQ(PivotOf(0), -1) << rule;
        const auto a = run.of('A', "Allocating fibres");
        ASSERT_EQ(a.size(), 1u);
        EXPECT_EQ(a[0].pivot, 0);
        EXPECT_EQ(a[0].target, 1);  // the list index of "near"
        EXPECT_DOUBLE_EQ(a[0].percent, 100.0 * 1 / 40);
    }
}

// The hardest pivot takes its one target of the highest priority, whatever
// the rule.  Two targets on pivot 5's radius that only pivot 5 reaches:
// "low" (priority 1, first, further from the pivot) would win every rule
// at equal priority; "top" (priority 9) is taken.
TEST(MethodPasses, HardestPivotTakesItsOneTopPriorityTarget)
{
    Reports reports;
    MethodEngine e;
    for (const char *rule : Selections) {
        Target low = Toward("low", 5, 40, 80000), top = Toward("top", 5, 40, 95000);
        low.priority = 1;
        top.priority = 9;
        EXPECT_EQ(FirstAllocation(&reports, {low, top}, rule), std::make_pair(5, 1)) << rule;
    }
}

// Equal crowding (or equal counts of pivots for "by hardest target"): the
// first target in index order.
TEST(MethodPasses, TiesTakeTheFirstTarget)
{
    Reports reports;
    MethodEngine e;
    for (const char *rule : {Selections[0], Selections[2]}) {
        // Pivot 1: the first program fibre, tied hardest.
        EXPECT_EQ(FirstAllocation(&reports, {T("a", 0, 5000), T("b", 0, -5000)}, rule),
                  std::make_pair(1, 0))
            << rule;
    }
}

// A fibre blocks the paths its button or fibre touches, remembering itself
// as the colliding pivot; undoing it re-opens them.  "mid" (priority 9) and
// "near", 1500 beside it (buttons of radius 1000 with a clearance of 115
// touch), are reached by the same pivots: the first takes "mid" and every
// other path to "near" is blocked by it.
TEST(MethodPasses, CollisionsRecordTheirPivotAndUndoRestores)
{
    Reports reports;
    MethodEngine e;
    Target mid = Toward("mid", 5, 40, 30000), near = mid;
    near.name = "near";
    near.x += 1500;
    mid.priority = 9;
    near.priority = 1;
    SetField({}, {mid, near});
    Rules("by hardest target");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0);
    const int holder = PivotOf(0);
    ASSERT_GE(holder, 0);
    int blocked = 0;
    for (int i = 0; i < 40; ++i) {
        int colliding = -1;
        const int code = ConfigMethodPathCode(i, 1, &colliding);
        if (code == METHOD_PATH_COLLISION) {
            ++blocked;
            EXPECT_EQ(colliding, holder) << i;
        }
    }
    EXPECT_EQ(blocked, 20);  // 23 pivots reach both, less guides 0 and 10 and the holder
    EXPECT_EQ(PivotOf(1), -1);
    EXPECT_EQ(ConfigMethodTargetPivot(0), holder);

    // Undone by hand through the method: the blocked paths come back.
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    StatusType s = 0;
    ConfigMethodDealloc(info, holder, 0, nullptr, nullptr, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(ConfigMethodTargetPivot(0), -1);
    EXPECT_EQ(ConfigMethodPathCode(holder, 0, nullptr), METHOD_PATH_AVAILABLE);
    for (int i = 0; i < 40; ++i)
        EXPECT_NE(ConfigMethodPathCode(i, 1, nullptr), METHOD_PATH_COLLISION) << i;
    reports.take();
}

// Nine program fibres (pivot 0 is a guide), one target straight in front
// of each, reachable by it alone: all nine are allocated, the most possible,
// so deallocation "if fibres are unallocated" does nothing, while "even if
// all fibres are allocated" undoes and redoes each (not the guide target,
// not a pre-allocated one).
TEST(MethodPasses, TentativeDeallocationOnlyBelowTheMostPossible)
{
    Reports reports;
    MethodEngine e(10);
    std::vector<Target> objects;
    for (unsigned p = 2; p < 10; ++p) objects.push_back(Toward("t", p, 10, 50000));
    std::vector<ObjectEntry> pivots(10);
    pivots[1].type = 'P';
    pivots[1].index = -1;
    pivots[1].t = Toward("pre", 1, 10, 50000);
    pivots[1].theta = ConfigButtonTheta(ConfigThetaFib(120000 * std::cos(2 * M_PI / 10), 120000 * std::sin(2 * M_PI / 10),
                                                       pivots[1].t.x, pivots[1].t.y));
    const std::vector<Target> guides = {Toward("g", 0, 10, 50000, 'F')};

    SetField(guides, objects, &pivots);
    Rules("by hardest target", "if fibres are unallocated");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(run.of('A').size(), 9u);  // 8 objects and the guide
    EXPECT_TRUE(run.of('D').empty());

    SetField(guides, objects, &pivots);
    Rules("by hardest target", "even if all fibres are allocated (expert)");
    run = Recorder();
    run.go(&reports);
    ASSERT_EQ(run.status, 0);
    const auto d = run.of('D', "Re-allocating fibres");
    ASSERT_EQ(d.size(), 8u);
    for (size_t k = 0; k < d.size(); ++k) {
        EXPECT_EQ(d[k].pivot, static_cast<int>(k) + 2);  // in pivot order; not 0 or 1
        EXPECT_DOUBLE_EQ(d[k].percent, 100.0 * d[k].pivot / 10);
    }
    EXPECT_EQ(run.of('A', "Re-allocating fibres").size(), 8u);
    for (int p = 0; p < 10; ++p) EXPECT_EQ(ConfigAllocations(0)[p].State, CONFIG_ALLOCATED) << p;
}

// Fibres left for sky: none with 0; with 2, the two allocations of the
// lowest priority (never the guide or the pre-allocated target).
TEST(MethodPasses, FibresLeftForSkyLowestPriorityFirst)
{
    Reports reports;
    MethodEngine e(10);
    std::vector<Target> objects;
    for (unsigned p = 1; p < 10; ++p) {
        objects.push_back(Toward("t", p, 10, 50000));
        objects.back().priority = p == 3 || p == 7 ? 1 : 5;
    }
    const std::vector<Target> guides = {Toward("g", 0, 10, 50000, 'F')};
    for (const char *count : {"0", "2"}) {
        SetField(guides, objects);
        Rules("by hardest target");
        Param("Number of fibres to leave for sky (obsolete)", count);
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0);
        const auto d = run.of('D', "Deallocating fibres for sky");
        if (count[0] == '0') {
            EXPECT_TRUE(d.empty());
            continue;
        }
        ASSERT_EQ(d.size(), 2u);
        EXPECT_TRUE((d[0].pivot == 3 && d[1].pivot == 7) || (d[0].pivot == 7 && d[1].pivot == 3));
        EXPECT_DOUBLE_EQ(d[0].percent, 50.0);
        EXPECT_DOUBLE_EQ(d[1].percent, 100.0);
        EXPECT_EQ(ConfigAllocations(0)[3].State, CONFIG_UNALLOCATED);
        EXPECT_EQ(ConfigAllocations(0)[7].State, CONFIG_UNALLOCATED);
    }
}

// Equal sky requests are served one fibre at a time in turn; unequal ones
// whole, the smallest first; a request of 0 is skipped.  While the passes
// run, the sky target is held back from the program fibres (type 1) when
// a request names their type.
TEST(MethodPasses, SkyRequestsOrder)
{
    Reports reports;
    MethodEngine e;
    using Calls = std::vector<std::array<int, 3>>;
    const struct {
        std::vector<std::pair<int, int>> requests;
        Calls calls;
        size_t allocations;
    } cases[] = {
        {{{1, 2}, {3, 2}}, {{1, 2, 1}, {3, 2, 1}, {1, 2, 1}, {3, 2, 1}}, 1},
        {{{1, 3}, {3, 1}}, {{3, 1, 1}, {1, 3, 3}}, 1},
        {{{1, 0}, {3, 2}}, {{3, 2, 2}}, 1},
        {{{1, 2}}, {{1, 2, 2}}, 1},
        {{{3, 2}}, {{3, 2, 2}}, 2},
        {{}, {}, 2},
    };
    for (const auto &c : cases) {
        SetField({}, {T("a", 0, 0), T("sky", 0, 30000, 'S')});
        Rules("by hardest target");
        StatusType s = 0;
        ConfigSetSky(-1, 0, &s);
        for (const auto &r : c.requests) ConfigSetSky(r.first, r.second, &s);
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0);
        EXPECT_EQ(ConfigMethodSkyCalls(), c.calls);
        EXPECT_EQ(run.of('A', "Allocating fibres").size(), c.allocations);
        // Re-enabled at the end: available, or blocked by an allocation.
        for (int i = 1; i < 10; ++i)
            EXPECT_NE(ConfigMethodPathCode(i, 1, nullptr), METHOD_PATH_HELD) << i;
    }
}

// A cancel answered to an allocation report stops the passes after that
// allocation; it stays, confirmed.
TEST(MethodPasses, CancelDuringThePassesKeepsWhatWasAllocated)
{
    Reports reports;
    MethodEngine e;
    SetField({}, {T("a", 0, 0), T("b", 0, 40000), T("c", 40000, 0)});
    Rules("by hardest target");
    Recorder probe;
    probe.go(&reports);
    int firstA = -1;
    for (size_t k = 0; k < probe.events.size() && firstA < 0; ++k)
        if (probe.events[k].type == 'A') firstA = static_cast<int>(k);
    ASSERT_GE(firstA, 0);

    SetField({}, {T("a", 0, 0), T("b", 0, 40000), T("c", 40000, 0)});
    Recorder run;
    run.cancelAt = firstA;
    run.go(&reports);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.of('A').size(), 1u);
    EXPECT_EQ(e.infos.texts.back(), "Cancel request received");
    EXPECT_EQ(AllocatedNoneTentative(40), 1);
}

// Allocations present at set-up are entered in the matrix: their paths get
// code 1 (even one out of its fibre's reach), their rows 4, and the paths
// their fibres block 7 with them as the colliding pivot.  Pivot 5 holds
// "mid" and pivot 2 a target on the far side of the plate; "near" lies 1500
// beside "mid".
TEST(MethodPasses, ExistingAllocationsAreEntered)
{
    Reports reports;
    MethodEngine e;
    const Target mid = Toward("mid", 5, 40, 30000), far = Toward("far", 22, 40, 60000);
    Target near = mid;
    near.name = "near";
    near.x += 1500;
    std::vector<ObjectEntry> pivots(40);
    auto hold = [&](int p, const Target &t) {
        pivots[p].type = 'P';
        pivots[p].index = -1;
        pivots[p].t = t;
        const double a = 2 * M_PI * p / 40;
        pivots[p].theta = ConfigButtonTheta(ConfigThetaFib(static_cast<int32_t>(std::lround(120000 * std::cos(a))),
                                                           static_cast<int32_t>(std::lround(120000 * std::sin(a))), t.x, t.y));
    };
    hold(2, far);
    hold(5, mid);
    SetField({}, {near}, &pivots);
    Rules("by hardest target");
    Recorder run;
    run.go(&reports);
    // Pivot 2's allocation is out of its reach: the final check says so.
    EXPECT_EQ(run.status, CONFIG__INVAL_CONFIG);
    const int farIndex = 0, midIndex = 1, nearIndex = 2;  // pre-allocated targets first
    EXPECT_EQ(ConfigMethodPathCode(2, farIndex, nullptr), METHOD_PATH_ALLOCATED);
    EXPECT_EQ(ConfigMethodPathCode(5, midIndex, nullptr), METHOD_PATH_ALLOCATED);
    EXPECT_EQ(ConfigMethodTargetPivot(farIndex), 2);
    EXPECT_EQ(ConfigMethodTargetPivot(midIndex), 5);
    EXPECT_EQ(ConfigMethodPathCode(5, nearIndex, nullptr), METHOD_PATH_PIVOT_TAKEN);
    EXPECT_EQ(ConfigMethodPathCode(2, nearIndex, nullptr), METHOD_PATH_PIVOT_TAKEN);
    int blocked = 0;
    for (int i = 0; i < 40; ++i) {
        int colliding = -1;
        if (ConfigMethodPathCode(i, nearIndex, &colliding) == METHOD_PATH_COLLISION) {
            ++blocked;
            EXPECT_EQ(colliding, 5) << i;
        }
    }
    // Pivots 1 to 15 and 34 to 39 reach "near", less guide 10, and 2 and 5.
    EXPECT_EQ(blocked, 18);
    for (int i = 16; i < 34; ++i) EXPECT_EQ(ConfigMethodPathCode(i, nearIndex, nullptr), METHOD_PATH_OUT_OF_REACH);
    EXPECT_TRUE(run.of('A').empty());
}
