// Why targets are free and fibres idle, for a whole field (conf::WhyListing)
// on the Kestrel 400-fibre plate.
//
//   build/bench/why_bench [--benchmark_filter=...]
//
// BM_WhyListing/N/allocated: the listing of a field of N program targets on
//   a 10-arcsecond grid about the centre, before any allocation (0) or after
//   the default method allocated it (1).  Items are the field's targets, so
//   the time per item is the cost of one target's reason (the idle fibres'
//   reasons are in the total too).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <tcl.h>

#include "bench_program.h"

namespace {

void BM_WhyListing(benchmark::State &state)
{
    Tcl_Interp *interp = BenchProgram();
    const int n = static_cast<int>(state.range(0));
    const std::string setup =
        "proc AllUpdateBatch args {return 0}; Initialise Kestrel 0 800 600;"
        " set id [ConvertAscii " + BenchGridField("why_bench", n) + " frac];"
        " SetUTMeridian $id; ConvertXy $id; set P [PivotsId]; MakeAllocated $id $P; AddIndex $id;"
        " set ::conf::config $id; set ::conf::pivots $P;" +
        std::string(state.range(1) ? " DoAllocationBatch $id;" : "") + " set id";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    const std::string id = Tcl_GetStringResult(interp);
    const std::string file = "/tmp/why_bench_" + std::to_string(n) + ".lis";
    const std::string listing = "conf::WhyListing " + id + " " + file;
    for (auto _ : state) {
        if (Tcl_Eval(interp, listing.c_str()) != TCL_OK) {
            state.SkipWithError(Tcl_GetStringResult(interp));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    std::remove(file.c_str());
    Tcl_Eval(interp, ("cask::CaskDelete " + id + "; cask::CaskFreeId " + id).c_str());
}

BENCHMARK(BM_WhyListing)
    ->Args({452, 1})
    ->Args({5000, 1})
    ->Args({20000, 0})
    ->Args({20000, 1})
    ->ArgNames({"targets", "allocated"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
