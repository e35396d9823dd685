// The program's commands in one batch-mode interpreter for the whole test
// binary, with the instruments prepared: Initialise points the report
// routines at it.  Information lines and error reports are dropped.
#ifndef TESTS_UNIT_PROGRAM_TEST_UTIL_H
#define TESTS_UNIT_PROGRAM_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdio>

#include <tcl.h>

#include "commands/commands.h"

inline Tcl_Interp *TestProgram()
{
    static Tcl_Interp *interp = nullptr;
    if (interp) return interp;
    ConfApp.Modes.batchMode = 1;
    snprintf(ConfApp.ExecutableDir, sizeof ConfApp.ExecutableDir, "%s/", CONFIGURE_BINARY_DIR);
    InstrumentBuildAll();
    interp = Tcl_CreateInterp();
    EXPECT_EQ(ConfAddCommands(interp), TCL_OK) << Tcl_GetStringResult(interp);
    Tcl_Eval(interp, "proc MsgOut {t} {}; proc WoeOut {args} {}");
    return interp;
}

#endif
