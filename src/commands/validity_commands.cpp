// conf::ValidityWindow: the validity window of a configuration in time as a
// Tcl dict (validity.cpp computes it).
#include <cmath>
#include <cstdio>
#include <string>

#include "commands/commands.h"
#include "commands/validity.h"

namespace {

// The fibres whose offsets the result lists for plotting.
const size_t WORST_SHOWN = 5;

Tcl_Obj *Validity__number(const char *format, double v)
{
    char text[64];
    snprintf(text, sizeof text, format, v);
    return Tcl_NewStringObj(text, -1);
}

// An offset in microns; empty where the target could not be converted.
Tcl_Obj *Validity__offset(double v)
{
    return std::isfinite(v) ? Validity__number("%.3f", v) : Tcl_NewObj();
}

// {pivot N minutes M offset Z} or {pivot N minutes M reason TEXT}; empty
// when the window reached the range's end.
Tcl_Obj *Validity__edge(const ConfValidityEdge &e)
{
    Tcl_Obj *d = Tcl_NewDictObj();
    if (!e.pivot) return d;
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("pivot", -1), Tcl_NewIntObj(e.pivot));
    Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("minutes", -1), Validity__number("%g", e.minutes));
    if (e.reason.empty())
        Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("offset", -1), Validity__offset(e.offset));
    else
        Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj("reason", -1),
                       Tcl_NewStringObj(e.reason.c_str(), -1));
    return d;
}

Tcl_Obj *Validity__result(const ConfValidityWindow &w, double tolerance)
{
    Tcl_Obj *d = Tcl_NewDictObj();
    auto put = [&](const char *key, Tcl_Obj *value) {
        Tcl_DictObjPut(nullptr, d, Tcl_NewStringObj(key, -1), value);
    };
    put("configured", Tcl_NewDoubleObj(w.configured));
    put("tolerance", Validity__number("%g", tolerance));
    put("before", w.valid ? Validity__number("%g", w.steps[w.first]) : Tcl_NewObj());
    put("after", w.valid ? Validity__number("%g", w.steps[w.last]) : Tcl_NewObj());
    put("worstBefore", Validity__edge(w.before));
    put("worstAfter", Validity__edge(w.after));
    Tcl_Obj *steps = Tcl_NewListObj(0, nullptr);
    for (double m : w.steps) Tcl_ListObjAppendElement(nullptr, steps, Validity__number("%g", m));
    put("steps", steps);
    Tcl_Obj *worst = Tcl_NewListObj(0, nullptr);
    for (size_t f : ConfValidityWorst(w, WORST_SHOWN)) {
        Tcl_Obj *offsets = Tcl_NewListObj(0, nullptr);
        for (size_t k = 0; k < w.steps.size(); ++k)
            Tcl_ListObjAppendElement(nullptr, offsets, Validity__offset(w.offset(f, k)));
        Tcl_ListObjAppendElement(nullptr, worst, Tcl_NewIntObj(w.pivots[f]));
        Tcl_ListObjAppendElement(nullptr, worst, offsets);
    }
    put("worst", worst);
    return d;
}

// The options of the command: each a finite number of at least 'low'
// (above it when 'above'), at most 'high'.
struct ValidityOption {
    const char *name;
    double ConfValidityOptions::*field;
    double low, high;
    bool above;
    const char *unit;
};
const ValidityOption Options[] = {
    {"-tolerance", &ConfValidityOptions::tolerance, 0.0, 1e9, false, "microns"},
    {"-range", &ConfValidityOptions::range, 0.0, CONF_VALIDITY_MAX_RANGE, false, "minutes"},
    {"-step", &ConfValidityOptions::step, 0.0, CONF_VALIDITY_MAX_RANGE, true, "minutes"},
};

int Validity__options(Tcl_Interp *interp, const char *cmd, int argc, const char *argv[],
                      ConfValidityOptions *o)
{
    for (int i = 0; i < argc; i += 2) {
        const ValidityOption *opt = nullptr;
        for (const ValidityOption &c : Options)
            if (std::string(argv[i]) == c.name) opt = &c;
        if (!opt)
            return ConfError(interp, std::string(cmd) + ": unknown option \"" + argv[i] +
                                         "\": must be -tolerance, -range or -step");
        if (i + 1 >= argc)
            return ConfError(interp, std::string(cmd) + ": option \"" + argv[i] + "\" needs a value");
        double v = 0;
        const bool number = Tcl_GetDouble(nullptr, argv[i + 1], &v) == TCL_OK && std::isfinite(v);
        if (!number || v < opt->low || (opt->above && v == opt->low) || v > opt->high) {
            char limits[160];
            snprintf(limits, sizeof limits, "a number of %s %s %g and at most %g", opt->unit,
                     opt->above ? "above" : "from", opt->low, opt->high);
            return ConfError(interp, std::string(cmd) + ": " + opt->name + " \"" + argv[i + 1] +
                                         "\" must be " + limits);
        }
        o->*(opt->field) = v;
    }
    const double steps = 2.0 * std::floor(o->range / o->step * (1 + 1e-12)) + 1.0;
    if (steps > CONF_VALIDITY_MAX_STEPS) {
        char text[200];
        snprintf(text, sizeof text,
                 "%s: -range %g with -step %g gives %.0f steps, more than %d", cmd, o->range,
                 o->step, steps, static_cast<int>(CONF_VALIDITY_MAX_STEPS));
        return ConfError(interp, text);
    }
    return TCL_OK;
}

// conf::ValidityWindow configId ?-tolerance microns? ?-range minutes?
//     ?-step minutes?
// The dict: configured (MJD), tolerance, before and after (minutes to the
// window's edges; empty when not within tolerance at the configured time),
// worstBefore and worstAfter (the worst fibre at the first step beyond each
// edge, or empty), steps (minutes), worst (pivot -> offsets per step).
// Not one of the program's published commands, hence its namespace.
int ConfValidityWindowCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc < 2 || argc % 2 != 0)
        return ConfError(interp, std::string("wrong # args: should be \"") + argv[0] +
                                     " configId ?-tolerance microns? ?-range minutes? ?-step minutes?\"");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    ConfValidityOptions options;
    if (Validity__options(interp, argv[0], argc - 2, argv + 2, &options) != TCL_OK) return TCL_ERROR;
    ConfValidityWindow window;
    StatusType status = 0;
    {
        WoeLevel level;
        ConfValidity(inst, static_cast<CaskIdType>(ConfLenientInt(argv[1])), options, &window,
                     &status);
        StatusType annul = status;
        if (annul) WoeAnnul(&annul);
    }
    if (status) return ConfStatusError(interp, (std::string(argv[0]) + ": configuration \"" +
                                                argv[1] + "\" cannot be read: ").c_str(),
                                       status, 201);
    if (window.pivots.empty())
        return ConfError(interp, std::string(argv[0]) + ": configuration " + argv[1] +
                                     " has no allocated fibre");
    Tcl_SetObjResult(interp, Validity__result(window, options.tolerance));
    return TCL_OK;
}

const ConfCommandDef ValidityCommands[] = {
    {"conf::ValidityWindow", ConfValidityWindowCmd, nullptr},
};
CONF_REGISTER_COMMANDS(ValidityCommands);

}  // namespace
