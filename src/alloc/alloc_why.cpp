// Why a target is free and why a fibre is idle: each pair (fibre, target)
// is taken through the engine's own checks in the order the default method
// codes a path, and the answer is the furthest stage any pair reached,
// with the fibres or targets that stopped there.  Everything is read from
// the engine's tables as they are now, so that a change by hand after a
// run (or no run at all) gives no stale answer.
//
// Units: microns and radians inside; millimetres and degrees in the texts.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "alloc/alloc_internal.h"
#include "alloc/method_internal.h"

namespace {

// How far one pair gets, in the order the default method codes a path.
enum Stage {
    STAGE_BROKEN,    // the fibre is broken (not in use on this plate)
    STAGE_TYPE,      // fibre type against target type or spectrograph
    STAGE_UNUSED,    // the fibre may not change (type not in use, or locked)
    STAGE_REACH,     // short of the target, or the target behind its park
    STAGE_ANGLE,     // beyond the pivot-angle limit
    STAGE_POSITION,  // forbidden button position, or a neighbour's park
    STAGE_OPEN       // the fibre could take the target were it free
};

struct Pair {
    Stage stage = STAGE_BROKEN;
    double shortBy = 0.0;  // STAGE_REACH: microns beyond the reach (or inside the park)
    bool behindPark = false;
    double alpha = 0.0;    // STAGE_ANGLE: the reduced pivot angle
    double theta = 0.0;    // STAGE_POSITION and STAGE_OPEN: the radial button angle
};

Pair Assess(ConfigEngineStruct *e, int i, int j)
{
    const Config__Plate &plate = e->plate();
    const CONFIG_PivotInfo &p = plate.pivots[static_cast<size_t>(i)];
    const CONFIG_TargetInfo &t = e->targets[static_cast<size_t>(j)];
    Pair r;
    if (GantryIsFibreBroken(e->inst, p.FibreType)) return r;
    r.stage = STAGE_TYPE;
    if (!GantryTargetPivotCompatible(e->inst, t.Type, t.Spect, p.FibreType)) return r;
    r.stage = STAGE_UNUSED;
    if (p.AllowAllocChange == 0) return r;
    r.stage = STAGE_REACH;
    // The reach test of the method's set-up, on exact squares.
    const ConfigMethod__Wide d2 = ConfigMethod__sq(int64_t(t.X) - p.X) + ConfigMethod__sq(int64_t(t.Y) - p.Y);
    const ConfigMethod__Wide park2 =
        ConfigMethod__sq(int64_t(p.ParkX) - p.X) + ConfigMethod__sq(int64_t(p.ParkY) - p.Y);
    const ConfigMethod__Wide len2 = ConfigMethod__sq(p.FibreLength);
    if (!(d2 < len2 && d2 > park2)) {
        const double d = std::sqrt(static_cast<double>(d2));
        r.behindPark = d2 <= park2;
        r.shortBy = r.behindPark ? std::sqrt(static_cast<double>(park2)) - d
                                 : d - static_cast<double>(p.FibreLength);
        return r;
    }
    r.stage = STAGE_ANGLE;
    const double f = ConfigThetaFib(p.X, p.Y, t.X, t.Y);
    if (!Config__checkAlpha(e, f, p.Theta, &r.alpha)) return r;
    r.stage = STAGE_POSITION;
    r.theta = f > CONFIG_PI ? f - CONFIG_PI : f + CONFIG_PI;
    if (GantryColInvPos(e->inst, static_cast<unsigned>(e->Field), t.X, t.Y, r.theta)) return r;
    if (Config__adjPark(e, i, t.X, t.Y, r.theta)) return r;
    r.stage = STAGE_OPEN;
    return r;
}

// The entry of 'at' (indices into pairs, at least one) whose field is
// least; the first of equals.
int Least(const std::vector<int> &at, const std::vector<Pair> &pairs, double Pair::*field)
{
    int best = at[0];
    for (int k : at)
        if (pairs[static_cast<size_t>(k)].*field < pairs[static_cast<size_t>(best)].*field) best = k;
    return best;
}

// The pivot allocated to each target now (-1: none).
std::vector<int> Holders(const ConfigEngineStruct *e)
{
    const Config__Plate &plate = e->plates[e->Field];
    std::vector<int> holder(e->targets.size(), -1);
    for (size_t i = 0; i < plate.alloc.size(); ++i) {
        const CONFIG_AllocInfo &a = plate.alloc[i];
        if (a.State == CONFIG_ALLOCATED && a.TargetIndex >= 0 &&
            a.TargetIndex < static_cast<int>(holder.size()))
            holder[static_cast<size_t>(a.TargetIndex)] = static_cast<int>(i);
    }
    return holder;
}

std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char *format, ...)
{
    char line[400];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    return line;
}

// "fibre 12" or "fibres 12, 40" (from 1), and "and N more" past the named.
std::string FibreWords(const std::vector<int> &pivots, size_t total)
{
    std::string s = pivots.size() == 1 && total == 1 ? "fibre " : "fibres ";
    for (size_t k = 0; k < pivots.size(); ++k)
        s += (k ? ", " : "") + std::to_string(pivots[k] + 1);
    if (total > pivots.size()) s += " and " + std::to_string(total - pivots.size()) + " more";
    return s;
}

std::string TargetWords(const ConfigEngineStruct *e, const std::vector<int> &targets, size_t total)
{
    std::string s;
    for (size_t k = 0; k < targets.size(); ++k)
        s += (k ? ", " : "") + std::string(e->targets[static_cast<size_t>(targets[k])].ObjName);
    if (total > targets.size()) s += " and " + std::to_string(total - targets.size()) + " more";
    return s;
}

// Keeps the first CONFIG_WHY_MAX_NAMED entries of v (its size is returned).
size_t Named(std::vector<int> *v)
{
    const size_t total = v->size();
    if (total > CONFIG_WHY_MAX_NAMED) v->resize(CONFIG_WHY_MAX_NAMED);
    return total;
}

std::string Capital(std::string s)
{
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

void Set(ConfigWhyAnswer *a, const char *keyword, const std::string &text)
{
    a->keyword = keyword;
    a->text = text;
}

constexpr double DEGREES = 180.0 / CONFIG_PI;

void WhyFree(ConfigEngineStruct *e, int j, ConfigWhyAnswer *a)
{
    const Config__Plate &plate = e->plate();
    const int n = static_cast<int>(plate.pivots.size());
    const CONFIG_TargetInfo &t = e->targets[static_cast<size_t>(j)];
    const std::vector<int> holder = Holders(e);
    if (holder[static_cast<size_t>(j)] >= 0) {
        a->pivots = {holder[static_cast<size_t>(j)]};
        Set(a, "allocated", "Allocated to " + FibreWords(a->pivots, 1));
        return;
    }
    if (t.Priority == 100) {
        Set(a, "outside", "Outside the usable field plate area");
        return;
    }
    std::vector<Pair> pairs(static_cast<size_t>(n));
    Stage best = STAGE_BROKEN;
    for (int i = 0; i < n; ++i) {
        pairs[static_cast<size_t>(i)] = Assess(e, i, j);
        best = std::max(best, pairs[static_cast<size_t>(i)].stage);
    }
    std::vector<int> at;  // the fibres that reached the best stage
    for (int i = 0; i < n; ++i)
        if (pairs[static_cast<size_t>(i)].stage == best) at.push_back(i);
    switch (best) {
    case STAGE_BROKEN:
    case STAGE_TYPE:
        Set(a, "type", Format("No fibre of a type compatible with this target (type %c)", t.Type));
        return;
    case STAGE_UNUSED:
        Set(a, "unused", "Only fibres not in use (type disabled or fibre locked) could take it");
        return;
    case STAGE_REACH: {
        const int nearest = Least(at, pairs, &Pair::shortBy);
        const Pair &p = pairs[static_cast<size_t>(nearest)];
        a->pivots = {nearest};
        Set(a, "reach",
            Format("Out of reach of every fibre: nearest is fibre %d, %.2f mm %s", nearest + 1,
                   p.shortBy / 1000.0, p.behindPark ? "inside its park position" : "short"));
        return;
    }
    case STAGE_ANGLE: {
        const int least = Least(at, pairs, &Pair::alpha);
        std::vector<int> named = {least};
        for (int i : at)
            if (i != least) named.push_back(i);
        const size_t total = Named(&named);
        a->pivots = named;
        Set(a, "angle",
            Format("Reachable only beyond the pivot-angle limit (%.2f degrees): %s, the least "
                   "at %.2f degrees",
                   Config__maxPivAngle(e) * DEGREES, FibreWords(named, total).c_str(),
                   pairs[static_cast<size_t>(least)].alpha * DEGREES));
        return;
    }
    case STAGE_POSITION: {
        const size_t total = Named(&at);
        a->pivots = at;
        Set(a, "position",
            "The button would stand at a forbidden position or touch a neighbour's parked fibre "
            "for every fibre that reaches it: " + FibreWords(at, total));
        return;
    }
    case STAGE_OPEN:
        break;
    }
    // Fibres that could take it: a free one whose allocation passes the
    // collision check could take it now; else the free ones collide; else
    // every one holds another target.
    std::vector<int> held, colliders, free;
    for (int i : at) {
        const CONFIG_AllocInfo &al = plate.alloc[static_cast<size_t>(i)];
        if (al.State == CONFIG_ALLOCATED) {
            held.push_back(i);
            continue;
        }
        free.push_back(i);
        int colliding = -1;
        if (Config__checkAllocation(e, i, j, pairs[static_cast<size_t>(i)].theta, &colliding)) {
            a->pivots = {i};
            Set(a, "available", Format("Fibre %d is free and could take it", i + 1));
            return;
        }
        if (colliding >= 0 && std::find(colliders.begin(), colliders.end(), colliding) == colliders.end())
            colliders.push_back(colliding);
    }
    if (!free.empty()) {
        // The colliding fibres, then the free fibres they block.
        const size_t total = Named(&colliders), freeTotal = Named(&free);
        a->pivots = colliders;
        a->pivots.insert(a->pivots.end(), free.begin(), free.end());
        Set(a, "collide", "Would collide with " + FibreWords(colliders, total) +
                              " if given to free " + FibreWords(free, freeTotal));
        return;
    }
    // The holders of the lowest priorities first: the fibres named are
    // those most worth freeing, and the priority stated is theirs.
    auto priorityOf = [&](int i) {
        const int k = plate.alloc[static_cast<size_t>(i)].TargetIndex;
        return k >= 0 && k < static_cast<int>(e->targets.size())
                   ? static_cast<int>(e->targets[static_cast<size_t>(k)].Priority)
                   : std::numeric_limits<int>::max();
    };
    std::stable_sort(held.begin(), held.end(),
                     [&](int x, int y) { return priorityOf(x) < priorityOf(y); });
    const int lowest = priorityOf(held[0]);
    const size_t total = Named(&held);
    a->pivots = held;
    if (total == 1)
        Set(a, "taken", Format("Fibre %d could take it but holds a target of priority %d",
                               held[0] + 1, lowest));
    else
        Set(a, "taken", Capital(FibreWords(held, total)) +
                            Format(" could take it but hold targets of priority %d or higher", lowest));
}

void WhyIdle(ConfigEngineStruct *e, int i, ConfigWhyAnswer *a)
{
    const Config__Plate &plate = e->plate();
    const CONFIG_PivotInfo &p = plate.pivots[static_cast<size_t>(i)];
    const CONFIG_AllocInfo &al = plate.alloc[static_cast<size_t>(i)];
    const int nt = static_cast<int>(e->targets.size());
    if (al.State == CONFIG_ALLOCATED && al.TargetIndex >= 0 && al.TargetIndex < nt) {
        a->targets = {al.TargetIndex};
        Set(a, "allocated", "Allocated to target " + TargetWords(e, a->targets, 1));
        return;
    }
    if (GantryIsFibreBroken(e->inst, p.FibreType)) {
        Set(a, "broken", "The fibre is broken or not in use on this plate");
        return;
    }
    if (p.AllowAllocChange == 0) {
        const char *type = GantryGetPivotText(e->inst, p.FibreType);
        Set(a, "unusable", Format("The fibre may not be allocated: its type (%s) is not in use or "
                                  "the fibre is locked", type ? type : "?"));
        return;
    }
    std::vector<Pair> pairs(static_cast<size_t>(nt));
    Stage best = STAGE_TYPE;
    for (int j = 0; j < nt; ++j) {
        if (e->targets[static_cast<size_t>(j)].Priority == 100) {
            pairs[static_cast<size_t>(j)].stage = STAGE_TYPE;  // never a candidate
            continue;
        }
        pairs[static_cast<size_t>(j)] = Assess(e, i, j);
        best = std::max(best, pairs[static_cast<size_t>(j)].stage);
    }
    std::vector<int> at;
    for (int j = 0; j < nt; ++j)
        if (pairs[static_cast<size_t>(j)].stage == best && best > STAGE_TYPE) at.push_back(j);
    switch (best) {
    case STAGE_BROKEN:
    case STAGE_TYPE:
    case STAGE_UNUSED: {
        const char *type = GantryGetPivotText(e->inst, p.FibreType);
        Set(a, "unusable",
            Format("No target on the usable field is of a kind this fibre takes (%s)", type ? type : "?"));
        return;
    }
    case STAGE_REACH: {
        const int nearest = Least(at, pairs, &Pair::shortBy);
        const Pair &q = pairs[static_cast<size_t>(nearest)];
        a->targets = {nearest};
        Set(a, "reach",
            Format("No target in reach: nearest is %s, %.2f mm %s",
                   e->targets[static_cast<size_t>(nearest)].ObjName, q.shortBy / 1000.0,
                   q.behindPark ? "inside the park position" : "short"));
        return;
    }
    case STAGE_ANGLE: {
        const size_t total = Named(&at);
        a->targets = at;
        Set(a, "angle",
            Format("Every target in reach is beyond the pivot-angle limit (%.2f degrees): ",
                   Config__maxPivAngle(e) * DEGREES) + TargetWords(e, at, total));
        return;
    }
    case STAGE_POSITION: {
        const size_t total = Named(&at);
        a->targets = at;
        Set(a, "position",
            "The button would stand at a forbidden position or touch a neighbour's parked fibre "
            "on every target in reach: " + TargetWords(e, at, total));
        return;
    }
    case STAGE_OPEN:
        break;
    }
    const std::vector<int> holder = Holders(e);
    std::vector<int> free, colliders;
    for (int j : at) {
        if (holder[static_cast<size_t>(j)] >= 0) continue;
        int colliding = -1;
        if (Config__checkAllocation(e, i, j, pairs[static_cast<size_t>(j)].theta, &colliding)) {
            a->targets = {j};
            Set(a, "available", "Could take the free target " + TargetWords(e, a->targets, 1) + " now");
            return;
        }
        free.push_back(j);
        if (colliding >= 0 && std::find(colliders.begin(), colliders.end(), colliding) == colliders.end())
            colliders.push_back(colliding);
    }
    if (!free.empty()) {
        const size_t total = Named(&free);
        const size_t fibres = Named(&colliders);
        a->targets = free;
        a->pivots = colliders;
        Set(a, "collide", "Its free targets in reach (" + TargetWords(e, free, total) +
                              ") would collide with " + FibreWords(colliders, fibres));
        return;
    }
    const size_t total = Named(&at);
    a->targets = at;
    Set(a, "taken", "Every target it could take is allocated to another fibre: " +
                        TargetWords(e, at, total));
}

// A range check of an index from 0: false with the status set and reported.
bool InRange(int index, int count, const char *what, StatusType *status)
{
    if (index >= 0 && index < count) return true;
    *status = CONFIG__PARM_OUT_RANGE;
    WoeRep(0, status, "There is no %s %d (there are %d)", what, index + 1, count);
    return false;
}

}  // namespace

void ConfigWhyFree(int target, ConfigWhyAnswer *answer, StatusType *status)
{
    if (*status) return;
    ConfigEngineStruct *e = Config__current(status);
    if (!e) return;
    if (!InRange(target, static_cast<int>(e->targets.size()), "target", status)) return;
    *answer = ConfigWhyAnswer();
    Config__LimitsScope limits(e);
    WhyFree(e, target, answer);
}

void ConfigWhyIdle(int pivot, ConfigWhyAnswer *answer, StatusType *status)
{
    if (*status) return;
    ConfigEngineStruct *e = Config__current(status);
    if (!e) return;
    if (!InRange(pivot, static_cast<int>(e->plate().pivots.size()), "fibre", status)) return;
    *answer = ConfigWhyAnswer();
    Config__LimitsScope limits(e);
    WhyIdle(e, pivot, answer);
}
