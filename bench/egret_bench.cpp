// Egret collision tests and plate-model conversions per second.
//
//   build-*/bench/egret_bench [--benchmark_filter=...]
//
// The collision benchmarks walk a fixed list of 4096 pairs drawn with a
// fixed seed at random angles: button a somewhere on the plate, button b
// (with its fibre running radially out to a pivot at the plate edge) in one
// of two bands of separation:
//   Far    60-150 mm apart: the box pre-test of the interface layer rejects
//          (Osprey buttons reach 28 mm, the tail included);
//   Close  4-30 mm apart: the Osprey shapes decide.
// "Gantry" goes through the interface layer, "Exact" calls the Osprey test
// directly.  The model benchmark converts targets within the 0.2-degree
// field to the plate, one way and back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench_pairs.h"
#include "gantry/gantry.h"
#include "instruments/osprey/egret.h"
#include "instruments/osprey/egret_model.h"

namespace {

[[maybe_unused]] const int registered = RegisterButtonBenchmarks(
    {[] {
         static GantryType inst = EgretInit();
         return inst;
     },
     MakeButtonPairs(25, 400000, 60000, 150000, 459000),
     MakeButtonPairs(25, 400000, 4000, 30000, 459000),
     [](const ButtonPair &p) {
         return fpcolBaseColButBut(p.xa, p.ya, p.ta, p.xb, p.yb, p.tb, 160);
     },
     [](const ButtonPair &p) {
         return fpcolBaseColButFib(p.xa, p.ya, p.ta, p.xb, p.yb, p.px, p.py, 2560);
     }});

// The plate model: a model vector of the installed form, prepared once.
void Model(benchmark::State &state, bool back)
{
    std::vector<double> v(20, 0.0);
    v[1] = v[5] = v[7] = 1.0;
    v[8] = 433000.0 / (1000.0 * 0.2 * 1.01);
    v[9] = 0.01 * v[8] / 0.04;
    v[11] = 150.0;
    fpcolMdlModelType *m = nullptr;
    StatusType s = 0;
    fpcolMdlCreate(v.data(), 20, 1, &m, &s);
    const double cra = 0.926, cdec = -0.485, mjd = 61711.229, pa = 0.0;
    fpcolMdlCvtInit(&m->model, mjd, 0.0, 285.0, 742.0, 0.2, 0.6, 0.6, &pa, &s);
    Lcg r{7};
    std::vector<double> ra(10000), dec(10000);
    for (size_t k = 0; k < ra.size(); ++k) {
        ra[k] = cra + (r.next() - 0.5) * 0.007;
        dec[k] = cdec + (r.next() - 0.5) * 0.007;
    }
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        const size_t k = i++ % ra.size();
        double x = 0, y = 0;
        fpcolMdlRd2Xy(&m->model, cra, cdec, ra[k], dec[k], mjd, &x, &y, &s);
        if (back) fpcolMdlXy2Rd(&m->model, cra, cdec, x, y, mjd, &x, &y, &s);
        sum += x;
    }
    benchmark::DoNotOptimize(sum);
    if (s) state.SkipWithError("conversion failed");
    state.SetItemsProcessed(int64_t(state.iterations()));
    std::free(m);
}

BENCHMARK_CAPTURE(Model, SkyToPlate, false);
BENCHMARK_CAPTURE(Model, SkyToPlateAndBack, true);

}  // namespace
