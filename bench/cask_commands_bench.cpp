// Cost per element of the Cask commands that walk whole arrays: CaskArrayGet
// -list (primitive and structure arrays, through the interpreter) and path
// and name lookups.  Each is run at several sizes up to 100,000 elements;
// the fitted complexity must come out linear in the total (constant per
// element), not quadratic.
#include <benchmark/benchmark.h>

#include <string>

#include <tcl.h>

#include "cask/cask_tools.h"

namespace {

Tcl_Interp *Interp()
{
    static Tcl_Interp *interp = [] {
        Tcl_FindExecutable(nullptr);
        Tcl_Interp *i = Tcl_CreateInterp();
        Cask_Init(i);
        return i;
    }();
    return interp;
}

void Drop(CaskIdType id)
{
    StatusType s = 0;
    CaskDelete(id, &s);
    CaskFreeId(id, &s);
}

// A structure array of n elements, each holding a double "x".
CaskIdType MakeStructArray(int64_t n)
{
    StatusType s = 0;
    CaskIdType arr = 0;
    uint32_t dims[1] = {static_cast<uint32_t>(n)};
    CaskNew(0, "objects", 0, nullptr, CASK_STRUCT, 1, dims, &arr, &s);
    for (uint32_t k = 1; k <= dims[0]; ++k) {
        CaskIdType e = 0, x = 0;
        CaskCell(arr, 1, &k, &e, &s);
        CaskNew(e, "x", 0, nullptr, CASK_DOUBLE, 0, nullptr, &x, &s);
        double v = k;
        CaskPut(x, sizeof v, 0, &v, &s);
        CaskFreeId(x, &s);
        CaskFreeId(e, &s);
    }
    return s ? 0 : arr;
}

// A top structure holding MakeStructArray(n); *arr is the array's identifier.
CaskIdType MakeTop(int64_t n, CaskIdType *arr)
{
    StatusType s = 0;
    CaskIdType top = 0;
    CaskCreate("top", 0, nullptr, &top, &s);
    *arr = MakeStructArray(n);
    CaskInsert(top, *arr, &s);
    return top;
}

void Eval(benchmark::State &state, const std::string &script)
{
    if (Tcl_Eval(Interp(), script.c_str()) != TCL_OK)
        state.SkipWithError(Tcl_GetStringResult(Interp()));
}

void BM_ArrayGetListDouble(benchmark::State &state)
{
    const int64_t n = state.range(0);
    StatusType s = 0;
    CaskIdType id = 0;
    uint32_t dims[1] = {static_cast<uint32_t>(n)};
    CaskNew(0, "values", 0, nullptr, CASK_DOUBLE, 1, dims, &id, &s);
    void *data = nullptr;
    uint64_t bytes = 0;
    CaskPointer(id, &data, &bytes, &s);
    for (int64_t i = 0; i < n; ++i) static_cast<double *>(data)[i] = i * 0.25;
    const std::string cmd = "cask::CaskArrayGet " + std::to_string(id) + " v -list";
    for (auto _ : state) Eval(state, cmd);
    Eval(state, "unset v");
    Drop(id);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

void BM_ArrayGetListStructArray(benchmark::State &state)
{
    const int64_t n = state.range(0);
    CaskIdType arr = MakeStructArray(n);
    const std::string cmd = "cask::CaskArrayGet " + std::to_string(arr) + " ids -list";
    for (auto _ : state) {
        Eval(state, cmd);
        state.PauseTiming();
        Eval(state, "foreach id $ids { cask::CaskFreeId $id }; unset ids");
        state.ResumeTiming();
    }
    Drop(arr);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

// Every element reached once by its path "objects[k].x".
void BM_FindByPathEveryElement(benchmark::State &state)
{
    const int64_t n = state.range(0);
    StatusType s = 0;
    CaskIdType arr = 0;
    CaskIdType top = MakeTop(n, &arr);
    char path[48];
    for (auto _ : state) {
        for (int64_t k = 1; k <= n; ++k) {
            snprintf(path, sizeof path, "objects[%lld].x", static_cast<long long>(k));
            CaskIdType x = 0;
            CaskFindByPath(top, path, &x, &s);
            CaskFreeId(x, &s);
        }
    }
    if (s) state.SkipWithError("lookup failed");
    CaskFreeId(arr, &s);
    Drop(top);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

// The same through the interpreter command, one lookup per element.
void BM_FindByPathCommandEveryElement(benchmark::State &state)
{
    const int64_t n = state.range(0);
    StatusType s = 0;
    CaskIdType arr = 0;
    CaskIdType top = MakeTop(n, &arr);
    const std::string body = "for {set k 1} {$k <= " + std::to_string(n) +
                             "} {incr k} { cask::CaskFreeId [cask::CaskFindByPath " +
                             std::to_string(top) + " objects\\[$k\\].x] }";
    for (auto _ : state) Eval(state, body);
    CaskFreeId(arr, &s);
    Drop(top);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

// A search by name that must pass every element before the match.
void BM_FindByNameLast(benchmark::State &state)
{
    const int64_t n = state.range(0);
    CaskIdType arr = MakeStructArray(n);
    StatusType s = 0;
    for (auto _ : state) {
        int32_t skip = static_cast<int32_t>(n - 1);
        CaskIdType x = 0;
        CaskFindByName(arr, "x", &skip, &x, &s);
        CaskFreeId(x, &s);
    }
    if (s) state.SkipWithError("search failed");
    Drop(arr);
    state.SetItemsProcessed(state.iterations() * n);
    state.SetComplexityN(n);
}

}  // namespace

BENCHMARK(BM_ArrayGetListDouble)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
BENCHMARK(BM_ArrayGetListStructArray)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
BENCHMARK(BM_FindByPathEveryElement)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
BENCHMARK(BM_FindByPathCommandEveryElement)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Complexity();
BENCHMARK(BM_FindByNameLast)->RangeMultiplier(10)->Range(1000, 100000)->Complexity();
