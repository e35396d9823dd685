// Loading and converting fields: parsing a field file into a configuration
// structure, and converting every target of a configuration to the plate
// through the command layer, as the interface does.
//
// Fields are made here with a fixed seed: program objects of the three
// Kestrel types (two observing wavelengths), guide stars and skies, spread
// over a disc of 0.9 degrees round the centre.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <tcl.h>

#include "bench_program.h"
#include "commands/commands.h"
#include "bench_program.h"
#include "field/field.h"
#include "instruments/kestrel/kestrel.h"

namespace {

std::string MakeFieldFile(int targets)
{
    std::string path = "/tmp/field_bench_" + std::to_string(targets) + ".fld";
    FILE *f = fopen(path.c_str(), "w");
    fprintf(f, "LABEL Benchmark field\nUTDATE 2027 3 21\nEQUINOX J2000\nCENTRE 10 30 0 -30 0 0\n");
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // At most 32767 targets of one kind fit a field: half program objects.
    const char *types[] = {"P", "P1", "F", "S", "P2", "S"};
    for (int i = 0; i < targets; ++i) {
        double r = 0.9 * std::sqrt(u(rng)), phi = 2 * M_PI * u(rng);
        double ra = 157.5 + r * std::cos(phi) / std::cos(30.0 * M_PI / 180.0);  // degrees
        double dec = -30.0 + r * std::sin(phi);
        double sec = ra / 15.0 * 3600.0;
        double asec = std::fabs(dec) * 3600.0;
        fprintf(f, "t%06d %d %d %.3f -%d %d %.2f %s %d %.2f 1 bench\n", i, int(sec / 3600),
                int(std::fmod(sec, 3600) / 60), std::fmod(sec, 60.0), int(asec / 3600),
                int(std::fmod(asec, 3600) / 60), std::fmod(asec, 60.0), types[i % 6], 1 + i % 9,
                15 + 5 * u(rng));
    }
    fclose(f);
    return path;
}

void BM_ParseAndBuild(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::string path = MakeFieldFile(n);
    GantryType inst = nullptr;
    KestrelGantryInit(KESTREL_VARIANT_400, &inst);
    for (auto _ : state) {
        StatusType status = 0;
        CaskIdType top = BenchReadFieldFile(inst, path.c_str(), &status);
        if (status) state.SkipWithError("parse failed");
        CaskDelete(top, &status);
        CaskFreeId(top, &status);
    }
    state.SetItemsProcessed(state.iterations() * n);
    remove(path.c_str());
}
BENCHMARK(BM_ParseAndBuild)->Arg(5000)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_ConvertXy(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Tcl_Interp *interp = BenchProgram();
    std::string path = MakeFieldFile(n);
    std::string script = "Initialise Kestrel 0 800 600; SetWavelength 6000 8000;"
                         " set id [ConvertAscii " + path + " frac]; SetUTMeridian $id";
    if (Tcl_Eval(interp, script.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    for (auto _ : state) {
        if (Tcl_Eval(interp, "ConvertXy $id") != TCL_OK) state.SkipWithError(Tcl_GetStringResult(interp));
    }
    state.SetItemsProcessed(state.iterations() * n);
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
    remove(path.c_str());
}
BENCHMARK(BM_ConvertXy)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
