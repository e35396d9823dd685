// Instrument selection (Initialise) and the queries and setters of the
// selected instrument.
//
// Initialise is all-or-nothing: the new selection (constants, plate details,
// model, per-fibre-type arrays) is built aside and replaces the previous one
// only when every step succeeded; the previous one is then released.  A
// failure, including a constants file found nowhere, leaves the previous
// selection in force and returns ERROR with the reports: it never ends the
// program and loses the user's open work.
#include "commands.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "alloc/alloc.h"
#include "cask/cask_tools.h"

namespace {

// Upper bound on the combination arrays passed to the instrument calls; counts reported above it
// are cut to it.
constexpr unsigned MAX_COMBOS = 16;

// Releases what a selection holds (its model, plate details and constants)
// and empties it.
void Conf__release(ConfSelection &sel)
{
    // Each release uses its own ignored status, reset before the next, so one failed release does
    // not stop the others.
    StatusType ignore = 0;
    if (sel.TelModel) GantryModelFree(sel.TelModel, &ignore);
    ignore = 0;
    if (sel.InstFieldDetails) CaskFreeId(sel.InstFieldDetails, &ignore);
    ignore = 0;
    if (sel.InstConstDetails) GantryConFree(sel.InstConstDetails, &ignore);
    // Resetting to a default selection zeroes the handles, so a second release finds nothing to
    // free.
    sel = ConfSelection();
}

// Owns a selection being built aside: released unless it was switched in.
struct Conf__NewSelection {
    ConfSelection sel;
    // After the swap in Initialise this holds the previous selection, so the old one is released
    // on success and the half-built one on any early return.
    ~Conf__NewSelection() { Conf__release(sel); }
};

// Sets every element of "inUse" of every plate to 1.
void Conf__enableAllFibres(GantryType inst, CaskIdType constants, StatusType *status)
{
    // The loop stops at the first failed plate.
    for (unsigned plate = 0; plate < GantryGetNumFields(inst) && !*status; ++plate) {
        CaskIdType details = 0, inUse = 0;
        GantryConFieldId(constants, plate, &details, status);
        CaskFind(details, "inUse", &inUse, status);
        int16_t *data = nullptr;
        uint64_t length = 0;
        // CaskPointer gives the data in place, so writing through it changes the constants
        // themselves.
        CaskPointer(inUse, reinterpret_cast<void **>(&data), &length, status);
        if (!*status)
            for (uint64_t i = 0; i < length / sizeof(int16_t); ++i) data[i] = 1;
        StatusType ignore = 0;
        if (inUse) CaskFreeId(inUse, &ignore);
        if (details) CaskFreeId(details, &ignore);
    }
}

// Initialise instrument plate width height
int ConfInitialise(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Refused while busy, before any argument is read.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 5) return ConfError(interp, std::string(argv[0]) + ":Wrong number of arguments");
    int plate = 0, width = 0, height = 0;
    // Tcl_GetInt leaves its own message in the result when a number is bad.
    if (Tcl_GetInt(interp, argv[2], &plate) != TCL_OK ||
        Tcl_GetInt(interp, argv[3], &width) != TCL_OK ||
        Tcl_GetInt(interp, argv[4], &height) != TCL_OK)
        return TCL_ERROR;

    InstrumentEntry *row = nullptr;
    // An empty instrument name selects the first table row.
    if (argv[1][0] == '\0') {
        row = &Instruments[0];
    } else {
        for (InstrumentEntry &e : InstrumentRows())
            if (strcasecmp(InstrumentName(e), argv[1]) == 0) {
                row = &e;
                break;
            }
    }
    if (!row)
        return ConfError(interp, std::string(argv[0]) + ":Instrument \"" + argv[1] + "\" unknown");
    // A row can be listed yet have no instrument built in; it is refused here.
    if (!row->Info)
        return ConfError(interp, std::string(argv[0]) + ":Instrument \"" + InstrumentName(*row) +
                                       "\" is not built into this program");
    GantryType inst = row->Info;
    // Printed to stdout and flushed at once so the line appears before any later output.
    printf("Configuring fibre instrument \"%s\" for telescope \"%s\"\n", GantryGetInstName(inst),
           GantryGetTelescope(inst));
    fflush(stdout);

    StatusType status = 0;
    Conf__NewSelection building;
    ConfSelection &sel = building.sel;
    sel.Instrument = row;
    const InstrumentRecord &rec = *row->record;
    // An empty files directory is passed as null.
    const char *filesDir = ConfApp.ConfigFilesDir[0] ? ConfApp.ConfigFilesDir : nullptr;
    GantryConsAccess(inst, filesDir, ConfApp.ExecutableDir, ConfRptConstFile, nullptr,
                     &sel.InstConstDetails, &status);
    // The reports are queued and flushed together; the previous selection stays in force.
    if (status) {
        WoeRep(0, &status, "Failed to access instrument configuration file.");
        WoeRep(0, &status, "This file normally needs to be downloaded.");
        if (rec.instFile) WoeRep(0, &status, "Please goto %s for this file", rec.instFile);
        WoeRep(0, &status, "Documentation should be available from %s", rec.docoSite);
        StatusType flush = 0;
        WoeFlush(&flush);
        return ConfError(interp, std::string(argv[0]) +
                                       ":Failed to access instrument configuration file");
    }

    int field = plate;
    if (rec.firstPlate > 0) {
        // Plates numbered from firstPlate become field indexes from 0: with firstPlate 1, plate 2
        // gives field 1 and plate 0 gives -1, which is refused.
        field = plate - rec.firstPlate;
        if (field < 0) {
            char buf[200];
            snprintf(buf, sizeof buf, "%s:Field %d not valid, %s has only plates 1 and 2\n",
                     argv[0], plate, GantryGetInstName(inst));
            return ConfError(interp, buf);
        }
    }
    // When firstPlate is not positive a negative plate is not caught above, but as unsigned it
    // becomes huge and fails this test.
    if (static_cast<unsigned>(field) >= GantryGetNumFields(inst)) {
        char buf[200];
        snprintf(buf, sizeof buf, "%s:Field %d not valid, %s has only %d field plates\n", argv[0],
                 plate, GantryGetInstName(inst), static_cast<int>(GantryGetNumFields(inst)));
        return ConfError(interp, buf);
    }
    sel.CurrentField = static_cast<unsigned>(field);

    // Status is not tested between these calls; the first test is at the parameter copy below.
    GantryConFieldId(sel.InstConstDetails, sel.CurrentField, &sel.InstFieldDetails, &status);
    if (ConfApp.Modes.EnableAllFibres) Conf__enableAllFibres(inst, sel.InstConstDetails, &status);
    const char *const *typeNames = nullptr;
    GantryConSpecInfo(inst, &sel.InstNumFibreTypes, &typeNames, &status);
    GantryModelAccess(inst, filesDir, ConfApp.ExecutableDir, ConfRptTelModelFile, nullptr,
                      sel.CurrentField, &sel.TelModel, &status);
    unsigned nParams = 0;
    const char *const *names = nullptr, *const *descrs = nullptr;
    const double *defaults = nullptr;
    GantryModelParams(sel.TelModel, &nParams, &names, &descrs, &defaults, &status);
    std::vector<double> params;
    // Default parameters are copied only when the model gave them and no step failed.
    if (!status && defaults) params.assign(defaults, defaults + nParams);
    if (!status) {
        // One flag per fibre type, all 1, and one statistics record each with the sky count set to
        // -1.
        sel.UseFibreType.assign(sel.InstNumFibreTypes, 1);
        FibreStatStruct empty{};
        empty.FibreSkyCount = -1;
        sel.FibreTypeStats.assign(sel.InstNumFibreTypes, empty);
    }

    // The display: 80 per cent of the smaller side.
    unsigned window = static_cast<unsigned>(static_cast<float>(width < height ? width : height) * 0.8f);
    // Example: width 1000 and height 800 give window 640, offset 320 and, with a display margin of
    // 20, radius 290.
    unsigned offset = window / 2;
    unsigned radius = offset - 10 - rec.displayMargin;

    // The engine's state is part of the new selection: a failure leaves the
    // engine of the selection in force untouched.
    ConfigInitialise(&sel.Engine, inst, sel.InstConstDetails, ConfMessage, interp, &status);
    // The import file kept by SetImportFile is carried into the new engine.
    if (!status) ConfigSetImportFile(&sel.Engine, ConfApp.Modes.ImportFile.c_str());

    if (status) {
        char msg[101];
        MessGetMsg(status, 0, sizeof msg, msg);
        StatusType flush = 0;
        WoeFlush(&flush);
        // The message is at most 100 characters; reports are flushed first.
        return ConfError(interp, std::string(argv[0]) + ":Error initialising configure -\n" + msg);
    }

    // Switch at once; the previous selection goes with 'building'.
    const bool sameInstrument = ConfApp.Sel.Instrument == row;
    // From here nothing fails: the new selection is in force and building holds the old one.
    std::swap(ConfApp.Sel, sel);
    ConfigMakeCurrent(&ConfApp.Sel.Engine);
    ConfApp.Obs.TelModelNumParams = nParams;
    // The lantern uses params before they are moved away below.
    ConfApplyLantern(inst, params);
    // The copy must come before the move, or TelModelParamsUsed would get an emptied vector.
    ConfApp.Obs.TelModelParamsUsed = params;
    ConfApp.Obs.TelModelParams = std::move(params);
    ConfApp.Display.MimicWindowSize = window;
    ConfApp.Display.MimicCircleOffset = offset;
    ConfApp.Display.MimicCircleRadius = radius;
    // Weather values are set only for instruments whose record has them; others keep the current
    // ones.
    if (rec.weather) {
        ConfApp.Obs.ghumid = rec.weather->humidity;
        ConfApp.Obs.gpress = rec.weather->pressure;
    }
    // Re-initialising the same instrument keeps its chosen combinations and wavelengths.
    if (!sameInstrument) {
        // Combinations belong to one instrument; start the new one at its
        // first, with the program's observing wavelengths.
        GantrySetFibreCombo(inst, 0);
        GantrySetWavelengthCombo(inst, 0);
        GantrySetObsWavelength(inst, ConfApp.Obs.gwave);
        GantrySetObsWavelength2(inst, ConfApp.Obs.gwave2);
    }
    StatusType s = 0;
    // Reports go from here on to WoeHandler with this interpreter; its status is not checked.
    WoeStart(WoeHandler, interp, nullptr, nullptr, &s);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Instruments
int ConfInstruments(ClientData, Tcl_Interp *interp, int, const char *[])
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    // Every row is listed, including those with no instrument built in.
    for (const InstrumentEntry &e : InstrumentRows())
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(InstrumentName(e), -1));
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// Instrument
int ConfInstrument(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    ConfResult(interp, GantryGetInstName(inst));
    return TCL_OK;
}

// Telescope
int ConfTelescope(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    ConfResult(interp, GantryGetTelescope(inst));
    return TCL_OK;
}

// NumPivots
int ConfNumPivots(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    ConfResult(interp, std::to_string(GantryGetNumPivots(inst)));
    return TCL_OK;
}

// NumFields
int ConfNumFields(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    ConfResult(interp, std::to_string(GantryGetNumFields(inst)));
    return TCL_OK;
}

Tcl_Obj *Conf__list(const char *const *items, unsigned n)
{
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    for (unsigned i = 0; i < n; ++i)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(items[i] ? items[i] : "", -1));
    return list;
}

// FibreTypes
int ConfFibreTypes(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    StatusType status = 0;
    unsigned n = 0;
    const char *const *names = nullptr;
    GantryConSpecInfo(inst, &n, &names, &status);
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        std::string prefix = std::string(argv[0]) + ":Error getting fibre type details - ";
        ConfStatusError(interp, prefix.c_str(), status);
        // A newline is added after the status message.
        Tcl_AppendResult(interp, "\n", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Conf__list(names, n));
    return TCL_OK;
}

// TargetDescr type
int ConfTargetDescr(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    char code[GANTRY_TYPE_STRING_SIZE], text[GANTRY_TYPE_TEXT_SIZE];
    // Only the first character of the argument is decoded; an empty argument passes '\0'.
    int known = GantryDecodeTargetType(inst, argv[1][0], ' ', 0, -1, code, sizeof code, text,
                                       sizeof text);
    // A zero return means the code is not known to the instrument.
    ConfResult(interp, known ? text : "Unknown type");
    return TCL_OK;
}

// TargetCriteria
int ConfTargetCriteria(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    unsigned n = 0;
    const char *const *criteria = nullptr;
    GantryTargetCriteria(inst, &n, &criteria);
    Tcl_SetObjResult(interp, Conf__list(criteria, n));
    return TCL_OK;
}

// Combination names and modes, bounded to MAX_COMBOS.
unsigned Conf__combos(GantryType inst, const char *names[MAX_COMBOS], const char *modes[MAX_COMBOS])
{
    unsigned n = 0;
    GantryFibreCombos(inst, MAX_COMBOS, &n, names, modes);
    // If the instrument reports 20 combinations, only the first 16 are used.
    return n < MAX_COMBOS ? n : MAX_COMBOS;
}

// Reads a combination index leniently and checks it; -1 when out of range.
long Conf__comboIndex(const char *text, unsigned count)
{
    long index = ConfLenientInt(text);
    // Example with count 3: "2" gives 2, while "3" and "-1" give -1.
    return (index < 0 || index >= static_cast<long>(count)) ? -1 : index;
}

// FibreCombos
int ConfFibreCombos(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const char *names[MAX_COMBOS] = {}, *modes[MAX_COMBOS] = {};
    unsigned n = Conf__combos(inst, names, modes);
    Tcl_SetObjResult(interp, Conf__list(names, n));
    return TCL_OK;
}

// Declared ahead because FibreComboMode uses it before its definition.
GantryType Conf__comboArg(Tcl_Interp *interp, int argc, const char *argv[], long *index,
                          const char *modes[MAX_COMBOS]);

// FibreComboMode index
int ConfFibreComboMode(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    long index = 0;
    const char *modes[MAX_COMBOS] = {};
    if (!Conf__comboArg(interp, argc, argv, &index, modes)) return TCL_ERROR;
    // modes was filled by Conf__comboArg; a null mode becomes an empty string.
    ConfResult(interp, modes[index] ? modes[index] : "");
    return TCL_OK;
}

// The fibre-combination index argument of "cmd index": the selected
// instrument, or null with the error result set.
GantryType Conf__comboArg(Tcl_Interp *interp, int argc, const char *argv[], long *index,
                          const char *modes[MAX_COMBOS])
{
    // The comma sets the error result through ConfError and then returns null.
    if (argc != 2) return ConfError(interp, "wrong # args"), nullptr;
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return nullptr;
    const char *names[MAX_COMBOS] = {};
    *index = Conf__comboIndex(argv[1], Conf__combos(inst, names, modes));
    if (*index < 0) return ConfError(interp, "invalid combination index"), nullptr;
    return inst;
}

// FibreComboTypes index
int ConfFibreComboTypes(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // An index outside the table has no fibre types: an empty list.
    if (argc != 2) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    // The index is passed on unchecked; the instrument returns no codes for one outside its table.
    const long index = ConfLenientInt(argv[1]);
    int codes[MAX_COMBOS] = {};
    unsigned n = 0;
    GantryComboFibreCodes(inst, static_cast<int>(index), MAX_COMBOS, &n, codes);
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    // The count is cut to MAX_COMBOS so codes is never read past its end.
    for (unsigned i = 0; i < n && i < MAX_COMBOS; ++i)
        Tcl_ListObjAppendElement(nullptr, list, Tcl_NewIntObj(codes[i]));
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// WavelengthCombos
int ConfWavelengthCombos(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const char *names[MAX_COMBOS] = {};
    unsigned n = 0;
    GantryWavelengthCombos(inst, MAX_COMBOS, &n, names);
    // The count given to the list is cut to the array size.
    Tcl_SetObjResult(interp, Conf__list(names, n < MAX_COMBOS ? n : MAX_COMBOS));
    return TCL_OK;
}

// SetObsWavelength wave ?wave2?   (micrometres)
int ConfSetObsWavelength(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Refused while busy.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2 && argc != 3) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    double w[2] = {0.0, 0.0};
    // One or two wavelengths; the second is set only when given, otherwise it keeps its value.
    for (int i = 1; i < argc; ++i) {
        if (!ConfGetFiniteDouble(interp, argv[i], &w[i - 1])) return TCL_ERROR;
        // A conversion never runs at a wavelength of 0 (or below).
        if (!(w[i - 1] > 0.0))
            return ConfError(interp, std::string(argv[0]) + ":Wavelength must be above 0");
    }
    GantrySetObsWavelength(inst, w[0]);
    if (argc == 3) GantrySetObsWavelength2(inst, w[1]);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetFibreCombo index
int ConfSetFibreCombo(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Refused while busy; the index is checked against the fibre combinations through
    // Conf__comboArg.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    long index = 0;
    const char *modes[MAX_COMBOS] = {};
    GantryType inst = Conf__comboArg(interp, argc, argv, &index, modes);
    if (!inst) return TCL_ERROR;
    GantrySetFibreCombo(inst, static_cast<int>(index));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetWavelengthCombo index
int ConfSetWavelengthCombo(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const char *names[MAX_COMBOS] = {};
    unsigned n = 0;
    GantryWavelengthCombos(inst, MAX_COMBOS, &n, names);
    // Checked against the wavelength combinations, not the fibre ones.
    long index = Conf__comboIndex(argv[1], n);
    if (index < 0) return ConfError(interp, "invalid combination index");
    GantrySetWavelengthCombo(inst, static_cast<int>(index));
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetImportOnlyMode flag
int ConfSetImportOnlyMode(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Refused while busy.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, "Wrong # args");
    // The mode is kept in the program state and also passed to the engine.
    ConfApp.Modes.ImportOnlyMode = static_cast<int>(ConfLenientInt(argv[1]));
    ConfigSetImportOnlyMode(ConfApp.Modes.ImportOnlyMode);
    ConfResult(interp, "OK");
    return TCL_OK;
}

// PivotsId
int ConfPivotsId(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    // The id of the current plate's details in decimal, for use by other CASK commands.
    ConfResult(interp, std::to_string(ConfApp.Sel.InstFieldDetails));
    return TCL_OK;
}

// AddInstrumentData configId
int ConfAddInstrumentData(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Refused while busy.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    CaskIdType config = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    StatusType status = 0;
    CaskIdType instData = 0;
    {
        WoeLevel level;
        CaskFind(config, "instData", &instData, &status);
        // A configuration without instData gets a new empty structure for it.
        if (status == CASK__NOITEM) {
            WoeAnnul(&status);
            CaskNew(config, "instData", 0, nullptr, CASK_STRUCT, 0, nullptr, &instData, &status);
        }
    }
    // The user's plate number for the current field is written, the same value CheckCask compares
    // against.
    int32_t plate = ConfUserPlate(ConfApp.Sel.CurrentField);
    ArgPutString(instData, "instrument", GantryGetInstName(inst), &status);
    ArgPuti(instData, "plate", plate, &status);
    // instData may still be 0 if the lookup failed with another status.
    if (instData) {
        StatusType ignore = 0;
        CaskFreeId(instData, &ignore);
    }
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        std::string prefix = std::string(argv[0]) +
                             ":Bad status failure adding instrument data to CASK structure\n";
        // Reports are flushed and the error carries code 201.
        return ConfStatusError(interp, prefix.c_str(), status, 201);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Each row is a command name and its handler; none passes client data.
const ConfCommandDef InstrumentCommands[] = {
    {"Initialise", ConfInitialise, nullptr},
    {"Instruments", ConfInstruments, nullptr},
    {"Instrument", ConfInstrument, nullptr},
    {"Telescope", ConfTelescope, nullptr},
    {"NumPivots", ConfNumPivots, nullptr},
    {"NumFields", ConfNumFields, nullptr},
    {"FibreTypes", ConfFibreTypes, nullptr},
    {"TargetDescr", ConfTargetDescr, nullptr},
    {"TargetCriteria", ConfTargetCriteria, nullptr},
    {"FibreCombos", ConfFibreCombos, nullptr},
    {"FibreComboMode", ConfFibreComboMode, nullptr},
    {"FibreComboTypes", ConfFibreComboTypes, nullptr},
    {"PivotsId", ConfPivotsId, nullptr},
    {"SetImportOnlyMode", ConfSetImportOnlyMode, nullptr},
    {"WavelengthCombos", ConfWavelengthCombos, nullptr},
    {"SetObsWavelength", ConfSetObsWavelength, nullptr},
    {"SetWavelengthCombo", ConfSetWavelengthCombo, nullptr},
    {"SetFibreCombo", ConfSetFibreCombo, nullptr},
    {"AddInstrumentData", ConfAddInstrumentData, nullptr},
};
// Registers every row of the table.
CONF_REGISTER_COMMANDS(InstrumentCommands);

}  // namespace

