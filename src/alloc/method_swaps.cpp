// Swap chains of the iterative selection: a target without a fibre takes
// the fibre of an allocated target, which takes another fibre, and so on
// until a free fibre closes the chain.  A depth-first search bounded by the
// levels (MaxSwapLevel), the successful moves per target (MaxMoves) and the
// Tried marks (a target whose search failed at a level is not searched
// again at that level or deeper).  SwapMatrix[level] records the release
// (pivot, target) and the allocation (pivot, target) made at each level of
// the chain, which is replayed for reporting once complete.
#include <cstdio>

#include "alloc/method_internal.h"

namespace {

enum {
    RELEASED_PIVOT = METHOD_SWAP_RELEASED_PIVOT,
    RELEASED_TARGET = METHOD_SWAP_RELEASED_TARGET,
    TAKEN_PIVOT = METHOD_SWAP_TAKEN_PIVOT,
    TAKEN_TARGET = METHOD_SWAP_TAKEN_TARGET
};

int Square(int v) { return v * v; }

// The record of a level (levels beyond the record, which the level limit
// never reaches, share its last row).
int *Record(CONFIG_METHOD_Global *g, int level)
{
    const int rows = static_cast<int>(sizeof g->SwapMatrix / sizeof g->SwapMatrix[0]);
    return g->SwapMatrix[level < 0 ? 0 : (level < rows ? level : rows - 1)];
}

}  // namespace

void ConfigMethodSwapDeallocate(CONFIG_MethodInfoPtr info, int pivot, int target)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    if (info->AllocInfo[pivot].State != CONFIG_ALLOCATED) printf("  ERROR... Fibre was not allocated\n");
    StatusType status = 0;
    ConfigMethodDealloc(info, pivot, target, nullptr, nullptr, &status);
    g->TargetMatrix[static_cast<size_t>(target)].TargetPivot = -1;
    Record(g, g->SwapLevel)[RELEASED_PIVOT] = pivot;
    Record(g, g->SwapLevel)[RELEASED_TARGET] = target;
    g->MeritValue -= Square(info->TargetInfo[target].Priority);
}

namespace {

// Per pivot the slot of its last swap allocation (METHOD_NO_SLOT none),
// sized for the run on first use.
std::vector<uint32_t> &SwapSlots(CONFIG_METHOD_Global *g)
{
    const size_t n = static_cast<size_t>(g->NPiv);
    if (g->swapSlot.size() != n) g->swapSlot.assign(n, METHOD_NO_SLOT);
    return g->swapSlot;
}

// ConfigMethodSwapAllocate with the path's slot known, and for a
// candidate of the target its entry (else METHOD_NO_SLOT).
int SwapAllocate(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int pivot, int target,
                 uint32_t s, uint32_t entry = METHOD_NO_SLOT)
{
    if (s == METHOD_NO_SLOT || g->paths.code[s] != METHOD_PATH_AVAILABLE) return 0;
    StatusType status = 0;
    if (entry != METHOD_NO_SLOT)
        ConfigMethod__tryCandidate(info, g, entry, pivot, target, g->paths.theta[s], &status);
    else
        ConfigMethodSetAlloc(info, pivot, target, g->paths.theta[s], &status);
    if (status) return 0;
    g->TargetMatrix[static_cast<size_t>(target)].TargetPivot = pivot;
    SwapSlots(g)[static_cast<size_t>(pivot)] = s;
    Record(g, g->SwapLevel)[TAKEN_PIVOT] = pivot;
    Record(g, g->SwapLevel)[TAKEN_TARGET] = target;
    g->MeritValue += Square(info->TargetInfo[target].Priority);
    return 1;
}

// The slot of (pivot, target), pivot allocated to target: the slot of the
// pivot's last swap allocation when it is that pair, else looked up.
uint32_t AllocatedSlot(CONFIG_METHOD_Global *g, int pivot, int target)
{
    const size_t i = static_cast<size_t>(pivot);
    uint32_t &s = SwapSlots(g)[i];
    const ConfigMethod__Paths &p = g->paths;
    if (s != METHOD_NO_SLOT && i + 1 < p.rowStart.size() && s >= p.rowStart[i] &&
        s < p.rowStart[i + 1] && p.target[s] == target)
        return s;
    return s = ConfigMethod__slot(g, pivot, target);
}

}  // namespace

int ConfigMethodSwapAllocate(CONFIG_MethodInfoPtr info, int pivot, int target)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    return SwapAllocate(info, g, pivot, target, ConfigMethod__slot(g, pivot, target));
}

bool ConfigMethodSwapDeallocateR(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                                 void *reportArg, int level)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const int pivot = Record(g, level)[RELEASED_PIVOT], target = Record(g, level)[RELEASED_TARGET];
    if (ConfigMethod__report(info, report, reportArg, 'D', "Swapping Fibres...", pivot, target,
                             info->AllocInfo[pivot].Theta, g->PcDone))
        return true;
    g->TargetMatrix[static_cast<size_t>(target)].TargetPivot = -1;
    g->MeritValue -= Square(info->TargetInfo[target].Priority);
    return false;
}

bool ConfigMethodSwapAllocateR(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                               void *reportArg, int level)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const int pivot = Record(g, level)[TAKEN_PIVOT], target = Record(g, level)[TAKEN_TARGET];
    g->MeritValue += Square(info->TargetInfo[target].Priority);
    const uint32_t s = ConfigMethod__slot(g, pivot, target);
    const double theta = s == METHOD_NO_SLOT ? 0.0 : g->paths.theta[s];
    return ConfigMethod__report(info, report, reportArg, 'A', "Swapping Fibres...", pivot, target,
                                theta, g->PcDone);
}

int ConfigMethodDoSwap(CONFIG_MethodInfoPtr info, int target, int exclude, long *reportTime,
                       CONFIG_ReportFunction report, void *reportArg)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    g->SwapAbort = false;
    ++g->SwapLevel;
    if (g->SwapLevel >= g->MaxSwapLevel || t.Priority == 100) return 0;
    const int base = g->SwapLevel;
    const int tried = g->Tried[static_cast<size_t>(target)];
    if (tried != 0 && tried <= base) return 0;

    const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(target)];
    SwapSlots(g);
    for (int c = 0; c < te.NumPivots; ++c) {
        // The candidate list is not changed by the search.
        const uint32_t entry = te.PivotStart + static_cast<uint32_t>(c);
        if (c + 1 < te.NumPivots) {
            // The paths of the next candidate lie far apart in the large
            // arrays: asked for ahead, they come while this one is tried.
            const uint32_t next = g->CandidateSlots[entry + 1];
            __builtin_prefetch(&g->paths.code[next]);
            __builtin_prefetch(&g->paths.theta[next]);
            const uint32_t back = g->swapSlot[static_cast<size_t>(g->CandidatePivots[entry + 1])];
            if (back < g->paths.code.size()) {
                __builtin_prefetch(&g->paths.code[back]);
                __builtin_prefetch(&g->paths.target[back]);
            }
        }
        const int j = g->CandidatePivots[entry];
        const uint32_t slot = g->CandidateSlots[entry];
        const long now = ConfigMethodCpuSeconds();
        if (now > *reportTime) {
            *reportTime = now;
            if (ConfigMethod__progress(report, reportArg, "Swapping Fibres...", g->PcDone)) {
                g->SwapAbort = true;
                return 0;
            }
        }
        g->SwapLevel = base;
        if (g->Locked[static_cast<size_t>(j)] || j == exclude) continue;
        const CONFIG_AllocInfo &a = info->AllocInfo[j];
        const int k = a.State == CONFIG_ALLOCATED ? a.TargetIndex : -1;
        uint32_t back = METHOD_NO_SLOT;
        // A fibre is only taken from a target it could be given back to:
        // giving back needs an open path, and a pre-allocation on a closed
        // one (a held sky target, a fixed pivot, out of reach) would lose
        // its fibre when the chain fails.
        if (k >= 0) {
            back = AllocatedSlot(g, j, k);
            if (back == METHOD_NO_SLOT || g->paths.code[back] != METHOD_PATH_AVAILABLE) continue;
            ConfigMethodSwapDeallocate(info, j, k);
        }
        if (!SwapAllocate(info, g, j, target, slot, entry)) {
            if (k >= 0) SwapAllocate(info, g, j, k, back);
            continue;
        }
        ++g->Moves;
        if (k < 0) return g->SwapLevel;
        if (g->RecoverFlag &&
            (info->TargetInfo[k].Type == 'S' || t.Priority <= g->BonusPrio)) {
            g->SwapPromote = true;
            return g->SwapLevel;
        }
        if (g->Moves < g->MaxMoves) {
            const int level = ConfigMethodDoSwap(info, k, j, reportTime, report, reportArg);
            if (g->SwapAbort) return 0;
            if (level > 0) return level;
            g->Tried[static_cast<size_t>(target)] = g->SwapLevel;
            ConfigMethodSwapDeallocate(info, j, target);
            SwapAllocate(info, g, j, k, back);
        } else {
            ConfigMethodSwapDeallocate(info, j, target);
            SwapAllocate(info, g, j, k, back);
            return 0;
        }
    }
    return 0;
}

bool ConfigMethodBlockSwapAllocate(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                                   void *reportArg)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    if (g->ParameterValues[METHOD_P_SWAPPING].IntegerValue == 0) return false;
    int free = 0;
    for (int i = 0; i < g->NPiv; ++i) {
        const int type = info->PivotInfo[i].FibreType;
        free += info->AllocInfo[i].State == CONFIG_UNALLOCATED && !info->FibreIsGuide(info, type) &&
                !info->FibreIsBroken(info, type);
    }
    if (free <= g->FibresForSky) return false;

    for (int j = 0; j < g->NTargets; ++j)
        g->Tried[static_cast<size_t>(j)] = info->TargetInfo[j].Priority == 100 ? -1 : 0;
    g->swapSlot.assign(static_cast<size_t>(g->NPiv), METHOD_NO_SLOT);
    const long start = ConfigMethodCpuSeconds();
    long reportTime = start;
    g->SwapAbort = false;
    bool cancel = false;
    for (int pos = 0; pos < g->NTargets && !cancel; ++pos) {
        const int t = g->ConeIndex[static_cast<size_t>(pos) + 1];
        const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(t)];
        if (te.NConeTargets == 0) continue;
        const int k = te.ConeTarget;
        const CONFIG_TargetInfo &target = info->TargetInfo[k];
        if (g->TargetMatrix[static_cast<size_t>(k)].TargetPivot != -1 || target.Type == 'F' ||
            target.Priority == 100)
            continue;
        g->PcDone = 100.0 * pos / g->NTargets;
        if (free <= g->FibresForSky) break;
        g->SwapLevel = 0;
        g->Moves = 0;
        g->MeritValue = 0;
        int level = ConfigMethodDoSwap(info, k, -1, &reportTime, report, reportArg);
        if (g->SwapAbort) {
            cancel = true;
            break;
        }
        if (level > 0 && g->MeritValue < 0) level = 0;
        if (level > 0) {
            --free;
            g->SwapLevel = 0;
            for (int v = 1; v < level && !cancel; ++v)
                cancel = ConfigMethodSwapDeallocateR(info, report, reportArg, v) ||
                         ConfigMethodSwapAllocateR(info, report, reportArg, v);
            if (!cancel) cancel = ConfigMethodSwapAllocateR(info, report, reportArg, level);
            if (cancel) break;
        }
        cancel = ConfigMethod__progress(report, reportArg, "Swapping Fibres...", g->PcDone);
    }
    printf("Finished Swapping... took %d cpu seconds\n",
           static_cast<int>(ConfigMethodCpuSeconds() - start));
    return cancel;
}
