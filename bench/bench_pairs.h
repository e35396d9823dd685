// Fixed pseudo-random pairs of buttons for the collision benchmarks: the
// same pairs on every run and machine.
#ifndef BENCH_BENCH_PAIRS_H
#define BENCH_BENCH_PAIRS_H

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gantry/gantry.h"

// A fixed linear congruential sequence of values in [0, 1).
struct Lcg {
    uint64_t s;
    double next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return double(s >> 11) / 9007199254740992.0;
    }
};

// Button a and button b at random angles; b's fibre runs radially out from
// b to a pivot at pivotRadius (the button end the nearer to the centre).
struct ButtonPair {
    double xa, ya, ta, xb, yb, tb, px, py;
};

// 4096 pairs: a within the square of side span about the plate centre, b
// minSep to maxSep from it in a random direction.
inline std::vector<ButtonPair> MakeButtonPairs(uint64_t seed, double span, double minSep,
                                               double maxSep, double pivotRadius)
{
    const double Pi = 3.14159265358979323846;
    Lcg r{seed};
    std::vector<ButtonPair> pairs(4096);
    for (ButtonPair &p : pairs) {
        p.xa = (r.next() - 0.5) * span;
        p.ya = (r.next() - 0.5) * span;
        p.ta = r.next() * 2 * Pi;
        const double d = minSep + (maxSep - minSep) * r.next(), a = r.next() * 2 * Pi;
        p.xb = p.xa + d * std::cos(a);
        p.yb = p.ya + d * std::sin(a);
        p.tb = r.next() * 2 * Pi;
        const double rb = std::hypot(p.xb, p.yb);
        p.px = p.xb * pivotRadius / rb;
        p.py = p.yb * pivotRadius / rb;
    }
    return pairs;
}

// Runs collide(pair) over the pairs, counting items and the share that
// collide.
template <typename Collide>
void RunButtonPairs(benchmark::State &state, const std::vector<ButtonPair> &pairs,
                    Collide collide)
{
    size_t i = 0;
    int hits = 0;
    for (auto _ : state) hits += collide(pairs[i++ & 4095]);
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["collide%"] = 100.0 * hits / double(state.iterations());
}

// One instrument's button tests, registered as ButBut/... and ButFib/...:
// through the interface layer on the far band (the box pre-test rejects)
// and the close band, and the instrument's own test on the close band.
struct ButtonBench {
    GantryType (*instrument)();  // made on first use, not at start-up
    std::vector<ButtonPair> far, close;
    int (*exactButBut)(const ButtonPair &p);
    int (*exactButFib)(const ButtonPair &p);
};

inline int RegisterButtonBenchmarks(const ButtonBench &b)
{
    struct Case {
        const char *name;
        bool fibre, far, gantry;
    };
    static const Case cases[] = {
        {"ButBut/GantryFar", false, true, true},  {"ButBut/GantryClose", false, false, true},
        {"ButBut/ExactClose", false, false, false}, {"ButFib/GantryFar", true, true, true},
        {"ButFib/GantryClose", true, false, true},  {"ButFib/ExactClose", true, false, false},
    };
    for (const Case &c : cases)
        benchmark::RegisterBenchmark(c.name, [b, c](benchmark::State &state) {
            GantryType inst = b.instrument();
            RunButtonPairs(state, c.far ? b.far : b.close, [&](const ButtonPair &p) {
                if (c.fibre)
                    return c.gantry
                               ? GantryColButFib(inst, p.xa, p.ya, p.ta, p.xb, p.yb, p.px, p.py)
                               : b.exactButFib(p);
                return c.gantry ? GantryColButBut(inst, p.xa, p.ya, p.ta, p.xb, p.yb, p.tb)
                                : b.exactButBut(p);
            });
        });
    return 0;
}

#endif
