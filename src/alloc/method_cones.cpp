// The cones of the iterative selection and their allocation: the targets of
// a range of priorities in the cone order (guide targets first), each taking
// the first of its candidate pivots, in increasing pivot angle, that is free
// and passes the collision test.  The auto-reallocation's own allocation of
// a cone target is in method_auto.cpp.
#include "alloc/method_internal.h"
#include "alloc/method_numeric.h"

bool ConfigMethodDefineCones(CONFIG_MethodInfoPtr info, int low, int high)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const int nt = g->NTargets;
    int inRange = 0, sky = 0;
    for (int j = 0; j < nt; ++j) {
        CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(j)];
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        const bool in = t.Priority >= low && t.Priority <= high && t.Priority != 100;
        te.NConeTargets = in ? 1 : 0;
        te.ConeTarget = j;
        if (in) {
            ++inRange;
            sky += t.Type == 'S';
        }
    }
    if (inRange == 0) return false;
    if (g->FibresForSky != 0 && sky == inRange) return false;

    // The keys do not depend on the range: guide targets first, then every
    // other target, equal keys in the order the heap-sort index gives.
    for (int j = 0; j < nt; ++j)
        g->IBad[static_cast<size_t>(j) + 1] = info->TargetInfo[j].Type == 'F' ? -(nt + 1) : g->NPiv + 1;
    indexi(nt, g->IBad.data(), g->ConeIndex.data());
    for (int p = 1; p <= nt; ++p) --g->ConeIndex[static_cast<size_t>(p)];
    return true;
}

bool ConfigMethodConeAllocate(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                              void *reportArg)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    int free = 0;
    for (int i = 0; i < g->NPiv; ++i) {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        free += !info->FibreIsBroken(info, p.FibreType) && p.AllowAllocChange &&
                info->AllocInfo[i].State == CONFIG_UNALLOCATED;
    }
    if (free == 0) return false;

    // The auto-reallocation serves only the targets waiting for a fibre,
    // and may take fibres from sky and low-priority targets.
    const bool autoRealloc = g->ParameterValues[METHOD_P_SELECTION].IntegerValue == METHOD_S_AUTO;
    int cones = 0;
    for (int j = 0; j < g->NTargets; ++j) cones += g->TargetMatrix[static_cast<size_t>(j)].NConeTargets > 0;
    // Only the first C positions of the cone order are visited: a target in
    // range standing later waits for a wider pass.
    for (int pos = 0; pos < cones; ++pos) {
        const int t = g->ConeIndex[static_cast<size_t>(pos) + 1];
        const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(t)];
        const double percent = 100.0 * (pos + 1) / (cones + 1);
        if (te.NConeTargets == 0) continue;
        const int k = te.ConeTarget;
        if (autoRealloc) {
            if (ConfigMethod__coneAuto(info, g, k, percent, &free, report, reportArg)) return true;
            continue;
        }
        const CONFIG_TargetInfo &target = info->TargetInfo[k];
        if (!((g->SkyFlag && target.Type == 'S') || free > g->FibresForSky)) continue;
        const CONFIG_METHOD_TargetElement &ke = g->TargetMatrix[static_cast<size_t>(k)];
        const int *candidates = g->CandidatePivots.data() + ke.PivotStart;
        const uint32_t *slots = g->CandidateSlots.data() + ke.PivotStart;
        for (int c = 0; c < ke.NumPivots; ++c) {
            const int j = candidates[c];
            if (info->AllocInfo[j].State != CONFIG_UNALLOCATED) continue;
            const uint32_t s = slots[c];
            if (s == METHOD_NO_SLOT || g->paths.code[s] != METHOD_PATH_AVAILABLE) continue;
            const double theta = g->paths.theta[s];
            StatusType status = 0;
            ConfigMethod__tryCandidate(info, g, ke.PivotStart + static_cast<uint32_t>(c), j, k, theta,
                                       &status);
            if (status) continue;
            --free;
            if (ConfigMethod__report(info, report, reportArg, 'A', "Allocating fibres", j, k, theta,
                                     percent))
                return true;
            break;
        }
    }
    return false;
}
