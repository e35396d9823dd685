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
// BM_Iterative/N/clustered: the iterative selection with swapping, without
//   uncrossing or deallocation, on N program targets of priorities 1 to 9
//   spread uniformly over the plate (0) or in eight tight clusters (1).
//   Counters: "allocated" fibres, "matchable" the most any assignment of
//   non-guide fibres to reachable, compatible targets could make ignoring
//   collisions, "quality" their ratio, "setup_ms", "cones_ms", "swaps_ms"
//   the phases of the last run, "peak_MB", "census_ms" one uncrossing pass
//   (its crossing census) on the final allocation.
// BM_IterativeUncross/N/clustered: the same with uncrossing "when
//   allocation completed" (the default settings); "swaps_ms" then runs to
//   the end of the run, the uncrossing included.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <string>
#include <vector>

#include <tcl.h>

#include "alloc/alloc.h"
#include "alloc/method_internal.h"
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

// A field file on the Kestrel plate 0, converted; its configuration
// structure (0 when it failed: the benchmark is skipped).
CaskIdType Field(Tcl_Interp *interp, const std::string &path, benchmark::State &state)
{
    const std::string setup = "Initialise Kestrel 0 800 600; set id [ConvertAscii " + path +
                              " frac]; SetUTMeridian $id; ConvertXy $id; set P [PivotsId];"
                              " MakeAllocated $id $P; AddIndex $id; set id";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return 0;
    }
    return static_cast<CaskIdType>(atol(Tcl_GetStringResult(interp)));
}

// One allocation run; false (the benchmark skipped) when it failed.
bool Allocate(benchmark::State &state, CONFIG_ReportFunction report, void *arg, int *allocated)
{
    StatusType s = 0;
    ConfigAllocate(report, arg, nullptr, nullptr, &s);
    if (s) {
        StatusType flushed = 0;
        WoeFlush(&flushed);
        state.SkipWithError("allocation failed");
        return false;
    }
    *allocated = 0;
    const CONFIG_AllocInfo *a = ConfigAllocations(0);
    for (int i = 0; i < ConfigNumberPivots(0); ++i) *allocated += a[i].State == CONFIG_ALLOCATED;
    return true;
}

void Run(benchmark::State &state, int selection, const char *dealloc)
{
    Tcl_Interp *interp = BenchProgram();
    const int n = static_cast<int>(state.range(0));
    const CaskIdType id = Field(interp, BenchGridField("method_bench", n), state);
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
        if (!Allocate(state, SetupClock::Report, &clock, &allocated)) break;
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

// A field of n program targets with priorities 1 to 9: uniform over a disc
// of 0.9 degrees, or in eight clusters of 1.5 arcminutes (Gaussian); its
// file.
std::string SpreadField(int n, bool clustered)
{
    return BenchSpreadField("method_bench", n, clustered, 157.5, -30.0, 0.9, "2027 3 21");
}

// The phases of an iterative run, from its reports.
struct PhaseClock {
    using Clock = std::chrono::steady_clock;
    Clock::time_point start, cones, conesEnd, swaps, end;
    bool inCones = false, inSwaps = false;
    static int Report(void *arg, char, const char *text, int, int, int, int32_t, int32_t, double,
                      double)
    {
        auto *c = static_cast<PhaseClock *>(arg);
        const Clock::time_point now = Clock::now();
        const bool swapping = strcmp(text, "Swapping Fibres...") == 0;
        if (!c->inCones && strcmp(text, "Generating Cone Tree") == 0) {
            c->inCones = true;
            c->cones = now;
        }
        if (swapping && !c->inSwaps) {
            c->inSwaps = true;
            c->swaps = now;
        }
        if (c->inCones && !c->inSwaps) c->conesEnd = now;
        if (swapping) c->end = now;
        return 0;
    }
    static double Ms(Clock::time_point a, Clock::time_point b)
    {
        return std::chrono::duration<double, std::milli>(b - a).count();
    }
};

void Iterative(benchmark::State &state, const char *uncrossing)
{
    Tcl_Interp *interp = BenchProgram();
    const int n = static_cast<int>(state.range(0));
    const CaskIdType id = Field(interp, SpreadField(n, state.range(1) != 0), state);
    if (!id) return;
    StatusType s = 0;
    ConfigSetParameter("Target selection", "iterative target allocation", &s);
    ConfigSetParameter("Fibre Uncrossing", uncrossing, &s);
    ConfigSetParameter("Tentative deallocation", "never", &s);
    ConfigSetParameter("Fibre Swapping", "swap at end of iterative algorithm", &s);
    int allocated = 0;
    PhaseClock clock;
    for (auto _ : state) {
        state.PauseTiming();
        ConfigSetTargets(nullptr, id, 0, nullptr, nullptr, &s);
        clock = PhaseClock();
        state.ResumeTiming();
        clock.start = PhaseClock::Clock::now();
        if (!Allocate(state, PhaseClock::Report, &clock, &allocated)) break;
    }
    // The most program targets a collision-blind assignment could place.
    const int matchable = ConfigMethodCollisionBlindBest();
    // A digest of the final allocation table, to see that a change of speed
    // kept every choice.
    uint32_t digest = 2166136261u;
    const CONFIG_AllocInfo *table = ConfigAllocations(0);
    for (int i = 0; i < ConfigNumberPivots(0); ++i) {
        const uint32_t v[] = {static_cast<uint32_t>(table[i].State), static_cast<uint32_t>(table[i].TargetIndex),
                              static_cast<uint32_t>(table[i].X), static_cast<uint32_t>(table[i].Y)};
        for (uint32_t x : v) digest = (digest ^ x) * 16777619u;
    }
    state.counters["digest"] = digest % 1000000;
    state.counters["allocated"] = allocated;
    state.counters["targets_frac"] = double(allocated) / n;
    state.counters["matchable"] = matchable;
    state.counters["quality"] = matchable ? double(allocated) / matchable : 0.0;
    state.counters["setup_ms"] = PhaseClock::Ms(clock.start, clock.cones);
    state.counters["cones_ms"] = PhaseClock::Ms(clock.cones, clock.conesEnd);
    state.counters["swaps_ms"] = clock.inSwaps ? PhaseClock::Ms(clock.swaps, clock.end) : 0.0;
    state.counters["peak_MB"] = PeakMegabytes();
    // One uncrossing pass on the final allocation: a crossing census and a
    // round (the matrix is up to date, so nothing is exchanged).
    {
        const auto t0 = PhaseClock::Clock::now();
        StatusType us = 0;
        ConfigMethodUncrossFibres(ConfigGetMethodInfo(), nullptr, nullptr, &us);
        state.counters["census_ms"] = PhaseClock::Ms(t0, PhaseClock::Clock::now());
    }
    state.SetItemsProcessed(state.iterations() * n);
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
}

void BM_Iterative(benchmark::State &state) { Iterative(state, "never"); }
void BM_IterativeUncross(benchmark::State &state) { Iterative(state, "when allocation completed"); }

}  // namespace

BENCHMARK(BM_Iterative)
    ->ArgsProduct({{500, 2000, 20000}, {0, 1}})
    ->ArgNames({"targets", "clustered"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IterativeUncross)
    ->ArgsProduct({{500, 2000, 20000}, {0, 1}})
    ->ArgNames({"targets", "clustered"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Allocate)
    ->ArgsProduct({{500, 2000, 20000}, {0, 1, 2, 3}})
    ->ArgNames({"targets", "S"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllocateDealloc)->Arg(500)->Arg(2000)->Arg(20000)->ArgName("targets")->Unit(benchmark::kMillisecond);
