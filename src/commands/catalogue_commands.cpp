// Target tables in, the allocation table out: the interpreter commands of
// the catalogue subsystem.
#include "commands.h"

#include <cstring>
#include <string>

#include "catalogue/catalogue.h"

namespace {

void Conf__appendReport(void *text, const char *report)
{
    std::string *t = static_cast<std::string *>(text);
    if (!t->empty()) *t += "\n";
    *t += report;
}

// The options of conf::ImportCatalogue, each the CatOptions text it sets.
struct ImportOption {
    const char *name;
    std::string CatOptions::*text;
};
const ImportOption ImportOptions[] = {
    {"-columns", &CatOptions::columns}, {"-label", &CatOptions::label},
    {"-centre", &CatOptions::centre},   {"-date", &CatOptions::date},
    {"-equinox", &CatOptions::equinox}, {"-epoch", &CatOptions::epoch},
};

// conf::ImportCatalogue file ?-columns MAP? ?-label TEXT? ?-centre "RA DEC"?
//     ?-date DATE? ?-equinox EQUINOX? ?-epoch YEARS? ?-fracvar VAR?
// Reads a CSV or FITS target table into a new configuration structure and
// returns its identifier; -fracvar names a variable set to 1 when the date
// had a time of day (as ConvertAscii's).  Failure: "Error Importing
// Catalogue" and the reports, one a line, the first naming row and column.
int ConfImportCatalogue(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    static const char usage[] =
        "wrong # args: should be \"conf::ImportCatalogue file ?-columns map? ?-label text? "
        "?-centre radec? ?-date date? ?-equinox equinox? ?-epoch years? ?-fracvar var?\"";
    if (argc < 2 || argc % 2 != 0) return ConfError(interp, usage);
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    CatOptions options;
    const char *fracVar = nullptr;
    for (int i = 2; i < argc; i += 2) {
        if (strcmp(argv[i], "-fracvar") == 0) {
            fracVar = argv[i + 1];
            continue;
        }
        const ImportOption *o = nullptr;
        for (const ImportOption &c : ImportOptions)
            if (strcmp(argv[i], c.name) == 0) o = &c;
        if (!o)
            return ConfError(interp, std::string("bad option \"") + argv[i] +
                                         "\": must be -columns, -label, -centre, -date, "
                                         "-equinox, -epoch or -fracvar");
        options.*(o->text) = argv[i + 1];
    }

    StatusType earlier = 0;
    WoeFlush(&earlier);
    StatusType status = 0;
    CaskIdType top = 0;
    int16_t frac = 0;
    std::string reports;
    {
        WoeLevel level;
        CatImport(inst, argv[1], options, ConfFieldTimeOfDay(inst), &frac, &top, &status);
        WoeTake(Conf__appendReport, &reports);
        if (status) WoeAnnul(&status), status = 1;
    }
    if (status) return ConfError(interp, "Error Importing Catalogue\n" + reports);
    ConfLanternFromField(0, 0.0, "1:1");
    return ConfNewFieldResult(interp, top, fracVar, frac);
}

// conf::WriteAllocationFits file label rows
// Writes the rows, each {fibre fibreType target kind raDeg decDeg x y
// priority magnitude}, as the FITS allocation table 'file', which must not
// exist yet (the caller renames it into place).
int ConfWriteAllocationFits(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) return ConfWrongArgs(interp, argv[0]);
    Tcl_Obj *list = Tcl_NewStringObj(argv[3], -1);
    Tcl_IncrRefCount(list);
    Tcl_Obj **items = nullptr;
    int n = 0;
    std::vector<CatAllocRow> rows;
    int code = Tcl_ListObjGetElements(interp, list, &n, &items);
    for (int i = 0; code == TCL_OK && i < n; ++i) {
        Tcl_Obj **f = nullptr;
        int m = 0;
        code = Tcl_ListObjGetElements(interp, items[i], &m, &f);
        if (code != TCL_OK) break;
        if (m != 10) {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("row %d has %d values, not 10", i + 1, m));
            code = TCL_ERROR;
            break;
        }
        CatAllocRow r;
        int fibre = 0, x = 0, y = 0, prio = 0;
        if (Tcl_GetIntFromObj(interp, f[0], &fibre) != TCL_OK ||
            Tcl_GetDoubleFromObj(interp, f[4], &r.ra) != TCL_OK ||
            Tcl_GetDoubleFromObj(interp, f[5], &r.dec) != TCL_OK ||
            Tcl_GetIntFromObj(interp, f[6], &x) != TCL_OK ||
            Tcl_GetIntFromObj(interp, f[7], &y) != TCL_OK ||
            Tcl_GetIntFromObj(interp, f[8], &prio) != TCL_OK ||
            Tcl_GetDoubleFromObj(interp, f[9], &r.magnitude) != TCL_OK) {
            code = TCL_ERROR;
            break;
        }
        r.fibre = fibre, r.x = x, r.y = y, r.priority = prio;
        r.fibreType = Tcl_GetString(f[1]);
        r.target = Tcl_GetString(f[2]);
        r.kind = Tcl_GetString(f[3]);
        rows.push_back(r);
    }
    Tcl_DecrRefCount(list);
    if (code != TCL_OK) return TCL_ERROR;
    StatusType status = 0;
    std::string reports;
    {
        WoeLevel level;
        CatWriteAllocationFits(argv[1], argv[2], rows, &status);
        WoeTake(Conf__appendReport, &reports);
        if (status) WoeAnnul(&status), status = 1;
    }
    if (status) return ConfError(interp, reports);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

const ConfCommandDef CatalogueCommands[] = {
    {"conf::ImportCatalogue", ConfImportCatalogue, nullptr},
    {"conf::WriteAllocationFits", ConfWriteAllocationFits, nullptr},
};
CONF_REGISTER_COMMANDS(CatalogueCommands);

}  // namespace
