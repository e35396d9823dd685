// Manual allocation and bookkeeping: the per-pivot part of a configuration
// and its cross-references, allocating and deallocating one fibre, and
// deallocating broken fibres.
//
// An allocation or deallocation is all or nothing: every look-up, every
// counter it creates and every list it grows is made first (and taken back
// on failure); the stores that follow cannot fail.  The structure, its
// counters and FibreTypeStats are therefore either all changed or all as
// they were.
#include "commands.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "astro/sla.h"
#include "field/config_view.h"
#include "field/field.h"

// Returns at once if status is already set. Otherwise passes ConfMakeObjects the selected
// instrument's unallocated type code, or 'U' when no instrument is selected.
void DoMakeAllocated(CaskIdType top, CaskIdType pivots, StatusType *status)
{
    if (*status) return;
    GantryType inst = ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr;
    ConfMakeObjects(top, pivots, inst ? GantryUnallocatedType(inst) : 'U', status);
}

namespace {

// Every structure id in these commands comes from its Tcl argument through ConfLenientInt, cast to
// CaskIdType.
CaskIdType Conf__id(const char *text) { return static_cast<CaskIdType>(ConfLenientInt(text)); }

// Reports go to the script; the result is the command's line (formatted
// with the pivot number) and the status's message.
int Conf__failure(Tcl_Interp *interp, const char *format, long pivot, StatusType status)
{
    // WoeFlush gets its own status so that flushing the pending reports leaves the failing status
    // untouched for ConfStatusError.
    StatusType flush = 0;
    WoeFlush(&flush);
    char prefix[80];
    // The format must take at most one long. A line such as "\nError Allocating Fibre %ld\n" with
    // pivot 7 gives "Error Allocating Fibre 7". Formats without a conversion, as in AddIndex,
    // simply ignore the pivot. Output is cut at 79 characters.
    snprintf(prefix, sizeof prefix, format, pivot);
    return ConfStatusError(interp, prefix, status, 201);
}

int Conf__refuse(Tcl_Interp *interp, const char *format, long value, const char *text = "")
{
    char line[200];
    // The format receives the number, then the text. Formats with only %ld leave the text unused.
    // The line is cut at 199 characters.
    snprintf(line, sizeof line, format, value, text);
    return ConfError(interp, line);
}

// The plate's details of one pivot, in place.
struct Conf__pivotData {
    // Each span views one array of the pivots structure; the check in Conf__bindPivots guarantees
    // that index p is inside all six.
    ConfSpan<int32_t> xPiv, yPiv, xPark, yPark;
    ConfSpan<double> tPark;
    ConfSpan<int16_t> inUse;
};

void Conf__bindPivots(CaskIdType pivots, long p, Conf__pivotData *d, StatusType *status)
{
    // All six arrays are bound before status is looked at, so one check covers every failure.
    ConfBindArray(pivots, "xPiv", true, &d->xPiv, status);
    ConfBindArray(pivots, "yPiv", true, &d->yPiv, status);
    ConfBindArray(pivots, "xPark", true, &d->xPark, status);
    ConfBindArray(pivots, "yPark", true, &d->yPark, status);
    ConfBindArray(pivots, "tPark", true, &d->tPark, status);
    ConfBindArray(pivots, "inUse", true, &d->inUse, status);
    if (*status) return;
    // A negative p becomes a huge unsigned value and fails the range check. For example, p = -1
    // gives 4294967295. The message gives the 1-based pivot.
    const uint32_t q = static_cast<uint32_t>(p);
    if (q >= d->xPiv.n || q >= d->yPiv.n || q >= d->xPark.n || q >= d->yPark.n ||
        q >= d->tPark.n || q >= d->inUse.n) {
        *status = CASK__INDEXERR;
        WoeRep(0, status, "Pivot %ld is not in the plate's details", p + 1);
    }
}

// The fieldData counters one allocation of a target of type code 'type' to
// a pivot of fibre type f changes.  Missing allocated counters are created
// with 0 (noted in undo).
struct Conf__counters {
    // The perType counter is only prepared for sky targets; otherwise its p stays null, and both
    // commands test for that before using it.
    ConfCounter unalloc, alloc, perType;
};

void Conf__prepareCounters(CaskIdType fieldData, GantryType inst, char type, int f,
                           ConfChangeUndo *undo, Conf__counters *c, StatusType *status)
{
    // Guide wins over sky: a type that is both counts as guide, and sky is only asked for
    // non-guide types.
    const bool guide = GantryIsTargetGuide(inst, type) != 0;
    const bool sky = !guide && GantryIsTargetSky(inst, type) != 0;
    // The create flag is true only for the allocated counters; the unallocated counter has to
    // exist already, or preparation fails.
    ConfPrepareCounter(fieldData, guide ? "unallocGui" : sky ? "unallocSky" : "unallocObj", false,
                       undo, &c->unalloc, status);
    ConfPrepareCounter(fieldData, guide ? "allocGui" : sky ? "allocSky" : "allocObj", true, undo,
                       &c->alloc, status);
    if (sky) {
        // The per-type sky counter is numbered from 1, so fibre type f = 0 uses "allocSky1".
        const std::string perType = "allocSky" + std::to_string(f + 1);
        ConfPrepareCounter(fieldData, perType.c_str(), true, undo, &c->perType, status);
    }
}

// The parts of a configuration one fibre's change works on.
struct Conf__change {
    // The holders keep the found structures' ids for the views below; fieldId is what
    // Conf__prepareCounters works on.
    ConfIdHolder objectsId, listId, fieldId;
    ConfListView objects, list;
    Conf__pivotData pivots;
};

void Conf__bindChange(CaskIdType top, CaskIdType pivots, long p, bool guideList, Conf__change *c,
                      StatusType *status)
{
    // guideList picks which unallocated list is bound, and it has to match the target's kind.
    const char *listName = guideList ? "unallocGuide" : "unallocObject";
    ConfFindStruct(top, "objects", &c->objectsId, status);
    ConfFindStruct(top, listName, &c->listId, status);
    ConfFindStruct(top, "fieldData", &c->fieldId, status);
    ConfBindList(c->objectsId.get(), "objects", &c->objects, status);
    ConfBindList(c->listId.get(), listName, &c->list, status);
    Conf__bindPivots(pivots, p, &c->pivots, status);
    if (*status) return;
    // Theta is required here because AllocateFibre writes objects.theta[p] without testing it.
    if (static_cast<uint32_t>(p) >= c->objects.n || !c->objects.theta) {
        *status = CASK__INDEXERR;
        WoeRep(0, status, "Pivot %ld is not in the objects structure", p + 1);
    }
}

// The checks every one-fibre command makes first: not busy (unless the
// engine is reporting), five arguments, a selection, a pivot number; then
// the pivot's fibre type and its description.  False with the result set.
struct Conf__fibreArgs {
    GantryType inst = nullptr;
    // ConfWhichSpec and the arrays take pivot - 1.
    long pivot = 0;  // from 1
    // The fibre type index from ConfWhichSpec, used by ConfFibreTypeInUse, the stats and the
    // per-type sky counter.
    int f = 0;
    const char *description = "";
};

bool Conf__fibreCommand(Tcl_Interp *interp, int argc, const char *argv[], const char *errorLine,
                        Conf__fibreArgs *a)
{
    GantryType *inst = &a->inst;
    long *pivot = &a->pivot;
    // While the engine is reporting, the busy check is skipped, so these commands can run during
    // it.
    if (!ConfApp.Modes.Reporting && ConfRefuseWhenBusy(interp, argv[0])) return false;
    // Six words: the command, configId, pivotsId, the pivot, and two arguments specific to the
    // command.
    if (argc != 6) {
        ConfError(interp, "Wrong # args");
        return false;
    }
    *inst = ConfSelected(interp, argv[0]);
    if (!*inst) return false;
    *pivot = ConfLenientInt(argv[3]);
    if (!ConfPivotOk(interp, *inst, *pivot)) return false;
    StatusType status = 0;
    // On success, description points at the pivot's fibre type text, which is used in the refusal
    // lines.
    a->f = ConfWhichSpec(*pivot - 1, &a->description, &status);
    if (status) {
        // errorLine is formatted with the 1-based pivot.
        Conf__failure(interp, errorLine, *pivot, status);
        return false;
    }
    return true;
}

// MakeAllocated configId pivotsId
int ConfMakeAllocated(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // The busy check comes before the argument count, so a busy program refuses even malformed
    // calls.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 3) return ConfError(interp, "wrong # args");
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    StatusType status = 0;
    DoMakeAllocated(Conf__id(argv[1]), Conf__id(argv[2]), &status);
    if (status)
        return ConfStatusError(interp, "\nError Making Allocated Objects Structure\n", status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// AddIndex configId
int ConfAddIndexCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType top = Conf__id(argv[1]);
    // Checking the three parts first gives a plain "Error finding <part> structure" result instead
    // of a status report from ConfAddIndex.
    for (const char *part : {"objects", "unallocGuide", "unallocObject"})
        if (!ConfHasItem(top, part))
            return ConfError(interp, std::string("Error finding ") + part + " structure");
    StatusType status = 0;
    ConfAddIndex(top, inst, &status);
    if (status)
        return Conf__failure(interp, "\nError Making Allocated Objects Structure\n", 0, status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// AllocateFibre configId pivotsId pivot object|guide target
int ConfAllocateFibre(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    const char *errorLine = "\nError Allocating Fibre %ld\n";
    Conf__fibreArgs a;
    if (!Conf__fibreCommand(interp, argc, argv, errorLine, &a)) return TCL_ERROR;
    GantryType inst = a.inst;
    const long pivot = a.pivot;
    const int f = a.f;
    // Only the exact words "object" and "guide" are accepted; the choice decides which unallocated
    // list the target is taken from.
    const std::string kind = argv[4];
    if (kind != "object" && kind != "guide")
        return ConfError(interp, "Arg 4 must be object or guide");
    const bool guideList = kind == "guide";
    // t is 0-based. A target of 0 or less gives t < 0, which the range check below rejects.
    const long p = pivot - 1, target = ConfLenientInt(argv[5]), t = target - 1;
    StatusType status = 0;
    // Disabled fibre types are refused before any structure is looked at.
    if (!ConfFibreTypeInUse(f))
        return Conf__refuse(interp,
                            "Attempt to allocate pivot %ld, with a fibre type (%s)  whose "
                            "allocation is disabled",
                            pivot, a.description);

    Conf__change c;
    Conf__bindChange(Conf__id(argv[1]), Conf__id(argv[2]), p, guideList, &c, &status);
    const ConfListView &objects = c.objects, &list = c.list;
    if (!status && (t < 0 || t >= static_cast<long>(list.n))) {
        status = CASK__INDEXERR;
        WoeRep(0, &status, "Target %ld is not in the %s list", target, kind.c_str());
    }
    // Both cross-references are needed: objects.index links the pivot to its target and
    // list.allocated marks the target taken.
    if (!status && (!objects.index || !list.allocated)) {
        status = CASK__NOITEM;
        WoeRep(0, &status, "The configuration has no cross-references (AddIndex makes them)");
    }
    if (status) return Conf__failure(interp, errorLine, pivot, status);

    // Each of these three refusals happens before any counter is prepared, so nothing needs taking
    // back.
    if (objects.type[p] != GantryUnallocatedType(inst))
        return Conf__refuse(interp, "Fibre at pivot number %ld is already allocated", pivot);
    // A pivot whose inUse is not exactly 1 is only allowed in ImportOnlyMode.
    if (c.pivots.inUse[p] != 1 && !ConfApp.Modes.ImportOnlyMode)
        return Conf__refuse(interp, "Fibre at pivot number %ld is not useable", pivot);
    if (list.allocated[t]) return Conf__refuse(interp, "Object %ld is already allocated", target);

    const char type = list.type[t];
    ConfChangeUndo undo;
    Conf__counters counters;
    // A failure here returns before commit, so the uncommitted undo takes back counters already
    // created.
    Conf__prepareCounters(c.fieldId.get(), inst, type, f, &undo, &counters, &status);
    if (status) return Conf__failure(interp, errorLine, pivot, status);
    // Commit keeps the counters created above; every step after it is a plain store.
    undo.commit();

    // Everything is in hand: from here nothing can fail.
    ConfCopyTarget(list, static_cast<size_t>(t), objects, static_cast<size_t>(p));
    // The fibre points from its end back to its pivot; the button is turned
    // a quarter turn from it.
    objects.theta[p] = slaDranrm(atan2(static_cast<double>(c.pivots.yPiv[p]) - list.y[t],
                                       static_cast<double>(c.pivots.xPiv[p]) - list.x[t]) -
                                 M_PI / 2);
    // The spectrograph column is optional in the list; 0 stands in when it is absent.
    const char spect = list.spectrograph ? list.spectrograph[t] : 0;
    // +1 records the allocation in the fibre type statistics; DeallocateFibre uses -1.
    ConfStatsNote(inst, f, c.pivots.inUse[p] == 1, type, spect, list.x[t], list.y[t], +1);
    // The target leaves the unallocated count and joins the allocated one. For a sky target, the
    // per-type sky counter also goes up.
    --*counters.unalloc.p;
    ++*counters.alloc.p;
    if (counters.perType.p) ++*counters.perType.p;
    // The pivot records its target's list position, which DeallocateFibre later reads back as u.
    objects.index[p] = static_cast<int16_t>(t);
    list.allocated[t] = 1;
    ConfResult(interp, "OK");
    return TCL_OK;
}

// DeallocateFibre configId pivotsId pivot listVar indexVar
int ConfDeallocateFibre(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Fifth and sixth arguments name Tcl variables that receive the list name and the 1-based list
    // position the target returns to.
    const char *errorLine = "\nError Deallocating Fibre %ld\n";
    Conf__fibreArgs a;
    if (!Conf__fibreCommand(interp, argc, argv, errorLine, &a)) return TCL_ERROR;
    GantryType inst = a.inst;
    const long pivot = a.pivot;
    const int f = a.f;
    const long p = pivot - 1;
    StatusType status = 0;
    if (!ConfFibreTypeInUse(f)) {
        // Fibre type 0 gets the guide pivot message; every other disabled type gets the
        // spectrograph message.
        if (f != 0)
            return Conf__refuse(interp,
                                "Attempt to deallocate pivot %ld, from spectrograph (%s) marked "
                                "as not to be deallocated.",
                                pivot, a.description);
        return Conf__refuse(interp,
                            "Attempt to deallocate guide pivot %ld, when guide pivot "
                            "deallocation is disabled",
                            pivot);
    }

    const CaskIdType top = Conf__id(argv[1]);
    char type = 0;
    {
        ConfIdHolder objectsId;
        ConfListView objects;
        ConfFindStruct(top, "objects", &objectsId, &status);
        ConfBindList(objectsId.get(), "objects", &objects, &status);
        // An out-of-range pivot sets the status with no report of its own.
        if (!status && static_cast<uint32_t>(p) >= objects.n) status = CASK__INDEXERR;
        if (status) return Conf__failure(interp, "\nError getting fibre details", 0, status);
        type = objects.type[p];
    }
    const char unallocated = GantryUnallocatedType(inst);
    if (type == unallocated)
        return Conf__refuse(interp, "Fibre at pivot number %ld is not allocated", pivot);
    // The target's type decides which list it goes back to and which counters change.
    const bool guide = GantryIsTargetGuide(inst, type) != 0;
    const char *listName = guide ? "unallocGuide" : "unallocObject";

    Conf__change c;
    Conf__bindChange(top, Conf__id(argv[2]), p, guide, &c, &status);
    ConfChangeUndo undo;
    Conf__counters counters;
    Conf__prepareCounters(c.fieldId.get(), inst, type, f, &undo, &counters, &status);
    // u is -1 when there is no index array or when the pivot's target is in no list.
    long u = !status && c.objects.index ? c.objects.index[p] : -1;
    // -1 is the only legal negative value; any other value outside the list means the structure is
    // inconsistent.
    if (!status && (u < -1 || u >= static_cast<long>(c.list.n))) {
        status = CONF__CORRUPT;
        WoeRep(0, &status, "Pivot %ld refers to target %ld, which %s does not hold", pivot, u + 1,
               listName);
    }
    const bool append = u < 0;
    if (!status && append) {
        // The pivot's target is in no list (a compressed structure): it
        // gets a new last element.
        printf("Enlarging unalloctated objects section should not be needed now)\n");
        // The new element goes at the end, so position u equals the old length n.
        u = c.list.n;
        if (u >= FIELD_MAX_COUNT) {
            status = CONF__CORRUPT;
            WoeRep(0, &status, "The %s list is full", listName);
        }
        // The resize is recorded in undo and taken back if any later step before commit fails.
        ConfResizeList(c.listId.get(), u, u + 1, &undo, &status);
        // The list is rebound after growing because the old view may no longer describe it.
        ConfBindList(c.listId.get(), listName, &c.list, &status);
    }
    if (status) return Conf__failure(interp, errorLine, pivot, status);
    const std::string number = std::to_string(u + 1);
    // Both variables are set before commit. If either set fails, the command returns and the grown
    // list and created counters are taken back.
    if (!Tcl_SetVar(interp, argv[4], guide ? "uguide" : "uobj", TCL_LEAVE_ERR_MSG) ||
        !Tcl_SetVar(interp, argv[5], number.c_str(), TCL_LEAVE_ERR_MSG))
        return TCL_ERROR;  // undo takes back a grown list
    undo.commit();

    // Everything is in hand: from here nothing can fail.
    const ConfListView &objects = c.objects, &list = c.list;
    // Only non-guide targets carry the pivot's spectrograph into the stats.
    const char spect = objects.spectrograph && !guide ? objects.spectrograph[p] : 0;
    ConfStatsNote(inst, f, c.pivots.inUse[p] == 1, type, spect, objects.x[p], objects.y[p], -1);
    // Only an appended element needs the target copied back. Otherwise the target is still at
    // position u, and only its allocated flag is cleared.
    if (append) ConfCopyTarget(objects, static_cast<size_t>(p), list, static_cast<size_t>(u));
    if (list.allocated) list.allocated[u] = 0;

    // The pivot is returned to its parked state: name and comment "Parked", position and angle
    // from the pivots' park arrays, and type set to unallocated.
    objects.name.put(p, "Parked");
    if (objects.comment) objects.comment.put(p, "Parked");
    objects.ra[p] = objects.dec[p] = 0.0;
    if (objects.fibre) objects.fibre[p] = 0;
    objects.x[p] = c.pivots.xPark[p];
    objects.y[p] = c.pivots.yPark[p];
    objects.theta[p] = c.pivots.tPark[p];
    objects.type[p] = unallocated;
    if (objects.priority) objects.priority[p] = 1;
    if (objects.magnitude) objects.magnitude[p] = 0.0;
    if (objects.spectrograph) objects.spectrograph[p] = ' ';
    if (objects.pId) objects.pId[p] = 1;
    for (const ConfSpan<double> *d : {&objects.dhdx, &objects.dhdy, &objects.dddx, &objects.dddy})
        if (*d) (*d)[p] = 0.0;
    // -1 in index marks the pivot as linked to no target, matching the u < 0 case above.
    if (objects.wlenIndex) objects.wlenIndex[p] = -1;
    if (objects.index) objects.index[p] = -1;

    ++*counters.unalloc.p;
    // A counter created at 0 during this call is left at 0 rather than driven to -1.
    if (!counters.alloc.created) --*counters.alloc.p;
    if (counters.perType.p && !counters.perType.created) --*counters.perType.p;
    ConfResult(interp, "OK");
    return TCL_OK;
}

// PivotInUse pivotsId pivot
int ConfPivotInUse(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // This command only reads, so it makes no busy check.
    if (argc != 3) return ConfError(interp, "Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const long pivot = ConfLenientInt(argv[2]);
    if (!ConfPivotOk(interp, inst, pivot)) return TCL_ERROR;
    StatusType status = 0;
    ConfSpan<int16_t> inUse;
    ConfBindArray(Conf__id(argv[1]), "inUse", true, &inUse, &status);
    if (!status && static_cast<uint32_t>(pivot - 1) >= inUse.n) status = CASK__INDEXERR;
    if (status) return Conf__failure(interp, "Error reading the pivots' details\n", 0, status);
    // Only an inUse of exactly 1 reports "1".
    ConfResult(interp, inUse[static_cast<size_t>(pivot - 1)] == 1 ? "1" : "0");
    return TCL_OK;
}

// FixBreakages pivotsId configId
int ConfFixBreakages(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 3) return ConfError(interp, "Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const char unallocated = GantryUnallocatedType(inst);
    // A fibre counts as broken when its pivot is not in use (inUse other than 1) but it still
    // holds a target.
    const auto broken = [unallocated](int inUse, char type) {
        return inUse != 1 && type != unallocated;
    };
    // The argument order here is pivotsId first, then configId, the reverse of the other commands.
    // The per-fibre line is formatted with the 1-based pivot.
    if (ConfDeallocateWhere(interp, inst, Conf__id(argv[1]), Conf__id(argv[2]), broken,
                            "Deassigning Allocated Broken Fibre %ld",
                            "No Allocated Broken Fibres were found",
                            "\n(Error deallocating broken fibre)") != TCL_OK)
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

const ConfCommandDef ManualAllocCommands[] = {
    {"MakeAllocated", ConfMakeAllocated, nullptr},
    {"AddIndex", ConfAddIndexCmd, nullptr},
    {"AllocateFibre", ConfAllocateFibre, nullptr},
    {"DeallocateFibre", ConfDeallocateFibre, nullptr},
    {"PivotInUse", ConfPivotInUse, nullptr},
    {"FixBreakages", ConfFixBreakages, nullptr},
};
CONF_REGISTER_COMMANDS(ManualAllocCommands);

}  // namespace

// Walks each pivot of the instrument and asks the script's DummyDeallocateFib procedure to
// deallocate every pivot that pick selects. Pivots of disabled fibre types are skipped.
int ConfDeallocateWhere(Tcl_Interp *interp, GantryType inst, CaskIdType pivots, CaskIdType top,
                        const std::function<bool(int inUse, char type)> &pick, const char *each,
                        const char *none, const char *errorInfo)
{
    const long n = static_cast<long>(GantryGetNumPivots(inst));
    int found = 0;
    for (long p = 0; p < n; ++p) {
        // Read afresh each time: the script's procedure changes the
        // structure (and may resize what it holds).
        StatusType status = 0;
        // The arrays are rebound on every pass because the procedure called below can change or
        // resize them.
        const int f = ConfWhichSpec(p, nullptr, &status);
        ConfSpan<int16_t> inUse;
        ConfBindArray(pivots, "inUse", true, &inUse, &status);
        ConfIdHolder objectsId;
        ConfSpan<char> type;
        ConfFindStruct(top, "objects", &objectsId, &status);
        ConfBindArray(objectsId.get(), "type", true, &type, &status);
        if (!status && (static_cast<uint32_t>(p) >= inUse.n || static_cast<uint32_t>(p) >= type.n))
            status = CASK__INDEXERR;
        // A binding failure on any pass stops the walk; fibres already deallocated stay
        // deallocated.
        if (status) return Conf__failure(interp, "Error finding the fibres' details\n", 0, status);
        if (!ConfFibreTypeInUse(f) || !pick(inUse[p], type[p])) continue;
        ++found;
        char line[96];
        snprintf(line, sizeof line, each, p + 1);
        ConfMessage(interp, line);
        // The pivot is passed to the script 1-based and evaluated at global level.
        const std::string call = "DummyDeallocateFib " + std::to_string(p + 1);
        // The first failing call stops the walk. errorInfo is appended to the interpreter's error
        // trace, and earlier calls are not taken back.
        if (Tcl_GlobalEval(interp, call.c_str()) != TCL_OK) {
            Tcl_AddErrorInfo(interp, errorInfo);
            return TCL_ERROR;
        }
    }
    // The none message is sent only when no pivot was picked.
    if (!found) ConfMessage(interp, none);
    return TCL_OK;
}
