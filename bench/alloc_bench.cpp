// The allocation engine on the Kestrel 400-fibre plate.
//
//   build/bench/alloc_bench [--benchmark_filter=...]
//
// BM_DoCheck1: the program's DoCheck1 command on a configuration with every
//   fibre in use of the 400 allocated (radially, on four rings: a valid
//   configuration; the counter "invalid" is 1 if the check found faults).
//   Each item is one whole check: target table, six passes, the progress
//   calls into the script.
// BM_FieldCheck: the check alone (no target table, no script calls).
// BM_TargetTable: the target table built from a configuration of N
//   unallocated targets plus 100 pre-allocated fibres; items are targets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "alloc/alloc.h"
#include "bench_program.h"
#include "commands/commands.h"

namespace {

// A Kestrel configuration with every fibre in use allocated radially:
// pivot i's button 210000 - 20000 (i mod 4) microns from the plate centre,
// turned to its fibre; guide targets on the guide fibres.  The field file
// supplies nothing but the header.
const char *const FullPlate = R"(
    Initialise Kestrel 0 800 600
    set f [open $path w]
    puts $f "LABEL bench\nUTDATE 2027 3 21\nEQUINOX J2000\nCENTRE 10 30 00.000 -30 00 00.00"
    close $f
    set id [ConvertAscii $path frac]
    MakeAllocated $id [PivotsId]
    set p [PivotsId]
    foreach item {xPiv yPiv inUse} { set $item [cask::CaskFindByPath $p $item] }
    foreach item {x y theta type} { set o($item) [cask::CaskFindByPath $id objects.$item] }
    set pi 3.14159265359
    for {set i 0} {$i < 400} {incr i} {
        if {![cask::CaskArrayCell $inUse $i]} continue
        set px [cask::CaskArrayCell $xPiv $i]
        set py [cask::CaskArrayCell $yPiv $i]
        set r [expr {210000 - 20000 * ($i % 4)}]
        set a [expr {atan2($py, $px)}]
        set x [expr {round($r * cos($a))}]
        set y [expr {round($r * sin($a))}]
        set fib [expr {atan2(-($x - $px), $y - $py)}]
        if {$fib < 0} { set fib [expr {$fib + 2 * $pi}] }
        cask::CaskPut $o(x) $x -offset $i
        cask::CaskPut $o(y) $y -offset $i
        cask::CaskPut $o(theta) [expr {$fib > $pi ? $fib - $pi : $fib + $pi}] -offset $i
        cask::CaskPut $o(type) [expr {$i % 100 == 99 ? "F" : "P"}] -offset $i
    }
)";

CaskIdType FullPlateConfig(Tcl_Interp *interp, benchmark::State &state)
{
    const std::string path = "/tmp/alloc_bench_header.fld";
    Tcl_SetVar(interp, "path", path.c_str(), 0);
    if (Tcl_Eval(interp, FullPlate) != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return 0;
    }
    remove(path.c_str());
    return static_cast<CaskIdType>(atol(Tcl_GetVar(interp, "id", 0)));
}

int Faults(CaskIdType id)
{
    StatusType s = 0;
    ConfigSetTargets(nullptr, id, 0, nullptr, nullptr, &s);
    WoeStart([](void *, uint32_t, const WoeMessageType *, StatusType *) {}, nullptr, nullptr,
             nullptr, &s);
    ConfigFieldCheck(nullptr, nullptr, 1, &s);
    StatusType flushed = 0;
    WoeFlush(&flushed);
    return s == 0 ? 0 : 1;
}

void BM_DoCheck1(benchmark::State &state)
{
    Tcl_Interp *interp = BenchProgram();
    const CaskIdType id = FullPlateConfig(interp, state);
    if (!id) return;
    const std::string cmd = "DoCheck1 " + std::to_string(id);
    std::string result;
    for (auto _ : state) {
        Tcl_Eval(interp, cmd.c_str());
        result = Tcl_GetStringResult(interp);
    }
    state.counters["invalid"] = result == "OK" ? 0 : 1;
    state.SetItemsProcessed(state.iterations());
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
}
BENCHMARK(BM_DoCheck1)->Unit(benchmark::kMillisecond);

void BM_FieldCheck(benchmark::State &state)
{
    Tcl_Interp *interp = BenchProgram();
    const CaskIdType id = FullPlateConfig(interp, state);
    if (!id) return;
    state.counters["invalid"] = Faults(id);
    for (auto _ : state) {
        StatusType s = 0;
        ConfigFieldCheck(nullptr, nullptr, 1, &s);
        if (s) {
            StatusType flushed = 0;
            WoeFlush(&flushed);
        }
    }
    state.SetItemsProcessed(state.iterations());
    Tcl_Eval(interp, "cask::CaskDelete $id; cask::CaskFreeId $id");
}
BENCHMARK(BM_FieldCheck)->Unit(benchmark::kMillisecond);

// Cask building for the target table.
template <typename T>
void Put(CaskIdType parent, const char *name, CaskCodeType code, const std::vector<T> &v,
         int ndims = 1, uint32_t first = 0)
{
    StatusType s = 0;
    CaskIdType id = 0;
    uint32_t dims[2] = {ndims == 2 ? first : static_cast<uint32_t>(v.size()),
                        ndims == 2 ? static_cast<uint32_t>(v.size() / first) : 0};
    CaskNew(parent, name, 0, nullptr, code, ndims, dims, &id, &s);
    CaskPut(id, v.size() * sizeof(T), 0, v.data(), &s);
    CaskFreeId(id, &s);
}

CaskIdType Struct(CaskIdType parent, const char *name)
{
    StatusType s = 0;
    CaskIdType id = 0;
    CaskNew(parent, name, 0, nullptr, CASK_STRUCT, 0, nullptr, &id, &s);
    return id;
}

// n program targets in a grid, the first 100 allocated to pivots 2, 6, 10, ...
CaskIdType TargetConfig(int n)
{
    StatusType s = 0;
    CaskIdType top = 0;
    CaskCreate("bench", 0, nullptr, &top, &s);
    std::vector<int32_t> x(n), y(n);
    std::vector<char> names(80 * static_cast<size_t>(n), '\0'), type(n, 'P'), spect(n, 1),
        allocated(n, 0);
    std::vector<int16_t> priority(n, 5);
    for (int i = 0; i < n; ++i) {
        x[i] = -200000 + (i % 200) * 2000;
        y[i] = -200000 + (i / 200) * 2000 % 400000;
        snprintf(&names[80 * static_cast<size_t>(i)], 80, "target%05d", i);
        allocated[i] = i < 100;
    }
    CaskIdType guide = Struct(top, "unallocGuide");
    CaskFreeId(guide, &s);
    CaskIdType list = Struct(top, "unallocObject");
    Put(list, "name", CASK_CHAR, names, 2, 80);
    Put(list, "x", CASK_INT, x);
    Put(list, "y", CASK_INT, y);
    Put(list, "type", CASK_CHAR, type);
    Put(list, "spectrograph", CASK_CHAR, spect);
    Put(list, "priority", CASK_SHORT, priority);
    Put(list, "allocated", CASK_CHAR, allocated);
    CaskFreeId(list, &s);
    const int P = 400;
    std::vector<char> oNames(80 * P, '\0'), oType(P, 'U'), oSpect(P, ' ');
    std::vector<int32_t> ox(P, 0), oy(P, 0);
    std::vector<double> theta(P, 0.0);
    std::vector<int16_t> oPriority(P, 1), index(P, -1);
    for (int k = 0; k < 100; ++k) {
        const int p = 1 + 4 * k;
        oType[p] = 'P';
        index[p] = static_cast<int16_t>(k);
        ox[p] = x[k];
        oy[p] = y[k];
        memcpy(&oNames[80 * p], &names[80 * k], 80);
    }
    CaskIdType objects = Struct(top, "objects");
    Put(objects, "name", CASK_CHAR, oNames, 2, 80);
    Put(objects, "x", CASK_INT, ox);
    Put(objects, "y", CASK_INT, oy);
    Put(objects, "theta", CASK_DOUBLE, theta);
    Put(objects, "type", CASK_CHAR, oType);
    Put(objects, "priority", CASK_SHORT, oPriority);
    Put(objects, "spectrograph", CASK_CHAR, oSpect);
    Put(objects, "index", CASK_SHORT, index);
    CaskFreeId(objects, &s);
    return top;
}

void BM_TargetTable(benchmark::State &state)
{
    Tcl_Interp *interp = BenchProgram();
    if (Tcl_Eval(interp, "Initialise Kestrel 0 800 600") != TCL_OK) {
        state.SkipWithError(Tcl_GetStringResult(interp));
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const CaskIdType top = TargetConfig(n);
    StatusType s = 0;
    WoeStart([](void *, uint32_t, const WoeMessageType *, StatusType *) {}, nullptr, nullptr,
             nullptr, &s);
    for (auto _ : state) {
        ConfigSetTargets(nullptr, top, 0, nullptr, nullptr, &s);
        if (s) {
            state.SkipWithError("target table refused");
            break;
        }
    }
    state.counters["targets"] = ConfigNumberTargets();
    state.SetItemsProcessed(state.iterations() * n);
    CaskDelete(top, &s);
    CaskFreeId(top, &s);
}
BENCHMARK(BM_TargetTable)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
