// Helpers shared by the command handlers: the selected-instrument check,
// lenient integer reading and status results.
#include "commands.h"

#include <climits>

#include <cctype>
#include <cmath>
#include <vector>

GantryType ConfSelected(Tcl_Interp *interp, const char *cmd)
{
    // Both the entry and its Info must be set; the handle itself is returned, so callers can test
    // it as a truth value.
    if (ConfApp.Sel.Instrument && ConfApp.Sel.Instrument->Info) return ConfApp.Sel.Instrument->Info;
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, cmd, ":Zevoriviv not yet initialised", static_cast<char *>(nullptr));
    return nullptr;
}

bool ConfRefuseWhenBusy(Tcl_Interp *interp, const char *cmd)
{
    if (!ConfApp.Modes.Busy) return false;
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, cmd, ":Not possible while an allocation or check is running",
                     static_cast<char *>(nullptr));
    return true;
}

// The entry is dereferenced without a check, so a selection must exist.
const InstrumentRecord &ConfRecord() { return *ConfApp.Sel.Instrument->record; }

int ConfUserPlate(unsigned field)
{
    // Plate indexes start at 0: field 2 with firstPlate 1 gives 3, and with no instrument the
    // index is returned unchanged.
    return static_cast<int>(field) + (ConfApp.Sel.Instrument ? ConfRecord().firstPlate : 0);
}

void ConfResult(Tcl_Interp *interp, const std::string &text)
{
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.c_str(), static_cast<int>(text.size())));
}

int ConfError(Tcl_Interp *interp, const std::string &text)
{
    ConfResult(interp, text);
    return TCL_ERROR;
}

bool ConfGetFiniteDouble(Tcl_Interp *interp, const char *text, double *value)
{
    double v = 0.0;
    // On failure Tcl_GetDouble has already left its own message as the result.
    if (Tcl_GetDouble(interp, text, &v) != TCL_OK) return false;
    if (!std::isfinite(v)) {
        ConfError(interp, std::string("expected a finite number but got \"") + text + "\"");
        return false;
    }
    *value = v;
    return true;
}

// For example, "  -12ab" gives -12 and "x" gives 0.
long ConfLenientInt(const char *text)
{
    if (!text) return 0;
    while (isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
        // Once the value passes 214748363, any further digits are ignored, so the result never
        // goes past 2147483639 in either sign.
        if (value > (0x7FFFFFFFL - 9) / 10) break;  // stays within 32 bits
        value = value * 10 + (*text - '0');
    }
    return negative ? -value : value;
}

int ConfStatusError(Tcl_Interp *interp, const char *prefix, StatusType status, int msgLen)
{
    // The buffer holds at least two characters, however small msgLen is.
    std::vector<char> msg(static_cast<size_t>(msgLen > 1 ? msgLen : 2));
    MessGetMsg(status, 0, static_cast<int>(msg.size()), msg.data());
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, prefix, msg.data(), static_cast<char *>(nullptr));
    return TCL_ERROR;
}

// ---------------------------------------------------------------------------
// Plate microns to display pixels and back, at a zoom (the plate centre is
// drawn at (MimicCircleOffset, MimicCircleOffset); display y grows down).

double ConfDisplayScale()
{
    GantryType inst = ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr;
    uint32_t incPark = inst ? GantryGetFieldRadiusIncPark(inst) : 0;
    // Display pixels per plate micron: for example, a 400-pixel circle over a 200000-micron radius
    // gives 0.002. The scale is 0 with no instrument or a zero radius.
    return incPark ? static_cast<double>(ConfApp.Display.MimicCircleRadius) / incPark : 0.0;
}

double ConfPlateToDisp(bool yAxis, double microns, double zoom)
{
    const double s = ConfDisplayScale(), off = ConfApp.Display.MimicCircleOffset;
    // The y scale is negated because display y grows downward. The 0.5 makes the later truncation
    // round: x at 1000 microns, offset 400, zoom 1 gives 402.5, which becomes 402.
    return ((yAxis ? -s : s) * microns + off) * zoom + 0.5;
}

double ConfDispToPlate(bool yAxis, double pixels, double zoom)
{
    const double s = ConfDisplayScale(), off = ConfApp.Display.MimicCircleOffset;
    // The inverse of ConfPlateToDisp, with the same y negation and 0.5 added.
    return (yAxis ? (off - pixels / zoom) : (pixels / zoom - off)) / s + 0.5;
}

bool ConfZoomOk(Tcl_Interp *interp, const char *cmd, double zoom)
{
    GantryType inst = ConfApp.Sel.Instrument ? ConfApp.Sel.Instrument->Info : nullptr;
    const double edge = 2.0 * (inst ? GantryGetFieldRadiusIncPark(inst) : 0);
    bool ok = std::isfinite(zoom);
    // Checks both ends of both axes at twice the radius; any result that is not finite or reaches
    // 2147483647 in size refuses the zoom.
    for (double microns : {-edge, edge})
        for (bool yAxis : {false, true}) {
            const double r = ConfPlateToDisp(yAxis, microns, zoom);
            ok = ok && std::isfinite(r) && std::fabs(r) < 2147483647.0;
        }
    if (!ok) ConfError(interp, std::string(cmd) + ":zoom out of range");
    return ok;
}

// Truncated toward zero and held to the int range, so that a position far
// off the plate can never overflow the conversion.
static int Conf__toDisplay(double r)
{
    // The negated comparison also sends NaN to INT_MIN.
    if (!(r > -2147483648.0)) return INT_MIN;  // NaN too
    if (r >= 2147483647.0) return INT_MAX;
    return static_cast<int>(std::trunc(r));
}

int ConfCvtX(void *, double microns, double zoom)
{
    return Conf__toDisplay(ConfPlateToDisp(false, microns, zoom));
}

int ConfCvtY(void *, double microns, double zoom)
{
    return Conf__toDisplay(ConfPlateToDisp(true, microns, zoom));
}
