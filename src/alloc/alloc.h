// The allocation engine's interface as the command layer calls it.
//
// The engine itself comes later; this is the seam it will fill.  Its state
// (ConfigEngineState) belongs to one instrument selection: Initialise builds
// a new one beside the selection in force and switches both together, so a
// failed Initialise never leaves the engine pointing at another instrument.
//
// The positioner's own limits stay unchanged in the instrument object: the
// engine works with margins inside them (clearances 1.15 times the
// positioner's, angles 92.5 % of them cut down to half a degree), kept here,
// so that selecting the same instrument again starts from the positioner's
// values and never from the engine's.
#ifndef ALLOC_ALLOC_H
#define ALLOC_ALLOC_H

#include <cstdint>
#include <string>

#include "cask/cask.h"
#include "gantry/gantry.h"
#include "woe/woe.h"

// Called with progress and information texts.
typedef void (*ConfigInfoRoutineType)(void *infoArg, const char *text);

struct ConfigEngineState {
    GantryType instrument = nullptr;  // null: not initialised
    CaskIdType constants = 0;         // the instrument's constants (not owned)
    ConfigInfoRoutineType info = nullptr;
    void *infoArg = nullptr;
    // The positioner's own limits, for checks with positioner tolerances
    // (microns, radians).
    int32_t PositionerButClear = 0, PositionerFibClear = 0;
    double PositionerMaxPivAng = 0.0, PositionerMaxFibAng = 0.0;
    // The allocation's working limits.
    int32_t ButClear = 0, FibClear = 0;
    double MaxPivAng = 0.0, MaxFibAng = 0.0;
    std::string importFile;  // allocations to import, or empty
};

// Sets up the engine state for an instrument and its constants.  The
// instrument object is not changed.  Status conventions as everywhere.
void ConfigInitialise(ConfigEngineState *engine, GantryType instrument, CaskIdType constants,
                      ConfigInfoRoutineType info, void *infoArg, StatusType *status);

// The import-only flag (process-wide, no status): 1 allocates only what the
// import file names.
void ConfigSetImportOnlyMode(int flag);
int ConfigImportOnlyMode();

// The file of allocations to import (null: none), for the engine state.
void ConfigSetImportFile(ConfigEngineState *engine, const char *file);

// The seed every allocation run starts its random generator with (50, so
// that every run repeats the same choices); tests may inject another.
// ConfigSetRandomSeed(0) restores the usual seed.
void ConfigSetRandomSeed(long seed);
long ConfigRandomSeed();

#endif
