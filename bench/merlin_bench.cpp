// Merlin collision tests and plate-model conversions per second.
//
//   build-*/bench/merlin_bench [--benchmark_filter=...]
//
// The collision benchmarks walk a fixed list of 4096 pairs drawn with a
// fixed seed at random angles: button a somewhere on the plate, button b
// (with its fibre running radially out to a retractor at radius 172000) in
// one of two bands of separation:
//   Far    40-100 mm apart: the box pre-test of the interface layer rejects
//          (Merlin buttons reach 18.1 mm, the tail and clearances included);
//   Close  3-20 mm apart: Merlin's shapes decide (the fibre test moves the
//          pivot end of the fibres drawn out far enough).
// "Gantry" goes through the interface layer, "Exact" calls the Merlin test
// directly.  The model benchmark converts targets within the 2.8-degree
// field to the plate, one way and back.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_pairs.h"
#include "gantry/gantry.h"
#include "instruments/merlin/merlin.h"
#include "instruments/merlin/merlin_model.h"

namespace {

[[maybe_unused]] const int registered = RegisterButtonBenchmarks(
    {[] {
         static GantryType inst = MerlinInit();
         return inst;
     },
     MakeButtonPairs(28, 200000, 40000, 100000, 172000),
     MakeButtonPairs(28, 200000, 3000, 20000, 172000),
     [](const ButtonPair &p) {
         return merlinColButBut(p.xa, p.ya, p.ta, p.xb, p.yb, p.tb, 115);
     },
     [](const ButtonPair &p) {
         return merlinColButFib(p.xa, p.ya, p.ta, p.xb, p.yb, p.px, p.py, 515);
     }});

// The plate model, prepared once for the bundled sample at its transit.
void Model(benchmark::State &state, bool back)
{
    GantryModelType *m = nullptr;
    StatusType s = 0;
    MerlinposTransAccess(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &m, &s);
    const double cra = 5.2796, cdec = -0.9599, mjd = 61601.6117;
    const double params[4] = {0, 0, 0, 0};
    MerlinposCvtInit(m, mjd, 0.0, 283.0, 890.0, 0.4, 0.5, 0.6, params, &s);
    Lcg r{7};
    std::vector<double> ra(10000), dec(10000);
    for (size_t k = 0; k < ra.size(); ++k) {
        ra[k] = cra + (r.next() - 0.5) * 0.14;
        dec[k] = cdec + (r.next() - 0.5) * 0.08;
    }
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        const size_t k = i++ % ra.size();
        double x = 0, y = 0;
        MerlinposRd2Xy(m, cra, cdec, ra[k], dec[k], mjd, &x, &y, &s);
        if (back) MerlinposXy2Rd(m, cra, cdec, x, y, mjd, &x, &y, &s);
        sum += x;
    }
    benchmark::DoNotOptimize(sum);
    if (s) state.SkipWithError("conversion failed");
    state.SetItemsProcessed(int64_t(state.iterations()));
    StatusType ignore = 0;
    MerlinposFree(m, &ignore);
}

BENCHMARK_CAPTURE(Model, SkyToPlate, false);
BENCHMARK_CAPTURE(Model, SkyToPlateAndBack, true);

}  // namespace
