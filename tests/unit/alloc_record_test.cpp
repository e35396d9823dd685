// Angles, the recording routines, sky requests, running a method, and the
// proposed-allocation and adjacent-park tests.
#include <cmath>

#include "alloc_test_util.h"

using namespace alloc_test;

namespace {

constexpr double PI = 3.14159265359;
constexpr double DEG = 6.28318530718 / 360.0;

struct AllocReports {
    std::vector<std::vector<int>> calls;
    static void Rpt(void *arg, int allocated, int pivot, int guide, int target, int32_t x,
                    int32_t, double, StatusType *)
    {
        static_cast<AllocReports *>(arg)->calls.push_back({allocated, pivot, guide, target, x});
    }
};

// An engine with a field of four targets on plate 0 and the test method.
struct FieldRun {
    Reports reports;
    Engine engine;
    TestMethod method;
    AllocReports rpt;
    CaskIdType config = 0;
    explicit FieldRun(const InstrumentOptions &o = InstrumentOptions()) : engine(o)
    {
        config = Config({T("g", 1000, 2000, 'F')},
                        {T("a", 50000, 10000), T("b", 50500, 10000), T("c", 90000, 30000)});
        StatusType s = 0;
        ConfigSetTargets(nullptr, config, 0, nullptr, nullptr, &s);
        EXPECT_EQ(s, 0);
        method.Register();
    }
    ~FieldRun() { Delete(config); }
    void allocate(StatusType *s) { ConfigAllocate(nullptr, nullptr, AllocReports::Rpt, &rpt, s); }
};

}  // namespace

TEST(AllocAngles, EightDirectionsAndTheUnitVector)
{
    struct {
        double dx, dy, want;
    } rows[] = {
        {1, 0, 4.7123889803850005},   {1, 1, 4.7123889803850005 + PI / 4},
        {0, 1, 0},                    {-1, 1, 1.570796326795 - PI / 4},
        {-1, 0, 1.570796326795},      {-1, -1, 1.570796326795 + PI / 4},
        {0, -1, PI},                  {1, -1, 4.7123889803850005 - PI / 4},
    };
    for (const auto &r : rows) EXPECT_NEAR(ConfigAngle(r.dx, r.dy), r.want, 1e-12) << r.dx << "," << r.dy;
    // The unit vector of angle t is (-sin t, cos t).
    for (double t = 0.05; t < 2 * M_PI; t += 0.37)
        EXPECT_NEAR(ConfigAngle(-std::sin(t) * 1e5, std::cos(t) * 1e5), t, 1e-9);
    EXPECT_NEAR(ConfigThetaFib(100, 100, 100, 5000), 0.0, 1e-12);
    EXPECT_NEAR(ConfigThetaFib(100, 100, 900, 100), 4.7123889803850005, 1e-12);
    EXPECT_NEAR(ConfigButtonTheta(4.0), 4.0 - PI, 1e-12);
    EXPECT_NEAR(ConfigButtonTheta(1.0), 1.0 + PI, 1e-12);
}

TEST(AllocAngles, PivotAngleTestUsesTheEngineLimit)
{
    Engine e;  // limit 15.5 degrees
    const double piv = 0.7;
    double alpha = -1;
    // A fibre pointing from the pivot at the plate centre: alpha 0.
    EXPECT_TRUE(ConfigCheckAlpha(piv + PI, piv, &alpha));
    EXPECT_NEAR(alpha, 0.0, 1e-12);
    EXPECT_TRUE(ConfigCheckAlpha(piv + PI + 15 * DEG, piv, &alpha));
    EXPECT_FALSE(ConfigCheckAlpha(piv + PI - 16 * DEG, piv, &alpha));
    EXPECT_NEAR(alpha, 16 * DEG, 1e-12);
    // Reduced through a whole turn: thetaFib - thetaPiv - pi = -2 pi + 0.1.
    EXPECT_TRUE(ConfigCheckAlpha(0.1 - PI + 2 * PI - 2 * PI, 0.0 - 2 * PI, &alpha));
    EXPECT_NEAR(ConfigReduceAngle(-2 * 6.28318530718 + 0.1), 0.1, 1e-9);
}

TEST(AllocRecord, NoteAllocationErrors)
{
    FieldRun r;
    StatusType s = 0;
    ConfigNoteAllocation(1, 1, 0.5, 0, &s);
    ASSERT_EQ(s, 0);
    ConfigSetPivotFlag(4, 0, &s);
    struct {
        int pivot, target;
        StatusType status;
        const char *report;
    } cases[] = {
        {40, 0, CONFIG__INVAL_PIVOT, "Attempt to allocate non-existent pivot, # 41"},
        {-1, 0, CONFIG__INVAL_PIVOT, "Attempt to allocate non-existent pivot, # 0"},
        {2, 4, CONFIG__INVAL_TARGET, "Attempt to allocate non-existent target, # 5"},
        {1, 2, CONFIG__IN_USE, "Attempt to allocate allocated pivot # 2"},
        {3, 2, CONFIG__NOCHANGE, "Attempt to allocate pivot which should not be changed, pivot # 4"},
    };
    for (const auto &c : cases) {
        s = 0;
        ConfigNoteAllocation(c.pivot, c.target, 0.0, 0, &s);
        EXPECT_EQ(s, c.status) << c.report;
        EXPECT_EQ(r.reports.take().back(), c.report);
    }
    const CONFIG_AllocInfo &a = ConfigAllocations(0)[1];
    EXPECT_EQ(a.TargetIndex, 1);  // unchanged by the refused calls
    EXPECT_EQ(a.X, 50000);
}

TEST(AllocRecord, BrokenFibreAndImportOnlyMode)
{
    Reports reports;
    Instrument inst;
    CaskIdType cons = Struct(0, "constants");
    PlateLayout l = Circle(40);
    l.inUse[5] = 0;
    AddPlate(cons, 0, l);
    AddPlate(cons, 1, Circle(40, -1));
    Infos infos;
    StatusType s = 0;
    ConfigInitialise(inst.inst, cons, Infos::Out, &infos, &s);
    CaskIdType c = Config({}, {T("a", 1, 1)});
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    ConfigNoteAllocation(5, 0, 0.0, 0, &s);
    EXPECT_EQ(s, CONFIG__USE_BROKEN);
    EXPECT_EQ(reports.take().back(), "Attempt to allocate broken fibre, pivot # 6");
    // Import-only: accepted with a good status, not recorded, but said.
    ConfigSetImportOnlyMode(1);
    s = 0;
    ConfigNoteAllocation(5, 0, 0.0, 0, &s);
    ConfigSetImportOnlyMode(0);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(ConfigAllocations(0)[5].State, CONFIG_BROKEN);
    EXPECT_EQ(infos.texts, std::vector<std::string>{"Allocation of broken fibre 6 to target 1 ignored"});
    ConfigClose(&s);
    Delete(c);
    Delete(cons);
}

TEST(AllocRecord, TentativeAllocationsAndDeallocation)
{
    FieldRun r;
    CONFIG_MethodInfo *info = const_cast<CONFIG_MethodInfo *>(ConfigGetMethodInfo());
    info->_AllocRpt = AllocReports::Rpt;
    info->_AllocRptArg = &r.rpt;
    StatusType s = 0;
    ConfigNoteAllocation(2, 1, 0.5, 1, &s);
    EXPECT_TRUE(r.rpt.calls.empty());  // no report while tentative
    ConfigTentativeFix(2, 1, &s);
    ASSERT_EQ(s, 0);
    // Allocated, pivot 2, not a guide fibre, list index 0 of target "a", x.
    EXPECT_EQ(r.rpt.calls, (std::vector<std::vector<int>>{{1, 2, 0, 0, 50000}}));
    ConfigTentativeFix(2, 1, &s);
    EXPECT_EQ(s, CONFIG__FIXNOTTENT);
    EXPECT_TRUE(r.reports.take().empty());
    s = 0;
    ConfigNoteAllocation(3, 2, 0.5, 1, &s);
    ConfigTentativeFix(3, 0, &s);  // rejected
    EXPECT_EQ(ConfigAllocations(0)[3].State, CONFIG_UNALLOCATED);
    ConfigNoteAllocation(4, 2, 0.5, 1, &s);
    testing::internal::CaptureStdout();
    ConfigNoteDeallocation(4, &s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Attempt to deallocate tentatively allocation pivot 5\n");
    EXPECT_EQ(r.rpt.calls.size(), 1u);
    ConfigNoteDeallocationBroken(2, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(ConfigAllocations(0)[2].State, CONFIG_BROKEN);
    EXPECT_EQ(r.rpt.calls.back(), (std::vector<int>{0, 2, 0, 0, 0}));
    ConfigNoteDeallocation(6, &s);
    EXPECT_EQ(s, CONFIG__INVAL_PIVOT);
    EXPECT_EQ(r.reports.take().back(), "Attempt to deallocate unallocated pivot, # 7");
    s = 0;
    ConfigNoteDeallocation(99, &s);
    EXPECT_EQ(r.reports.take().back(), "Attempt to dellocate non-existent pivot, # 100");
}

TEST(AllocRun, SequenceSkyAndTentativeCheck)
{
    FieldRun r;
    StatusType s = 0;
    ConfigSetSky(-1, -1, &s);
    ConfigSetSky(1, 4, &s);
    ConfigSetSky(0, 2, &s);
    ConfigSetSky(1, 6, &s);  // the same type again: one entry, the later count
    r.method.steps = {{1, 1, 0.25, false, false}, {5, 3, 0.5, true, true}, {6, 2, 0.5, true, false}};
    r.allocate(&s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(r.method.calls, (std::vector<std::string>{"GlobalInit", "Init", "Allocate"}));
    EXPECT_EQ(r.method.sky, (std::vector<std::pair<int, int>>{{1, 6}, {0, 2}}));
    // The working limits in the instrument while the method runs, its own after.
    EXPECT_EQ(r.method.butClearSeen, 115u);
    EXPECT_EQ(GantryGetButClear(r.engine.inst()), 100u);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    EXPECT_EQ(info->SafeClearance(info), 115u + 69u + 1000u);  // outside a run too
    EXPECT_EQ(r.rpt.calls.size(), 2u);  // the rejected tentative one is not reported
    EXPECT_EQ(ConfigGetMethodInfo()->NumberTargets, 4);
    EXPECT_EQ(ConfigGetMethodInfo()->AllocInfo[5].TargetIndex, 3);

    for (int t = 2; t < 20; ++t) ConfigSetSky(t, 1, &s);  // 20 types
    EXPECT_EQ(s, 0);
    ConfigSetSky(20, 1, &s);
    EXPECT_EQ(s, CONFIG__PARM_OUT_RANGE);
}

TEST(AllocRun, LeftTentativeIsAMethodErrorAndCancelKeepsAllocations)
{
    FieldRun r;
    StatusType s = 0;
    r.method.steps = {{7, 1, 0.0, true, true}, {8, 2, 0.0, true, true}};
    r.method.leaveTentative = true;
    r.allocate(&s);
    EXPECT_EQ(s, CONFIG__METHOD_ERR);
    EXPECT_EQ(r.reports.take(),
              (std::vector<std::string>{"Programming error in the allocation method implemetation",
                                        "Allocation completed with pivot 9 Tentatively allocated"}));

    FieldRun c;
    s = 0;
    c.method.steps = {{7, 1, 0.0, false, false}, {9, 2, 0.0, true, true}};
    c.method.leaveTentative = true;  // cancelled between a tentative allocation and its fix
    c.method.cancel = true;
    c.allocate(&s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(ConfigAllocations(0)[7].State, CONFIG_ALLOCATED);
    // The unconfirmed one is withdrawn unreported: the tables hold exactly
    // what the caller was told.
    EXPECT_EQ(ConfigAllocations(0)[9].State, CONFIG_UNALLOCATED);
    EXPECT_EQ(ConfigAllocations(0)[9].Tentative, 0);
    EXPECT_EQ(c.rpt.calls.size(), 1u);
    EXPECT_TRUE(c.reports.take().empty());
}

TEST(AllocGeometry, CheckAllocationAndAdjacentParks)
{
    {
        FieldRun r;
        StatusType s = 0;
        ConfigNoteAllocation(1, 1, 0.0, 0, &s);  // "a" at (50000, 10000)
        int colliding = -1;
        EXPECT_FALSE(ConfigCheckAllocation(2, 2, 0.0, &colliding));  // "b" 500 away
        EXPECT_EQ(colliding, 1);
        colliding = -1;
        EXPECT_TRUE(ConfigCheckAllocation(2, 3, 0.0, &colliding));
        EXPECT_EQ(colliding, -1);
        // Parks take no part here.
        EXPECT_EQ(ConfigAdjPark(3, ConfigPivots(0)[2].ParkX, ConfigPivots(0)[2].ParkY, 0.0), 0);
    }
    InstrumentOptions o;
    o.parkMayCollide = 1;
    FieldRun r(o);
    const CONFIG_PivotInfo *p = ConfigPivots(0);
    // A button on the lower neighbour's park, on the upper neighbour's, and
    // pivot 0's lower neighbour is the last pivot.
    EXPECT_EQ(ConfigAdjPark(3, p[2].ParkX, p[2].ParkY, 0.0), 1);
    EXPECT_EQ(ConfigAdjPark(3, p[4].ParkX, p[4].ParkY, 0.0), 1);
    EXPECT_EQ(ConfigAdjPark(0, p[39].ParkX, p[39].ParkY, 0.0), 1);
    EXPECT_EQ(ConfigAdjPark(3, 0, 0, 0.0), 0);
    // Parked fibres take part in the proposed-allocation test too: pivot 26
    // proposed for a target on pivot 21's park meets that park first.
    CaskIdType c = Config({}, {T("onpark", p[20].ParkX, p[20].ParkY)});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    int colliding = -1;
    EXPECT_FALSE(ConfigCheckAllocation(25, 0, 0.0, &colliding));
    EXPECT_EQ(colliding, 20);
    Delete(c);
}
