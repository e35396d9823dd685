// What the collision test of the iterative selection remembers between
// calls (the fibres that last blocked a target, each pivot's view of the
// plate at its last pass, the slot of a pivot's last swap move) must never
// outlive the placements it was learnt from: fibres moved, parked and put
// back change the answer at once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

int Index(const Target &t) { return TargetAt(t.x, t.y); }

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
        SetField({}, {goal, other, beside, onFibre, away24, away26});
        Rules("iterative target allocation");
        Param("Fibre Swapping", "never");
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);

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
