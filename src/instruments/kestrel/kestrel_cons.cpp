// Kestrel constants: the constants files of the three variants (the Petrel
// plate made up from the two Kestrel plates) and their pivot-type rules.
#include <new>
#include <vector>

#include "gantry/gantry_files.h"
#include "instruments/kestrel/kestrel.h"

namespace {

const char KESTREL_DIR[] = "/instsoft/Kestrel/positioner";

const char *const KestrelSpecNames[] = {"Guide", "Spect 1", "Spect 2"};
const char *const PetrelSpecNames[] = {"Guide", "Petrel"};

void Kestrel__setSpec(unsigned value, const char *const names[], unsigned *spec,
                      const char **SpecName)
{
    *spec = value;
    *SpecName = names[value];
}

// Adds "field2" to the Petrel constants: the plate a fibre reaches on
// average between "field0" and "field1".  A fibre works on it only when it
// works on both plates; positions are the halved integer sums (truncated
// toward zero), angles the means.  Every array of field1 must have as many
// elements as field0's.
void Kestrel__addPetrelPlate(CaskIdType cons, const char *file, StatusType *status)
{
    if (*status) return;
    Gantry__IdHolder f0, f1, f2;
    Gantry__findPart(cons, "field0", file, &f0, status);
    Gantry__findPart(cons, "field1", file, &f1, status);
    std::vector<double> a, b;
    Gantry__readArray(f0.id, "field0", "inUse", true, 0, file, a, nullptr, nullptr, status);
    if (*status) return;
    const uint32_t n = static_cast<uint32_t>(a.size());
    Gantry__readArray(f1.id, "field1", "inUse", true, n, file, b, nullptr, nullptr, status);
    CaskNew(cons, "field2", 0, nullptr, CASK_STRUCT, 0, nullptr, &f2.id, status);
    if (*status) return;
    try {
        std::vector<uint16_t> inUse(n);
        for (uint32_t i = 0; i < n; ++i)
            inUse[i] = b[i] == 0 ? 0 : static_cast<uint16_t>(static_cast<int64_t>(a[i]));
        Gantry__IdHolder item;
        CaskNew(f2.id, "inUse", 0, nullptr, CASK_USHORT, 1, &n, &item.id, status);
        CaskPut(item.id, uint64_t(n) * 2, 0, inUse.data(), status);

        static const char *const positions[] = {"xPiv",  "yPiv",   "xPark",
                                                "yPark", "graspX", "graspY"};
        std::vector<int32_t> mean(n);
        for (const char *name : positions) {
            Gantry__readArray(f0.id, "field0", name, true, n, file, a, nullptr, nullptr,
                              status);
            Gantry__readArray(f1.id, "field1", name, true, n, file, b, nullptr, nullptr,
                              status);
            if (*status) return;
            for (uint32_t i = 0; i < n; ++i)
                mean[i] = static_cast<int32_t>(
                    (static_cast<int64_t>(a[i]) + static_cast<int64_t>(b[i])) / 2);
            Gantry__IdHolder pos;
            CaskNew(f2.id, name, 0, nullptr, CASK_INT, 1, &n, &pos.id, status);
            CaskPut(pos.id, uint64_t(n) * 4, 0, mean.data(), status);
        }

        Gantry__readArray(f0.id, "field0", "tPark", false, n, file, a, nullptr, nullptr, status);
        Gantry__readArray(f1.id, "field1", "tPark", false, n, file, b, nullptr, nullptr, status);
        if (*status) return;
        std::vector<double> t(n);
        for (uint32_t i = 0; i < n; ++i) t[i] = (a[i] + b[i]) * 0.5;
        Gantry__IdHolder tPark;
        CaskNew(f2.id, "tPark", 0, nullptr, CASK_DOUBLE, 1, &n, &tPark.id, status);
        CaskPut(tPark.id, uint64_t(n) * 8, 0, t.data(), status);
    } catch (const std::bad_alloc &) {
        *status = CASK__NOMEM;
    }
}

}  // namespace

void AccessCons400(void *, const char *dirOverride, const char *dirFallback,
                   GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                   StatusType *status)
{
    Gantry__accessConsFile("Kestrel", "Kestrelconstants400.cask", KESTREL_DIR, dirOverride,
                           dirFallback, RptRoutine, RptArg, id, nullptr, status);
}

void AccessCons404(void *, const char *dirOverride, const char *dirFallback,
                   GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                   StatusType *status)
{
    Gantry__accessConsFile("Kestrel", "Kestrelconstants.cask", KESTREL_DIR, dirOverride,
                           dirFallback, RptRoutine, RptArg, id, nullptr, status);
}

void AccessConsPetrel(void *, const char *dirOverride, const char *dirFallback,
                      GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                      StatusType *status)
{
    char path[GANTRY_PATH_SIZE];
    const char file[] = "Kestrelconstants400.cask";
    CaskIdType fileId = 0;
    Gantry__accessConsFile("Kestrel", file, KESTREL_DIR, dirOverride, dirFallback, RptRoutine,
                           RptArg, &fileId, path, status);
    *id = 0;
    if (*status) return;
    Gantry__editableCopy(fileId, path, Kestrel__addPetrelPlate, id, status);
}

// ---------------------------------------------------------------------------
// Pivot-type rules (pivot from 1).

// Every hundredth pivot is a guide fibre; the others alternate between the
// spectrographs in blocks of ten: 1-10 on 2, 11-20 on 1, ..., 91-99 on 1.
void WhichSpec400(void *, unsigned, unsigned pivot, GantryCaskIdType, unsigned *spec,
                  const char **SpecName, StatusType *status)
{
    if (*status) return;
    unsigned r = pivot % 100;
    unsigned value = 0;
    if (r != 0) {
        unsigned q = r / 10;
        if (r % 10 == 0) --q;
        value = q % 2 == 0 ? 2 : 1;
    }
    Kestrel__setSpec(value, KestrelSpecNames, spec, SpecName);
}

// The old layout: pivots 101, 202, 303, 404 are guide fibres; the rest
// alternate in blocks of ten from each guide fibre, starting on 2.
void WhichSpec404(void *, unsigned, unsigned pivot, GantryCaskIdType, unsigned *spec,
                  const char **SpecName, StatusType *status)
{
    if (*status) return;
    unsigned r = pivot % 101;
    unsigned value = r == 0 ? 0 : (((r - 1) / 10) % 2 == 0 ? 2 : 1);
    Kestrel__setSpec(value, KestrelSpecNames, spec, SpecName);
}

void WhichSpecPetrel(void *, unsigned, unsigned pivot, GantryCaskIdType, unsigned *spec,
                     const char **SpecName, StatusType *status)
{
    if (*status) return;
    bool guide = pivot != 0 && pivot % 50 == 0 && pivot <= 400;
    Kestrel__setSpec(guide ? 0 : 1, PetrelSpecNames, spec, SpecName);
}
