// The instrument object: construction, accessors, setters, the simple
// geometric predicates and the forwarding of the button drawing.
#include <cstdio>
#include <cstring>
#include <new>

#include "gantry/gantry_internal.h"

namespace {

// The interface version this library implements. GantryInit refuses a caller that asks for a later
// version, but accepts an equal or earlier one and stores it in the object.
constexpr int GANTRY_LIBRARY_VERSION = 1;

// ButtonClear + FibreClear + MaxSize, saturated at the 32-bit maximum (an
// absurd clearance must not wrap round to a small box).
uint32_t Gantry__maxButSize(const GantryInstParamsType &p)
{
    // Summing in 64 bits cannot overflow, since three 32-bit values total less than 3 * 2^32.
    // Example: ButtonClear 4000000000, FibreClear 300000000 and MaxSize 1 sum to 4300000001, which
    // is above UINT32_MAX, so 4294967295 is returned.
    uint64_t sum = uint64_t(p.ButtonClear) + p.FibreClear + p.MaxSize;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

// Copies n strings (a null table or entry counts as "") into store and
// points ptrs at the copies.
void Gantry__copyNames(const char *const *names, unsigned n, std::vector<std::string> &store,
                       std::vector<const char *> &ptrs)
{
    // Clearing first lets the same vectors be refilled. The pointer table is built in a second
    // pass, once store holds all n strings, so no later addition to store can move a string after
    // its c_str() was taken.
    store.clear();
    store.reserve(n);
    // A null table still gives n empty strings, so ptrs always has exactly the n entries the
    // caller's count promises.
    for (unsigned i = 0; i < n; ++i) store.emplace_back(names && names[i] ? names[i] : "");
    ptrs.clear();
    ptrs.reserve(n);
    for (const std::string &s : store) ptrs.push_back(s.c_str());
}

// Fills the object from the caller's records.  May throw std::bad_alloc.
void Gantry__fill(Gantry___InstType *inst, void *clientData,
                  const GantryCollisionChecksType *routines, const GantryInstParamsType *params,
                  const GantryModelRoutinesType *modelRoutines)
{
    // The records are copied whole, so the object no longer depends on the caller's records. The
    // pointer fields inside the copies are then redirected below to tables the object owns.
    inst->clientData = clientData;
    inst->routines = *routines;
    inst->params = *params;
    // Forcing the last byte to NUL keeps the fixed-size names terminated even when the caller
    // filled them completely, because the accessors hand them out as C strings.
    inst->params.Telescope[GANTRY_NAME_SIZE - 1] = '\0';
    inst->params.Instrument[GANTRY_NAME_SIZE - 1] = '\0';
    Gantry__copyNames(params->SpecNames, params->NumSpec, inst->specNameStore,
                      inst->specNamePtrs);
    // From here params.SpecNames points into specNamePtrs, whose storage stays in place as long as
    // that vector is not changed.
    inst->params.SpecNames = inst->specNamePtrs.data();

    if (modelRoutines) {
        inst->hasModel = 1;
        inst->model = *modelRoutines;
        unsigned n = modelRoutines->NumParams;
        Gantry__copyNames(modelRoutines->ParamNames, n, inst->paramNameStore,
                          inst->paramNamePtrs);
        Gantry__copyNames(modelRoutines->ParamDescrs, n, inst->paramDescrStore,
                          inst->paramDescrPtrs);
        // Defaults start at 0.0, so a model with a null ParamDefaults table still offers NumParams
        // readable defaults.
        inst->paramDefaultStore.assign(n, 0.0);
        if (modelRoutines->ParamDefaults)
            for (unsigned i = 0; i < n; ++i)
                inst->paramDefaultStore[i] = modelRoutines->ParamDefaults[i];
        // The copied model record is repointed at the owned tables. GantryModelAccess copies this
        // record into each model it opens, so models share these tables.
        inst->model.ParamNames = inst->paramNamePtrs.data();
        inst->model.ParamDescrs = inst->paramDescrPtrs.data();
        inst->model.ParamDefaults = inst->paramDefaultStore.data();
    } else {
        inst->hasModel = 0;
        // Without model routines, every slot is value-initialised to null pointers and zero
        // counts, and GantryModelAccess then reports GANTRY__NOMODEL.
        inst->model = GantryModelRoutinesType{};
    }

    const GantryInstParamsType &p = inst->params;
    // The squares are kept as doubles so that distance tests can compare squared distances without
    // a square root and without 32-bit overflow. For example, a clearance of 70000 squares to
    // 4.9e9.
    inst->butTolSqrd = double(p.ButtonClear) * p.ButtonClear;
    inst->fidTolSqrd = double(p.FidClear) * p.FidClear;
    inst->fibreTolSqrd = double(p.FibreClear) * p.FibreClear;
    inst->fieldRadSqrd = double(p.FieldRad) * p.FieldRad;
    inst->extenSqrd = double(p.Extension) * p.Extension;
    inst->maxButSize = Gantry__maxButSize(p);
    // When the fibre angle is not variable, its limit is forced to 0, and GantrySetMaxFibAng then
    // leaves it there.
    if (p.FibAngleVar == 0) inst->params.MaxFibAngle = 0.0;
}

}  // namespace

// Returns 1 with a new object in *instrument, or 0 after a message on stderr. *instrument is
// cleared first, so a failure never leaves an old handle in it.
int GantryInit(void *clientData, int version, const GantryCollisionChecksType *routines,
               const GantryInstParamsType *params, const GantryModelRoutinesType *modelRoutines,
               GantryType *instrument)
{
    if (instrument) *instrument = nullptr;
    if (version > GANTRY_LIBRARY_VERSION) {
        fprintf(stderr, "GantryInit:Caller version (%d) is greater then library version (%d)\n",
                version, GANTRY_LIBRARY_VERSION);
        return 0;
    }
    if (!routines || !params) {
        fprintf(stderr, "GantryInit:Either routines or params argument null\n");
        return 0;
    }
    // Only these four routines are required. Others, such as DrawButFib, may be null and are
    // checked where they are used.
    if (!routines->ColButFib || !routines->ColButBut || !routines->ColFidBut ||
        !routines->GetVirPiv) {
        fprintf(stderr, "GantryInit:Not all required routines specfied\n");
        return 0;
    }
    if (!instrument) return 0;  // nowhere to hand the object out

    // The nothrow new gives null when allocation fails, and the catch turns a std::bad_alloc from
    // the vector copies in Gantry__fill into null as well. Both failures reach the same message
    // with the object deleted.
    Gantry___InstType *inst = new (std::nothrow) Gantry___InstType();
    if (inst) {
        try {
            Gantry__fill(inst, clientData, routines, params, modelRoutines);
        } catch (...) {
            delete inst;
            inst = nullptr;
        }
    }
    if (!inst) {
        fprintf(stderr, "GantryInit:Malloc failure\n");
        return 0;
    }
    // The caller's version is recorded, not the library's, and it may be lower than
    // GANTRY_LIBRARY_VERSION.
    inst->version = version;
    *instrument = inst;
    return 1;
}

// Deleting the object also frees the owned name tables that models opened from it point to.
void GantryFree(GantryType instrument) { delete instrument; }

// ---------------------------------------------------------------------------
// Accessors.

double GantryGetMaxPivAng(GantryType instrument) { return instrument->params.MaxPivAngle; }
double GantryGetMaxFibAng(GantryType instrument) { return instrument->params.MaxFibAngle; }
int GantryGetFibAngVar(GantryType instrument) { return instrument->params.FibAngleVar; }
// Returns the cached sum. The ButtonClear and FibreClear setters recompute it, and nothing here
// changes MaxSize.
uint32_t GantryGetMaxButSize(GantryType instrument) { return instrument->maxButSize; }
uint32_t GantryGetMaxExtension(GantryType instrument) { return instrument->params.Extension; }
uint32_t GantryGetFieldRadius(GantryType instrument) { return instrument->params.FieldRad; }
uint32_t GantryGetFieldRadiusIncPark(GantryType instrument)
{
    return instrument->params.FieldRadIncPark;
}
uint32_t GantryGetButClear(GantryType instrument) { return instrument->params.ButtonClear; }
uint32_t GantryGetFibClear(GantryType instrument) { return instrument->params.FibreClear; }
uint32_t GantryGetFidClear(GantryType instrument) { return instrument->params.FidClear; }
unsigned GantryGetNumFields(GantryType instrument) { return instrument->params.NumFields; }
unsigned GantryGetNumPivots(GantryType instrument) { return instrument->params.NumPivots; }
unsigned GantryGetNumFiducials(GantryType instrument) { return instrument->params.NumFids; }
const char *GantryGetTelescope(GantryType instrument) { return instrument->params.Telescope; }
const char *GantryGetInstName(GantryType instrument) { return instrument->params.Instrument; }
GantryTypeRulesType GantryGetTypeRules(GantryType instrument)
{
    return instrument->params.TypeRules;
}
int GantryParkMayCollide(GantryType instrument)
{
    return instrument->params.ParkMayCollide != 0;
}

// ---------------------------------------------------------------------------
// Setters.

void GantrySetButClear(GantryType instrument, uint32_t value)
{
    // Each clearance setter also refreshes its cached square. The button and fibre setters also
    // refresh the maximum button size, so the tests never compare against an old value.
    instrument->params.ButtonClear = value;
    instrument->butTolSqrd = double(value) * value;
    instrument->maxButSize = Gantry__maxButSize(instrument->params);
}

void GantrySetFibClear(GantryType instrument, uint32_t value)
{
    instrument->params.FibreClear = value;
    instrument->fibreTolSqrd = double(value) * value;
    instrument->maxButSize = Gantry__maxButSize(instrument->params);
}

void GantrySetFidClear(GantryType instrument, uint32_t value)
{
    instrument->params.FidClear = value;
    instrument->fidTolSqrd = double(value) * value;
}

void GantrySetMaxPivAng(GantryType instrument, double value)
{
    instrument->params.MaxPivAngle = value;
}

void GantrySetMaxFibAng(GantryType instrument, double value)
{
    // Ignored when FibAngleVar is 0, which keeps the 0 that Gantry__fill stored.
    if (instrument->params.FibAngleVar) instrument->params.MaxFibAngle = value;
}

// ---------------------------------------------------------------------------
// Predicates.  Comparisons written so that a NaN is outside the limit.

int GantryOnField(GantryType instrument, int32_t x, int32_t y)
{
    // Widening to double before squaring avoids 32-bit overflow: x = y = 2000000000 gives 8e18,
    // well within the double range.
    double dx = x, dy = y;
    return dx * dx + dy * dy <= instrument->fieldRadSqrd;
}

int GantryExtensionCheck1(GantryType instrument, double length)
{
    // A NaN length compares false and so fails the check.
    return length <= double(instrument->params.Extension);
}

int GantryExtensionCheck2(GantryType instrument, double deltaX, double deltaY)
{
    return deltaX * deltaX + deltaY * deltaY <= instrument->extenSqrd;
}

// ---------------------------------------------------------------------------
// Drawing.

void GantryDrawButFib(GantryType instrument, double scaling, double zoom,
                      GantryCvtRoutineType CvtX, GantryCvtRoutineType CvtY, void *CvtData,
                      double X, double Y, double Theta, int Type, unsigned ButGrapLen,
                      double *FibX, double *FibY, char *ButGraphic1, char *ButGraphic2,
                      StatusType *status)
{
    // A status already set means an earlier failure, and nothing is done. GANTRY__NODRAW is
    // reported when the instrument gave no drawing routine.
    if (*status) return;
    if (!instrument->routines.DrawButFib) {
        *status = GANTRY__NODRAW;
        return;
    }
    // Both output strings are emptied before the call, so a routine that writes nothing still
    // leaves empty strings. With ButGrapLen 0 the buffers are not touched.
    if (ButGrapLen) {
        if (ButGraphic1) ButGraphic1[0] = '\0';
        if (ButGraphic2) ButGraphic2[0] = '\0';
    }
    instrument->routines.DrawButFib(instrument->clientData, scaling, zoom, CvtX, CvtY, CvtData,
                                    X, Y, Theta, Type, ButGrapLen, FibX, FibY, ButGraphic1,
                                    ButGraphic2, status);
}
