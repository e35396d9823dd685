// The dense oracle's uncrossing and auto-reallocation (see alloc_oracle.h):
// a census of every pair of allocated fibres, exchanges of the targets of
// crossing pairs when both new fibres pass the collision test, and the
// repair of an existing configuration (releases of broken, illegal and
// colliding fibres, then cone passes and swap chains for their targets).
#include <cstdio>

#include "alloc_oracle_internal.h"

namespace alloc_oracle {
namespace detail {

namespace {

// The matrix is npiv by npiv, row-major: with npiv 400, entry (2, 5) is element 805.
char &Cross(int i, int j)
{
    return R.cross[static_cast<size_t>(i) * static_cast<size_t>(R.npiv) + static_cast<size_t>(j)];
}

// Linear search of the target's listed pivots.
bool IsCandidate(int pivot, int target)
{
    const std::vector<int> &list = R.pivotList[static_cast<size_t>(target)];
    return std::find(list.begin(), list.end(), pivot) != list.end();
}

// The two allocated fibres i and j cross (pivot to virtual pivot).
bool FibreCross(CONFIG_MethodInfo *info, int i, int j)
{
    // A fibre never crosses itself, and only allocated fibres are tested.
    if (i == j || !Allocated(info, i) || !Allocated(info, j)) return false;
    const CONFIG_PivotInfo &a = info->PivotInfo[i], &b = info->PivotInfo[j];
    // Each fibre is taken as the segment from its pivot to its virtual pivot.
    return info->ColFibFib(info, a.X, a.Y, R.vpivX[static_cast<size_t>(i)],
                           R.vpivY[static_cast<size_t>(i)], b.X, b.Y,
                           R.vpivX[static_cast<size_t>(j)], R.vpivY[static_cast<size_t>(j)]) != 0;
}

// The crossing matrix and counts made again; the total.
int Census(CONFIG_MethodInfo *info, std::vector<int> &count)
{
    // Each pair is counted once in total but raises the count of both fibres. The loop stops at
    // npiv - 2, since the last pivot has no later partner. A pair whose second fibre is broken is
    // skipped, and its entries keep their old value.
    std::fill(count.begin(), count.end(), 0);
    int total = 0;
    for (int i = 0; i < R.npiv - 1; ++i) {
        if (!Allocated(info, i)) continue;
        for (int j = i; j < R.npiv; ++j) {
            if (info->FibreIsBroken(info, info->PivotInfo[j].FibreType)) continue;
            const bool c = FibreCross(info, i, j);
            Cross(i, j) = Cross(j, i) = c;
            if (c) {
                ++total;
                ++count[static_cast<size_t>(i)];
                ++count[static_cast<size_t>(j)];
            }
        }
    }
    return total;
}

// I on A and J on B exchange their targets when J on A and then I on B pass
// the collision test, each with the other parked first.  1 when exchanged.
int TryUncross(CONFIG_MethodInfo *info, int I, int A, int J, int B)
{
    const CONFIG_AllocInfo savedI = info->AllocInfo[I], savedJ = info->AllocInfo[J];
    const size_t i = static_cast<size_t>(I), j = static_cast<size_t>(J);
    const int vIx = static_cast<int>(R.vpivX[i]), vIy = static_cast<int>(R.vpivY[i]);
    const int vJx = static_cast<int>(R.vpivX[j]), vJy = static_cast<int>(R.vpivY[j]);
    const CONFIG_PivotInfo &pI = info->PivotInfo[I], &pJ = info->PivotInfo[J];
    info->SetFibrePos(info, I, pI.ParkX, pI.ParkY, pI.Theta, 0, 0);
    info->SetFibrePos(info, J, pJ.ParkX, pJ.ParkY, pJ.Theta, 0, 0);
    bool possible = false;
    if (!CrashTest(info, J, A, R.at(J, A).theta)) {
        const CONFIG_TargetInfo &a = info->TargetInfo[A];
        info->SetFibrePos(info, J, a.X, a.Y, R.at(J, A).theta, A, 1);
        possible = !CrashTest(info, I, B, R.at(I, B).theta);
    }
    info->SetFibrePos(info, I, savedI.X, savedI.Y, savedI.Theta, A, 1);
    info->SetFibrePos(info, J, savedJ.X, savedJ.Y, savedJ.Theta, B, 1);
    R.vpivX[i] = vIx;
    R.vpivY[i] = vIy;
    R.vpivX[j] = vJx;
    R.vpivY[j] = vJy;
    if (!possible) return 0;

    SwapDeallocate(info, I, A);
    SwapDeallocate(info, J, B);
    const int okI = SwapAllocate(info, I, B);
    const int okJ = okI ? SwapAllocate(info, J, A) : 0;
    if (okI && okJ) return 1;
    if (okI) SwapDeallocate(info, I, B);
    SwapAllocate(info, I, A);
    SwapAllocate(info, J, B);
    fprintf(stderr,
            "Warning.  ConfigMethodTryUncross was successfull in crash testing but not in "
            "allocation, %d, %d, %d, %d\n",
            I, A, J, B);
    return 0;
}

// The four moves of an exchange replayed at level 0 for the reports.  True
// on a cancel.
bool ReportUncrossing(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, int I,
                      int A, int J, int B)
{
    R.swapLevel = 0;
    int *move = R.swapMatrix[0];
    move[RELEASED_PIVOT] = J;
    move[RELEASED_TARGET] = B;
    if (SwapDeallocateR(info, report, arg, 0)) return true;
    move[RELEASED_PIVOT] = I;
    move[RELEASED_TARGET] = A;
    if (SwapDeallocateR(info, report, arg, 0)) return true;
    move[ALLOCATED_PIVOT] = J;
    move[ALLOCATED_TARGET] = A;
    if (SwapAllocateR(info, report, arg, 0)) return true;
    move[ALLOCATED_PIVOT] = I;
    move[ALLOCATED_TARGET] = B;
    return SwapAllocateR(info, report, arg, 0);
}

}  // namespace

// Passes of exchanges repeat while a pass makes at least one exchange and the census total drops
// but stays above zero. It returns true only on a cancel.
bool UncrossFibres(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                   StatusType *status)
{
    if (*status) return false;
    std::vector<int> count(static_cast<size_t>(R.npiv), 0);
    int total = Census(info, count);
    if (total == 0) return false;
    for (;;) {
        const int start = total;
        int exchanges = 0;
        for (int i = 0; i < R.npiv - 1; ++i) {
            // Progress is sent every 40 pivots: with npiv 400, pivot 200 reports 50.
            if (i % 40 == 0) {
                R.pcDone = 100.0 * i / R.npiv;
                if (Report(report, arg, 'P', "Uncrossing Fibres... ", 0, 0, 0, 0, 0, 0.0,
                           R.pcDone))
                    return true;
            }
            if (count[static_cast<size_t>(i)] == 0) continue;
            const int A = info->AllocInfo[i].TargetIndex;
            for (int j = i; j < R.npiv; ++j) {
                if (count[static_cast<size_t>(j)] == 0 || !Cross(i, j)) continue;
                const int B = info->AllocInfo[j].TargetIndex;
                // Each fibre must be a listed candidate for the other's target, both new paths
                // must be AVAILABLE and neither fibre may be locked.
                if (!IsCandidate(j, A) || !IsCandidate(i, B) || R.at(i, B).code != AVAILABLE ||
                    R.at(j, A).code != AVAILABLE || R.locked[static_cast<size_t>(i)] ||
                    R.locked[static_cast<size_t>(j)])
                    continue;
                if (!TryUncross(info, i, A, j, B)) continue;
                Cross(i, j) = Cross(j, i) = 0;
                ++exchanges;
                if (ReportUncrossing(info, report, arg, i, A, j, B)) return true;
                // Fibre i now holds B, so A is out of date and the scan moves on to the next i.
                break;
            }
        }
        total = Census(info, count);
        // A pass from 10 crossings down to 7 with 2 exchanges runs again; one that ends at 10 or 0
        // ends the loop.
        if (!(exchanges > 0 && total > 0 && total < start)) return false;
    }
}

// ---------------------------------------------------------------------------
// Auto-reallocation.

namespace {

// State of one repair run; released gathers, possibly more than once each, the non-sky targets
// whose fibre was taken away.
struct AutoRun {
    CONFIG_MethodInfo *info;
    CONFIG_ReportFunction report;
    void *arg;
    std::vector<int> released;  // targets whose fibre was released (not sky)

    // Releases pivot from its target with the engine's own routine; a
    // target other than sky waits for a new fibre.  True on a cancel.
    bool Release(int pivot, const char *text, bool broken)
    {
        // Target and angle are read before the release, for the report.
        const int t = info->AllocInfo[pivot].TargetIndex;
        const double angle = info->AllocInfo[pivot].Theta;
        StatusType own = 0;
        if (broken)
            info->NoteDeallocationBroken(info, pivot, &own);
        else
            info->NoteDeallocation(info, pivot, &own);
        // A release the engine refuses records nothing and sends no report.
        if (own) return false;
        // A sky target ('S') is simply freed. Others get -2, the mark SwapRound looks for.
        if (info->TargetInfo[t].Type == 'S') {
            R.targetPivot[static_cast<size_t>(t)] = -1;
        } else {
            R.targetPivot[static_cast<size_t>(t)] = -2;
            released.push_back(t);
        }
        // The percent is computed in single precision and then widened.
        const double percent = static_cast<double>(static_cast<float>(pivot) /
                                                   static_cast<float>(R.npiv) * 100.0f);
        return AllocReport(info, report, arg, 'D', text, pivot, t, angle, percent);
    }

    // Each allocated pivot whose path to its target has the code released.
    bool ReleaseByCode(unsigned char code, const char *text)
    {
        for (int p = 0; p < R.npiv; ++p) {
            if (!Allocated(info, p)) continue;
            const int t = info->AllocInfo[p].TargetIndex;
            if (R.at(p, t).code != code) continue;
            // The printed indices are 0-based.
            if (code == PIVOT_ANGLE) printf("Illegal Alpha Angle found for %d %d\n", p, t);
            if (Release(p, text, false)) return true;
        }
        return false;
    }

    // Sweeps releasing colliding fibres until one finds none.
    bool ReleaseColliding(int bonusPrio)
    {
        const char *text = "Deallocating illegal fibres";
        // Each sweep tests every allocated fibre. A failure gives the blocking fibre J, which is
        // released too unless onlyI holds. Sweeps repeat until one finds no collision.
        for (;;) {
            int count = 0;
            for (int I = 0; I < R.npiv; ++I) {
                if (!Allocated(info, I)) continue;
                const int A = info->AllocInfo[I].TargetIndex;
                int J = 0;
                if (info->CheckAllocation(info, I, A, info->AllocInfo[I].Theta, &J)) continue;
                ++count;
                if (Allocated(info, J)) {
                    const int B = info->AllocInfo[J].TargetIndex;
                    const bool onlyI = info->TargetInfo[A].Type == 'S' ||
                                       (Priority(info, A) <= bonusPrio &&
                                        info->TargetInfo[B].Type == 'S');
                    if (!onlyI && Release(J, text, false)) return true;
                }
                if (Release(I, text, false)) return true;
            }
            printf("Deallocated %d colliding fibres\n", count);
            if (count == 0) return false;
        }
    }

    // Listed targets without a fibre marked as waiting again; their number.
    int MarkWaiting()
    {
        // A target listed twice and still without a fibre is counted twice.
        int waiting = 0;
        for (int t : released) {
            bool served = false;
            for (int p = 0; p < R.npiv; ++p)
                if (Allocated(info, p) && info->AllocInfo[p].TargetIndex == t) served = true;
            if (served) continue;
            R.targetPivot[static_cast<size_t>(t)] = -2;
            ++waiting;
        }
        return waiting;
    }

    // Swap chains for the waiting targets in cone order.  True on a cancel.
    bool SwapRound()
    {
        // Free fibres that work and may change are counted apart for guide and other fibres.
        int guideFree = 0, otherFree = 0;
        for (int i = 0; i < R.npiv; ++i) {
            const CONFIG_PivotInfo &p = info->PivotInfo[i];
            if (info->AllocInfo[i].State != CONFIG_UNALLOCATED ||
                info->FibreIsBroken(info, p.FibreType) || !p.AllowAllocChange)
                continue;
            if (info->FibreIsGuide(info, p.FibreType))
                ++guideFree;
            else
                ++otherFree;
        }
        MarkWaiting();
        // The flag is set before the early return and stays set until AutoDeallocate clears it.
        R.recoverFlag = true;
        if (guideFree + otherFree == 0) return false;
        long reportTime = Now();
        for (int p = 0; p < R.ntargets; ++p) {
            // Targets are visited in cone order, and k is the target of that cone. Cones without
            // targets are passed over.
            const int t = ConeOrder(p);
            if (R.nConeTargets[static_cast<size_t>(t)] == 0) continue;
            const int k = R.coneTarget[static_cast<size_t>(t)];
            const char type = info->TargetInfo[k].Type;
            // A chain is tried only for a waiting non-sky target with a free fibre of its kind:
            // 'F' targets need a guide fibre.
            if (R.targetPivot[static_cast<size_t>(k)] != -2 || type == 'S' ||
                (type == 'F' ? guideFree : otherFree) <= 0)
                continue;
            // The chain's swap state starts afresh for each target.
            R.swapPromote = false;
            R.swapLevel = 0;
            R.moves = 0;
            R.pcDone = 100.0 * p / R.ntargets;
            // A positive level means a chain was found; its moves are then replayed for the
            // reports.
            const int level = DoSwap(info, k, -1, &reportTime, report, arg);
            if (R.swapAbort) return true;
            if (level > 0) {
                --(type == 'F' ? guideFree : otherFree);
                // Levels 1 to level - 1 each report a release and then an allocation. The top
                // level reports a release only when swapPromote is set.
                for (int v = 1; v < level; ++v)
                    if (SwapDeallocateR(info, report, arg, v) || SwapAllocateR(info, report, arg, v))
                        return true;
                if (R.swapPromote) {
                    if (SwapDeallocateR(info, report, arg, level)) return true;
                    R.swapPromote = false;
                }
                if (SwapAllocateR(info, report, arg, level)) return true;
            }
            // Progress is sent after each cone target, and a cancel there stops the round.
            if (Report(report, arg, 'P', "Swapping Fibres...", 0, 0, 0, 0, 0, 0.0, R.pcDone))
                return true;
        }
        return false;
    }
};

}  // namespace

// Broken fibres, then illegal angles, invalid positions and colliding fibres are released in that
// order. Up to three rounds of cone allocation and swap chains follow, ending early when no target
// waits, and FieldCheck runs last. A cancel returns true at once, skipping FieldCheck and leaving
// recoverFlag set.
bool AutoDeallocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                    StatusType *status)
{
    if (*status) return false;
    AutoRun run{info, report, arg, {}};
    for (int p = 0; p < R.npiv; ++p)
        if (Allocated(info, p) && info->FibreIsBroken(info, info->PivotInfo[p].FibreType) &&
            run.Release(p, "Deallocating broken fibres", true))
            return true;
    if (run.ReleaseByCode(PIVOT_ANGLE, "Deallocating illegal fibres") ||
        run.ReleaseByCode(INVALID_POSITION, "Deallocating screwy fibres") ||
        run.ReleaseColliding(R.bonusPrio))
        return true;
    for (int round = 1; round <= 3; ++round) {
        // ConeAllocate runs only when DefineCones returns nonzero.
        if (DefineCones(info, 0, 9) && ConeAllocate(info, report, arg)) return true;
        if (run.SwapRound()) return true;
        if (run.MarkWaiting() == 0) break;
    }
    R.recoverFlag = false;
    info->FieldCheck(info, report, arg, 1, status);
    return false;
}

}  // namespace detail
}  // namespace alloc_oracle
