// The dense oracle's state and the operations on its path matrix, shared
// by its files (alloc_oracle.cpp: set-up and run; alloc_oracle_matrix.cpp:
// the matrix kept in step with the allocations, and the choice of the next
// allocation; alloc_oracle_cones.cpp: the iterative cone and swap passes and
// the collision test of a proposed allocation; alloc_oracle_uncross.cpp:
// uncrossing and auto-reallocation).
#ifndef TESTS_UNIT_ALLOC_ORACLE_INTERNAL_H
#define TESTS_UNIT_ALLOC_ORACLE_INTERNAL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "alloc_oracle.h"
#include "woe/woe_codes.h"

namespace alloc_oracle {
namespace detail {

constexpr double Pi = 3.14159265359;  // the program's constant

// Path codes.
enum : unsigned char {
    AVAILABLE = 0,
    ALLOCATED = 1,
    OUT_OF_REACH = 2,
    BROKEN = 3,
    PIVOT_TAKEN = 4,
    INCOMPATIBLE = 5,
    PIVOT_ANGLE = 6,
    COLLIDES = 7,
    TARGET_TAKEN = 8,
    OFF_FIELD = 9,
    INVALID_POSITION = 10,
    KEPT_BACK = 11,
    ADJACENT_PARK = 12,
    SEPARATED = 13
};

struct Path {
    unsigned char code = AVAILABLE;
    int colliding = 0;  // code 7: the allocated pivot in the way
    double theta = 0.0;  // button angle on the target
    double alpha = 0.0;  // pivot angle of the path
};

// The state of one run.
struct Run {
    bool valid = false;  // a set-up has completed
    int npiv = 0, ntargets = 0;
    std::vector<Path> matrix;  // row per pivot
    std::vector<int> targetPivot;
    std::vector<float> crowding;
    int S = 0, D = 0, U = 0;
    bool skyFlag = false;
    int fibresForSky = 0;
    std::vector<int> skyTypes, skyCounts;  // the sky requests, in order
    std::vector<std::array<int, 3>> skyCalls;  // the reassignment calls made

    // The iterative passes.
    int bonusPrio = 0;
    bool swapping = true;                // "Fibre Swapping" is not "never"
    std::vector<std::vector<int>> pivotList;  // per target: candidates by pivot angle
    std::vector<int> nConeTargets, coneTarget;  // per target: its cone (itself or none)
    std::vector<int> coneIndex, ibad;    // the cone order and its keys, from index 1
    std::vector<int> tried;              // per target: the level it was searched at
    std::vector<double> vpivX, vpivY;    // per pivot: virtual pivot of its button
    std::vector<char> locked;            // per pivot: locked by an import (tests only here)
    std::vector<char> cross;             // pivots x pivots: the pair's fibres crossed at the last census
    int swapLevel = 0, maxSwapLevel = 10, moves = 0, maxMoves = 0, merit = 0;
    bool swapAbort = false, swapPromote = false, recoverFlag = false;
    double pcDone = 0.0;
    int swapMatrix[20][4] = {};  // per level: released pivot, target; allocated pivot, target

    Path &at(int pivot, int target)
    {
        return matrix[static_cast<size_t>(pivot) * static_cast<size_t>(ntargets) +
                      static_cast<size_t>(target)];
    }
};

// The state of the last run.
extern Run R;

inline int64_t Dist2(int32_t ax, int32_t ay, int32_t bx, int32_t by)
{
    const int64_t dx = int64_t(bx) - ax, dy = int64_t(by) - ay;
    return dx * dx + dy * dy;
}

inline double ButtonTheta(double fibreTheta) { return fibreTheta > Pi ? fibreTheta - Pi : fibreTheta + Pi; }

inline int Interval(int npiv) { return std::max(1, npiv / 10); }

// A report; true when it is answered with a cancel.  No function: nothing.
inline bool Report(CONFIG_ReportFunction report, void *arg, char type, const char *text, int pivot,
            int guide, int target, int32_t x, int32_t y, double theta, double percent)
{
    return report && report(arg, type, text, pivot, guide, target, x, y, theta, percent) != 0;
}

inline bool Progress(CONFIG_ReportFunction report, void *arg, const char *text, int i, int npiv)
{
    return Report(report, arg, 'P', text, 0, 0, 0, 0, 0, 0.0, 100.0 * i / npiv);
}

// An "A" or "D" report of pivot's allocation to target.
inline bool AllocReport(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, char type,
                 const char *text, int pivot, int target, double theta, double percent)
{
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    return Report(report, arg, type, text, pivot, t.Type == 'F', t.OriginalIndex, t.X, t.Y,
                  theta, percent);
}

inline void Cancelled(CONFIG_MethodInfo *info, StatusType *status)
{
    info->InfoRoutine(info->InfoArgument, "Cancel request received");
    *status = CONFIG__CANCELLED;
}

inline bool Allocated(CONFIG_MethodInfo *info, int pivot)
{
    return info->AllocInfo[pivot].State == CONFIG_ALLOCATED;
}

inline int Priority(CONFIG_MethodInfo *info, int target) { return info->TargetInfo[target].Priority; }

// The k-th (from 0) target of the cone order.
inline int ConeOrder(int k) { return R.coneIndex[static_cast<size_t>(k) + 1]; }

// The columns of a swap record.
enum { RELEASED_PIVOT, RELEASED_TARGET, ALLOCATED_PIVOT, ALLOCATED_TARGET };

// The processor seconds the swap search throttles its reports by.
long Now();

// Every target of priority lo..hi (not 100) its own cone, and the cone
// order.  False when no cone can be allocated.
bool DefineCones(CONFIG_MethodInfo *info, int lo, int hi);
// One pass over the cones in cone order.  Iterative: each target takes its
// first candidate (by pivot angle) that is free, has an available path and
// passes the collision test.  Auto-reallocation (S = 5): only targets
// waiting for a fibre, which may also take one from a sky or low-priority
// target.  True on a cancel.
bool ConeAllocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg);
// The swap moves, recorded at the current swap level, and their replays
// for the reports (true on a cancel).
void SwapDeallocate(CONFIG_MethodInfo *info, int pivot, int target);
int SwapAllocate(CONFIG_MethodInfo *info, int pivot, int target);
bool SwapDeallocateR(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, int level);
bool SwapAllocateR(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, int level);
// The depth-first search for a chain that gives target a fibre without
// leaving another target without one; excluded: a pivot not to move (-1:
// none).  The level of a completed chain, or 0.
int DoSwap(CONFIG_MethodInfo *info, int target, int excluded, long *reportTime,
           CONFIG_ReportFunction report, void *arg);
// The uncrossing pass: census of crossing fibres, then rounds of exchanges
// while they lower the number of crossings.  Does nothing when status is
// bad.  True on a cancel.
bool UncrossFibres(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                   StatusType *status);
// Auto-reallocation of an existing configuration: broken, illegal and
// colliding fibres released, their targets re-allocated by cone passes and
// swap chains, then the final check.  True on a cancel.
bool AutoDeallocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                    StatusType *status);

// Existing allocations entered into the matrix.
void UpdateMatrix(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                  StatusType *status);
// Undoes pivot -> target and re-opens the paths it closed.
void Dealloc(CONFIG_MethodInfo *info, int pivot, int target, CONFIG_ReportFunction report,
             void *arg, StatusType *status);
// Code 13 on the paths of sky targets (sky true) or of the others from
// fibres of a requested sky type; the number changed.
int Separate(CONFIG_MethodInfo *info, bool sky);
// Every code-13 path re-checked; the number changed.
int ReEnable(CONFIG_MethodInfo *info);
// The smaller of the targets and the pivots with an available path.
int MaxAlloc();
// Records pivot -> target at theta: with the one-at-a-time selections the
// path must be available and the matrix follows; with the iterative one the
// proposed fibre must pass CrashTest and the matrix is left alone.
void SetAlloc(CONFIG_MethodInfo *info, int pivot, int target, double theta, StatusType *status);
// The S = 4 branch of the run: cone passes for priorities 9 down to 1, the
// swap pass, and the matrix brought up to date.  True on a cancel.
bool IterativeAllocation(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                         StatusType *status);
// Every available path the new allocation collides with is closed.
void NewAlloc(CONFIG_MethodInfo *info, int pivot, int target, double theta);
// The allocations of the table in file made as they stand, every fibre a
// valid line names locked.
void ImportAlloc(CONFIG_MethodInfo *info, const char *file, CONFIG_ReportFunction report,
                 void *arg);
// Moves up to rounds fibres of fibreType onto sky targets (or frees them
// when the field has none); the number of reassignments.
int ReassignToSky(CONFIG_MethodInfo *info, int fibreType, int total, int rounds,
                  CONFIG_ReportFunction report, void *arg);
// True when pivot at theta on target would collide with any other fibre
// (allocated, or parked when parked fibres may collide); else the pivot's
// virtual pivot is kept.
bool CrashTest(CONFIG_MethodInfo *info, int pivot, int target, double theta);
// Allocations by PickNext until none is found, each reported with text and
// percent (null: the share of pivots allocated in this loop, and a cancel
// stops at once).  True when a report asked to cancel.
bool AllocateWhilePossible(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                           const char *text, const double *fixedPercent, StatusType *status);

}  // namespace detail
}  // namespace alloc_oracle

#endif
