// Merlin constants: its constants file and its pivot-type rule.
#include "gantry/gantry_files.h"
#include "instruments/merlin/merlin.h"

namespace {

const char MERLIN_DIR[] = "/home/Merlinrobot/positioner";

}  // namespace

const char *const MerlinSpecNames[2] = {"GUIDE", "Merlin"};

void AccessConsMerlin(void *, const char *dirOverride, const char *dirFallback,
                      GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                      StatusType *status)
{
    Gantry__accessConsFile("Merlin", MERLIN_CONSTANTS_FILE, MERLIN_DIR, dirOverride,
                           dirFallback, RptRoutine, RptArg, id, nullptr, status);
}

// Four guide fibres; every other pivot is a Merlin fibre.
void WhichSpecMerlin(void *, unsigned, unsigned pivot, GantryCaskIdType, unsigned *spec,
                     const char **SpecName, StatusType *status)
{
    if (*status) return;
    bool guide = pivot == 28 || pivot == 70 || pivot == 105 || pivot == 147;
    const unsigned value = guide ? 0 : 1;
    *spec = value;
    *SpecName = MerlinSpecNames[value];
}
