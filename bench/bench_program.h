// The program's commands in one batch-mode interpreter for a benchmark
// binary, with the instruments prepared as main prepares them; information
// lines and error reports are dropped.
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
    Tcl_Eval(interp, "proc MsgOut {t} {}; proc WoeOut {args} {}");
    return interp;
}

#endif
