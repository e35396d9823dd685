// The dense reference of the default method's one-at-a-time selections (see
// alloc_oracle.h).  Written to be read beside the method's definition: one
// routine per operation, every sweep over every path, no shortcuts.
#include "alloc_oracle_internal.h"

#include <cstdio>
#include <string>

#include "alloc/method_internal.h"
#include "alloc/method_numeric.h"
#include "woe/woe_codes.h"

namespace alloc_oracle {
namespace detail {
// The state of one run, shared by the set-up, the allocation passes and the query functions below.
// It is placed in detail so the internal helpers can reach it. It is rebuilt whole by GlobalInit
// and ReleaseMem, and is only usable while its valid flag is set.
Run R;
}  // namespace detail

namespace {

using namespace detail;

// Tests write this through Parameters(). Init copies S, U and D into R for each run, but it may
// also clear P.U or P.D. That change then carries over to every later run until GlobalInit resets
// the parameters.
Params P;
std::string importFile;  // the table of the imports
// Set in GlobalInit and copied into R.maxMoves at each Init, so one registration serves every
// later run.
int maxMoves = 0;  // the instrument's pivot count at registration

// ---------------------------------------------------------------------------
// The run's later steps.

// Tentative deallocation: each pivot allocated by the method in turn is
// freed and the allocation redone from there.  True on a cancel.
bool TentativeDeallocation(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                           int maxAllocs, StatusType *status)
{
    int allocated = 0;
    for (int i = 0; i < R.npiv; ++i) allocated += Allocated(info, i);
    // Mode 2 always runs. Mode 1 runs only while the plate holds fewer than maxAllocs allocations:
    // with maxAllocs 10 and 10 fibres allocated, nothing is done.
    if (!(R.D == 2 || (R.D == 1 && allocated < maxAllocs))) return false;
    for (int i = 0; i < R.npiv && !*status; ++i) {
        if (!Allocated(info, i)) continue;
        const int t = info->AllocInfo[i].TargetIndex;
        // Fixed allocations are never released here: neither preallocated targets nor targets of
        // type 'F'.
        if (info->TargetInfo[t].PreAllocated || info->TargetInfo[t].Type == 'F') continue;
        // Read before Dealloc so the report can carry the angle of the allocation being freed.
        const double theta = info->AllocInfo[i].Theta;
        Dealloc(info, i, t, nullptr, nullptr, status);
        if (*status) break;
        // Progress by pivot index, not by work done: pivot 50 of 200 reports 25%.
        const double percent = 100.0 * i / R.npiv;
        bool cancel = AllocReport(info, report, arg, 'D', "Re-allocating fibres", i, t, theta,
                                  percent);
        // The reallocation runs even when the report has already asked to cancel. A cancel from
        // either source ends the sweep only after this step.
        if (AllocateWhilePossible(info, report, arg, "Re-allocating fibres", &percent, status))
            cancel = true;
        if (cancel) return true;
    }
    return false;
}

// Frees allocated fibres, lowest priority first and shuffled within a
// priority, until FibresForSky usable fibres are free.  True on a cancel.
bool LeaveFibresForSky(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                       StatusType *status)
{
    bool cancelled = false;
    // Counts the fibres that could take a sky target now: not broken, not a guide, changeable and
    // unallocated.
    int free = 0;
    for (int i = 0; i < R.npiv; ++i) {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        if (!info->FibreIsBroken(info, p.FibreType) && !info->FibreIsGuide(info, p.FibreType) &&
            p.AllowAllocChange && info->AllocInfo[i].State == CONFIG_UNALLOCATED)
            ++free;
    }
    // Priorities are visited from 0 upward, so the least important targets lose their fibres
    // first. A later priority is touched only if the earlier ones did not free enough fibres.
    for (int priority = 0; priority <= 9 && free <= R.fibresForSky && !*status; ++priority) {
        std::vector<int> candidates;
        for (int i = 0; i < R.npiv; ++i) {
            if (!Allocated(info, i)) continue;
            const CONFIG_TargetInfo &t = info->TargetInfo[info->AllocInfo[i].TargetIndex];
            const CONFIG_PivotInfo &p = info->PivotInfo[i];
            if (t.Priority == priority && !t.PreAllocated && p.AllowAllocChange &&
                !info->FibreIsGuide(info, p.FibreType))
                candidates.push_back(i);
        }
        // Shuffled so that, within one priority, which fibres are freed does not follow pivot
        // order.
        ConfigMethodRandomSort(candidates.data(), static_cast<int>(candidates.size()));
        for (int i : candidates) {
            // Checked before each release, so the division in the report below only happens when
            // fibresForSky is above zero. For example, 3 of 4 fibres freed reports 75%.
            if (free >= R.fibresForSky) break;
            const int t = info->AllocInfo[i].TargetIndex;
            const double theta = info->AllocInfo[i].Theta;
            Dealloc(info, i, t, nullptr, nullptr, status);
            if (*status) break;
            ++free;
            if (AllocReport(info, report, arg, 'D', "Deallocating fibres for sky", i, t, theta,
                            100.0 * free / R.fibresForSky)) {
                cancelled = true;
                break;
            }
        }
    }
    return cancelled;
}

// One call of the sky reassignment, noted.
void Reassign(CONFIG_MethodInfo *info, int fibreType, int count, int n,
              CONFIG_ReportFunction report, void *arg, StatusType *status)
{
    if (*status) return;
    // The call is noted before it is made. Calls skipped because of an earlier error are therefore
    // absent from SkyCalls.
    R.skyCalls.push_back({fibreType, count, n});
    ReassignToSky(info, fibreType, count, n, report, arg);
}

// The sky reassignment calls: equal requests one fibre at a time in turn,
// otherwise each request whole, smallest first.
void ReassignSky(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
                 StatusType *status)
{
    const int n = static_cast<int>(R.skyTypes.size());
    // The round-robin form needs at least two fibre types with identical counts. A single type
    // always takes the whole-request path.
    bool even = n > 1;
    for (int k = 1; k < n; ++k)
        if (R.skyCounts[static_cast<size_t>(k)] != R.skyCounts[0]) even = false;
    if (even) {
        // Counts {3,3} give three rounds, each calling type 0 and then type 1 with n = 1: six
        // calls in all. Each call still passes the type's full count.
        for (int round = 0; round < R.skyCounts[0]; ++round)
            for (int k = 0; k < n; ++k)
                Reassign(info, R.skyTypes[static_cast<size_t>(k)],
                         R.skyCounts[static_cast<size_t>(k)], 1, report, arg, status);
        return;
    }
    for (int i = 0; i < n; ++i) {
        // The index of the (i+1)-th lowest count. For counts {5,2}, type 1 is reassigned first and
        // type 0 second, and types with a count of zero or less are skipped.
        const int k = ConfigMethodNthLowest(R.skyCounts.data(), n, i + 1);
        const int count = R.skyCounts[static_cast<size_t>(k)];
        if (count > 0)
            Reassign(info, R.skyTypes[static_cast<size_t>(k)], count, count, report, arg,
                     status);
    }
}

// ---------------------------------------------------------------------------
// The method's routines.

void GlobalInit(CONFIG_MethodInfo *info)
{
    P = Params();
    // MaxSky starts at the pivot count, so the default limits 1..npiv produce no message in Init.
    P.MaxSky = info->NumberPivots;
    maxMoves = info->NumberPivots;
    R = Run();
}

void Init(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg, StatusType *status)
{
    if (*status) return;
    R.skyCalls.clear();
    // Reseeded on every Init, so runs with the same seed repeat the same random choices.
    sdprand(ConfigRandomSeed());
    R.S = P.S;
    R.U = P.U;
    R.D = P.D;
    R.skyFlag = false;
    R.recoverFlag = false;
    R.bonusPrio = P.BonusPrio;
    R.swapping = P.Swap != 0;
    // The message appears only when the user has changed either sky fibre limit from its default.
    if (P.MinSky != 1 || P.MaxSky != info->NumberPivots) {
        char text[120];
        if (P.MaxSky < P.MinSky)
            snprintf(text, sizeof text, "No Sky Allocations Possible due to Incorrect User "
                                        "limits. (Max Fibre < Min Fibre)");
        else
            snprintf(text, sizeof text, "Sky Allocations limited by user to Fibre numbers %d to %d.",
                     P.MinSky, P.MaxSky);
        info->InfoRoutine(info->InfoArgument, text);
    }
    R.fibresForSky = P.FibresForSky;
    // Only R.S changes and P.S keeps 6, so every later Init again turns "only sky" into "by
    // hardest" with the sky flag set.
    if (R.S == 6) {  // the choice stays for later runs
        R.S = 2;
        R.skyFlag = true;
    }
    // The uncross-only modes need the iterative selection. Both R.U and P.U are cleared, so later
    // runs stay without uncrossing.
    if ((R.U == 3 || R.U == 4) && R.S != 4) {
        info->InfoRoutine(info->InfoArgument,
                          "Fibre uncrossing cannot be run with this target selection algorithm");
        info->InfoRoutine(info->InfoArgument, "Fibre uncrossing has been disabled.");
        P.U = R.U = 0;
    }
    if (R.S == 5 && R.D != 0) {
        // Only P.D is cleared. This run keeps R.D as it was, and the next Init starts with 0.
        P.D = 0;
        info->InfoRoutine(info->InfoArgument,
                          "Tentative Deallocation is incompatible with Auto-Reallocation.");
        info->InfoRoutine(info->InfoArgument, "Tentative deallocation has been disabled.");
    }
    R.valid = false;
    // Checked after S = 6 has become 2, so the accepted range is S 0..8, U 0..4 and D 0..2. On
    // failure valid stays false, and Allocate then does nothing.
    if (R.S < 0 || R.S > 8 || R.U < 0 || R.U > 4 || R.D < 0 || R.D > 2) {
        info->ErrRepRoutine(info->InfoArgument, "The dense oracle covers selections 0-8 only");
        *status = CONFIG__INVAL_PARM_VALUE;
        return;
    }

    const int npiv = info->NumberPivots, ntargets = info->NumberTargets;
    const CONFIG_PivotInfo *pivots = info->PivotInfo;
    const CONFIG_TargetInfo *targets = info->TargetInfo;
    const CONFIG_AllocInfo *alloc = info->AllocInfo;
    R.npiv = npiv;
    R.ntargets = ntargets;
    // One Path per (pivot, target) pair, with npiv*ntargets entries in total.
    R.matrix.assign(static_cast<size_t>(npiv) * static_cast<size_t>(ntargets), Path());
    R.targetPivot.assign(static_cast<size_t>(ntargets), -1);
    R.crowding.assign(static_cast<size_t>(ntargets), 0.0f);
    R.pivotList.assign(static_cast<size_t>(ntargets), std::vector<int>());
    R.nConeTargets.assign(static_cast<size_t>(ntargets), 0);
    R.coneTarget.assign(static_cast<size_t>(ntargets), 0);
    // These two have one extra entry beyond the target count.
    R.coneIndex.assign(static_cast<size_t>(ntargets) + 1, 0);
    R.ibad.assign(static_cast<size_t>(ntargets) + 1, 0);
    R.tried.assign(static_cast<size_t>(ntargets), 0);
    R.vpivX.assign(static_cast<size_t>(npiv), 0.0);
    R.vpivY.assign(static_cast<size_t>(npiv), 0.0);
    R.locked.assign(static_cast<size_t>(npiv), 0);
    // Locked pivot numbers outside 0..npiv-1 are ignored.
    for (int p : P.Locked)
        if (p >= 0 && p < npiv) R.locked[static_cast<size_t>(p)] = 1;
    R.cross.assign(static_cast<size_t>(npiv) * static_cast<size_t>(npiv), 0);
    R.maxMoves = maxMoves;
    const int interval = Interval(npiv);
    // Clearing the matrix while valid is still false leaves a cancelled set-up unusable by
    // Allocate and the queries.
    auto fail = [&]() { R.matrix.clear(); };

    // Crowding: the sum of squared distances to every target.
    for (int j = 0; j < ntargets; ++j) {
        int64_t sum = 0;
        // The sum includes the target itself at distance 0. It is summed in 64 bits and only then
        // narrowed to float.
        for (int k = 0; k < ntargets; ++k)
            sum += Dist2(targets[k].X, targets[k].Y, targets[j].X, targets[j].Y);
        R.crowding[static_cast<size_t>(j)] = static_cast<float>(sum);
    }

    // The path matrix.
    for (int i = 0; i < npiv; ++i) {
        if (i % interval == 0 && Progress(report, arg, "Setting up path matrix", i, npiv)) {
            fail();
            return Cancelled(info, status);
        }
        const CONFIG_PivotInfo &p = pivots[i];
        // Reach is compared in squared units, so no square roots are needed. A target is reachable
        // only strictly between the park distance and the fibre length: with length 100, d2 =
        // 10000 is already out of reach.
        const int64_t park2 = Dist2(p.X, p.Y, p.ParkX, p.ParkY);
        const int64_t length2 = int64_t(p.FibreLength) * int64_t(p.FibreLength);
        for (int j = 0; j < ntargets; ++j) {
            const CONFIG_TargetInfo &t = targets[j];
            Path &path = R.at(i, j);
            path.colliding = 0;
            const int64_t d2 = Dist2(p.X, p.Y, t.X, t.Y);
            double alpha = 0.0;
            // The order of these tests decides which code a path gets when several apply. Reach
            // comes first, then the locked pivot, compatibility, pivot angle, forbidden position
            // and adjacent park.
            if (d2 >= length2 || d2 <= park2) {
                path.code = OUT_OF_REACH;
            } else if (p.AllowAllocChange == 0) {
                path.code = KEPT_BACK;
            } else if (!info->FibreTargetCompatible(info, t.Type, t.Spect, p.FibreType)) {
                path.code = INCOMPATIBLE;
            } else {
                const double fibre = info->ThetaFib(info, p.X, p.Y, t.X, t.Y);
                if (!info->CheckAlpha(info, fibre, p.Theta, &alpha)) {
                    path.code = PIVOT_ANGLE;
                } else {
                    const double theta = ButtonTheta(fibre);
                    if (info->ColInvPos(info, t.X, t.Y, theta))
                        path.code = INVALID_POSITION;
                    else if (info->AdjPark(info, i, t.X, t.Y, theta))
                        path.code = ADJACENT_PARK;
                    else {
                        path.code = AVAILABLE;
                        path.alpha = alpha;
                        // A broken fibre can still get AVAILABLE here, but it never enters a
                        // target's candidate list. The broken-fibre sweep below overwrites its
                        // codes anyway.
                        if (!info->FibreIsBroken(info, p.FibreType))
                            R.pivotList[static_cast<size_t>(j)].push_back(i);
                    }
                }
            }
            // An import with no checks waives reach, pivot angle and
            // forbidden positions.
            if (R.S == 8 && (path.code == OUT_OF_REACH || path.code == PIVOT_ANGLE ||
                             path.code == INVALID_POSITION))
                path.code = AVAILABLE;
            // These lines only print a diagnostic for an existing allocation that fails a check.
            // The path code is left as computed.
            if (alloc[i].State == CONFIG_ALLOCATED && alloc[i].TargetIndex == j) {
                if (path.code == OUT_OF_REACH)
                    printf("Bad Extension set for allocation: %d %d\n", i, j);
                else if (path.code == PIVOT_ANGLE)
                    printf("Bad Alpha Angle set for allocation: %d %d\n", i, j);
                else if (path.code == INVALID_POSITION)
                    printf("Invalid position (screw ?)  Collision set for allocation: %d %d\n", i, j);
            }
        }
    }

    // Each target's candidates by increasing pivot angle, equal angles as
    // the exchange sort leaves them.
    for (int j = 0; j < ntargets; ++j) {
        std::vector<int> &list = R.pivotList[static_cast<size_t>(j)];
        // After each outer step, list[a] holds the smallest remaining alpha. The swaps do not keep
        // equal angles in their original order.
        for (size_t a = 0; a < list.size(); ++a)
            for (size_t b = a + 1; b < list.size(); ++b)
                if (R.at(list[a], j).alpha > R.at(list[b], j).alpha) std::swap(list[a], list[b]);
    }

    R.skyTypes.clear();
    R.skyCounts.clear();

    // Targets of priority 100 are marked off-field for every pivot. Because the broken-fibre sweep
    // runs later, a broken fibre's BROKEN code still wins over OFF_FIELD.
    for (int j = 0; j < ntargets; ++j)
        if (targets[j].Priority == 100)
            for (int i = 0; i < npiv; ++i) R.at(i, j).code = OFF_FIELD;

    // Sky targets are held back so the object passes cannot take them. This happens only when
    // fibres are reserved for sky, the run is not sky-only and the uncross-only modes are not in
    // use.
    if (!R.skyFlag && R.U != 3 && R.U != 4 && R.fibresForSky != 0)
        for (int j = 0; j < ntargets; ++j)
            if (targets[j].Type == 'S')
                for (int i = 0; i < npiv; ++i)
                    if (R.at(i, j).code == AVAILABLE) R.at(i, j).code = KEPT_BACK;

    int allocated = 0;
    for (int i = 0; i < npiv; ++i) {
        if (i % 5 == 0 && Progress(report, arg, "Checking for broken fibres", i, npiv)) {
            fail();
            return Cancelled(info, status);
        }
        if (info->FibreIsBroken(info, pivots[i].FibreType)) {
            // An import with no checks treats broken fibres as usable. The allocation count below
            // only includes fibres that are not broken.
            for (int j = 0; j < ntargets; ++j) R.at(i, j).code = R.S == 8 ? AVAILABLE : BROKEN;
        } else if (alloc[i].State == CONFIG_ALLOCATED) {
            ++allocated;
        }
    }

    for (int i = 0; i < npiv; ++i) {
        if (i % interval == 0 && Progress(report, arg, "Setting radial button angles", i, npiv)) {
            fail();
            return Cancelled(info, status);
        }
        for (int j = 0; j < ntargets; ++j) {
            Path &path = R.at(i, j);
            // Only available paths get a button angle; every other path gets 0.
            path.theta = path.code == AVAILABLE
                             ? ButtonTheta(info->ThetaFib(info, pivots[i].X, pivots[i].Y,
                                                          targets[j].X, targets[j].Y))
                             : 0.0;
        }
    }

    // Existing allocations are handled only when there are some. These modes just record each
    // target's pivot, angle and virtual pivot, and UpdateMatrix handles the other modes.
    if ((R.S == 4 || R.S == 5 || R.U == 3 || R.U == 4) && allocated > 0) {
        // The iterative and auto-reallocating passes test against the plate:
        // only the allocations' targets, angles and virtual pivots are noted.
        for (int i = 0; i < npiv; ++i) {
            if (i % interval == 0 &&
                Progress(report, arg, "Processing allocated fibres", i, npiv)) {
                fail();
                return Cancelled(info, status);
            }
            if (alloc[i].State != CONFIG_ALLOCATED) continue;
            R.targetPivot[static_cast<size_t>(alloc[i].TargetIndex)] = i;
            // The angle of the actual allocation replaces the computed one, whatever that path's
            // code is.
            R.at(i, alloc[i].TargetIndex).theta = alloc[i].Theta;
            info->GetVirtPiv(info, alloc[i].X, alloc[i].Y, alloc[i].Theta,
                             &R.vpivX[static_cast<size_t>(i)], &R.vpivY[static_cast<size_t>(i)]);
        }
    } else if (allocated > 0) {
        UpdateMatrix(info, report, arg, status);
    }
    // Any error from UpdateMatrix discards the matrix, so valid is set only after the whole set-up
    // succeeds.
    if (*status) return fail();
    R.valid = true;
}

// Also empties the record of sky calls.
void ReleaseMem(CONFIG_MethodInfo *) { R = Run(); }

// Init clears the sky table, so SetSky takes effect only when called after Init and before
// Allocate. A fibre type already present has its count replaced; a new type is appended until
// CONFIG_MAX_SKY_TYPES types exist.
void SetSky(CONFIG_MethodInfo *, int fibreType, int count, StatusType *status)
{
    if (*status) return;
    for (size_t k = 0; k < R.skyTypes.size(); ++k)
        if (R.skyTypes[k] == fibreType) {
            R.skyCounts[k] = count;
            return;
        }
    if (R.skyTypes.size() >= CONFIG_MAX_SKY_TYPES) {
        *status = CONFIG__PARM_OUT_RANGE;
        return;
    }
    R.skyTypes.push_back(fibreType);
    R.skyCounts.push_back(count);
}

// The end of a run: a remembered cancel is reported, and set as the status
// when the final check found nothing worse.
void Finish(CONFIG_MethodInfo *info, bool cancel, StatusType *status)
{
    if (!cancel) return;
    info->InfoRoutine(info->InfoArgument, "Cancel request received");
    // An error already in status takes precedence over the cancel.
    if (!*status) *status = CONFIG__CANCELLED;
}

void Allocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *arg,
              StatusType *status)
{
    // Does nothing after a failed or cancelled Init.
    if (*status || !R.valid) return;
    bool cancel = false;

    bool skyControl = false;
    if (R.skyFlag) {
        Separate(info, false);
    } else if (std::any_of(R.skyCounts.begin(), R.skyCounts.end(), [](int c) { return c >= 0; })) {
        skyControl = true;
        Separate(info, true);
    }
    const int maxAllocs = MaxAlloc();

    // The import selections return here without Finish, so no cancel message and no field check
    // follow.
    if (R.S == 7 || R.S == 8) {
        ImportAlloc(info, importFile.c_str(), report, arg);
        return;
    }

    if (R.S == 5) {
        // Auto-reallocation, then (when completed) uncrossing and a cone pass.
        // The cone pass has no status: it runs even after a final check
        // that found faults (the uncrossing then does nothing).
        if (DefineCones(info, 0, 9)) cancel = AutoDeallocate(info, report, arg, status);
        if (!cancel && R.U == 2 && DefineCones(info, 0, 9)) {
            cancel = UncrossFibres(info, report, arg, status);
            if (!cancel) cancel = ConeAllocate(info, report, arg);
        }
        return Finish(info, cancel, status);
    }
    if (R.U == 3 || R.U == 4) {
        // Uncrossing first, then (4) a cone pass for what is left.
        if (DefineCones(info, 0, 9)) {
            cancel = UncrossFibres(info, report, arg, status);
            if (!cancel && R.U == 4) cancel = ConeAllocate(info, report, arg);
        }
        // The field check is skipped after a cancel.
        if (!cancel) info->FieldCheck(info, report, arg, 1, status);
        return Finish(info, cancel, status);
    }

    const bool iterative = R.S == 4;
    if (iterative)
        cancel = IterativeAllocation(info, report, arg, status);
    else
        cancel = AllocateWhilePossible(info, report, arg, "Allocating fibres", nullptr, status);
    if (!*status && !cancel) {
        // Tentative deallocation picks one at a time: "by hardest target"
        // stands in for the iterative selection meanwhile.
        const int selection = R.S;
        // S is restored right after the call, so later steps and runs still see the iterative
        // selection.
        if (iterative) R.S = 2;
        cancel = TentativeDeallocation(info, report, arg, maxAllocs, status);
        R.S = selection;
    }
    if (!*status && !cancel) {
        // The iterative selection never frees fibres for sky.
        if (!iterative) cancel = LeaveFibresForSky(info, report, arg, status);
        if (!*status && skyControl) {
            ReEnable(info);
            ReassignSky(info, report, arg, status);
        }
        // A cancel inside the uncrossing goes straight to Finish, which skips the re-enable and
        // the field check below.
        if (!*status && R.U == 2 && !R.skyFlag && DefineCones(info, 0, 9) &&
            UncrossFibres(info, report, arg, status))
            return Finish(info, true, status);
        if (!*status) {
            ReEnable(info);
            info->FieldCheck(info, report, arg, 1, status);
        }
    }
    Finish(info, cancel, status);
}

// There are no text parameters. Each lookup below sets its error only when status is still clear.
int NumParams(CONFIG_MethodInfo *) { return 0; }

void ParamDetails(CONFIG_MethodInfo *, int, const char **, char *, double *, int *,
                  const char *const **, StatusType *status)
{
    if (!*status) *status = CONFIG__INVAL_PARM_NO;
}

void SetParam(CONFIG_MethodInfo *, const char *, const char *, StatusType *status)
{
    if (!*status) *status = CONFIG__INVAL_PARM_NAME;
}

void GetParam(CONFIG_MethodInfo *, const char *, char *, int, StatusType *status)
{
    if (!*status) *status = CONFIG__INVAL_PARM_NAME;
}

// A null name is stored as an empty string.
void SetImportFile(CONFIG_MethodInfo *, const char *file) { importFile = file ? file : ""; }

CONFIG_MethodDetails Details()
{
    CONFIG_MethodDetails d{};
    d.Version = CONFIG_METHOD_VERSION;
    // This count matches the ten routines assigned below.
    d.RoutineCount = 10;
    d.clientData = nullptr;
    snprintf(d.Name, sizeof d.Name, "Dense oracle");
    d.GlobalInit = GlobalInit;
    d.Init = Init;
    d.ReleaseMem = ReleaseMem;
    d.SetSky = SetSky;
    d.Allocate = Allocate;
    d.NumParams = NumParams;
    d.ParamDetails = ParamDetails;
    d.SetParam = SetParam;
    d.GetParam = GetParam;
    d.SetImportFile = SetImportFile;
    return d;
}

}  // namespace

Params &Parameters() { return P; }

const CONFIG_MethodDetails &Method()
{
    // Built once, on the first call, and shared by every later caller.
    static const CONFIG_MethodDetails details = Details();
    return details;
}

int PathCode(int pivot, int target, int *collidingPivot)
{
    // Returns -1 when there is no valid run or an index is out of range. The colliding pivot is
    // written before the code is returned.
    if (!R.valid || pivot < 0 || pivot >= R.npiv || target < 0 || target >= R.ntargets)
        return -1;
    if (collidingPivot) *collidingPivot = R.at(pivot, target).colliding;
    return R.at(pivot, target).code;
}

const std::vector<std::array<int, 3>> &SkyCalls() { return R.skyCalls; }

int TargetPivot(int target)
{
    // Returns -1 out of range or without a valid run, and also for a target that no pivot has been
    // recorded against.
    if (!R.valid || target < 0 || target >= R.ntargets) return -1;
    return R.targetPivot[static_cast<size_t>(target)];
}

}  // namespace alloc_oracle
