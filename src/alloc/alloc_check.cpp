// The validity check of a configuration: six passes over the pivots of the
// current plate that count and report every fault.
//
// The pair passes (button/button, button/fibre) ask the instrument only
// about pairs whose bounding boxes can overlap: buttons sorted by x are
// searched within the box reach (GantryGetMaxButSize on each side, plus a
// micron of slack for the truncation the instrument layer applies), and the
// instrument's own box test decides the rest.  The faults found, and the
// order in which they are reported, are those of the plain pass over every
// pair i < j; the tests hold a plain version to prove it.
#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "alloc/alloc_internal.h"

namespace {

// A button taking part in the pair passes.
struct Button {
    // Index of the button's pivot in the plate tables; hits, their order and the numbers reported
    // use it, not the place in the sorted list.
    int pivot;
    // Where the button is tested: its allocated position, or its park position when it is
    // unallocated and parked buttons may collide.
    int32_t x, y;
    double theta;
    // Filled by GantryGetVirtPiv from x, y and theta; when it is not finite, Pass3 searches every
    // button for this fibre instead of a box.
    double vx, vy;  // its virtual pivot
    // Copied from the pivot table; with vx, vy it gives the two ends of the fibre segment that
    // Pass3 tests.
    int32_t px, py; // its pivot
};

// Shared state of one check run: every pass adds to faults, and a cancel seen in progress sets
// cancelled so Config__fieldCheck skips the passes still to come.
struct Check {
    ConfigEngineStruct *e;
    CONFIG_ReportFunction report;
    void *reportArg;
    StatusType *status;
    // Number of pivots of the current plate; interval is n / 10 but at least 1, so with n = 400
    // progress is reported at every 40th pivot of a pass.
    int n = 0;
    int interval = 1;
    int faults = 0;
    bool cancelled = false;

    // Progress at pivot i of a pass; false when the run was cancelled.
    bool progress(int i, const char *text)
    {
        // With no report routine, or between intervals, the pass goes on; at i = 0 a report is
        // made whenever a routine is given.
        if (!report || i % interval != 0) return true;
        // Share of the pass done before pivot i: n = 400 and i = 200 give 50.
        const float percent = static_cast<float>(i) / static_cast<float>(n) * 100.0f;
        // A zero return lets the pass go on; any other value is taken as a cancel request.
        if (report(reportArg, 'P', text, 0, 0, 0, 0, 0, 0.0, percent) == 0) return true;
        if (e->info.InfoRoutine) e->info.InfoRoutine(e->info.InfoArgument, "Cancel request received");
        *status = CONFIG__CANCELLED;
        // With cancelled set, each remaining pass is skipped and a running pass returns at once.
        cancelled = true;
        return false;
    }
};

// Indexed by pass number minus one; Pass4 never reports progress, so its entry is empty.
const char *const PassText[] = {
    "Checking for duplicate and inconsistent allocations",
    "Checking for button/button collisions",
    "Checking for button/fibre collisions",
    "",
    "Checking for button/screw collisions",
    "Checking fibre extensions, fibre and button angles"};

// For each allocated pivot: a broken fibre, a target index outside the target table, a target
// whose type and spect the fibre type cannot take, and every later allocated pivot with the same
// target index.
void Pass1(Check &c)
{
    const Config__Plate &plate = c.e->plate();
    const int nt = static_cast<int>(c.e->targets.size());
    GantryType inst = c.e->inst;
    StatusType *status = c.status;
    for (int i = 0; i < c.n; ++i) {
        if (!c.progress(i, PassText[0])) return;
        const CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
        if (a.State != CONFIG_ALLOCATED) continue;
        const int type = plate.pivots[static_cast<size_t>(i)].FibreType;
        if (GantryIsFibreBroken(inst, type)) {
            WoeRep(0, status, "Broken fibre %d is allocated\n", i + 1);
            ++c.faults;
        }
        // The target table is read only after this range check: with 20 targets, index 20 is
        // reported here and no compatibility test follows.
        if (a.TargetIndex < 0 || a.TargetIndex >= nt) {
            WoeRep(0, status, "Invalid target index (%d) for allocated fibre (%d)", a.TargetIndex,
                   i + 1);
            ++c.faults;
        } else {
            const CONFIG_TargetInfo &t = c.e->targets[static_cast<size_t>(a.TargetIndex)];
            if (!GantryTargetPivotCompatible(inst, t.Type, t.Spect, type)) {
                WoeRep(0, status, "Fibre %d allocated to an incompatible target", i + 1);
                WoeRep(0, status, "Fibre type was %d, target type %d, target spect %d", type,
                       static_cast<int>(t.Type), static_cast<int>(t.Spect));
                ++c.faults;
            }
        }
        // Only later pivots are searched, so a pair sharing a target is reported once, under the
        // lower fibre; three fibres on one target give three reports.
        for (int j = i + 1; j < c.n; ++j) {
            const CONFIG_AllocInfo &b = plate.alloc[static_cast<size_t>(j)];
            if (b.State == CONFIG_ALLOCATED && b.TargetIndex == a.TargetIndex) {
                WoeRep(0, status, "Fibre %d and fibre %d allocated to same target", i + 1, j + 1);
                ++c.faults;
            }
        }
    }
}

// A fault of a pair pass: reported in the order of (first, second, which).
struct PairHit {
    // first and second are the pair's pivots in ascending order and which separates its two tests;
    // but and fib are the numbers printed.
    int first, second, which;
    int but, fib;
    // This key gives the order of the plain pass over pairs i < j, where button i against fibre j
    // comes before button j against fibre i.
    bool operator<(const PairHit &o) const
    {
        return std::tie(first, second, which) < std::tie(o.first, o.second, o.which);
    }
};

// Walks the pivots of a pair pass in order with progress, reporting the hits
// whose first pivot has been reached.
void ReportPairs(Check &c, int pass, std::vector<PairHit> &hits)
{
    // Sorting groups the hits by first pivot in ascending order, so one cursor k advances
    // alongside i.
    std::sort(hits.begin(), hits.end());
    size_t k = 0;
    for (int i = 0; i < c.n; ++i) {
        // Progress goes as in the plain pass; after a cancel, the hits of the pivots not yet
        // reached are neither reported nor counted.
        if (!c.progress(i, PassText[pass])) return;
        // Emits the hits whose first pivot is i; each is emitted once, as first is below n.
        for (; k < hits.size() && hits[k].first == i; ++k) {
            if (pass == 1)
                WoeRep(0, c.status,
                       "Button/button collision detected in target field (but=%d,%d)",
                       hits[k].but + 1, hits[k].fib + 1);
            else
                WoeRep(0, c.status, "Button/fibre collision in target field (but=%d,fib=%d)",
                       hits[k].but + 1, hits[k].fib + 1);
            ++c.faults;
        }
    }
}

// The participating buttons, sorted by x.
std::vector<Button> Participants(const ConfigEngineStruct *e)
{
    // The plate of e->Field, the same one plate() gives the passes.
    const Config__Plate &plate = e->plates[e->Field];
    GantryType inst = e->inst;
    const bool parkMayCollide = GantryParkMayCollide(inst) != 0;
    std::vector<Button> buttons;
    buttons.reserve(plate.pivots.size());
    for (size_t i = 0; i < plate.pivots.size(); ++i) {
        const CONFIG_PivotInfo &p = plate.pivots[i];
        const CONFIG_AllocInfo &a = plate.alloc[i];
        // px, py are the pivot; x, y and theta are set below or the button is skipped.
        Button b{static_cast<int>(i), 0, 0, 0.0, 0.0, 0.0, p.X, p.Y};
        // A button left out here takes part in neither pair pass: an unallocated fibre counts only
        // at its park position, only when parked buttons may collide and the fibre exists.
        if (a.State == CONFIG_ALLOCATED) {
            b.x = a.X;
            b.y = a.Y;
            b.theta = a.Theta;
        } else if (parkMayCollide && GantryFibreReallyExists(inst, p.FibreType)) {
            b.x = p.ParkX;
            b.y = p.ParkY;
            b.theta = p.Theta;
        } else {
            continue;
        }
        // The virtual pivot depends on the chosen position and angle, so it is computed after
        // them.
        GantryGetVirtPiv(inst, b.x, b.y, b.theta, &b.vx, &b.vy);
        buttons.push_back(b);
    }
    // Sorting by x lets the pair passes bound their search by x; the order of equal x does not
    // matter, as hits are sorted before reporting.
    std::sort(buttons.begin(), buttons.end(),
              [](const Button &a, const Button &b) { return a.x < b.x; });
    return buttons;
}

// The buttons whose x lies in [lo, hi] (a range of the sorted list).
std::pair<size_t, size_t> XRange(const std::vector<Button> &buttons, double lo, double hi)
{
    // lower_bound finds the first x >= lo and upper_bound the first x > hi: x values 10, 20, 30
    // with lo 15 and hi 30 give {1, 3}.
    auto first = std::lower_bound(buttons.begin(), buttons.end(), lo,
                                  [](const Button &b, double v) { return b.x < v; });
    auto last = std::upper_bound(first, buttons.end(), hi,
                                 [](double v, const Button &b) { return v < b.x; });
    return {static_cast<size_t>(first - buttons.begin()), static_cast<size_t>(last - buttons.begin())};
}

// Tests each pair of participating buttons within reach in x and y once, with the lower pivot as
// the first button.
void Pass2(Check &c, const std::vector<Button> &buttons)
{
    GantryType inst = c.e->inst;
    // Two buttons can touch only when their centres are within twice the largest button size, plus
    // the slack; a size of 1000 gives reach 2002.
    const double reach = 2.0 * GantryGetMaxButSize(inst) + 2.0;
    std::vector<PairHit> hits;
    for (size_t k = 0; k < buttons.size(); ++k) {
        const Button &a = buttons[k];
        // The list is sorted by x, so the inner loop stops at the first button more than reach to
        // the right; buttons to the left were paired when they were a.
        for (size_t l = k + 1; l < buttons.size() && buttons[l].x - static_cast<double>(a.x) <= reach; ++l) {
            const Button &b = buttons[l];
            // y is not sorted, so a distant y skips only this pair.
            if (std::fabs(static_cast<double>(b.y) - a.y) > reach) continue;
            // Ordering the pair by pivot gives the instrument the argument order of the plain pass
            // i < j.
            const Button &lo = a.pivot < b.pivot ? a : b;
            const Button &hi = a.pivot < b.pivot ? b : a;
            if (GantryColButBut(inst, lo.x, lo.y, lo.theta, hi.x, hi.y, hi.theta))
                hits.push_back(PairHit{lo.pivot, hi.pivot, 0, lo.pivot, hi.pivot});
        }
    }
    ReportPairs(c, 1, hits);
}

// Each participating fibre, from virtual pivot to pivot, is tested against the buttons near the
// segment's box; the two directions of a pair are separate tests with separate hits.
void Pass3(Check &c, const std::vector<Button> &buttons)
{
    GantryType inst = c.e->inst;
    const double m = GantryGetMaxButSize(inst);
    const double reach = 2.0 * m + 2.0;
    std::vector<PairHit> hits;
    for (const Button &f : buttons) {  // the fibre of f against every button near it
        // A non-finite virtual pivot gives no usable box, so every button is searched and the y
        // test below is skipped.
        const bool finite = std::isfinite(f.vx) && std::isfinite(f.vy);
        // The segment's box grown by reach on each side: vx 5000, px 8000 and reach 2002 give x
        // from 2998 to 10002.
        const double x1 = std::min(f.vx, static_cast<double>(f.px)) - reach;
        const double x2 = std::max(f.vx, static_cast<double>(f.px)) + reach;
        const double y1 = std::min(f.vy, static_cast<double>(f.py)) - reach;
        const double y2 = std::max(f.vy, static_cast<double>(f.py)) + reach;
        const auto range = finite ? XRange(buttons, x1, x2) : std::make_pair(size_t{0}, buttons.size());
        for (size_t k = range.first; k < range.second; ++k) {
            const Button &b = buttons[k];
            // A fibre is not tested against its own button.
            if (b.pivot == f.pivot) continue;
            if (finite && (b.y < y1 || b.y > y2)) continue;
            if (!GantryColButFib(inst, b.x, b.y, b.theta, f.vx, f.vy, f.px, f.py)) continue;
            // Button b against fibre f is the first test of the pair when
            // b comes first, else the second.
            if (b.pivot < f.pivot)
                hits.push_back(PairHit{b.pivot, f.pivot, 0, b.pivot, f.pivot});
            else
                hits.push_back(PairHit{f.pivot, b.pivot, 1, b.pivot, f.pivot});
        }
    }
    ReportPairs(c, 2, hits);
}

// Runs only when parked buttons may collide, testing each allocated button against adjacent park
// positions through Config__adjPark.
void Pass4(Check &c)
{
    if (!GantryParkMayCollide(c.e->inst)) return;
    const Config__Plate &plate = c.e->plate();
    for (int i = 0; i < c.n; ++i) {
        const CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
        if (a.State != CONFIG_ALLOCATED) continue;
        if (Config__adjPark(c.e, i, a.X, a.Y, a.Theta)) {
            WoeRep(0, c.status, "Button collides with adjacent park position (but=%d)", i + 1);
            ++c.faults;
        }
    }
}

// Asks the instrument whether each allocated button stands in an invalid position on the current
// field.
void Pass5(Check &c)
{
    const Config__Plate &plate = c.e->plate();
    for (int i = 0; i < c.n; ++i) {
        if (!c.progress(i, PassText[4])) return;
        const CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
        if (a.State != CONFIG_ALLOCATED) continue;
        if (GantryColInvPos(c.e->inst, static_cast<unsigned>(c.e->Field), a.X, a.Y, a.Theta)) {
            WoeRep(0, c.status, "Button in Invalid position in target field (but=%d)", i + 1);
            ++c.faults;
        }
    }
}

// For each allocated pivot: fibre length, closeness to the pivot against the park position, button
// and pivot angles against the given limits, and position on the field.
void Pass6(Check &c, int tolerances, double pivLimit, double fibLimit)
{
    const Config__Plate &plate = c.e->plate();
    GantryType inst = c.e->inst;
    const bool fibAngVar = GantryGetFibAngVar(inst) != 0;
    for (int i = 0; i < c.n; ++i) {
        if (!c.progress(i, PassText[5])) return;
        const CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
        if (a.State != CONFIG_ALLOCATED) continue;
        const CONFIG_PivotInfo &p = plate.pivots[static_cast<size_t>(i)];
        // Pivot-to-button distance: a button 3000 right and 4000 up from its pivot gives 5000.
        const double allocLen = std::hypot(static_cast<double>(a.X) - p.X, static_cast<double>(a.Y) - p.Y);
        const double parkLen =
            std::hypot(static_cast<double>(p.ParkX) - p.X, static_cast<double>(p.ParkY) - p.Y);
        // With positioner tolerances 1000 more is allowed: a fibre length of 300000 allows 301000.
        const double limit = static_cast<double>(p.FibreLength) + (tolerances ? 1000.0 : 0.0);
        if (limit < allocLen) {
            WoeRep(0, c.status, "Maximum fibre length exceeded in target field (piv=%d)", i + 1);
            ++c.faults;
        }
        // A button nearer its pivot than its park position is reported.
        if (allocLen < parkLen) {
            WoeRep(0, c.status, "Attempt to allocate fibre behind park position (piv=%d)", i + 1);
            ++c.faults;
        }
        double vx = 0, vy = 0;
        GantryGetVirtPiv(inst, a.X, a.Y, a.Theta, &vx, &vy);
        // The fibre's direction from pivot to virtual pivot, with both offsets truncated to whole
        // units before the angle is taken.
        const double fibreAngle = ConfigAngle(std::trunc(vx - p.X), std::trunc(vy - p.Y));
        // Zero before reduction when the fibre points opposite to the angle; ConfigReduceAngle
        // brings the value into range before the limit test.
        const double butAng = ConfigReduceAngle(fibreAngle - a.Theta - CONFIG_PI);
        const double pivAng = ConfigReduceAngle(fibreAngle - p.Theta - CONFIG_PI);
        // The button angle is checked only when the instrument reports variable fibre angles; the
        // pivot angle is checked in every case.
        if (fibAngVar && butAng > fibLimit) {
            WoeRep(0, c.status,
                   "Out of range %s angle (button) detected in target field (piv=%d,ang=%.3f)",
                   "button/fibre", i + 1, butAng * 180.0 / CONFIG_PI);
            ++c.faults;
        }
        if (pivAng > pivLimit) {
            WoeRep(0, c.status,
                   "Out or range %s angle (pivot) detected in target field (piv=%d,ang=%.3f)",
                   "pivot/fibre", i + 1, pivAng * 180.0 / CONFIG_PI);
            ++c.faults;
        }
        if (!GantryOnField(inst, a.X, a.Y)) {
            WoeRep(0, c.status, "Button outside usable field plate area and not parked (piv=%d)",
                   i + 1);
            ++c.faults;
        }
    }
}

}  // namespace

// Runs the six passes in order on the current plate, stopping after a cancel; when any fault was
// counted, also before a cancel, the status becomes CONFIG__INVAL_CONFIG with a summary.
void Config__fieldCheck(ConfigEngineStruct *e, CONFIG_ReportFunction report, void *reportArg,
                        int positionerTolerances, StatusType *status)
{
    // With a status already set nothing runs and nothing is reported.
    if (*status) return;
    // The positioner's limits or the engine's working ones in the
    // instrument for the check; the instrument's own afterwards, also after
    // a cancel.
    const Config__Limits applied =
        positionerTolerances ? Config__positionerLimits(e) : Config__workingLimits(e);
    // Puts the chosen limits into the instrument and restores the previous ones when the function
    // returns, on every path.
    Config__LimitsScope limits(e->inst, applied);
    // The angle limits go to Pass6 by argument, while the clearances reach the instrument's tests
    // through the scope.
    const double pivLimit = applied.maxPivAng, fibLimit = applied.maxFibAng;

    Check c{e, report, reportArg, status};
    c.n = static_cast<int>(e->plate().pivots.size());
    // Integer division: 5 pivots give interval 1, 25 give 2.
    c.interval = std::max(1, c.n / 10);

    Pass1(c);
    if (!c.cancelled) {
        // Built once and shared by both pair passes, so both test the same positions.
        const std::vector<Button> buttons = Participants(e);
        Pass2(c, buttons);
        if (!c.cancelled) Pass3(c, buttons);
    }
    if (!c.cancelled) Pass4(c);
    if (!c.cancelled) Pass5(c);
    if (!c.cancelled) Pass6(c, positionerTolerances, pivLimit, fibLimit);

    if (c.faults > 0) {
        *status = CONFIG__INVAL_CONFIG;
        WoeRep(0, status, "Target field configuration is INVALID - %d error(s) detected", c.faults);
    }
}

// Refuses when the engine is not initialised or already busy, and marks it busy so report routines
// cannot change its tables during the check.
void ConfigFieldCheck(CONFIG_ReportFunction report, void *reportArg, int positionerTolerances,
                      StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    Config__BusyScope busy(e);
    Config__fieldCheck(e, report, reportArg, positionerTolerances, status);
}
