// Allocation by hand through the commands: every fibre of a 400-fibre plate
// allocated and then deallocated, one command each, with fields of
// different sizes.  The cost of one operation should not grow with the
// number of targets in the lists.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <tcl.h>

#include "commands/commands.h"
#include "bench_program.h"

namespace {

void BM_AllocateDeallocateEveryFibre(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Tcl_Interp *interp = BenchProgram();
    const std::string path = BenchGridField("manual_alloc_bench", n);
    const std::string setup = "Initialise Kestrel 0 800 600; SetImportOnlyMode 1;"
                              " set id [ConvertAscii " + path + " frac]; SetUTMeridian $id;"
                              " ConvertXy $id; set P [PivotsId]; MakeAllocated $id $P;"
                              " AddIndex $id; UpdateFibreStats $id";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    const int pivots = static_cast<int>(GantryGetNumPivots(ConfApp.Sel.Instrument->Info));
    // Targets spread through the list, so that a look-up by position would
    // show.
    std::vector<Tcl_Obj *> allocate, deallocate;
    for (int p = 1; p <= pivots; ++p) {
        const int target = 1 + static_cast<int>((static_cast<long>(p) * (n - 1)) / pivots);
        allocate.push_back(Tcl_NewStringObj(
            ("AllocateFibre $id $P " + std::to_string(p) + " object " + std::to_string(target)).c_str(), -1));
        deallocate.push_back(
            Tcl_NewStringObj(("DeallocateFibre $id $P " + std::to_string(p) + " l i").c_str(), -1));
        Tcl_IncrRefCount(allocate.back());
        Tcl_IncrRefCount(deallocate.back());
    }
    for (auto _ : state) {
        for (Tcl_Obj *cmd : allocate)
            if (Tcl_EvalObjEx(interp, cmd, 0) != TCL_OK) state.SkipWithError(Tcl_GetStringResult(interp));
        for (Tcl_Obj *cmd : deallocate)
            if (Tcl_EvalObjEx(interp, cmd, 0) != TCL_OK) state.SkipWithError(Tcl_GetStringResult(interp));
    }
    state.SetItemsProcessed(state.iterations() * 2 * pivots);
    for (Tcl_Obj *cmd : allocate) Tcl_DecrRefCount(cmd);
    for (Tcl_Obj *cmd : deallocate) Tcl_DecrRefCount(cmd);
    Tcl_Eval(interp, "SetImportOnlyMode 0; cask::CaskDelete $id; cask::CaskFreeId $id");
    remove(path.c_str());
}
BENCHMARK(BM_AllocateDeallocateEveryFibre)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The cross-references of a whole field: one pass over the targets with a
// hash of their names.
void BM_AddIndex(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    Tcl_Interp *interp = BenchProgram();
    const std::string path = BenchGridField("manual_alloc_bench", n);
    const std::string setup = "Initialise Kestrel 0 800 600; set id [ConvertAscii " + path +
                              " frac]; SetUTMeridian $id; ConvertXy $id; set P [PivotsId];"
                              " MakeAllocated $id $P";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    for (auto _ : state) {
        if (Tcl_Eval(interp, "set c [cask::CaskCopy $id]; AddIndex $c") != TCL_OK)
            state.SkipWithError(Tcl_GetStringResult(interp));
        state.PauseTiming();
        Tcl_Eval(interp, "cask::CaskDelete $c; cask::CaskFreeId $c");
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
    remove(path.c_str());
}
BENCHMARK(BM_AddIndex)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
