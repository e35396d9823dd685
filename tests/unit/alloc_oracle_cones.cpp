// The dense oracle's iterative selection (see alloc_oracle.h): cones of one
// target each, allocated priority level by priority level in the cone
// order, then swap chains for the targets still without a fibre, every
// allocation tested against the whole plate by CrashTest.  The path matrix
// keeps the set-up's codes during these passes and is brought up to date at
// the end.
#include <cstdio>

#include "alloc_oracle_internal.h"
#include "alloc/method_internal.h"
#include "alloc/method_numeric.h"

namespace alloc_oracle {
namespace detail {

// Runs the dense oracle's iterative selection. DefineCones marks each target of a priority band as
// a one-target cone and sorts the cone order. ConeAllocate gives each cone target the first free
// candidate that SetAlloc accepts. BlockSwapAllocate then runs DoSwap's depth-first chains for
// targets still without a fibre. Each chain move is recorded per level in R.swapMatrix and
// replayed afterwards only for the reports and the merit. CrashTest screens each other fibre with
// bounding boxes before the method's exact collision calls. All of this shares the global R, and
// IterativeAllocation orders the passes.
long Now() { return ConfigMethodCpuSeconds(); }


// Every target of priority lo..hi (not 100) becomes its own cone, and the
// cone order is made: guide targets first, the rest in the order the heap
// sort leaves equal keys.  False when no cone can be allocated.
bool DefineCones(CONFIG_MethodInfo *info, int lo, int hi)
{
    // allSky stays true only while every cone target is a sky ('S') target; such a band is refused
    // when fibres are reserved for sky.
    bool any = false, allSky = true;
    for (int t = 0; t < R.ntargets; ++t) {
        const int p = Priority(info, t);
        const size_t k = static_cast<size_t>(t);
        if (p >= lo && p <= hi && p != 100) {
            R.nConeTargets[k] = 1;
            R.coneTarget[k] = t;
            any = true;
            if (info->TargetInfo[t].Type != 'S') allSky = false;
        } else {
            R.nConeTargets[k] = 0;
        }
    }
    if (!any) return false;
    if (R.fibresForSky != 0 && allSky) return false;
    // Sort keys, from index 1: guide ('F') targets get -(ntargets+1) and all others npiv+1, so
    // guides sort first and equal keys keep the sort's order.
    for (int t = 0; t < R.ntargets; ++t)
        R.ibad[static_cast<size_t>(t) + 1] =
            info->TargetInfo[t].Type == 'F' ? -(R.ntargets + 1) : R.npiv + 1;
    indexi(R.ntargets, R.ibad.data(), R.coneIndex.data());
    // Turns the sort's indices into target numbers from 0, as ConeOrder and R.coneTarget use them;
    // targets without a cone stay in the order and callers skip them.
    for (int k = 1; k <= R.ntargets; ++k) R.coneIndex[static_cast<size_t>(k)] -= 1;
    return true;
}

namespace {

// The auto-reallocation's handling of cone target k at percent: a target
// waiting for a fibre (-2) takes a free candidate, or one serving a sky
// target or a target of priority not above BonusPrio, which is released
// first; a release whose new allocation fails asks for another look.
// True on a cancel.
bool AutoConeTarget(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, int k,
                    double percent, int *unallocated)
{
    // A retry restarts the candidate list after a stolen fibre failed its new allocation; that
    // fibre has been released and counted as unallocated by then.
    bool retry = true;
    while (retry) {
        retry = false;
        // Only a target marked -2 (waiting for a fibre) is served.
        if (R.targetPivot[static_cast<size_t>(k)] != -2) return false;
        // Non-sky targets are served only while more fibres are unallocated than are held for sky.
        // For example, with fibresForSky 3 and unallocated 3, only sky targets with skyFlag set
        // proceed.
        if (!((R.skyFlag && info->TargetInfo[k].Type == 'S') || *unallocated > R.fibresForSky))
            return false;
        for (int j : R.pivotList[static_cast<size_t>(k)]) {
            if (R.at(j, k).code != AVAILABLE) continue;
            if (!Allocated(info, j)) {
                StatusType own = 0;
                SetAlloc(info, j, k, R.at(j, k).theta, &own);
                // A nonzero status means the proposed allocation was refused, so the next
                // candidate is tried.
                if (own) continue;
                if (AllocReport(info, report, arg, 'A', "Allocating fibres", j, k,
                                R.at(j, k).theta, percent))
                    return true;
                --*unallocated;
                return false;
            }
            const int m = info->AllocInfo[j].TargetIndex;
            // A fibre is only taken from a sky target or from one of priority at most bonusPrio.
            if (!(info->TargetInfo[m].Type == 'S' || Priority(info, m) <= R.bonusPrio)) continue;
            // The old angle is kept before Dealloc so that the 'D' report carries it.
            const double angle = info->AllocInfo[j].Theta;
            StatusType own = 0;
            Dealloc(info, j, m, nullptr, nullptr, &own);
            if (AllocReport(info, report, arg, 'D', "Swapping Fibres...", j, m, angle, percent))
                return true;
            ++*unallocated;
            own = 0;
            SetAlloc(info, j, k, R.at(j, k).theta, &own);
            if (own) {
                retry = true;
                break;
            }
            if (AllocReport(info, report, arg, 'A', "Allocating fibres", j, k, R.at(j, k).theta,
                            percent))
                return true;
            --*unallocated;
            return false;
        }
    }
    return false;
}

}  // namespace

bool ConeAllocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg)
{
    // Counts pivots that are not broken, may change and are free; non-sky cones proceed only while
    // this exceeds fibresForSky.
    int unallocated = 0;
    for (int i = 0; i < R.npiv; ++i) {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        if (!info->FibreIsBroken(info, p.FibreType) && p.AllowAllocChange && !Allocated(info, i))
            ++unallocated;
    }
    if (unallocated == 0) return false;
    int cones = 0;
    // Progress runs over the cone count. With 4 cones, p = 0 reports 20% and p = 3 reports 80%.
    for (int t = 0; t < R.ntargets; ++t) cones += R.nConeTargets[static_cast<size_t>(t)] > 0;
    for (int p = 0; p < cones; ++p) {
        const int t = ConeOrder(p);
        const double percent = 100.0 * (p + 1) / (cones + 1);
        if (R.nConeTargets[static_cast<size_t>(t)] == 0) continue;
        const int k = R.coneTarget[static_cast<size_t>(t)];
        // S = 5 is the auto-reallocation path; other settings use only free pivots and never take
        // one from another target.
        if (R.S == 5) {
            if (AutoConeTarget(info, report, arg, k, percent, &unallocated)) return true;
            continue;
        }
        if (!((R.skyFlag && info->TargetInfo[k].Type == 'S') || unallocated > R.fibresForSky))
            continue;
        for (int j : R.pivotList[static_cast<size_t>(k)]) {
            // The break after one success gives each cone at most one fibre per pass.
            if (Allocated(info, j) || R.at(j, k).code != AVAILABLE) continue;
            StatusType own = 0;
            SetAlloc(info, j, k, R.at(j, k).theta, &own);
            if (own) continue;
            if (AllocReport(info, report, arg, 'A', "Allocating fibres", j, k, R.at(j, k).theta,
                            percent))
                return true;
            --unallocated;
            break;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Swap moves.

void SwapDeallocate(CONFIG_MethodInfo *info, int pivot, int target)
{
    // Only a diagnostic; the release goes ahead regardless.
    if (!Allocated(info, pivot)) printf("  ERROR... Fibre was not allocated\n");
    StatusType own = 0;
    Dealloc(info, pivot, target, nullptr, nullptr, &own);
    // -1 marks the target as without a fibre, which BlockSwapAllocate looks for.
    R.targetPivot[static_cast<size_t>(target)] = -1;
    R.swapMatrix[R.swapLevel][RELEASED_PIVOT] = pivot;
    R.swapMatrix[R.swapLevel][RELEASED_TARGET] = target;
    // Merit sums squared priorities of the moves. Releasing a priority-3 target subtracts 9, and
    // allocating a priority-5 one adds 25.
    R.merit -= Priority(info, target) * Priority(info, target);
}

// Returns 1 and records the move at the current level only when the path is available and SetAlloc
// accepts; otherwise returns 0 and changes nothing.
int SwapAllocate(CONFIG_MethodInfo *info, int pivot, int target)
{
    if (R.at(pivot, target).code != AVAILABLE) return 0;
    StatusType own = 0;
    SetAlloc(info, pivot, target, R.at(pivot, target).theta, &own);
    if (own) return 0;
    R.targetPivot[static_cast<size_t>(target)] = pivot;
    R.swapMatrix[R.swapLevel][ALLOCATED_PIVOT] = pivot;
    R.swapMatrix[R.swapLevel][ALLOCATED_TARGET] = target;
    R.merit += Priority(info, target) * Priority(info, target);
    return 1;
}

// The replays of a recorded move, for the reports.  True on a cancel.
bool SwapDeallocateR(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, int level)
{
    // The allocation itself already happened in DoSwap; this only reports it and re-applies the
    // pivot table and merit change.
    const int pivot = R.swapMatrix[level][RELEASED_PIVOT];
    const int target = R.swapMatrix[level][RELEASED_TARGET];
    if (AllocReport(info, report, arg, 'D', "Swapping Fibres...", pivot, target,
                    info->AllocInfo[pivot].Theta, R.pcDone))
        return true;
    R.targetPivot[static_cast<size_t>(target)] = -1;
    R.merit -= Priority(info, target) * Priority(info, target);
    return false;
}

bool SwapAllocateR(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, int level)
{
    const int pivot = R.swapMatrix[level][ALLOCATED_PIVOT];
    const int target = R.swapMatrix[level][ALLOCATED_TARGET];
    R.merit += Priority(info, target) * Priority(info, target);
    return AllocReport(info, report, arg, 'A', "Swapping Fibres...", pivot, target,
                       R.at(pivot, target).theta, R.pcDone);
}

namespace {

// Gives pivot back to the target it was taken from (none: -1).
void GiveBack(CONFIG_MethodInfo *info, int pivot, int from)
{
    // A from of -1 means the pivot was free before, so nothing is restored; SwapAllocate's result
    // is not checked.
    if (from >= 0) SwapAllocate(info, pivot, from);
}

}  // namespace

int DoSwap(CONFIG_MethodInfo *info, int target, int excluded, long *reportTime,
           CONFIG_ReportFunction report, void *arg)
{
    // Each call goes one level deeper. The level is reset to base for every candidate because the
    // recursion below raises it.
    R.swapAbort = false;
    ++R.swapLevel;
    // The depth stays below maxSwapLevel, which keeps it inside swapMatrix's 20 rows; priority-100
    // targets are never searched.
    if (R.swapLevel >= R.maxSwapLevel || Priority(info, target) == 100) return 0;
    const int base = R.swapLevel;
    const int tried = R.tried[static_cast<size_t>(target)];
    // A target already searched at this level or a shallower one is skipped. Priority-100 targets
    // carry -1 here and so are always skipped.
    if (tried != 0 && tried <= R.swapLevel) return 0;
    for (int j : R.pivotList[static_cast<size_t>(target)]) {
        // A progress report is sent only when Now() has advanced past reportTime, which is shared
        // through the whole recursion.
        const long now = Now();
        if (now > *reportTime) {
            *reportTime = now;
            if (Report(report, arg, 'P', "Swapping Fibres...", 0, 0, 0, 0, 0, 0.0, R.pcDone)) {
                R.swapAbort = true;
                return 0;
            }
        }
        R.swapLevel = base;
        // The excluded pivot is the one just moved onto the caller's target, so the chain never
        // pulls it straight back.
        if (R.locked[static_cast<size_t>(j)] || j == excluded) continue;
        int from = -1;
        if (Allocated(info, j)) {
            from = info->AllocInfo[j].TargetIndex;
            // Never taken from a target it could not be given back to.
            if (R.at(j, from).code != AVAILABLE) continue;
            SwapDeallocate(info, j, from);
        }
        if (!SwapAllocate(info, j, target)) {
            GiveBack(info, j, from);
            continue;
        }
        ++R.moves;
        // A free pivot completes the chain without leaving any target empty.
        if (from < 0) return R.swapLevel;
        // With recoverFlag set, the chain may stop by leaving a sky target, or a donor whose taker
        // has low priority, without a fibre; swapPromote marks this.
        if (R.recoverFlag &&
            (info->TargetInfo[from].Type == 'S' || Priority(info, target) <= R.bonusPrio)) {
            R.swapPromote = true;
            return R.swapLevel;
        }
        // The recursion looks for a new fibre for the donor. On failure it marks this target tried
        // at the current level and undoes both moves.
        if (R.moves < R.maxMoves) {
            const int level = DoSwap(info, from, j, reportTime, report, arg);
            if (R.swapAbort) return 0;
            if (level > 0) return level;
            R.tried[static_cast<size_t>(target)] = R.swapLevel;
            SwapDeallocate(info, j, target);
            GiveBack(info, j, from);
            continue;
        }
        // Once the move budget is spent, the moves are undone and the whole search at this level
        // gives up instead of trying further candidates.
        SwapDeallocate(info, j, target);
        GiveBack(info, j, from);
        return 0;
    }
    return 0;
}

namespace {

// Swap chains for the targets left without a fibre, in cone order.  True
// on a cancel.
bool BlockSwapAllocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg)
{
    if (!R.swapping) return false;
    // Counts free pivots that are neither guide nor broken; each completed chain uses one, and
    // chains stop at the sky reserve.
    int free = 0;
    for (int i = 0; i < R.npiv; ++i) {
        const int type = info->PivotInfo[i].FibreType;
        if (!Allocated(info, i) && !info->FibreIsGuide(info, type) &&
            !info->FibreIsBroken(info, type))
            ++free;
    }
    if (free <= R.fibresForSky) return false;
    for (int t = 0; t < R.ntargets; ++t)
        R.tried[static_cast<size_t>(t)] = Priority(info, t) == 100 ? -1 : 0;
    const long start = Now();
    long reportTime = start;
    R.swapAbort = false;
    bool cancel = false;
    for (int p = 0; p < R.ntargets && !cancel; ++p) {
        const int t = ConeOrder(p);
        if (R.nConeTargets[static_cast<size_t>(t)] == 0) continue;
        const int k = R.coneTarget[static_cast<size_t>(t)];
        // Only cone targets with no fibre (-1) that are neither guides nor priority 100 start a
        // chain.
        if (R.targetPivot[static_cast<size_t>(k)] != -1 || info->TargetInfo[k].Type == 'F' ||
            Priority(info, k) == 100)
            continue;
        R.pcDone = 100.0 * p / R.ntargets;
        if (free <= R.fibresForSky) break;
        // The level, move count and merit are reset for each chain.
        R.swapLevel = R.moves = R.merit = 0;
        int level = DoSwap(info, k, -1, &reportTime, report, arg);
        if (R.swapAbort) {
            cancel = true;
            break;
        }
        // A chain that loses merit is not counted or replayed. For example, a priority-2 target
        // taking from a priority-3 sky target left empty gives +4 - 9 = -5.
        if (level > 0 && R.merit < 0) level = 0;
        if (level > 0) {
            --free;
            R.swapLevel = 0;
            // Levels below the last replay a release and then an allocation; the last level
            // replays only its allocation.
            for (int v = 1; v < level && !cancel; ++v)
                cancel = SwapDeallocateR(info, report, arg, v) ||
                         SwapAllocateR(info, report, arg, v);
            if (!cancel) cancel = SwapAllocateR(info, report, arg, level);
            if (cancel) break;
        }
        if (Report(report, arg, 'P', "Swapping Fibres...", 0, 0, 0, 0, 0, 0.0, R.pcDone))
            cancel = true;
    }
    // The message reports the processor seconds the swap pass took.
    printf("Finished Swapping... took %d cpu seconds\n", static_cast<int>(Now() - start));
    return cancel;
}

}  // namespace

// ---------------------------------------------------------------------------
// The collision test of a proposed allocation.

namespace {

// Axis-aligned box spanning x1..x2 and y1..y2.
struct Box {
    double x1, x2, y1, y2;
};

// Encloses the two points and widens the box by s on every side. A single point gives a square of
// side 2s.
Box Around(double ax, double ay, double bx, double by, double s)
{
    return {std::min(ax, bx) - s, std::max(ax, bx) + s, std::min(ay, by) - s, std::max(ay, by) + s};
}

// The intervals are closed, so boxes that only touch count as overlapping.
bool Overlap(const Box &a, const Box &b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

}  // namespace

bool CrashTest(CONFIG_MethodInfo *info, int pivot, int target, double theta)
{
    const double s = info->SafeClearance(info);
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    const CONFIG_PivotInfo &p = info->PivotInfo[pivot];
    const Box button = Around(t.X, t.Y, t.X, t.Y, s);
    const Box fibre = Around(p.X, p.Y, t.X, t.Y, s);
    double vx = 0, vy = 0;
    // Finds the virtual pivot of the proposed button, which is used in the fibre-against-button
    // test below.
    info->GetVirtPiv(info, t.X, t.Y, theta, &vx, &vy);
    for (int q = 0; q < R.npiv; ++q) {
        if (q == pivot) continue;
        const CONFIG_PivotInfo &pq = info->PivotInfo[q];
        double bx, by, bt, qvx, qvy;
        // An allocated fibre uses the virtual pivot saved when its own CrashTest passed.
        if (Allocated(info, q)) {
            const CONFIG_TargetInfo &tq = info->TargetInfo[info->AllocInfo[q].TargetIndex];
            bx = tq.X;
            by = tq.Y;
            bt = info->AllocInfo[q].Theta;
            qvx = R.vpivX[static_cast<size_t>(q)];
            qvy = R.vpivY[static_cast<size_t>(q)];
        } else if (info->ParkMayCollide(info) && info->FibreReallyExists(info, q)) {
            bx = pq.ParkX;
            by = pq.ParkY;
            bt = pq.Theta;
            info->GetVirtPiv(info, bx, by, bt, &qvx, &qvy);
        } else {
            continue;
        }
        const Box qButton = Around(bx, by, bx, by, s);
        // Three tests run in turn: button against button, the other button against the new fibre,
        // and the new button against the other fibre. Each exact call runs only if the boxes
        // overlap.
        if (Overlap(qButton, button) && info->ColButBut(info, bx, by, bt, t.X, t.Y, theta))
            return true;
        if (Overlap(qButton, fibre) && info->ColButFib(info, bx, by, bt, vx, vy, p.X, p.Y))
            return true;
        if (Overlap(Around(pq.X, pq.Y, bx, by, s), button) &&
            info->ColButFib(info, t.X, t.Y, theta, qvx, qvy, pq.X, pq.Y))
            return true;
    }
    // The virtual pivot is saved only when the test passes, ready for later tests against this
    // pivot once it is allocated.
    R.vpivX[static_cast<size_t>(pivot)] = vx;
    R.vpivY[static_cast<size_t>(pivot)] = vy;
    return false;
}

// ---------------------------------------------------------------------------
// The S = 4 branch of the run.

bool IterativeAllocation(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                         StatusType *status)
{
    bool cancel = false;
    double percent = 0.0;
    // Each pass widens the band (9..9, then 8..9, down to 1..9), so higher priorities get fibres
    // first.
    for (int n = 9; n >= 1 && !cancel; --n) {
        if (Report(report, arg, 'P', "Generating Cone Tree", 0, 0, 0, 0, 0, 0.0, percent)) {
            cancel = true;
            break;
        }
        if (DefineCones(info, n, 9)) {
            cancel = ConeAllocate(info, report, arg);
            // Adds a half step for the uncrossing report made within this pass.
            percent += 5;
            if (!cancel && R.U == 1) {
                // Uncrossing after each priority pass.
                cancel = Report(report, arg, 'P', "Generating Cone Tree", 0, 0, 0, 0, 0, 0.0,
                                percent);
                if (!cancel && !R.skyFlag && DefineCones(info, 0, 9))
                    cancel = UncrossFibres(info, report, arg, status);
            }
        }
        // Resets percent to the step's fixed value: n = 9 gives 10 and n = 1 gives 90.
        percent = (10 - n) * 10.0;
    }
    // The swap pass covers every priority from 0 to 9 but is skipped when skyFlag is set.
    if (!cancel && !R.skyFlag && DefineCones(info, 0, 9))
        cancel = BlockSwapAllocate(info, report, arg);
    if (!cancel && !R.skyFlag && DefineCones(info, 0, 9) && R.U != 0)
        cancel = UncrossFibres(info, report, arg, status);
    // Runs even after a cancel, because the matrix kept the set-up's codes through the passes.
    UpdateMatrix(info, report, arg, status);
    return cancel;
}

}  // namespace detail
}  // namespace alloc_oracle
