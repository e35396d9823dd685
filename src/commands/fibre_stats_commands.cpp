// Fibre statistics: per fibre type, the fibres, their allocations and the
// targets on the field they could still take (FibreTypeStats), recounted
// from a configuration and kept current by every allocation by hand.
#include "commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "field/config_view.h"
#include "field/field.h"

namespace {

// Caps the compatible fibre-type codes read for one target; Conf__countTarget also stops at this
// cap if the reported count is larger.
constexpr unsigned CONF_MAX_COMPATIBLE = 10;  // fibre types one target may suit

// True only for an index into FibreTypeStats, so negative codes and codes past the table are
// refused before any element is touched.
bool Conf__typeOk(int f)
{
    return f >= 0 && static_cast<size_t>(f) < ConfApp.Sel.FibreTypeStats.size();
}

// Adds 'sign' to Targets (or Skies) of every fibre type that can take the
// target; badCode is the line printed for a type code out of range.
void Conf__countTarget(GantryType inst, std::vector<FibreStatStruct> &stats, char type, char spect,
                       int sign, const char *badCode)
{
    unsigned n = 0;
    int types[CONF_MAX_COMPATIBLE] = {};
    GantryCompatiblePivotTypes(inst, CONF_MAX_COMPATIBLE, type, spect, &n, types);
    // Whether the target is a sky is decided once, so every compatible type gets the change in
    // Skies, or every one gets it in Targets, never a mix.
    const bool sky = GantryIsTargetSky(inst, type) != 0;
    for (unsigned i = 0; i < n && i < CONF_MAX_COMPATIBLE; ++i) {
        const int c = types[i];
        // A bad code is printed with the caller's badCode format and skipped, while the other
        // compatible types are still counted.
        if (c < 0 || static_cast<size_t>(c) >= stats.size()) {
            printf(badCode, c);
            continue;
        }
        (sky ? stats[static_cast<size_t>(c)].Skies : stats[static_cast<size_t>(c)].Targets) += sign;
    }
}

// The allocation counter of a fibre for a target of type code 'type'.
int32_t &Conf__allocCounter(GantryType inst, FibreStatStruct &s, char type)
{
    // Guide is tested before sky, and any other type code counts as an object; the counter is
    // returned by reference so callers can add +1 or -1 to it.
    if (GantryIsTargetGuide(inst, type)) return s.AllocToGuide;
    if (GantryIsTargetSky(inst, type)) return s.AllocToSky;
    return s.AllocToObject;
}

// Counts the unallocated targets on the field of one list.
void Conf__countList(GantryType inst, const ConfListView &list, std::vector<FibreStatStruct> &stats,
                     const char *badCode)
{
    // A null 'allocated' array means no target in the list is allocated; a null spectrograph array
    // passes 0 as the spectrograph.
    for (uint32_t i = 0; i < list.n; ++i) {
        if (list.allocated && list.allocated[i]) continue;
        if (!GantryOnField(inst, list.x[i], list.y[i])) continue;
        Conf__countTarget(inst, stats, list.type[i], list.spectrograph ? list.spectrograph[i] : 0,
                          1, badCode);
    }
}

// UpdateFibreStats configId
int ConfUpdateFibreStats(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return ConfError(interp, "Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType top = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    // The counts are rebuilt in a copy and stored only at the end, so an error return leaves the
    // current statistics unchanged; FibreSkyCount set by SetSkyCounts is the only field carried
    // over from the old values.
    std::vector<FibreStatStruct> stats = ConfApp.Sel.FibreTypeStats;
    for (FibreStatStruct &s : stats) {
        const int32_t sky = s.FibreSkyCount;
        s = FibreStatStruct();
        s.FibreSkyCount = sky;
    }
    StatusType status = 0;
    const unsigned pivots = GantryGetNumPivots(inst);
    // -1 marks a pivot whose type lookup failed or is out of range, and such pivots are skipped
    // when allocations are counted.
    std::vector<int> types(pivots, -1);
    for (unsigned p = 0; p < pivots && !status; ++p) {
        const char *description = "";
        const int f = ConfWhichSpec(p, &description, &status);
        if (status || !Conf__typeOk(f)) continue;
        types[p] = f;
        FibreStatStruct &s = stats[static_cast<size_t>(f)];
        // Only an empty Name is filled, so the first pivot of each type gives it its description.
        if (!s.Name[0]) snprintf(s.Name, sizeof s.Name, "%s", description);
        // Each pivot starts as one fibre of its type and as unallocated, until the objects list
        // shows otherwise.
        ++s.Fibres;
        ++s.Unallocated;
    }

    ConfSpan<int16_t> inUse;
    ConfBindArray(ConfApp.Sel.InstFieldDetails, "inUse", true, &inUse, &status);
    ConfListView objects, guides, others;
    ConfIdHolder objectsId, guideId, otherId;
    // 'objects' is optional, while both unallocated lists must exist; any failure here returns
    // "Error" after flushing the reports.
    const bool hasObjects = !status && ConfHasItem(top, "objects");
    if (hasObjects) {
        ConfFindStruct(top, "objects", &objectsId, &status);
        ConfBindList(objectsId.get(), "objects", &objects, &status);
    }
    ConfFindStruct(top, "unallocGuide", &guideId, &status);
    ConfFindStruct(top, "unallocObject", &otherId, &status);
    ConfBindList(guideId.get(), "unallocGuide", &guides, &status);
    ConfBindList(otherId.get(), "unallocObject", &others, &status);
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        return ConfError(interp, "Error");
    }

    int brokenAllocated = 0;
    const char unallocated = GantryUnallocatedType(inst);
    // Element p of 'objects' is the allocation of pivot p, so the loop is bounded by both the list
    // length and the pivot count.
    for (uint32_t p = 0; hasObjects && p < objects.n && p < pivots; ++p) {
        if (types[p] < 0) continue;
        FibreStatStruct &s = stats[static_cast<size_t>(types[p])];
        const bool allocated = objects.type[p] != unallocated;
        if (allocated) {
            --s.Unallocated;
            ++Conf__allocCounter(inst, s, objects.type[p]);
        }
        // Pivots past the end of inUse count as in use. Example: a type with 3 fibres, one
        // allocated and not in use, ends with Unallocated 2 and NotInUse 1, plus a warning.
        if (p < inUse.n && inUse[p] == 0) {
            ++s.NotInUse;
            // An allocated fibre has left Unallocated already: once only.
            if (!allocated) --s.Unallocated;
            if (allocated) {
                char line[80];
                snprintf(line, sizeof line, "Warning - fibre %u not in use but allocated", p + 1);
                ConfMessage(interp, line);
                ++brokenAllocated;
            }
        }
    }
    if (brokenAllocated) {
        char line[120];
        snprintf(line, sizeof line,
                 "WARNING:There are %d not in use fibres allocated.  You need to deallocate them.",
                 brokenAllocated);
        ConfMessage(interp, line);
        ConfMessage(interp, "   This could be due to reading in a field for the wrong plate.");
        ConfMessage(interp,
                    "     or it  could be due to reading in an old field when the constants "
                    "file has changed.");
        ConfMessage(interp, "   The \"Unallocated\" fibres will be wrong as a result of this and "
                            "could end up negative");
    }
    // Only the two unallocated lists add to Targets and Skies; targets in 'objects' are not
    // counted here.
    Conf__countList(inst, others, stats, "Invalid fibre type code %d\n");
    Conf__countList(inst, guides, stats, "Invalid fibre type %d returned\n");
    ConfApp.Sel.FibreTypeStats = stats;
    ConfResult(interp, "OK");
    return TCL_OK;
}

// GetFibreStats type nameVar useVar fibresVar skyVar guideVar objVar
//     unallocVar sharesVar skyShareVar targetsVar skiesVar notInUseVar
int ConfGetFibreStats(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // The 14 arguments are the command, the type and the 12 variable names, which values[] fills
    // in the same order.
    if (argc != 14) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const long type = ConfLenientInt(argv[1]);
    // The range is checked before the cast to int, so a huge value cannot wrap into a valid index.
    if (type < 0 || type > 0x7fffffffL || !Conf__typeOk(static_cast<int>(type)))
        return ConfError(interp, "invalid index for GetFibreStats");
    const int f = static_cast<int>(type);
    const FibreStatStruct &s = ConfApp.Sel.FibreTypeStats[static_cast<size_t>(f)];
    // lower is the first lower-numbered type that matches f, or -1 if there is none, and is
    // returned in sharesVar.
    int lower = -1;
    for (int j = 0; j < f && lower < 0; ++j)
        if (GantryPivotTypeMatch(inst, j, f)) lower = j;
    const std::string values[] = {
        s.Name,
        ConfFibreTypeInUse(f) ? "1" : "0",
        std::to_string(s.Fibres),
        std::to_string(s.AllocToSky),
        std::to_string(s.AllocToGuide),
        std::to_string(s.AllocToObject),
        std::to_string(s.Unallocated),
        std::to_string(lower),
        GantryPivotSharesSky(inst, f) ? "1" : "0",
        std::to_string(s.Targets),
        std::to_string(s.Skies),
        std::to_string(s.NotInUse)};
    // Stops at the first variable that cannot be set; variables set before it keep their new
    // values.
    for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i)
        if (!Tcl_SetVar(interp, argv[2 + i], values[i].c_str(), TCL_LEAVE_ERR_MSG))
            return TCL_ERROR;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetSkyCounts ?type count?
int ConfSetSkyCounts(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    // With no arguments, every type's FibreSkyCount is reset to -1.
    if (argc == 1) {
        for (FibreStatStruct &s : ConfApp.Sel.FibreTypeStats) s.FibreSkyCount = -1;
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (argc != 3) return ConfError(interp, "Wrong # args");
    const long type = ConfLenientInt(argv[1]);
    if (type < 0 || type > 0x7fffffffL || !Conf__typeOk(static_cast<int>(type))) {
        char line[64];
        snprintf(line, sizeof line, "Index %ld is invalid", type);
        return ConfError(interp, line);
    }
    const long count = ConfLenientInt(argv[2]);
    // The count is clamped to the range -1 to 2147483647, so for example -5 is stored as -1.
    ConfApp.Sel.FibreTypeStats[static_cast<size_t>(type)].FibreSkyCount =
        static_cast<int32_t>(count < -1 ? -1 : count > 0x7fffffffL ? 0x7fffffffL : count);
    ConfResult(interp, "OK");
    return TCL_OK;
}

const ConfCommandDef FibreStatsCommands[] = {
    {"UpdateFibreStats", ConfUpdateFibreStats, nullptr},
    {"GetFibreStats", ConfGetFibreStats, nullptr},
    {"SetSkyCounts", ConfSetSkyCounts, nullptr},
};
CONF_REGISTER_COMMANDS(FibreStatsCommands);

}  // namespace

// Pivots are numbered from 0 here and passed to the gantry numbered from 1; *description is never
// left null.
int ConfWhichSpec(long pivot, const char **description, StatusType *status)
{
    unsigned spec = 0;
    const char *name = "";
    GantryConWhichSpec(ConfApp.Sel.Instrument->Info, ConfApp.Sel.InstConstDetails,
                       ConfApp.Sel.CurrentField, static_cast<unsigned>(pivot + 1), &spec, &name,
                       status);
    if (description) *description = name ? name : "";
    return static_cast<int>(spec);
}

// A type outside the UseFibreType table counts as not in use.
bool ConfFibreTypeInUse(int f)
{
    return f >= 0 && static_cast<size_t>(f) < ConfApp.Sel.UseFibreType.size() &&
           ConfApp.Sel.UseFibreType[static_cast<size_t>(f)] != 0;
}

// Applies one allocation (sign +1) or deallocation (sign -1) to the statistics: the fibre's type
// moves between Unallocated and its allocation counter, and an on-field target leaves, or returns
// to, the counts of every type that could take it.
void ConfStatsNote(GantryType inst, int f, bool usable, char type, char spect, int32_t x,
                   int32_t y, int sign)
{
    std::vector<FibreStatStruct> &stats = ConfApp.Sel.FibreTypeStats;
    if (Conf__typeOk(f)) {
        FibreStatStruct &s = stats[static_cast<size_t>(f)];
        // Unallocated changes only for a usable fibre, so a fibre that is not in use is never
        // counted out of Unallocated twice.
        if (usable) s.Unallocated -= sign;
        Conf__allocCounter(inst, s, type) += sign;
    }
    // Only on-field targets are counted, the same rule Conf__countList uses when it builds the
    // counts.
    if (GantryOnField(inst, x, y))
        Conf__countTarget(inst, stats, type, spect, -sign,
                          sign > 0 ? "Invalid fibre type code %d returned\n"
                                   : "Invalid fibre type returned, type %d\n");
}
