// The Condor guide probe (the probe pivots for a guide star, its drawings
// on the mimic, the shadow test of a target) and the Lantern settings.
//
// A probe position is the text "XP YP XS YS" (pivot and guide star, plate
// microns) that CondorGuider produces.  The drawing texts are built in
// bounded buffers and refused, never cut, when they would not fit.
#include "commands.h"

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "field/field.h"
#include "instruments/osprey/condor_guider.h"

namespace {

// Implements the Tcl commands for the Condor guide probe and the Lantern settings, all registered
// through the table at the end. The probe commands parse a "XP YP XS YS" position with Conf__probe
// and check the selected instrument. They then write their outputs into Tcl variables named by the
// caller, and reset the interpreter result only after every write has succeeded. Drawing texts
// build up in BoundedText buffers whose flags are checked once, before any variable is set, so an
// oversized drawing sets nothing. Object data is read from the structure by a 1-based index, with
// one status shared across the reads and checked afterwards.
enum { CONDOR_TEXT_LEN = 400 };

CaskIdType Conf__id(const char *text) { return static_cast<CaskIdType>(ConfLenientInt(text)); }

// Appends to a bounded text; false (text unchanged) when it would not fit.
class BoundedText {
public:
    // vsnprintf writes at used_ into the space still free and returns the length it wanted, not
    // the length it wrote. So a result of n or more means the text was cut. For example, with 390
    // bytes used, 10 are free, and a 12-character piece is refused.
    bool add(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!ok_) return false;
        va_list ap;
        va_start(ap, format);
        const int n = vsnprintf(text_ + used_, sizeof text_ - used_, format, ap);
        va_end(ap);
        if (n < 0 || static_cast<size_t>(n) >= sizeof text_ - used_) {
            // Puts the terminator back at used_ to drop the partial piece. The text then reads
            // exactly as it did before the refused call.
            text_[used_] = '\0';
            ok_ = false;
        } else {
            used_ += static_cast<size_t>(n);
        }
        return ok_;
    }
    bool ok() const { return ok_; }
    const char *c_str() const { return text_; }

private:
    char text_[CONDOR_TEXT_LEN] = "";
    size_t used_ = 0;
    // Once false, the flag never returns to true, so every later add is refused as well. The
    // caller therefore only needs to check ok() once, at the end.
    bool ok_ = true;
};

// Reads "XP YP XS YS": four integers in the 32-bit range (what follows
// them is ignored).  Otherwise an ERROR result and false.
bool Conf__probe(Tcl_Interp *interp, const char *cmd, const char *text, CondorProbe *probe)
{
    // The pointers follow the order of the text. strtol skips leading whitespace, and p moves to
    // end after each number. So "10 -20 30 40x" fills all four parts and the trailing "x" is
    // ignored.
    int32_t *parts[4] = {&probe->xp, &probe->yp, &probe->xs, &probe->ys};
    const char *p = text;
    for (int32_t *part : parts) {
        char *end = nullptr;
        // Cleared first because strtol sets errno only on overflow; a stale value would wrongly
        // reject the text.
        errno = 0;
        const long v = strtol(p, &end, 10);
        // The bounds matter where long is wider than 32 bits. On failure, the parts already read
        // stay written into probe.
        if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
            ConfError(interp, std::string(cmd) + ":probe position \"" + text +
                                  "\" is not four integers XP YP XS YS");
            return false;
        }
        *part = static_cast<int32_t>(v);
        p = end;
    }
    return true;
}

void Conf__undefinedDirection(Tcl_Interp *interp, const char *cmd)
{
    ConfError(interp, std::string(cmd) +
                          ":probe pivot and guide star coincide, the probe has no direction");
}

bool Conf__setVar(Tcl_Interp *interp, const char *name, const char *value)
{
    return Tcl_SetVar(interp, name, value, TCL_LEAVE_ERR_MSG) != nullptr;
}

// The pivot marker and housing box of a probe, in display pixels.
void Conf__pivotBoxes(const CondorProbe &probe, double zoom, BoundedText *marker,
                      BoundedText *housing)
{
    // The marker is a box from x-10 to x+10 display pixels around the converted pivot, so its size
    // does not change with zoom. The housing is offset by its radius in plate microns before
    // conversion, so it scales with zoom.
    const int x = ConfCvtX(nullptr, probe.xp, zoom), y = ConfCvtY(nullptr, probe.yp, zoom);
    marker->add("%d %d %d %d", x - 10, y - 10, x + 10, y + 10);
    const double r = CondorHousingRadius;
    housing->add("%d %d %d %d", ConfCvtX(nullptr, probe.xp - r, zoom),
                 ConfCvtY(nullptr, probe.yp - r, zoom), ConfCvtX(nullptr, probe.xp + r, zoom),
                 ConfCvtY(nullptr, probe.yp + r, zoom));
}

// The first 'count' outline vertices placed for direction t, as display
// pixels "X Y " each.
void Conf__outline(const CondorProbe &probe, double t, double zoom, int count, BoundedText *out)
{
    for (int j = 0; j < count; ++j) {
        double x, y;
        // Each vertex is truncated toward zero to whole microns before it is converted to display
        // pixels.
        CondorPlaceVertex(probe, t, j, &x, &y);
        out->add("%d %d ", ConfCvtX(nullptr, std::trunc(x), zoom),
                 ConfCvtY(nullptr, std::trunc(y), zoom));
    }
}

// CondorDrawGuider and CondorDrawGuiderOutline: probe zoom first second third.
int Conf__draw(Tcl_Interp *interp, int argc, const char *argv[], bool outline)
{
    // argv[0] is the command name and prefixes every error message. argv[3] to argv[5] name the
    // three output variables.
    if (argc != 6) return ConfError(interp, "wrong # args");
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    CondorProbe probe{};
    double zoom = 1.0, t = 0.0;
    if (!Conf__probe(interp, argv[0], argv[1], &probe)) return TCL_ERROR;
    if (!ConfGetFiniteDouble(interp, argv[2], &zoom) || !ConfZoomOk(interp, argv[0], zoom))
        return TCL_ERROR;
    // t is the probe direction in radians. It is undefined when the pivot and the guide star
    // coincide.
    if (!CondorProbeDirection(probe, &t)) {
        Conf__undefinedDirection(interp, argv[0]);
        return TCL_ERROR;
    }
    BoundedText marker, housing, shape;
    Conf__pivotBoxes(probe, zoom, &marker, &housing);
    if (outline) {
        // The half of the housing behind the pivot, as a canvas arc.
        Conf__outline(probe, t, zoom, CONDOR_PROBE_VERTICES - 1, &shape);
        housing.add(" -start %f -extent %d", 270.0 - t * 180.0 / CondorPi, -180);
    } else {
        Conf__outline(probe, t, zoom, CONDOR_PROBE_VERTICES, &shape);
    }
    if (!marker.ok() || !housing.ok() || !shape.ok())
        return ConfError(interp, std::string(argv[0]) + ":drawing text too long");
    // Outline mode swaps the order, giving the shape second and the housing arc third. The plain
    // drawing gives the housing box second and the full shape third.
    const char *second = outline ? shape.c_str() : housing.c_str();
    const char *third = outline ? housing.c_str() : shape.c_str();
    if (!Conf__setVar(interp, argv[3], marker.c_str()) || !Conf__setVar(interp, argv[4], second) ||
        !Conf__setVar(interp, argv[5], third))
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// CondorGuider structId index first second third
int ConfCondorGuider(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 6) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType s = Conf__id(argv[1]);
    // Callers count from 1; the structure arrays count from 0.
    const long i = ConfLenientInt(argv[2]) - 1;
    StatusType status = 0;
    char type = 0;
    ConfArrayGetc(s, "type", i, &type, &status);
    // A target that is not a guide target succeeds with an empty result and leaves all three
    // variables untouched. If reading the type failed, the status falls through to the error
    // branch below.
    if (!status && !GantryIsTargetGuide(inst, type)) {
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    int32_t x = 0, y = 0;
    ConfArrayGeti(s, "x", i, &x, &status);
    ConfArrayGeti(s, "y", i, &y, &status);
    if (status) {
        StatusType flush = 0;
        // The flush gets its own status so that the reported error is still the original read
        // failure.
        WoeFlush(&flush);
        return ConfStatusError(interp, "Error Getting Object Data\n", status, 101);
    }
    int32_t one[2], two[2];
    // Both pivot solutions are returned, each paired with the same guide star position in the "XP
    // YP XS YS" form that the drawing commands read back.
    if (!CondorGuiderPivots(x, y, one, two))
        return ConfError(interp, std::string(argv[0]) +
                                     ":guide star beyond the reach of the probe");
    char first[CONDOR_TEXT_LEN], second[CONDOR_TEXT_LEN];
    snprintf(first, sizeof first, "%d %d %d %d", one[0], one[1], x, y);
    snprintf(second, sizeof second, "%d %d %d %d", two[0], two[1], x, y);
    if (!Conf__setVar(interp, argv[3], first) || !Conf__setVar(interp, argv[4], second) ||
        !Conf__setVar(interp, argv[5], "1"))
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int ConfCondorDrawGuider(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Conf__draw(interp, argc, argv, false);
}

int ConfCondorDrawGuiderOutline(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return Conf__draw(interp, argc, argv, true);
}

// CondorGuideShaddow structId index probe: marks the target disabled when
// the probe shadows it, enabled otherwise.
int ConfCondorGuideShaddow(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) return ConfError(interp, "wrong # args");
    // A busy refusal comes before any parsing, so no data is read or changed.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    CondorProbe probe{};
    if (!Conf__probe(interp, argv[0], argv[3], &probe)) return TCL_ERROR;
    const CaskIdType s = Conf__id(argv[1]);
    const long i = ConfLenientInt(argv[2]) - 1;
    StatusType status = 0;
    int32_t x = 0, y = 0;
    char type = 0;
    ConfArrayGeti(s, "x", i, &x, &status);
    ConfArrayGeti(s, "y", i, &y, &status);
    ConfArrayGetc(s, "type", i, &type, &status);
    bool shadowed = false;
    // The direction is tested only after clean reads; after a failed read, the status error below
    // is reported instead.
    if (!status && !CondorShadowed(probe, x, y, &shadowed)) {
        Conf__undefinedDirection(interp, argv[0]);
        return TCL_ERROR;
    }
    // The new type is derived from the current one, so a target that is no longer shadowed is
    // switched back to its enabled form.
    if (!status)
        ConfArrayPutc(s, "type", i,
                      shadowed ? GantryDisabledTargetType(inst, type)
                               : GantryEnabledTargetType(inst, type),
                      &status);
    if (status) {
        StatusType flush = 0;
        WoeFlush(&flush);
        return ConfStatusError(interp, "Error Getting Object Data\n", status, 101);
    }
    // The result word keeps the spelling used in the command name.
    ConfResult(interp, shadowed ? "shaddowed" : "OK");
    return TCL_OK;
}

// SetLanternData inUse angle scale offset
int ConfSetLanternData(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 5) return ConfError(interp, "wrong # args");
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    int inUse = 0;
    ConfLanternData data;
    if (Tcl_GetInt(interp, argv[1], &inUse) != TCL_OK ||
        !ConfGetFiniteDouble(interp, argv[2], &data.angle) ||
        !ConfGetFiniteDouble(interp, argv[4], &data.offset))
        return TCL_ERROR;
    data.inUse = inUse != 0;
    // Only the exact text "1:1" is kept; any other scale is stored as "1:1.67". The angle and
    // offset must be finite, and any nonzero inUse counts as true.
    snprintf(data.scale, sizeof data.scale, "%s", strcmp(argv[3], "1:1") == 0 ? "1:1" : "1:1.67");
    ConfCSetLanternData(data);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// An angle as "%d" when whole, else "%f".
std::string Conf__angleText(double v)
{
    char text[400];
    // 12.0 prints as "12" and 12.5 as "12.500000". Adding 0.0 turns -0.0 into +0.0.
    if (v == std::trunc(v))
        snprintf(text, sizeof text, "%.0f", v + 0.0);  // no "-0"
    else
        snprintf(text, sizeof text, "%f", v);
    return text;
}

// GetLanternData inUseVar angleVar scaleVar offsetVar
int ConfGetLanternData(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 5) return ConfError(interp, "wrong # args");
    const ConfLanternData data = ConfCGetLanternData();
    if (!Conf__setVar(interp, argv[1], data.inUse ? "1" : "0") ||
        !Conf__setVar(interp, argv[2], Conf__angleText(data.angle).c_str()) ||
        !Conf__setVar(interp, argv[3], data.scale) ||
        !Conf__setVar(interp, argv[4], Conf__angleText(data.offset).c_str()))
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Each entry pairs a Tcl command name with its handler; the third field is nullptr for all six.
const ConfCommandDef CondorCommands[] = {
    {"CondorGuider", ConfCondorGuider, nullptr},
    {"CondorDrawGuider", ConfCondorDrawGuider, nullptr},
    {"CondorDrawGuiderOutline", ConfCondorDrawGuiderOutline, nullptr},
    {"CondorGuideShaddow", ConfCondorGuideShaddow, nullptr},
    {"SetLanternData", ConfSetLanternData, nullptr},
    {"GetLanternData", ConfGetLanternData, nullptr},
};
CONF_REGISTER_COMMANDS(CondorCommands);

}  // namespace
