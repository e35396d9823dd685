// The validity check: each fault with its text, progress and cancel, the
// instrument's limits restored, the engine's tighter limits without
// positioner tolerances, and the fast check judged against a plain one on
// many seeded configurations.
#include <cmath>
#include <random>

#include "alloc_test_util.h"

using namespace alloc_test;

namespace {

// Full turn written out as 2π; dividing it by 360 gives DEG, the radians in one degree, used to
// build test angles in degrees.
constexpr double PI = 3.14159265359;
constexpr double DEG = 6.28318530718 / 360.0;

// ---------------------------------------------------------------------------
// The plain check: every pair i < j in index order, nothing precomputed.

double PlainAngle(double dx, double dy)
{
    // p2 and p32 are π/2 and 3π/2; the angle runs anticlockwise from the +y axis, so (0,1) gives
    // 0, (-1,0) gives π/2, (0,-1) gives π and (1,0) gives 3π/2.
    const double p2 = 1.570796326795, p32 = 4.7123889803850005;
    // Each axis and quadrant has its own case, so atan never divides by zero; e.g. (1,1) gives
    // 3π/2 + π/4 = 7π/4, always within [0, 2π).
    if (dx > 0 && dy == 0) return p32;
    if (dx > 0 && dy > 0) return p32 + std::atan(dy / dx);
    if (dx == 0 && dy > 0) return 0;
    if (dx < 0 && dy > 0) return p2 - std::atan(dy / -dx);
    if (dx < 0 && dy == 0) return p2;
    if (dx < 0 && dy < 0) return p2 + std::atan(dy / dx);
    if (dx == 0 && dy < 0) return PI;
    if (dx > 0 && dy < 0) return p32 - std::atan(-dy / dx);
    // A zero offset falls through every case and counts as angle 0.
    return 0;
}

// Folds any angle difference to its size in [0, π]: e.g. -5.5 becomes 5.5, then |5.5 - 2π| ≈
// 0.783.
double PlainReduce(double a)
{
    a = std::fabs(a);
    while (a > PI) a = std::fabs(a - 6.28318530718);
    return a;
}

// Formats a fault text through WoeVSPrintf into a 300-byte buffer, so the plain check's texts are
// built the same way as the reports it is compared with.
std::string F(const char *fmt, ...)
{
    char buf[300];
    va_list ap;
    va_start(ap, fmt);
    WoeVSPrintf(sizeof buf, buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Reference check: walks every pivot and pair directly, in the pass order whose output vector the
// fast check must equal exactly. tol nonzero selects the positioner limits, zero the engine
// method's tighter ones.
std::vector<std::string> PlainCheck(GantryType inst, int tol)
{
    const int n = ConfigNumberPivots(ConfigCurrentField());
    const CONFIG_PivotInfo *P = ConfigPivots(ConfigCurrentField());
    const CONFIG_AllocInfo *A = ConfigAllocations(ConfigCurrentField());
    const CONFIG_TargetInfo *T = ConfigTargets();
    const int nt = ConfigNumberTargets();
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    uint32_t pf = 0, pb = 0;
    double pp = 0, pa = 0;
    ConfigPositionerLimits(&pf, &pb, &pp, &pa);
    const double pivLim = tol ? pp : info->MaxPivAngle(info);
    const double fibLim = tol ? pa : info->MaxButAngle(info);
    // The clearances are swapped into the instrument for the collision calls and put back at the
    // end, so the caller's limits stay unchanged.
    const uint32_t savedB = GantryGetButClear(inst), savedF = GantryGetFibClear(inst);
    GantrySetButClear(inst, tol ? pb : info->ButtonClear(info));
    GantrySetFibClear(inst, tol ? pf : info->FibreClear(info));
    std::vector<std::string> out;
    auto alloc = [&](int i) { return A[i].State == 'A'; };
    // A pivot joins collision tests when allocated, or, on instruments whose parks may collide,
    // when its fibre exists, in which case its park position is used.
    auto part = [&](int i) {
        return alloc(i) ||
               (GantryParkMayCollide(inst) && GantryFibreReallyExists(inst, P[i].FibreType));
    };
    auto but = [&](int i, double &x, double &y, double &t) {
        if (alloc(i)) {
            x = A[i].X; y = A[i].Y; t = A[i].Theta;
        } else {
            x = P[i].ParkX; y = P[i].ParkY; t = P[i].Theta;
        }
    };
    // Pass 1: broken fibres, target indices outside 0..nt-1, incompatible types and two fibres
    // sharing a target (reported once per pair, lower fibre first).
    for (int i = 0; i < n; ++i) {
        if (!alloc(i)) continue;
        if (GantryIsFibreBroken(inst, P[i].FibreType)) out.push_back(F("Broken fibre %d is allocated\n", i + 1));
        const int k = A[i].TargetIndex;
        if (k < 0 || k >= nt) {
            out.push_back(F("Invalid target index (%d) for allocated fibre (%d)", k, i + 1));
        } else if (!GantryTargetPivotCompatible(inst, T[k].Type, T[k].Spect, P[i].FibreType)) {
            out.push_back(F("Fibre %d allocated to an incompatible target", i + 1));
            out.push_back(F("Fibre type was %d, target type %d, target spect %d", P[i].FibreType,
                            T[k].Type, T[k].Spect));
        }
        // Only j after i is scanned, so three fibres on one target give three pair faults, not
        // six.
        for (int j = i + 1; j < n; ++j)
            if (alloc(j) && A[j].TargetIndex == k)
                out.push_back(F("Fibre %d and fibre %d allocated to same target", i + 1, j + 1));
    }
    // Pass 2: button against button for each pair i < j, each button at its allocated or park
    // position.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (!part(i) || !part(j)) continue;
            double xi, yi, ti, xj, yj, tj;
            but(i, xi, yi, ti);
            but(j, xj, yj, tj);
            if (GantryColButBut(inst, xi, yi, ti, xj, yj, tj))
                out.push_back(F("Button/button collision detected in target field (but=%d,%d)", i + 1, j + 1));
        }
    // Pass 3 tests both directions of a pair: button i against fibre j (from j's virtual pivot to
    // its pivot), then button j against fibre i.
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            if (!part(i) || !part(j)) continue;
            double xi, yi, ti, xj, yj, tj, vx, vy;
            but(i, xi, yi, ti);
            but(j, xj, yj, tj);
            GantryGetVirtPiv(inst, xj, yj, tj, &vx, &vy);
            if (GantryColButFib(inst, xi, yi, ti, vx, vy, P[j].X, P[j].Y))
                out.push_back(F("Button/fibre collision in target field (but=%d,fib=%d)", i + 1, j + 1));
            GantryGetVirtPiv(inst, xi, yi, ti, &vx, &vy);
            if (GantryColButFib(inst, xj, yj, tj, vx, vy, P[i].X, P[i].Y))
                out.push_back(F("Button/fibre collision in target field (but=%d,fib=%d)", j + 1, i + 1));
        }
    // Allocated buttons against the park positions of the ring neighbours; modulo n makes pivot
    // 0's neighbours n-1 and 1.
    if (GantryParkMayCollide(inst))
        for (int i = 0; i < n; ++i) {
            if (!alloc(i)) continue;
            double vx, vy;
            GantryGetVirtPiv(inst, A[i].X, A[i].Y, A[i].Theta, &vx, &vy);
            bool hit = false;
            for (int q : {(i + n - 1) % n, (i + 1) % n}) {
                // Once one neighbour hits, the other is skipped, so each pivot gives at most one
                // fault.
                if (hit || !GantryFibreReallyExists(inst, P[q].FibreType)) continue;
                double qx, qy;
                GantryGetVirtPiv(inst, P[q].ParkX, P[q].ParkY, P[q].Theta, &qx, &qy);
                hit = GantryColButBut(inst, P[q].ParkX, P[q].ParkY, P[q].Theta, A[i].X, A[i].Y, A[i].Theta) ||
                      GantryColButFib(inst, P[q].ParkX, P[q].ParkY, P[q].Theta, vx, vy, P[i].X, P[i].Y) ||
                      GantryColButFib(inst, A[i].X, A[i].Y, A[i].Theta, qx, qy, P[q].X, P[q].Y);
            }
            if (hit) out.push_back(F("Button collides with adjacent park position (but=%d)", i + 1));
        }
    // Buttons on positions the instrument marks invalid for the current field.
    for (int i = 0; i < n; ++i)
        if (alloc(i) && GantryColInvPos(inst, ConfigCurrentField(), A[i].X, A[i].Y, A[i].Theta))
            out.push_back(F("Button in Invalid position in target field (but=%d)", i + 1));
    // Last pass: fibre extension, placement behind park, button and pivot angles, and the field
    // edge for each allocated pivot.
    for (int i = 0; i < n; ++i) {
        if (!alloc(i)) continue;
        const double len = std::hypot(A[i].X - double(P[i].X), A[i].Y - double(P[i].Y));
        const double park = std::hypot(P[i].ParkX - double(P[i].X), P[i].ParkY - double(P[i].Y));
        // With tolerances the allowed extension grows by 1000 beyond the fibre length.
        if (P[i].FibreLength + (tol ? 1000.0 : 0.0) < len)
            out.push_back(F("Maximum fibre length exceeded in target field (piv=%d)", i + 1));
        // An extension shorter than the park distance means the button sits between the pivot and
        // its park.
        if (len < park) out.push_back(F("Attempt to allocate fibre behind park position (piv=%d)", i + 1));
        double vx, vy;
        GantryGetVirtPiv(inst, A[i].X, A[i].Y, A[i].Theta, &vx, &vy);
        // The fibre direction is taken from the truncated integer offsets of the virtual pivot
        // from the pivot.
        const double fa = PlainAngle(std::trunc(vx - P[i].X), std::trunc(vy - P[i].Y));
        // Subtracting π turns the fibre direction into the button's facing; b and p are the
        // button's and the pivot's deviation from it, each folded to [0, π].
        const double b = PlainReduce(fa - A[i].Theta - PI), p = PlainReduce(fa - P[i].Theta - PI);
        // The button angle is only judged when the instrument reports a variable fibre angle; the
        // pivot angle always is.
        if (GantryGetFibAngVar(inst) && b > fibLim)
            out.push_back(F("Out of range %s angle (button) detected in target field (piv=%d,ang=%.3f)",
                            "button/fibre", i + 1, b * 180 / PI));
        if (p > pivLim)
            out.push_back(F("Out or range %s angle (pivot) detected in target field (piv=%d,ang=%.3f)",
                            "pivot/fibre", i + 1, p * 180 / PI));
        if (!GantryOnField(inst, A[i].X, A[i].Y))
            out.push_back(F("Button outside usable field plate area and not parked (piv=%d)", i + 1));
    }
    const size_t faults = out.size();  // the two lines of an incompatibility are one fault
    // An incompatibility adds two lines but is one fault: e.g. lines "Fibre 6 ..." and "Fibre type
    // was ..." count as 1 in the summary.
    size_t count = faults;
    for (const std::string &s : out)
        if (s.rfind("Fibre type was", 0) == 0) --count;
    // The summary line is added only when some fault was found, so a clean configuration gives an
    // empty list.
    if (count) out.push_back(F("Target field configuration is INVALID - %d error(s) detected", int(count)));
    GantrySetButClear(inst, savedB);
    GantrySetFibClear(inst, savedF);
    return out;
}

// ---------------------------------------------------------------------------

struct Progress {
    // Each progress call's text and whole percent, in order, so tests can check pass names and
    // spacing.
    std::vector<std::pair<std::string, int>> calls;
    int cancelAt = -1;  // the call that answers 1
    static int Fn(void *arg, char type, const char *text, int pivot, int, int, int32_t, int32_t,
                  double, double percent)
    {
        auto *p = static_cast<Progress *>(arg);
        EXPECT_EQ(type, 'P');
        EXPECT_EQ(pivot, 0);
        p->calls.emplace_back(text, static_cast<int>(percent));
        // Answers 1 (cancel) only on the call whose index equals cancelAt; the default -1 never
        // cancels.
        return static_cast<int>(p->calls.size()) - 1 == p->cancelAt;
    }
};

// Puts pivot on (x, y) with the button turned from the fibre angle by twist.
void Place(int pivot, int target, int32_t x, int32_t y, double twist = 0.0)
{
    const CONFIG_PivotInfo &p = ConfigPivots(ConfigCurrentField())[pivot];
    // The button angle follows the fibre angle from the pivot to (x, y), so twist 0 gives a button
    // aligned with its fibre.
    ConfigSetFibrePos(pivot, x, y, ConfigButtonTheta(ConfigThetaFib(p.X, p.Y, x, y)) + twist, target, 1);
}

std::vector<std::string> Check(Reports &reports, int tol, StatusType *status,
                               Progress *progress = nullptr)
{
    // Discards reports left from earlier steps so the result holds only this check's texts.
    reports.take();
    ConfigFieldCheck(progress ? Progress::Fn : nullptr, progress, tol, status);
    return reports.take();
}

}  // namespace

// Fibre and pivot numbers in the texts are pivot index + 1: pivot 3 placed on pivot 1's target
// gives "Fibre 2 and fibre 4".
TEST(AllocCheck, EachFaultWithItsText)
{
    Reports reports;
    InstrumentOptions o;
    o.virPivOffset = 0;
    Engine e(o);
    // Pivot i sits at angle 9 i degrees on radius 120000.
    CaskIdType c = Config({T("g", 0, 0, 'F')},
                          {T("a", 60000, 10000), T("b", 61000, 10000), T("far", 0, -99000),
                           T("out", 100500, 0), T("near", 115000, 0)});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    // Targets: 0 "g", 1 "a", 2 "b", 3 "far", 4 "out", 5 "near".
    Place(1, 1, 60000, 10000);       // a: and b beside it (buttons collide)
    Place(2, 2, 61000, 10000);
    Place(3, 1, 60000, 10000);       // the same target as pivot 2
    Place(5, 0, 0, 0);               // guide target on a program fibre
    // Index 17 is past the six targets, giving the invalid-index fault for fibre 7.
    ConfigSetFibrePos(6, 1, 1, 0.0, 17, 1);  // no such target
    Place(39, 4, 100500, 0);         // beyond the field edge
    Place(0, 5, 115000, 0);          // behind its park (at 110000 in)
    Place(20, 3, 0, -99000, 0.0);    // too far and at a wide pivot angle
    const auto texts = Check(reports, 1, &s);
    EXPECT_EQ(s, CONFIG__INVAL_CONFIG);
    auto has = [&](const std::string &t) {
        return std::find(texts.begin(), texts.end(), t) != texts.end();
    };
    EXPECT_TRUE(has("Fibre 2 and fibre 4 allocated to same target"));
    EXPECT_TRUE(has("Fibre 6 allocated to an incompatible target"));
    EXPECT_TRUE(has("Fibre type was 1, target type 70, target spect 0"));
    EXPECT_TRUE(has("Invalid target index (17) for allocated fibre (7)"));
    EXPECT_TRUE(has("Button/button collision detected in target field (but=2,3)"));
    EXPECT_TRUE(has("Button/fibre collision in target field (but=3,fib=2)"));
    EXPECT_TRUE(has("Button outside usable field plate area and not parked (piv=40)"));
    EXPECT_TRUE(has("Attempt to allocate fibre behind park position (piv=1)"));
    EXPECT_TRUE(has("Maximum fibre length exceeded in target field (piv=21)"));
    EXPECT_TRUE(has("Out or range pivot/fibre angle (pivot) detected in target field (piv=21,ang=39.523)"));
    // The whole list, order and summary included, must match the plain check with tolerances.
    EXPECT_EQ(texts, PlainCheck(e.inst(), 1));
    Delete(c);
}

// Parks may collide here, so the first check also proves the park positions alone raise no fault.
TEST(AllocCheck, CleanConfigurationPassesAndLimitsStay)
{
    Reports reports;
    InstrumentOptions o;
    o.parkMayCollide = 1;
    Engine e(o);
    CaskIdType c = Config({}, {T("a", 60000, 10000)});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    const double piv = GantryGetMaxPivAng(e.inst());
    const uint32_t but = GantryGetButClear(e.inst());
    EXPECT_TRUE(Check(reports, 1, &s).empty());  // nothing allocated, parks apart
    Place(1, 0, 60000, 10000);
    EXPECT_TRUE(Check(reports, 0, &s).empty());
    EXPECT_EQ(s, 0);
    // Limits read before the checks must be unchanged after both, with and without tolerances.
    EXPECT_EQ(GantryGetMaxPivAng(e.inst()), piv);
    EXPECT_EQ(GantryGetButClear(e.inst()), but);
    Delete(c);
}

// 16.5 degrees lies between the engine's 15.5 and the positioner's 17.19, so only the check
// without tolerances faults.
TEST(AllocCheck, EngineLimitsAreTighterThanThePositioners)
{
    Reports reports;
    Engine e;  // pivot angle: positioner 17.19 degrees, engine 15.5
    CaskIdType c = Config({T("a", 0, 0, 'F')}, {});  // pivot 1 is a guide fibre
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    // Pivot 1 at (120000, 0) towards a point 16.5 degrees off the radial line.
    const double a = 16.5 * DEG;
    // Pivot 1 sits at (120000, 0); a 60000-long fibre at 16.5 degrees ends about (62470, 17040).
    const int32_t x = static_cast<int32_t>(120000 - 60000 * std::cos(a));
    const int32_t y = static_cast<int32_t>(60000 * std::sin(a));
    ConfigSetFibrePos(0, x, y, ConfigButtonTheta(ConfigThetaFib(120000, 0, x, y)), 0, 1);
    EXPECT_TRUE(Check(reports, 1, &s).empty());
    EXPECT_EQ(s, 0);
    const auto texts = Check(reports, 0, &s);
    EXPECT_EQ(s, CONFIG__INVAL_CONFIG);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].substr(0, 62), "Out or range pivot/fibre angle (pivot) detected in target fiel");
    // One fault plus the summary makes exactly two texts.
    EXPECT_EQ(texts[1], "Target field configuration is INVALID - 1 error(s) detected");
    Delete(c);
}

TEST(AllocCheck, ProgressAndCancel)
{
    Reports reports;
    Engine e;
    CaskIdType c = Config({}, {T("a", 60000, 10000)});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    Progress p;
    Check(reports, 1, &s, &p);
    ASSERT_EQ(s, 0);
    // 40 pivots: every 4th, in passes 1, 2, 3, 5 and 6.
    ASSERT_EQ(p.calls.size(), 50u);
    EXPECT_EQ(p.calls[0], std::make_pair(std::string("Checking for duplicate and inconsistent allocations"), 0));
    EXPECT_EQ(p.calls[9].second, 90);
    EXPECT_EQ(p.calls[10].first, "Checking for button/button collisions");
    EXPECT_EQ(p.calls[20].first, "Checking for button/fibre collisions");
    EXPECT_EQ(p.calls[30].first, "Checking for button/screw collisions");
    EXPECT_EQ(p.calls[40].first, "Checking fibre extensions, fibre and button angles");

    // Cancel in pass 2 after a fault in pass 1: the limits come back and the
    // faults found make the result.
    Place(1, 0, 60000, 10000);
    Place(2, 0, 60000, 10000);
    const double piv = GantryGetMaxPivAng(e.inst());
    const uint32_t fib = GantryGetFibClear(e.inst());
    Progress cancel;
    // Index 10 is the first call of pass 2, so 11 calls are made before the check stops.
    cancel.cancelAt = 10;  // the first of pass 2
    const auto texts = Check(reports, 1, &s, &cancel);
    // The fault found in pass 1 outranks the cancel: the status is INVAL_CONFIG and the summary
    // counts that one fault.
    EXPECT_EQ(s, CONFIG__INVAL_CONFIG);
    EXPECT_EQ(cancel.calls.size(), 11u);
    EXPECT_EQ(texts, (std::vector<std::string>{"Fibre 2 and fibre 3 allocated to same target",
                                               "Target field configuration is INVALID - 1 error(s) detected"}));
    EXPECT_EQ(e.infos.texts, std::vector<std::string>{"Cancel request received"});
    EXPECT_EQ(GantryGetMaxPivAng(e.inst()), piv);
    EXPECT_EQ(GantryGetFibClear(e.inst()), fib);
    // Without faults a cancel is just that.
    ConfigSetFibrePos(2, 0, 0, 0.0, 0, 0);
    Progress first;
    first.cancelAt = 0;
    s = 0;
    Check(reports, 1, &s, &first);
    EXPECT_EQ(s, CONFIG__CANCELLED);
    Delete(c);
}

// A report routine that runs other engine operations, as a script's
// progress procedure may: they are refused, and the check goes on.
TEST(AllocCheck, OperationsDuringACheckAreRefused)
{
    Reports reports;
    Engine e;
    CaskIdType c = Config({}, {T("a", 60000, 10000)});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    Place(1, 0, 60000, 10000);
    struct Probe {
        CaskIdType config;
        GantryType inst;
        CaskIdType constants;
        std::vector<StatusType> got;
        static int Fn(void *arg, char, const char *, int, int, int, int32_t, int32_t, double, double)
        {
            auto *p = static_cast<Probe *>(arg);
            // Only the first progress call tries the operations; later calls just continue.
            if (!p->got.empty()) return 0;
            StatusType a = 0, b = 0, c = 0, d = 0, f = 0;
            ConfigSetTargets(nullptr, p->config, 0, nullptr, nullptr, &a);
            ConfigInitialise(p->inst, p->constants, nullptr, nullptr, &b);
            ConfigFieldCheck(nullptr, nullptr, 1, &c);
            ConfigSetParameter("Button clearance (100 to 10000 microns) (expert)", "200", &d);
            ConfigClose(&f);
            p->got = {a, b, c, d, f};
            return 0;
        }
    } probe{c, e.inst(), e.constants, {}};
    ConfigEngineType before = ConfigCurrent();
    ConfigFieldCheck(Probe::Fn, &probe, 1, &s);
    EXPECT_EQ(s, 0);
    // All five operations, including a nested check, answer CONFIG__BUSY while a check runs.
    EXPECT_EQ(probe.got, std::vector<StatusType>(5, CONFIG__BUSY));
    EXPECT_EQ(ConfigCurrent(), before);
    EXPECT_EQ(ConfigNumberTargets(), 1);
    // The refused clearance setting left the instrument's own value, 100.
    EXPECT_EQ(GantryGetButClear(e.inst()), 100u);  // the instrument's own
    // Afterwards they work again.
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    EXPECT_EQ(s, 0);
    Delete(c);
}

// The fast check against the plain one on seeded configurations: dense,
// with duplicates, broken fibres, bad indices, parks that may collide and
// buttons whose fibre leaves behind the centre.
TEST(AllocCheck, SameFaultsAsThePlainCheckOnSeededConfigurations)
{
    Reports reports;
    int configurations = 0, faults = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        InstrumentOptions o;
        // Each seed draws 30 to 79 pivots, parks that may collide or not, and a virtual pivot
        // offset of 800 or 0.
        o.pivots = 30 + rng() % 50;
        o.parkMayCollide = rng() % 2;
        o.virPivOffset = (rng() % 2) ? 800.0 : 0.0;
        Instrument inst(o);
        CaskIdType cons = Struct(0, "constants");
        PlateLayout l = Circle(o.pivots);
        // About one plate entry in 12 is marked out of use.
        for (auto &u : l.inUse) u = (rng() % 12) ? 1 : 0;
        AddPlate(cons, 0, l);
        AddPlate(cons, 1, Circle(o.pivots, -1));
        Infos infos;
        StatusType s = 0;
        ConfigInitialise(inst.inst, cons, Infos::Out, &infos, &s);
        ASSERT_EQ(s, 0);
        std::vector<Target> ts;
        std::uniform_real_distribution<double> pos(-112000, 112000);
        const int nt = 20 + static_cast<int>(rng() % 60);
        for (int k = 0; k < nt; ++k)
            ts.push_back(T("t", static_cast<int32_t>(pos(rng)), static_cast<int32_t>(pos(rng)),
                           rng() % 8 ? 'P' : 'F'));
        CaskIdType c = Config({}, ts);
        ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
        ASSERT_EQ(s, 0);
        std::uniform_real_distribution<double> twist(-0.4, 0.4);
        for (unsigned i = 0; i < o.pivots; ++i) {
            // A third of pivots stay unplaced; about 1 in 40 of the placed ones get index nt + 2,
            // out of range, while sitting on target 0's position.
            if (rng() % 3 == 0) continue;
            int k = static_cast<int>(rng() % nt);
            if (rng() % 40 == 0) k = nt + 2;
            const Target &t = ts[static_cast<size_t>(k < nt ? k : 0)];
            Place(static_cast<int>(i), k, t.x, t.y, twist(rng));
        }
        // Both tolerance settings are compared on each configuration, so 60 seeds give 120
        // comparisons.
        for (int tol = 0; tol <= 1; ++tol) {
            s = 0;
            const auto fast = Check(reports, tol, &s);
            const auto plain = PlainCheck(inst.inst, tol);
            ASSERT_EQ(fast, plain) << "seed " << seed << " tolerances " << tol;
            // The status must be INVAL_CONFIG exactly when the plain check found something.
            EXPECT_EQ(s, plain.empty() ? 0 : CONFIG__INVAL_CONFIG);
            faults += static_cast<int>(plain.size());
            ++configurations;
        }
        s = 0;
        ConfigClose(&s);
        Delete(c);
        Delete(cons);
    }
    EXPECT_EQ(configurations, 120);
    // More than 1000 fault lines over 120 runs show the comparison covers real faults.
    EXPECT_GT(faults, 1000);  // the configurations are not trivially clean
}
