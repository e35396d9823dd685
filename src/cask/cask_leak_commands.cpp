// LeakPrep and LeakCheck: probes that let a script check that a piece of
// work gives back every Cask identifier it takes.
#include <cstdio>
#include <cstring>
#include <string>

#include "cask/cask_commands_internal.h"

namespace {

// The probe: a new Arg structure is made and deleted again (so a failing
// Cask shows up as -1).  The value is the number of identifiers in use while
// the probe's own structure holds one.  While identifiers are handed out
// densely from 1 this equals the identifier the probe received; unlike that
// identifier it also counts correctly after identifiers below the highest
// were released and handed out again.
long Conf__leakProbe()
{
    StatusType status = 0;
    CaskIdType id = 0;
    ArgNew(&id, &status);
    if (status) return -1;
    long inUse = static_cast<long>(CaskLiveIds());
    ArgDelete(id, &status);
    return status ? -1 : inUse;
}

}  // namespace

// LeakPrep
//  The current probe value, or -1 when the probe fails.
int TclLeakPrep(ClientData, Tcl_Interp *interp, int, const char *[])
{
    char text[32];
    snprintf(text, sizeof text, "%ld", Conf__leakProbe());
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

// LeakCheck routine origValue allowance
//  Probes again and writes on standard error how many identifiers more than
//  allowance are held since LeakPrep returned origValue.
int TclLeakCheck(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(
                                     (std::string(argv[0]) + ":Wrong number of arguments").c_str(), -1));
        return TCL_ERROR;
    }
    int orig = 0, allowance = 0;
    if (Tcl_GetInt(interp, argv[2], &orig) != TCL_OK) return TCL_ERROR;
    if (Tcl_GetInt(interp, argv[3], &allowance) != TCL_OK) return TCL_ERROR;
    const char *routine = argv[1];
    long now = Conf__leakProbe();
    if (now == -1 || orig == -1) {
        fprintf(stderr, "%s:Error checking for CASK leak\n", routine);
    } else {
        long leaked = now - allowance - orig;
        if (leaked != 0)
            fprintf(stderr, "### %s:Leaked %ld Cask id's\a\n", routine, leaked);
        else
            fprintf(stderr, "### %s:Leaked NO Cask id's\n", routine);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}
