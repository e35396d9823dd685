// The auto-reallocation of the default method on a pre-allocated field
// that has become invalid, worked out by hand: a fibre now broken, a path
// beyond the pivot angle limit, a fibre running across another's button,
// a sky target and a target off the usable field.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gantry/gantry.h"
#include "method_test_util.h"

using namespace method_test;

namespace {

// Forty pivots, pivot p at 9p degrees on radius 120000 (every tenth a
// guide fibre).
//  - "kept" on pivot 31's radius, held by pivot 31, whose fibre is then
//    declared broken;
//  - "bent", toward pivot 14 at 75000, held by pivot 12 beyond its pivot
//    angle limit (code 6);
//  - "a" 50000 from the centre toward pivot 25, held by pivot 26, whose
//    fibre runs across "b", held by pivot 25: they collide;
//  - "sky", a sky target toward pivot 37 held by pivot 35 beyond its limit;
//  - "off", priority 100, held by pivot 1, whose fibre is declared broken.
struct StaleField {
    Target kept = Toward("kept", 31, 40, 60000);
    Target bent = Toward("bent", 14, 40, 75000);
    Target a = T("a", -35355, -35355);
    Target b = T("b", -50758, -62380);
    Target sky = Toward("sky", 37, 40, 75000, 'S');
    Target off = Prio(Toward("off", 1, 40, 60000), 100);
    void set(Instrument &instrument)
    {
        std::vector<ObjectEntry> pivots(40);
        Hold(pivots, 31, kept);
        Hold(pivots, 12, bent);
        Hold(pivots, 26, a);
        Hold(pivots, 25, b);
        Hold(pivots, 35, sky);
        Hold(pivots, 1, off);
        SetField({}, {}, &pivots);
        // The instrument now declares pivots 31 and 1 broken.
        CONFIG_PivotInfo *p = const_cast<CONFIG_PivotInfo *>(ConfigGetMethodInfo()->PivotInfo);
        ASSERT_NE(p, nullptr);
        for (int k : {31, 1}) p[k].FibreType = GantryBrokenFibreType(instrument.inst, p[k].FibreType);
    }
};

void Auto(const char *uncross = "never")
{
    Rules("auto-reallocate ");
    Param("Fibre Uncrossing", uncross);
}

}  // namespace

// Every invalid allocation is released with its step's report, in the
// order of the steps; the targets other than the sky and off-field ones are
// re-allocated to other fibres by the cone pass; the result passes the
// final check.
TEST(MethodAuto, InvalidAllocationsAreReleasedAndTheirTargetsServedAgain)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e;
    StaleField f;
    f.set(e.instrument);
    Auto();
    Recorder run;
    testing::internal::CaptureStdout();
    run.go(&reports);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);

    std::vector<std::string> released;
    for (const auto &d : run.of('D')) released.push_back(d.text + " " + std::to_string(d.pivot));
    EXPECT_EQ(released, (std::vector<std::string>{
                            "Deallocating broken fibres 1", "Deallocating broken fibres 31",
                            "Deallocating illegal fibres 12", "Deallocating illegal fibres 35",
                            "Deallocating illegal fibres 26", "Deallocating illegal fibres 25"}));
    // The release percentage: pivot / pivots in single precision.
    EXPECT_EQ(run.of('D')[1].percent, static_cast<double>(31.0f / 40.0f * 100.0f));
    EXPECT_NE(out.find("Illegal Alpha Angle found for 12 "), std::string::npos);
    EXPECT_NE(out.find("Deallocated 1 colliding fibres\nDeallocated 0 colliding fibres\n"), std::string::npos);

    EXPECT_EQ(ConfigAllocations(0)[31].State, CONFIG_BROKEN);
    for (const Target *t : {&f.kept, &f.bent, &f.a, &f.b}) {
        const int j = TargetAt(t->x, t->y), p = PivotOf(j);
        EXPECT_GE(p, 0) << t->name;
        EXPECT_NE(p, 31);
        EXPECT_NE(p, 12);
        EXPECT_EQ(ConfigMethodTargetPivot(j), p) << t->name;
    }
    EXPECT_EQ(PivotOf(TargetAt(f.bent.x, f.bent.y)), 14);  // its radial pivot
    EXPECT_EQ(run.of('A', "Allocating fibres").size(), 4u);
    // The sky target stays free; the off-field one waits, never in a cone
    // nor in a swap round.
    EXPECT_EQ(PivotOf(TargetAt(f.sky.x, f.sky.y)), -1);
    EXPECT_EQ(ConfigMethodTargetPivot(TargetAt(f.sky.x, f.sky.y)), -1);
    EXPECT_EQ(PivotOf(TargetAt(f.off.x, f.off.y)), -1);
    EXPECT_EQ(ConfigMethodTargetPivot(TargetAt(f.off.x, f.off.y)), -2);
    EXPECT_TRUE(run.of('P', "Swapping Fibres...").empty());
    EXPECT_EQ(AllocatedNoneTentative(40), 4);
}

// With uncrossing when completed an uncrossing pass and a second cone pass
// follow; a cancel at the first release ends the run at once, with the
// release made and nothing else.
TEST(MethodAuto, UncrossingAfterwardsAndCancel)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e;
    StaleField f;
    f.set(e.instrument);
    Auto("when allocation completed");
    Recorder run;
    testing::internal::CaptureStdout();
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    EXPECT_EQ(AllocatedNoneTentative(40), 4);

    f.set(e.instrument);
    Recorder cancelled;
    size_t first = 0;
    while (run.events[first].type != 'D') ++first;
    cancelled.cancelAt = static_cast<int>(first);
    cancelled.go(&reports);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(cancelled.status, 0);
    EXPECT_EQ(cancelled.events.size(), first + 1);
    EXPECT_EQ(e.infos.texts.back(), "Cancel request received");
    EXPECT_EQ(ConfigAllocations(0)[1].State, CONFIG_BROKEN);
    EXPECT_EQ(AllocatedNoneTentative(40), 5);
}

// Without memory for the released-targets list the auto-reallocation ends
// with CONFIG__NO_MEMORY and its report.
TEST(MethodAuto, OutOfMemoryIsReported)
{
    FrozenClock clock;
    Reports reports;
    MethodEngine e;
    StaleField f;
    Auto();
    const std::vector<std::string> texts = MemoryFailures(&reports, [&] { f.set(e.instrument); });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Unsupported failure of malloc");
}
