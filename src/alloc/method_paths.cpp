// The sparse path matrix: slots, codes and their counts, path angles and
// virtual pivots, and the box filter in front of the collision re-checks.
//
// The filter rests on the instrument interface's own pre-test: a collision
// test of two fibres (GantryCollision1/2) asks the instrument's geometry
// only when the box of one button overlaps the other's button box or fibre
// box; a button box is the button position +- GantryGetMaxButSize, a fibre
// box spans the pivot and the virtual pivot (truncated to microns)
// enlarged by the same size.  Boxes that only touch overlap.  A pair whose
// boxes, built the same way one micron larger, do not overlap would fail
// that pre-test, so skipping it gives the result the test would give: no
// collision.  A virtual pivot that is not a finite 32-bit position makes
// the instrument call every pair a collision, so such a pair is never
// skipped.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#include "alloc/method_internal.h"

namespace {

// Boxes far beyond any plate but safe to compare.
constexpr int64_t FAR = int64_t(1) << 60;

}  // namespace

// ---------------------------------------------------------------------------
// Storage.

namespace {
constexpr size_t HUGE_PAGE = size_t(2) << 20;
}

void *ConfigMethod__bigAlloc(size_t bytes)
{
    if (bytes < HUGE_PAGE) return ::operator new(bytes);
    const size_t rounded = (bytes + HUGE_PAGE - 1) / HUGE_PAGE * HUGE_PAGE;
    void *p = nullptr;
    if (posix_memalign(&p, HUGE_PAGE, rounded) != 0 || !p) throw std::bad_alloc();
    madvise(p, rounded, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
    return p;
}

void ConfigMethod__bigFree(void *p, size_t bytes)
{
    if (bytes < HUGE_PAGE)
        ::operator delete(p);
    else
        free(p);
}

// ---------------------------------------------------------------------------
// Boxes.

namespace {

inline ConfigMethod__Box ButtonBox(int64_t x, int64_t y, int64_t size)
{
    return {x - size, x + size, y - size, y + size};
}

inline ConfigMethod__Box FibreBox(int64_t px, int64_t py, int64_t vx, int64_t vy, int64_t size)
{
    return {std::min(px, vx) - size, std::max(px, vx) + size, std::min(py, vy) - size,
            std::max(py, vy) + size};
}

inline bool Overlap(const ConfigMethod__Box &a, const ConfigMethod__Box &b)
{
    return !(a.x2 < b.x1 || b.x2 < a.x1 || a.y2 < b.y1 || b.y2 < a.y1);
}

inline void Widen(ConfigMethod__Box *a, const ConfigMethod__Box &b)
{
    a->x1 = std::min(a->x1, b.x1);
    a->x2 = std::max(a->x2, b.x2);
    a->y1 = std::min(a->y1, b.y1);
    a->y2 = std::max(a->y2, b.y2);
}

const ConfigMethod__Box WholePlane = {-FAR, FAR, -FAR, FAR};

// The filter's box half-width: the instrument's, one micron larger.
inline int64_t Size(const CONFIG_METHOD_Global *g) { return int64_t(g->ButSize) + 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Slots and codes.

uint32_t ConfigMethod__slot(const CONFIG_METHOD_Global *g, int pivot, int target)
{
    const ConfigMethod__Paths &p = g->paths;
    if (pivot < 0 || static_cast<size_t>(pivot) + 1 >= p.rowStart.size()) return METHOD_NO_SLOT;
    const auto first = p.target.begin() + p.rowStart[static_cast<size_t>(pivot)];
    const auto last = p.target.begin() + p.rowStart[static_cast<size_t>(pivot) + 1];
    const auto it = std::lower_bound(first, last, target);
    if (it == last || *it != target) return METHOD_NO_SLOT;
    return static_cast<uint32_t>(it - p.target.begin());
}

int ConfigMethod__code(const CONFIG_METHOD_Global *g, int pivot, int target)
{
    return ConfigMethod__codeAt(g, ConfigMethod__slot(g, pivot, target), pivot, target);
}

int ConfigMethod__codeAt(const CONFIG_METHOD_Global *g, uint32_t s, int pivot, int target)
{
    if (s != METHOD_NO_SLOT) return g->paths.code[s];
    if (g->paths.brokenRow[static_cast<size_t>(pivot)]) return METHOD_PATH_BROKEN;
    if (g->paths.offField[static_cast<size_t>(target)]) return METHOD_PATH_OFF_FIELD;
    return METHOD_PATH_OUT_OF_REACH;
}

int ConfigMethod__pivotOf(const CONFIG_METHOD_Global *g, uint32_t slot)
{
    const std::vector<uint32_t> &r = g->paths.rowStart;
    return static_cast<int>(std::upper_bound(r.begin(), r.end(), slot) - r.begin()) - 1;
}

void ConfigMethod__setCode(CONFIG_METHOD_Global *g, uint32_t slot, int pivot, int code,
                           int colliding)
{
    ConfigMethod__Paths &p = g->paths;
    const int old = p.code[slot];
    const size_t target = static_cast<size_t>(p.target[slot]);
    const uint64_t bit = uint64_t(1) << (slot & 63);
    if (old == METHOD_PATH_AVAILABLE) {
        --p.availPivot[static_cast<size_t>(pivot)];
        --p.availTarget[target];
        p.availBits[slot >> 6] &= ~bit;
    }
    if (code == METHOD_PATH_AVAILABLE) {
        ++p.availPivot[static_cast<size_t>(pivot)];
        ++p.availTarget[target];
        p.availBits[slot >> 6] |= bit;
    }
    p.code[slot] = static_cast<uint8_t>(code);
    if (code == METHOD_PATH_COLLISION) {
        p.colliding[slot] = colliding;
        if (colliding >= 0 && colliding < g->NPiv)
            p.blockedBy[static_cast<size_t>(colliding)].push_back(slot);
    } else if (code == METHOD_PATH_HELD && old != METHOD_PATH_HELD) {
        p.held.push_back(slot);
    }
}

// ---------------------------------------------------------------------------
// Angles and virtual pivots.

void ConfigMethod__setTheta(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, uint32_t slot,
                            int pivot, double theta)
{
    g->paths.theta[slot] = theta;
    ConfigMethod__placeSlot(info, g, slot, pivot);
}

bool ConfigMethod__virtPiv(CONFIG_MethodInfoPtr info, int32_t x, int32_t y, double theta,
                           int32_t *vx, int32_t *vy)
{
    double dx = 0.0, dy = 0.0;
    info->GetVirtPiv(info, x, y, theta, &dx, &dy);
    // The instrument's collision test truncates toward zero and calls any
    // pair with a position outside 32 bits a collision.
    if (!(dx > -2147483649.0 && dx < 2147483648.0) || !(dy > -2147483649.0 && dy < 2147483648.0)) {
        *vx = *vy = METHOD_WILD;
        return false;
    }
    *vx = static_cast<int32_t>(dx);
    *vy = static_cast<int32_t>(dy);
    return true;
}

void ConfigMethod__placeSlot(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, uint32_t slot,
                             int pivot)
{
    ConfigMethod__Paths &p = g->paths;
    const CONFIG_TargetInfo &t = info->TargetInfo[p.target[slot]];
    const CONFIG_PivotInfo &piv = info->PivotInfo[pivot];
    ConfigMethod__Box &row = p.rowBox[static_cast<size_t>(pivot)];
    int32_t vx, vy;
    const size_t word = slot >> 6;
    if (!ConfigMethod__virtPiv(info, t.X, t.Y, p.theta[slot], &vx, &vy)) {
        p.vx[slot] = p.vy[slot] = METHOD_WILD;
        row = p.wordBut[word] = p.wordFib[word] = WholePlane;
        return;
    }
    p.vx[slot] = vx;
    p.vy[slot] = vy;
    const int64_t size = Size(g);
    const ConfigMethod__Box but = ButtonBox(t.X, t.Y, size);
    const ConfigMethod__Box fib = FibreBox(piv.X, piv.Y, vx, vy, size);
    Widen(&row, but);
    Widen(&row, fib);
    Widen(&p.wordBut[word], but);
    Widen(&p.wordFib[word], fib);
}

// ---------------------------------------------------------------------------
// Re-checks.

namespace {

// The record's Collision is GantryCollision1: the virtual pivots of the two
// buttons, truncated, then GantryCollision2, with the engine's working
// clearances set in the instrument.  With the virtual pivots known and the
// instrument holding those clearances (as it does while the engine runs the
// method), GantryCollision2 is the same test, asked directly.
}  // namespace

bool ConfigMethod__direct(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g)
{
    GantryType inst = info->_Instrument;
    return inst && GantryGetButClear(inst) == info->ButtonClear(info) &&
           GantryGetFibClear(inst) == info->FibreClear(info) &&
           GantryGetMaxButSize(inst) == g->ButSize;
}

namespace {

// One fibre against another, as the record's Collision answers.
struct Fibre {
    int32_t x, y, vx, vy, px, py;
    double theta;
    bool wild;
};

inline int Collide(CONFIG_MethodInfoPtr info, bool direct, const Fibre &a, const Fibre &b)
{
    if (direct && !a.wild && !b.wild)
        return GantryCollision2(info->_Instrument, a.x, a.y, a.theta, a.vx, a.vy, a.px, a.py, b.x,
                                b.y, b.theta, b.vx, b.vy, b.px, b.py);
    return info->Collision(info, a.x, a.y, a.theta, a.px, a.py, b.x, b.y, b.theta, b.px, b.py);
}

}  // namespace

void ConfigMethod__obstacles(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g,
                             ConfigMethod__Obstacles *out)
{
    out->list.clear();
    out->direct = ConfigMethod__direct(info, g);
    const bool parkMayCollide = info->ParkMayCollide(info) != 0;
    const int64_t size = Size(g);
    for (int q = 0; q < info->NumberPivots; ++q) {
        const CONFIG_AllocInfo &a = info->AllocInfo[q];
        const CONFIG_PivotInfo &piv = info->PivotInfo[q];
        ConfigMethod__Obstacle o;
        o.pivot = q;
        if (a.State == CONFIG_ALLOCATED) {
            const bool known = a.TargetIndex >= 0 && a.TargetIndex < info->NumberTargets;
            o.x = known ? info->TargetInfo[a.TargetIndex].X : a.X;
            o.y = known ? info->TargetInfo[a.TargetIndex].Y : a.Y;
            o.theta = a.Theta;
        } else if (parkMayCollide && info->FibreReallyExists(info, q)) {
            o.x = piv.ParkX;
            o.y = piv.ParkY;
            o.theta = piv.Theta;
        } else {
            continue;
        }
        o.wild = !ConfigMethod__virtPiv(info, o.x, o.y, o.theta, &o.vx, &o.vy);
        o.but = ButtonBox(o.x, o.y, size);
        o.fib = o.wild ? WholePlane : FibreBox(piv.X, piv.Y, o.vx, o.vy, size);
        out->list.push_back(o);
    }
}

bool ConfigMethod__recheck(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g,
                           const ConfigMethod__Obstacles &obstacles, uint32_t slot, int pivot,
                           int *colliding)
{
    const ConfigMethod__Paths &p = g->paths;
    const CONFIG_TargetInfo &t = info->TargetInfo[p.target[slot]];
    const CONFIG_PivotInfo &piv = info->PivotInfo[pivot];
    Fibre a = {t.X, t.Y, p.vx[slot], p.vy[slot], piv.X, piv.Y, p.theta[slot], false};
    a.wild = a.vx == METHOD_WILD && a.vy == METHOD_WILD;
    const int64_t size = Size(g);
    const ConfigMethod__Box but = ButtonBox(t.X, t.Y, size);
    const ConfigMethod__Box fib = a.wild ? WholePlane : FibreBox(piv.X, piv.Y, a.vx, a.vy, size);
    for (const ConfigMethod__Obstacle &o : obstacles.list) {
        if (o.pivot == pivot) continue;
        // Apart by the pre-test: the test would say no collision.
        if (!a.wild && !o.wild && !Overlap(but, o.but) && !Overlap(but, o.fib) &&
            !Overlap(o.but, fib))
            continue;
        const CONFIG_PivotInfo &q = info->PivotInfo[o.pivot];
        const Fibre b = {o.x, o.y, o.vx, o.vy, q.X, q.Y, o.theta, o.wild};
        if (Collide(info, obstacles.direct, a, b)) {
            *colliding = o.pivot;
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// The collisions of a new fibre with the available paths.

void ConfigMethodNewAlloc(CONFIG_MethodInfoPtr info, int pivot, int target, double theta)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    ConfigMethod__Paths &p = g->paths;
    const CONFIG_TargetInfo &ta = info->TargetInfo[target];
    const CONFIG_PivotInfo &pa = info->PivotInfo[pivot];
    const int64_t size = Size(g);
    int32_t vxa, vya;
    const bool wildA = !ConfigMethod__virtPiv(info, ta.X, ta.Y, theta, &vxa, &vya);
    const ConfigMethod__Box butA = ButtonBox(ta.X, ta.Y, size);
    const ConfigMethod__Box fibA = wildA ? WholePlane : FibreBox(pa.X, pa.Y, vxa, vya, size);

    const bool direct = ConfigMethod__direct(info, g);
    const Fibre a = {ta.X, ta.Y, vxa, vya, pa.X, pa.Y, theta, wildA};

    // Each outcome depends only on the two fibres: the order of the tests
    // does not matter.
    for (int i = 0; i < g->NPiv; ++i) {
        if (p.availPivot[static_cast<size_t>(i)] == 0) continue;
        const ConfigMethod__Box &row = p.rowBox[static_cast<size_t>(i)];
        if (!wildA && !Overlap(row, butA) && !Overlap(row, fibA)) continue;
        const CONFIG_PivotInfo &pb = info->PivotInfo[i];
        const uint32_t first = p.rowStart[static_cast<size_t>(i)];
        const uint32_t end = p.rowStart[static_cast<size_t>(i) + 1];
        for (uint32_t w = first >> 6; w <= (end - 1) >> 6 && first < end; ++w) {
            uint64_t bits = p.availBits[w];
            if (!bits) continue;
            // None of these 64 can pass the pre-test.
            if (!wildA && !Overlap(p.wordBut[w], butA) && !Overlap(p.wordBut[w], fibA) &&
                !Overlap(p.wordFib[w], butA))
                continue;
            while (bits) {
                const uint32_t s = (w << 6) | static_cast<uint32_t>(__builtin_ctzll(bits));
                bits &= bits - 1;
                if (s < first || s >= end) continue;
                const CONFIG_TargetInfo &tb = info->TargetInfo[p.target[s]];
                const Fibre b = {tb.X, tb.Y, p.vx[s], p.vy[s], pb.X, pb.Y, p.theta[s],
                                 p.vx[s] == METHOD_WILD && p.vy[s] == METHOD_WILD};
                // Apart by the pre-test: the test would say no collision.
                if (!a.wild && !b.wild) {
                    const ConfigMethod__Box butB = ButtonBox(tb.X, tb.Y, size);
                    if (!Overlap(butA, butB) && !Overlap(butB, fibA) &&
                        !Overlap(butA, FibreBox(pb.X, pb.Y, b.vx, b.vy, size)))
                        continue;
                }
                if (Collide(info, direct, a, b))
                    ConfigMethod__setCode(g, s, i, METHOD_PATH_COLLISION, pivot);
            }
        }
    }
}
