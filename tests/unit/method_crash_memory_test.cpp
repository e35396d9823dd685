// What the collision test of the iterative selection remembers between
// calls (the fibres that last blocked a target, each pivot's view of the
// plate at its last pass, the slot of a pivot's last swap move) must never
// outlive the placements it was learnt from: fibres moved, parked and put
// back change the answer at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

int Index(const Target &t) { return TargetAt(t.x, t.y); }

// A run of the iterative selection without swaps on objects of priority 0:
// every fibre stays free and the method's arrays are left for the test.
// The engine keeps reporting to run (moves made later report there too).
void RunUnallocated(const std::vector<Target> &objects, Reports *reports, Recorder *run)
{
    SetField({}, objects);
    Rules("iterative target allocation");
    Param("Fibre Swapping", "never");
    run->go(reports);
    ASSERT_EQ(run->status, 0) << (run->errors.empty() ? "" : run->errors[0]);
}

// Moves a fibre as the passes outside the collision test do: through the
// engine, with its virtual pivot, then tells the test (null t: parks it).
void Place(const CONFIG_MethodInfo *info, CONFIG_METHOD_Global *g, int pivot, const Target *t)
{
    StatusType s = 0;
    if (info->AllocInfo[pivot].State == CONFIG_ALLOCATED) info->NoteDeallocation(info, pivot, &s);
    if (t) {
        const double theta = RadialTheta(40, pivot, *t);
        info->NoteAllocation(info, pivot, Index(*t), theta, 0, &s);
        info->GetVirtPiv(info, t->x, t->y, theta, &g->VPivX[static_cast<size_t>(pivot)],
                         &g->VPivY[static_cast<size_t>(pivot)]);
    }
    ASSERT_EQ(s, 0);
    ConfigMethod__crashPlace(info, g, pivot);
}

}  // namespace

// Pivot 25 is tested again and again on "goal" while its neighbours 24 and
// 26 come and go: beside goal (a collision), far from it, parked, and back
// where they stood.  Every answer is the one a test that remembers nothing
// gives (checked by rebuilding the test's view from the engine afterwards),
// and a pass leaves the virtual pivot of the button on goal.
TEST(MethodCrashMemory, AnswersFollowEveryMove)
{
    FrozenClock clock;
    Reports reports;
    for (unsigned park : {0u, 1u}) {
        MethodEngine e(OffsetPivotOptions(park), {});
        const Target goal = Prio(Toward("goal", 25, 40, 60000), 0);
        const Target beside = Prio(T("beside", goal.x + 1500, goal.y), 0);
        // Pivot 25's other target, asked between the tests on goal.
        const Target other = Prio(Toward("other", 23, 40, 70000), 0);
        // On pivot 25's radius between it and goal: on the new fibre.
        const Target onFibre = Prio(Toward("onFibre", 25, 40, 90000), 0);
        const Target away24 = Prio(Toward("away24", 24, 40, 100000), 0);
        const Target away26 = Prio(Toward("away26", 26, 40, 100000), 0);
        Recorder run;
        RunUnallocated({goal, other, beside, onFibre, away24, away26}, &reports, &run);

        const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
        CONFIG_METHOD_Global *g = ConfigMethod__state(info);
        ConfigMethod__crashBuild(info, g);
        const double theta = RadialTheta(40, 25, goal);
        double vx = 0.0, vy = 0.0;
        info->GetVirtPiv(info, goal.x, goal.y, theta, &vx, &vy);
        const int target = Index(goal), target2 = Index(other);
        const double theta2 = RadialTheta(40, 25, other);

        struct Step {
            int pivot;
            const Target *to;  // null: parked
            bool collides;
            const char *what;
        };
        const Step steps[] = {
            {24, &away24, false, "24 far away"},
            {24, &beside, true, "24 moved beside goal"},
            {24, &away24, false, "24 put back"},
            {24, &beside, true, "24 beside goal again"},
            {26, &away26, true, "26 moves, 24 still beside"},
            {24, nullptr, false, "24 parked"},
            {26, &onFibre, true, "26 on the new fibre: the last blocker is gone"},
            {26, &away26, false, "26 away"},
            {26, nullptr, false, "26 parked"},
            {24, &beside, true, "24 beside once more"},
            {24, &away24, false, "24 away once more"},
        };
        std::vector<bool> answers, answers2;
        for (const Step &st : steps) {
            Place(info, g, st.pivot, st.to);
            // Asked twice: the second answer may come from memory.
            for (int ask = 0; ask < 2; ++ask) {
                g->VPivX[25] = g->VPivY[25] = 0.0;
                const bool hit = ConfigMethodCrashTest(info, 25, target, theta);
                EXPECT_EQ(hit, st.collides) << st.what << ", park " << park << ", ask " << ask;
                if (!hit) {
                    EXPECT_EQ(g->VPivX[25], vx) << st.what;
                    EXPECT_EQ(g->VPivY[25], vy) << st.what;
                } else {
                    EXPECT_EQ(g->crashCollider, st.to == &onFibre ? 26 : 24) << st.what;
                }
            }
            answers2.push_back(ConfigMethodCrashTest(info, 25, target2, theta2));
            answers.push_back(ConfigMethodCrashTest(info, 25, target, theta));
        }
        // The same placements seen afresh give the same answers.
        for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
            const Step &st = steps[i];
            Place(info, g, st.pivot, st.to);
            ConfigMethod__crashBuild(info, g);
            EXPECT_EQ(ConfigMethodCrashTest(info, 25, target2, theta2), answers2[i]) << st.what;
            EXPECT_EQ(ConfigMethodCrashTest(info, 25, target, theta), answers[i]) << st.what;
        }
    }
}

// A failed chain gives a fibre back to its target through that path's slot,
// whatever target the pivot's last swap move gave it: pivot 12, moved by a
// swap to "first" and since put on "second" (off its radius, another angle)
// by other means, is tried on "goal", which a neighbour's button blocks; it
// goes back to "second" at that path's angle.
TEST(MethodCrashMemory, GivenBackThroughItsOwnPath)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e(OffsetPivotOptions(0), {});
    const Target goal = Prio(Toward("goal", 12, 40, 40000), 0);
    const Target blocker = Prio(T("blocker", goal.x + 1500, goal.y), 0);
    const Target first = Prio(Toward("first", 12, 40, 60000), 0);
    const Target second0 = Toward("second", 12, 40, 80000);
    const Target second = Prio(T("second", second0.x + 8000, second0.y - 8000), 0);
    Recorder run;
    RunUnallocated({goal, blocker, first, second}, &reports, &run);

    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const int gi = Index(goal), bi = Index(blocker), fi = Index(first), si = Index(second);
    const uint32_t toFirst = ConfigMethod__slot(g, 12, fi), toSecond = ConfigMethod__slot(g, 12, si);
    ASSERT_NE(toFirst, METHOD_NO_SLOT);
    ASSERT_NE(toSecond, METHOD_NO_SLOT);
    ASSERT_NE(g->paths.theta[toFirst], g->paths.theta[toSecond]);
    StatusType s = 0;
    const uint32_t toBlocker = ConfigMethod__slot(g, 13, bi);
    ASSERT_NE(toBlocker, METHOD_NO_SLOT);
    ConfigMethodSetAlloc(info, 13, bi, g->paths.theta[toBlocker], &s);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(ConfigMethodSwapAllocate(info, 12, fi), 1);
    ConfigMethodDealloc(info, 12, fi, nullptr, nullptr, &s);
    ConfigMethodSetAlloc(info, 12, si, g->paths.theta[toSecond], &s);
    ASSERT_EQ(s, 0);

    // Only pivot 12 may be taken.
    std::fill(g->Locked.begin(), g->Locked.end(), 1);
    g->Locked[12] = 0;
    g->SwapLevel = g->Moves = g->MeritValue = 0;
    long reportTime = 0;
    EXPECT_EQ(ConfigMethodDoSwap(info, gi, -1, &reportTime, nullptr, nullptr), 0);
    const CONFIG_AllocInfo &a = ConfigAllocations(0)[12];
    EXPECT_EQ(a.State, CONFIG_ALLOCATED);
    EXPECT_EQ(a.TargetIndex, si);
    EXPECT_EQ(a.Theta, g->paths.theta[toSecond]);
    EXPECT_EQ(g->TargetMatrix[static_cast<size_t>(si)].TargetPivot, 12);
    EXPECT_EQ(g->TargetMatrix[static_cast<size_t>(gi)].TargetPivot, -1);
    std::fill(g->Locked.begin(), g->Locked.end(), 0);
}
