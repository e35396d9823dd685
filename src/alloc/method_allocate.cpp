// The default method's allocation run (ConfigMethodAllocate): sky
// separation, the auto-reallocation, the uncrossing-first runs, the
// iterative and one-at-a-time passes, tentative deallocation, fibres left
// for sky, sky reassignment, the uncrossing when completed and the final
// validity check.
#include <new>
#include <vector>

#include "alloc/method_internal.h"
#include "alloc/method_numeric.h"

bool ConfigMethod__report(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                          void *reportArg, char type, const char *text, int pivot, int target,
                          double theta, double percent)
{
    if (!report) return false;
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    return report(reportArg, type, text, pivot, t.Type == 'F' ? 1 : 0, t.OriginalIndex, t.X, t.Y,
                  theta, percent) != 0;
}

namespace {

// Allocates while an allocation can be found, reporting each with text and
// (percent < 0) the share of pivots allocated in this loop or the given
// percent; true when a report asked to cancel.
bool Greedy(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report, void *reportArg,
            const char *text, double percent, bool stopOnCancel, StatusType *status)
{
    const int npiv = info->NumberPivots;
    bool cancel = false;
    int made = 0, pivot = 0, target = 0;
    double theta = 0.0;
    while (!*status && ConfigMethodPickNext(info, &pivot, &target, &theta)) {
        ConfigMethodSetAlloc(info, pivot, target, theta, status);
        if (*status) break;
        ConfigMethodNewAlloc(info, pivot, target, theta);
        ++made;
        const double pc = percent < 0.0 ? 100.0 * made / npiv : percent;
        if (ConfigMethod__report(info, report, reportArg, 'A', text, pivot, target, theta, pc)) {
            cancel = true;
            if (stopOnCancel) break;
        }
    }
    return cancel;
}

// Step 5: each allocation that is not pre-allocated and not a guide target
// is undone and the passes run again.  Returns the cancel request.
bool TentativeDeallocation(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g,
                           CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    bool cancel = false;
    for (int i = 0; i < g->NPiv && !*status && !cancel; ++i) {
        const CONFIG_AllocInfo &a = info->AllocInfo[i];
        if (a.State != CONFIG_ALLOCATED) continue;
        const int t = a.TargetIndex;
        const CONFIG_TargetInfo &target = info->TargetInfo[t];
        if (target.PreAllocated || target.Type == 'F') continue;
        const double theta = a.Theta;
        ConfigMethodDealloc(info, i, t, nullptr, nullptr, status);
        if (*status) break;
        const double percent = 100.0 * i / g->NPiv;
        // A cancel takes effect after the pivot's round.
        if (ConfigMethod__report(info, report, reportArg, 'D', "Re-allocating fibres", i, t, theta, percent))
            cancel = true;
        if (Greedy(info, report, reportArg, "Re-allocating fibres", percent, false, status))
            cancel = true;
    }
    return cancel;
}

// Step 6: allocations undone, lowest priorities first and in random order
// within a priority, until FibresForSky fibres are free.  A cancel ends the
// current priority level only; it is returned.
bool LeaveForSky(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, std::vector<int> &candidates,
                 CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    bool cancel = false;
    int free = 0;
    for (int i = 0; i < g->NPiv; ++i) {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        if (!info->FibreIsBroken(info, p.FibreType) && !info->FibreIsGuide(info, p.FibreType) &&
            p.AllowAllocChange && info->AllocInfo[i].State == CONFIG_UNALLOCATED)
            ++free;
    }
    for (int prio = 0; prio <= 9 && free <= g->FibresForSky && !*status; ++prio) {
        int n = 0;
        for (int i = 0; i < g->NPiv; ++i) {
            const CONFIG_AllocInfo &a = info->AllocInfo[i];
            const CONFIG_PivotInfo &p = info->PivotInfo[i];
            if (a.State != CONFIG_ALLOCATED) continue;
            const CONFIG_TargetInfo &t = info->TargetInfo[a.TargetIndex];
            if (t.Priority == prio && !t.PreAllocated && p.AllowAllocChange &&
                !info->FibreIsGuide(info, p.FibreType))
                candidates[static_cast<size_t>(n++)] = i;
        }
        ConfigMethodRandomSort(candidates.data(), n);
        for (int k = 0; k < n && free < g->FibresForSky; ++k) {
            const int i = candidates[static_cast<size_t>(k)];
            const int t = info->AllocInfo[i].TargetIndex;
            const double theta = info->AllocInfo[i].Theta;
            ConfigMethodDealloc(info, i, t, nullptr, nullptr, status);
            if (*status) return cancel;
            ++free;
            if (ConfigMethod__report(info, report, reportArg, 'D', "Deallocating fibres for sky", i, t, theta,
                       100.0 * free / g->FibresForSky)) {
                cancel = true;
                break;
            }
        }
    }
    return cancel;
}

// Step 7: the sky requests served, alternately one fibre at a time when
// they are all equal, else each whole, smallest first.
void ServeSky(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, CONFIG_ReportFunction report,
              void *reportArg, StatusType *status)
{
    const int n = g->FibreSkyEntries;
    const int *types = g->FibreTypesForSky, *counts = g->FibreSkyCounts;
    bool even = n > 1;
    for (int k = 1; k < n && even; ++k) even = counts[k] == counts[0];
    if (even) {
        for (int round = 0; round < counts[0]; ++round)
            for (int k = 0; k < n; ++k)
                ConfigMethodReassignToSky(info, types[k], counts[k], 1, report, reportArg, status);
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int k = ConfigMethodNthLowest(counts, n, i + 1);
        if (counts[k] > 0)
            ConfigMethodReassignToSky(info, types[k], counts[k], counts[k], report, reportArg,
                                      status);
    }
}

// Step 3 for the iterative selection: cone passes for the priorities from
// 9 down to 1, each with the higher ones (and, uncrossing each pass, an
// uncrossing after it), then the swap pass and an uncrossing, then the
// matrix brought up to date.  Returns the cancel request (a cancelled pass
// ends the passes; the matrix is still brought up to date).
bool Iterative(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int U,
               CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    ConfigMethod__candidates(info, g, status);
    if (*status) return false;
    bool cancel = false;
    double percent = 0.0;
    for (int n = 9; n >= 1 && !cancel && !*status; --n) {
        if (ConfigMethod__progress(report, reportArg, "Generating Cone Tree", percent)) {
            cancel = true;
            break;
        }
        if (ConfigMethodDefineCones(info, n, 9)) {
            cancel = ConfigMethodConeAllocate(info, report, reportArg);
            percent += 5;
            if (!cancel && U == METHOD_U_EACH_PASS) {
                cancel = ConfigMethod__progress(report, reportArg, "Generating Cone Tree", percent);
                if (!cancel && !g->SkyFlag && ConfigMethodDefineCones(info, 0, 9))
                    cancel = ConfigMethodUncrossFibres(info, report, reportArg, status);
            }
        }
        percent = (10 - n) * 10.0;
    }
    if (!cancel && !*status && !g->SkyFlag) {
        if (ConfigMethodDefineCones(info, 0, 9))
            cancel = ConfigMethodBlockSwapAllocate(info, report, reportArg);
        if (!cancel && ConfigMethodDefineCones(info, 0, 9) && U != METHOD_U_NEVER)
            cancel = ConfigMethodUncrossFibres(info, report, reportArg, status);
    }
    ConfigMethodUpdateMatrix(info, report, reportArg, status);
    return cancel;
}

// Step 3 for the auto-reallocation: the existing allocations repaired, and
// with uncrossing when completed, an uncrossing and a cone pass.  The run
// ends there.  Returns the cancel request.
bool AutoReallocate(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int U,
                    CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    ConfigMethod__candidates(info, g, status);
    if (*status) return false;
    if (ConfigMethodDefineCones(info, 0, 9) &&
        ConfigMethodAutoDeallocate(info, report, reportArg, status))
        return true;
    // The cone pass has no status: it runs even after a final check that
    // found faults (the uncrossing, which has one, then does nothing).
    if (U != METHOD_U_AT_END || !ConfigMethodDefineCones(info, 0, 9)) return false;
    return ConfigMethodUncrossFibres(info, report, reportArg, status) ||
           ConfigMethodConeAllocate(info, report, reportArg);
}

// Step 3 for uncrossing only / first (with the iterative selection): an
// uncrossing of the existing allocations, and for "first" a cone pass;
// then the validity check.  The run ends there.  Returns the cancel
// request (the check is then not made).
bool UncrossFirst(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int U,
                  CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    ConfigMethod__candidates(info, g, status);
    if (*status) return false;
    if (ConfigMethodDefineCones(info, 0, 9)) {
        if (ConfigMethodUncrossFibres(info, report, reportArg, status)) return true;
        if (U == METHOD_U_FIRST && ConfigMethodConeAllocate(info, report, reportArg)) return true;
    }
    info->FieldCheck(info, report, reportArg, 1, status);
    return false;
}

// Restores parameter 1 when tentative deallocation ends, however it ends.
struct SelectionScope {
    CONFIG_METHOD_ParamValue &value;
    int saved;
    explicit SelectionScope(CONFIG_METHOD_ParamValue &v) : value(v), saved(v.IntegerValue)
    {
        if (saved == METHOD_S_ITERATIVE) value.IntegerValue = METHOD_S_HARDEST;
    }
    ~SelectionScope() { value.IntegerValue = saved; }
    SelectionScope(const SelectionScope &) = delete;
    SelectionScope &operator=(const SelectionScope &) = delete;
};

void Run(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, CONFIG_ReportFunction report,
         void *reportArg, std::vector<int> &candidates, bool *cancel, StatusType *status)
{
    CONFIG_METHOD_ParamValue *pv = g->ParameterValues;
    const int D = pv[METHOD_P_DEALLOC].IntegerValue;

    // 1: sky separation.
    bool skyControl = false;
    if (g->SkyFlag) {
        ConfigMethodDisableNonSky(info);
    } else {
        for (int k = 0; k < g->FibreSkyEntries; ++k) skyControl = skyControl || g->FibreSkyCounts[k] >= 0;
        if (skyControl) ConfigMethodDisableSky(info);
    }
    // 2.
    const int maxAllocs = ConfigMethodMaxAlloc(info);

    // 3: auto-reallocation, uncrossing first, the iterative selection, or
    // one at a time (selections 0 to 3; "only allocate sky" runs as 2).  A
    // cancel stops the passes and ends the run.
    const int S = pv[METHOD_P_SELECTION].IntegerValue;
    const int U = pv[METHOD_P_UNCROSS].IntegerValue;
    if (S == METHOD_S_AUTO) {
        *cancel = AutoReallocate(info, g, U, report, reportArg, status);
        return;
    }
    if (U == METHOD_U_ONLY || U == METHOD_U_FIRST) {
        *cancel = UncrossFirst(info, g, U, report, reportArg, status);
        return;
    }
    if (S == METHOD_S_ITERATIVE ? Iterative(info, g, U, report, reportArg, status)
                                : Greedy(info, report, reportArg, "Allocating fibres", -1.0, true, status)) {
        *cancel = true;
        return;
    }
    // 4.
    if (*status) return;

    // 5: tentative deallocation.
    int allocated = 0;
    for (int i = 0; i < g->NPiv; ++i) allocated += info->AllocInfo[i].State == CONFIG_ALLOCATED;
    if (D == METHOD_D_ALWAYS || (D == METHOD_D_IF_UNALLOCATED && allocated < maxAllocs)) {
        SelectionScope scope(pv[METHOD_P_SELECTION]);
        if (TentativeDeallocation(info, g, report, reportArg, status)) *cancel = true;
    }
    if (*status || *cancel) return;

    // 6: fibres left for sky.
    if (pv[METHOD_P_SELECTION].IntegerValue != METHOD_S_ITERATIVE) {
        try {
            ConfigMethod__mayFail();
            candidates.assign(static_cast<size_t>(g->NPiv), 0);
        } catch (const std::bad_alloc &) {
            ConfigMethod__errRep(info, "Unable to allocate memory for candidate pivot array of %ld bytes",
                                 static_cast<long>(g->NPiv) * static_cast<long>(sizeof(int)));
            *status = CONFIG__NO_MEMORY;
            return;
        }
        if (LeaveForSky(info, g, candidates, report, reportArg, status)) *cancel = true;
        if (*status) return;
    }

    // 7: sky reassignment.
    if (skyControl) {
        ConfigMethodReEnable(info);
        ServeSky(info, g, report, reportArg, status);
    }

    // 8: uncrossing when completed.  (After the matrix was brought up to
    // date no path of an allocated pivot is open, so crossings are found
    // and reported but none is exchanged.)
    if (U == METHOD_U_AT_END && !g->SkyFlag) {
        if (S != METHOD_S_ITERATIVE) ConfigMethod__candidates(info, g, status);
        if (*status) return;
        if (ConfigMethodDefineCones(info, 0, 9) &&
            ConfigMethodUncrossFibres(info, report, reportArg, status)) {
            *cancel = true;
            return;
        }
        if (*status) return;
    }
    ConfigMethodReEnable(info);
    info->FieldCheck(info, report, reportArg, 1, status);
}

}  // namespace

void ConfigMethodReassignToSky(CONFIG_MethodInfoPtr info, int fibreType, int count, int n,
                               CONFIG_ReportFunction, void *, StatusType *status)
{
    if (*status) return;
    ConfigMethod__state(info)->SkyCalls.push_back({fibreType, count, n});
}

void ConfigMethodAllocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report,
                          void *reportArg, StatusType *status)
{
    CONFIG_METHOD_Global *g = ConfigMethod__stateOrFail(info, status);
    if (!g) return;
    if (!g->built) {
        ConfigMethod__errRep(info, "The allocation method has not been set up for this run");
        *status = CONFIG__METHOD_ERR;
        return;
    }
    std::vector<int> candidates;
    bool cancel = false;
    try {
        Run(info, g, report, reportArg, candidates, &cancel, status);
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for the allocation passes");
        *status = CONFIG__NO_MEMORY;
    }
    // 9.
    std::vector<int>().swap(candidates);
    if (cancel) {
        ConfigMethod__info(info, "Cancel request received");
        // Faults the final check found outrank the cancel: the engine
        // flushes a cancel to success, which must not hide an invalid
        // configuration.
        if (!*status) *status = CONFIG__CANCELLED;
    }
}
