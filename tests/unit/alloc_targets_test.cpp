// The target table: built from a configuration structure or a file, with
// pre-allocations from "objects", the consistency equation, priority 100 off
// the field, and the damaged structures that must be refused.
#include <cstdio>
#include <unistd.h>

#include "alloc_test_util.h"

using namespace alloc_test;

namespace {

// Builds an objects table of n default entries, one per pivot, for pivots holding no target; the
// engine checks its length against the plate's 40 pivots, so 39 or 41 entries are refused.
std::vector<ObjectEntry> Parked(unsigned n) { return std::vector<ObjectEntry>(n); }

// Makes an objects entry that puts pivot-side data on target t: index is the zero-based position
// in t's list (-1 for none) and theta the fibre angle, and the type is copied from the target so
// pivot and list agree.
ObjectEntry On(const Target &t, int16_t index, double theta = 1.25)
{
    ObjectEntry e;
    e.type = t.type;
    e.index = index;
    e.t = t;
    e.theta = theta;
    return e;
}

// Reads back the engine's current target table in order, so tests can check how the lists were
// merged.
std::vector<std::string> Names()
{
    std::vector<std::string> out;
    for (int i = 0; i < ConfigNumberTargets(); ++i) out.push_back(ConfigTargets()[i].ObjName);
    return out;
}

// Allocation reports made by the engine.
struct AllocReports {
    // Each report as {allocated, pivot, guide, target}; the position and angle arguments are
    // dropped.
    std::vector<std::vector<int>> calls;
    // Has the shape of the _AllocRpt callback; arg is the AllocReports installed as _AllocRptArg.
    static void Rpt(void *arg, int allocated, int pivot, int guide, int target, int32_t, int32_t,
                    double, StatusType *)
    {
        static_cast<AllocReports *>(arg)->calls.push_back({allocated, pivot, guide, target});
    }
};

}  // namespace

TEST(AllocTargets, ListsAndPreAllocations)
{
    Reports reports;
    Engine e;
    auto pivots = Parked(40);
    // Pivot 1 takes "o1" at list index 1 with angle 2.5; the list entry is flagged allocated to
    // match.
    pivots[1] = On(T("o1", 500, 600), 1, 2.5);
    CaskIdType c = Config({T("g0", 1, 2, 'F'), T("g1", 3, 4, 'F')},
                          {T("o0", 10, 20), T("o1", 500, 600, 'P', 1), T("o2", 30, 40, 'S')}, &pivots);
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    // Pre-allocated targets come first, then the guide list, then the remaining objects;
    // OriginalIndex keeps each one's place in its own list, so "o1" and "g1" both have 1.
    EXPECT_EQ(Names(), (std::vector<std::string>{"o1", "g0", "g1", "o0", "o2"}));
    const CONFIG_TargetInfo *t = ConfigTargets();
    EXPECT_EQ(t[0].PreAllocated, 1);
    EXPECT_EQ(t[0].OriginalIndex, 1);
    EXPECT_EQ(t[2].OriginalIndex, 1);
    EXPECT_EQ(t[2].Type, 'F');
    EXPECT_EQ(t[4].OriginalIndex, 2);
    // Type 'S' still gets priority 3, the same default that "in" gets in the next test.
    EXPECT_EQ(t[4].Priority, 3);
    const CONFIG_AllocInfo &a = ConfigAllocations(0)[1];
    EXPECT_EQ(a.State, CONFIG_ALLOCATED);
    EXPECT_EQ(a.TargetIndex, 0);
    EXPECT_EQ(a.X, 500);
    EXPECT_DOUBLE_EQ(a.Theta, 2.5);
    int g = 0, o = 0;
    // The counts cover whole lists, the pre-allocated "o1" included.
    ConfigListCounts(&g, &o);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(o, 3);
    EXPECT_TRUE(reports.take().empty());
    Delete(c);
}

TEST(AllocTargets, WithoutObjectsOrIndexAndOffTheField)
{
    Reports reports;
    Engine e;
    // No "objects": the two lists only; a target beyond the field radius
    // (100000) keeps its place with priority 100, one on the edge does not.
    CaskIdType c = Config({}, {T("in", 100000, 0), T("out", 100001, 0)});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(ConfigNumberTargets(), 2);
    EXPECT_EQ(ConfigTargets()[0].Priority, 3);
    // Only "out" at 100001 lies beyond the radius of 100000, so only it is marked 100.
    EXPECT_EQ(ConfigTargets()[1].Priority, 100);
    Delete(c);

    // "objects" without "index" (and lists without "allocated"): every
    // pre-allocated target is unlisted, with one line each on stdout.
    ConfigOptions bare;
    // Without "index" the engine cannot tie pre-allocated targets to list entries.
    bare.withIndex = false;
    bare.withAllocated = false;
    auto pivots = Parked(40);
    pivots[3] = On(T("a", 1, 1), 0);
    pivots[5] = On(T("b", 2, 2), 0);
    c = Config({}, {T("x", 5, 5)}, &pivots, bare);
    testing::internal::CaptureStdout();
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    // One line is printed for each of the two unlisted pre-allocated targets.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ConfigInitTarget:Errant code hit\nConfigInitTarget:Errant code hit\n");
    ASSERT_EQ(s, 0);
    // Unlisted pre-allocated targets still lead the table, with OriginalIndex -1.
    EXPECT_EQ(Names(), (std::vector<std::string>{"a", "b", "x"}));
    EXPECT_EQ(ConfigTargets()[0].OriginalIndex, -1);
    EXPECT_EQ(ConfigTargets()[1].OriginalIndex, -1);
    Delete(c);
}

TEST(AllocTargets, InconsistentCountsGiveTheFiveTexts)
{
    Reports reports;
    Engine e;
    // One list entry flagged allocated that no pivot takes.
    auto pivots = Parked(40);
    CaskIdType c = Config({T("g", 0, 0, 'F')}, {T("a", 0, 0), T("b", 0, 0, 'P', 1), T("c", 0, 0)},
                          &pivots);
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    // On refusal the status is set and the four texts are reported in order.
    EXPECT_EQ(s, CONFIG__INVAL_CONFIG);
    EXPECT_EQ(reports.take(),
              (std::vector<std::string>{
                  "Internal inconsistency in Cask structure.",
                  "Objects sub-structure shows 0 allocated targets, of which 0 are not indexed "
                  "into the target lists.",
                  "So 0 objects should be shown as unallocated in the target lists.",
                  "But the target lists show  1 unallocated guide objects and  2 unallocated "
                  "target objects."}));
    // A refused structure leaves the target table empty.
    EXPECT_EQ(ConfigNumberTargets(), 0);
    Delete(c);

    // A pivot whose type is 0 counts as allocated but makes no target.
    pivots[4].type = 0;
    pivots[4].index = -1;
    pivots[6] = On(T("a", 7, 7), 0);
    c = Config({}, {T("a", 7, 7, 'P', 1)}, &pivots);
    s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    EXPECT_EQ(s, CONFIG__INVAL_CONFIG);
    // Pivots 4 and 6 are counted as allocated, and pivot 4's index of -1 makes it the one not
    // indexed.
    const auto texts = reports.take();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], "Objects sub-structure shows 2 allocated targets, of which 1 are not "
                        "indexed into the target lists.");
    // No allocation is left pointing into a table that was not built.
    EXPECT_EQ(ConfigAllocations(0)[6].State, CONFIG_UNALLOCATED);
    Delete(c);
}

TEST(AllocTargets, DamagedStructuresAreRefused)
{
    Reports reports;
    Engine e;
    struct Case {
        const char *what;
        // Each case builds its structure afresh, so no damage carries over to the next case.
        CaskIdType (*make)();
        StatusType status;
        const char *report;
    } cases[] = {
        {"objects shorter than the plate",
         [] {
             auto p = Parked(39);
             return Config({}, {}, &p);
         },
         CONFIG__INVAL_SIZE,
         "'type' array in structure objects in Cask structure has 39 bytes: expected 40"},
        {"objects longer than the plate",
         [] {
             auto p = Parked(41);
             return Config({}, {}, &p);
         },
         CONFIG__INVAL_SIZE,
         "'type' array in structure objects in Cask structure has 41 bytes: expected 40"},
        {"index beyond its list",
         [] {
             auto p = Parked(40);
             // Reports number fibres and entries from one, so pivot 2 with index 3 reads as "Fibre
             // 3" and "entry 4".
             p[2] = On(T("a", 0, 0), 3);
             return Config({}, {T("a", 0, 0, 'P', 1)}, &p);
         },
         CONFIG__INVAL_CONFIG, "Fibre 3 is allocated to entry 4 of 'unallocObject', which has 1 entries"},
        {"guide index beyond the guide list",
         [] {
             auto p = Parked(40);
             p[0] = On(T("g", 0, 0, 'F'), 1);
             // The guide list has one entry, so index 1 is past its end even though the object
             // list has two.
             return Config({T("g", 0, 0, 'F', 1)}, {T("a", 0, 0), T("b", 0, 0)}, &p);
         },
         CONFIG__INVAL_CONFIG, "Fibre 1 is allocated to entry 2 of 'unallocGuide', which has 1 entries"},
        {"list items of different lengths",
         [] {
             // Shrinking only "y" to one element while the other items keep two makes the list
             // unusable; it is refused through the counts text that closes the inconsistency
             // report.
             CaskIdType c = Config({}, {T("a", 0, 0), T("b", 0, 0)});
             CaskIdType l = 0, y = 0;
             StatusType s = 0;
             CaskFind(c, "unallocObject", &l, &s);
             CaskFind(l, "y", &y, &s);
             uint32_t dims[1] = {1};
             CaskResize(y, 1, dims, &s);
             Free(y);
             Free(l);
             return c;
         },
         CONFIG__INVAL_CONFIG, "But the target lists show  0 unallocated guide objects and  0 "
                               "unallocated target objects."},
    };
    // Only the last report of each case is compared, since some refusals report several lines.
    for (const Case &k : cases) {
        CaskIdType c = k.make();
        StatusType s = 0;
        ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
        EXPECT_EQ(s, k.status) << k.what;
        const auto texts = reports.take();
        ASSERT_FALSE(texts.empty()) << k.what;
        EXPECT_EQ(texts.back(), k.report) << k.what;
        Delete(c);
    }
}

TEST(AllocTargets, IncompatiblePreAllocationIsReportedAndKept)
{
    Reports reports;
    Engine e;
    auto pivots = Parked(40);
    pivots[2] = On(T("g", 9, 9, 'F'), 0);  // pivot 3 is a program fibre
    CaskIdType c = Config({T("g", 9, 9, 'F', 1)}, {}, &pivots);
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    // An incompatible pre-allocation gives a good status: the three texts are reported and the
    // allocation is still recorded.
    EXPECT_EQ(s, 0);
    EXPECT_EQ(reports.take(),
              (std::vector<std::string>{"Fibre 3 allocated to an incompatible target",
                                        "Fibre type was 1, target type 70, target spect 0",
                                        "Allocation specified in 'objects' structure in 'Cask structure'"}));
    EXPECT_EQ(ConfigAllocations(0)[2].State, CONFIG_ALLOCATED);
    Delete(c);
}

TEST(AllocTargets, FromAFile)
{
    Reports reports;
    Engine e;
    auto pivots = Parked(40);
    pivots[7] = On(T("o", 50, 60), 0);
    CaskIdType c = Config({}, {T("o", 50, 60, 'P', 1), T("p", 1, 1)}, &pivots);
    char path[] = "/tmp/alloc_targets_XXXXXX";
    // mkstemp creates a unique file; the descriptor is closed at once because CaskWrite writes by
    // path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    StatusType s = 0;
    CaskWrite(c, path, &s);
    ASSERT_EQ(s, 0);
    // The count of live Cask ids before loading lets the test check that reading the file releases
    // every id it opened.
    const int32_t ids = CaskLiveIds();
    ConfigSetTargets(path, 0, 1, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"o", "p"}));
    // The file was loaded into field 1, so allocations are read from that field's table.
    EXPECT_EQ(ConfigCurrentField(), 1);
    EXPECT_EQ(ConfigAllocations(1)[7].TargetIndex, 0);
    EXPECT_EQ(CaskLiveIds(), ids);
    // Once the file is removed, loading fails and the report names the path.
    unlink(path);
    ConfigSetTargets(path, 0, 0, nullptr, nullptr, &s);
    EXPECT_NE(s, 0);
    EXPECT_EQ(reports.take().back(), std::string("Error reading target allocation file '") + path + "'");
    s = 0;
    // Field numbers start at 0, so 2 is outside this two-plate instrument.
    ConfigSetTargets(nullptr, c, 2, nullptr, nullptr, &s);  // the instrument has two plates
    EXPECT_EQ(s, CONFIG__INVAL_CONFIG);
    Delete(c);
}

TEST(AllocTargets, UnlistedGuidesJoinTheEndOfTheirListWhenReleased)
{
    Reports reports;
    Engine e;
    auto pivots = Parked(40);
    pivots[0] = On(T("ga", 1000, 0, 'F'), -1);   // pivots 1 and 11 are guide fibres
    pivots[10] = On(T("gb", 0, 1000, 'F'), -1);
    CaskIdType c = Config({T("g0", 0, 0, 'F'), T("g1", 0, 0, 'F')}, {T("o", 0, 0)}, &pivots);
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    AllocReports rpt;
    // The method info is returned const, so the cast is needed to install the report callback
    // directly.
    CONFIG_MethodInfo *info = const_cast<CONFIG_MethodInfo *>(ConfigGetMethodInfo());
    info->_AllocRpt = AllocReports::Rpt;
    info->_AllocRptArg = &rpt;
    // Releasing the unlisted guides appends them after g0 and g1, so they get OriginalIndex 2 and
    // 3 and lose PreAllocated; each release is reported as unallocated, guide 1, target 0.
    ConfigNoteDeallocation(0, &s);
    ConfigNoteDeallocation(10, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(ConfigTargets()[0].OriginalIndex, 2);
    EXPECT_EQ(ConfigTargets()[1].OriginalIndex, 3);
    EXPECT_EQ(ConfigTargets()[0].PreAllocated, 0);
    EXPECT_EQ(rpt.calls, (std::vector<std::vector<int>>{{0, 0, 1, 0}, {0, 10, 1, 0}}));
    Delete(c);
}
