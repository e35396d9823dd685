// The default allocation method on the Kestrel 400-fibre plate.
//
//   build/bench/method_bench [--benchmark_filter=...]
//
// BM_Allocate/S/N: one whole allocation run (set-up of the path matrix, the
//   one-at-a-time passes, the final validity check) with target selection S
//   (0 most crowded, 1 furthest, 2 hardest, 3 straightest) on a grid field
//   of N program targets; BM_AllocateDealloc the same with tentative
//   deallocation "if fibres are unallocated".  Counters: "allocated"
//   fibres, "setup_ms" the set-up of the last run (to its first
//   allocation), "peak_MB" the process's peak resident memory so far (the
//   sizes run in increasing order, so each row's figure is its own peak or
//   less).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <string>

#include <tcl.h>

#include "alloc/alloc.h"
#include "bench_program.h"

namespace {

const char *const Selections[] = {"by most crowded target", "by furthest target (expert)",
                                  "by hardest target", "by straightest target"};

// Times the set-up: from the start of a run to its first allocation.
struct SetupClock {
    std::chrono::steady_clock::time_point start, firstAllocation;
    bool seen = false;
    static int Report(void *arg, char type, const char *, int, int, int, int32_t, int32_t, double,
                      double)
    {
        auto *c = static_cast<SetupClock *>(arg);
        if (type == 'A' && !c->seen) {
            c->seen = true;
            c->firstAllocation = std::chrono::steady_clock::now();
        }
        return 0;
    }
    double milliseconds() const
    {
        return std::chrono::duration<double, std::milli>(firstAllocation - start).count();
    }
};

double PeakMegabytes()
{
    struct rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// The grid field of n targets on the Kestrel plate 0, converted; its
// configuration structure.
CaskIdType Field(Tcl_Interp *interp, int n, benchmark::State &state)
{
    const std::string path = BenchGridField("method_bench", n);
    const std::string setup = "Initialise Kestrel 0 800 600; set id [ConvertAscii " + path +
                              " frac]; SetUTMeridian $id; ConvertXy $id; set P [PivotsId];"
                              " MakeAllocated $id $P; AddIndex $id; set id";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return 0;
    }
    return static_cast<CaskIdType>(atol(Tcl_GetStringResult(interp)));
}

void Run(benchmark::State &state, int selection, const char *dealloc)
{
    Tcl_Interp *interp = BenchProgram();
    const int n = static_cast<int>(state.range(0));
    const CaskIdType id = Field(interp, n, state);
    if (!id) return;
    StatusType s = 0;
    ConfigSetParameter("Target selection", Selections[selection], &s);
    ConfigSetParameter("Fibre Uncrossing", "never", &s);
    ConfigSetParameter("Tentative deallocation", dealloc, &s);
    int allocated = 0;
    SetupClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        ConfigSetTargets(nullptr, id, 0, nullptr, nullptr, &s);
        clock.seen = false;
        state.ResumeTiming();
        clock.start = std::chrono::steady_clock::now();
        ConfigAllocate(SetupClock::Report, &clock, nullptr, nullptr, &s);
        if (s) {
            StatusType flushed = 0;
            WoeFlush(&flushed);
            state.SkipWithError("allocation failed");
            break;
        }
        allocated = 0;
        const CONFIG_AllocInfo *a = ConfigAllocations(0);
        for (int i = 0; i < ConfigNumberPivots(0); ++i) allocated += a[i].State == CONFIG_ALLOCATED;
    }
    state.counters["allocated"] = allocated;
    state.counters["setup_ms"] = clock.milliseconds();
    int paths = 0;
    for (int i = 0; i < ConfigNumberPivots(0); ++i)
        for (int j = 0; j < ConfigNumberTargets(); ++j) paths += ConfigMethodPathCode(i, j, nullptr) != 2;
    state.counters["paths"] = paths;
    state.counters["peak_MB"] = PeakMegabytes();
    state.SetItemsProcessed(state.iterations() * n);
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
}

void BM_Allocate(benchmark::State &state)
{
    Run(state, static_cast<int>(state.range(1)), "never");
}

void BM_AllocateDealloc(benchmark::State &state) { Run(state, 2, "if fibres are unallocated"); }

}  // namespace

BENCHMARK(BM_Allocate)
    ->ArgsProduct({{500, 2000, 20000}, {0, 1, 2, 3}})
    ->ArgNames({"targets", "S"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateDealloc)->Arg(500)->Arg(2000)->Arg(20000)->ArgName("targets")->Unit(benchmark::kMillisecond);
