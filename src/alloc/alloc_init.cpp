// The engine's set-up: its working limits from the instrument's, the
// import-only flag, the import file and the random seed.
#include "alloc/alloc.h"

#include <cmath>
#include <utility>

namespace {

constexpr long CONFIG_USUAL_SEED = 50;
constexpr double CONFIG_TWO_PI = 6.28318530718;

int ImportOnly = 0;
long Seed = CONFIG_USUAL_SEED;

int32_t Config__int(uint32_t v) { return v > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(v); }

// Integer part of (c x 1.15 + 0.5), saturated at the 32-bit maximum.
int32_t Config__clearance(int32_t c)
{
    double v = std::floor(double(c) * 1.15 + 0.5);
    return v >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
}

// 92.5 % of an angle, cut down to a multiple of half a degree; radians.
double Config__angle(double radians)
{
    double degrees = radians * 360.0 / CONFIG_TWO_PI;
    double value = std::floor(degrees * 0.925 * 2.0) * 0.5;
    return value * CONFIG_TWO_PI / 360.0;
}

}  // namespace

void ConfigInitialise(ConfigEngineState *engine, GantryType instrument, CaskIdType constants,
                      ConfigInfoRoutineType info, void *infoArg, StatusType *status)
{
    if (*status) return;
    ConfigEngineState e;
    e.instrument = instrument;
    e.constants = constants;
    e.info = info;
    e.infoArg = infoArg;
    e.PositionerButClear = Config__int(GantryGetButClear(instrument));
    e.PositionerFibClear = Config__int(GantryGetFibClear(instrument));
    e.PositionerMaxPivAng = GantryGetMaxPivAng(instrument);
    e.PositionerMaxFibAng = GantryGetMaxFibAng(instrument);
    e.ButClear = Config__clearance(e.PositionerButClear);
    // Merlin's fibres need a fixed clearance whatever the positioner's is.
    e.FibClear = GantryGetTypeRules(instrument) == GANTRY_RULES_MERLIN
                     ? 1000
                     : Config__clearance(e.PositionerFibClear);
    e.MaxPivAng = Config__angle(e.PositionerMaxPivAng);
    e.MaxFibAng = Config__angle(e.PositionerMaxFibAng);
    e.importFile = engine->importFile;
    *engine = std::move(e);
}

void ConfigSetImportOnlyMode(int flag) { ImportOnly = flag; }
int ConfigImportOnlyMode() { return ImportOnly; }

void ConfigSetImportFile(ConfigEngineState *engine, const char *file)
{
    if (engine) engine->importFile = file ? file : "";
}

void ConfigSetRandomSeed(long seed) { Seed = seed ? seed : CONFIG_USUAL_SEED; }
long ConfigRandomSeed() { return Seed; }
