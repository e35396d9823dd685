// Kestrel collision tests per second.
//
//   build-*/bench/kestrel_bench [--benchmark_filter=...]
//
// Each benchmark walks a fixed list of 4096 pairs (button against button,
// or button against a fibre from its virtual pivot to its pivot), drawn with
// a fixed seed at random angles, in one of four bands of separation:
//   Far    30-100 mm apart (a fibre running away from the button): the box
//          pre-test of the interface layer rejects;
//   Mid    19-28 mm apart (a fibre passing at that distance): the boxes
//          often overlap; the exact test rejects on distance alone;
//   Near   10-14 mm apart: the whole-button rectangle rejects nearly all;
//   Close  0-10 mm apart: the part-by-part geometry decides.
// "Gantry" goes through the interface layer (box pre-test, then the exact
// test); "Exact" calls the Kestrel test directly.  Compare items_per_second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_pairs.h"
#include "gantry/gantry.h"
#include "instruments/kestrel/kestrel.h"

namespace {

const double Pi = 3.14159265358979323846;

struct Pair {
    double xa, ya, ta;          // button a
    double xb, yb, tb;          // button b (button/button)
    double fvx, fvy, px, py;    // a fibre near b (button/fibre)
};

std::vector<Pair> MakePairs(double minSep, double maxSep, uint64_t seed)
{
    Lcg r{seed};
    std::vector<Pair> pairs(4096);
    for (Pair &p : pairs) {
        p.xa = (r.next() - 0.5) * 300000;
        p.ya = (r.next() - 0.5) * 300000;
        p.ta = r.next() * 2 * Pi;
        double d = minSep + (maxSep - minSep) * r.next(), a = r.next() * 2 * Pi;
        p.xb = p.xa + d * std::cos(a);
        p.yb = p.ya + d * std::sin(a);
        p.tb = r.next() * 2 * Pi;
        // The fibre: in the far band it leaves a button at b's position
        // running away from a; otherwise it passes a at the band's distance,
        // square to the line a-b, its virtual pivot 0-60 mm before the
        // closest point and its pivot 30-250 mm after it.
        double ux, uy, fx, fy, before;  // direction, closest point, vp before it
        if (minSep >= 30000) {
            ux = std::cos(a);
            uy = std::sin(a);
            fx = p.xb + KESTREL_FIBRE_END * ux;
            fy = p.yb + KESTREL_FIBRE_END * uy;
            before = 0.0;
        } else {
            ux = -std::sin(a);
            uy = std::cos(a);
            fx = p.xb;
            fy = p.yb;
            before = 60000 * r.next();
        }
        p.fvx = fx - before * ux;
        p.fvy = fy - before * uy;
        double len = 30000 + 220000 * r.next();
        p.px = fx + len * ux;
        p.py = fy + len * uy;
    }
    return pairs;
}

GantryType Kestrel()
{
    static GantryType inst = [] {
        GantryType k = nullptr;
        if (!KestrelGantryInit(KESTREL_VARIANT_400, &k)) std::abort();
        return k;
    }();
    return inst;
}

enum Band { Far, Mid, Near, Close };
const std::vector<Pair> &Pairs(Band b)
{
    static const std::vector<Pair> bands[] = {
        MakePairs(30000, 100000, 1), MakePairs(19000, 28000, 2), MakePairs(10000, 14000, 3),
        MakePairs(0, 10000, 4)};
    return bands[b];
}

template <typename Test>
void Run(benchmark::State &state, Band band, Test test)
{
    const std::vector<Pair> &pairs = Pairs(band);
    size_t i = 0;
    int64_t hits = 0;
    for (auto _ : state) {
        hits += test(pairs[i]);
        i = (i + 1) & (pairs.size() - 1);
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
    state.counters["collide%"] =
        benchmark::Counter(100.0 * double(hits) / double(state.iterations()));
}

int GantryButBut(const Pair &p)
{
    return GantryColButBut(Kestrel(), p.xa, p.ya, p.ta, p.xb, p.yb, p.tb);
}
int ExactButBut(const Pair &p)
{
    return kestrelcollisionButBut(p.xa, p.ya, p.ta, p.xb, p.yb, p.tb, 400);
}
int GantryButFib(const Pair &p)
{
    return GantryColButFib(Kestrel(), p.xa, p.ya, p.ta, p.fvx, p.fvy, p.px, p.py);
}
int ExactButFib(const Pair &p)
{
    return kestrelcollisionButFib(p.xa, p.ya, p.ta, p.fvx, p.fvy, p.px, p.py, 400);
}

void BM_ButBut(benchmark::State &s, Band band, int (*test)(const Pair &)) { Run(s, band, test); }
void BM_ButFib(benchmark::State &s, Band band, int (*test)(const Pair &)) { Run(s, band, test); }

BENCHMARK_CAPTURE(BM_ButBut, Gantry_Far, Far, GantryButBut);
BENCHMARK_CAPTURE(BM_ButBut, Exact_Far, Far, ExactButBut);
BENCHMARK_CAPTURE(BM_ButBut, Gantry_Mid, Mid, GantryButBut);
BENCHMARK_CAPTURE(BM_ButBut, Exact_Mid, Mid, ExactButBut);
BENCHMARK_CAPTURE(BM_ButBut, Gantry_Near, Near, GantryButBut);
BENCHMARK_CAPTURE(BM_ButBut, Exact_Near, Near, ExactButBut);
BENCHMARK_CAPTURE(BM_ButBut, Gantry_Close, Close, GantryButBut);
BENCHMARK_CAPTURE(BM_ButBut, Exact_Close, Close, ExactButBut);
BENCHMARK_CAPTURE(BM_ButFib, Gantry_Far, Far, GantryButFib);
BENCHMARK_CAPTURE(BM_ButFib, Exact_Far, Far, ExactButFib);
BENCHMARK_CAPTURE(BM_ButFib, Gantry_Mid, Mid, GantryButFib);
BENCHMARK_CAPTURE(BM_ButFib, Exact_Mid, Mid, ExactButFib);
BENCHMARK_CAPTURE(BM_ButFib, Gantry_Near, Near, GantryButFib);
BENCHMARK_CAPTURE(BM_ButFib, Exact_Near, Near, ExactButFib);
BENCHMARK_CAPTURE(BM_ButFib, Gantry_Close, Close, GantryButFib);
BENCHMARK_CAPTURE(BM_ButFib, Exact_Close, Close, ExactButFib);

}  // namespace
