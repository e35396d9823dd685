// The instruments of the harnesses that read field data (field files,
// target tables): the tests' own instrument under the four families' names
// (their type words and header rules differ), with the reports captured
// and the equinox notice kept quiet.
#ifndef FUZZ_INSTRUMENTS_H
#define FUZZ_INSTRUMENTS_H

#include <tcl.h>

#include "../unit/gantry_test_instrument.h"
#include "fuzz_support.h"

struct FuzzInstruments {
    gantry_test::Calls calls;
    gantry_test::InstrumentPtr inst[4];
    FuzzInstruments()
    {
        Tcl_FindExecutable(nullptr);
        // The equinox notice goes to the interpreter's standard output when
        // there is one: none here, so a run stays quiet.
        Tcl_SetStdChannel(nullptr, TCL_STDOUT);
        StatusType s = 0;
        WoeStart(FuzzCapture, nullptr, nullptr, nullptr, &s);
        const char *names[4] = {"Kestrel", "Kestrel-Petrel", "Egret", "Merlin"};
        for (int i = 0; i < 4; ++i) inst[i] = gantry_test::Make(names[i], &calls);
    }
};

#endif
