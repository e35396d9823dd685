// The commands that drive the allocation engine: the automatic allocation
// of a configuration, its validity check and the engine's and method's
// parameters.  The report routines they give the engine are in
// alloc_reports.cpp.
#include "commands.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "alloc/alloc.h"

namespace {

CaskIdType Conf__config(const char *text) { return static_cast<CaskIdType>(ConfLenientInt(text)); }

// The validity check of a configuration with progress through 'report':
// true when it is valid; otherwise false once the faults have been
// delivered to the script.
// The validity check with its faults left on the report stack: the status
// of the check (0 when valid).
StatusType Conf__runCheck(Tcl_Interp *interp, CaskIdType config, int tolerances,
                          CONFIG_ReportFunction report)
{
    // Busy while it runs: its progress procedure may let the interface run
    // commands meanwhile.
    ConfModeScope busy(ConfApp.Modes.Busy);
    StatusType status = 0;
    ConfigSetTargets(nullptr, config, static_cast<int>(ConfApp.Sel.CurrentField), report, interp,
                     &status);
    ConfigFieldCheck(report, interp, tolerances, &status);
    return status;
}

bool Conf__valid(Tcl_Interp *interp, CaskIdType config, int tolerances,
                 CONFIG_ReportFunction report)
{
    StatusType status = Conf__runCheck(interp, config, tolerances, report);
    if (!status) return true;
    WoeFlush(&status);
    return false;
}

void Conf__appendFault(void *list, const char *text)
{
    Tcl_ListObjAppendElement(nullptr, static_cast<Tcl_Obj *>(list), Tcl_NewStringObj(text, -1));
}

// The check of DoCheck and DoCheck1: "OK", or "Error" once the faults have
// been delivered to the script.
int Conf__check(Tcl_Interp *interp, CaskIdType config, int tolerances)
{
    ConfResult(interp, Conf__valid(interp, config, tolerances, ReportRoutine) ? "OK" : "Error");
    return TCL_OK;
}

// Runs the current method on the configuration for the current plate: the
// fibre types in use and the sky requests of the fibre statistics go to
// the engine, and each allocation it records to the script's AllocRpt.
void Conf__allocate(Tcl_Interp *interp, CaskIdType config, CONFIG_ReportFunction report,
                    StatusType *status)
{
    // Busy while it runs: its progress procedure may let the interface run
    // commands meanwhile.
    ConfModeScope busy(ConfApp.Modes.Busy);
    const ConfSelection &sel = ConfApp.Sel;
    ConfigSetTargets(nullptr, config, static_cast<int>(sel.CurrentField), report, interp, status);
    for (size_t i = 0; i < sel.UseFibreType.size(); ++i)
        ConfigSetSpecPivotsFlag(static_cast<int>(i), sel.UseFibreType[i], status);
    ConfigSetSky(-1, -1, status);
    for (size_t i = 0; i < sel.FibreTypeStats.size(); ++i)
        if (sel.FibreTypeStats[i].FibreSkyCount >= 0)
            ConfigSetSky(static_cast<int>(i), sel.FibreTypeStats[i].FibreSkyCount, status);
    ConfReportCountersReset();
    ConfigAllocate(report, interp, ConfAllocRpt, interp, status);
}

// Allocations (or deallocations) the engine made that the script failed to
// record.
std::string Conf__lostText(int lost)
{
    return std::to_string(lost) +
           " allocation report(s) failed: the configuration may not show every allocation";
}

// A run that failed, or whose script failed too often: the reports go to
// the script under one heading and the result is empty.
int Conf__allocationFailed(Tcl_Interp *interp, StatusType status, int lost)
{
    char message[200] = "";
    if (status) MessGetMsg(status, 0, sizeof message, message);
    StatusType reporting = status;
    WoeRep(WOE_M_BELL, &reporting, "Error Performing Allocation:-");
    if (status) WoeRep(WOE_M_NOFMT, &reporting, message);
    if (lost) WoeRep(WOE_M_NOFMT, &reporting, Conf__lostText(lost).c_str());
    WoeFlush(&reporting);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// DoAllocation configId
// DoAllocationBatch configId      (client data non-null)
int ConfDoAllocation(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    const CONFIG_ReportFunction report = clientData ? ReportRoutineBatch : ReportRoutine;
    const CaskIdType config = Conf__config(argv[1]);
    char line[64];
    snprintf(line, sizeof line, "Doing allocation for field %d",
             ConfUserPlate(ConfApp.Sel.CurrentField));
    ConfMessage(interp, line);

    StatusType status = 0;
    const int pendingBefore = WoeCount();
    Conf__allocate(interp, config, report, &status);
    const int lost = ConfLostReports();
    if (status || ConfReportFailures() >= CONF_MAX_REPORT_ERRORS) return Conf__allocationFailed(interp, status, lost);

    // What the method reported on the way of a run that succeeded (an
    // import's unknown target or unreadable table) is delivered now, not
    // left to come out with some later command's error.
    if (WoeCount() > pendingBefore) {
        StatusType pending = 0;
        WoeFlush(&pending);
    }
    const int code = ConfMakeSkyvalsResult(interp, argv[1]);
    if (code != TCL_OK || !lost) return code;
    // The script failed to record some of the engine's allocations: what
    // the configuration now shows is checked, and the result says so.
    const std::string text = Conf__lostText(lost);
    StatusType reporting = 0;
    WoeRep(WOE_M_NOFMT | WOE_M_BELL, &reporting, text.c_str());
    WoeFlush(&reporting);
    const bool valid = Conf__valid(interp, config, 1, report);
    ConfResult(interp, text + "\nConfiguration check: " + (valid ? "OK" : "Error"));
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

// conf::CheckFaults configuration
// The check of DoCheck1 with its faults as the result, one element per
// report and each whole (the message pane joins reports and cuts a long
// text): empty when the configuration is valid.  A check that fails
// without a report (a cancel) gives the status's message.  Not one of the
// program's published commands, hence its namespace.
int ConfCheckFaults(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    // Reports made before the check are not its faults: they go out now.
    StatusType earlier = 0;
    WoeFlush(&earlier);
    const StatusType status = Conf__runCheck(interp, Conf__config(argv[1]), 1, ReportRoutine);
    Tcl_Obj *faults = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(faults);
    WoeTake(Conf__appendFault, faults);
    int n = 0;
    Tcl_ListObjLength(nullptr, faults, &n);
    if (status && n == 0) {
        char message[200] = "";
        MessGetMsg(status, 0, sizeof message, message);
        Conf__appendFault(faults, message);
    }
    Tcl_SetObjResult(interp, faults);
    Tcl_DecrRefCount(faults);
    return TCL_OK;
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

// conf::AllocationQuality ?-priorities?: "placed best": the program targets
// the last automatic allocation of the current plate placed, and the most
// that any assignment of fibres could place were there no collisions (-1
// when the method has not run since the instrument was selected).  With
// -priorities, a list of {priority placed best} for each priority of the
// program targets, highest first, each counting the targets of that
// priority or higher.  Ask it right after the allocation: a check sets the
// engine's targets afresh.  Not one of the program's published commands,
// hence its namespace.
int ConfAllocationQuality(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    const bool byPriority = argc == 2 && std::strcmp(argv[1], "-priorities") == 0;
    if (argc != 1 && !byPriority) return ConfWrongArgs(interp, argv[0]);
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    const int best = ConfigMethodCollisionBlindBest();
    // Program targets placed, by priority.
    std::map<int, int, std::greater<int>> placedAt;
    int placed = 0;
    if (info && best >= 0) {
        // Priority 100 marks a target off the usable plate: no priority of
        // the field's.
        for (int j = 0; j < info->NumberTargets; ++j)
            if (ConfigIsProgramTarget(info, j) && info->TargetInfo[j].Priority != 100)
                placedAt.emplace(info->TargetInfo[j].Priority, 0);
        for (int i = 0; i < info->NumberPivots; ++i) {
            const CONFIG_AllocInfo &a = info->AllocInfo[i];
            if (a.State == CONFIG_ALLOCATED && a.TargetIndex >= 0 &&
                a.TargetIndex < info->NumberTargets && ConfigIsProgramTarget(info, a.TargetIndex)) {
                ++placed;
                auto at = placedAt.find(info->TargetInfo[a.TargetIndex].Priority);
                if (at != placedAt.end()) ++at->second;
            }
        }
    }
    if (!byPriority) {
        ConfResult(interp, std::to_string(placed) + " " + std::to_string(best));
        return TCL_OK;
    }
    std::string out;
    int atLeast = 0;
    for (const auto &[priority, n] : placedAt) {
        atLeast += n;
        out += "{" + std::to_string(priority) + " " + std::to_string(atLeast) + " " +
               std::to_string(ConfigMethodCollisionBlindBest(priority)) + "} ";
    }
    if (!out.empty()) out.pop_back();
    ConfResult(interp, out);
    return TCL_OK;
}

const ConfCommandDef AllocCommands[] = {
    {"DoAllocation", ConfDoAllocation, nullptr},
    {"DoAllocationBatch", ConfDoAllocation, reinterpret_cast<ClientData>(1)},
    {"DoCheck", ConfDoCheck, nullptr},
    {"DoCheck1", ConfDoCheck1, nullptr},
    {"conf::CheckFaults", ConfCheckFaults, nullptr},
    {"NumberParameters", ConfNumberParameters, nullptr},
    {"ParameterDetails", ConfParameterDetails, nullptr},
    {"SetParameter", ConfSetParameter, nullptr},
    {"GetParameter", ConfGetParameter, nullptr},
    {"conf::AllocationQuality", ConfAllocationQuality, nullptr},
};
CONF_REGISTER_COMMANDS(AllocCommands);

}  // namespace
