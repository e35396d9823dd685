// CBS pairs of a whole field: one pair per program target, each list grown
// once for the whole batch and the pairs converted grouped by wavelength.
// The cost per target should not grow with the number of targets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <tcl.h>

#include "bench_program.h"
#include "commands/commands.h"

namespace {

void BM_SetCBSPairs(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Tcl_Interp *interp = BenchProgram();
    const std::string path = BenchGridField("sky_bench", n);
    const std::string setup = "Initialise Kestrel 0 800 600; set src [ConvertAscii " + path +
                              " frac]; SetUTMeridian $src; ConvertXy $src;"
                              " MakeAllocated $src [PivotsId]; AddIndex $src";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        Tcl_Eval(interp, "set id [cask::CaskCopy $src]");
        state.ResumeTiming();
        if (Tcl_Eval(interp, "SetCBSPairs $id 30 0 0") != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
        state.PauseTiming();
        Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    Tcl_Eval(interp, "cask::CaskDelete $src; cask::CaskFreeId $src");
    remove(path.c_str());
}
// 16,000 targets with their pairs come near the 32,767 a list may hold (its
// counters are 16-bit): 20,000 would be refused.
BENCHMARK(BM_SetCBSPairs)->Arg(2000)->Arg(16000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
