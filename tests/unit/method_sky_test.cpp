// Sky reassignment of the default method: which fibre gives way to a sky
// target (free first, then the least important object), fibres that never
// move, a field without sky targets, and the selection left as the user set
// it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

// The test instrument calls its program fibres (type 1) "Spectrograph".
const char *const Text = "Re-assigning Spectrograph fibres for sky";

// Ten pivots (0 the guide fibre); an object toward each of the program
// pivots 1..n at 80000 from the centre, priority 5 except the given ones;
// sky targets at the given points.
void SkyField(int objects, const std::vector<std::pair<int, int>> &priorities,
              const std::vector<Target> &skies)
{
    std::vector<Target> list;
    for (int p = 1; p <= objects; ++p) {
        list.push_back(Toward(("o" + std::to_string(p)).c_str(), static_cast<unsigned>(p), 10, 80000));
        list.back().priority = 5;
        for (const auto &pr : priorities)
            if (pr.first == p) list.back().priority = static_cast<int16_t>(pr.second);
    }
    for (const Target &s : skies) list.push_back(s);
    SetField({}, list);
}

void RequestSky(int type, int count)
{
    StatusType s = 0;
    ConfigSetSky(-1, 0, &s);
    ConfigSetSky(type, count, &s);
    ASSERT_EQ(s, 0);
}

int TargetNamed(const char *name)
{
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    for (int j = 0; j < info->NumberTargets; ++j)
        if (std::string(info->TargetInfo[j].ObjName).find(name) == 0) return j;
    return -1;
}

TEST(MethodSky, AFreeFibreGoesToSkyBeforeAnyObjectIsReleased)
{
    Reports reports;
    MethodEngine e(10);
    SkyField(8, {}, {T("sky", 0, 0, 'S')});
    Rules("by hardest target");
    RequestSky(1, 1);
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_TRUE(run.of('D', Text).empty());
    const auto a = run.of('A', Text);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(PivotOf(TargetNamed("sky")), a[0].pivot);
    EXPECT_DOUBLE_EQ(a[0].percent, 100.0);
    // Every object kept its fibre.
    for (int p = 1; p <= 8; ++p) EXPECT_GE(PivotOf(TargetNamed(("o" + std::to_string(p)).c_str())), 0) << p;
}

TEST(MethodSky, TheLeastImportantObjectGivesWayAndASkyFibreStaysOnSky)
{
    Reports reports;
    MethodEngine e(10);
    // Nine objects for the nine program fibres: none free.  Objects 4 and 7
    // are the least important (3 before 4).
    SkyField(9, {{4, 3}, {7, 4}}, {T("sky1", 0, 0, 'S'), T("sky2", 0, 5000, 'S')});
    Rules("by hardest target");
    RequestSky(1, 2);
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    const auto d = run.of('D', Text), a = run.of('A', Text);
    ASSERT_EQ(d.size(), 2u);
    ASSERT_EQ(a.size(), 2u);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    // Reports carry the target's list index: the released objects in
    // priority order, each fibre then on a sky target.
    EXPECT_EQ(d[0].target, info->TargetInfo[TargetNamed("o4")].OriginalIndex);
    EXPECT_EQ(d[1].target, info->TargetInfo[TargetNamed("o7")].OriginalIndex);
    EXPECT_EQ(a[0].pivot, d[0].pivot);
    EXPECT_EQ(a[1].pivot, d[1].pivot);
    EXPECT_NE(a[0].pivot, a[1].pivot);  // the first sky fibre was not moved again
    EXPECT_DOUBLE_EQ(d[0].percent, 0.0);
    EXPECT_DOUBLE_EQ(a[0].percent, 50.0);
    EXPECT_DOUBLE_EQ(d[1].percent, 50.0);
    EXPECT_DOUBLE_EQ(a[1].percent, 100.0);
    EXPECT_EQ(PivotOf(TargetNamed("o4")), -1);
    EXPECT_EQ(PivotOf(TargetNamed("o7")), -1);
    EXPECT_GE(PivotOf(TargetNamed("sky1")), 0);
    EXPECT_GE(PivotOf(TargetNamed("sky2")), 0);
}

TEST(MethodSky, WithoutSkyTargetsFibresAreFreedUntilTheCountStandsFree)
{
    Reports reports;
    MethodEngine e(10);
    // Eight objects: one program fibre is free already, so a request of 3
    // frees two more, the least important objects first.
    SkyField(8, {{2, 1}, {6, 2}, {3, 2}}, {});
    Rules("by hardest target");
    RequestSky(1, 3);
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0);
    const auto d = run.of('D', Text);
    ASSERT_EQ(d.size(), 2u);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    EXPECT_EQ(d[0].target, info->TargetInfo[TargetNamed("o2")].OriginalIndex);
    // Objects 3 and 6 share priority 2: the seeded shuffle picks one.
    EXPECT_TRUE(d[1].target == info->TargetInfo[TargetNamed("o3")].OriginalIndex ||
                d[1].target == info->TargetInfo[TargetNamed("o6")].OriginalIndex);
    EXPECT_TRUE(run.of('A', Text).empty());
    int free = 0;
    for (int i = 1; i < 10; ++i) free += ConfigAllocations(0)[i].State == CONFIG_UNALLOCATED;
    EXPECT_EQ(free, 3);

    // The same input makes the same choice.
    SkyField(8, {{2, 1}, {6, 2}, {3, 2}}, {});
    RequestSky(1, 3);
    Recorder again;
    again.go(&reports);
    ASSERT_EQ(again.of('D', Text).size(), 2u);
    EXPECT_EQ(again.of('D', Text)[1].target, d[1].target);
}

TEST(MethodSky, ALockedFibreNeverMoves)
{
    Reports reports;
    MethodEngine e(10);
    // Object 4 is the least important, object 7 next.  Unlocked, the fibre
    // of object 4 gives way; locked, it stays and object 7's fibre goes.
    int weakest = -1;
    for (int locked = 0; locked < 2; ++locked) {
        SkyField(9, {{4, 1}, {7, 2}}, {T("sky", 0, 0, 'S')});
        Rules("by hardest target");
        RequestSky(1, 1);
        CONFIG_METHOD_Global *g =
            ConfigMethod__state(const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo()));
        g->Locked.assign(10, 0);
        if (locked) g->Locked[static_cast<size_t>(weakest)] = 1;
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0) << locked;
        const auto d = run.of('D', Text);
        ASSERT_EQ(d.size(), 1u) << locked;
        const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
        const char *gives = locked ? "o7" : "o4";
        EXPECT_EQ(d[0].target, info->TargetInfo[TargetNamed(gives)].OriginalIndex) << locked;
        if (!locked) {
            weakest = d[0].pivot;
        } else {
            EXPECT_EQ(PivotOf(TargetNamed("o4")), weakest);
            EXPECT_EQ(g->Locked[static_cast<size_t>(weakest)], 1);  // a run keeps the marks
        }
        g->Locked.assign(10, 0);
    }
}

TEST(MethodSky, TheSelectionIsAsTheUserLeftItAfterwards)
{
    Reports reports;
    MethodEngine e(10);
    SkyField(9, {{4, 1}}, {T("sky", 0, 0, 'S')});
    Rules("by most crowded target");
    RequestSky(1, 1);
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(run.of('A', Text).size(), 1u);
    CONFIG_METHOD_Global *g = ConfigMethod__state(const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo()));
    EXPECT_EQ(g->ParameterValues[METHOD_P_SELECTION].IntegerValue, METHOD_S_CROWDED);
    char value[100] = "";
    StatusType s = 0;
    ConfigGetParameter("Target selection", value, sizeof value, &s);
    EXPECT_STREQ(value, "by most crowded target");
}

}  // namespace

namespace {

// "only allocate sky" picks by the hardest target while it runs and keeps
// its text; a later run without setting it again still holds the program
// targets back from the fibres of the requested sky type.
TEST(MethodSky, OnlyAllocateSkyStaysInForce)
{
    Reports reports;
    MethodEngine e(10);
    for (int run = 0; run < 2; ++run) {
        SkyField(5, {}, {T("sky1", 0, 0, 'S'), T("sky2", 0, 40000, 'S')});
        RequestSky(1, 2);
        if (run == 0) Rules("only allocate sky");
        Recorder r;
        r.go(&reports);
        ASSERT_EQ(r.status, 0) << run;
        EXPECT_GE(PivotOf(TargetNamed("sky1")), 0) << run;
        EXPECT_GE(PivotOf(TargetNamed("sky2")), 0) << run;
        for (int p = 1; p <= 5; ++p)
            EXPECT_EQ(PivotOf(TargetNamed(("o" + std::to_string(p)).c_str())), -1) << run << " " << p;
        char value[100] = "";
        StatusType s = 0;
        ConfigGetParameter("Target selection", value, sizeof value, &s);
        EXPECT_STREQ(value, "only allocate sky");
    }
}

}  // namespace
