// The collision test of a proposed allocation against the fibres on the
// plate (ConfigMethodCrashTest), used by the iterative passes in place of
// the path matrix.
//
// Every fibre the test can meet is kept with its boxes (SafeClearance
// wide): an allocated fibre with its button on its target at its recorded
// angle and the virtual pivot VPivX/VPivY; an unallocated one, when parked
// fibres may collide and the fibre really exists, parked at the pivot's
// angle.  A test calls the instrument's tests only where boxes overlap
// (boxes that touch overlap).  Any colliding fibre decides a test, so the
// fibres that last blocked tests on the target are asked first, then the
// others in pivot order; and a pivot's test on the target of its last pass
// asks only the fibres whose entry changed since (the instrument's answer
// for two given placements never changes within a run).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "alloc/method_internal.h"
#include "gantry/gantry.h"

namespace {

constexpr ConfigMethod__Box NoBox = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};

inline bool Overlap(const ConfigMethod__Box &a, const ConfigMethod__Box &b)
{
    // Without early exits: cheaper than the branches in the long scans.
    return (a.x1 <= b.x2) & (b.x1 <= a.x2) & (a.y1 <= b.y2) & (b.y1 <= a.y2);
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

// The process's processor time in whole seconds.  Asking for it is a
// system call; the swap search asks once per candidate, so the answer is
// reused while less than a millisecond of (coarse, cheap) monotonic time has
// passed: processor time of the method's thread cannot pass faster.
long ProcessSeconds()
{
    static timespec lastAsked{};
    static long seconds = 0;
    static bool known = false;
    timespec now{};
    if (known && clock_gettime(CLOCK_MONOTONIC_COARSE, &now) == 0) {
        const long long ns = (now.tv_sec - lastAsked.tv_sec) * 1000000000LL + (now.tv_nsec - lastAsked.tv_nsec);
        if (ns >= 0 && ns < 1000000) return seconds;
    }
    timespec cpu{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu) != 0) return seconds;
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &lastAsked) != 0) lastAsked = {};
    known = true;
    seconds = static_cast<long>(cpu.tv_sec);
    return seconds;
}

uint64_t Mix(uint64_t h, uint64_t v)
{
    // splitmix64's finaliser over the running value.
    uint64_t z = h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

uint64_t Bits(double d)
{
    uint64_t u = 0;
    static_assert(sizeof u == sizeof d, "64-bit doubles");
    memcpy(&u, &d, sizeof u);
    return u;
}

// The digest of one pivot's entry: what the test reads of it.
uint64_t EntryDigest(int q, bool present, const std::array<double, 5> &at)
{
    uint64_t h = Mix(0x51ed27a3u, static_cast<uint64_t>(q) * 2 + (present ? 1 : 0));
    if (present)
        for (double d : at) h = Mix(h, Bits(d));
    return h;
}

}  // namespace

long (*ConfigMethodCpuSeconds)() = ProcessSeconds;

namespace {

// The record's SafeClearance, which sets the engine's working clearances
// around the question: while the instrument holds them already the answer
// is the box size the set-up stored.
int64_t Clearance(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g, bool direct)
{
    return direct ? int64_t(g->ButSize) : int64_t(info->SafeClearance(info));
}

}  // namespace

void ConfigMethod__crashPlace(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int q)
{
    if (!g->crashBuilt) return;
    const size_t k = static_cast<size_t>(q);
    ++g->crashVersion[k];
    const int64_t s = Clearance(info, g, ConfigMethod__direct(info, g));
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
    const bool present = g->crashBut[k].x1 <= g->crashBut[k].x2;
    const uint64_t digest = EntryDigest(q, present, at);
    g->plateDigest ^= g->entryDigest[k] ^ digest;
    g->entryDigest[k] = digest;
}

void ConfigMethod__crashBuild(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g)
{
    const size_t n = static_cast<size_t>(g->NPiv);
    g->crashBut.assign(n, NoBox);
    g->crashFib.assign(n, NoBox);
    g->crashAt.assign(n, std::array<double, 5>{});
    // The counts go on from the last build: nothing remembered before it
    // stays valid.
    if (g->crashVersion.size() != n) g->crashVersion.assign(n, 0);
    // Each pivot's view of the others at its last pass (not kept for very
    // many pivots: n * n digests).
    g->passedSeen.clear();
    if (n <= METHOD_CRASH_SEEN_PIVOTS) g->passedSeen.assign(n * n, 0);
    g->entryDigest.assign(n, 0);
    g->plateDigest = 0;
    g->passed.assign(n, CONFIG_METHOD_Global::Passed{});
    std::array<int32_t, METHOD_CRASH_HINTS> none;
    none.fill(-1);
    g->crashHints.assign(static_cast<size_t>(g->NTargets), none);
    g->crashBuilt = true;
    for (int q = 0; q < g->NPiv; ++q) ConfigMethod__crashPlace(info, g, q);
}

bool ConfigMethodCrashTest(CONFIG_MethodInfoPtr info, int pivot, int target, double theta)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    if (!g->crashBuilt) ConfigMethod__crashBuild(info, g);
    GantryType inst = ConfigMethod__direct(info, g) ? info->_Instrument : nullptr;
    const int64_t s = Clearance(info, g, inst != nullptr);
    const CONFIG_PivotInfo &p = info->PivotInfo[pivot];
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    // The same test passed on a plate whose other fibres stood as now: it
    // passes again (a 64-bit digest of the entries tells the plates apart).
    const size_t P = static_cast<size_t>(pivot);
    const uint64_t others = g->plateDigest ^ g->entryDigest[P];
    CONFIG_METHOD_Global::Passed &last = g->passed[P];
    const bool again = last.target == target && Bits(last.theta) == Bits(theta);
    if (again && last.others == others) {
        g->crashCollider = -1;
        g->VPivX[P] = last.vx;
        g->VPivY[P] = last.vy;
        return false;
    }
    const ConfigMethod__Box but = Around(t.X, t.Y, s), fib = Span(p.X, p.Y, t.X, t.Y, s);
    // The new fibre's virtual pivot, asked for when first needed.
    double vx = 0.0, vy = 0.0;
    bool virt = false;
    const ConfigMethod__Box *qBut = g->crashBut.data(), *qFib = g->crashFib.data();
    // Whether fibre q, as it stands, touches the new one (the three tests in
    // their order).
    const auto collides = [&](int q) {
        if (q == pivot || !Overlap(qFib[q], fib)) return false;
        const std::array<double, 5> &at = g->crashAt[static_cast<size_t>(q)];
        if (Overlap(qBut[q], but) &&
            (inst ? GantryColButBut(inst, at[0], at[1], at[2], t.X, t.Y, theta)
                  : info->ColButBut(info, at[0], at[1], at[2], t.X, t.Y, theta)))
            return true;
        if (Overlap(qBut[q], fib)) {
            if (!virt) {
                info->GetVirtPiv(info, t.X, t.Y, theta, &vx, &vy);
                virt = true;
            }
            if (inst ? GantryColButFib(inst, at[0], at[1], at[2], vx, vy, p.X, p.Y)
                     : info->ColButFib(info, at[0], at[1], at[2], vx, vy, p.X, p.Y))
                return true;
        }
        const CONFIG_PivotInfo &qp = info->PivotInfo[q];
        return Overlap(qFib[q], but) &&
               (inst ? GantryColButFib(inst, t.X, t.Y, theta, at[3], at[4], qp.X, qp.Y)
                     : info->ColButFib(info, t.X, t.Y, theta, at[3], at[4], qp.X, qp.Y));
    };
    // The fibres that last blocked tests on this target stand near it: the
    // likeliest to block this one.  Any colliding fibre decides the answer,
    // so these are asked first, and not again in the pass over all.
    std::array<int32_t, METHOD_CRASH_HINTS> &hints = g->crashHints[static_cast<size_t>(target)];
    g->crashCollider = -1;
    for (int h = 0; h < METHOD_CRASH_HINTS; ++h) {
        const int q = hints[static_cast<size_t>(h)];
        if (q < 0) break;
        if (collides(q)) {
            std::rotate(hints.begin(), hints.begin() + h, hints.begin() + h + 1);
            g->crashCollider = q;
            return true;
        }
    }
    const auto hinted = [&](int q) {
        return std::find(hints.begin(), hints.end(), q) != hints.end();
    };
    // After a pass of the same test only the fibres that stand elsewhere
    // now can collide: every other one was asked then.
    uint64_t *seen = g->passedSeen.empty() ? nullptr : &g->passedSeen[P * g->crashBut.size()];
    const uint64_t *entry = g->entryDigest.data();
    const bool delta = again && seen;
    const int n = g->NPiv;
    for (int q = 0; q < n; ++q) {
        // A fibre box holds its button box, the new fibre box the new
        // button box: no overlap of the two fibre boxes, no test.
        if (delta ? seen[q] == entry[q] : !Overlap(qFib[q], fib)) continue;
        if (q == pivot || !Overlap(qFib[q], fib) || hinted(q)) continue;
        if (collides(q)) {
            std::copy_backward(hints.begin(), hints.end() - 1, hints.end());
            hints[0] = q;
            g->crashCollider = q;
            return true;
        }
    }
    if (delta) {
        // The virtual pivot found then (the same question has the same
        // answer).
        vx = last.vx;
        vy = last.vy;
        virt = true;
    }
    if (!virt) info->GetVirtPiv(info, t.X, t.Y, theta, &vx, &vy);
    g->VPivX[P] = vx;
    g->VPivY[P] = vy;
    last = {target, theta, others, vx, vy};
    if (seen) std::copy(entry, entry + g->NPiv, seen);
    return false;
}

void ConfigMethod__tryCandidate(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, uint32_t entry,
                                int pivot, int target, double theta, StatusType *status)
{
    if (*status) return;
    const int32_t met = g->memoFibre[entry];
    if (g->crashBuilt && met >= 0 && g->memoVersion[entry] == g->crashVersion[static_cast<size_t>(met)]) {
        info->NoteAllocation(info, pivot, target, theta, 1, status);
        if (*status) return;
        info->TentativeFix(info, pivot, 0, status);
        if (!*status) *status = CONFIG__INVAL_ALLOC;
        return;
    }
    g->crashCollider = -1;
    ConfigMethodSetAlloc(info, pivot, target, theta, status);
    if (*status == CONFIG__INVAL_ALLOC && g->crashCollider >= 0) {
        g->memoFibre[entry] = g->crashCollider;
        g->memoVersion[entry] = g->crashVersion[static_cast<size_t>(g->crashCollider)];
    }
}
