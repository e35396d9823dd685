// Imported allocation tables: what is made, what is skipped and why, the
// lock marks and what they protect, and lines the table's format does not
// allow.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

std::string Table(const char *name, const std::string &text)
{
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

// Ten pivots (0 the guide fibre), objects a..d toward pivots 2..5 at 60000
// from the centre, and a sky target at the centre.
void SmallField()
{
    SetField({}, {Toward("a", 2, 10, 60000), Toward("b", 3, 10, 60000), Toward("c", 4, 10, 60000),
                  Toward("d", 5, 10, 60000), T("sky", 0, 0, 'S')});
}

int Named(const char *name)
{
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    for (int j = 0; j < info->NumberTargets; ++j)
        if (std::string(info->TargetInfo[j].ObjName).rfind(name, 0) == 0) return j;
    return -1;
}

bool Said(const std::vector<std::string> &texts, const std::string &what)
{
    for (const std::string &t : texts)
        if (t.find(what) != std::string::npos) return true;
    return false;
}

struct Import {
    Reports reports;
    Infos *infos;
    Recorder run;
    explicit Import(MethodEngine &e, const std::string &file) : infos(&e.infos)
    {
        ConfigSetImportFile(file.c_str());
        Rules("import ascii allocation table (expert)");
        e.infos.texts.clear();
        run.go(&reports);
    }
};

TEST(MethodImport, LinesAreMadeSkippedAndLockedAsTheyStand)
{
    MethodEngine e(10);
    SmallField();
    // Line by line: made; made; the same target again (fibre 6 locked, not
    // allocated); a name in the wrong case; fibre 0; too few words; made.
    const std::string file = Table("import1.imp",
                                   "3 a  trailing words are ignored\n"
                                   "4 b\n"
                                   "6 a\n"
                                   "5 C\n"
                                   "0 c\n"
                                   "7\n"
                                   "5 c\n");
    Import imp(e, file);
    ASSERT_EQ(imp.run.status, 0);
    EXPECT_EQ(PivotOf(Named("a")), 2);
    EXPECT_EQ(PivotOf(Named("b")), 3);
    EXPECT_EQ(PivotOf(Named("c")), 4);
    EXPECT_EQ(ConfigAllocations(0)[5].State, CONFIG_UNALLOCATED);
    const auto a = imp.run.of('A', "Allocating fibres");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_DOUBLE_EQ(a[0].percent, 0.0);
    EXPECT_DOUBLE_EQ(a[1].percent, 10.0);
    EXPECT_TRUE(Said(imp.run.errors, "Error: Target C not found in TargetInfo structure"));
    EXPECT_FALSE(Said(imp.run.errors, "Target a not found"));
    EXPECT_TRUE(Said(imp.infos->texts, "Imported 3 allocations from 7 lines of " + file));

    const CONFIG_METHOD_Global *g =
        ConfigMethod__state(const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo()));
    const std::vector<char> locked(g->Locked.begin(), g->Locked.end());
    EXPECT_EQ(locked, (std::vector<char>{0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
}

TEST(MethodImport, AMissingFileChangesNothing)
{
    MethodEngine e(10);
    SmallField();
    Import imp(e, testing::TempDir() + "no-such-table.imp");
    EXPECT_EQ(imp.run.status, 0);  // reported, not a failure of the run
    EXPECT_TRUE(Said(imp.run.errors, "Error Opening Import File"));
    EXPECT_TRUE(imp.run.of('A').empty());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(ConfigAllocations(0)[i].State, CONFIG_UNALLOCATED) << i;
}

TEST(MethodImport, ALongLineIsRefusedWholeWithItsNumber)
{
    MethodEngine e(10);
    SmallField();
    // Read 79 characters at a time, the second line's tail would be the
    // line "4 b".
    const std::string pad(79 - 4, 'x');
    const std::string file = Table("import2.imp", "3 a\n5 c " + pad + "4 b\n");
    Import imp(e, file);
    ASSERT_EQ(imp.run.status, 0);
    EXPECT_EQ(PivotOf(Named("a")), 2);
    EXPECT_EQ(PivotOf(Named("b")), -1);
    EXPECT_EQ(PivotOf(Named("c")), -1);
    EXPECT_TRUE(Said(imp.infos->texts, "Line 2 of the import file is longer than 79 characters: skipped"));
    EXPECT_TRUE(Said(imp.infos->texts, "Imported 1 allocation from 2 lines"));
}

TEST(MethodImport, LockMarksOutliveTheImportRun)
{
    MethodEngine e(10);
    SmallField();
    Import imp(e, Table("import3.imp", "3 a\n"));
    ASSERT_EQ(PivotOf(Named("a")), 2);

    // A later run on the imported configuration, with a sky request: the
    // mark is still there, and the fibre keeps its object.
    std::vector<ObjectEntry> pivots(10);
    pivots[2].type = 'P';
    pivots[2].t = Toward("a", 2, 10, 60000);
    pivots[2].theta = ConfigAllocations(0)[2].Theta;
    SetField({}, {Toward("b", 3, 10, 60000), Toward("c", 4, 10, 60000), T("sky", 0, 0, 'S')}, &pivots);
    Rules("by hardest target");
    StatusType s = 0;
    ConfigSetSky(-1, 0, &s);
    ConfigSetSky(1, 1, &s);
    Recorder run;
    run.go(&imp.reports);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(ConfigAllocations(0)[2].State, CONFIG_ALLOCATED);
    EXPECT_EQ(ConfigMethod__state(const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo()))->Locked[2], 1);
}

}  // namespace

namespace {

// A table naming a pair out of reach: skipped with the checks, made
// without them (the button at its radial angle).
TEST(MethodImport, WithoutChecksAPairOutOfReachIsMade)
{
    MethodEngine e(10);
    // "far" stands beyond pivot 7's reach on the opposite side of the plate.
    SetField({}, {Toward("far", 2, 10, 95000), Toward("near", 3, 10, 60000)});
    const std::string file = Table("import4.imp", "8 far\n4 near\n");
    for (int checks = 1; checks >= 0; --checks) {
        ConfigSetImportFile(file.c_str());
        Rules(checks ? "import ascii allocation table (expert)" : "import with no checks (expert)");
        Reports reports;
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0) << checks;
        EXPECT_EQ(PivotOf(Named("near")), 3) << checks;
        EXPECT_EQ(PivotOf(Named("far")), checks ? -1 : 7) << checks;
        if (!checks) {
            const CONFIG_AllocInfo &a = ConfigAllocations(0)[7];
            const CONFIG_PivotInfo &p = ConfigGetMethodInfo()->PivotInfo[7];
            EXPECT_DOUBLE_EQ(a.Theta, ConfigButtonTheta(ConfigThetaFib(p.X, p.Y, a.X, a.Y)));
        }
        SetField({}, {Toward("far", 2, 10, 95000), Toward("near", 3, 10, 60000)});
    }
}

}  // namespace

namespace {

// Lock marks follow the plate's pivot count: an import on a plate of 10
// fibres, then one on a plate of 30 naming fibre 25, never reads or writes
// past the marks.
TEST(MethodImport, LockMarksFollowThePivotCount)
{
    InstrumentOptions o = MethodEngine::Options(30, 100000);
    Instrument instrument(o);
    CaskIdType constants = Struct(0, "constants");
    AddPlate(constants, 0, Circle(10));
    AddPlate(constants, 1, Circle(30));
    Infos infos;
    StatusType s = 0;
    ConfigInitialise(instrument.inst, constants, Infos::Out, &infos, &s);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(ConfigNumberPivots(0), 10);
    ASSERT_EQ(ConfigNumberPivots(1), 30);
    Reports reports;
    const struct {
        int plate, pivots;
        const char *table;
        int fibre;
    } steps[] = {{0, 10, "4 a\n", 4}, {1, 30, "25 a\n", 25}, {0, 10, "3 a\n", 3}};
    for (const auto &step : steps) {
        const std::vector<Target> objects = {Toward("a", static_cast<unsigned>(step.fibre - 1),
                                                    static_cast<unsigned>(step.pivots), 60000)};
        CaskIdType id = Config({}, objects);
        ConfigSetTargets(nullptr, id, step.plate, nullptr, nullptr, &s);
        Delete(id);
        ASSERT_EQ(s, 0);
        ConfigSetImportFile(Table("import5.imp", step.table).c_str());
        Rules("import ascii allocation table (expert)");
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0) << step.plate;
        EXPECT_EQ(ConfigAllocations(step.plate)[step.fibre - 1].State, CONFIG_ALLOCATED) << step.plate;
        const CONFIG_METHOD_Global *g =
            ConfigMethod__state(const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo()));
        ASSERT_EQ(g->Locked.size(), static_cast<size_t>(step.pivots));
        for (int p = 0; p < step.pivots; ++p)
            EXPECT_EQ(g->Locked[static_cast<size_t>(p)], p == step.fibre - 1) << step.plate << " " << p;
    }
    ConfigClose(&s);
    Delete(constants);
}

}  // namespace
