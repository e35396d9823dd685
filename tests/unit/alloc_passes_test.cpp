// The one-at-a-time allocation passes on small hand-made fields, run on
// every method of the default family under test (the production method and
// the dense oracle): nothing to pick, the hardest pivot's choice, guide
// fibres, crowding ties, tentative deallocation, what is never undone,
// fibres left for sky, the order of the sky reassignment calls and a field
// entirely off the plate.
//
// The instrument is the tests' own: 40 pivots on a circle of radius 120000
// microns (pivot i at angle 2 pi i / 40; 0, 10, 20 and 30 are guide fibres),
// parks 10000 inwards, usable fibre length 129000, plate radius 100000,
// pivot angle limit 15.5 degrees, round buttons of radius 1000.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "alloc_method_test_util.h"

using namespace alloc_test;
using namespace alloc_method_test;

namespace {

constexpr int NPIV = 40;
const std::set<int> GuidePivots = {0, 10, 20, 30};

Target At(int32_t x, int32_t y, char type, int priority)
{
    Target t = T("t", x, y, type);
    t.priority = static_cast<int16_t>(priority);
    return t;
}

// Pivot p's button 'radius' microns from the plate centre on its own radius,
// turned to its fibre.
ObjectEntry Radial(int p, double radius, int priority)
{
    const double a = 2 * M_PI * p / NPIV;
    const int32_t px = static_cast<int32_t>(std::lround(120000 * std::cos(a)));
    const int32_t py = static_cast<int32_t>(std::lround(120000 * std::sin(a)));
    ObjectEntry e;
    e.type = GuidePivots.count(p) ? 'F' : 'P';
    e.t = At(static_cast<int32_t>(std::lround(radius * std::cos(a))),
             static_cast<int32_t>(std::lround(radius * std::sin(a))), e.type, priority);
    e.theta = ConfigButtonTheta(ConfigThetaFib(px, py, e.t.x, e.t.y));
    return e;
}

// The first "A" report as (pivot, target list index).
std::pair<int, int> FirstAllocation(const Outcome &o)
{
    const auto a = o.reports('A');
    if (a.empty()) return {-1, -1};
    int pivot = -1, guide = -1, target = -1;
    sscanf(a[0].c_str() + a[0].find('|') + 1, "%d %d %d", &pivot, &guide, &target);
    return {pivot, target};
}

// Pivots named by the allocation reports of one kind (1 allocated, 0 freed).
std::set<int> ReportedPivots(const Outcome &o, int allocated)
{
    std::set<int> out;
    for (const std::string &e : o.events) {
        int a = -1, p = -1;
        if (sscanf(e.c_str(), "allocRpt %d %d", &a, &p) == 2 && a == allocated) out.insert(p);
    }
    return out;
}

class AllocPasses : public ::testing::TestWithParam<const MethodKind *> {
protected:
    Outcome RunOn(CaskIdType config, const Settings &s)
    {
        return alloc_method_test::Run(*GetParam(), config, s, reports);
    }
    Reports reports;
};

}  // namespace

TEST_P(AllocPasses, NothingToPickMakesNoAllocation)
{
    SmallEngine e;
    // Every pivot pre-allocated, with free targets the fibres could reach.
    std::vector<ObjectEntry> all;
    for (int p = 0; p < NPIV; ++p) all.push_back(Radial(p, 60000, 5));
    const std::vector<Target> loose = {At(0, 0, 'P', 9), At(5000, 5000, 'P', 9)};
    CaskIdType full = Config({}, loose, &all);
    for (int S : {0, 1, 2, 3}) {
        SCOPED_TRACE(S);
        const Outcome o = RunOn(full, Settings{S, 2, 0, {}, {}});
        EXPECT_EQ(o.status, 0) << (o.errors.empty() ? "" : o.errors[0]);
        EXPECT_TRUE(o.reports('A').empty());
        EXPECT_TRUE(ReportedPivots(o, 1).empty());
        EXPECT_TRUE(ReportedPivots(o, 0).empty());
        for (int p = 0; p < NPIV; ++p) EXPECT_EQ(o.table[static_cast<size_t>(p)][0], 'A') << p;
    }
    // Free pivots and targets, but no pivot may be changed: no path is
    // available.
    CaskIdType open = Config({}, loose);
    Settings locked{0, 2, 0, {}, {}};
    for (int p = 0; p < NPIV; ++p) locked.locked.push_back(p);
    const Outcome none = RunOn(open, locked);
    EXPECT_EQ(none.status, 0);
    EXPECT_TRUE(none.reports('A').empty());
    EXPECT_TRUE(ReportedPivots(none, 1).empty());
    Delete(full);
    Delete(open);
}

TEST_P(AllocPasses, OneTargetOfTheTopPriorityIsTakenByEveryRule)
{
    SmallEngine e;
    // Every program fibre reaches all six targets, so pivot 1 is the
    // hardest.  The priority-9 target at the plate centre is neither the
    // first, the most crowded, nor the furthest from pivot 1: the cluster on
    // the far side of the centre is.
    const std::vector<Target> targets = {At(-4000, -600, 'P', 5),  At(-5000, -800, 'P', 5),
                                         At(-6000, -900, 'P', 5),  At(0, 0, 'P', 9),
                                         At(-5000, 200, 'P', 5),   At(-5000, -1800, 'P', 5)};
    CaskIdType c = Config({}, targets);
    for (int S : {0, 1, 2, 3}) {
        SCOPED_TRACE(S);
        const Outcome o = RunOn(c, Settings{S, 0, 0, {}, {}});
        EXPECT_EQ(FirstAllocation(o), std::make_pair(1, 3));
    }
    Delete(c);
}

TEST_P(AllocPasses, GuideFibreTakesTheClosestTarget)
{
    SmallEngine e;
    // Guide targets on the x axis that only pivot 0 (a guide fibre at
    // (120000, 0)) can reach; the closest, at x = 90000, is second in the
    // list, neither the most crowded, the furthest nor the first.
    const std::vector<Target> guides = {At(60000, 0, 'F', 4), At(90000, 0, 'F', 4),
                                        At(45000, 0, 'F', 4), At(75000, 0, 'F', 4)};
    CaskIdType c = Config(guides, {});
    for (int S : {0, 1, 2, 3}) {
        SCOPED_TRACE(S);
        const Outcome o = RunOn(c, Settings{S, 0, 0, {}, {}});
        EXPECT_EQ(FirstAllocation(o), std::make_pair(0, 1));
    }
    Delete(c);
}

TEST_P(AllocPasses, EqualCrowdingTakesTheFirstTarget)
{
    SmallEngine e;
    // Two targets equally crowded (each other's only neighbour), both
    // reachable by every program fibre, in either order.
    for (int32_t y : {1500, -1500}) {
        CaskIdType c = Config({}, {At(0, y, 'P', 5), At(0, -y, 'P', 5)});
        const Outcome o = RunOn(c, Settings{0, 0, 0, {}, {}});
        EXPECT_EQ(FirstAllocation(o), std::make_pair(1, 0)) << y;
        Delete(c);
    }
}

TEST_P(AllocPasses, TentativeDeallocationWhenBelowTheMostPossible)
{
    SmallEngine e;
    // Three targets far apart: all three are allocated, the most possible.
    CaskIdType apart = Config({}, {At(0, 50000, 'P', 5), At(50000, 0, 'P', 5),
                                   At(-50000, -20000, 'P', 5)});
    // Two targets 500 microns apart: one button blocks the other.
    CaskIdType close = Config({}, {At(0, 0, 'P', 5), At(500, 0, 'P', 5)});
    const struct {
        CaskIdType config;
        int D;
        bool redone;
    } cases[] = {{apart, 1, false}, {apart, 2, true}, {close, 1, true}, {close, 0, false}};
    for (const auto &c : cases) {
        const Outcome o = RunOn(c.config, Settings{0, c.D, 0, {}, {}});
        bool redone = false;
        for (const std::string &d : o.reports('D'))
            redone = redone || d.find("Re-allocating fibres") != std::string::npos;
        EXPECT_EQ(redone, c.redone) << "D=" << c.D << (c.config == apart ? " apart" : " close");
    }
    Delete(apart);
    Delete(close);
}

TEST_P(AllocPasses, PreAllocatedAndGuideTargetsAreNeverUndone)
{
    SmallEngine e;
    // Pivots 5 and 15 pre-allocated to targets of the lowest priority; guide
    // targets for every guide fibre; program targets of every priority.
    std::vector<ObjectEntry> objects(NPIV);
    objects[5] = Radial(5, 70000, 1);
    objects[15] = Radial(15, 70000, 1);
    std::vector<Target> guides, program;
    for (int p : GuidePivots) guides.push_back(Radial(p, 80000, 1).t);
    for (int k = 0; k < 24; ++k) {
        const double a = 2 * M_PI * k / 24 + 0.1;
        program.push_back(At(static_cast<int32_t>(40000 * std::cos(a)),
                             static_cast<int32_t>(40000 * std::sin(a)), 'P', 1 + k % 9));
    }
    CaskIdType c = Config(guides, program, &objects);
    for (int S : {0, 3}) {
        const Outcome o = RunOn(c, Settings{S, 2, 30, {}, {}});
        const std::set<int> freed = ReportedPivots(o, 0);
        EXPECT_FALSE(freed.empty()) << "the fixture frees nothing";
        EXPECT_TRUE(ReportedPivots(o, 1).count(0) + ReportedPivots(o, 1).count(20) > 0)
            << "no guide fibre allocated";
        for (int p : {5, 15, 0, 10, 20, 30}) EXPECT_EQ(freed.count(p), 0u) << "pivot " << p;
        EXPECT_EQ(o.table[5].substr(0, 3), "A 0");
        EXPECT_EQ(o.table[15].substr(0, 3), "A 1");
    }
    Delete(c);
}

TEST_P(AllocPasses, FibresLeftForSkyOnlyWhenAsked)
{
    SmallEngine e;
    std::vector<Target> program;
    for (int k = 0; k < 12; ++k) {
        const double a = 2 * M_PI * k / 12;
        program.push_back(At(static_cast<int32_t>(50000 * std::cos(a)),
                             static_cast<int32_t>(50000 * std::sin(a)), 'P', 1 + k % 9));
    }
    CaskIdType c = Config({}, program);
    const Outcome none = RunOn(c, Settings{0, 0, 0, {}, {}});
    EXPECT_TRUE(none.reports('D').empty());
    EXPECT_TRUE(ReportedPivots(none, 0).empty());
    EXPECT_EQ(ReportedPivots(none, 1).size(), 12u);
    // 36 program fibres, 12 allocated: 24 free; leaving 27 frees 3, the
    // lowest priorities (1) first.
    const Outcome some = RunOn(c, Settings{0, 0, 27, {}, {}});
    const auto d = some.reports('D');
    ASSERT_EQ(d.size(), 3u);
    for (const std::string &r : d) EXPECT_NE(r.find("Deallocating fibres for sky"), std::string::npos);
    EXPECT_NE(d.back().find(" 100"), std::string::npos) << d.back();  // 27 of 27
    Delete(c);
}

TEST_P(AllocPasses, SkyRequestsServedInTurnOrWholeSmallestFirst)
{
    SmallEngine e;
    CaskIdType c = Config({}, {At(0, 30000, 'S', 5), At(30000, 0, 'P', 5)});
    using Calls = std::vector<std::array<int, 3>>;
    const struct {
        std::vector<std::pair<int, int>> requests;
        Calls calls;
    } cases[] = {
        {{}, {}},
        {{{1, 2}, {0, 2}}, {{1, 2, 1}, {0, 2, 1}, {1, 2, 1}, {0, 2, 1}}},
        {{{1, 3}, {0, 1}}, {{0, 1, 1}, {1, 3, 3}}},
        {{{1, 2}, {0, 0}}, {{1, 2, 2}}},
        {{{1, 4}}, {{1, 4, 4}}},
        {{{1, 0}, {0, 0}}, {}},
    };
    for (const auto &k : cases) {
        const Outcome o = RunOn(c, Settings{0, 0, 0, k.requests, {}});
        EXPECT_EQ(o.skyCalls, k.calls) << Describe(Settings{0, 0, 0, k.requests, {}});
    }
    Delete(c);
}

TEST_P(AllocPasses, FieldOffThePlateLeavesEveryPathClosed)
{
    SmallEngine e({7});
    // Targets beyond the usable plate radius (100000) but within the
    // fibres' reach: every one gets priority 100.
    std::vector<Target> program;
    for (int k = 0; k < 10; ++k) {
        const double a = 2 * M_PI * k / 10;
        program.push_back(At(static_cast<int32_t>(105000 * std::cos(a)),
                             static_cast<int32_t>(105000 * std::sin(a)), k % 3 ? 'P' : 'F', 9));
    }
    CaskIdType c = Config({}, program);
    const Outcome o = RunOn(c, Settings{2, 2, 5, {{1, 2}}, {}});
    EXPECT_TRUE(o.reports('A').empty());
    ASSERT_EQ(o.codes.size(), static_cast<size_t>(NPIV) * 10);
    for (int p = 0; p < NPIV; ++p)
        for (int t = 0; t < 10; ++t)
            EXPECT_EQ(o.codes[static_cast<size_t>(p * 10 + t)], p == 7 ? 3 : 9) << p << " " << t;
    Delete(c);
}

TEST_P(AllocPasses, CancelDoesNotHideFaultsOfTheFinalCheck)
{
    SmallEngine e;
    // Pivots 5 and 6 pre-allocated to buttons 500 microns apart: the final
    // check finds them colliding whatever the passes do.
    std::vector<ObjectEntry> objects(NPIV);
    const double a = 49.5 * M_PI / 180;
    for (int p : {5, 6}) {
        const double r = 60000 + (p - 5) * 500;
        objects[static_cast<size_t>(p)] = Radial(p, 0, 1);
        ObjectEntry &o = objects[static_cast<size_t>(p)];
        o.t = At(static_cast<int32_t>(std::lround(r * std::cos(a))),
                 static_cast<int32_t>(std::lround(r * std::sin(a))), 'P', 1);
        const double pa = 2 * M_PI * p / NPIV;
        o.theta = ConfigButtonTheta(ConfigThetaFib(static_cast<int32_t>(std::lround(120000 * std::cos(pa))),
                                                   static_cast<int32_t>(std::lround(120000 * std::sin(pa))),
                                                   o.t.x, o.t.y));
    }
    std::vector<Target> program;
    for (int k = 0; k < 12; ++k) {
        const double b = 2 * M_PI * k / 12;
        program.push_back(At(static_cast<int32_t>(30000 * std::cos(b)),
                             static_cast<int32_t>(30000 * std::sin(b)), 'P', 1 + k % 9));
    }
    CaskIdType c = Config({}, program, &objects);
    Settings s{0, 0, 35, {}, {}};
    const Outcome plain = RunOn(c, s);
    ASSERT_EQ(plain.status, CONFIG__INVAL_CONFIG);
    // Cancel at the first report of the fibres left for sky.
    int call = 0;
    for (const std::string &ev : plain.events) {
        if (ev.rfind("report ", 0) != 0) continue;
        ++call;
        if (ev.find("Deallocating fibres for sky") != std::string::npos) break;
    }
    ASSERT_LT(call, static_cast<int>(plain.events.size()));
    s.cancelAt = call;
    const Outcome cancelled = RunOn(c, s);
    EXPECT_EQ(cancelled.status, CONFIG__INVAL_CONFIG) << "a cancel must not turn faults into success";
    EXPECT_NE(std::find(cancelled.events.begin(), cancelled.events.end(), "info Cancel request received"),
              cancelled.events.end());
    Delete(c);
}

INSTANTIATE_TEST_SUITE_P(Methods, AllocPasses, ::testing::ValuesIn(Methods()),
                         [](const ::testing::TestParamInfo<const MethodKind *> &i) {
                             return std::string(i.param->name);
                         });
