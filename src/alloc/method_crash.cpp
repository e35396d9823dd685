// The collision test of a proposed allocation against the fibres on the
// plate (ConfigMethodCrashTest), used by the iterative passes in place of
// the path matrix.
//
// Every fibre the test can meet is kept with its boxes (SafeClearance
// wide): an allocated fibre with its button on its target at its recorded
// angle and the virtual pivot VPivX/VPivY; an unallocated one, when parked
// fibres may collide and the fibre really exists, parked at the pivot's
// angle.  A test scans these boxes in pivot order and calls the
// instrument's tests only where boxes overlap (boxes that touch overlap).
#include <algorithm>
#include <cstdint>
#include <ctime>

#include "alloc/method_internal.h"

namespace {

constexpr ConfigMethod__Box NoBox = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};

inline bool Overlap(const ConfigMethod__Box &a, const ConfigMethod__Box &b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

inline ConfigMethod__Box Around(int64_t x, int64_t y, int64_t s)
{
    return {x - s, x + s, y - s, y + s};
}

inline ConfigMethod__Box Span(int64_t ax, int64_t ay, int64_t bx, int64_t by, int64_t s)
{
    return {std::min(ax, bx) - s, std::max(ax, bx) + s, std::min(ay, by) - s,
            std::max(ay, by) + s};
}

long ProcessSeconds()
{
    timespec ts{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
    return static_cast<long>(ts.tv_sec);
}

}  // namespace

long (*ConfigMethodCpuSeconds)() = ProcessSeconds;

void ConfigMethod__crashPlace(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int q)
{
    if (!g->crashBuilt) return;
    const size_t k = static_cast<size_t>(q);
    const int64_t s = info->SafeClearance(info);
    const CONFIG_PivotInfo &p = info->PivotInfo[q];
    const CONFIG_AllocInfo &a = info->AllocInfo[q];
    std::array<double, 5> &at = g->crashAt[k];
    if (a.State == CONFIG_ALLOCATED) {
        int32_t x = a.X, y = a.Y;
        if (a.TargetIndex >= 0 && a.TargetIndex < info->NumberTargets) {
            x = info->TargetInfo[a.TargetIndex].X;
            y = info->TargetInfo[a.TargetIndex].Y;
        }
        at = {double(x), double(y), a.Theta, g->VPivX[k], g->VPivY[k]};
        g->crashBut[k] = Around(x, y, s);
        g->crashFib[k] = Span(p.X, p.Y, x, y, s);
    } else if (info->ParkMayCollide(info) && info->FibreReallyExists(info, q)) {
        at = {double(p.ParkX), double(p.ParkY), p.Theta, 0.0, 0.0};
        info->GetVirtPiv(info, p.ParkX, p.ParkY, p.Theta, &at[3], &at[4]);
        g->crashBut[k] = Around(p.ParkX, p.ParkY, s);
        g->crashFib[k] = Span(p.X, p.Y, p.ParkX, p.ParkY, s);
    } else {
        g->crashBut[k] = NoBox;
        g->crashFib[k] = NoBox;
    }
}

void ConfigMethod__crashBuild(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g)
{
    const size_t n = static_cast<size_t>(g->NPiv);
    g->crashBut.assign(n, NoBox);
    g->crashFib.assign(n, NoBox);
    g->crashAt.assign(n, std::array<double, 5>{});
    g->crashBuilt = true;
    for (int q = 0; q < g->NPiv; ++q) ConfigMethod__crashPlace(info, g, q);
}

bool ConfigMethodCrashTest(CONFIG_MethodInfoPtr info, int pivot, int target, double theta)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    if (!g->crashBuilt) ConfigMethod__crashBuild(info, g);
    const int64_t s = info->SafeClearance(info);
    const CONFIG_PivotInfo &p = info->PivotInfo[pivot];
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    const ConfigMethod__Box but = Around(t.X, t.Y, s), fib = Span(p.X, p.Y, t.X, t.Y, s);
    double vx = 0.0, vy = 0.0;
    info->GetVirtPiv(info, t.X, t.Y, theta, &vx, &vy);
    const ConfigMethod__Box *qBut = g->crashBut.data(), *qFib = g->crashFib.data();
    for (int q = 0; q < g->NPiv; ++q) {
        // A fibre box holds its button box, the new fibre box the new
        // button box: no overlap of the two fibre boxes, no test.
        if (q == pivot || !Overlap(qFib[q], fib)) continue;
        const std::array<double, 5> &at = g->crashAt[static_cast<size_t>(q)];
        const CONFIG_PivotInfo &qp = info->PivotInfo[q];
        if (Overlap(qBut[q], but) && info->ColButBut(info, at[0], at[1], at[2], t.X, t.Y, theta))
            return true;
        if (Overlap(qBut[q], fib) &&
            info->ColButFib(info, at[0], at[1], at[2], vx, vy, p.X, p.Y))
            return true;
        if (Overlap(qFib[q], but) && info->ColButFib(info, t.X, t.Y, theta, at[3], at[4], qp.X, qp.Y))
            return true;
    }
    g->VPivX[static_cast<size_t>(pivot)] = vx;
    g->VPivY[static_cast<size_t>(pivot)] = vy;
    return false;
}
