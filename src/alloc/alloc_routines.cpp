// The routines record handed to the allocation methods: each slot forwards
// to the engine state the record belongs to, or to the instrument.
#include "alloc/alloc_internal.h"

namespace {

using Info = CONFIG_MethodInfoPtr;

// The instrument handle that Config__fillRoutines copies from the engine into the record; every
// slot that forwards to a Gantry routine reads it back through here.
GantryType Inst(Info info) { return info->_Instrument; }

// The engine's working limits in the instrument while a routine asks it.
struct Working : Config__LimitsScope {
    // Each slot that needs the engine's limits declares one as a local named limits before its
    // forwarded call, so the limits cover that single query.
    explicit Working(Info info) : Config__LimitsScope(Config__engine(info)) {}
};

uint32_t MaxExtension(Info info) { return GantryGetMaxExtension(Inst(info)); }
void GetVirtPiv(Info info, double x, double y, double theta, double *vx, double *vy)
{
    GantryGetVirtPiv(Inst(info), x, y, theta, vx, vy);
}
// The record is not used: the angle depends only on the pivot and target coordinates.
double ThetaFib(Info, int32_t px, int32_t py, int32_t tx, int32_t ty)
{
    return ConfigThetaFib(px, py, tx, ty);
}
int CheckAlpha(Info info, double thetaFib, double thetaPiv, double *alpha)
{
    return Config__checkAlpha(Config__engine(info), thetaFib, thetaPiv, alpha);
}
int CheckAllocation(Info info, int pivot, int target, double theta, int *colliding)
{
    // Unlike CheckAlpha or NoteAllocation, the allocation check runs with the working limits in
    // place.
    Working limits(info);
    return Config__checkAllocation(Config__engine(info), pivot, target, theta, colliding);
}
void FieldCheck(Info info, CONFIG_ReportFunction report, void *arg, int tolerances,
                StatusType *status)
{
    Config__fieldCheck(Config__engine(info), report, arg, tolerances, status);
}
void NoteAllocation(Info info, int pivot, int target, double theta, int tentative,
                    StatusType *status)
{
    Config__noteAllocation(Config__engine(info), pivot, target, theta, tentative, status);
}
void TentativeFix(Info info, int pivot, int confirm, StatusType *status)
{
    Config__tentativeFix(Config__engine(info), pivot, confirm, status);
}
void NoteDeallocation(Info info, int pivot, StatusType *status)
{
    Config__noteDeallocation(Config__engine(info), pivot, status);
}
void NoteDeallocationBroken(Info info, int pivot, StatusType *status)
{
    Config__noteDeallocationBroken(Config__engine(info), pivot, status);
}
uint32_t ButtonClear(Info info)
{
    // The value is read from the engine's parameter table on each call, so a change to the
    // parameter affects the next query.
    return static_cast<uint32_t>(Config__engine(info)->params[CONFIG_P_BUTCLEAR].Value.IntegerValue);
}
uint32_t FibreClear(Info info)
{
    return static_cast<uint32_t>(Config__engine(info)->params[CONFIG_P_FIBCLEAR].Value.IntegerValue);
}
// The method's button-angle limit is the engine's fibre-angle limit.
double MaxButAngle(Info info) { return Config__maxFibAngle(Config__engine(info)); }
double MaxPivAngle(Info info) { return Config__maxPivAngle(Config__engine(info)); }
uint32_t SafeClearance(Info info)
{
    // The clearance reported is the instrument's largest button size, read under the working
    // limits.
    Working limits(info);
    return GantryGetMaxButSize(Inst(info));
}
int ColFibFib(Info info, double pxa, double pya, double vxa, double vya, double pxb, double pyb,
              double vxb, double vyb)
{
    Working limits(info);
    return GantryColFibFib(Inst(info), pxa, pya, vxa, vya, pxb, pyb, vxb, vyb);
}
int ColButFib(Info info, double bx, double by, double theta, double vx, double vy, double px,
              double py)
{
    Working limits(info);
    return GantryColButFib(Inst(info), bx, by, theta, vx, vy, px, py);
}
int ColButBut(Info info, double xa, double ya, double ta, double xb, double yb, double tb)
{
    Working limits(info);
    return GantryColButBut(Inst(info), xa, ya, ta, xb, yb, tb);
}
int ColInvPos(Info info, int32_t x, int32_t y, double theta)
{
    Working limits(info);
    // The plate number comes from the record's Field, which Config__viewPlate sets; the record
    // must have been viewed onto a plate first.
    return GantryColInvPos(Inst(info), static_cast<unsigned>(info->Field), x, y, theta);
}
int Collision(Info info, int32_t bxa, int32_t bya, double ta, int32_t pxa, int32_t pya,
              int32_t bxb, int32_t byb, double tb, int32_t pxb, int32_t pyb)
{
    Working limits(info);
    return GantryCollision1(Inst(info), bxa, bya, ta, pxa, pya, bxb, byb, tb, pxb, pyb);
}
int AdjPark(Info info, int pivot, int32_t x, int32_t y, double theta)
{
    Working limits(info);
    return Config__adjPark(Config__engine(info), pivot, x, y, theta);
}
int FibreReallyExists(Info info, int pivot)
{
    // The lookup uses the engine's current Field and plate, not the record's copy of Field.
    const ConfigEngineStruct *e = Config__engine(info);
    const Config__Plate &plate = e->plates[e->Field];
    // A pivot outside the plate reads as a fibre that does not exist, rather than indexing past
    // the vector.
    if (pivot < 0 || pivot >= static_cast<int>(plate.pivots.size())) return 0;
    return GantryFibreReallyExists(Inst(info), plate.pivots[static_cast<size_t>(pivot)].FibreType);
}
void SetFibrePos(Info info, int pivot, int32_t x, int32_t y, double theta, int target,
                 int allocated)
{
    Config__setFibrePos(Config__engine(info), pivot, x, y, theta, target, allocated);
}
int ParkMayCollide(Info info) { return GantryParkMayCollide(Inst(info)); }
int FibreIsGuide(Info info, int t) { return GantryIsFibreGuide(Inst(info), t); }
int FibreIsBroken(Info info, int t) { return GantryIsFibreBroken(Inst(info), t); }
int TargetIsGuide(Info info, char t) { return GantryIsTargetGuide(Inst(info), t); }
int TargetIsSky(Info info, char t) { return GantryIsTargetSky(Inst(info), t); }
const char *FibreText(Info info, int t) { return GantryGetPivotText(Inst(info), t); }
int FibreTypeMatch(Info info, int a, int b) { return GantryPivotTypeMatch(Inst(info), a, b); }
int FibreSharesSky(Info info, int t) { return GantryPivotSharesSky(Inst(info), t); }
int FibreTargetCompatible(Info info, char type, char spect, int fibreType)
{
    return GantryTargetPivotCompatible(Inst(info), type, spect, fibreType);
}

// Error texts of a method: a report on a status of their own.
void ErrRep(void *, const char *text)
{
    // The text is reported on a fresh status of its own, so a method's error text never sets or
    // depends on the caller's status; the argument is ignored.
    StatusType local = 0;
    WoeRep(WOE_M_NOFMT, &local, text);
}

}  // namespace

// Resets the routines record and points each slot at the forwarder above, so a method reaches the
// engine or instrument only through these functions.
void Config__fillRoutines(ConfigEngineStruct *e, ConfigInfoRoutineType infoRoutine, void *infoArg)
{
    CONFIG_MethodInfo &r = e->info;
    // Resetting first leaves zero in every field not set below, including Field and the table
    // pointers until Config__viewPlate fills them.
    r = CONFIG_MethodInfo{};
    r.MaxExtension = MaxExtension;
    r.GetVirtPiv = GetVirtPiv;
    r.ThetaFib = ThetaFib;
    r.CheckAlpha = CheckAlpha;
    r.CheckAllocation = CheckAllocation;
    r.FieldCheck = FieldCheck;
    r.NoteAllocation = NoteAllocation;
    r.TentativeFix = TentativeFix;
    r.NoteDeallocation = NoteDeallocation;
    r.NoteDeallocationBroken = NoteDeallocationBroken;
    r.ButtonClear = ButtonClear;
    r.FibreClear = FibreClear;
    r.MaxButAngle = MaxButAngle;
    r.MaxPivAngle = MaxPivAngle;
    r.SafeClearance = SafeClearance;
    r.ColFibFib = ColFibFib;
    r.ColButFib = ColButFib;
    r.ColButBut = ColButBut;
    r.ColInvPos = ColInvPos;
    r.Collision = Collision;
    r.AdjPark = AdjPark;
    r.FibreReallyExists = FibreReallyExists;
    r.SetFibrePos = SetFibrePos;
    r.ParkMayCollide = ParkMayCollide;
    r.FibreIsGuide = FibreIsGuide;
    r.FibreIsBroken = FibreIsBroken;
    r.TargetIsGuide = TargetIsGuide;
    r.TargetIsSky = TargetIsSky;
    r.FibreText = FibreText;
    r.FibreTypeMatch = FibreTypeMatch;
    r.FibreSharesSky = FibreSharesSky;
    r.FibreTargetCompatible = FibreTargetCompatible;
    // The caller's info routine and its argument are stored as given.
    r.InfoRoutine = infoRoutine;
    r.InfoArgument = infoArg;
    r.ErrRepRoutine = ErrRep;
    r._Instrument = e->inst;
    // A provisional count from the instrument; Config__viewPlate replaces it with the size of the
    // current plate's pivot table.
    r.NumberPivots = static_cast<int>(GantryGetNumPivots(e->inst));
    r._Engine = e;
}

// Points the record at the current field's plate and the engine's target table. It must run again
// whenever those vectors change, because the stored pointers refer to their buffers;
// ConfigSetTargets calls it after every rebuild.
void Config__viewPlate(ConfigEngineStruct *e)
{
    CONFIG_MethodInfo &r = e->info;
    const Config__Plate &plate = e->plates[e->Field];
    r.Field = e->Field;
    r.NumberPivots = static_cast<int>(plate.pivots.size());
    r.NumberTargets = static_cast<int>(e->targets.size());
    // An empty vector gives a null pointer rather than whatever data() returns, so methods can
    // test for no table.
    r.TargetInfo = e->targets.empty() ? nullptr : e->targets.data();
    r.PivotInfo = plate.pivots.empty() ? nullptr : plate.pivots.data();
    r.AllocInfo = plate.alloc.empty() ? nullptr : plate.alloc.data();
}
