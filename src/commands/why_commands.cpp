// Why a target is free and why a fibre is idle (the reasons are the
// engine's: ConfigWhyFree, ConfigWhyIdle), and the listing of them for a
// whole field.  Each command first sets the engine's targets from the
// configuration as it is now, and the fibre types in use, the way an
// allocation does: the configuration itself is not changed, and no answer
// comes from an earlier state.  Not among the program's published
// commands, hence their namespace.
#include "commands.h"

#include <cstdio>
#include <string>
#include <vector>

#include "cask/safe_file.h"
#include "field/config_view.h"
#include "output/output.h"

namespace {

const char *const GuideList = "unallocGuide";
const char *const ObjectList = "unallocObject";

// The engine's targets of one configuration and where each came from.
struct Conf__whyField {
    std::vector<bool> guide;  // per engine target: from the guide list
    std::vector<int> index;   // per engine target: its index in its list, -1 when none
    std::vector<int> length;  // entries of the guide and object lists
};

// The length of a list and its free entries (0 each when it is absent).
void Conf__listCounts(CaskIdType top, const char *name, int *length, int *free,
                      StatusType *status)
{
    *length = *free = 0;
    if (*status || !ConfHasItem(top, name)) return;
    ConfIdHolder id;
    ConfListView list;
    ConfFindStruct(top, name, &id, status);
    ConfBindList(id.get(), name, &list, status);
    if (*status) return;
    *length = static_cast<int>(list.n);
    for (uint32_t k = 0; k < list.n; ++k) *free += !list.allocated || !list.allocated[k];
}

// Sets the engine's targets from the configuration and the fibre types in
// use; fills 'field'.
void Conf__loadField(CaskIdType config, GantryType inst, Conf__whyField *field, StatusType *status)
{
    if (*status) return;
    const ConfSelection &sel = ConfApp.Sel;
    int guideLength = 0, guideFree = 0, objectLength = 0, objectFree = 0;
    Conf__listCounts(config, GuideList, &guideLength, &guideFree, status);
    Conf__listCounts(config, ObjectList, &objectLength, &objectFree, status);
    ConfigSetTargets(nullptr, config, static_cast<int>(sel.CurrentField), nullptr, nullptr, status);
    for (size_t i = 0; i < sel.UseFibreType.size(); ++i)
        ConfigSetSpecPivotsFlag(static_cast<int>(i), sel.UseFibreType[i], status);
    if (*status) return;
    // The table holds the pre-allocated targets, then the free entries of
    // the guide list, then those of the object list.
    const int n = ConfigNumberTargets();
    const CONFIG_TargetInfo *t = ConfigTargets();
    field->guide.assign(static_cast<size_t>(n), false);
    field->index.assign(static_cast<size_t>(n), -1);
    field->length = {guideLength, objectLength};
    int listed = 0;
    for (int k = 0; k < n; ++k) {
        field->index[static_cast<size_t>(k)] = t[k].OriginalIndex;
        if (t[k].PreAllocated)
            field->guide[static_cast<size_t>(k)] = GantryIsTargetGuide(inst, t[k].Type) != 0;
        else
            field->guide[static_cast<size_t>(k)] = listed++ < guideFree;
    }
}

// The engine target of entry 'index' of a list, or -1.
int Conf__engineTarget(const Conf__whyField &field, bool guide, long index)
{
    for (size_t k = 0; k < field.index.size(); ++k)
        if (field.guide[k] == guide && field.index[k] == index) return static_cast<int>(k);
    return -1;
}

// The reports made while a question is answered stay with it: those of a
// failure go out with its error (flushed on the error path), the others
// (notes on the configuration's own faults made while its targets are
// read, which the check reports in full) are dropped, so that asking again
// and again, as the interface does while the pointer rests on a target,
// does not repeat them.
struct Conf__reportScope {
    Conf__reportScope() { WoePush(); }
    ~Conf__reportScope()
    {
        StatusType s = 0;
        WoeAnnul(&s);
        WoePop(&s);
    }
    Conf__reportScope(const Conf__reportScope &) = delete;
    Conf__reportScope &operator=(const Conf__reportScope &) = delete;
};

// The common start: not busy, argument count, a selection, the field
// loaded.  False with the result set.
bool Conf__whyStart(Tcl_Interp *interp, int argc, const char *argv[], int wanted,
                    const char *usage, GantryType *inst, Conf__whyField *field)
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return false;
    if (argc != wanted) {
        ConfError(interp, std::string("wrong # args: should be \"") + argv[0] + " " + usage + "\"");
        return false;
    }
    *inst = ConfSelected(interp, argv[0]);
    if (!*inst) return false;
    int config = 0;
    if (Tcl_GetInt(interp, argv[1], &config) != TCL_OK || config <= 0) {
        ConfError(interp, std::string(argv[0]) + ": bad configuration id \"" + argv[1] + "\"");
        return false;
    }
    StatusType status = 0;
    Conf__loadField(static_cast<CaskIdType>(config), *inst, field, &status);
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        ConfStatusError(interp, (std::string(argv[0]) + ": cannot read the configuration: ").c_str(),
                        status);
        return false;
    }
    return true;
}

int Conf__whyError(Tcl_Interp *interp, const char *cmd, StatusType status)
{
    StatusType flush = 0;
    WoeFlush(&flush);
    return ConfStatusError(interp, (std::string(cmd) + ": ").c_str(), status);
}

// {list index} of an engine target.
Tcl_Obj *Conf__targetRef(const Conf__whyField &field, int k)
{
    Tcl_Obj *pair[2] = {
        Tcl_NewStringObj(field.guide[static_cast<size_t>(k)] ? GuideList : ObjectList, -1),
        Tcl_NewIntObj(field.index[static_cast<size_t>(k)])};
    return Tcl_NewListObj(2, pair);
}

// {keyword text list}
void Conf__answerResult(Tcl_Interp *interp, const ConfigWhyAnswer &a, Tcl_Obj *named)
{
    Tcl_Obj *items[3] = {Tcl_NewStringObj(a.keyword.c_str(), -1),
                         Tcl_NewStringObj(a.text.c_str(), -1), named};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, items));
}

Tcl_Obj *Conf__fibreList(const ConfigWhyAnswer &a)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (int p : a.pivots) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(p + 1));
    return list;
}

// conf::WhyFree configId unallocObject|unallocGuide index
int ConfWhyFree(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Conf__reportScope reports;
    GantryType inst = nullptr;
    Conf__whyField field;
    if (!Conf__whyStart(interp, argc, argv, 4, "configId list index", &inst, &field))
        return TCL_ERROR;
    const std::string list = argv[2];
    if (list != GuideList && list != ObjectList)
        return ConfError(interp, std::string(argv[0]) + ": bad list \"" + list +
                                     "\": must be unallocObject or unallocGuide");
    const bool guide = list == GuideList;
    int index = 0;
    if (Tcl_GetInt(interp, argv[3], &index) != TCL_OK)
        return ConfError(interp, std::string(argv[0]) + ": bad index \"" + argv[3] + "\"");
    const int length = field.length[guide ? 0 : 1];
    if (index < 0 || index >= length)
        return ConfError(interp, std::string(argv[0]) + ": no entry " + std::to_string(index) +
                                     " in " + list + " (it has " + std::to_string(length) +
                                     " entries, counted from 0)");
    const int k = Conf__engineTarget(field, guide, index);
    if (k < 0)
        return ConfError(interp, std::string(argv[0]) + ": entry " + std::to_string(index) + " of " +
                                     list + " is marked allocated but no fibre holds it");
    ConfigWhyAnswer a;
    StatusType status = 0;
    ConfigWhyFree(k, &a, &status);
    if (status) return Conf__whyError(interp, argv[0], status);
    Conf__answerResult(interp, a, Conf__fibreList(a));
    return TCL_OK;
}

// conf::WhyIdle configId pivot
int ConfWhyIdle(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Conf__reportScope reports;
    GantryType inst = nullptr;
    Conf__whyField field;
    if (!Conf__whyStart(interp, argc, argv, 3, "configId pivot", &inst, &field)) return TCL_ERROR;
    int pivot = 0;
    if (Tcl_GetInt(interp, argv[2], &pivot) != TCL_OK)
        return ConfError(interp, std::string(argv[0]) + ": bad pivot \"" + argv[2] + "\"");
    if (!ConfPivotOk(interp, inst, pivot)) return TCL_ERROR;
    ConfigWhyAnswer a;
    StatusType status = 0;
    ConfigWhyIdle(pivot - 1, &a, &status);
    if (status) return Conf__whyError(interp, argv[0], status);
    Tcl_Obj *targets = Tcl_NewListObj(0, nullptr);
    for (int k : a.targets) Tcl_ListObjAppendElement(nullptr, targets, Conf__targetRef(field, k));
    Conf__answerResult(interp, a, targets);
    return TCL_OK;
}

// conf::WhyListing configId file: every free target (guide list, then
// object list, in list order) and every idle fibre.
int ConfWhyListing(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Conf__reportScope reports;
    GantryType inst = nullptr;
    Conf__whyField field;
    if (!Conf__whyStart(interp, argc, argv, 3, "configId file", &inst, &field)) return TCL_ERROR;
    std::vector<ConfWhyEntry> entries;
    StatusType status = 0;
    const CONFIG_TargetInfo *t = ConfigTargets();
    const int nt = ConfigNumberTargets();
    for (int guide = 1; guide >= 0; --guide)
        for (int k = 0; k < nt && !status; ++k) {
            if (t[k].PreAllocated || field.guide[static_cast<size_t>(k)] != (guide != 0)) continue;
            ConfigWhyAnswer a;
            ConfigWhyFree(k, &a, &status);
            ConfWhyEntry e;
            e.number = t[k].OriginalIndex;
            e.list = guide ? GuideList : ObjectList;
            e.name = t[k].ObjName ? t[k].ObjName : "";
            e.priority = t[k].Priority;
            e.keyword = a.keyword;
            e.text = a.text;
            entries.push_back(e);
        }
    const int field0 = ConfigCurrentField();
    const int np = ConfigNumberPivots(field0);
    const CONFIG_AllocInfo *alloc = ConfigAllocations(field0);
    for (int p = 0; p < np && !status; ++p) {
        if (alloc[p].State == CONFIG_ALLOCATED) continue;
        ConfigWhyAnswer a;
        ConfigWhyIdle(p, &a, &status);
        ConfWhyEntry e;
        e.fibre = true;
        e.number = p + 1;
        e.keyword = a.keyword;
        e.text = a.text;
        entries.push_back(e);
    }
    if (status) return Conf__whyError(interp, argv[0], status);
    char title[120];
    snprintf(title, sizeof title, "Why targets are free and fibres idle: %s, field plate %d",
             GantryGetInstName(inst) ? GantryGetInstName(inst) : "", ConfUserPlate(ConfApp.Sel.CurrentField));
    std::string text;
    ConfComposeText([&](FILE *out, StatusType *s) { ConfWriteWhyListing(out, title, entries, s); },
                    &text, &status);
    if (status) return Conf__whyError(interp, argv[0], status);
    CaskWriteFileSafely(argv[2], text.data(), text.size(), &status);
    if (status) {
        WoeAnnul(&status);
        return ConfError(interp, std::string(argv[0]) + ": cannot write the file \"" + argv[2] + "\"");
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

const ConfCommandDef WhyCommands[] = {
    {"conf::WhyFree", ConfWhyFree, nullptr},
    {"conf::WhyIdle", ConfWhyIdle, nullptr},
    {"conf::WhyListing", ConfWhyListing, nullptr},
};
CONF_REGISTER_COMMANDS(WhyCommands);

}  // namespace
