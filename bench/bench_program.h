// The program's commands in a batch-mode interpreter for benchmarks, with
// the instruments prepared as main prepares them and the script's call-backs
// (MsgOut, WoeOut, AllUpdate) doing nothing.  Made once per process.
#ifndef BENCH_BENCH_PROGRAM_H
#define BENCH_BENCH_PROGRAM_H

#include <cstdio>

#include <tcl.h>

#include "commands/commands.h"

inline Tcl_Interp *BenchProgram()
{
    static Tcl_Interp *interp = nullptr;
    if (interp) return interp;
    MessRegisterSystemFacilities();
    Tcl_FindExecutable(nullptr);
    ConfApp.Modes.batchMode = 1;
    snprintf(ConfApp.ExecutableDir, sizeof ConfApp.ExecutableDir, "%s", CONFIGURE_BINARY_DIR);
    InstrumentBuildAll();
    interp = Tcl_CreateInterp();
    ConfAddCommands(interp);
    Tcl_Eval(interp, "proc MsgOut {t} {}; proc WoeOut {args} {}; proc AllUpdate {t p} {return 0}");
    return interp;
}

#endif
