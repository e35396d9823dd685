// The default method's set-up: the codes the path matrix starts with, the
// candidate order of equal pivot angles, the parameter adjustments and
// refusals, a cancel and memory failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "method_test_util.h"

using namespace method_test;

namespace {

int Code(int pivot, int target, int *colliding = nullptr)
{
    return ConfigMethodPathCode(pivot, target, colliding);
}

}  // namespace

// Pivot 0 sits at (120000, 0), its park at (110000, 0); its usable length is
// 129000.  Pivot 0 is a guide fibre: guide targets ("F") suit it.  The
// usable plate area is made 125000 in radius so that the park is on it.
TEST(MethodSetup, CodesOfReachPriorityBrokenAndFixedPivots)
{
    Reports reports;
    MethodEngine e(40, {5}, 125000);
    SetField({T("atLength", -9000, 0, 'F'), T("inside", -8999, 0, 'F'),
              T("atPark", 110000, 0, 'F'), T("beyondPark", 109999, 0, 'F')},
             {T("offField", 0, 126000), T("centre", 0, 0), Toward("five", 5, 40, 60000)});
    StatusType s = 0;
    ConfigSetPivotFlag(3, 0, &s);  // pivot 2 may not change
    Rules("by hardest target");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0) << (run.errors.empty() ? "" : run.errors[0]);
    const int atLength = 0, inside = 1, atPark = 2, beyondPark = 3, offField = 4, centre = 5,
              five = 6;
    EXPECT_EQ(ConfigTargets()[offField].Priority, 100);
    EXPECT_EQ(Code(0, atLength), METHOD_PATH_OUT_OF_REACH);
    EXPECT_EQ(Code(0, atPark), METHOD_PATH_OUT_OF_REACH);
    EXPECT_NE(Code(0, inside), METHOD_PATH_OUT_OF_REACH);
    EXPECT_NE(Code(0, beyondPark), METHOD_PATH_OUT_OF_REACH);
    EXPECT_EQ(Code(1, inside), METHOD_PATH_INCOMPATIBLE);  // a program fibre
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(Code(i, offField), i == 5 ? METHOD_PATH_BROKEN : METHOD_PATH_OFF_FIELD) << i;
    for (int j = 0; j <= five; ++j) EXPECT_EQ(Code(5, j), METHOD_PATH_BROKEN) << j;
    EXPECT_EQ(Code(2, centre), METHOD_PATH_KEPT_BACK);
    EXPECT_NE(PivotOf(five), 5);
    EXPECT_EQ(Code(40, 0), -1);
    EXPECT_EQ(Code(0, 7), -1);
}

// Candidates of a target are in pivot order, then sorted by pivot angle as
// an exchange sort does: equal angles may change places.
TEST(MethodSetup, CandidatesSortLikeTheExchangeSort)
{
    std::vector<std::pair<double, int>> work;
    int pivots[] = {10, 11, 12};
    double alphas[] = {0.2, 0.2, 0.1};
    ConfigMethod__sortCandidates(3, pivots, alphas, work);
    EXPECT_EQ(std::vector<int>(pivots, pivots + 3), (std::vector<int>{12, 11, 10}));
    EXPECT_EQ(std::vector<double>(alphas, alphas + 3), (std::vector<double>{0.1, 0.2, 0.2}));

    // Against the exchange sort itself, on lists with and without ties.
    std::mt19937 gen(7);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + round % 40;
        std::vector<int> p(static_cast<size_t>(n)), q;
        std::vector<double> a(static_cast<size_t>(n)), b;
        for (int k = 0; k < n; ++k) {
            p[static_cast<size_t>(k)] = k;
            a[static_cast<size_t>(k)] = round % 2 ? static_cast<double>(gen() % 5) : gen() / 7.0;
        }
        q = p;
        b = a;
        for (int i = 0; i < n; ++i)
            for (int j = i + 1; j < n; ++j)
                if (b[static_cast<size_t>(i)] > b[static_cast<size_t>(j)]) {
                    std::swap(b[static_cast<size_t>(i)], b[static_cast<size_t>(j)]);
                    std::swap(q[static_cast<size_t>(i)], q[static_cast<size_t>(j)]);
                }
        ConfigMethod__sortCandidates(n, p.data(), a.data(), work);
        EXPECT_EQ(p, q) << "round " << round;
    }
}

TEST(MethodSetup, AdjustmentsRefusalsAndSkyLimitMessages)
{
    Reports reports;
    MethodEngine e;
    SetField({}, {T("a", 0, 0)});
    Param("Fibre Uncrossing", "uncross only");
    Param("Target selection", "by hardest target");
    Param("Tentative deallocation", "never");
    Param("Lowest Fibre for sky (expert)", "3");
    Recorder run;
    run.go(&reports);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(e.infos.texts,
              (std::vector<std::string>{"Sky Allocations limited by user to Fibre numbers 3 to 40.",
                                        "Fibre uncrossing cannot be run with this target selection algorithm",
                                        "Fibre uncrossing has been disabled."}));
    char buf[64];
    StatusType s = 0;
    ConfigGetParameter("Fibre Uncrossing", buf, sizeof buf, &s);
    EXPECT_STREQ(buf, "never");

    // "only allocate sky" runs by the hardest target and keeps its text.
    e.infos.texts.clear();
    Param("Lowest Fibre for sky (expert)", "30");
    Param("Highest Fibre for sky (expert)", "20");
    Param("Target selection", "only allocate sky");
    run = Recorder();
    run.go(&reports);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(e.infos.texts, std::vector<std::string>{"No Sky Allocations Possible due to Incorrect "
                                                      "User limits. (Max Fibre < Min Fibre)"});
    ConfigGetParameter("Target selection", buf, sizeof buf, &s);
    EXPECT_STREQ(buf, "only allocate sky");
    EXPECT_EQ(ConfigMethod__state(ConfigGetMethodInfo())->ParameterValues[METHOD_P_SELECTION].IntegerValue,
              METHOD_S_HARDEST);
}

// A cancel at the first report ends the set-up with nothing allocated and
// nothing left tentative; the engine turns it into a good status.
TEST(MethodSetup, CancelAtTheFirstReport)
{
    Reports reports;
    MethodEngine e;
    SetField({}, {T("a", 0, 0), T("b", 0, 30000)});
    Rules("by most crowded target");
    Recorder run;
    run.cancelAt = 0;
    run.go(&reports);
    EXPECT_EQ(run.status, 0);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_EQ(run.events[0].text, "Setting up path matrix");
    EXPECT_EQ(e.infos.texts.back(), "Cancel request received");
    EXPECT_TRUE(run.allocated.empty());
    for (int i = 0; i < 40; ++i) EXPECT_EQ(ConfigAllocations(0)[i].State, CONFIG_UNALLOCATED);
    EXPECT_EQ(Code(1, 0), -1);  // the arrays were released
}

// Every memory request of a set-up and run failing in turn: each failure
// is CONFIG__NO_MEMORY with a report, never an exception, and leaves no
// tentative allocation.
TEST(MethodSetup, MemoryFailuresAreReportedNotThrown)
{
    Reports reports;
    MethodEngine e;
    const std::vector<Target> field = {T("a", 0, 0), T("b", 0, 30000), T("c", 30000, 0)};
    Rules("by hardest target");
    int failures = 0;
    for (int n = 1; n < 40; ++n) {
        SetField({}, field);
        ConfigMethod__failAllocation(n);
        Recorder run;
        run.go(&reports);
        ConfigMethod__failAllocation(0);
        if (run.status == 0) break;
        ++failures;
        EXPECT_EQ(run.status, CONFIG__NO_MEMORY) << n;
        ASSERT_FALSE(run.errors.empty());
        EXPECT_EQ(run.errors[0].rfind("Unable to allocate memory for ", 0), 0u) << run.errors[0];
        for (int i = 0; i < 40; ++i) EXPECT_FALSE(ConfigAllocations(0)[i].Tentative);
    }
    EXPECT_GE(failures, 8);
    SetField({}, field);
    Recorder run;
    run.go(&reports);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.of('A').size(), 3u);
}

// The candidate pivots of a target (for the cone passes): those whose path
// was available at set-up, by pivot angle.  The target at radius 60000 and
// 43 degrees is reached by pivots 3 to 6 (9 degrees apart from 0) at pivot
// angles of 14.9, 6.9, 2.0 and 10.6 degrees; broken pivot 4 is left out.
TEST(MethodSetup, CandidatePivotsOfATarget)
{
    Reports reports;
    MethodEngine e(40, {4});
    SetField({}, {T("t", 43881, 40920), T("far", 0, -90000)});
    Rules("by hardest target");
    Recorder run;
    run.go(&reports);
    ASSERT_EQ(run.status, 0);
    CONFIG_METHOD_Global *g = ConfigMethod__lastRun;
    ASSERT_NE(g, nullptr);
    StatusType s = 0;
    ConfigMethod__candidates(ConfigGetMethodInfo(), g, &s);
    EXPECT_EQ(s, 0);
    const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[0];
    const std::vector<int> got(g->CandidatePivots.begin() + te.PivotStart,
                               g->CandidatePivots.begin() + te.PivotStart + te.NumPivots);
    EXPECT_EQ(got, (std::vector<int>{5, 6, 3}));
}
