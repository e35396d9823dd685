// Collision tests through the instrument handle: the cost of a test that
// the bounding-box pre-test rejects against one that reaches the
// instrument's exact geometry.  The instrument is a small one of the
// benchmark's own: round buttons of radius 1000 microns, straight fibres
// leaving the button centre.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gantry/gantry.h"

namespace {

constexpr double RADIUS = 1000.0;

double SegmentDistance(double px, double py, double x1, double y1, double x2, double y2)
{
    double dx = x2 - x1, dy = y2 - y1;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

int ButFib(void *, double bx, double by, double, double fx, double fy, double px, double py,
           int32_t clear, double)
{
    return SegmentDistance(bx, by, fx, fy, px, py) <= RADIUS + clear;
}

int ButBut(void *, double xa, double ya, double, double xb, double yb, double, int32_t,
           double clearSqrd)
{
    double d = std::hypot(xa - xb, ya - yb) - 2 * RADIUS;
    return d <= 0 || d * d <= clearSqrd;
}

int FidBut(void *, int32_t bx, int32_t by, double, int32_t mx, int32_t my, int32_t tol, double)
{
    return std::hypot(double(bx) - mx, double(by) - my) <= RADIUS + tol;
}

void VirPiv(void *, double ox, double oy, double, double *vx, double *vy)
{
    *vx = ox;
    *vy = oy;
}

GantryType Instrument()
{
    static GantryType inst = [] {
        GantryCollisionChecksType r{};
        r.ColButFib = ButFib;
        r.ColButBut = ButBut;
        r.ColFidBut = FidBut;
        r.GetVirPiv = VirPiv;
        GantryInstParamsType p{};
        p.ButtonClear = 400;
        p.FibreClear = 400;
        p.FidClear = 1000;
        p.FieldRad = 250000;
        p.FieldRadIncPark = 280000;
        p.Extension = 280000;
        p.MaxSize = 1000;
        p.NumFields = 1;
        p.NumPivots = 400;
        strcpy(p.Instrument, "Bench");
        GantryType out = nullptr;
        GantryInit(nullptr, 1, &r, &p, nullptr, &out);
        return out;
    }();
    return inst;
}

// N button pairs: 'near' pairs lie 1500-2500 microns apart (boxes overlap,
// the exact test runs); far pairs 20000 or more (boxes apart).
struct Pair {
    int32_t xa, ya, xb, yb;
};
std::vector<Pair> Pairs(bool nearPairs)
{
    std::vector<Pair> v(1024);
    for (size_t i = 0; i < v.size(); ++i) {
        int32_t x = static_cast<int32_t>((i * 7919) % 200000) - 100000;
        int32_t y = static_cast<int32_t>((i * 104729) % 200000) - 100000;
        int32_t d = nearPairs ? 1500 + static_cast<int32_t>(i % 1000) : 20000 + int32_t(i);
        v[i] = {x, y, x + d, y + d / 3};
    }
    return v;
}

// Runs test(inst, pair) over the pairs, near ones when the benchmark's
// argument is 1, and reports tests per second.
template <typename Test>
void RunPairs(benchmark::State &state, Test test)
{
    GantryType inst = Instrument();
    std::vector<Pair> pairs = Pairs(state.range(0) != 0);
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(test(inst, pairs[i++ & 1023]));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "full" : "box-rejected");
}

void BM_ColButBut(benchmark::State &state)
{
    RunPairs(state, [](GantryType inst, const Pair &p) {
        return GantryColButBut(inst, p.xa, p.ya, 0.1, p.xb, p.yb, 0.2);
    });
}
BENCHMARK(BM_ColButBut)->Arg(0)->Arg(1);

// Button a against the fibre of b, running 60000 microns towards +x.
void BM_ColButFib(benchmark::State &state)
{
    RunPairs(state, [](GantryType inst, const Pair &p) {
        return GantryColButFib(inst, p.xa, p.ya, 0.1, p.xb, p.yb, p.xb + 60000.0, p.yb);
    });
}
BENCHMARK(BM_ColButFib)->Arg(0)->Arg(1);

// The combined test between two fibres, each 60000 microns long away from
// the other: box-rejected pairs make no instrument call, near pairs make up
// to three.
void BM_Collision2(benchmark::State &state)
{
    RunPairs(state, [](GantryType inst, const Pair &p) {
        return GantryCollision2(inst, p.xa, p.ya, 0.1, p.xa, p.ya, p.xa - 60000, p.ya, p.xb,
                                p.yb, 0.2, p.xb, p.yb, p.xb + 60000, p.yb);
    });
}
BENCHMARK(BM_Collision2)->Arg(0)->Arg(1);

// The generic crossing test (no instrument routine behind the boxes).
void BM_ColFibFib(benchmark::State &state)
{
    RunPairs(state, [](GantryType inst, const Pair &p) {
        return GantryColFibFib(inst, p.xa - 60000.0, p.ya, p.xa, p.ya, p.xb, p.yb - 30000.0,
                               p.xb - 3000.0, p.yb + 30000.0);
    });
}
BENCHMARK(BM_ColFibFib)->Arg(0)->Arg(1);

}  // namespace
