// The program's commands in a batch-mode interpreter for benchmarks, with
// the instruments prepared as main prepares them and the script's call-backs
// (MsgOut, WoeOut, AllUpdate) doing nothing.  Made once per process.
#ifndef BENCH_BENCH_PROGRAM_H
#define BENCH_BENCH_PROGRAM_H

#include <cmath>
#include <cstdio>
#include <random>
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

// A field of n program targets with priorities 1 to 9 (in turn) about the
// centre (raDeg, decDeg; south of the equator), uniform over a disc of
// radiusDeg degrees, or in eight Gaussian clusters (centres within 0.78 of
// the radius, sigma 1/36 of it), written to /tmp/PREFIX_u_N.fld or
// /tmp/PREFIX_c_N.fld; returns the path.  The same seed every time.
inline std::string BenchSpreadField(const char *prefix, int n, bool clustered, double raDeg,
                                    double decDeg, double radiusDeg, const char *utdate)
{
    std::string path = std::string("/tmp/") + prefix + "_" + (clustered ? "c" : "u") + "_" +
                       std::to_string(n) + ".fld";
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return path;
    const double cra = raDeg / 15.0 * 3600.0, cdec = std::fabs(decDeg) * 3600.0;
    fprintf(f, "LABEL Allocation benchmark\nUTDATE %s\nEQUINOX J2000\nCENTRE %d %d %.3f -%d %d %.2f\n",
            utdate, int(cra / 3600), int(std::fmod(cra, 3600) / 60), std::fmod(cra, 60.0),
            int(cdec / 3600), int(std::fmod(cdec, 3600) / 60), std::fmod(cdec, 60.0));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const double scale = radiusDeg / 0.9;
    std::normal_distribution<double> g(0.0, 0.025 * scale);
    double cx[8], cy[8];
    for (int c = 0; c < 8; ++c) {
        const double r = 0.7 * scale * std::sqrt(u(rng)), phi = 2 * M_PI * u(rng);
        cx[c] = r * std::cos(phi);
        cy[c] = r * std::sin(phi);
    }
    for (int i = 0; i < n; ++i) {
        double x, y;
        if (clustered) {
            x = cx[i % 8] + g(rng);
            y = cy[i % 8] + g(rng);
        } else {
            const double r = radiusDeg * std::sqrt(u(rng)), phi = 2 * M_PI * u(rng);
            x = r * std::cos(phi);
            y = r * std::sin(phi);
        }
        const double ra = raDeg + x / std::cos(std::fabs(decDeg) * M_PI / 180.0);  // degrees
        const double dec = decDeg + y;
        const double sec = ra / 15.0 * 3600.0, asec = std::fabs(dec) * 3600.0;
        fprintf(f, "t%06d %d %d %.3f -%d %d %.2f P %d 18.0 1 bench\n", i, int(sec / 3600),
                int(std::fmod(sec, 3600) / 60), std::fmod(sec, 60.0), int(asec / 3600),
                int(std::fmod(asec, 3600) / 60), std::fmod(asec, 60.0), 1 + i % 9);
    }
    fclose(f);
    return path;
}

#endif
