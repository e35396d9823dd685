// The routines through which the allocation engine reaches the interface
// script while it runs: progress (AllUpdate, AllUpdateBatch) and the
// allocations and deallocations it records (AllocRpt), with the count of
// the script's failures that cancels a run.
//
// Every call is evaluated as a list of words, never as script text: a
// description, a name or a number can hold brackets, braces, quotes or
// dollar signs without any of them being substituted.
#include "commands.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Failed script calls of the running allocation or check (reset by each
// allocation run), and among them the failed AllocRpt calls: allocations
// the engine made that the configuration may not show.
int Conf__gecount = 0;
int Conf__lostReports = 0;

std::string Conf__int(int value) { return std::to_string(value); }

// "%f" of any double, however long its text.
std::string Conf__real(double value)
{
    const int n = snprintf(nullptr, 0, "%f", value);
    if (n <= 0) return "0.000000";
    std::string out(static_cast<size_t>(n) + 1, '\0');
    snprintf(&out[0], out.size(), "%f", value);
    out.resize(static_cast<size_t>(n));
    return out;
}

const char *Conf__list(int guide) { return guide ? "uguide" : "uobj"; }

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

// The answer of a progress procedure: 1 (cancel) exactly when it returned
// "1"; a failed call is counted.
int Conf__progressAnswer(Tcl_Interp *interp, int code, const char *context)
{
    if (code != TCL_OK) return Conf__reportFailure(interp, context);
    return std::string(Tcl_GetStringResult(interp)) == "1";
}

}  // namespace

int ConfCallScript(Tcl_Interp *interp, const std::vector<std::string> &words)
{
    std::vector<Tcl_Obj *> objs;
    objs.reserve(words.size());
    for (const std::string &w : words) {
        Tcl_Obj *o = Tcl_NewStringObj(w.data(), static_cast<int>(w.size()));
        Tcl_IncrRefCount(o);
        objs.push_back(o);
    }
    const int code =
        Tcl_EvalObjv(interp, static_cast<int>(objs.size()), objs.data(), TCL_EVAL_GLOBAL);
    for (Tcl_Obj *o : objs) Tcl_DecrRefCount(o);
    return code;
}

void ConfReportCountersReset()
{
    Conf__gecount = 0;
    Conf__lostReports = 0;
}

int ConfReportFailures() { return Conf__gecount; }

int ConfLostReports() { return Conf__lostReports; }

int ReportRoutine(void *argument, char, const char *description, int, int, int, int32_t,
                  int32_t, double, double percent)
{
    auto *interp = static_cast<Tcl_Interp *>(argument);
    const int code =
        ConfCallScript(interp, {"AllUpdate", description ? description : "", Conf__real(percent)});
    return Conf__progressAnswer(interp, code, "Error when reporting allocation progress");
}

int ReportRoutineBatch(void *argument, char type, const char *description, int pivot, int guide,
                       int target, int32_t, int32_t, double theta, double percent)
{
    auto *interp = static_cast<Tcl_Interp *>(argument);
    const int code = ConfCallScript(
        interp, {"AllUpdateBatch", std::string(1, type), Conf__int(pivot + 1),
                 Conf__int(target + 1), Conf__list(guide), Conf__real(theta),
                 description ? description : "", Conf__real(percent)});
    return Conf__progressAnswer(interp, code, "Error when reporting batch allocation progress");
}

void ConfAllocRpt(void *argument, int allocated, int pivot, int guide, int target, int32_t,
                  int32_t, double theta, StatusType *status)
{
    if (*status) return;
    auto *interp = static_cast<Tcl_Interp *>(argument);
    int code;
    {
        // AllocateFibre and DeallocateFibre are allowed while the script
        // records one of the engine's allocations.
        ConfModeScope reporting(ConfApp.Modes.Reporting);
        code = ConfCallScript(interp, {"AllocRpt", Conf__int(allocated ? 1 : 0),
                                       Conf__int(pivot + 1), Conf__int(target + 1),
                                       Conf__list(guide), Conf__real(theta)});
    }
    if (code == TCL_OK) return;
    ++Conf__lostReports;
    if (Conf__reportFailure(interp, "Error when reporting allocations/deallocations"))
        *status = CONF__RPTERR;
}
