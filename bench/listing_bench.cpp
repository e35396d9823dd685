// The listings of a configuration through the commands, with fields of
// different sizes and every fibre of the 400-fibre plate allocated: the
// field-file listing of everything, the catalogue and the position list.
// Items are the targets of the field.
#include <benchmark/benchmark.h>

#include <string>

#include <tcl.h>

#include "bench_program.h"
#include "commands/commands.h"

namespace {

void BM_Listing(benchmark::State &state, const char *command)
{
    const int n = static_cast<int>(state.range(0));
    Tcl_Interp *interp = BenchProgram();
    const std::string path = BenchGridField("listing_bench", n);
    const std::string setup = "Initialise Kestrel 0 800 600; SetImportOnlyMode 1;"
                              " set id [ConvertAscii " + path + " frac]; SetUTMeridian $id;"
                              " ConvertXy $id; set P [PivotsId]; MakeAllocated $id $P;"
                              " AddIndex $id; UpdateFibreStats $id; set t 1;"
                              " for {set p 1} {$p <= [NumPivots]} {incr p} {"
                              "   if {![catch {AllocateFibre $id $P $p object $t}]} { incr t } }";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    // The command with "@" standing for the output file.
    std::string run = command;
    run.replace(run.find('@'), 1, path + ".out");
    for (auto _ : state) {
        if (Tcl_Eval(interp, run.c_str()) != TCL_OK || std::string(Tcl_GetStringResult(interp)) != "")
            state.SkipWithError(Tcl_GetStringResult(interp));
    }
    state.SetItemsProcessed(state.iterations() * n);
    Tcl_Eval(interp, "SetImportOnlyMode 0; cask::CaskDelete $id; cask::CaskFreeId $id");
}

BENCHMARK_CAPTURE(BM_Listing, MakeListing_all, "MakeListing $id @ all")
    ->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, SkycatListing, "SkycatListing $id @")
    ->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Listing, MakeDSSListing, "MakeDSSListing $id @ all")
    ->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
