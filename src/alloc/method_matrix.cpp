// The operations that keep the path matrix in step with the allocations:
// choosing, making and undoing an allocation, entering existing ones, the
// sky / non-sky separation and the most allocations possible.
//
// Visit order: wherever a report is made or a cancel can stop a sweep, the
// pivots are visited in index order with the reports at the same pivots as
// a sweep over every path; within a pivot, and wherever no report is made,
// the paths are visited in any order, since no re-check or collision test
// depends on the codes of other paths.
#include <algorithm>
#include <cstdio>

#include "alloc/method_internal.h"

namespace {

using Wide = __int128;

Wide Sq(int64_t v) { return Wide(v) * v; }

Wide Distance2(CONFIG_MethodInfoPtr info, int pivot, int target)
{
    const CONFIG_PivotInfo &p = info->PivotInfo[pivot];
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    return Sq(int64_t(t.X) - p.X) + Sq(int64_t(t.Y) - p.Y);
}

// The slots of a row / column with a given code become another code.
void MarkRow(CONFIG_METHOD_Global *g, int pivot, int from, int to)
{
    ConfigMethod__Paths &p = g->paths;
    for (uint32_t s = p.rowStart[static_cast<size_t>(pivot)]; s < p.rowStart[static_cast<size_t>(pivot) + 1]; ++s)
        if (p.code[s] == from) ConfigMethod__setCode(g, s, pivot, to);
}

void MarkColumn(CONFIG_METHOD_Global *g, int target, int from, int to)
{
    ConfigMethod__Paths &p = g->paths;
    for (uint32_t k = p.colStart[static_cast<size_t>(target)]; k < p.colStart[static_cast<size_t>(target) + 1]; ++k) {
        const uint32_t s = p.colSlot[k];
        if (p.code[s] == from) ConfigMethod__setCode(g, s, ConfigMethod__pivotOf(g, s), to);
    }
}

bool Cancelled(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report, void *reportArg,
               const char *text, int i, int npiv, StatusType *status)
{
    if (!ConfigMethod__progress(report, reportArg, text, 100.0 * i / npiv)) return false;
    ConfigMethod__info(info, "Cancel request received");
    *status = CONFIG__CANCELLED;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Choosing the next allocation.

bool ConfigMethodPickNext(CONFIG_MethodInfoPtr info, int *pivot, int *target, double *theta)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const ConfigMethod__Paths &p = g->paths;
    if (!g->built) return false;

    // The hardest pivot: unallocated, with the fewest available paths.
    int best = -1;
    for (int i = 0; i < g->NPiv; ++i) {
        const int n = p.availPivot[static_cast<size_t>(i)];
        if (n == 0 || info->AllocInfo[i].State != CONFIG_UNALLOCATED) continue;
        if (best < 0 || n < p.availPivot[static_cast<size_t>(best)]) best = i;
    }
    if (best < 0) return false;

    // Its available targets of the highest priority.
    const uint32_t first = p.rowStart[static_cast<size_t>(best)], end = p.rowStart[static_cast<size_t>(best) + 1];
    int top = 0, count = 0;
    uint32_t chosen = METHOD_NO_SLOT;
    for (uint32_t s = first; s < end; ++s) {
        if (p.code[s] != METHOD_PATH_AVAILABLE) continue;
        const int prio = info->TargetInfo[p.target[s]].Priority;
        if (chosen == METHOD_NO_SLOT || prio > top) {
            top = prio;
            count = 1;
            chosen = s;
        } else if (prio == top) {
            ++count;
        }
    }
    if (count > 1) {
        // The first rule that applies; ties go to the first target.
        const CONFIG_PivotInfo &piv = info->PivotInfo[best];
        const int S = g->ParameterValues[METHOD_P_SELECTION].IntegerValue;
        const bool guide = info->FibreIsGuide(info, piv.FibreType) != 0;
        chosen = METHOD_NO_SLOT;
        Wide bestD2 = 0;
        float bestCrowd = 0.0f;
        int bestPivots = 0;
        double bestAlpha = 0.0;
        for (uint32_t s = first; s < end; ++s) {
            if (p.code[s] != METHOD_PATH_AVAILABLE) continue;
            const int j = p.target[s];
            if (info->TargetInfo[j].Priority != top) continue;
            bool better = chosen == METHOD_NO_SLOT;
            if (guide || S == METHOD_S_FURTHEST) {
                const Wide d2 = Distance2(info, best, j);
                if (!better) better = guide ? d2 < bestD2 : d2 > bestD2;
                if (better) bestD2 = d2;
            } else if (S == METHOD_S_CROWDED) {
                const float c = g->TargetCrowding[static_cast<size_t>(j)];
                if (!better) better = c < bestCrowd;
                if (better) bestCrowd = c;
            } else if (S == METHOD_S_HARDEST) {
                const int n = p.availTarget[static_cast<size_t>(j)];
                if (!better) better = n < bestPivots;
                if (better) bestPivots = n;
            } else {
                const CONFIG_TargetInfo &t = info->TargetInfo[j];
                double alpha = 0.0;
                info->CheckAlpha(info, info->ThetaFib(info, piv.X, piv.Y, t.X, t.Y), piv.Theta,
                                 &alpha);
                if (!better) better = alpha < bestAlpha;
                if (better) bestAlpha = alpha;
            }
            if (better) chosen = s;
        }
    }
    *pivot = best;
    *target = p.target[chosen];
    *theta = p.theta[chosen];
    return true;
}

// ---------------------------------------------------------------------------
// Making and undoing an allocation.

void ConfigMethodSetAlloc(CONFIG_MethodInfoPtr info, int pivot, int target, double theta,
                          StatusType *status)
{
    if (*status) return;
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    info->NoteAllocation(info, pivot, target, theta, 1, status);
    // An import with no checks goes on whatever the engine said.
    if (*status && g->ParameterValues[METHOD_P_SELECTION].IntegerValue == METHOD_S_IMPORT_NO_CHECKS)
        *status = 0;
    if (*status) return;
    const uint32_t s = ConfigMethod__slot(g, pivot, target);
    if (ConfigMethod__codeAt(g, s, pivot, target) != METHOD_PATH_AVAILABLE) {
        info->TentativeFix(info, pivot, 0, status);
        ConfigMethod__errRep(info, "Invalid allocation, pivot %d to target %d attempted", pivot + 1,
                             target + 1);
        *status = CONFIG__INVAL_ALLOC;
        return;
    }
    const int S = g->ParameterValues[METHOD_P_SELECTION].IntegerValue;
    if (S == METHOD_S_ITERATIVE || S == METHOD_S_AUTO) {
        // The iterative selections test against the fibres on the plate and
        // leave the matrix to the end of their run.
        if (ConfigMethodCrashTest(info, pivot, target, theta)) {
            info->TentativeFix(info, pivot, 0, status);
            if (!*status) *status = CONFIG__INVAL_ALLOC;
        } else {
            info->TentativeFix(info, pivot, 1, status);
        }
        ConfigMethod__crashPlace(info, g, pivot);
        if (!*status) g->TargetMatrix[static_cast<size_t>(target)].TargetPivot = pivot;
        return;
    }
    info->TentativeFix(info, pivot, 1, status);
    ConfigMethod__crashPlace(info, g, pivot);
    MarkRow(g, pivot, METHOD_PATH_AVAILABLE, METHOD_PATH_PIVOT_TAKEN);
    MarkColumn(g, target, METHOD_PATH_AVAILABLE, METHOD_PATH_TARGET_TAKEN);
    ConfigMethod__setCode(g, s, pivot, METHOD_PATH_ALLOCATED);
    ConfigMethod__setTheta(info, g, s, pivot, theta);
    if (!*status) g->TargetMatrix[static_cast<size_t>(target)].TargetPivot = pivot;
}

void ConfigMethodDealloc(CONFIG_MethodInfoPtr info, int pivot, int target,
                         CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    if (*status) return;
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    ConfigMethod__Paths &p = g->paths;
    if (g->Locked[static_cast<size_t>(pivot)]) {
        printf("Warning: Deallocating locked fibre %03d\n", pivot + 1);
        g->Locked[static_cast<size_t>(pivot)] = 0;
    }
    const int interval = ConfigMethod__interval(g->NPiv);
    const CONFIG_AllocInfo &a = info->AllocInfo[pivot];
    if (a.State == CONFIG_ALLOCATED && a.TargetIndex >= 0 && a.TargetIndex < g->NTargets)
        g->TargetMatrix[static_cast<size_t>(a.TargetIndex)].TargetPivot = -1;
    info->NoteDeallocation(info, pivot, status);
    ConfigMethod__crashPlace(info, g, pivot);
    if (*status || g->ParameterValues[METHOD_P_SELECTION].IntegerValue == METHOD_S_ITERATIVE)
        return;

    // Only allocations are undone, and an allocation's pair is always
    // stored (made from an available path, or entered at set-up).
    const uint32_t own = ConfigMethod__slot(g, pivot, target);
    if (own != METHOD_NO_SLOT) ConfigMethod__setCode(g, own, pivot, METHOD_PATH_AVAILABLE);

    ConfigMethod__Obstacles obstacles;
    ConfigMethod__obstacles(info, g, &obstacles);
    int colliding = 0;
    // The target's column: pivots that lost it to this one.
    for (uint32_t k = p.colStart[static_cast<size_t>(target)]; k < p.colStart[static_cast<size_t>(target) + 1]; ++k) {
        const uint32_t s = p.colSlot[k];
        if (p.code[s] != METHOD_PATH_TARGET_TAKEN) continue;
        const int i = ConfigMethod__pivotOf(g, s);
        if (ConfigMethod__recheck(info, g, obstacles, s, i, &colliding))
            ConfigMethod__setCode(g, s, i, METHOD_PATH_AVAILABLE);
    }
    // The pivot's row.
    for (uint32_t s = p.rowStart[static_cast<size_t>(pivot)]; s < p.rowStart[static_cast<size_t>(pivot) + 1]; ++s) {
        if (p.code[s] != METHOD_PATH_PIVOT_TAKEN) continue;
        if (ConfigMethod__recheck(info, g, obstacles, s, pivot, &colliding))
            ConfigMethod__setCode(g, s, pivot, METHOD_PATH_AVAILABLE);
    }
    // The paths this fibre blocked: its list, in slot (so pivot) order,
    // each still blocked by it once.  A path that fails its re-check keeps
    // its code and colliding pivot, and stays on the list.
    std::vector<uint32_t> blocked;
    blocked.swap(p.blockedBy[static_cast<size_t>(pivot)]);
    std::sort(blocked.begin(), blocked.end());
    blocked.erase(std::unique(blocked.begin(), blocked.end()), blocked.end());
    std::vector<uint32_t> still;
    size_t k = 0;
    for (int i = 0; i < g->NPiv; ++i) {
        if (i % interval == 0 &&
            Cancelled(info, report, reportArg, "Updating fibre paths after deallocation", i, g->NPiv,
                      status))
            break;
        const uint32_t end = p.rowStart[static_cast<size_t>(i) + 1];
        for (; k < blocked.size() && blocked[k] < end; ++k) {
            const uint32_t s = blocked[k];
            if (p.code[s] != METHOD_PATH_COLLISION || p.colliding[s] != pivot) continue;
            if (ConfigMethod__recheck(info, g, obstacles, s, i, &colliding))
                ConfigMethod__setCode(g, s, i, METHOD_PATH_AVAILABLE);
            else
                still.push_back(s);
        }
    }
    // After a cancel the rest of the list is kept as it was.
    still.insert(still.end(), blocked.begin() + static_cast<std::ptrdiff_t>(k), blocked.end());
    std::vector<uint32_t> &list = p.blockedBy[static_cast<size_t>(pivot)];
    list.insert(list.end(), still.begin(), still.end());
}

// ---------------------------------------------------------------------------
// Entering the engine's allocations.

void ConfigMethodUpdateMatrix(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                              void *reportArg, StatusType *status)
{
    if (*status) return;
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    ConfigMethod__Paths &p = g->paths;
    const int interval = ConfigMethod__interval(g->NPiv);
    for (int i = 0; i < g->NPiv; ++i) {
        const CONFIG_AllocInfo &a = info->AllocInfo[i];
        if (a.State != CONFIG_ALLOCATED || a.TargetIndex < 0 || a.TargetIndex >= g->NTargets)
            continue;
        const int t = a.TargetIndex;
        MarkRow(g, i, METHOD_PATH_AVAILABLE, METHOD_PATH_PIVOT_TAKEN);
        MarkColumn(g, t, METHOD_PATH_AVAILABLE, METHOD_PATH_TARGET_TAKEN);
        g->TargetMatrix[static_cast<size_t>(t)].TargetPivot = i;
        const uint32_t s = ConfigMethod__slot(g, i, t);
        if (s == METHOD_NO_SLOT) continue;
        ConfigMethod__setCode(g, s, i, METHOD_PATH_ALLOCATED);
        ConfigMethod__setTheta(info, g, s, i, a.Theta);
    }
    ConfigMethod__Obstacles obstacles;
    ConfigMethod__obstacles(info, g, &obstacles);
    for (int i = 0; i < g->NPiv; ++i) {
        if (i % interval == 0 &&
            Cancelled(info, report, reportArg, "Processing allocated fibres", i, g->NPiv, status))
            return;
        if (p.availPivot[static_cast<size_t>(i)] == 0) continue;
        for (uint32_t s = p.rowStart[static_cast<size_t>(i)]; s < p.rowStart[static_cast<size_t>(i) + 1]; ++s) {
            if (p.code[s] != METHOD_PATH_AVAILABLE) continue;
            int colliding = 0;
            if (!ConfigMethod__recheck(info, g, obstacles, s, i, &colliding))
                ConfigMethod__setCode(g, s, i, METHOD_PATH_COLLISION, colliding);
        }
    }
}

// ---------------------------------------------------------------------------
// Sky separation.

namespace {

// Holds back (13) the available paths to sky targets (sky true) or to the
// others, for fibres that share sky and match a requested sky type, except
// a target's own allocated pivot.
int Hold(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, bool sky)
{
    ConfigMethod__Paths &p = g->paths;
    std::vector<signed char> eligible(static_cast<size_t>(g->NPiv), -1);
    auto fibreEligible = [&](int i) {
        signed char &e = eligible[static_cast<size_t>(i)];
        if (e < 0) {
            const int type = info->PivotInfo[i].FibreType;
            bool match = false;
            if (info->FibreSharesSky(info, type))
                for (int k = 0; k < g->FibreSkyEntries && !match; ++k)
                    match = info->FibreTypeMatch(info, type, g->FibreTypesForSky[k]) != 0;
            e = match ? 1 : 0;
        }
        return e != 0;
    };
    int changed = 0;
    for (int j = 0; j < g->NTargets; ++j) {
        if ((info->TargetIsSky(info, info->TargetInfo[j].Type) != 0) != sky) continue;
        const int own = g->TargetMatrix[static_cast<size_t>(j)].TargetPivot;
        for (uint32_t k = p.colStart[static_cast<size_t>(j)]; k < p.colStart[static_cast<size_t>(j) + 1]; ++k) {
            const uint32_t s = p.colSlot[k];
            if (p.code[s] != METHOD_PATH_AVAILABLE) continue;
            const int i = ConfigMethod__pivotOf(g, s);
            if (i == own || !fibreEligible(i)) continue;
            ConfigMethod__setCode(g, s, i, METHOD_PATH_HELD);
            ++changed;
        }
    }
    return changed;
}

}  // namespace

int ConfigMethodDisableSky(CONFIG_MethodInfoPtr info)
{
    return Hold(info, ConfigMethod__state(info), true);
}

int ConfigMethodDisableNonSky(CONFIG_MethodInfoPtr info)
{
    return Hold(info, ConfigMethod__state(info), false);
}

int ConfigMethodReEnable(CONFIG_MethodInfoPtr info)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    ConfigMethod__Paths &p = g->paths;
    std::vector<uint32_t> held;
    held.swap(p.held);
    ConfigMethod__Obstacles obstacles;
    if (!held.empty()) ConfigMethod__obstacles(info, g, &obstacles);
    int changed = 0;
    for (uint32_t s : held) {
        if (p.code[s] != METHOD_PATH_HELD) continue;
        const int i = ConfigMethod__pivotOf(g, s);
        int colliding = 0;
        if (ConfigMethod__recheck(info, g, obstacles, s, i, &colliding))
            ConfigMethod__setCode(g, s, i, METHOD_PATH_AVAILABLE);
        else
            ConfigMethod__setCode(g, s, i, METHOD_PATH_COLLISION, colliding);
        ++changed;
    }
    return changed;
}

int ConfigMethodMaxAlloc(CONFIG_MethodInfoPtr info)
{
    const CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    int targets = 0, pivots = 0;
    for (int n : g->paths.availTarget) targets += n > 0;
    for (int n : g->paths.availPivot) pivots += n > 0;
    return std::min(targets, pivots);
}
