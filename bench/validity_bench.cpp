// The validity window of a configuration in time (conf::ValidityWindow) on
// the Kestrel 400-fibre plate with the bundled sample field.
//
//   build/bench/validity_bench [--benchmark_filter=...]
//
// BM_ValidityWindow/RANGE/STEP: the command on the sample configuration at
//   its meridian transit with every fibre that takes a program target
//   allocated (import-only mode: reach is not checked, the conversion is
//   what is timed), over +-RANGE minutes in STEP-minute steps.  Counters:
//   fibres allocated, steps; items are fibre conversions (fibres x steps),
//   so the time per item is the cost of one fibre at one step.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include <tcl.h>

#include "bench_program.h"
#include "commands/commands.h"

namespace {

const char *const SampleConfig = R"(
    Initialise Kestrel 0 800 600
    set id [ConvertAscii $path frac]
    SetUTMeridian $id
    ConvertXy $id
    set P [PivotsId]
    MakeAllocated $id $P
    AddIndex $id
    SetImportOnlyMode 1
    set fibres 0
    set target 0
    for {set p 1} {$p <= [NumPivots]} {incr p} {
        if {![catch {AllocateFibre $id $P $p object [incr target]}]} { incr fibres }
    }
    SetImportOnlyMode 0
)";

void BM_ValidityWindow(benchmark::State &state)
{
    Tcl_Interp *interp = BenchProgram();
    const std::string sample = std::string(CONFIGURE_SOURCE_DIR) + "data/fields/kestrel_sample.fld";
    Tcl_SetVar(interp, "path", sample.c_str(), 0);
    if (Tcl_Eval(interp, SampleConfig) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    const long range = state.range(0), step = state.range(1);
    const std::string cmd = "conf::ValidityWindow $id -range " + std::to_string(range) +
                            " -step " + std::to_string(step);
    Tcl_Obj *script = Tcl_NewStringObj(cmd.c_str(), -1);
    Tcl_IncrRefCount(script);
    for (auto _ : state)
        if (Tcl_EvalObjEx(interp, script, 0) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
    Tcl_DecrRefCount(script);
    const long fibres = atol(Tcl_GetVar(interp, "fibres", 0));
    const long steps = 2 * (range / step) + 1;
    state.counters["fibres"] = static_cast<double>(fibres);
    state.counters["steps"] = static_cast<double>(steps);
    state.SetItemsProcessed(state.iterations() * fibres * steps);
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
}
BENCHMARK(BM_ValidityWindow)->Args({180, 5})->Args({180, 1})->Unit(benchmark::kMillisecond);

}  // namespace
