// The engine state and the routines shared by the engine's own files.
#ifndef ALLOC_ALLOC_INTERNAL_H
#define ALLOC_ALLOC_INTERNAL_H

#include <cstring>
#include <string>
#include <vector>

#include "alloc/alloc.h"

// The program's angle constants: results are defined with these values.
constexpr double CONFIG_PI = 3.14159265359;
constexpr double CONFIG_PI_2 = 1.570796326795;
constexpr double CONFIG_3PI_2 = 4.7123889803850005;
constexpr double CONFIG_2PI = 6.28318530718;

enum { CONFIG_NUM_ENGINE_PARAMS = 4, CONFIG_PARAM_NAME_LEN = 128 };

// Indices of the engine's own parameters.
enum { CONFIG_P_FIBCLEAR = 0, CONFIG_P_BUTCLEAR = 1, CONFIG_P_PIVANG = 2, CONFIG_P_FIBANG = 3 };

struct Config__Plate {
    std::vector<CONFIG_PivotInfo> pivots;
    std::vector<CONFIG_AllocInfo> alloc;
    bool built = false;
};

struct ConfigEngineStruct {
    GantryType inst = nullptr;
    Config__Plate plates[CONFIG_MAX_FIELDS];
    int NumberPivots[CONFIG_MAX_FIELDS] = {0, 0, 0, 0};

    std::vector<CONFIG_TargetInfo> targets;
    std::vector<char> names;  // CONFIG_NAME_LEN per target
    int Field = 0;
    int NUnGuide = 0, NUnTarget = 0;

    CONFIG_ParamEntry params[CONFIG_NUM_ENGINE_PARAMS] = {};
    char displayNames[CONFIG_NUM_ENGINE_PARAMS][CONFIG_PARAM_NAME_LEN] = {};

    CONFIG_MethodDetails MethodDetails[CONFIG_MAX_METHODS] = {};
    int CurrentMethod = -1;
    unsigned NumMethods = 0;
    CONFIG_MethodInfo info = {};

    uint32_t PositionerFibClear = 0, PositionerButClear = 0;
    double PositionerMaxPivAng = 0.0, PositionerMaxFibAng = 0.0;

    int FibreTypesForSky[CONFIG_MAX_SKY_TYPES] = {};
    int FibreSkyCounts[CONFIG_MAX_SKY_TYPES] = {};
    int FibreSkyEntries = 0;

    // Non-zero while an allocation or check runs: its report routines may
    // run script commands, which must not change the tables under it.
    int busy = 0;
    // Counts the target tables set (ConfigSetTargets): what a method's run
    // found out holds only while this is what it was at the run.
    unsigned long targetsGeneration = 0;
    // Held by a ConfigEngineState, which releases it with its last copy.
    bool shared = false;

    Config__Plate &plate() { return plates[Field]; }
};

// Element i of an array item read through ConfigAccessItem (the data may sit
// in a file buffer without the type's alignment).
template <typename T>
T Config__at(const void *data, int i)
{
    T v;
    memcpy(&v, static_cast<const char *>(data) + sizeof(T) * static_cast<size_t>(i), sizeof v);
    return v;
}

inline ConfigEngineStruct *Config__engine(CONFIG_MethodInfoPtr info)
{
    return static_cast<ConfigEngineStruct *>(info->_Engine);
}

// The current state, or null with status CONFIG__INVMTH and a report when
// the engine has not been initialised (null without a report when the
// status is already set).
ConfigEngineStruct *Config__current(StatusType *status);
// The same, and CONFIG__BUSY with a report while an allocation or check
// runs: for every operation that changes the state or runs one.
ConfigEngineStruct *Config__idle(StatusType *status);

// Marks the state busy for a scope.
struct Config__BusyScope {
    ConfigEngineStruct *e;
    explicit Config__BusyScope(ConfigEngineStruct *engine) : e(engine) { ++e->busy; }
    ~Config__BusyScope() { --e->busy; }
    Config__BusyScope(const Config__BusyScope &) = delete;
    Config__BusyScope &operator=(const Config__BusyScope &) = delete;
};

// Fills the routines record's slots and messages (alloc_routines.cpp).
void Config__fillRoutines(ConfigEngineStruct *e, ConfigInfoRoutineType info, void *infoArg);
// Points the record at the current plate's tables.
void Config__viewPlate(ConfigEngineStruct *e);

// The engine's own parameter values in the instrument's units.
double Config__maxPivAngle(const ConfigEngineStruct *e);  // radians
double Config__maxFibAngle(const ConfigEngineStruct *e);  // radians
// The instrument's four limits (clearances, microns; angles, radians).
struct Config__Limits {
    uint32_t fibClear, butClear;
    double maxPivAng, maxFibAng;
};
Config__Limits Config__instrumentLimits(GantryType inst);
void Config__setLimits(GantryType inst, const Config__Limits &l);
// The engine's working limits: its four parameters.
Config__Limits Config__workingLimits(const ConfigEngineStruct *e);
// The positioner's own limits kept by the state.
Config__Limits Config__positionerLimits(const ConfigEngineStruct *e);

// At rest the instrument holds the positioner's own limits; every engine
// operation that asks the instrument a geometric question sets the working
// limits for its duration (the instrument's collision tests read them from
// the instrument object) and gives the previous ones back at the end.
struct Config__LimitsScope {
    GantryType inst;
    Config__Limits saved;
    Config__LimitsScope(GantryType instrument, const Config__Limits &applied)
        : inst(instrument), saved(Config__instrumentLimits(instrument))
    {
        Config__setLimits(inst, applied);
    }
    explicit Config__LimitsScope(const ConfigEngineStruct *e);
    ~Config__LimitsScope() { Config__setLimits(inst, saved); }
    Config__LimitsScope(const Config__LimitsScope &) = delete;
    Config__LimitsScope &operator=(const Config__LimitsScope &) = delete;
};

inline Config__LimitsScope::Config__LimitsScope(const ConfigEngineStruct *e)
    : Config__LimitsScope(e->inst, Config__workingLimits(e))
{
}

// Fills the parameters from the positioner limits (ConfigBuild step 2-3).
void Config__initParameters(ConfigEngineStruct *e);

// The engine operations on a given state.
void Config__noteAllocation(ConfigEngineStruct *e, int pivot, int target, double theta,
                            int tentative, StatusType *status);
void Config__tentativeFix(ConfigEngineStruct *e, int pivot, int confirm, StatusType *status);
void Config__noteDeallocation(ConfigEngineStruct *e, int pivot, StatusType *status);
void Config__noteDeallocationBroken(ConfigEngineStruct *e, int pivot, StatusType *status);
void Config__setFibrePos(ConfigEngineStruct *e, int pivot, int32_t x, int32_t y, double theta,
                         int target, int allocated);
int Config__checkAllocation(ConfigEngineStruct *e, int pivot, int target, double theta,
                            int *collidingPivot);
int Config__adjPark(ConfigEngineStruct *e, int pivot, int32_t x, int32_t y, double theta);
int Config__checkAlpha(const ConfigEngineStruct *e, double thetaFib, double thetaPiv,
                       double *alpha);
void Config__fieldCheck(ConfigEngineStruct *e, CONFIG_ReportFunction report, void *reportArg,
                        int positionerTolerances, StatusType *status);

// Registers a method with a state (ConfigRegisterMethod on e).
void Config__registerMethod(ConfigEngineStruct *e, const CONFIG_MethodDetails *details,
                            int enable, int *index, StatusType *status);

// Builds the pivot and allocation tables of every plate (alloc_pivots.cpp).
void Config__initPivots(ConfigEngineStruct *e, CaskIdType constants, StatusType *status);

#endif
