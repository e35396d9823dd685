// The commands that drive the allocation engine: the validity check of a
// configuration and the engine's and method's parameters, with the progress
// routine that turns the engine's reports into calls of the script's
// AllUpdate procedure.
#include "commands.h"

#include <climits>
#include <cstdio>
#include <string>

#include "alloc/alloc.h"

namespace {

// Failed script calls of the running allocation or check (reset by each
// allocation run).
int Conf__gecount = 0;
constexpr int CONF_MAX_REPORT_ERRORS = 10;

// A failed progress or allocation report call: counted, shown as a
// background error while there are few, and after the tenth the run is
// cancelled.  Returns 1 to cancel.
int Conf__reportFailure(Tcl_Interp *interp, const char *context)
{
    if (Conf__gecount <= CONF_MAX_REPORT_ERRORS) {
        char info[120];
        snprintf(info, sizeof info, "\n(%s (%d))", context, Conf__gecount + 1);
        Tcl_AddErrorInfo(interp, info);
        Tcl_BackgroundError(interp);
    }
    if (++Conf__gecount == CONF_MAX_REPORT_ERRORS) {
        StatusType local = 0;
        WoeRep(WOE_M_BELL, &local, "Allocation Aborted due to too many (%d) errors",
               CONF_MAX_REPORT_ERRORS);
        return 1;
    }
    return 0;
}

// The engine's report function for the interactive runs and the checks:
// AllUpdate "description" percent.  The description goes as one word, so
// no text of the engine can be read as script.
int ReportRoutine(void *argument, char, const char *description, int, int, int, int32_t,
                  int32_t, double, double percent)
{
    auto *interp = static_cast<Tcl_Interp *>(argument);
    char pct[64];
    snprintf(pct, sizeof pct, "%f", percent);
    Tcl_Obj *words[3] = {Tcl_NewStringObj("AllUpdate", -1), Tcl_NewStringObj(description, -1),
                         Tcl_NewStringObj(pct, -1)};
    for (Tcl_Obj *w : words) Tcl_IncrRefCount(w);
    const int code = Tcl_EvalObjv(interp, 3, words, TCL_EVAL_GLOBAL);
    for (Tcl_Obj *w : words) Tcl_DecrRefCount(w);
    if (code != TCL_OK)
        return Conf__reportFailure(interp, "Error when reporting allocation progress");
    return std::string(Tcl_GetStringResult(interp)) == "1";
}

CaskIdType Conf__config(const char *text) { return static_cast<CaskIdType>(ConfLenientInt(text)); }

// Marks the program busy while an allocation or check runs: its progress
// procedure may let the interface run commands meanwhile.
struct Conf__Busy {
    Conf__Busy() { ++ConfApp.Modes.Busy; }
    ~Conf__Busy() { --ConfApp.Modes.Busy; }
    Conf__Busy(const Conf__Busy &) = delete;
    Conf__Busy &operator=(const Conf__Busy &) = delete;
};

// The check of DoCheck and DoCheck1: "OK", or "Error" once the faults have
// been delivered to the script.
int Conf__check(Tcl_Interp *interp, CaskIdType config, int tolerances)
{
    Conf__Busy busy;
    StatusType status = 0;
    ConfigSetTargets(nullptr, config, static_cast<int>(ConfApp.Sel.CurrentField), ReportRoutine,
                     interp, &status);
    ConfigFieldCheck(ReportRoutine, interp, tolerances, &status);
    if (status) {
        WoeFlush(&status);
        ConfResult(interp, "Error");
    } else {
        ConfResult(interp, "OK");
    }
    return TCL_OK;
}

// DoCheck configuration ?tolerances?
int ConfDoCheck(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc < 2 || argc > 3) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    const int tolerances = argc == 3 ? ConfLenientInt(argv[2]) != 0 : 1;
    return Conf__check(interp, Conf__config(argv[1]), tolerances);
}

// DoCheck1 configuration
int ConfDoCheck1(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    return Conf__check(interp, Conf__config(argv[1]), 1);
}

// NumberParameters
int ConfNumberParameters(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 1) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    ConfResult(interp, std::to_string(ConfigNumberParameters()));
    return TCL_OK;
}

// ParameterDetails number nameVar typeVar lowVar highVar countVar valuesVar
int ConfParameterDetails(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 8) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    const long n = ConfLenientInt(argv[1]);
    const char *name = nullptr;
    char type = 0;
    double limits[2] = {0, 0};
    int count = 0;
    const char *const *values = nullptr;
    StatusType status = 0;
    ConfigParameterDetails(n < INT_MIN || n > INT_MAX ? 0 : static_cast<int>(n), &name, &type,
                           limits, &count, &values, &status);
    if (status)
        return ConfError(interp, std::string("Error Getting Parameter ") + argv[1] + " Details");
    char typeText[2] = {type, '\0'};
    char lo[64], hi[64], countText[32];
    if (type == 'I') {
        snprintf(lo, sizeof lo, "%d", static_cast<int>(limits[0]));
        snprintf(hi, sizeof hi, "%d", static_cast<int>(limits[1]));
    } else {
        snprintf(lo, sizeof lo, "%f", limits[0]);
        snprintf(hi, sizeof hi, "%f", limits[1]);
    }
    snprintf(countText, sizeof countText, "%d", count);
    const int flags = TCL_LEAVE_ERR_MSG;
    if (!Tcl_SetVar(interp, argv[2], name ? name : "", flags) ||
        !Tcl_SetVar(interp, argv[3], typeText, flags) || !Tcl_SetVar(interp, argv[4], lo, flags) ||
        !Tcl_SetVar(interp, argv[5], hi, flags) || !Tcl_SetVar(interp, argv[6], countText, flags))
        return TCL_ERROR;
    Tcl_UnsetVar(interp, argv[7], 0);
    if (count <= 0 || !values) {
        if (!Tcl_SetVar(interp, argv[7], countText, flags)) return TCL_ERROR;
    } else {
        for (int i = 0; i < count; ++i)
            if (!Tcl_SetVar(interp, argv[7], values[i] ? values[i] : "",
                            flags | TCL_APPEND_VALUE | TCL_LIST_ELEMENT))
                return TCL_ERROR;
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetParameter name value
int ConfSetParameter(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 3) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    StatusType status = 0;
    ConfigSetParameter(argv[1], argv[2], &status);
    if (status)
        return ConfError(interp, std::string("Error Setting Parameter ") + argv[1] + " to value " +
                                     argv[2]);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// GetParameter name
int ConfGetParameter(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    char value[100] = "";
    StatusType status = 0;
    ConfigGetParameter(argv[1], value, sizeof value, &status);
    if (status) return ConfError(interp, std::string("Error Getting Parameter ") + argv[1]);
    ConfResult(interp, value);
    return TCL_OK;
}

const ConfCommandDef AllocCommands[] = {
    {"DoCheck", ConfDoCheck, nullptr},
    {"DoCheck1", ConfDoCheck1, nullptr},
    {"NumberParameters", ConfNumberParameters, nullptr},
    {"ParameterDetails", ConfParameterDetails, nullptr},
    {"SetParameter", ConfSetParameter, nullptr},
    {"GetParameter", ConfGetParameter, nullptr},
};
CONF_REGISTER_COMMANDS(AllocCommands);

}  // namespace
