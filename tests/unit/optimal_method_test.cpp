// The optimal method against an exhaustive search: on small fields every
// assignment of fibres to the targets the engine's checks allow is tried,
// and the method must reach the best count at each priority in turn (at
// every priority never fewer targets of it or higher than the default
// method placed), with a valid allocation, the
// same one every run, and its allocation reports agreeing with the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

const char *const Optimal = "Optimal (priority-lexicographic)";

void SelectMethod(const char *name)
{
    unsigned n = 0;
    StatusType s = 0;
    ConfigNumMethods(&n, &s);
    for (unsigned k = 0; k < n; ++k) {
        char text[CONFIG_METHOD_NAME_LEN] = "";
        ConfigGetMethodName(static_cast<int>(k), sizeof text, text, &s);
        if (std::strcmp(text, name) == 0) {
            ConfigSelectMethod(static_cast<int>(k), &s);
            ASSERT_EQ(s, 0);
            return;
        }
    }
    FAIL() << "no method " << name;
}

// Program targets allocated per priority, 9 first.
std::vector<int> Levels()
{
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    // Index 0 counts priority 9 and index 8 counts priority 1, so a priority-7 target adds to
    // n[2].
    std::vector<int> n(9, 0);
    for (int i = 0; i < info->NumberPivots; ++i) {
        const CONFIG_AllocInfo &a = info->AllocInfo[i];
        // Unallocated pivots are skipped, and so are targets that ConfigIsProgramTarget rejects.
        // Priorities outside 1 to 9 fall through uncounted.
        if (a.State != CONFIG_ALLOCATED || !ConfigIsProgramTarget(info, a.TargetIndex)) continue;
        const int p = info->TargetInfo[a.TargetIndex].Priority;
        if (p >= 1 && p <= 9) ++n[static_cast<size_t>(9 - p)];
    }
    return n;
}

// The targets of each priority or higher (9 first).
std::vector<int> AtLeast(const std::vector<int> &n)
{
    std::vector<int> c(n.size());
    int sum = 0;
    // The sum is updated first and then stored, so c[k] counts targets of priority 9-k or higher.
    // For example, n = {1, 0, 2, ...} gives c = {1, 1, 3, ...}.
    for (size_t k = 0; k < n.size(); ++k) c[k] = sum += n[k];
    return c;
}

// The exhaustive search: the lexicographically best per-priority counts
// (9 first) over every valid assignment that places, at every priority, at
// least as many targets of that priority or higher as floor does.
std::vector<int> Oracle(const std::vector<int> &floor)
{
    auto *info = const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo());
    // A pivot-target pairing that passed every single-fibre check, with the button angle the
    // collision tests use for it.
    struct Cand {
        int pivot, target;
        double theta;
    };
    const int np = info->NumberPivots, nt = info->NumberTargets;
    std::vector<std::vector<Cand>> cands(static_cast<size_t>(np));
    for (int i = 0; i < np; ++i) {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        // A broken fibre gets no candidates, so the search can only leave its pivot empty.
        if (info->FibreIsBroken(info, p.FibreType)) continue;
        const double park = std::hypot(double(p.ParkX) - p.X, double(p.ParkY) - p.Y);
        for (int j = 0; j < nt; ++j) {
            const CONFIG_TargetInfo &t = info->TargetInfo[j];
            const double d = std::hypot(double(t.X) - p.X, double(t.Y) - p.Y);
            // A target is a candidate only if it lies strictly farther from the pivot than the
            // park position and strictly nearer than the fibre length. Targets of priority 100 are
            // left out.
            if (t.Priority == 100 || !(d < p.FibreLength && d > park)) continue;
            if (!info->FibreTargetCompatible(info, t.Type, t.Spect, p.FibreType)) continue;
            const double fib = ConfigThetaFib(p.X, p.Y, t.X, t.Y);
            double alpha = 0;
            // The candidate is rejected when CheckAlpha refuses the fibre angle relative to the
            // pivot's theta, or when ColInvPos flags the button position. The adjacent-park test
            // runs only when parks may collide.
            if (!info->CheckAlpha(info, fib, p.Theta, &alpha)) continue;
            const double theta = ConfigButtonTheta(fib);
            if (info->ColInvPos(info, t.X, t.Y, theta)) continue;
            if (info->ParkMayCollide(info) && info->AdjPark(info, i, t.X, t.Y, theta)) continue;
            cands[static_cast<size_t>(i)].push_back({i, j, theta});
        }
    }
    // Tests two chosen candidates against each other, each button at its target and angle with its
    // fibre running back to its own pivot.
    auto collide = [&](const Cand &a, const Cand &b) {
        const CONFIG_PivotInfo &pa = info->PivotInfo[a.pivot], &pb = info->PivotInfo[b.pivot];
        const CONFIG_TargetInfo &ta = info->TargetInfo[a.target], &tb = info->TargetInfo[b.target];
        return info->Collision(info, ta.X, ta.Y, a.theta, pa.X, pa.Y, tb.X, tb.Y, b.theta, pb.X, pb.Y) != 0;
    };
    // Tests a chosen button against pivot k's parked fibre. This can count only when parks may
    // collide and the fibre really exists.
    auto parked = [&](int k, const Cand &a) {
        const CONFIG_PivotInfo &pk = info->PivotInfo[k], &pa = info->PivotInfo[a.pivot];
        const CONFIG_TargetInfo &ta = info->TargetInfo[a.target];
        return info->ParkMayCollide(info) && info->FibreReallyExists(info, k) &&
               info->Collision(info, ta.X, ta.Y, a.theta, pa.X, pa.Y, pk.ParkX, pk.ParkY, pk.Theta, pk.X, pk.Y) != 0;
    };
    std::vector<int> best;
    std::vector<Cand> chosen;
    std::vector<char> used(static_cast<size_t>(nt), 0);
    // used stops two fibres taking one target. on holds each pivot's target, or -1 when empty, for
    // the parked-fibre test at the leaf.
    std::vector<int> on(static_cast<size_t>(np), -1);
    // Depth-first over pivots in index order. Each pivot is first left empty, then given each
    // candidate whose target is free and which collides with nothing already chosen. The cost
    // grows exponentially with pivots and candidates, so only small fields are searched.
    std::function<void(int)> search = [&](int i) {
        if (i == np) {
            // At a full assignment, any chosen button that meets the parked fibre of an empty
            // pivot makes the assignment invalid.
            for (const Cand &a : chosen)
                for (int k = 0; k < np; ++k)
                    if (on[static_cast<size_t>(k)] < 0 && parked(k, a)) return;
            std::vector<int> n(9, 0);
            for (const Cand &a : chosen)
                if (ConfigIsProgramTarget(info, a.target)) ++n[static_cast<size_t>(9 - info->TargetInfo[a.target].Priority)];
            const std::vector<int> c = AtLeast(n), f = AtLeast(floor);
            // The floor is compared cumulatively. For example, cumulative floor {1, 1, 3} against
            // counts {2, 2, 2} fails at k = 2, because 2 < 3.
            for (size_t k = 0; k < 9; ++k)
                if (c[k] < f[k]) return;
            // std::vector's operator> compares lexicographically, so more priority-9 targets win
            // outright before priority 8 is looked at. For example, {1, 0, ...} beats {0, 5, ...}.
            if (best.empty() || n > best) best = n;
            return;
        }
        search(i + 1);
        for (const Cand &c : cands[static_cast<size_t>(i)]) {
            if (used[static_cast<size_t>(c.target)]) continue;
            bool ok = true;
            for (const Cand &a : chosen) ok = ok && !collide(a, c);
            if (!ok) continue;
            // State is set before the recursion and undone in reverse after it, so each sibling
            // candidate sees the same used, on and chosen.
            used[static_cast<size_t>(c.target)] = 1;
            on[static_cast<size_t>(i)] = c.target;
            chosen.push_back(c);
            search(i + 1);
            chosen.pop_back();
            on[static_cast<size_t>(i)] = -1;
            used[static_cast<size_t>(c.target)] = 0;
        }
    };
    search(0);
    // This stays empty if no assignment reaches the floor.
    return best;
}

// A field of n program targets of priorities 1 to 9 in a disc of radius r
// about the plate centre, where every fibre's path crosses the others'.
std::vector<Target> Cluster(unsigned seed, int n, double r)
{
    // The generator is seeded, so one seed always yields the same field.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Target> ts;
    for (int k = 0; k < n; ++k) {
        // Taking the square root of a uniform value spreads the points evenly over the disc's area
        // rather than bunching them at the centre.
        const double rr = r * std::sqrt(u(rng)), a = 2 * M_PI * u(rng);
        Target t = T(("t" + std::to_string(k)).c_str(), static_cast<int32_t>(rr * std::cos(a)),
                     static_cast<int32_t>(rr * std::sin(a)));
        t.priority = static_cast<int16_t>(1 + rng() % 9);
        ts.push_back(t);
    }
    return ts;
}

// One (State, TargetIndex) row per pivot. Equality compares every row, so two snapshots match only
// if the allocations are identical.
struct Table {
    std::vector<std::pair<int, int>> rows;  // per pivot: state, target
    bool operator==(const Table &o) const { return rows == o.rows; }
};
Table Snapshot()
{
    Table t;
    for (int i = 0; i < ConfigNumberPivots(0); ++i)
        t.rows.emplace_back(ConfigAllocations(0)[i].State, ConfigAllocations(0)[i].TargetIndex);
    return t;
}

TEST(OptimalMethod, ReachesTheExhaustiveOptimumAtEveryPriority)
{
    struct Case {
        unsigned seed;
        int targets;
        double radius;
        unsigned parkMayCollide;
        double virPivOffset;
    } cases[] = {{1, 10, 20000, 0, 0}, {2, 11, 30000, 0, 0}, {3, 10, 15000, 0, 0},
                 {4, 10, 25000, 1, 500}, {5, 9, 40000, 1, 500}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        InstrumentOptions o = MethodEngine::Options(8, 100000);
        o.parkMayCollide = c.parkMayCollide;
        o.virPivOffset = c.virPivOffset;
        MethodEngine engine(o, {});
        Reports reports;
        const std::vector<Target> field = Cluster(c.seed, c.targets, c.radius);
        SetField({}, field);
        // The default method runs first on the same field, and its per-priority counts become the
        // floor. Stdout stays captured until after the optimal run. A second capture may start
        // only once this one is released.
        Recorder first;
        testing::internal::CaptureStdout();
        first.go(&reports);
        ASSERT_EQ(first.status, 0);
        const std::vector<int> floor = Levels();

        // The field is set again after selecting the method, so the optimal method starts from the
        // same targets.
        SelectMethod(Optimal);
        SetField({}, field);
        Recorder run;
        run.go(&reports);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(run.status, 0);
        const std::vector<int> got = Levels();
        const Table table = Snapshot();
        EXPECT_EQ(got, Oracle(floor));
        for (size_t k = 0; k < 9; ++k) EXPECT_GE(AtLeast(got)[k], AtLeast(floor)[k]) << "priority " << 9 - k;

        // Valid under the engine's own check.
        StatusType s = 0;
        ConfigFieldCheck(nullptr, nullptr, 0, &s);
        EXPECT_EQ(s, 0);
        // The allocation reports, replayed, give the table.
        std::map<int, int> last;
        for (const auto &[pivot, index] : run.allocated) last[pivot] = index;
        for (int i = 0; i < ConfigNumberPivots(0); ++i) {
            const CONFIG_AllocInfo &a = ConfigAllocations(0)[i];
            const auto it = last.find(i);
            const int reported = it == last.end() ? -1 : it->second;
            EXPECT_EQ(reported, a.State == CONFIG_ALLOCATED ? ConfigTargets()[a.TargetIndex].OriginalIndex : -1) << i;
        }
        // The solver proved every level.
        ConfigOptimalReport report;
        ASSERT_TRUE(ConfigOptimalLastRun(&report));
        EXPECT_TRUE(report.ran && report.complete && !report.fellBack);
        // Every level must be proven, its found count must match the table, and its starting count
        // must be the default method's.
        for (const ConfigOptimalLevel &l : report.levels) {
            EXPECT_TRUE(l.proven) << l.priority;
            EXPECT_EQ(l.found, got[static_cast<size_t>(9 - l.priority)]);
            EXPECT_EQ(l.start, floor[static_cast<size_t>(9 - l.priority)]);
        }
        // The same allocation again.
        SetField({}, field);
        Recorder again;
        testing::internal::CaptureStdout();
        again.go(&reports);
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(Snapshot() == table);
    }
}

// With programs far smaller than the field, the method works through
// neighbourhoods: still valid, never below the default method at any
// priority counted cumulatively, never beyond the exhaustive optimum, the
// same every run, and not reported as proven beyond what the bound allows.
TEST(OptimalMethod, NeighbourhoodsStayValidAndNeverWorse)
{
    struct Case {
        unsigned seed;
        int targets;
        double radius;
    } cases[] = {{1, 10, 20000}, {2, 11, 30000}, {3, 10, 15000}, {6, 12, 15000}, {7, 12, 10000}};
    int gained = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        MethodEngine engine(MethodEngine::Options(8, 100000), {});
        Reports reports;
        const std::vector<Target> field = Cluster(c.seed, c.targets, c.radius);
        SetField({}, field);
        Recorder first;
        testing::internal::CaptureStdout();
        first.go(&reports);
        const std::vector<int> floor = Levels();

        SelectMethod(Optimal);
        StatusType s = 0;
        // A limit of ten candidates per program makes the method work through neighbourhoods
        // instead of one whole model. That is why the report below is not complete.
        ConfigSetParameter("Candidates per program (expert)", "10", &s);
        ASSERT_EQ(s, 0);
        SetField({}, field);
        Recorder run;
        run.go(&reports);
        ASSERT_EQ(run.status, 0);
        const std::vector<int> got = Levels();
        const Table table = Snapshot();
        for (size_t k = 0; k < 9; ++k) EXPECT_GE(AtLeast(got)[k], AtLeast(floor)[k]) << "priority " << 9 - k;
        // This is a lexicographic comparison, so the result may fall short of the exhaustive
        // optimum but never exceed it.
        EXPECT_LE(got, Oracle(floor));
        // Counts the cases where the method beat the default method lexicographically.
        gained += got > floor;
        ConfigFieldCheck(nullptr, nullptr, 0, &s);
        EXPECT_EQ(s, 0);
        ConfigOptimalReport report;
        ASSERT_TRUE(ConfigOptimalLastRun(&report));
        EXPECT_TRUE(report.ran && !report.complete && !report.fellBack);
        for (const ConfigOptimalLevel &l : report.levels) {
            EXPECT_EQ(l.found, got[static_cast<size_t>(9 - l.priority)]);
            EXPECT_GE(l.bound, l.found);
            // A level counts as proven exactly when the found count reaches the bound.
            EXPECT_EQ(l.proven, l.found == l.bound);
        }
        SetField({}, field);
        Recorder again;
        again.go(&reports);
        // This releases the capture begun before the default run, which spans all three runs of
        // the case.
        testing::internal::GetCapturedStdout();
        EXPECT_TRUE(Snapshot() == table);
    }
    // The neighbourhoods do find better allocations on these crowded fields.
    EXPECT_GT(gained, 0);
}

// A cancel while optimising keeps the default method's allocation, valid
// and as reported.
TEST(OptimalMethod, CancelKeepsTheDefaultAllocation)
{
    MethodEngine engine(8);
    Reports reports;
    const std::vector<Target> field = Cluster(3, 10, 15000);
    SetField({}, field);
    Recorder base;
    testing::internal::CaptureStdout();
    base.go(&reports);
    const Table start = Snapshot();
    SelectMethod(Optimal);
    SetField({}, field);
    // Only the static Report is used, with arg pointing at the int counter, not at a Recorder. The
    // first "Optimising" progress report raises the count to 1 and returns it, which is nonzero,
    // and every other report returns 0.
    struct Cancel : Recorder {
        static int Report(void *arg, char type, const char *text, int, int, int, int32_t, int32_t, double, double)
        {
            return type == 'P' && std::strncmp(text, "Optimising", 10) == 0 ? (*static_cast<int *>(arg) += 1) : 0;
        }
    };
    int asked = 0;
    StatusType s = 0;
    ConfigAllocate(Cancel::Report, &asked, nullptr, nullptr, &s);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(s, 0);  // a cancel is flushed
    // Exactly one optimising report shows that the cancel was taken at once.
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(Snapshot() == start);
    ConfigOptimalReport report;
    // A cancelled run leaves no optimal report to read.
    EXPECT_FALSE(ConfigOptimalLastRun(&report));
}

TEST(OptimalMethod, ParametersThroughTheEngine)
{
    MethodEngine engine(8);
    SelectMethod(Optimal);
    Reports reports;
    // The optimal method exposes seven parameters.
    EXPECT_EQ(ConfigNumberParameters(), 7);
    // After a rejected value, the time limit reads back as the 20 set before each case. The
    // unknown name has no value to read, so its after is null.
    struct {
        const char *name, *value;
        StatusType status;
        const char *after;
    } cases[] = {{"Time limit (seconds)", "2.5", 0, "2.500000"},
                 {"Time limit (seconds)", "-30", CONFIG__PARM_OUT_RANGE, "20.000000"},
                 {"Time limit (seconds)", "many", CONFIG__INVAL_PARM_VALUE, "20.000000"},
                 {"Candidates per fibre (expert)", "12", 0, "12"},
                 {"Target selection", "by hardest target", CONFIG__INVAL_PARM_NAME, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.value);
        StatusType s = 0;
        // Each case starts from a limit of 20, so an after of 20 shows that a rejected value left
        // the setting unchanged.
        ConfigSetParameter("Time limit (seconds)", "20", &s);
        ConfigSetParameter(c.name, c.value, &s);
        EXPECT_EQ(s, c.status);
        // The error status is cleared, and pending reports are taken, so that the read-back and
        // the next case start clean.
        if (s) WoeAnnul(&s);
        reports.take();
        if (!c.after) continue;
        char buffer[40] = "";
        ConfigGetParameter(c.name, buffer, sizeof buffer, &s);
        EXPECT_STREQ(buffer, c.after);
    }
}

}  // namespace
