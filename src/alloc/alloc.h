// The allocation engine: the instrument-independent layer between the
// command layer and the allocation methods.
//
// For the instrument chosen at initialisation the engine keeps one pivot
// table and one allocation table per field plate and one target table for
// the field being configured; it owns the four engine parameters
// (clearances and angle limits), the registry of allocation methods and the
// routines record through which a method reads the tables, asks geometric
// questions and records allocations.  It also performs the complete
// validity check of a configuration.
//
// Every geometric and type question goes to the instrument through the
// Gantry operations; the engine computes no collision itself.
//
// Units: plate positions in integer microns (plate centre at 0,0); angles in
// radians, except the angle parameters, which are shown and set in degrees.
// Pivots and targets count from 0 here, from 1 in every message text.
//
// Conventions: operations take the status last, do nothing when it is
// already set and set it on failure (ConfigSetImportOnlyMode,
// ConfigNumberParameters, ConfigSetImportFile and ConfigCheckGeometry take
// none).  Single-threaded: the report routines are called synchronously; while
// an allocation or check runs, the operations that would change the state
// under it (building or closing the engine, the target table, parameters,
// methods, sky requests, pivot flags, another allocation or check) are
// refused with CONFIG__BUSY.
//
// Ownership: the engine state built for one instrument is a ConfigEngineType.
// ConfigInitialise(instrument, ...) builds a new state and makes it current,
// releasing the previous one.  The command layer instead keeps the state
// with its instrument selection (ConfigEngineState): ConfigInitialise(&state,
// ...) builds it aside, ConfigMakeCurrent switches it in once the whole
// selection is ready, and the last copy of the selection releases it.
// Every other operation works on the current state.
#ifndef ALLOC_ALLOC_H
#define ALLOC_ALLOC_H

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "gantry/gantry.h"
#include "woe/woe.h"

enum {
    CONFIG_MAX_FIELDS = 4,       // field plates
    CONFIG_MAX_METHODS = 5,      // registered allocation methods
    CONFIG_MAX_SKY_TYPES = 20,   // sky requests
    CONFIG_METHOD_VERSION = 2,   // interface version a method must declare
    CONFIG_NAME_LEN = 80,        // target names, including the NUL
    CONFIG_METHOD_NAME_LEN = 40  // method names, including the NUL
};

// One target of the current field, in the order of the target table:
// pre-allocated targets (pivot order), then the guide list, then the object
// list.
struct CONFIG_TargetInfo {
    int32_t X, Y;          // plate position, microns
    int OriginalIndex;     // index in its unallocated list, -1 when in neither
    int32_t PreAllocated;  // 1: came from "objects" (allocated when loaded)
    char Type;             // target type code ("F" guide, "S" sky, ...)
    char Priority;         // 1-9 from the field; 100 off the usable plate area
    char Spect;            // spectrograph code
    const char *ObjName;   // the name (owned by the target table)
};

// One fibre of a field plate (index = fibre number - 1).
struct CONFIG_PivotInfo {
    int32_t X, Y;            // pivot position
    int32_t ParkX, ParkY;    // button position when parked
    int FibreType;           // the instrument's broken type for fibres not in use
    uint32_t FibreLength;    // usable extension: maximum extension - 1000
    double Theta;            // pivot angle from the plate centre; angle of a parked button
    int AllowAllocChange;    // 1: the method may change this fibre's allocation
};

// The allocation of one fibre of a field plate.
enum { CONFIG_ALLOCATED = 'A', CONFIG_UNALLOCATED = 'U', CONFIG_BROKEN = 0 };
struct CONFIG_AllocInfo {
    int TargetIndex;  // into the target table when allocated, else 0
    int32_t X, Y;     // button position
    double Theta;     // button angle
    char State;       // CONFIG_ALLOCATED, CONFIG_UNALLOCATED or CONFIG_BROKEN
    int Tentative;    // made but not yet confirmed (ConfigTentativeFix)
};

// The value of a parameter.  A choice parameter keeps the index of its
// choice in IntegerValue and the chosen text in StringAddress.
struct CONFIG_STATIC_ParamValue {
    int IntegerValue;
    const char *StringAddress;
    double DoubleValue;
};

// Progress and allocation reports.  type 'P' progress (pivot, guide, target,
// x, y and theta 0; percent done), 'A' allocated, 'D' deallocated.  A
// non-zero answer asks the caller to cancel.
typedef int (*CONFIG_ReportFunction)(void *argument, char type, const char *description,
                                     int pivot, int guide, int target, int32_t x, int32_t y,
                                     double theta, double percent);
// Called for every allocation (allocated 1) and deallocation (0) the engine
// records: pivot from 0, guide flag, the target's index in its list.
typedef void (*CONFIG_AllocRptFunction)(void *argument, int allocated, int pivot, int guide,
                                        int target, int32_t x, int32_t y, double theta,
                                        StatusType *status);

struct CONFIG_MethodInfo;
typedef const CONFIG_MethodInfo *CONFIG_MethodInfoPtr;

// What a method supplies when it registers.
struct CONFIG_MethodDetails {
    int Version;       // CONFIG_METHOD_VERSION
    int RoutineCount;  // 10
    void *clientData;  // handed back in the routines record
    char Name[CONFIG_METHOD_NAME_LEN];
    void (*GlobalInit)(CONFIG_MethodInfo *info);
    void (*Init)(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *reportArg,
                 StatusType *status);
    void (*ReleaseMem)(CONFIG_MethodInfo *info);
    void (*SetSky)(CONFIG_MethodInfo *info, int fibreType, int numSky, StatusType *status);
    void (*Allocate)(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *reportArg,
                     StatusType *status);
    int (*NumParams)(CONFIG_MethodInfo *info);
    // Parameter number from 1 among the method's own.
    void (*ParamDetails)(CONFIG_MethodInfo *info, int number, const char **name, char *type,
                         double limits[2], int *numValues, const char *const **values,
                         StatusType *status);
    void (*SetParam)(CONFIG_MethodInfo *info, const char *name, const char *value,
                     StatusType *status);
    // Writes at most size-1 characters and a NUL.
    void (*GetParam)(CONFIG_MethodInfo *info, const char *name, char *buffer, int size,
                     StatusType *status);
    void (*SetImportFile)(CONFIG_MethodInfo *info, const char *file);
};

// The routines record passed to every method routine.  The engine fills it;
// the tables it points to are read-only for the method, which changes them
// only through the recording routines.
struct CONFIG_MethodInfo {
    void *clientData;  // the selected method's

    // Geometry and limits (microns, radians).
    uint32_t (*MaxExtension)(CONFIG_MethodInfoPtr info);
    void (*GetVirtPiv)(CONFIG_MethodInfoPtr info, double x, double y, double theta, double *vx,
                       double *vy);
    // Fibre angle of the target (tx, ty) seen from the pivot (px, py).
    double (*ThetaFib)(CONFIG_MethodInfoPtr info, int32_t px, int32_t py, int32_t tx,
                       int32_t ty);
    // Is the fibre angle thetaFib within the pivot angle limit of the pivot
    // whose Theta is thetaPiv?  alpha is the reduced angle.
    int (*CheckAlpha)(CONFIG_MethodInfoPtr info, double thetaFib, double thetaPiv,
                      double *alpha);
    // 1 when pivot may take target with button angle theta without touching
    // any other fibre; else 0 with the first colliding pivot.
    int (*CheckAllocation)(CONFIG_MethodInfoPtr info, int pivot, int target, double theta,
                           int *collidingPivot);
    void (*FieldCheck)(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                       void *reportArg, int positionerTolerances, StatusType *status);

    // Recording.
    void (*NoteAllocation)(CONFIG_MethodInfoPtr info, int pivot, int target, double theta,
                           int tentative, StatusType *status);
    void (*TentativeFix)(CONFIG_MethodInfoPtr info, int pivot, int confirm, StatusType *status);
    void (*NoteDeallocation)(CONFIG_MethodInfoPtr info, int pivot, StatusType *status);
    void (*NoteDeallocationBroken)(CONFIG_MethodInfoPtr info, int pivot, StatusType *status);

    // The engine parameters.
    uint32_t (*ButtonClear)(CONFIG_MethodInfoPtr info);
    uint32_t (*FibreClear)(CONFIG_MethodInfoPtr info);
    double (*MaxButAngle)(CONFIG_MethodInfoPtr info);
    double (*MaxPivAngle)(CONFIG_MethodInfoPtr info);
    uint32_t (*SafeClearance)(CONFIG_MethodInfoPtr info);

    // Collisions (non-zero = collision).
    int (*ColFibFib)(CONFIG_MethodInfoPtr info, double pivXa, double pivYa, double vpXa,
                     double vpYa, double pivXb, double pivYb, double vpXb, double vpYb);
    int (*ColButFib)(CONFIG_MethodInfoPtr info, double butX, double butY, double theta,
                     double vpX, double vpY, double pivX, double pivY);
    int (*ColButBut)(CONFIG_MethodInfoPtr info, double butXa, double butYa, double thetaa,
                     double butXb, double butYb, double thetab);
    int (*ColInvPos)(CONFIG_MethodInfoPtr info, int32_t butX, int32_t butY, double theta);
    int (*Collision)(CONFIG_MethodInfoPtr info, int32_t butXa, int32_t butYa, double thetaa,
                     int32_t pivXa, int32_t pivYa, int32_t butXb, int32_t butYb, double thetab,
                     int32_t pivXb, int32_t pivYb);
    // 1 when the button of pivot at (x, y, theta) touches a neighbour's
    // parked fibre.
    int (*AdjPark)(CONFIG_MethodInfoPtr info, int pivot, int32_t x, int32_t y, double theta);
    int (*FibreReallyExists)(CONFIG_MethodInfoPtr info, int pivot);
    void (*SetFibrePos)(CONFIG_MethodInfoPtr info, int pivot, int32_t x, int32_t y,
                        double theta, int target, int allocated);

    // Type questions.
    int (*ParkMayCollide)(CONFIG_MethodInfoPtr info);
    int (*FibreIsGuide)(CONFIG_MethodInfoPtr info, int fibreType);
    int (*FibreIsBroken)(CONFIG_MethodInfoPtr info, int fibreType);
    int (*TargetIsGuide)(CONFIG_MethodInfoPtr info, char targetType);
    int (*TargetIsSky)(CONFIG_MethodInfoPtr info, char targetType);
    const char *(*FibreText)(CONFIG_MethodInfoPtr info, int fibreType);
    int (*FibreTypeMatch)(CONFIG_MethodInfoPtr info, int fibreType, int secondType);
    int (*FibreSharesSky)(CONFIG_MethodInfoPtr info, int fibreType);
    int (*FibreTargetCompatible)(CONFIG_MethodInfoPtr info, char targetType, char spect,
                                 int fibreType);

    // Messages.
    void (*InfoRoutine)(void *argument, const char *text);
    void *InfoArgument;
    void (*ErrRepRoutine)(void *argument, const char *text);

    // The current plate and read-only views of its tables.
    int Field;
    int NumberPivots;
    int NumberTargets;
    const CONFIG_TargetInfo *TargetInfo;
    const CONFIG_PivotInfo *PivotInfo;
    const CONFIG_AllocInfo *AllocInfo;

    GantryType _Instrument;
    CONFIG_AllocRptFunction _AllocRpt;
    void *_AllocRptArg;
    void *_Engine;  // the engine state this record belongs to
};

// ---------------------------------------------------------------------------
// Engine state and its life.

struct ConfigEngineStruct;
typedef ConfigEngineStruct *ConfigEngineType;

// The routine through which informational messages reach the user.
typedef void (*ConfigInfoRoutineType)(void *infoArg, const char *text);

// ConfigInitialise: builds the engine for an instrument and makes it current.
//  Given: instrument  the instrument handle
//         constants   the instrument constants (GantryConsAccess)
//         info, infoArg  informational messages
//  Notes: 1. The parameters start at the allocation's margins inside the
//            positioner's own limits: clearances x 1.15 (rounded), angles at
//            92.5 % cut to half degrees; Merlin's fibre clearance is 1000.
//            The instrument object keeps the positioner's own limits: the
//            engine sets its working limits in it only while one of its
//            operations runs (the instrument's collision tests read them
//            there) and gives the instrument's back at the end.  So
//            building again never compounds the margins.
//         2. The built-in methods are registered; the first is selected.
//         3. On failure the current engine (if any) stays in force and the
//            instrument is unchanged.
void ConfigInitialise(GantryType instrument, CaskIdType constants, ConfigInfoRoutineType info,
                      void *infoArg, StatusType *status);
// ConfigBuild: the same, building the state aside (*engine, null on
// failure) without touching the current one or the instrument.
void ConfigBuild(GantryType instrument, CaskIdType constants, ConfigInfoRoutineType info,
                 void *infoArg, ConfigEngineType *engine, StatusType *status);
// ConfigUse: makes engine current (null: none); returns the state that was
// current, which the caller releases (ConfigRelease) or keeps (a state held
// by a ConfigEngineState is released by it).
ConfigEngineType ConfigUse(ConfigEngineType engine);
// ConfigCurrent: the current state, or null.
ConfigEngineType ConfigCurrent();
// ConfigRelease: releases a state (the current one too, leaving none): its
// methods' memory and its tables.  Null: nothing.
void ConfigRelease(ConfigEngineType engine);
// The engine of one instrument selection, as the command layer keeps it:
// the engine state itself (shared by copies of the selection, released with
// the last of them) and what it was set up with.  ConfigInitialise(engine,
// ...) builds it aside; ConfigMakeCurrent switches it in.
struct ConfigEngineState {
    GantryType instrument = nullptr;  // null: not initialised
    CaskIdType constants = 0;         // the instrument's constants (not owned)
    ConfigInfoRoutineType info = nullptr;
    void *infoArg = nullptr;
    // The positioner's own limits (microns, radians).
    int32_t PositionerButClear = 0, PositionerFibClear = 0;
    double PositionerMaxPivAng = 0.0, PositionerMaxFibAng = 0.0;
    // The working limits the engine started with (the parameters may change
    // them later: ConfigGetParameter).
    int32_t ButClear = 0, FibClear = 0;
    double MaxPivAng = 0.0, MaxFibAng = 0.0;
    std::string importFile;  // allocations to import, or empty
    std::shared_ptr<ConfigEngineStruct> core;
};
// ConfigInitialise: ConfigBuild into *engine (its import file is kept for
// the new state); on failure *engine is unchanged.
void ConfigInitialise(ConfigEngineState *engine, GantryType instrument, CaskIdType constants,
                      ConfigInfoRoutineType info, void *infoArg, StatusType *status);
// ConfigMakeCurrent: the engine of the selection in force becomes the one
// every other operation works on (null or uninitialised: none).
void ConfigMakeCurrent(const ConfigEngineState *engine);

// ConfigClose: releases the current state (one held by a ConfigEngineState
// only stops being current).  With a bad status on entry it prints "Bad
// status on entering ConfigClose..." and does nothing.
void ConfigClose(StatusType *status);

// Import-only mode: an allocation to a broken fibre is ignored (and said so
// through the info routine) instead of refused.  Process-wide.
void ConfigSetImportOnlyMode(int value);
int ConfigImportOnlyMode();
// The file of allocations to import (null: none): passed to the current
// method's SetImportFile; the form with an engine state also keeps it there.
void ConfigSetImportFile(const char *file);
void ConfigSetImportFile(ConfigEngineState *engine, const char *file);

// The seed every allocation run starts its random generator with (50, so
// that every run repeats the same choices); tests may inject another.
// ConfigSetRandomSeed(0) restores the usual seed.
void ConfigSetRandomSeed(long seed);
long ConfigRandomSeed();

// ---------------------------------------------------------------------------
// Tables.

// ConfigAccessItem: one array item of a Cask structure.
//  Given:  id           the structure
//          name         item name
//          elementSize  bytes per element
//          description  the structure, for messages
//  Given and returned: count  expected elements; 0: taken from the item
//  Returned: data       the item's data (valid while the item lives)
//            itemId     its identifier (may be null: released)
//  Statuses: the Cask status of a failed look-up, CONFIG__INVAL_DIMS,
//   CONFIG__INVAL_SIZE.  An item "name" may be [80, N].
void ConfigAccessItem(CaskIdType id, const char *name, int elementSize, const char *description,
                      int *count, void **data, CaskIdType *itemId, StatusType *status);

// ConfigSetTargets: builds the target table from the configuration structure
// configId, or (configId 0) from the Cask file 'file', and resets the
// allocation table of plate 'field' from it; that plate becomes current.
//  Statuses: CONFIG__INVAL_CONFIG (inconsistent pre-allocations: five
//   reports), CONFIG__INVAL_SIZE / CONFIG__INVAL_DIMS (malformed items),
//   CONFIG__NO_MEMORY, the Cask status of a missing item.  The report
//   function is kept for the interface; a cancel is flushed to a good status.
void ConfigSetTargets(const char *file, CaskIdType configId, int field,
                      CONFIG_ReportFunction report, void *reportArg, StatusType *status);

// AllowAllocChange of one pivot (from 1) / of every pivot of a fibre type
// (-1: every pivot).
void ConfigSetPivotFlag(int pivot, int flag, StatusType *status);
void ConfigSetSpecPivotsFlag(int fibreType, int flag, StatusType *status);

// ConfigSetSky: a sky request of numSky fibres of fibreType; a negative type
// clears every request.  CONFIG__PARM_OUT_RANGE for a 21st type.
void ConfigSetSky(int fibreType, int numSky, StatusType *status);
// ConfigSkyListSet: the same on a list of sky requests of a method's own
// (types and counts of CONFIG_MAX_SKY_TYPES entries, *entries in use).
void ConfigSkyListSet(int *types, int *counts, int *entries, int fibreType, int numSky,
                      StatusType *status);

// Read-only views of the current state, for tests and the command layer.
const CONFIG_MethodInfo *ConfigGetMethodInfo();
int ConfigCurrentField();
int ConfigNumberTargets();
int ConfigNumberPivots(int field);
const CONFIG_TargetInfo *ConfigTargets();
const CONFIG_PivotInfo *ConfigPivots(int field);
const CONFIG_AllocInfo *ConfigAllocations(int field);
// NUnGuide and NUnTarget: the next free index in each list.
void ConfigListCounts(int *nUnGuide, int *nUnTarget);
// The instrument's own limits kept by the current state.
void ConfigPositionerLimits(uint32_t *fibClear, uint32_t *butClear, double *maxPivAng,
                            double *maxFibAng);

// ---------------------------------------------------------------------------
// Recording (current plate; pivots and targets from 0).

void ConfigNoteAllocation(int pivot, int target, double theta, int tentative,
                          StatusType *status);
void ConfigTentativeFix(int pivot, int confirm, StatusType *status);
void ConfigNoteDeallocation(int pivot, StatusType *status);
void ConfigNoteDeallocationBroken(int pivot, StatusType *status);
void ConfigSetFibrePos(int pivot, int32_t x, int32_t y, double theta, int target,
                       int allocated);

// ---------------------------------------------------------------------------
// Angles and geometry.

// The angle of the vector (dx, dy) anticlockwise from +y, in [0, 2 pi).
// (0, 0) gives 0.
double ConfigAngle(double dx, double dy);
// Fibre angle: ConfigAngle of (target - pivot).
double ConfigThetaFib(int32_t px, int32_t py, int32_t tx, int32_t ty);
// Pivot angle: ConfigAngle of the pivot position.
double ConfigThetaPiv(int32_t x, int32_t y);
// Button angle on a target from the fibre angle: turned by pi.
double ConfigButtonTheta(double thetaFib);
// Reduces an angle difference to [0, pi] as the pivot angle test does.
double ConfigReduceAngle(double alpha);
// ConfigCheckAlpha: alpha = reduced (thetaFib - thetaPiv - pi); 1 when
// alpha <= the "Max non-radial pivot angle" parameter (radians).
int ConfigCheckAlpha(double thetaFib, double thetaPiv, double *alpha);
// ConfigCheckAllocation: 1 when pivot may take target with button angle
// theta; else 0 and *collidingPivot.
int ConfigCheckAllocation(int pivot, int target, double theta, int *collidingPivot);
// ConfigAdjPark: 1 when the button of pivot at (x, y, theta) touches a
// neighbour's parked fibre (only when parked fibres may collide).
int ConfigAdjPark(int pivot, int32_t x, int32_t y, double theta);
// Always true.
int ConfigCheckGeometry(int field, int pivot, int target, double theta);

// ---------------------------------------------------------------------------
// Running.

// ConfigAllocate: runs the current method: Init, SetSky per request,
// Allocate.  A cancel is flushed to a good status.  CONFIG__METHOD_ERR when a
// pivot is left tentatively allocated; CONFIG__INVMTH without a method.
void ConfigAllocate(CONFIG_ReportFunction report, void *reportArg,
                    CONFIG_AllocRptFunction allocRpt, void *allocRptArg, StatusType *status);

// ConfigFieldCheck: the validity check of the current plate's allocation.
//  Every fault is reported (WoeRep); at the end a count above 0 gives
//  CONFIG__INVAL_CONFIG and "Target field configuration is INVALID - %d
//  error(s) detected".  A cancel from the report function gives
//  CONFIG__CANCELLED (or CONFIG__INVAL_CONFIG when faults were found).  The
//  instrument's limits are the same afterwards as before.
//  positionerTolerances: check with the positioner's own limits instead of
//  the engine parameters.
void ConfigFieldCheck(CONFIG_ReportFunction report, void *reportArg, int positionerTolerances,
                      StatusType *status);

// ---------------------------------------------------------------------------
// Parameters: 1-4 the engine's, from 5 the current method's.

int ConfigNumberParameters();
// type: 'I' integer, 'F' real, 'L' logical, 'C' choice or text.  The name and
// values stay valid until the parameters change or the engine is released.
void ConfigParameterDetails(int number, const char **name, char *type, double limits[2],
                            int *numValues, const char *const **values, StatusType *status);
void ConfigSetParameter(const char *name, const char *value, StatusType *status);
// At most size-1 characters and a NUL.
void ConfigGetParameter(const char *name, char *buffer, int size, StatusType *status);

// A parameter described by one entry, with the rules every parameter of the
// engine and of a method follows (a method may keep its own table of these).
struct CONFIG_ParamEntry {
    const char *Name;           // display name; a set or get matches it exactly
    char Type;                  // 'I', 'F', 'L' or 'C'
    double Limits[2];           // 'I' and 'F'
    int NumValues;              // 'C' with a list of choices
    const char *const *Values;  // the choices
    CONFIG_STATIC_ParamValue Value;
    std::string Text;           // storage of a free text ('C' without choices)
};
// The entry named name among count entries, or -1.
int ConfigParamFind(const CONFIG_ParamEntry *entries, int count, const char *name);
// ConfigParamSet: sets the entry from a value text.
//  'L': "T" or "F".  'I': a whole long integer within the limits (no
//  margin).  'F': a finite number within the limits widened by 0.5 % of the
//  upper limit on each side.  'C' with choices: one of them; without: any
//  text (empty: none).  Statuses: CONFIG__INVAL_PARM_VALUE,
//  CONFIG__PARM_OUT_RANGE, each with its report; the entry is then unchanged.
void ConfigParamSet(CONFIG_ParamEntry *entry, const char *value, StatusType *status);
// ConfigParamGet: the value as text ("T"/"F", "%d", "%f" or the text), at
// most size-1 characters and a NUL (size 0: nothing).
void ConfigParamGet(const CONFIG_ParamEntry *entry, char *buffer, int size);

// ---------------------------------------------------------------------------
// Methods.

// ConfigRegisterMethod: copies details into the next slot (index out),
// selects it and calls its GlobalInit; enable 0 then selects the previous
// method again.  CONFIG__MAXMTHS, CONFIG__MTHVER without a report.
void ConfigRegisterMethod(const CONFIG_MethodDetails *details, int enable, int *index,
                          StatusType *status);
void ConfigSelectMethod(int index, StatusType *status);
// The index of the selected method, -1 when there is none (or no engine).
int ConfigCurrentMethod();
void ConfigNumMethods(unsigned *count, StatusType *status);
void ConfigGetMethodName(int index, int size, char *buffer, StatusType *status);

// The methods every engine registers when it is built, in order (the first
// is selected).  A method family adds itself with one line in
// alloc_methods.cpp.
extern const CONFIG_MethodDetails *const ConfigBuiltInMethods[];
extern const unsigned ConfigBuiltInMethodCount;

// ---------------------------------------------------------------------------
// The default method ("Quenda Default Scheme"): set-up of the path matrix and
// the one-at-a-time allocation passes.  Registered first by every engine.
extern const CONFIG_MethodDetails ConfigDefaultMethod;

// Views of the default method's last run, for tests (pivots and targets
// from 0).  The path code 0..13 of (pivot, target) and, when collidingPivot
// is not null, the pivot recorded as blocking it; -1 when there has been no
// run (or its arrays were released) or an index is out of range.
int ConfigMethodPathCode(int pivot, int target, int *collidingPivot);
// The pivot allocated to target in the method's own table, -1 when none
// (or no run, or out of range).
int ConfigMethodTargetPivot(int target);
// A program target: neither a guide nor a sky target of the instrument.
bool ConfigIsProgramTarget(const CONFIG_MethodInfo *info, int target);
// The most program targets the usable fibres (neither guide nor broken)
// could take in any assignment were there no collisions (each fibre to one
// target it reaches and may take, each target once), after the method's
// last run on the current engine and until its target table is set again;
// -1 when there is none.  The allocation's program count over this is the
// method's quality.  With minPriority, only program targets of that
// priority or higher count: the bound for the most important targets.
int ConfigMethodCollisionBlindBest(int minPriority = INT_MIN);

// ---------------------------------------------------------------------------
// The optimal method ("Optimal (priority-lexicographic)"): runs the default
// method, then an integer program over every (fibre, target) pair the
// engine's checks allow, with the pairs that would collide under the
// engine's clearances excluded, to place the most program targets of the
// highest priority, then of the next, and so on; the sky requests and the
// guide and sky allocations the default method made are kept as
// constraints, and at every priority the targets of that priority or
// higher never end fewer than the default method placed (a target may give
// way to one of higher priority, never to nothing).  It
// stops at its time limit with the best allocation found, and keeps the
// default method's allocation whenever its own would fail the validity
// check.
extern const CONFIG_MethodDetails ConfigOptimalMethod;

// One priority level of the optimal method's last run on the current
// engine.  Counts include fibres the run could not change.
struct ConfigOptimalLevel {
    int priority = 0;
    int start = 0;     // program targets of this priority the default method placed
    int found = 0;     // the same after the optimisation
    int bound = 0;     // the solver's bound on found (the levels above as found)
    int matching = 0;  // collision-blind bound on the targets of this priority or higher
    bool proven = false;  // found equals the bound
};
struct ConfigOptimalReport {
    bool ran = false;       // the optimisation ran (not skipped, cancelled or failed)
    bool complete = false;  // every candidate pair was in every program (no cap, no neighbourhood)
    bool fellBack = false;  // the solver's allocation failed the check: the default's kept
    int candidates = 0;     // (fibre, target) pairs the checks allow, after the cap
    int conflicts = 0;      // colliding pairs in the largest program
    double seconds = 0.0;   // the optimisation's wall-clock time, after the default method
    std::vector<ConfigOptimalLevel> levels;  // highest priority first
};
// ConfigOptimalLastRun: the figures of the optimal method's last run on the
// current engine; false when there is none.
bool ConfigOptimalLastRun(ConfigOptimalReport *out);

// ---------------------------------------------------------------------------
// Why a target is free and why a fibre is idle, for the current plate as the
// engine's tables hold it now (set them from the configuration first:
// ConfigSetTargets and the fibre types in use).  Every answer comes from the
// engine's own checks, in the order the default method codes a path: fibre
// type, fibre in use, reach (beyond park, short of the usable length), pivot
// angle, forbidden button position or a neighbour's park, then the present
// allocations and the collision check at the radial button angle.  So the
// answer holds for the allocation as it stands, after a run or after changes
// by hand.
//
// Keywords of a target: "allocated", "outside" (off the usable plate area),
// "type" (no fibre of a compatible type), "unused" (only fibres not in use
// or locked could take it), "reach", "angle", "position", "taken" (every
// fibre that could take it holds another target), "collide" (each free
// fibre that could take it would collide with an allocated or parked
// fibre: the colliding fibres are named first, then the free ones),
// "available" (a free fibre could take it now).
// Keywords of a fibre: "allocated", "broken" (not in use on this plate),
// "unusable" (its type not in use or the fibre locked, or no target of a
// type it takes), "reach", "angle", "position", "taken", "collide",
// "available".
enum { CONFIG_WHY_MAX_NAMED = 10 };  // fibres or targets named in one answer
struct ConfigWhyAnswer {
    std::string keyword;
    std::string text;            // one line; fibres counted from 1
    std::vector<int> pivots;     // the fibres named (from 0)
    std::vector<int> targets;    // the targets named (target table index)
};
// ConfigWhyFree: why target (table index) of the current plate is free.
//  Statuses: CONFIG__INVMTH without an engine, CONFIG__PARM_OUT_RANGE (reported) for
//  an index out of range.
void ConfigWhyFree(int target, ConfigWhyAnswer *answer, StatusType *status);
// ConfigWhyIdle: why pivot (from 0) of the current plate has no target.
void ConfigWhyIdle(int pivot, ConfigWhyAnswer *answer, StatusType *status);

#endif
