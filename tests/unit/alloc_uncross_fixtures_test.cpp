// Small hand-made configurations for the paths of uncrossing and
// auto-reallocation that random fields seldom reach: two crossing fibres
// exchanged, the same pair kept when one fibre is locked, and a swap chain
// of the auto-reallocation ended by taking a fibre from a sky target.  Both
// methods run each one; the oracle's outcome is checked against what the
// configuration must give, and the production method's against the oracle's.
#include <gtest/gtest.h>

#include <cmath>

#include "alloc_compare_util.h"

using namespace alloc_test;
using namespace alloc_method_test;
using namespace alloc_compare;

namespace {

// A target r microns from the centre at 'degrees' (the small instrument's
// pivot p of 40 stands at 9p degrees, 120000 out).
Target Polar(const char *name, double r, double degrees, char type = 'P', int priority = 5)
{
    const double a = degrees * M_PI / 180.0;
    Target t = T(name, static_cast<int32_t>(std::lround(r * std::cos(a))),
                 static_cast<int32_t>(std::lround(r * std::sin(a))), type);
    t.priority = static_cast<int16_t>(priority);
    return t;
}

// Pivot p of the current plate pre-allocated (unlisted) to t on its radial
// button angle.
void PreAllocate(std::vector<ObjectEntry> &entries, int p, const Target &t)
{
    const CONFIG_PivotInfo &pivot = ConfigPivots(0)[p];
    ObjectEntry &e = entries[static_cast<size_t>(p)];
    e.type = t.type;
    e.t = t;
    e.theta = ConfigButtonTheta(ConfigThetaFib(pivot.X, pivot.Y, t.x, t.y));
}

// Runs both methods; the production outcome must equal the oracle's, which
// is returned.
Outcome RunBoth(CaskIdType config, const Settings &s)
{
    long (*const clock)() = ConfigMethodCpuSeconds;
    ConfigMethodCpuSeconds = [] { return 7L; };
    Reports reports;
    const Outcome m = alloc_method_test::Run(Production, config, s, reports);
    const Outcome o = alloc_method_test::Run(Oracle, config, s, reports);
    ConfigMethodCpuSeconds = clock;
    for (const std::string &d : Differences(m, o, ConfigNumberTargets()))
        ADD_FAILURE() << Describe(s) << ": " << d;
    return o;
}

// The pivot allocated to target k in an outcome's table, or -1.
int PivotOf(const Outcome &o, int k)
{
    for (size_t p = 0; p < o.table.size(); ++p)
        if (o.table[p][0] == 'A' && std::stoi(o.table[p].substr(2)) == k) return static_cast<int>(p);
    return -1;
}

// The "Swapping Fibres..." reports of an outcome as "D 15" / "A 14" (type,
// pivot).
std::vector<std::string> SwapMoves(const Outcome &o)
{
    std::vector<std::string> out;
    for (const std::string &e : o.events) {
        const size_t bar = e.find('|');
        if (e.compare(0, 7, "report ") != 0 || e.find("Swapping Fibres...", 9) != 9 ||
            bar == std::string::npos || e[7] == 'P')
            continue;
        out.push_back(std::string(1, e[7]) + " " + e.substr(bar + 1, e.find(' ', bar) - bar - 1));
    }
    return out;
}

}  // namespace

// Pivots 14 (126 degrees) and 15 (135 degrees) pre-allocated across each
// other: 14 to A at 133 degrees, 15 to B at 128.  Uncrossing only exchanges
// them, reported as the release of 15 and 14 and the allocation of 15 to A
// and 14 to B; with 15 locked by an import the pair stays crossed.
TEST(UncrossFixtures, CrossingPairExchangedUnlessLocked)
{
    SmallEngine e;
    std::vector<ObjectEntry> entries(40);
    PreAllocate(entries, 14, Polar("A", 80000, 133));
    PreAllocate(entries, 15, Polar("B", 80000, 128));
    const CaskIdType config = Config({}, {Polar("far", 60000, 300)}, &entries);
    // Targets: A (0) and B (1) from the pre-allocations, then the list.
    Settings s{4, 0, 0, {}, {}};
    for (int U : {3, 4}) {
        s.U = U;
        const Outcome o = RunBoth(config, s);
        EXPECT_EQ(o.status, 0) << "U=" << U;
        EXPECT_EQ(SwapMoves(o), (std::vector<std::string>{"D 15", "D 14", "A 15", "A 14"}))
            << "U=" << U;
        EXPECT_EQ(PivotOf(o, 0), 15);
        EXPECT_EQ(PivotOf(o, 1), 14);
    }
    s.U = 3;
    s.importLocked = {15};
    const Outcome locked = RunBoth(config, s);
    EXPECT_TRUE(SwapMoves(locked).empty());
    EXPECT_EQ(PivotOf(locked, 0), 14);
    EXPECT_EQ(PivotOf(locked, 1), 15);
    Delete(config);
}

// Pivot 16 has broken since it was given target k (139.5 degrees, 85000
// out, priority 9).  k's only other candidate, 15, serves K (130.5 degrees,
// priority 9), which 14 could serve instead, but 14 serves the sky target
// M on its own radius.  The auto-reallocation releases 16; the cone pass
// cannot serve k (15's target is neither sky nor of bonus priority); the
// swap round's chain moves 15 to k and 14 to K, ending by taking 14 from
// the sky target, which is left without a fibre.
TEST(UncrossFixtures, AutoChainEndsByDisplacingASkyTarget)
{
    SmallEngine e({16});
    std::vector<ObjectEntry> entries(40);
    PreAllocate(entries, 14, Polar("M", 97000, 126, 'S'));
    PreAllocate(entries, 15, Polar("K", 85000, 130.5, 'P', 9));
    PreAllocate(entries, 16, Polar("k", 85000, 139.5, 'P', 9));
    const CaskIdType config = Config({}, {Polar("far", 60000, 300)}, &entries);
    // Targets: M (0), K (1), k (2), then the list.
    for (int U : {0, 2}) {
        Settings s{5, 0, 0, {}, {}};
        s.U = U;
        const Outcome o = RunBoth(config, s);
        EXPECT_EQ(o.status, 0);
        ASSERT_FALSE(o.reports('D').empty());
        EXPECT_NE(o.reports('D').front().find("Deallocating broken fibres|16 "), std::string::npos)
            << o.reports('D').front();
        EXPECT_EQ(SwapMoves(o), (std::vector<std::string>{"D 15", "A 15", "D 14", "A 14"}));
        EXPECT_EQ(PivotOf(o, 2), 15);
        EXPECT_EQ(PivotOf(o, 1), 14);
        EXPECT_EQ(PivotOf(o, 0), -1);
        EXPECT_EQ(o.targetPivot[0], -1);
    }
    Delete(config);
}
