// Angles, the recording of allocations, the proposed-allocation and
// adjacent-park tests, sky requests and running a method.
#include <cmath>
#include <cstdio>

#include "alloc/alloc_internal.h"

// ---------------------------------------------------------------------------
// Angles.

double ConfigAngle(double dx, double dy)
{
    // Piecewise with the program's constants, so that results are those the
    // allocation passes were defined with.
    if (dx == 0.0) return dy < 0.0 ? CONFIG_PI : 0.0;
    // Angles run from 0 along +y through π/2 at -x, π at -y and 3π/2 at +x; a zero vector gives 0.
    if (dy == 0.0) return dx > 0.0 ? CONFIG_3PI_2 : CONFIG_PI_2;
    const double a = std::atan(std::fabs(dy) / std::fabs(dx));
    // (1, 1) gives 3π/2 + π/4 = 7π/4, and (-1, 1) gives π/2 - π/4 = π/4; results lie in [0, 2π).
    if (dx > 0.0) return dy > 0.0 ? CONFIG_3PI_2 + a : CONFIG_3PI_2 - a;
    return dy > 0.0 ? CONFIG_PI_2 - a : CONFIG_PI_2 + a;
}

double ConfigThetaFib(int32_t px, int32_t py, int32_t tx, int32_t ty)
{
    // Direction from the pivot to the target; the differences are taken in double so that large
    // coordinates cannot overflow int32_t.
    return ConfigAngle(static_cast<double>(tx) - px, static_cast<double>(ty) - py);
}

// Direction of the pivot's own position, measured the same way.
double ConfigThetaPiv(int32_t x, int32_t y) { return ConfigAngle(x, y); }

double ConfigButtonTheta(double thetaFib)
{
    // The opposite direction: 7π/4 gives 3π/4, and exactly π gives 2π.
    return thetaFib > CONFIG_PI ? thetaFib - CONFIG_PI : thetaFib + CONFIG_PI;
}

double ConfigReduceAngle(double alpha)
{
    // Folds any angle into [0, π] by its distance from zero: 5 gives |5 - 2π| ≈ 1.28, and -4 gives
    // |4 - 2π| ≈ 2.28.
    alpha = std::fabs(alpha);
    // Bounded: a non-finite angle would never come down.
    for (int guard = 0; alpha > CONFIG_PI && guard < 64; ++guard)
        alpha = std::fabs(alpha - CONFIG_2PI);
    return alpha;
}

int Config__checkAlpha(const ConfigEngineStruct *e, double thetaFib, double thetaPiv,
                       double *alpha)
{
    *alpha = ConfigReduceAngle(thetaFib - thetaPiv - CONFIG_PI);
    // α is how far the fibre turns away from the direction that leads from the pivot back toward
    // the origin: thetaPiv 0 and thetaFib π + 0.1 give α = 0.1, which passes if the working pivot
    // angle limit is at least that in radians.
    return *alpha <= Config__maxPivAngle(e);
}

int ConfigCheckAlpha(double thetaFib, double thetaPiv, double *alpha)
{
    ConfigEngineStruct *e = ConfigCurrent();
    // With no engine α is still filled in, but the test fails.
    if (!e) {
        *alpha = ConfigReduceAngle(thetaFib - thetaPiv - CONFIG_PI);
        return 0;
    }
    return Config__checkAlpha(e, thetaFib, thetaPiv, alpha);
}

int ConfigCheckGeometry(int, int, int, double) { return 1; }

// ---------------------------------------------------------------------------
// Geometry against the other fibres.

int Config__checkAllocation(ConfigEngineStruct *e, int pivot, int target, double theta,
                            int *collidingPivot)
{
    const Config__Plate &plate = e->plate();
    const int n = static_cast<int>(plate.pivots.size());
    // Out-of-range indices fail the check without setting *collidingPivot, so a caller can rely on
    // it only after a collision.
    if (pivot < 0 || pivot >= n || target < 0 || target >= static_cast<int>(e->targets.size()))
        return 0;
    const CONFIG_PivotInfo &p = plate.pivots[static_cast<size_t>(pivot)];
    const CONFIG_TargetInfo &t = e->targets[static_cast<size_t>(target)];
    const bool parkMayCollide = GantryParkMayCollide(e->inst) != 0;
    for (int i = 0; i < n; ++i) {
        if (i == pivot) continue;
        const CONFIG_PivotInfo &q = plate.pivots[static_cast<size_t>(i)];
        const CONFIG_AllocInfo &a = plate.alloc[static_cast<size_t>(i)];
        int32_t bx, by;
        double bt;
        // Other fibres are checked where they are: allocated ones at their end, and unallocated or
        // broken ones at their park position only when the instrument says parks can collide and
        // that fibre exists.
        if (a.State == CONFIG_ALLOCATED) {
            // On its target; a position set without one (SetFibrePos) stays.
            const bool known = a.TargetIndex >= 0 && a.TargetIndex < static_cast<int>(e->targets.size());
            bx = known ? e->targets[static_cast<size_t>(a.TargetIndex)].X : a.X;
            by = known ? e->targets[static_cast<size_t>(a.TargetIndex)].Y : a.Y;
            bt = a.Theta;
        } else if (parkMayCollide && GantryFibreReallyExists(e->inst, q.FibreType)) {
            bx = q.ParkX;
            by = q.ParkY;
            bt = q.Theta;
        } else {
            continue;
        }
        // The first colliding pivot, 0-based, is reported and the search stops.
        if (GantryCollision1(e->inst, t.X, t.Y, theta, p.X, p.Y, bx, by, bt, q.X, q.Y)) {
            *collidingPivot = i;
            return 0;
        }
    }
    return 1;
}

int ConfigCheckAllocation(int pivot, int target, double theta, int *collidingPivot)
{
    ConfigEngineStruct *e = ConfigCurrent();
    if (!e) return 0;
    Config__LimitsScope limits(e);
    return Config__checkAllocation(e, pivot, target, theta, collidingPivot);
}

int Config__adjPark(ConfigEngineStruct *e, int pivot, int32_t x, int32_t y, double theta)
{
    // When parks cannot collide on this instrument, nothing can clash with a parked neighbour.
    if (!GantryParkMayCollide(e->inst)) return 0;
    const Config__Plate &plate = e->plate();
    const int n = static_cast<int>(plate.pivots.size());
    if (pivot < 0 || pivot >= n) return 0;
    const CONFIG_PivotInfo &self = plate.pivots[static_cast<size_t>(pivot)];
    double vx = 0, vy = 0;
    GantryGetVirtPiv(e->inst, x, y, theta, &vx, &vy);
    // Neighbours are the pivots on either side in index order, wrapping round: pivot 0 is checked
    // against n - 1 and 1.
    const int neighbours[2] = {pivot == 0 ? n - 1 : pivot - 1, pivot == n - 1 ? 0 : pivot + 1};
    for (int k : neighbours) {
        const CONFIG_PivotInfo &q = plate.pivots[static_cast<size_t>(k)];
        if (!GantryFibreReallyExists(e->inst, q.FibreType)) continue;
        // Three tests per neighbour: the two buttons; the neighbour's parked button against the
        // proposed fibre, drawn from the point GantryGetVirtPiv gives to this pivot; and the
        // proposed button against the neighbour's fibre, drawn the same way.
        if (GantryColButBut(e->inst, q.ParkX, q.ParkY, q.Theta, x, y, theta)) return 1;
        if (GantryColButFib(e->inst, q.ParkX, q.ParkY, q.Theta, vx, vy, self.X, self.Y)) return 1;
        double qvx = 0, qvy = 0;
        GantryGetVirtPiv(e->inst, q.ParkX, q.ParkY, q.Theta, &qvx, &qvy);
        if (GantryColButFib(e->inst, x, y, theta, qvx, qvy, q.X, q.Y)) return 1;
    }
    return 0;
}

int ConfigAdjPark(int pivot, int32_t x, int32_t y, double theta)
{
    ConfigEngineStruct *e = ConfigCurrent();
    if (!e) return 0;
    Config__LimitsScope limits(e);
    return Config__adjPark(e, pivot, x, y, theta);
}

// ---------------------------------------------------------------------------
// Recording.

namespace {

bool Config__pivotOk(ConfigEngineStruct *e, int pivot)
{
    // Pivots here are 0-based indices into the current plate's allocation table.
    return pivot >= 0 && pivot < static_cast<int>(e->plate().alloc.size());
}

void Config__report(ConfigEngineStruct *e, int allocated, int pivot, StatusType *status)
{
    const CONFIG_AllocInfo &a = e->plate().alloc[static_cast<size_t>(pivot)];
    const int guide =
        GantryIsFibreGuide(e->inst, e->plate().pivots[static_cast<size_t>(pivot)].FibreType) ? 1 : 0;
    // Nothing is sent when no report routine is set; deallocations pass zeros for the target,
    // position and angle.
    if (!e->info._AllocRpt) return;
    if (allocated) {
        const CONFIG_TargetInfo &t = e->targets[static_cast<size_t>(a.TargetIndex)];
        // The report gives the target's OriginalIndex, not its place in targets.
        e->info._AllocRpt(e->info._AllocRptArg, 1, pivot, guide, t.OriginalIndex, t.X, t.Y,
                          a.Theta, status);
    } else {
        e->info._AllocRpt(e->info._AllocRptArg, 0, pivot, guide, 0, 0, 0, 0.0, status);
    }
}

}  // namespace

void Config__noteAllocation(ConfigEngineStruct *e, int pivot, int target, double theta,
                            int tentative, StatusType *status)
{
    if (*status) return;
    if (!Config__pivotOk(e, pivot)) {
        *status = CONFIG__INVAL_PIVOT;
        WoeRep(0, status, "Attempt to allocate non-existent pivot, # %d", pivot + 1);
        return;
    }
    // Pivot and target are 0-based; messages add one to show the user's numbering.
    if (target < 0 || target >= static_cast<int>(e->targets.size())) {
        *status = CONFIG__INVAL_TARGET;
        WoeRep(0, status, "Attempt to allocate non-existent target, # %d", target + 1);
        return;
    }
    CONFIG_AllocInfo &a = e->plate().alloc[static_cast<size_t>(pivot)];
    switch (a.State) {
    case CONFIG_UNALLOCATED: {
        // Only an unallocated pivot whose flag allows changes can be allocated; a tentative
        // allocation is not reported until ConfigTentativeFix confirms it.
        if (e->plate().pivots[static_cast<size_t>(pivot)].AllowAllocChange != 1) {
            *status = CONFIG__NOCHANGE;
            WoeRep(0, status, "Attempt to allocate pivot which should not be changed, pivot # %d",
                   pivot + 1);
            return;
        }
        const CONFIG_TargetInfo &t = e->targets[static_cast<size_t>(target)];
        a.TargetIndex = target;
        a.X = t.X;
        a.Y = t.Y;
        a.Theta = theta;
        a.State = CONFIG_ALLOCATED;
        a.Tentative = tentative != 0;
        if (!a.Tentative) Config__report(e, 1, pivot, status);
        return;
    }
    case CONFIG_BROKEN:
        if (ConfigImportOnlyMode()) {
            // Accepted without being recorded, as imports expect; but the
            // user is told which allocation was dropped.
            if (e->info.InfoRoutine) {
                char text[160];
                snprintf(text, sizeof text,
                         "Allocation of broken fibre %d to target %d ignored", pivot + 1,
                         target + 1);
                e->info.InfoRoutine(e->info.InfoArgument, text);
            }
            return;
        }
        *status = CONFIG__USE_BROKEN;
        WoeRep(0, status, "Attempt to allocate broken fibre, pivot # %d", pivot + 1);
        return;
    // Any other state, such as already allocated, is refused.
    default:
        *status = CONFIG__IN_USE;
        WoeRep(0, status, "Attempt to allocate allocated pivot # %d", pivot + 1);
    }
}

void Config__tentativeFix(ConfigEngineStruct *e, int pivot, int confirm, StatusType *status)
{
    if (*status) return;
    if (!Config__pivotOk(e, pivot)) {
        *status = CONFIG__INVAL_PIVOT;
        WoeRep(0, status, "Attempt to fix a non-existent pivot, # %d", pivot + 1);
        return;
    }
    CONFIG_AllocInfo &a = e->plate().alloc[static_cast<size_t>(pivot)];
    // Fixing a pivot that is not tentative sets CONFIG__FIXNOTTENT without a message.
    if (!a.Tentative) {
        *status = CONFIG__FIXNOTTENT;
        return;
    }
    a.Tentative = 0;
    // Confirming reports the allocation now; rejecting returns the pivot to unallocated, as though
    // it had never been allocated.
    if (confirm) {
        Config__report(e, 1, pivot, status);
    } else {
        a.State = CONFIG_UNALLOCATED;
        a.TargetIndex = 0;
    }
}

void Config__noteDeallocation(ConfigEngineStruct *e, int pivot, StatusType *status)
{
    if (*status) return;
    if (!Config__pivotOk(e, pivot)) {
        *status = CONFIG__INVAL_PIVOT;
        WoeRep(0, status, "Attempt to dellocate non-existent pivot, # %d", pivot + 1);
        return;
    }
    CONFIG_AllocInfo &a = e->plate().alloc[static_cast<size_t>(pivot)];
    if (a.State != CONFIG_ALLOCATED) {
        *status = CONFIG__INVAL_PIVOT;
        WoeRep(0, status, "Attempt to deallocate unallocated pivot, # %d", pivot + 1);
        return;
    }
    // Checked after the state, so an unallocated pivot that is locked gets the state error.
    if (e->plate().pivots[static_cast<size_t>(pivot)].AllowAllocChange != 1) {
        *status = CONFIG__NOCHANGE;
        WoeRep(0, status, "Attempt to deallocate pivot which should not be changed, pivot # %d",
               pivot + 1);
        return;
    }
    const int target = a.TargetIndex;
    const bool tentative = a.Tentative != 0;
    a.State = CONFIG_UNALLOCATED;
    a.TargetIndex = 0;
    a.Tentative = 0;
    // A tentative allocation was never reported, so its removal is not reported either; a note
    // goes to stdout instead.
    if (tentative) {
        printf("Attempt to deallocate tentatively allocation pivot %d\n", pivot + 1);
        fflush(stdout);
    } else {
        Config__report(e, 0, pivot, status);
    }
    // A released pre-allocated target that is in neither list joins the end
    // of its list.
    if (target >= 0 && target < static_cast<int>(e->targets.size())) {
        CONFIG_TargetInfo &t = e->targets[static_cast<size_t>(target)];
        if (t.PreAllocated && t.OriginalIndex == -1) {
            // A guide target (type F) takes the next guide number and any other the next target
            // number: with NUnGuide at 5 the target gets 5 and NUnGuide becomes 6; clearing
            // PreAllocated makes this happen only once.
            t.OriginalIndex = t.Type == 'F' ? e->NUnGuide++ : e->NUnTarget++;
            t.PreAllocated = 0;
        }
    }
}

void Config__noteDeallocationBroken(ConfigEngineStruct *e, int pivot, StatusType *status)
{
    if (*status) return;
    Config__noteDeallocation(e, pivot, status);
    // Marked broken only if the deallocation succeeded; otherwise the pivot keeps its state.
    if (!*status) e->plate().alloc[static_cast<size_t>(pivot)].State = CONFIG_BROKEN;
}

void Config__setFibrePos(ConfigEngineStruct *e, int pivot, int32_t x, int32_t y, double theta,
                         int target, int allocated)
{
    // Sets position and state directly: an invalid pivot is ignored, and there is no flag check,
    // no report and no change to Tentative.
    if (!Config__pivotOk(e, pivot)) return;
    CONFIG_AllocInfo &a = e->plate().alloc[static_cast<size_t>(pivot)];
    a.X = x;
    a.Y = y;
    a.Theta = theta;
    a.TargetIndex = allocated ? target : 0;
    a.State = allocated ? CONFIG_ALLOCATED : CONFIG_UNALLOCATED;
}

void ConfigNoteAllocation(int pivot, int target, double theta, int tentative, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    if (e) Config__noteAllocation(e, pivot, target, theta, tentative, status);
}

void ConfigTentativeFix(int pivot, int confirm, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    if (e) Config__tentativeFix(e, pivot, confirm, status);
}

void ConfigNoteDeallocation(int pivot, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    if (e) Config__noteDeallocation(e, pivot, status);
}

void ConfigNoteDeallocationBroken(int pivot, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    if (e) Config__noteDeallocationBroken(e, pivot, status);
}

void ConfigSetFibrePos(int pivot, int32_t x, int32_t y, double theta, int target, int allocated)
{
    ConfigEngineStruct *e = ConfigCurrent();
    if (e) Config__setFibrePos(e, pivot, x, y, theta, target, allocated);
}

// ---------------------------------------------------------------------------
// Pivot flags and sky requests.

void ConfigSetPivotFlag(int pivot, int flag, StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    // This call takes 1-based pivot numbers, unlike the recording calls.
    if (pivot < 1 || pivot > static_cast<int>(e->plate().pivots.size())) {
        *status = CONFIG__INVAL_PIVOT;
        WoeRep(0, status, "Attempt to set the flag of non-existent pivot, # %d", pivot);
        return;
    }
    e->plate().pivots[static_cast<size_t>(pivot - 1)].AllowAllocChange = flag != 0;
}

void ConfigSetSpecPivotsFlag(int fibreType, int flag, StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    // A fibreType of -1 sets the flag on every pivot of the current plate.
    for (CONFIG_PivotInfo &p : e->plate().pivots)
        if (fibreType == -1 || p.FibreType == fibreType) p.AllowAllocChange = flag != 0;
}

void ConfigSetSky(int fibreType, int numSky, StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    // A negative type clears the whole sky list.
    if (fibreType < 0) {
        for (int i = 0; i < CONFIG_MAX_SKY_TYPES; ++i)
            e->FibreTypesForSky[i] = e->FibreSkyCounts[i] = -1;
        e->FibreSkyEntries = 0;
        return;
    }
    ConfigSkyListSet(e->FibreTypesForSky, e->FibreSkyCounts, &e->FibreSkyEntries, fibreType,
                     numSky, status);
}

void ConfigSkyListSet(int *types, int *counts, int *entries, int fibreType, int numSky,
                      StatusType *status)
{
    if (*status) return;
    // An existing type has its count replaced; a new type is appended.
    for (int i = 0; i < *entries; ++i)
        if (types[i] == fibreType) {
            counts[i] = numSky;
            return;
        }
    // A full table fails with CONFIG__PARM_OUT_RANGE and no message.
    if (*entries >= CONFIG_MAX_SKY_TYPES) {
        *status = CONFIG__PARM_OUT_RANGE;
        return;
    }
    types[*entries] = fibreType;
    counts[*entries] = numSky;
    ++*entries;
}

// ---------------------------------------------------------------------------
// Running a method.

void ConfigAllocate(CONFIG_ReportFunction report, void *reportArg,
                    CONFIG_AllocRptFunction allocRpt, void *allocRptArg, StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    if (e->CurrentMethod < 0) {
        *status = CONFIG__INVMTH;
        WoeRep(0, status, "No allocation method is registered");
        return;
    }
    // The busy and limits scopes last until return, however the run ends.
    Config__BusyScope busy(e);
    Config__LimitsScope limits(e);
    Config__viewPlate(e);
    // From here on, allocation reports from Config__noteAllocation and the other recording calls
    // go to the caller's routine.
    e->info._AllocRpt = allocRpt;
    e->info._AllocRptArg = allocRptArg;
    const CONFIG_MethodDetails &m = e->MethodDetails[e->CurrentMethod];
    e->info.clientData = m.clientData;
    // The order is Init, one SetSky per listed fibre type, then Allocate; each step is skipped
    // once status is set, and so is any hook the method leaves null.
    if (m.Init) m.Init(&e->info, report, reportArg, status);
    for (int i = 0; i < e->FibreSkyEntries && !*status; ++i)
        if (e->FibreTypesForSky[i] >= 0 && m.SetSky)
            m.SetSky(&e->info, e->FibreTypesForSky[i], e->FibreSkyCounts[i], status);
    if (!*status && m.Allocate) m.Allocate(&e->info, report, reportArg, status);
    // A cancelled run is flushed and returns without checking for tentative pivots.
    if (*status == CONFIG__CANCELLED) {
        WoeFlush(status);
        return;
    }
    if (*status) return;
    const Config__Plate &plate = e->plate();
    // Any pivot still tentative after a successful run is a method error: the first such pivot
    // sets CONFIG__METHOD_ERR, and each one adds a message with its 1-based number.
    for (size_t i = 0; i < plate.alloc.size(); ++i) {
        const CONFIG_AllocInfo &a = plate.alloc[i];
        if (a.State != CONFIG_ALLOCATED || !a.Tentative) continue;
        if (!*status) {
            *status = CONFIG__METHOD_ERR;
            WoeRep(0, status, "Programming error in the allocation method implemetation");
        }
        WoeRep(0, status, "Allocation completed with pivot %d Tentatively allocated",
               static_cast<int>(i) + 1);
    }
}
