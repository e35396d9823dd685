// The sparse path matrix's collision shortcuts against the engine's own
// tests: a re-check that skips the fibres the box pre-test keeps apart, and
// the pair test asked directly of the instrument, give CheckAllocation's
// answer (and colliding pivot) on every path.
#include <gtest/gtest.h>

#include <random>

#include "method_test_util.h"

using namespace method_test;

namespace {

// Compares the re-check of every path whose virtual pivot is known with
// CheckAllocation; returns the number of failing re-checks.
int CompareRechecks(const CONFIG_MethodInfo *info, const CONFIG_METHOD_Global *g)
{
    ConfigMethod__Obstacles obstacles;
    ConfigMethod__obstacles(info, g, &obstacles);
    int failing = 0;
    for (int i = 0; i < g->NPiv; ++i)
        for (uint32_t s = g->paths.rowStart[i]; s < g->paths.rowStart[i + 1]; ++s) {
            const int code = g->paths.code[s];
            if (code != METHOD_PATH_AVAILABLE && code != METHOD_PATH_PIVOT_TAKEN &&
                code != METHOD_PATH_COLLISION && code != METHOD_PATH_TARGET_TAKEN)
                continue;
            int want = -1, got = -1;
            const int pass = info->CheckAllocation(info, i, g->paths.target[s], g->paths.theta[s], &want);
            EXPECT_EQ(ConfigMethod__recheck(info, g, obstacles, s, i, &got), pass != 0)
                << "pivot " << i << " target " << g->paths.target[s];
            if (!pass) {
                EXPECT_EQ(got, want) << "pivot " << i << " target " << g->paths.target[s];
                ++failing;
            }
        }
    return failing;
}

}  // namespace

// Parked fibres that may collide and a virtual pivot behind the button make
// every rule of the check count.
TEST(MethodPaths, RechecksAnswerAsCheckAllocation)
{
    Reports reports;
    InstrumentOptions o;
    o.parkMayCollide = 1;
    o.virPivOffset = 1500;
    MethodEngine e(o, {7});
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> coord(-90000, 90000);
    std::vector<Target> objects;
    for (int k = 0; k < 150; ++k) objects.push_back(T("t", coord(gen), coord(gen)));
    SetField({}, objects);
    Rules("by hardest target");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    ASSERT_GT(run.of('A').size(), 5u);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    const CONFIG_METHOD_Global *g = ConfigMethod__lastRun;

    // Outside a run the instrument holds the positioner's clearances: the
    // record's Collision is asked.
    const int failing = CompareRechecks(info, g);
    EXPECT_GT(failing, 10);

    // With the working clearances in the instrument the pair test is asked
    // of it directly.
    GantryType inst = e.instrument.inst;
    const uint32_t but = GantryGetButClear(inst), fib = GantryGetFibClear(inst);
    GantrySetButClear(inst, info->ButtonClear(info));
    GantrySetFibClear(inst, info->FibreClear(info));
    ConfigMethod__Obstacles obstacles;
    ConfigMethod__obstacles(info, g, &obstacles);
    EXPECT_TRUE(obstacles.direct);
    EXPECT_EQ(CompareRechecks(info, g), failing);
    GantrySetButClear(inst, but);
    GantrySetFibClear(inst, fib);
}
