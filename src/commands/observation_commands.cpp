// Observation parameters, the field plate, time, the plate-display scale and
// the formatting of angles and dates.
#include "commands.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "field/field.h"

namespace {

// A full turn in radians; SetUTMeridian divides an angle by it to turn radians into a fraction of
// a day.
const double TwoPi = 6.283185307179586;



// Formats printf-style into a 512-byte buffer, so vsnprintf cuts any output longer than 511
// characters.
std::string Conf__format(const char *fmt, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// Reads "value zoom" for the four display conversions.
bool Conf__valueZoom(Tcl_Interp *interp, int argc, const char *argv[], int *value, double *zoom)
{
    // Requires exactly three words, the command name, an integer value and a zoom. The error names
    // the command, e.g. "PlateXtoDispX:wrong # args". A bad number leaves the parser's own
    // message.
    if (argc != 3) {
        ConfError(interp, std::string(argv[0]) + ":wrong # args");
        return false;
    }
    return Tcl_GetInt(interp, argv[1], value) == TCL_OK &&
           ConfGetFiniteDouble(interp, argv[2], zoom);
}

// Each enumerator is stored as the client data of one command in ObservationCommands, so a single
// procedure serves all four display conversions.
enum DisplayConversion { PLATE_X_TO_DISP, PLATE_Y_TO_DISP, DISP_X_TO_PLATE, DISP_Y_TO_PLATE };

// PlateXtoDispX microns zoom (and the three others; the client data says which)
int PlateDisplay(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    int v = 0;
    double zoom = 1.0;
    if (!Conf__valueZoom(interp, argc, argv, &v, &zoom)) return TCL_ERROR;
    // Turns the client data pointer back into the enumerator it was built from in the command
    // table.
    const auto which = static_cast<DisplayConversion>(reinterpret_cast<intptr_t>(clientData));
    // Only the way back divides by the zoom.
    if (zoom == 0.0 && (which == DISP_X_TO_PLATE || which == DISP_Y_TO_PLATE))
        return ConfError(interp, std::string(argv[0]) + ":zoom must not be 0");
    // The conversion is chosen by the enumerator. The Y variants pass true to the shared
    // conversion functions.
    double r = 0.0;
    switch (which) {
    case PLATE_X_TO_DISP: r = ConfPlateToDisp(false, v, zoom); break;
    case PLATE_Y_TO_DISP: r = ConfPlateToDisp(true, v, zoom); break;
    case DISP_X_TO_PLATE: r = ConfDispToPlate(false, v, zoom); break;
    case DISP_Y_TO_PLATE: r = ConfDispToPlate(true, v, zoom); break;
    }
    // A result that is not finite or that lies outside the 32-bit int range is rejected before it
    // is truncated, so the cast to long cannot overflow.
    if (!std::isfinite(r) || std::fabs(r) > 2147483647.0)
        return ConfError(interp, std::string(argv[0]) + ":result out of range");
    // std::trunc rounds toward zero, so 12.9 gives 12 and -12.9 gives -12.
    Tcl_SetObjResult(interp, Tcl_NewLongObj(static_cast<long>(std::trunc(r))));
    return TCL_OK;
}

// Mimic which
int ConfMimic(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    std::string which = argv[1];
    long v;
    // The first three keys return stored display settings. FieldRadius scales the field radius by
    // the ratio of the mimic circle radius to the radius including park. For example, a radius of
    // 200000 with 250000 including park and a circle radius of 100 gives 80.
    if (which == "WindowSize")
        v = ConfApp.Display.MimicWindowSize;
    else if (which == "CircleRadius")
        v = ConfApp.Display.MimicCircleRadius;
    else if (which == "CircleOffset")
        v = ConfApp.Display.MimicCircleOffset;
    else if (which == "FieldRadius")
        v = static_cast<long>(std::trunc(static_cast<double>(GantryGetFieldRadius(inst)) *
                                         ConfApp.Display.MimicCircleRadius /
                                         GantryGetFieldRadiusIncPark(inst)));
    else
        return ConfError(interp, std::string(argv[0]) +
                                       ":Invalid argument, must be one of \"WindowSize\""
                                       " \"CircleRadius\" or \"CircleOffset\"\n");
    Tcl_SetObjResult(interp, Tcl_NewLongObj(v));
    return TCL_OK;
}

// GetRefPars tempVar presVar humidVar
int ConfGetRefPars(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Writes into the three named variables, not into the result. Temperature and pressure get two
    // decimals and humidity gets four. Small values are padded, so a temperature of 5.0 becomes "
    // 5.00".
    if (argc != 4) return ConfError(interp, "wrong # args");
    std::string t = Conf__format("%6.2f", ConfApp.Obs.gtemp);
    std::string p = Conf__format(ConfApp.Obs.gpress >= 1000.0 ? "%7.2f" : "%6.2f", ConfApp.Obs.gpress);
    std::string h = Conf__format("%8.4f", ConfApp.Obs.ghumid);
    // Stops at the first variable that cannot be set. Any variable already set keeps its new
    // value.
    if (!Tcl_SetVar(interp, argv[1], t.c_str(), TCL_LEAVE_ERR_MSG) ||
        !Tcl_SetVar(interp, argv[2], p.c_str(), TCL_LEAVE_ERR_MSG) ||
        !Tcl_SetVar(interp, argv[3], h.c_str(), TCL_LEAVE_ERR_MSG))
        return TCL_ERROR;
    // Clears the result, so the command returns an empty string on success.
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetRefPars temp pres humid
int ConfSetRefPars(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // A busy engine refuses the command before its arguments are even counted.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 4) return ConfError(interp, "wrong # args");
    double v[3];
    // All three values are parsed before any is stored. A bad humidity therefore leaves
    // temperature and pressure unchanged as well.
    for (int i = 0; i < 3; ++i)
        if (!ConfGetFiniteDouble(interp, argv[i + 1], &v[i])) return TCL_ERROR;
    ConfApp.Obs.gtemp = v[0];
    ConfApp.Obs.gpress = v[1];
    ConfApp.Obs.ghumid = v[2];
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// GetWavelength   (angstrom)
int ConfGetWavelength(ClientData, Tcl_Interp *interp, int, const char *[])
{
    // The wavelength is stored as angstroms divided by 10000. A stored 0.65 is shown as "
    // 6500.00".
    ConfResult(interp, Conf__format("%8.2f", ConfApp.Obs.gwave * 10000.0));
    return TCL_OK;
}

// SetWavelength wave ?wave2?   (angstrom)
int ConfSetWavelength(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2 && argc != 3) return ConfError(interp, "wrong # args");
    // The first wavelength sets both gwave and gwave2, and a second one overrides gwave2 only. For
    // example, "SetWavelength 5000 7000" stores 0.5 and 0.7. Values are checked in order, so the
    // first is stored before the second is validated.
    for (int i = 1; i < argc; ++i) {
        double w = 0;
        if (!ConfGetFiniteDouble(interp, argv[i], &w)) return TCL_ERROR;
        // The accepted range is inclusive, 3000 to 10000 angstroms. The value is checked before it
        // is scaled.
        if (!(w >= 3000.0 && w <= 10000.0))
            return ConfError(interp, Conf__format("Invalid wavelength value %.1f, must be between "
                                                    "%d and %d (angstroms)",
                                                    w, 3000, 10000));
        if (i == 1) ConfApp.Obs.gwave = w / 10000.0;
        ConfApp.Obs.gwave2 = w / 10000.0;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// GetTelPars
int ConfGetTelPars(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    StatusType status = 0;
    unsigned n = 0;
    const char *const *names = nullptr, *const *descrs = nullptr;
    const double *defaults = nullptr;
    GantryModelParams(ConfApp.Sel.TelModel, &n, &names, &descrs, &defaults, &status);
    // A model whose parameter count differs from the stored parameter vector is reported as a
    // model-initialisation error, just as a failure of the lookup itself is.
    if (!status && n != ConfApp.Obs.TelModelParams.size()) status = GANTRY__MODELINITERR;
    if (status) {
        std::string prefix =
            std::string(argv[0]) + ":Error getting telescope model parameter details - ";
        ConfStatusError(interp, prefix.c_str(), status);
        Tcl_AppendResult(interp, "\n", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    // The result is a list of three lists, values, names and descriptions, with matching indices.
    Tcl_Obj *values = Tcl_NewListObj(0, nullptr), *nameList = Tcl_NewListObj(0, nullptr),
            *descrList = Tcl_NewListObj(0, nullptr);
    for (unsigned i = 0; i < n; ++i) {
        // %g keeps six significant digits, so 0.000123456789 is shown as 0.000123457. A missing
        // name or description becomes an empty string.
        Tcl_ListObjAppendElement(nullptr, values,
                                 Tcl_NewStringObj(Conf__format("%g", ConfApp.Obs.TelModelParams[i]).c_str(), -1));
        Tcl_ListObjAppendElement(nullptr, nameList, Tcl_NewStringObj(names && names[i] ? names[i] : "", -1));
        Tcl_ListObjAppendElement(nullptr, descrList, Tcl_NewStringObj(descrs && descrs[i] ? descrs[i] : "", -1));
    }
    Tcl_Obj *all[3] = {values, nameList, descrList};
    Tcl_SetObjResult(interp, Tcl_NewListObj(3, all));
    return TCL_OK;
}

// SetTelPars list
int ConfSetTelPars(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Checks run in a fixed order: busy engine, argument count, plate selection, list syntax.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":Wrong number of arguments");
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    int n = 0;
    const char **items = nullptr;
    if (Tcl_SplitList(interp, argv[1], &n, &items) != TCL_OK) return TCL_ERROR;
    std::vector<double> values(static_cast<size_t>(n));
    int code = TCL_OK;
    // The list length must equal TelModelNumParams. Otherwise nothing is parsed and the message
    // gives both counts.
    if (static_cast<unsigned>(n) != ConfApp.Obs.TelModelNumParams) {
        code = ConfError(interp, Conf__format("%s:List has wrong number list elements, %d instead of %d",
                                                argv[0], n, static_cast<int>(ConfApp.Obs.TelModelNumParams)));
    } else {
        for (int i = 0; i < n && code == TCL_OK; ++i)
            code = ConfGetFiniteDouble(interp, items[i], &values[static_cast<size_t>(i)]) ? TCL_OK : TCL_ERROR;
    }
    // The split array is freed on every path once Tcl_SplitList has succeeded, including after a
    // parse failure.
    Tcl_Free(reinterpret_cast<char *>(items));
    if (code != TCL_OK) return code;
    // The whole vector is replaced only when every element has parsed, so a partly bad list leaves
    // the old parameters in place.
    ConfApp.Obs.TelModelParams = values;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// ParamsChanged configId
int ConfParamsChanged(ClientData, Tcl_Interp *interp, int, const char *[])
{
    // Compares, size and every element exactly, the parameters last marked as used by
    // ConfObsParamsUsed with the current ones. It returns "1" if they differ and "0" otherwise.
    // The configId argument is not read.
    ConfResult(interp, ConfApp.Obs.TelModelParamsUsed != ConfApp.Obs.TelModelParams ? "1" : "0");
    return TCL_OK;
}


// GetPlate
int ConfGetPlate(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    // Reports the current field through ConfUserPlate, not as the raw internal index.
    Tcl_SetObjResult(interp, Tcl_NewIntObj(ConfUserPlate(ConfApp.Sel.CurrentField)));
    return TCL_OK;
}

// SetPlate plate
int ConfSetPlate(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":Wrong number of arguments");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    int plate = 0;
    if (Tcl_GetInt(interp, argv[1], &plate) != TCL_OK) return TCL_ERROR;
    // Turns the user's plate number into a zero-based field index. With firstPlate 1, plate 2
    // becomes field 1. A negative index is rejected before the unsigned comparison.
    int field = plate - ConfRecord().firstPlate;
    if (field < 0 || static_cast<unsigned>(field) >= GantryGetNumFields(inst))
        return ConfError(interp, Conf__format("%s:Field %d not valid, %s has only %d field plates\n",
                                                argv[0], plate, GantryGetInstName(inst),
                                                static_cast<int>(GantryGetNumFields(inst))));
    StatusType status = 0;
    CaskIdType details = 0;
    GantryModelType *model = nullptr;
    // An empty configuration-files directory is passed as null.
    const char *filesDir = ConfApp.ConfigFilesDir[0] ? ConfApp.ConfigFilesDir : nullptr;
    GantryConFieldId(ConfApp.Sel.InstConstDetails, static_cast<unsigned>(field), &details, &status);
    GantryModelAccess(inst, filesDir, ConfApp.ExecutableDir, ConfRptTelModelFile, interp,
                      static_cast<unsigned>(field), &model, &status);
    // On failure both newly obtained handles are released and the current plate, model and details
    // stay as they were.
    if (status) {
        StatusType ignore = 0;
        if (model) GantryModelFree(model, &ignore);
        if (details) CaskFreeId(details, &ignore);
        std::string prefix = Conf__format("%s:Error select field plate %d - ", argv[0], plate);
        ConfStatusError(interp, prefix.c_str(), status);
        Tcl_AppendResult(interp, "\n", static_cast<char *>(nullptr));
        return TCL_ERROR;
    }
    ConfMessage(interp, Conf__format("New field plate is %d", plate).c_str());
    StatusType ignore = 0;
    // The old model and details are released only after the new ones exist. ignore is reset to 0
    // before the second release.
    GantryModelFree(ConfApp.Sel.TelModel, &ignore);
    if (ConfApp.Sel.InstFieldDetails) CaskFreeId(ConfApp.Sel.InstFieldDetails, &(ignore = 0));
    ConfApp.Sel.TelModel = model;
    ConfApp.Sel.InstFieldDetails = details;
    // The model, details and field index are replaced together, so they always describe the same
    // plate.
    ConfApp.Sel.CurrentField = static_cast<unsigned>(field);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The fieldData of a configuration (a new identifier the caller releases).
CaskIdType Conf__fieldData(const char *configText, StatusType *status)
{
    // Parses the config text leniently into a Cask identifier and looks up its fieldData child,
    // which the caller must free.
    CaskIdType fd = 0;
    CaskFind(static_cast<CaskIdType>(ConfLenientInt(configText)), "fieldData", &fd, status);
    return fd;
}

double Conf__getDouble(CaskIdType parent, const char *name, StatusType *status)
{
    double v = 0.0;
    // Returns 0.0 when the lookup fails or status is already set.
    ArgGetd(parent, name, &v, status);
    return v;
}

int Conf__utError(Tcl_Interp *interp, const char *prefix, StatusType status)
{
    // The UT commands share this wrapper, so every UT failure is reported with the same extra
    // argument.
    return ConfStatusError(interp, prefix, status, 81);
}

// SetUT configId year month day
int ConfSetUT(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 5) return ConfError(interp, std::string(argv[0]) + ":Wrong number of arguments");
    int year = 0, month = 0;
    double day = 0.0;
    if (Tcl_GetInt(interp, argv[2], &year) != TCL_OK ||
        Tcl_GetInt(interp, argv[3], &month) != TCL_OK ||
        !ConfGetFiniteDouble(interp, argv[4], &day))
        return TCL_ERROR;
    StatusType status = 0;
    // Splits the day into a whole day for slaCldj and a fraction added afterwards. Day 15.25 gives
    // the MJD of day 15 plus 0.25.
    double whole = std::floor(day), mjd = 0.0;
    int j = 1;
    // Only days in [0, 40) are converted. For any other day, j keeps its initial 1, so the date is
    // rejected the same way as any nonzero code from slaCldj.
    if (day >= 0.0 && day < 40.0) slaCldj(year, month, static_cast<int>(whole), &mjd, &j);
    if (j != 0) status = CONF__UTDATE;
    // The fieldData is looked up only for a valid date.
    CaskIdType fd = status ? 0 : Conf__fieldData(argv[1], &status);
    ChangeMjd(fd, mjd + (day - whole), &status);
    StatusType ignore = 0;
    // The fieldData identifier is released whenever it was obtained, before any error is reported.
    if (fd) CaskFreeId(fd, &ignore);
    if (status) return Conf__utError(interp, "Error setting UT\n", status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// NextDay configId
int ConfNextDay(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":Wrong number of arguments");
    StatusType status = 0;
    CaskIdType fd = Conf__fieldData(argv[1], &status);
    // Reads the stored MJD and moves it forward exactly one day. Status carries any lookup failure
    // into ChangeMjd and the error report.
    double mjd = Conf__getDouble(fd, "configMjd", &status);
    ChangeMjd(fd, mjd + 1.0, &status);
    StatusType ignore = 0;
    if (fd) CaskFreeId(fd, &ignore);
    if (status) return Conf__utError(interp, "Error setting UT\n", status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetUTMeridian configId ?ha?   (hours)
int ConfSetUTMeridian(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc < 2 || argc > 3)
        return ConfError(interp, std::string(argv[0]) + ":Wrong number of arguments");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    double ha = 0.0;
    // Without an hour angle, ha stays 0 and the field is put on the meridian.
    if (argc == 3 && !ConfGetFiniteDouble(interp, argv[2], &ha)) return TCL_ERROR;
    char site[40];
    double w = 0, p = 0, h = 0;
    // Looks the telescope up by name. The site name comes back as "?" when slaObs does not know
    // the telescope, and w receives its longitude.
    slaObs(-1, GantryGetTelescope(inst), site, &w, &p, &h);
    if (strcmp(site, "?") == 0)
        return ConfError(interp, Conf__format("%s:Telescope \"%s\" is not recognized by the slaObs "
                                                "routine.  This must be fixed",
                                                argv[0], GantryGetTelescope(inst)));
    StatusType status = 0;
    CaskIdType fd = Conf__fieldData(argv[1], &status);
    double appRa = Conf__getDouble(fd, "appRa", &status);
    double mjd = Conf__getDouble(fd, "configMjd", &status);
    // Local apparent sidereal time is Greenwich mean sidereal time minus the longitude plus the
    // equation of the equinoxes.
    double lst = slaGmst(mjd) - w + slaEqeqx(mjd);
    // Converts the hour angle to radians at 15 degrees per hour. slaDrange folds the needed
    // sidereal shift into ±π, so the UT moves by at most about half a day either way.
    double d = slaDrange(appRa - lst + ha * 0.2617993877991494);
    // Turns sidereal radians into solar days. A shift of 1 radian gives 1/(2π)/1.0027379 ≈ 0.1587
    // days, about 3.8 hours.
    double newMjd = mjd + d / TwoPi / 1.0027379;
    ChangeMjd(fd, newMjd, &status);
    StatusType ignore = 0;
    if (fd) CaskFreeId(fd, &ignore);
    if (status) return Conf__utError(interp, "Error setting UT to meridian value\n", status);

    int y = 0, m = 0, dd = 0, j = 0;
    double frac = 0;
    // Splits the new MJD into calendar date and day fraction for the message. slaDd2tf with 0
    // decimals rounds that fraction to whole seconds.
    slaDjcl(newMjd, &y, &m, &dd, &frac, &j);
    char sign;
    int hms[4];
    slaDd2tf(0, frac, &sign, hms);
    std::string line =
        argc == 3 ? Conf__format("UT set to %.4d/%.2d/%.2d %.2d:%.2d:%.2d to put field at HA %f hours",
                                 y, m, dd, hms[0], hms[1], hms[2], ha)
                  : Conf__format("UT set to %.4d/%.2d/%.2d  %.2d:%.2d:%.2d to put field on meridian",
                                 y, m, dd, hms[0], hms[1], hms[2]);
    ConfMessage(interp, line.c_str());
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// The largest angle (radians) whose whole degrees an int holds.
constexpr double Conf__maxAngle = 2147483647.0 / 180.0 * 3.141592653589793 * 0.999;

// Requires exactly one argument after the command name and parses it as a finite double.
bool Conf__oneDouble(Tcl_Interp *interp, int argc, const char *argv[], double *v)
{
    if (argc != 2) {
        ConfError(interp, std::string(argv[0]) + ":wrong # args");
        return false;
    }
    return ConfGetFiniteDouble(interp, argv[1], v);
}

// Ra2string ra
int ConfRa2string(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    double ra;
    if (!Conf__oneDouble(interp, argc, argv, &ra)) return TCL_ERROR;
    // The hours must fit an int.
    if (std::fabs(ra) > Conf__maxAngle / 15.0) return ConfError(interp, std::string(argv[0]) + ":value out of range");
    char sign;
    int f[4];
    // Gives hours, minutes, seconds and hundredths of a second. π radians becomes "12 00 00.00".
    slaDr2tf(2, ra, &sign, f);
    ConfResult(interp, Conf__format("%.2d %.2d %.2d.%.2d", f[0], f[1], f[2], f[3]));
    return TCL_OK;
}

// Dec2string dec
int ConfDec2string(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    double dec;
    if (!Conf__oneDouble(interp, argc, argv, &dec)) return TCL_ERROR;
    // The degrees must fit an int.
    if (std::fabs(dec) > Conf__maxAngle) return ConfError(interp, std::string(argv[0]) + ":value out of range");
    char sign;
    int f[4];
    // Gives degrees, arcminutes, arcseconds and tenths, with the sign printed. -0.5 radians
    // becomes "-28 38 52.4".
    slaDr2af(1, dec, &sign, f);
    ConfResult(interp, Conf__format("%c%.2d %.2d %.2d.%.1d", sign, f[0], f[1], f[2], f[3]));
    return TCL_OK;
}

// Mjd2date mjd
int ConfMjd2Date(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    double mjd;
    if (!Conf__oneDouble(interp, argc, argv, &mjd)) return TCL_ERROR;
    int y = 0, m = 0, d = 0, j = 0;
    double frac = 0;
    // Any nonzero status from slaDjcl is reported as an invalid date.
    slaDjcl(mjd, &y, &m, &d, &frac, &j);
    if (j != 0) return ConfError(interp, std::string(argv[0]) + ":Invalid date");
    ConfResult(interp, Conf__format("%.4d/%.2d/%.2d", y, m, d));
    return TCL_OK;
}

// Mjd2time mjd
int ConfMjd2Time(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    double mjd;
    if (!Conf__oneDouble(interp, argc, argv, &mjd)) return TCL_ERROR;
    char sign;
    int f[4];
    // floor keeps the fraction in [0, 1) even for a negative MJD. 51544.75 gives "18:00:00".
    slaDd2tf(0, mjd - std::floor(mjd), &sign, f);
    ConfResult(interp, Conf__format("%.2d:%.2d:%.2d", f[0], f[1], f[2]));
    return TCL_OK;
}

// The four display commands carry their conversion as client data. The others take none.
const ConfCommandDef ObservationCommands[] = {
    {"PlateXtoDispX", PlateDisplay, reinterpret_cast<ClientData>(PLATE_X_TO_DISP)},
    {"PlateYtoDispY", PlateDisplay, reinterpret_cast<ClientData>(PLATE_Y_TO_DISP)},
    {"DispXtoPlateX", PlateDisplay, reinterpret_cast<ClientData>(DISP_X_TO_PLATE)},
    {"DispYtoPlateY", PlateDisplay, reinterpret_cast<ClientData>(DISP_Y_TO_PLATE)},
    {"Mimic", ConfMimic, nullptr},
    {"GetRefPars", ConfGetRefPars, nullptr},
    {"SetRefPars", ConfSetRefPars, nullptr},
    {"GetWavelength", ConfGetWavelength, nullptr},
    {"SetWavelength", ConfSetWavelength, nullptr},
    {"GetTelPars", ConfGetTelPars, nullptr},
    {"SetTelPars", ConfSetTelPars, nullptr},
    {"ParamsChanged", ConfParamsChanged, nullptr},
    {"GetPlate", ConfGetPlate, nullptr},
    {"SetPlate", ConfSetPlate, nullptr},
    {"SetUT", ConfSetUT, nullptr},
    {"NextDay", ConfNextDay, nullptr},
    {"SetUTMeridian", ConfSetUTMeridian, nullptr},
    {"Ra2string", ConfRa2string, nullptr},
    {"Dec2string", ConfDec2string, nullptr},
    {"Mjd2date", ConfMjd2Date, nullptr},
    {"Mjd2time", ConfMjd2Time, nullptr},
};
CONF_REGISTER_COMMANDS(ObservationCommands);

}  // namespace
