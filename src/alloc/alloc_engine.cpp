// The engine state's life (build, switch, release) and the method registry.
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "alloc/alloc_internal.h"

namespace {

// The state the public operations act on; ConfigUse, ConfigMakeCurrent and ConfigRelease change
// it, and it may be null.
ConfigEngineStruct *Current = nullptr;
int ImportOnlyMode = 0;
constexpr long CONFIG_USUAL_SEED = 50;
// ConfigSetRandomSeed maps 0 to the usual seed, so Seed is never set to 0.
long Seed = CONFIG_USUAL_SEED;

// Releases a state given up as current, unless an engine state holds it.
void Config__drop(ConfigEngineStruct *e)
{
    // A shared state is freed by its holder's deleter when the last copy goes, so releasing it
    // here too would free it twice.
    if (e && !e->shared) ConfigRelease(e);
}

void Config__setImportFile(ConfigEngineStruct *e, const char *file)
{
    // Nothing happens without a state or a selected method; the file goes only to the current
    // method, and only if it has SetImportFile.
    if (!e || e->CurrentMethod < 0) return;
    const CONFIG_MethodDetails &m = e->MethodDetails[e->CurrentMethod];
    if (m.SetImportFile) m.SetImportFile(&e->info, file);
}

void Config__releaseMethods(ConfigEngineStruct *e)
{
    // Each ReleaseMem expects its own clientData in the shared info record, so it is swapped in
    // per call and the previous value restored after.
    void *saved = e->info.clientData;
    for (unsigned i = 0; i < e->NumMethods; ++i) {
        if (!e->MethodDetails[i].ReleaseMem) continue;
        e->info.clientData = e->MethodDetails[i].clientData;
        e->MethodDetails[i].ReleaseMem(&e->info);
    }
    e->info.clientData = saved;
    // The state is left with no methods and none selected, as when built.
    e->NumMethods = 0;
    e->CurrentMethod = -1;
}

}  // namespace

ConfigEngineStruct *Config__current(StatusType *status)
{
    // A status already set returns null without a report.
    if (*status) return nullptr;
    if (!Current) {
        *status = CONFIG__INVMTH;
        WoeRep(0, status, "The allocation engine has not been initialised");
    }
    return Current;
}

ConfigEngineStruct *Config__idle(StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    // busy is a count, so nested busy scopes keep refusing until the last one ends.
    if (e && e->busy) {
        *status = CONFIG__BUSY;
        WoeRep(0, status, "Refused while an allocation or check is running");
        return nullptr;
    }
    return e;
}

// Builds a state: pivot counts, the positioner's limits, parameters, routines, the built-in
// methods with the first one selected, and the pivot tables; on any failure engine stays null and
// the partial state is freed.
void ConfigBuild(GantryType instrument, CaskIdType constants, ConfigInfoRoutineType info,
                 void *infoArg, ConfigEngineType *engine, StatusType *status)
{
    *engine = nullptr;
    // engine is cleared before the status test, so every early return leaves it null.
    if (*status) return;
    // nothrow new gives null instead of throwing; the unique_ptr frees the state on every return
    // until release.
    std::unique_ptr<ConfigEngineStruct> e(new (std::nothrow) ConfigEngineStruct);
    if (!e) {
        *status = CONFIG__NO_MEMORY;
        WoeRep(0, status, "Unable to allocate the allocation engine state");
        return;
    }
    e->inst = instrument;
    for (int f = 0; f < CONFIG_MAX_FIELDS; ++f)
        e->NumberPivots[f] = static_cast<int>(GantryGetNumPivots(instrument));

    // The positioner's own limits: the instrument holds them whenever no
    // engine operation runs, and building is refused while one does.
    e->PositionerFibClear = GantryGetFibClear(instrument);
    e->PositionerButClear = GantryGetButClear(instrument);
    e->PositionerMaxPivAng = GantryGetMaxPivAng(instrument);
    e->PositionerMaxFibAng = GantryGetMaxFibAng(instrument);
    Config__initParameters(e.get());
    Config__fillRoutines(e.get(), info, infoArg);

    // Stops at the first failed registration; the index is not used here.
    for (unsigned m = 0; m < ConfigBuiltInMethodCount && !*status; ++m) {
        int index = 0;
        Config__registerMethod(e.get(), ConfigBuiltInMethods[m], m == 0, &index, status);
    }
    Config__initPivots(e.get(), constants, status);
    for (int i = 0; i < CONFIG_MAX_SKY_TYPES; ++i)
        e->FibreTypesForSky[i] = e->FibreSkyCounts[i] = -1;
    e->FibreSkyEntries = 0;
    // Registered methods have run GlobalInit, so their ReleaseMem runs before the unique_ptr
    // deletes the state.
    if (*status) {
        Config__releaseMethods(e.get());
        return;
    }
    *engine = e.release();
}

// Switches the current state without releasing anything; the previous one is handed back to the
// caller.
ConfigEngineType ConfigUse(ConfigEngineType engine)
{
    ConfigEngineStruct *previous = Current;
    Current = engine;
    return previous;
}

ConfigEngineType ConfigCurrent() { return Current; }

void ConfigRelease(ConfigEngineType engine)
{
    if (!engine) return;
    // Clearing Current first makes later calls see an uninitialised engine rather than the deleted
    // state.
    if (engine == Current) Current = nullptr;
    Config__releaseMethods(engine);
    delete engine;
}

// Makes a new state current and releases the old one unless shared; a busy current state refuses,
// and a failed build leaves the old one current.
void ConfigInitialise(GantryType instrument, CaskIdType constants, ConfigInfoRoutineType info,
                      void *infoArg, StatusType *status)
{
    if (*status) return;
    if (Current && Current->busy) {
        // Called only for its CONFIG__BUSY status and report.
        Config__idle(status);
        return;
    }
    ConfigEngineType engine = nullptr;
    ConfigBuild(instrument, constants, info, infoArg, &engine, status);
    if (*status) return;
    Config__drop(ConfigUse(engine));
}

void ConfigClose(StatusType *status)
{
    if (*status) {
        printf("Bad status on entering ConfigClose...\n");
        return;
    }
    if (Current && Current->busy) {
        Config__idle(status);
        return;
    }
    // Leaves no current state; the old one is released unless shared.
    Config__drop(ConfigUse(nullptr));
}

void ConfigSetImportOnlyMode(int value) { ImportOnlyMode = value; }
int ConfigImportOnlyMode() { return ImportOnlyMode; }

void ConfigSetImportFile(const char *file) { Config__setImportFile(Current, file); }

// Kept on the holder so a later ConfigInitialise on it hands it to the new state; an empty name
// reaches the method as null.
void ConfigSetImportFile(ConfigEngineState *engine, const char *file)
{
    if (!engine) return;
    engine->importFile = file ? file : "";
    Config__setImportFile(engine->core.get(), engine->importFile.empty() ? nullptr : file);
}

void ConfigSetRandomSeed(long seed) { Seed = seed ? seed : CONFIG_USUAL_SEED; }
long ConfigRandomSeed() { return Seed; }

// Replaces *engine with a holder whose deleter releases the new shared state with its last copy,
// without making it current; on failure *engine is unchanged, and the old holder's import file is
// carried over.
void ConfigInitialise(ConfigEngineState *engine, GantryType instrument, CaskIdType constants,
                      ConfigInfoRoutineType info, void *infoArg, StatusType *status)
{
    ConfigEngineType built = nullptr;
    ConfigBuild(instrument, constants, info, infoArg, &built, status);
    if (*status) return;
    ConfigEngineState s;
    // Set before the holder takes it, so Config__drop never releases it even if it is made
    // current.
    built->shared = true;
    s.core.reset(built, ConfigRelease);
    s.instrument = instrument;
    s.constants = constants;
    s.info = info;
    s.infoArg = infoArg;
    // Clearances above INT32_MAX become INT32_MAX in the holder's signed fields.
    auto clamp = [](uint32_t v) { return v > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(v); };
    s.PositionerButClear = clamp(built->PositionerButClear);
    s.PositionerFibClear = clamp(built->PositionerFibClear);
    s.PositionerMaxPivAng = built->PositionerMaxPivAng;
    s.PositionerMaxFibAng = built->PositionerMaxFibAng;
    // The engine's parameters, filled by Config__initParameters during the build.
    const Config__Limits working = Config__workingLimits(built);
    s.ButClear = clamp(working.butClear);
    s.FibClear = clamp(working.fibClear);
    s.MaxPivAng = working.maxPivAng;
    s.MaxFibAng = working.maxFibAng;
    s.importFile = engine->importFile;
    if (!s.importFile.empty()) Config__setImportFile(built, s.importFile.c_str());
    *engine = std::move(s);
}

// Takes no ownership: the holder's copies keep the state alive.
void ConfigMakeCurrent(const ConfigEngineState *engine)
{
    Current = engine ? engine->core.get() : nullptr;
}

// ---------------------------------------------------------------------------
// Method registry.

void Config__registerMethod(ConfigEngineStruct *e, const CONFIG_MethodDetails *details,
                            int enable, int *index, StatusType *status)
{
    // The new method is selected while its GlobalInit runs with its clientData; with enable zero
    // and a method already selected, that selection and its clientData come back, so the first
    // method registered is selected in either case.
    if (*status) return;
    // A full table and a version mismatch take no slot and set the status without a report.
    if (e->NumMethods >= CONFIG_MAX_METHODS) {
        *status = CONFIG__MAXMTHS;
        return;
    }
    if (details->Version != CONFIG_METHOD_VERSION) {
        *status = CONFIG__MTHVER;
        return;
    }
    const int previous = e->CurrentMethod;
    const int slot = static_cast<int>(e->NumMethods++);
    e->MethodDetails[slot] = *details;
    // Forces a terminator into the copied name, cutting a longer name short.
    e->MethodDetails[slot].Name[CONFIG_METHOD_NAME_LEN - 1] = '\0';
    *index = slot;
    e->CurrentMethod = slot;
    e->info.clientData = e->MethodDetails[slot].clientData;
    if (e->MethodDetails[slot].GlobalInit) e->MethodDetails[slot].GlobalInit(&e->info);
    if (!enable && previous >= 0) {
        e->CurrentMethod = previous;
        e->info.clientData = e->MethodDetails[previous].clientData;
    }
}

void ConfigRegisterMethod(const CONFIG_MethodDetails *details, int enable, int *index,
                          StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (e) Config__registerMethod(e, details, enable, index, status);
}

void ConfigSelectMethod(int index, StatusType *status)
{
    ConfigEngineStruct *e = Config__idle(status);
    if (!e) return;
    // An index outside the registered methods is refused and the selection stays as it was.
    if (index < 0 || static_cast<unsigned>(index) >= e->NumMethods) {
        *status = CONFIG__INVMTH;
        return;
    }
    e->CurrentMethod = index;
    e->info.clientData = e->MethodDetails[index].clientData;
}

int ConfigCurrentMethod()
{
    // A local status keeps the caller's untouched; -1 means no engine or no method selected.
    StatusType status = 0;
    ConfigEngineStruct *e = Config__current(&status);
    return e ? e->CurrentMethod : -1;
}

void ConfigNumMethods(unsigned *count, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    // count is left unchanged without an engine.
    if (e) *count = e->NumMethods;
}

void ConfigGetMethodName(int index, int size, char *buffer, StatusType *status)
{
    ConfigEngineStruct *e = Config__current(status);
    if (!e) return;
    if (index < 0 || static_cast<unsigned>(index) >= e->NumMethods) {
        *status = CONFIG__INVMTH;
        return;
    }
    // A size of zero or less writes nothing; otherwise snprintf cuts the name to size - 1
    // characters and ends it with a terminator.
    if (size <= 0) return;
    snprintf(buffer, static_cast<size_t>(size), "%s", e->MethodDetails[index].Name);
}

// ---------------------------------------------------------------------------
// Read-only views.

const CONFIG_MethodInfo *ConfigGetMethodInfo() { return Current ? &Current->info : nullptr; }
// These views give zero or null when no engine is current.
int ConfigCurrentField() { return Current ? Current->Field : 0; }
int ConfigNumberTargets() { return Current ? static_cast<int>(Current->targets.size()) : 0; }

int ConfigNumberPivots(int field)
{
    if (!Current || field < 0 || field >= CONFIG_MAX_FIELDS) return 0;
    return Current->NumberPivots[field];
}

const CONFIG_TargetInfo *ConfigTargets()
{
    return Current && !Current->targets.empty() ? Current->targets.data() : nullptr;
}

const CONFIG_PivotInfo *ConfigPivots(int field)
{
    if (!Current || field < 0 || field >= CONFIG_MAX_FIELDS) return nullptr;
    // A plate whose tables are not built gives null, as an invalid field does.
    return Current->plates[field].built ? Current->plates[field].pivots.data() : nullptr;
}

const CONFIG_AllocInfo *ConfigAllocations(int field)
{
    if (!Current || field < 0 || field >= CONFIG_MAX_FIELDS) return nullptr;
    return Current->plates[field].built ? Current->plates[field].alloc.data() : nullptr;
}

void ConfigListCounts(int *nUnGuide, int *nUnTarget)
{
    *nUnGuide = Current ? Current->NUnGuide : 0;
    *nUnTarget = Current ? Current->NUnTarget : 0;
}

void ConfigPositionerLimits(uint32_t *fibClear, uint32_t *butClear, double *maxPivAng,
                            double *maxFibAng)
{
    // Without an engine the outputs are left untouched.
    if (!Current) return;
    *fibClear = Current->PositionerFibClear;
    *butClear = Current->PositionerButClear;
    *maxPivAng = Current->PositionerMaxPivAng;
    *maxFibAng = Current->PositionerMaxFibAng;
}
