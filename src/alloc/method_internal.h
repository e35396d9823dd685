// The default allocation method: its state and the routines its files share
// (method_*.cpp), and the seams the later passes (cones and swaps,
// uncrossing, sky reassignment and imports) build on.
//
// The path matrix is kept sparse (ConfigMethod__Paths): a pivot's row holds
// only the targets its fibre can reach, plus the target it is allocated to.
// Every other pair has a code fixed at set-up that no routine changes later:
// 3 when the fibre is broken, else 9 when the target is off the usable plate
// area (priority 100), else 2 (out of reach).  Units: plate microns, radians.
#ifndef ALLOC_METHOD_INTERNAL_H
#define ALLOC_METHOD_INTERNAL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "alloc/alloc.h"

// Path codes (why a fibre cannot take a target; 0 = it can).
enum {
    METHOD_PATH_AVAILABLE = 0,
    METHOD_PATH_ALLOCATED = 1,     // this pivot is allocated to this target
    METHOD_PATH_OUT_OF_REACH = 2,  // not shorter than the usable length or not beyond park
    METHOD_PATH_BROKEN = 3,
    METHOD_PATH_PIVOT_TAKEN = 4,   // the pivot is allocated to another target
    METHOD_PATH_INCOMPATIBLE = 5,  // fibre type against target type or spectrograph
    METHOD_PATH_PIVOT_ANGLE = 6,   // non-radial pivot angle above the limit
    METHOD_PATH_COLLISION = 7,     // blocked by the allocated fibre CollidingPivot
    METHOD_PATH_TARGET_TAKEN = 8,  // the target is allocated to another pivot
    METHOD_PATH_OFF_FIELD = 9,     // target outside the usable plate area
    METHOD_PATH_INVALID_POS = 10,  // the button would stand at a forbidden position
    METHOD_PATH_KEPT_BACK = 11,    // pivot may not change, or a sky target kept back
    METHOD_PATH_ADJ_PARK = 12,     // the button would touch a neighbour's parked fibre
    METHOD_PATH_HELD = 13          // held back for the sky / non-sky separation
};

// The method's parameters (index = number - 1) and the choices of the three
// that steer a run.
enum {
    METHOD_P_SELECTION = 0,
    METHOD_P_DEALLOC = 1,
    METHOD_P_UNCROSS = 2,
    METHOD_P_SWAPPING = 3,
    METHOD_P_SKY_FIBRES = 4,
    METHOD_P_RECOVER = 5,
    METHOD_P_BONUS = 6,
    METHOD_P_MIN_SKY = 7,
    METHOD_P_MAX_SKY = 8,
    METHOD_NUM_PARAMS = 9
};
enum {
    METHOD_S_CROWDED = 0,
    METHOD_S_FURTHEST = 1,
    METHOD_S_HARDEST = 2,
    METHOD_S_STRAIGHTEST = 3,
    METHOD_S_ITERATIVE = 4,
    METHOD_S_AUTO = 5,
    METHOD_S_SKY_ONLY = 6,
    METHOD_S_IMPORT = 7,
    METHOD_S_IMPORT_NO_CHECKS = 8
};
enum { METHOD_D_NEVER = 0, METHOD_D_IF_UNALLOCATED = 1, METHOD_D_ALWAYS = 2 };
enum {
    METHOD_U_NEVER = 0,
    METHOD_U_EACH_PASS = 1,
    METHOD_U_AT_END = 2,
    METHOD_U_ONLY = 3,
    METHOD_U_FIRST = 4
};

enum { METHOD_IMPORT_FILE_LEN = 280, METHOD_MAX_SWAP_LEVEL = 10 };
// The columns of a SwapMatrix row: the move released and the move made at
// that level.
enum {
    METHOD_SWAP_RELEASED_PIVOT = 0,
    METHOD_SWAP_RELEASED_TARGET = 1,
    METHOD_SWAP_TAKEN_PIVOT = 2,
    METHOD_SWAP_TAKEN_TARGET = 3
};

struct CONFIG_METHOD_ParamValue {
    int IntegerValue;           // a choice parameter: the index of its choice
    const char *StringAddress;  // a choice parameter: the choice text
    double DoubleValue;
};

// Storage of the large per-path arrays: blocks of 2 MB and more are aligned
// and offered to the kernel as huge pages (fewer page faults on millions of
// paths); smaller ones come from the heap as usual.
void *ConfigMethod__bigAlloc(size_t bytes);
void ConfigMethod__bigFree(void *p, size_t bytes);
template <typename T>
struct ConfigMethod__BigAllocator {
    using value_type = T;
    ConfigMethod__BigAllocator() = default;
    template <typename U>
    ConfigMethod__BigAllocator(const ConfigMethod__BigAllocator<U> &) noexcept
    {
    }
    T *allocate(size_t n) { return static_cast<T *>(ConfigMethod__bigAlloc(n * sizeof(T))); }
    void deallocate(T *p, size_t n) noexcept { ConfigMethod__bigFree(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const ConfigMethod__BigAllocator<U> &) const noexcept
    {
        return true;
    }
    template <typename U>
    bool operator!=(const ConfigMethod__BigAllocator<U> &) const noexcept
    {
        return false;
    }
};
template <typename T>
using ConfigMethod__BigVector = std::vector<T, ConfigMethod__BigAllocator<T>>;

// A box of the instrument's collision pre-test: half-open nowhere, boxes
// that only touch overlap.
struct ConfigMethod__Box {
    int64_t x1, x2, y1, y2;
};

// The fibres remembered per target as the likeliest to block a collision
// test there.
enum { METHOD_CRASH_HINTS = 4 };
// The most pivots for which each pivot's view of the others at its last
// pass is kept (pivots^2 digests).
enum { METHOD_CRASH_SEEN_PIVOTS = 2048 };

// The path matrix, sparse.  Rows by pivot (rowStart), each in increasing
// target index; a slot is one stored (pivot, target) pair.
//  Invariants: 1. availPivot[i] = number of code-0 slots of row i,
//                 availTarget[j] = number of code-0 slots of column j, and
//                 availBits has exactly the code-0 slots set, all kept by
//                 ConfigMethod__setCode on every change.
//              2. Every slot with code 7 and colliding = p is listed in
//                 blockedBy[p] (the list may also hold stale slots: checked
//                 on use).  Every slot with code 13 is listed in held.
//              3. vx, vy hold the virtual pivot (truncated to microns, as
//                 the instrument's collision test truncates it) of the
//                 button on the target at the path's angle, for every slot
//                 that can ever be tested for a collision; METHOD_WILD when
//                 it is unknown (such a slot is always tested).
//              4. rowBox[i] covers the button box and the fibre box of every
//                 slot of row i, and wordBut / wordFib the button boxes /
//                 fibre boxes of every slot of their 64 (whole plane when a
//                 virtual pivot is wild); boxes only grow.
struct ConfigMethod__Paths {
    std::vector<uint32_t> rowStart;  // NPiv + 1
    ConfigMethod__BigVector<int32_t> target;
    ConfigMethod__BigVector<uint8_t> code;
    ConfigMethod__BigVector<int32_t> colliding;
    ConfigMethod__BigVector<int32_t> vx, vy;
    std::vector<uint32_t> colStart;  // NTargets + 1
    ConfigMethod__BigVector<uint32_t> colSlot;  // each column's slots, in pivot order
    std::vector<int> availPivot, availTarget;
    std::vector<std::vector<uint32_t>> blockedBy;
    std::vector<uint32_t> held;
    ConfigMethod__BigVector<double> theta;        // the path's button angle
    ConfigMethod__BigVector<uint64_t> availBits;  // bit s set when slot s has code 0
    // Bit s set when the set-up's coding of slot s (step 8) found it
    // available: its pivot is then one of the target's candidates.
    ConfigMethod__BigVector<uint64_t> setupOpen;
    std::vector<ConfigMethod__Box> rowBox;
    // Per 64 slots (a word of availBits): the union of their button boxes
    // and the union of their fibre boxes (whole plane when one is wild).
    ConfigMethod__BigVector<ConfigMethod__Box> wordBut, wordFib;
    std::vector<char> brokenRow;  // per pivot: broken fibre (code 3 everywhere)
    std::vector<char> offField;   // per target: priority 100 (code 9 everywhere)
};

constexpr int32_t METHOD_WILD = INT32_MIN;
constexpr uint32_t METHOD_NO_SLOT = UINT32_MAX;

// One target of the run.
struct CONFIG_METHOD_TargetElement {
    int TargetPivot;     // allocated pivot, -1 if none
    double TargetT;      // polar angle about the plate centre, atan2(y, x)
    double TargetR;      // polar radius, sqrt(x^2 + y^2 + 1e-7)
    int NumPivots;       // candidate pivots (CandidatePivots from PivotStart)
    uint32_t PivotStart;
    // The target's cone: in this method a cone holds at most the target
    // itself, so one entry is kept in place of a targets-sized list.
    int NConeTargets;
    int ConeTarget;
};

// The method's state for one engine (the record's _Engine).  Parameters
// live from registration; the arrays of a run from one set-up to the next
// set-up or release.
struct CONFIG_METHOD_Global {
    // Parameters and requests.
    CONFIG_METHOD_ParamValue ParameterValues[METHOD_NUM_PARAMS] = {};
    double Limits[METHOD_NUM_PARAMS][2] = {};
    int RegisteredPivots = 0;
    char ImportFile[METHOD_IMPORT_FILE_LEN] = {};
    int FibreTypesForSky[CONFIG_MAX_SKY_TYPES] = {};
    int FibreSkyCounts[CONFIG_MAX_SKY_TYPES] = {};
    int FibreSkyEntries = 0;
    int MaxSwapLevel = METHOD_MAX_SWAP_LEVEL;
    int MaxMoves = 0;
    int MeritValue = 0;

    // The run.
    bool built = false;  // the arrays below belong to a completed set-up
    unsigned long targetsGeneration = 0;  // the engine's target table of this run
    bool SkyFlag = false, RecoverFlag = false, SwapPromote = false;
    int FibresForSky = 0;
    int Field = 0, NTargets = 0, NPiv = 0;
    int SwapLevel = 0, Moves = 0;
    bool SwapAbort = false;
    int BonusPrio = 0, MinSky = 1, MaxSky = 0;
    double PcDone = 0.0;
    int SwapMatrix[20][4] = {};
    uint32_t ButSize = 0;  // the instrument's box half-width (SafeClearance)

    ConfigMethod__Paths paths;
    std::vector<CONFIG_METHOD_TargetElement> TargetMatrix;
    std::vector<int> CandidatePivots;  // the targets' Pivot lists in turn
    std::vector<uint32_t> CandidateSlots;  // the path slot of each entry of CandidatePivots
    std::vector<float> TargetCrowding;
    std::vector<char> CrossAddr;       // NPiv x NPiv, row by pivot
    std::vector<int> ConeIndex, IBad;  // NTargets + 1, used from 1
    std::vector<int> Tried;
    std::vector<double> VPivX, VPivY;
    std::vector<char> Locked;          // per pivot: locked by an import; kept across runs,
                                       // cleared when the pivot count changes
    // Kept between runs (pivot-count ints): the crossings of each pivot
    // found by the last census, and the targets the auto-reallocation
    // released.
    std::vector<int> CrossCount, Released;

    std::vector<std::array<int, 3>> SkyCalls;

    // The fibres on the plate as ConfigMethodCrashTest sees them
    // (method_crash.cpp): per pivot its button and fibre boxes (empty when
    // the test skips the pivot) and the points it tests with.  Kept current
    // by every allocation and deallocation of the method once built.
    bool crashBuilt = false;
    std::vector<ConfigMethod__Box> crashBut, crashFib;
    std::vector<std::array<double, 5>> crashAt;  // button x, y, angle; virtual pivot x, y
    // A count per pivot of the changes of its entry (never reset while the
    // run lasts), and a pivot the last collision test met (-1 none; not
    // always the first in pivot order).
    std::vector<uint32_t> crashVersion;
    int crashCollider = -1;
    // Per target: the fibres that last blocked a test there (most recent
    // first, -1 none), asked first by the next test there.
    std::vector<std::array<int32_t, METHOD_CRASH_HINTS>> crashHints;
    // Per entry of CandidatePivots: the fibre a collision test of that
    // candidate met (-1 none) and its count then.  While that fibre has not
    // moved the test would fail again.
    std::vector<int32_t> memoFibre;
    std::vector<uint32_t> memoVersion;
    // A digest of each pivot's entry and their exclusive or; per pivot the
    // last test it passed with the digest of the other entries then.
    std::vector<uint64_t> entryDigest;
    uint64_t plateDigest = 0;
    struct Passed {
        int target = -1;
        double theta = 0.0;
        uint64_t others = 0;
        double vx = 0.0, vy = 0.0;
    };
    std::vector<Passed> passed;
    // Row by pivot: the digests of the other entries at its last pass (empty
    // beyond METHOD_CRASH_SEEN_PIVOTS pivots).  Only the fibres whose entry
    // changed since need asking when the same test comes again.
    std::vector<uint64_t> passedSeen;
    // Per pivot: the slot of its last allocation by a swap move (checked on
    // use, METHOD_NO_SLOT none).
    std::vector<uint32_t> swapSlot;
};

// The state of the engine the record belongs to (made with the defaults
// when the method was never initialised there); null only when memory for
// a new one could not be had.  The passes' operations below take it as
// made by the set-up.
CONFIG_METHOD_Global *ConfigMethod__state(CONFIG_MethodInfoPtr info);
// The same, or null with CONFIG__NO_MEMORY and a report (nothing when the
// status is already set).
CONFIG_METHOD_Global *ConfigMethod__stateOrFail(CONFIG_MethodInfoPtr info, StatusType *status);
// The text of choice index of a choice parameter ("" when there is none).
const char *ConfigMethod__choice(int param, int index);
// Releases the run's arrays (the parameters stay).
void ConfigMethod__releaseArrays(CONFIG_METHOD_Global *g);
// The state of the last set-up, for the test views (null: none).
extern CONFIG_METHOD_Global *ConfigMethod__lastRun;
// How many target tables the engine of info has set so far (alloc_targets.cpp).
unsigned long Config__targetsGeneration(const CONFIG_MethodInfo *info);

// The method's routines (the registration record's slots).
void ConfigMethodGlobalInit(CONFIG_MethodInfo *info);
void ConfigMethodInit(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *reportArg,
                      StatusType *status);
void ConfigMethodReleaseMem(CONFIG_MethodInfo *info);
void ConfigMethodSetSky(CONFIG_MethodInfo *info, int fibreType, int numSky, StatusType *status);
void ConfigMethodAllocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report,
                          void *reportArg, StatusType *status);
int ConfigMethodNumberParams(CONFIG_MethodInfo *info);
void ConfigMethodParamDetails(CONFIG_MethodInfo *info, int number, const char **name,
                              char *type, double limits[2], int *numValues,
                              const char *const **values, StatusType *status);
void ConfigMethodSetParam(CONFIG_MethodInfo *info, const char *name, const char *value,
                          StatusType *status);
void ConfigMethodGetParam(CONFIG_MethodInfo *info, const char *name, char *buffer, int size,
                          StatusType *status);
void ConfigMethodSetImportFile(CONFIG_MethodInfo *info, const char *file);

// The passes' operations on the path matrix (pivots and targets from 0).
// ConfigMethodPickNext: the next allocation of the one-at-a-time passes;
// false when no unallocated pivot has an available path.
bool ConfigMethodPickNext(CONFIG_MethodInfoPtr info, int *pivot, int *target, double *theta);
// ConfigMethodSetAlloc: records pivot -> target at button angle theta and
// marks its row (4), its column (8) and the path (1).  CONFIG__INVAL_ALLOC
// when the path is not available.
void ConfigMethodSetAlloc(CONFIG_MethodInfoPtr info, int pivot, int target, double theta,
                          StatusType *status);
// ConfigMethodNewAlloc: every available path the new fibre collides with
// gets code 7 with the new pivot as its colliding pivot.
void ConfigMethodNewAlloc(CONFIG_MethodInfoPtr info, int pivot, int target, double theta);
// ConfigMethodDealloc: undoes pivot's allocation and re-opens the paths it
// blocked that pass a re-check.  report may be null.
void ConfigMethodDealloc(CONFIG_MethodInfoPtr info, int pivot, int target,
                         CONFIG_ReportFunction report, void *reportArg, StatusType *status);
// ConfigMethodUpdateMatrix: enters the engine's allocations into the matrix.
void ConfigMethodUpdateMatrix(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                              void *reportArg, StatusType *status);
// Sky separation: paths held back (13) and re-enabled; counts of paths
// changed.
int ConfigMethodDisableSky(CONFIG_MethodInfoPtr info);
int ConfigMethodDisableNonSky(CONFIG_MethodInfoPtr info);
int ConfigMethodReEnable(CONFIG_MethodInfoPtr info);
// ConfigMethodMaxAlloc: the most allocations the matrix allows.
int ConfigMethodMaxAlloc(CONFIG_MethodInfoPtr info);

// ConfigMethodReassignToSky: up to rounds fibres of fibreType moved, one a
// round, onto sky targets (with no sky target in the field: freed, until
// total of them stand free); the number of reassignments.  Each call is
// also appended to the call log, which each set-up clears.  The status is
// only read: the reassignment's own failures and a cancel stay inside it.
int ConfigMethodReassignToSky(CONFIG_MethodInfoPtr info, int fibreType, int total, int rounds,
                              CONFIG_ReportFunction report, void *reportArg, StatusType *status);
// ConfigMethodImportAlloc: the allocations of the table in the method's
// import file made as they stand, every fibre a valid line names locked.
// No status: what cannot be imported is reported and skipped.
void ConfigMethodImportAlloc(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                             void *reportArg);
// The (type, total, rounds) of every ConfigMethodReassignToSky call since
// the last set-up of the last engine run.
const std::vector<std::array<int, 3>> &ConfigMethodSkyCalls();

// ---------------------------------------------------------------------------
// The iterative selection's passes (method_crash.cpp, method_cones.cpp,
// method_swaps.cpp).  They allocate with ConfigMethodSetAlloc, which with
// the iterative selections tests each allocation with ConfigMethodCrashTest
// against the engine's table and leaves the path matrix alone; the run
// enters their result with ConfigMethodUpdateMatrix.  Each pass returns
// true when a report asked to cancel (the pass has then ended at once).

// The process's processor time in whole seconds (replaceable by tests).
extern long (*ConfigMethodCpuSeconds)();

// ConfigMethodCrashTest: true when pivot's button on target at angle theta
// would touch another fibre's button, or its fibre another fibre's button;
// else false with VPivX, VPivY of pivot set to its virtual pivot.
bool ConfigMethodCrashTest(CONFIG_MethodInfoPtr info, int pivot, int target, double theta);
// Rebuilds / updates (one pivot) the fibres the collision test sees.
void ConfigMethod__crashBuild(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g);
void ConfigMethod__crashPlace(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int pivot);
// ConfigMethodSetAlloc of candidate entry (of CandidatePivots) pivot for
// target at theta, in the iterative passes.  When its collision test met a
// fibre that has not moved since, the test is not made again: only the
// engine's side of the failed attempt is (the tentative allocation and its
// rejection), with CONFIG__INVAL_ALLOC.
void ConfigMethod__tryCandidate(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, uint32_t entry,
                                int pivot, int target, double theta, StatusType *status);

// ConfigMethodDefineCones: the targets of priority low..high (never 100)
// are their own cones, put in the cone order (ConeIndex from 1: guide
// targets first).  False when there is nothing to allocate.
bool ConfigMethodDefineCones(CONFIG_MethodInfoPtr info, int low, int high);
// ConfigMethodConeAllocate: each cone target in cone order takes its first
// free candidate pivot that passes the collision test.
bool ConfigMethodConeAllocate(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                              void *reportArg);
// ConfigMethodBlockSwapAllocate: swap chains for the targets still without
// a fibre.
bool ConfigMethodBlockSwapAllocate(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                                   void *reportArg);
// ConfigMethodDoSwap: the level of a chain completed for target (its moves
// made and recorded in SwapMatrix), else 0 with everything given back.
// exclude: a pivot not to take (-1: none).
int ConfigMethodDoSwap(CONFIG_MethodInfoPtr info, int target, int exclude, long *reportTime,
                       CONFIG_ReportFunction report, void *reportArg);
int ConfigMethodSwapAllocate(CONFIG_MethodInfoPtr info, int pivot, int target);
void ConfigMethodSwapDeallocate(CONFIG_MethodInfoPtr info, int pivot, int target);
// Replays of the moves recorded at a level, for reporting; true on cancel.
bool ConfigMethodSwapAllocateR(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                               void *reportArg, int level);
bool ConfigMethodSwapDeallocateR(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                                 void *reportArg, int level);

// ---------------------------------------------------------------------------
// Uncrossing and auto-reallocation (method_uncross.cpp, method_auto.cpp).
// The passes return true when a report asked to cancel; they do nothing
// when the status is already bad and set CONFIG__NO_MEMORY (with a report)
// when their working arrays cannot be had.

// ConfigMethodFibreCross: true when pivots i and j differ, are both
// allocated, and their fibres (pivot to virtual pivot) cross.
bool ConfigMethodFibreCross(CONFIG_MethodInfoPtr info, int i, int j);
// ConfigMethodTryUncross: exchanges the targets of I (on A) and J (on B)
// when neither would collide on the other's target; 1 when exchanged.
int ConfigMethodTryUncross(CONFIG_MethodInfoPtr info, int I, int A, int J, int B);
// ConfigMethodReportUncrossing: the four moves of an exchange replayed for
// reporting at level 0.
bool ConfigMethodReportUncrossing(CONFIG_MethodInfoPtr info, int I, int A, int J, int B,
                                  CONFIG_ReportFunction report, void *reportArg);
// ConfigMethodUncrossFibres: crossing census and exchange rounds.
bool ConfigMethodUncrossFibres(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                               void *reportArg, StatusType *status);
// ConfigMethodAutoDeallocate: releases broken, illegal and colliding
// allocations and re-allocates their targets; ends with the validity check.
bool ConfigMethodAutoDeallocate(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                                void *reportArg, StatusType *status);
// The auto-reallocation's handling of cone target k at a position of the
// cone allocation (free: the count of free fibres, kept); true on cancel.
bool ConfigMethod__coneAuto(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int k,
                            double percent, int *free, CONFIG_ReportFunction report,
                            void *reportArg);
// An allocation or deallocation report ("A" or "D") of pivot on target
// (null report: none); true when it asks to cancel.
bool ConfigMethod__report(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                          void *reportArg, char type, const char *text, int pivot, int target,
                          double theta, double percent);

// ---------------------------------------------------------------------------
// The set-up's reach of each pivot (method_reach.cpp).

using ConfigMethod__Wide = __int128;  // squared distances of any 32-bit positions
inline ConfigMethod__Wide ConfigMethod__sq(int64_t v) { return ConfigMethod__Wide(v) * v; }
// A byte count for a message, at most INT_MAX.
int ConfigMethod__byteCount(size_t elements, size_t size);

// A uniform grid of the targets on the usable plate area (the off-field ones
// are few and kept apart), each cell listing its targets in index order.
struct ConfigMethod__Grid {
    int64_t x0 = 0, y0 = 0, cell = 1;
    int nx = 0, ny = 0;
    std::vector<uint32_t> start;
    std::vector<int32_t> items;
    std::vector<int32_t> outside;  // off-field targets, in index order

    void build(CONFIG_MethodInfoPtr info);
    size_t index(int64_t x, int64_t y) const
    {
        return static_cast<size_t>((y - y0) / cell) * static_cast<size_t>(nx) +
               static_cast<size_t>((x - x0) / cell);
    }
};

// What the sweeps need of each pivot.
struct ConfigMethod__PivotFacts {
    ConfigMethod__Wide reach2 = 0;  // L^2, L the usable length
    ConfigMethod__Wide park2 = 0;   // p^2, p the distance to the park position
    int allocTarget = -1;           // its allocation's target
    bool broken = false;
};

// The set-up's work space: which targets each fibre reaches and the code
// the set-up gives each path (steps 8.1 to 8.5).
struct ConfigMethod__Builder {
    ConfigMethod__Builder(CONFIG_MethodInfoPtr i, CONFIG_METHOD_Global *state) : info(i), g(state) {}
    CONFIG_MethodInfoPtr info;
    CONFIG_METHOD_Global *g;
    ConfigMethod__Grid grid;
    std::vector<ConfigMethod__PivotFacts> pivots;
    std::vector<char> mark;  // per target, for ordering long rows
    // Compatibility of fibre type and target type is a fixed rule: asked
    // once per fibre type and (target type, spectrograph) class.
    std::map<int, std::vector<signed char>> compat;
    std::vector<int> targetClass;
    std::vector<std::pair<char, char>> classes;
    std::vector<signed char> *compatRow = nullptr;
    int compatType = 0;
    bool parkMayCollide = false;
    // The record's ColInvPos is GantryColInvPos with the engine's working
    // button clearance set in the instrument: when the instrument holds it
    // (as it does while the engine runs the method) it is asked directly.
    bool directInvPos = false;

    // Pivot facts, target classes, the grid.
    void prepare();
    // d^2 < L^2 and d^2 > p^2.
    bool inReach(int i, int j) const;
    // The targets within reach of pivot i, in index order.
    void reach(int i, std::vector<int32_t> *out);
    // The code of pair (i, j) within reach, with its pivot angle and button
    // angle, after beginPivot(i).
    void beginPivot(int i);
    int code(int i, int j, double *alpha, double *theta);

  private:
    void classify();
    bool compatible(int target);
};

// ConfigMethod__candidates: fills each target's Pivot list
// (CandidatePivots from PivotStart, NumPivots): the pivots whose path the
// set-up found available and whose fibre is not broken, sorted by pivot
// angle (ConfigMethod__sortCandidates).  For the cone passes, which call it
// during their run.  CONFIG__NO_MEMORY with a report.
void ConfigMethod__candidates(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g,
                              StatusType *status);
// ConfigMethod__sortCandidates: a target's candidate pivots (in pivot
// order) sorted by increasing pivot angle as an exchange sort orders them:
// for each position, every later entry with a smaller angle is exchanged
// into it.  That is the ascending order; only equal angles can come out in
// another order than a stable sort gives, so the exchange sort itself runs
// only on lists with equal (or not-a-number) angles.  work: scratch space.
void ConfigMethod__sortCandidates(int n, int *pivots, double *alphas,
                                  std::vector<std::pair<double, int>> &work);

// ---------------------------------------------------------------------------
// Shared helpers.

// Sends a formatted text (bounded) to the record's ErrRepRoutine / its info
// routine.
void ConfigMethod__errRep(CONFIG_MethodInfoPtr info, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
void ConfigMethod__info(CONFIG_MethodInfoPtr info, const char *format, ...)
    __attribute__((format(printf, 2, 3)));
// A "P" report (null report: none); true when it asks to cancel.
bool ConfigMethod__progress(CONFIG_ReportFunction report, void *reportArg, const char *text,
                            double percent);
// The progress interval of the pivot sweeps: a tenth of the pivots, at
// least 1.
inline int ConfigMethod__interval(int npiv) { return npiv / 10 > 1 ? npiv / 10 : 1; }

// Out-of-memory faults for tests: the n-th (from 1) array request of the
// method after this call fails as if memory were exhausted; 0 stops it.
void ConfigMethod__failAllocation(int n);
// Throws std::bad_alloc when an injected fault is due.
void ConfigMethod__mayFail();

// The path matrix (method_paths.cpp).
// The slot of (pivot, target), METHOD_NO_SLOT when the pair is not stored.
uint32_t ConfigMethod__slot(const CONFIG_METHOD_Global *g, int pivot, int target);
// The code of any pair, stored or not; ...At: with its slot known
// (METHOD_NO_SLOT when not stored).
int ConfigMethod__code(const CONFIG_METHOD_Global *g, int pivot, int target);
int ConfigMethod__codeAt(const CONFIG_METHOD_Global *g, uint32_t slot, int pivot, int target);
// Changes a slot's code, keeping the counts; code 7 records colliding.
void ConfigMethod__setCode(CONFIG_METHOD_Global *g, uint32_t slot, int pivot, int code,
                           int colliding = 0);
// Sets a slot's button angle (and its virtual pivot).
void ConfigMethod__setTheta(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, uint32_t slot,
                            int pivot, double theta);
// The record's collision routines are the instrument's with the engine's
// working clearances set around each call: true when the instrument holds
// them already (as while the engine runs the method), so that the
// instrument's routines may be asked directly for the same answers.
bool ConfigMethod__direct(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g);
// The pivot of a slot.
int ConfigMethod__pivotOf(const CONFIG_METHOD_Global *g, uint32_t slot);
// The virtual pivot of a button at (x, y, theta), truncated as the
// instrument's collision test does; false (and METHOD_WILD) when it is not
// a finite 32-bit position.
bool ConfigMethod__virtPiv(CONFIG_MethodInfoPtr info, int32_t x, int32_t y, double theta,
                           int32_t *vx, int32_t *vy);
// Fills vx, vy of a slot from its angle and widens its row's box.
void ConfigMethod__placeSlot(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, uint32_t slot,
                             int pivot);
// The fibres a re-check tests a path against, in pivot order, as the
// engine's CheckAllocation takes them: an allocated fibre on its target's
// position (its recorded one when the target index is not valid) at its
// recorded angle; an unallocated one parked, at the pivot's angle, when
// parked fibres may collide and the fibre really exists.  Each with its
// virtual pivot and the boxes of its button and fibre.
struct ConfigMethod__Obstacle {
    int pivot;
    int32_t x, y, vx, vy;
    double theta;
    bool wild;  // its virtual pivot is unknown: the test calls every pair a collision
    ConfigMethod__Box but, fib;
};
struct ConfigMethod__Obstacles {
    std::vector<ConfigMethod__Obstacle> list;
    bool direct = false;  // the instrument holds the working clearances
};
void ConfigMethod__obstacles(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g,
                             ConfigMethod__Obstacles *out);
// Re-checks a path against every other fibre as CheckAllocation does (the
// first colliding fibre in pivot order), testing only the fibres whose boxes
// overlap the path's: true when it passes, else false with the colliding
// pivot.
bool ConfigMethod__recheck(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g,
                           const ConfigMethod__Obstacles &obstacles, uint32_t slot, int pivot,
                           int *colliding);

#endif
