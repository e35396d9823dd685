// The program's commands in a batch-mode interpreter for benchmarks, with
// the instruments prepared as main prepares them and the script's call-backs
// (MsgOut, WoeOut, AllUpdate) doing nothing.  Made once per process.
#ifndef BENCH_BENCH_PROGRAM_H
#define BENCH_BENCH_PROGRAM_H

#include <cmath>
#include <cstdio>
#include <string>

#include <tcl.h>

#include "commands/commands.h"
#include "field/field.h"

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

// A field of program objects on a square grid of 10 arcseconds about the
// centre (10h30m, -30 degrees), each with its own name, written to
// /tmp/PREFIX_TARGETS.fld; returns the path.
inline std::string BenchGridField(const char *prefix, int targets)
{
    std::string path = std::string("/tmp/") + prefix + "_" + std::to_string(targets) + ".fld";
    FILE *f = fopen(path.c_str(), "w");
    fprintf(f, "LABEL Allocation benchmark\nUTDATE 2027 3 21\nEQUINOX J2000\nCENTRE 10 30 0 -30 0 0\n");
    const int side = 200;
    for (int i = 0; i < targets; ++i) {
        const int row = i / side - side / 2, col = i % side - side / 2;
        // 10 arcseconds of RA at -30 degrees is 0.77 seconds of time.
        const double ra = (10 * 60 + 30) * 60 + col * 0.77;  // seconds of time
        const double dec = 30 * 3600 + row * 10.0;           // arcseconds south
        fprintf(f, "grid%05d %d %d %.3f -%d %d %.2f P 5 18.0 1 grid\n", i, int(ra / 3600),
                int(std::fmod(ra, 3600) / 60), std::fmod(ra, 60.0), int(dec / 3600),
                int(std::fmod(dec, 3600) / 60), std::fmod(dec, 60.0));
    }
    fclose(f);
    return path;
}

// A field file parsed and built into a configuration structure, as
// ConvertAscii does it (no magnitude window); 0 with the status set on
// failure.
inline CaskIdType BenchReadFieldFile(GantryType inst, const char *path, StatusType *status)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        *status = CONF__FIELD;
        return 0;
    }
    kestrelfieldType field{};
    wavelensType wlens{};
    int16_t frac = 0, options = 0;
    int lines = 0;
    const float window[2] = {0, 0};
    FieldParseContext context;
    kestrelparseFieldData(inst, f, &field.fieldData, 0.0, &frac, &lines, &wlens, &context, status);
    kestrelparseObjectData(inst, &wlens, &context, f, &field, &options, window, &lines, status);
    fclose(f);
    CaskIdType top = 0;
    kestrelconvertToCask("kestrel_field", &field, options, &wlens, &top, status);
    kestrelfreeField(&field);
    return top;
}

#endif
