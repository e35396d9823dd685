// The dense oracle's path matrix kept in step with the allocations, and
// the choice of the next allocation (see alloc_oracle.h).
#include <cstdio>

#include "alloc_oracle_internal.h"

namespace alloc_oracle {
namespace detail {

// ---------------------------------------------------------------------------
// Keeping the matrix in step with the allocations.

// Existing allocations entered into the matrix.
void UpdateMatrix(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                  StatusType *status)
{
    if (*status) return;
    for (int p = 0; p < R.npiv; ++p) {
        if (!Allocated(info, p)) continue;
        const int t = info->AllocInfo[p].TargetIndex;
        for (int j = 0; j < R.ntargets; ++j)
            if (R.at(p, j).code == AVAILABLE) R.at(p, j).code = PIVOT_TAKEN;
        for (int i = 0; i < R.npiv; ++i)
            if (R.at(i, t).code == AVAILABLE) R.at(i, t).code = TARGET_TAKEN;
        R.targetPivot[static_cast<size_t>(t)] = p;
        R.at(p, t).code = ALLOCATED;
        R.at(p, t).theta = info->AllocInfo[p].Theta;
    }
    const int interval = Interval(R.npiv);
    for (int i = 0; i < R.npiv; ++i) {
        if (i % interval == 0 && Progress(report, arg, "Processing allocated fibres", i, R.npiv))
            return Cancelled(info, status);
        for (int j = 0; j < R.ntargets; ++j) {
            Path &path = R.at(i, j);
            int colliding = 0;
            if (path.code == AVAILABLE &&
                !info->CheckAllocation(info, i, j, path.theta, &colliding)) {
                path.code = COLLIDES;
                path.colliding = colliding;
            }
        }
    }
}

// Records pivot -> target (the path must be available); the one-at-a-time
// selections close the pivot's row and the target's column, the iterative
// and auto-reallocating ones test the fibre against the plate instead.
void SetAlloc(CONFIG_MethodInfo *info, int pivot, int target, double theta, StatusType *status)
{
    info->NoteAllocation(info, pivot, target, theta, 1, status);
    if (*status && R.S == 8) *status = 0;  // no checks: the engine's refusal passed over
    if (*status) return;
    if (R.at(pivot, target).code != AVAILABLE) {
        info->TentativeFix(info, pivot, 0, status);
        char text[100];
        snprintf(text, sizeof text, "Invalid allocation, pivot %d to target %d attempted",
                 pivot + 1, target + 1);
        info->ErrRepRoutine(info->InfoArgument, text);
        *status = CONFIG__INVAL_ALLOC;
        return;
    }
    if (R.S == 4 || R.S == 5) {
        if (CrashTest(info, pivot, target, theta)) {
            info->TentativeFix(info, pivot, 0, status);
            *status = CONFIG__INVAL_ALLOC;
            return;
        }
        info->TentativeFix(info, pivot, 1, status);
        if (!*status) R.targetPivot[static_cast<size_t>(target)] = pivot;
        return;
    }
    info->TentativeFix(info, pivot, 1, status);
    for (int j = 0; j < R.ntargets; ++j)
        if (R.at(pivot, j).code == AVAILABLE) R.at(pivot, j).code = PIVOT_TAKEN;
    for (int i = 0; i < R.npiv; ++i)
        if (R.at(i, target).code == AVAILABLE) R.at(i, target).code = TARGET_TAKEN;
    R.at(pivot, target).code = ALLOCATED;
    R.at(pivot, target).theta = theta;
    if (!*status) R.targetPivot[static_cast<size_t>(target)] = pivot;
}

// Every available path the new allocation collides with is closed.
void NewAlloc(CONFIG_MethodInfo *info, int pivot, int target, double theta)
{
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    const CONFIG_PivotInfo &p = info->PivotInfo[pivot];
    for (int i = 0; i < R.npiv; ++i) {
        const CONFIG_PivotInfo &pi = info->PivotInfo[i];
        for (int j = 0; j < R.ntargets; ++j) {
            Path &path = R.at(i, j);
            if (path.code != AVAILABLE) continue;
            const CONFIG_TargetInfo &tj = info->TargetInfo[j];
            if (info->Collision(info, t.X, t.Y, theta, p.X, p.Y, tj.X, tj.Y, path.theta, pi.X,
                                pi.Y)) {
                path.code = COLLIDES;
                path.colliding = pivot;
            }
        }
    }
}

// A path closed by an allocation re-opens when nothing is in its way now.
static void Recheck(CONFIG_MethodInfo *info, int pivot, int target)
{
    Path &path = R.at(pivot, target);
    int colliding = 0;
    if (info->CheckAllocation(info, pivot, target, path.theta, &colliding)) path.code = AVAILABLE;
}

// Undoes pivot -> target and re-opens the paths it closed.
void Dealloc(CONFIG_MethodInfo *info, int pivot, int target, CONFIG_ReportFunction report,
             void *arg, StatusType *status)
{
    if (*status) return;
    if (R.locked[static_cast<size_t>(pivot)]) {
        printf("Warning: Deallocating locked fibre %03d\n", pivot + 1);
        R.locked[static_cast<size_t>(pivot)] = 0;
    }
    const int interval = Interval(R.npiv);
    R.targetPivot[static_cast<size_t>(info->AllocInfo[pivot].TargetIndex)] = -1;
    info->NoteDeallocation(info, pivot, status);
    if (*status || R.S == 4) return;  // the iterative passes keep no matrix
    R.at(pivot, target).code = AVAILABLE;
    for (int i = 0; i < R.npiv; ++i)
        if (R.at(i, target).code == TARGET_TAKEN) Recheck(info, i, target);
    for (int j = 0; j < R.ntargets; ++j)
        if (R.at(pivot, j).code == PIVOT_TAKEN) Recheck(info, pivot, j);
    for (int i = 0; i < R.npiv; ++i) {
        if (i % interval == 0 &&
            Progress(report, arg, "Updating fibre paths after deallocation", i, R.npiv))
            return Cancelled(info, status);
        for (int j = 0; j < R.ntargets; ++j)
            if (R.at(i, j).code == COLLIDES && R.at(i, j).colliding == pivot)
                Recheck(info, i, j);
    }
}

// ---------------------------------------------------------------------------
// Sky separation.

// Code 13 on the available paths of a sky (sky true) or non-sky target from
// a fibre that shares sky and is of a requested sky type.
int Separate(CONFIG_MethodInfo *info, bool sky)
{
    int changed = 0;
    for (int j = 0; j < R.ntargets; ++j) {
        if ((info->TargetIsSky(info, info->TargetInfo[j].Type) != 0) != sky) continue;
        for (int i = 0; i < R.npiv; ++i) {
            if (R.at(i, j).code != AVAILABLE || R.targetPivot[static_cast<size_t>(j)] == i)
                continue;
            const int type = info->PivotInfo[i].FibreType;
            if (!info->FibreSharesSky(info, type)) continue;
            bool requested = false;
            for (int skyType : R.skyTypes)
                if (info->FibreTypeMatch(info, type, skyType)) requested = true;
            if (!requested) continue;
            R.at(i, j).code = SEPARATED;
            ++changed;
        }
    }
    return changed;
}

int ReEnable(CONFIG_MethodInfo *info)
{
    int changed = 0;
    for (int i = 0; i < R.npiv; ++i)
        for (int j = 0; j < R.ntargets; ++j) {
            Path &path = R.at(i, j);
            if (path.code != SEPARATED) continue;
            int colliding = 0;
            if (info->CheckAllocation(info, i, j, path.theta, &colliding)) {
                path.code = AVAILABLE;
            } else {
                path.code = COLLIDES;
                path.colliding = colliding;
            }
            ++changed;
        }
    return changed;
}

// The smaller of the targets and the pivots with at least one available path.
int MaxAlloc()
{
    int targets = 0, pivots = 0;
    for (int j = 0; j < R.ntargets; ++j)
        for (int i = 0; i < R.npiv; ++i)
            if (R.at(i, j).code == AVAILABLE) {
                ++targets;
                break;
            }
    for (int i = 0; i < R.npiv; ++i)
        for (int j = 0; j < R.ntargets; ++j)
            if (R.at(i, j).code == AVAILABLE) {
                ++pivots;
                break;
            }
    return std::min(targets, pivots);
}

// ---------------------------------------------------------------------------
// Choosing the next allocation.

static int AvailableInRow(int pivot)
{
    int n = 0;
    for (int j = 0; j < R.ntargets; ++j) n += R.at(pivot, j).code == AVAILABLE;
    return n;
}

static int AvailableInColumn(int target)
{
    int n = 0;
    for (int i = 0; i < R.npiv; ++i) n += R.at(i, target).code == AVAILABLE;
    return n;
}

static bool PickNext(CONFIG_MethodInfo *info, int *pivot, int *target, double *theta)
{
    // The hardest pivot: unallocated, fewest available paths, first of equals.
    int hardest = -1, fewest = 0;
    for (int i = 0; i < R.npiv; ++i) {
        if (info->AllocInfo[i].State != CONFIG_UNALLOCATED) continue;
        const int n = AvailableInRow(i);
        if (n > 0 && (hardest < 0 || n < fewest)) {
            hardest = i;
            fewest = n;
        }
    }
    if (hardest < 0) return false;

    // Its available targets of the highest priority.
    int top = -1;
    for (int j = 0; j < R.ntargets; ++j)
        if (R.at(hardest, j).code == AVAILABLE) top = std::max(top, int(info->TargetInfo[j].Priority));
    std::vector<int> candidates;
    for (int j = 0; j < R.ntargets; ++j)
        if (R.at(hardest, j).code == AVAILABLE && info->TargetInfo[j].Priority == top)
            candidates.push_back(j);

    // The first of the best by the rule that applies.
    const CONFIG_PivotInfo &p = info->PivotInfo[hardest];
    auto dist2 = [&](int j) {
        return Dist2(p.X, p.Y, info->TargetInfo[j].X, info->TargetInfo[j].Y);
    };
    int chosen = candidates[0];
    for (int j : candidates) {
        bool better;
        if (info->FibreIsGuide(info, p.FibreType))
            better = dist2(j) < dist2(chosen);
        else if (R.S == 0)
            better = R.crowding[static_cast<size_t>(j)] < R.crowding[static_cast<size_t>(chosen)];
        else if (R.S == 1)
            better = dist2(j) > dist2(chosen);
        else if (R.S == 2)
            better = AvailableInColumn(j) < AvailableInColumn(chosen);
        else
            better = R.at(hardest, j).alpha < R.at(hardest, chosen).alpha;
        if (better) chosen = j;
    }
    *pivot = hardest;
    *target = chosen;
    *theta = R.at(hardest, chosen).theta;
    return true;
}

// Allocations by PickNext until none is found; each reported with text and
// percent.  True when a report asked to cancel.
bool AllocateWhilePossible(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                           const char *text, const double *fixedPercent, StatusType *status)
{
    bool cancel = false;
    int made = 0, pivot = 0, target = 0;
    double theta = 0.0;
    while (!*status && PickNext(info, &pivot, &target, &theta)) {
        SetAlloc(info, pivot, target, theta, status);
        if (*status) break;
        NewAlloc(info, pivot, target, theta);
        ++made;
        const double percent = fixedPercent ? *fixedPercent : 100.0 * made / R.npiv;
        if (AllocReport(info, report, arg, 'A', text, pivot, target, theta, percent)) {
            cancel = true;
            if (!fixedPercent) break;  // the greedy pass stops at once
        }
    }
    return cancel;
}

}  // namespace detail
}  // namespace alloc_oracle
