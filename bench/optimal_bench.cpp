// The two allocation methods side by side on the benchmark fields.
//
//   build/bench/optimal_bench [--benchmark_filter=...]
//
// BM_Methods/instrument/clustered/targets: instrument 0 Kestrel (400
//   fibres, a disc of 0.9 degree), 1 Egret (264 fibres, 0.2 degree), 2
//   Merlin (plate 1, 154 fibres, 3.0 degrees); the
//   field uniform (0) or in eight tight clusters (1), of 500, 2,000 or
//   20,000 program targets of priorities 1 to 9.  One run of the default
//   method (its defaults) and one of "Optimal (priority-lexicographic)"
//   (time limit 20 s); each timed whole.  Counters: "default" and "optimal"
//   the program targets placed, "d9"/"o9" those of priority 9,
//   "blind9" the collision-blind bound on them, "bound9" the solver's bound,
//   "proven" the levels proven optimal of "levels", "default_s" and
//   "optimal_s" the wall-clock times (the optimal one includes its default
//   run), "peak_MB" the process's peak memory so far.  Every row's table
//   by priority is printed on standard error as Markdown for the README:
//   per priority, the default method's count, the optimal method's, the
//   solver's bound, and the collision-blind bound on the targets of that
//   priority or higher.  OPTIMAL_SECONDS, OPTIMAL_BUDGET and OPTIMAL_CAP in
//   the environment set the optimal method's parameters of the same names.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <tcl.h>

#include "alloc/alloc.h"
#include "bench_program.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Family {
    const char *name;
    double ra, dec, radius;
    const char *utdate;
    int plate;
};
const Family Families[] = {{"Kestrel", 157.5, -30.0, 0.9, "2027 3 21", 0},
                           {"Egret", 53.1167, -27.8083, 0.2, "2027 11 2", 0},
                           {"Merlin", 302.5, -55.0, 3.0, "2027 7 15", 1}};

double PeakMegabytes()
{
    struct rusage u = {};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Program targets placed per priority (index 9 - priority).
std::vector<int> Placed()
{
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    std::vector<int> n(9, 0);
    for (int i = 0; i < info->NumberPivots; ++i) {
        const CONFIG_AllocInfo &a = info->AllocInfo[i];
        if (a.State != CONFIG_ALLOCATED || !ConfigIsProgramTarget(info, a.TargetIndex)) continue;
        const int p = info->TargetInfo[a.TargetIndex].Priority;
        if (p >= 1 && p <= 9) ++n[static_cast<size_t>(9 - p)];
    }
    return n;
}

// The optimal method's parameters the environment sets for a study:
// OPTIMAL_SECONDS, OPTIMAL_BUDGET (candidates per program), OPTIMAL_CAP
// (candidates per fibre).
void StudyParameters(Tcl_Interp *interp)
{
    const char *names[][2] = {{"OPTIMAL_SECONDS", "Time limit (seconds)"},
                              {"OPTIMAL_BUDGET", "Candidates per program (expert)"},
                              {"OPTIMAL_CAP", "Candidates per fibre (expert)"}};
    for (const auto &[env, name] : names)
        if (const char *v = getenv(env)) {
            const std::string cmd = std::string("SetParameter {") + name + "} {" + v + "}";
            if (Tcl_Eval(interp, cmd.c_str()) != TCL_OK) fprintf(stderr, "%s\n", Tcl_GetStringResult(interp));
        }
}

// One run of method on the field; its wall-clock seconds, or -1.
double Run(Tcl_Interp *interp, int method, CaskIdType id)
{
    StatusType s = 0;
    ConfigSelectMethod(method, &s);
    if (method == 1) StudyParameters(interp);
    ConfigSetTargets(nullptr, id, 0, nullptr, nullptr, &s);
    const Clock::time_point t0 = Clock::now();
    ConfigAllocate(nullptr, nullptr, nullptr, nullptr, &s);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (s) {
        WoeFlush(&s);
        return -1.0;
    }
    return seconds;
}

void BM_Methods(benchmark::State &state)
{
    Tcl_Interp *interp = BenchProgram();
    const Family &fam = Families[state.range(0)];
    const bool clustered = state.range(1) != 0;
    const int n = static_cast<int>(state.range(2));
    const std::string path =
        BenchSpreadField(fam.name, n, clustered, fam.ra, fam.dec, fam.radius, fam.utdate);
    const std::string setup = std::string("Initialise ") + fam.name + " " + std::to_string(fam.plate) +
                              " 800 600; set id [ConvertAscii " + path +
                              " frac]; SetUTMeridian $id; ConvertXy $id; set P [PivotsId];"
                              " MakeAllocated $id $P; AddIndex $id; set id";
    if (Tcl_Eval(interp, setup.c_str()) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    const CaskIdType id = static_cast<CaskIdType>(atol(Tcl_GetStringResult(interp)));
    std::vector<int> def, opt, blind(9, 0);
    double defSeconds = 0, optSeconds = 0;
    ConfigOptimalReport report;
    for (auto _ : state) {
        defSeconds = Run(interp, 0, id);
        def = Placed();
        for (int p = 9; p >= 1; --p) blind[static_cast<size_t>(9 - p)] = ConfigMethodCollisionBlindBest(p);
        optSeconds = Run(interp, 1, id);
        opt = Placed();
        if (defSeconds < 0 || optSeconds < 0 || !ConfigOptimalLastRun(&report)) {
            state.SkipWithError("allocation failed");
            break;
        }
    }
    if (def.empty() || opt.empty()) return;
    int defTotal = 0, optTotal = 0, proven = 0;
    for (int k = 0; k < 9; ++k) defTotal += def[static_cast<size_t>(k)], optTotal += opt[static_cast<size_t>(k)];
    for (const ConfigOptimalLevel &l : report.levels) proven += l.proven;
    state.counters["default"] = defTotal;
    state.counters["optimal"] = optTotal;
    state.counters["d9"] = def[0];
    state.counters["o9"] = opt[0];
    state.counters["blind9"] = blind[0];
    state.counters["bound9"] = report.levels.empty() ? 0 : report.levels[0].bound;
    state.counters["levels"] = static_cast<double>(report.levels.size());
    state.counters["proven"] = proven;
    state.counters["default_s"] = defSeconds;
    state.counters["optimal_s"] = optSeconds;
    state.counters["candidates"] = report.candidates;
    state.counters["conflicts"] = report.conflicts;
    state.counters["peak_MB"] = PeakMegabytes();
    state.counters["fell_back"] = report.fellBack;
    fprintf(stderr, "\n%s, %s, %d targets: default %.2f s, optimal %.2f s (%s candidates %d, conflicts %d)%s\n",
            fam.name, clustered ? "clustered" : "uniform", n, defSeconds, optSeconds,
            report.complete ? "all" : "capped", report.candidates, report.conflicts,
            report.fellBack ? "; the optimised allocation failed the check" : "");
    fprintf(stderr, "| priority | default | optimal | solver's bound | collision-blind (this or higher) |\n|---|---|---|---|---|\n");
    for (const ConfigOptimalLevel &l : report.levels)
        fprintf(stderr, "| %d | %d | %d | %d%s | %d |\n", l.priority, def[static_cast<size_t>(9 - l.priority)],
                l.found, l.bound, l.proven ? " (proven)" : "", blind[static_cast<size_t>(9 - l.priority)]);
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
}

}  // namespace

BENCHMARK(BM_Methods)
    ->ArgsProduct({{0, 1, 2}, {0, 1}, {500, 2000, 20000}})
    ->ArgNames({"instrument", "clustered", "targets"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
