// The optimal method's model: candidates from the engine's own type, reach,
// angle, position and park tests; conflicts from the instrument's collision
// test with the engine's clearances.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "alloc/method_internal.h"
#include "alloc/optimal_internal.h"

namespace {

// Sky and guide candidates kept per pivot besides its program candidates:
// enough for the requests, few enough not to crowd the model.
const int OtherPerPivot = 8;

struct Box {
    int64_t x1, x2, y1, y2;
    bool overlaps(const Box &o) const { return x1 <= o.x2 && o.x1 <= x2 && y1 <= o.y2 && o.y1 <= y2; }
};

// A fibre on the plate as the collision test sees it.
struct Fibre {
    int32_t x, y, vx, vy, px, py;
    double theta;
    double dvx, dvy;  // the virtual pivot unrounded
};

struct Geometry {
    CONFIG_MethodInfoPtr info;
    GantryType inst;
    bool direct;   // the instrument holds the engine's clearances
    int64_t size;  // the instrument's box half-width

    explicit Geometry(CONFIG_MethodInfoPtr i) : info(i), inst(i->_Instrument)
    {
        size = static_cast<int64_t>(info->SafeClearance(info));
        direct = inst && GantryGetButClear(inst) == info->ButtonClear(info) &&
                 GantryGetFibClear(inst) == info->FibreClear(info) &&
                 static_cast<int64_t>(GantryGetMaxButSize(inst)) == size;
    }
    // The engine's collision test, or the validity check's: the method
    // places by the first (virtual pivots rounded), the check judges by
    // the second (unrounded), and a pair packed as close as an optimum packs
    // them can pass one and fail the other.
    bool collide(const Fibre &a, const Fibre &b) const
    {
        if (direct) {
            if (GantryCollision2(inst, a.x, a.y, a.theta, a.vx, a.vy, a.px, a.py, b.x, b.y, b.theta, b.vx,
                                 b.vy, b.px, b.py))
                return true;
        } else if (info->Collision(info, a.x, a.y, a.theta, a.px, a.py, b.x, b.y, b.theta, b.px, b.py)) {
            return true;
        }
        return inst && (GantryColButBut(inst, a.x, a.y, a.theta, b.x, b.y, b.theta) ||
                        GantryColButBut(inst, b.x, b.y, b.theta, a.x, a.y, a.theta) ||
                        GantryColButFib(inst, a.x, a.y, a.theta, b.dvx, b.dvy, b.px, b.py) ||
                        GantryColButFib(inst, b.x, b.y, b.theta, a.dvx, a.dvy, a.px, a.py));
    }
    Box button(const Fibre &f) const { return Box{f.x - size, f.x + size, f.y - size, f.y + size}; }
    // The button and its fibre (pivot to virtual pivot), enlarged.
    Box reach(const Fibre &f) const
    {
        return Box{std::min<int64_t>({f.x, f.vx, f.px}) - size, std::max<int64_t>({f.x, f.vx, f.px}) + size,
                   std::min<int64_t>({f.y, f.vy, f.py}) - size, std::max<int64_t>({f.y, f.vy, f.py}) + size};
    }
};

Fibre FibreOf(const Optimal__Candidate &c)
{
    return Fibre{c.x, c.y, c.vx, c.vy, c.px, c.py, c.theta, c.dvx, c.dvy};
}

// A fibre as it stands: allocated, or parked where parked fibres count.
bool Standing(CONFIG_MethodInfoPtr info, int pivot, int target, double theta, Fibre *f)
{
    const CONFIG_PivotInfo &p = info->PivotInfo[pivot];
    int32_t x, y;
    if (target >= 0) {
        const CONFIG_AllocInfo &a = info->AllocInfo[pivot];
        x = a.X;
        y = a.Y;
        theta = a.Theta;
    } else if (info->ParkMayCollide(info) && info->FibreReallyExists(info, pivot)) {
        x = p.ParkX;
        y = p.ParkY;
        theta = p.Theta;
    } else {
        return false;
    }
    f->x = x;
    f->y = y;
    f->theta = theta;
    f->px = p.X;
    f->py = p.Y;
    if (!ConfigMethod__virtPiv(info, x, y, theta, &f->vx, &f->vy)) f->vx = f->vy = METHOD_WILD;
    info->GetVirtPiv(const_cast<CONFIG_MethodInfoPtr>(info), x, y, theta, &f->dvx, &f->dvy);
    return true;
}

int LevelOf(CONFIG_MethodInfoPtr info, int target)
{
    auto *mi = const_cast<CONFIG_MethodInfoPtr>(info);
    const CONFIG_TargetInfo &t = info->TargetInfo[target];
    if (mi->TargetIsGuide(mi, t.Type)) return OPTIMAL_GUIDE;
    if (mi->TargetIsSky(mi, t.Type)) return OPTIMAL_SKY;
    return t.Priority >= 0 && t.Priority <= 9 ? static_cast<int>(t.Priority) : static_cast<int>(OPTIMAL_OTHER);
}

// The candidates of one pivot, before the cap.
void PivotCandidates(CONFIG_MethodInfoPtr info, const Geometry &geo, const Optimal__Start &start,
                     int i, const std::vector<char> &fixedTarget,
                     const std::vector<std::pair<Fibre, Box>> &obstacles,
                     std::map<std::tuple<char, char, int>, bool> &compat,
                     std::vector<Optimal__Candidate> *out)
{
    auto *mi = const_cast<CONFIG_MethodInfoPtr>(info);
    const CONFIG_PivotInfo &p = info->PivotInfo[i];
    const int64_t dxp = int64_t(p.ParkX) - p.X, dyp = int64_t(p.ParkY) - p.Y;
    const ConfigMethod__Wide park2 = ConfigMethod__sq(dxp) + ConfigMethod__sq(dyp);
    const ConfigMethod__Wide reach2 = ConfigMethod__sq(p.FibreLength);
    const bool parkMayCollide = info->ParkMayCollide(mi) != 0;
    for (int j = 0; j < info->NumberTargets; ++j) {
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        if (t.Priority == 100 || fixedTarget[static_cast<size_t>(j)]) continue;
        const ConfigMethod__Wide d2 =
            ConfigMethod__sq(int64_t(t.X) - p.X) + ConfigMethod__sq(int64_t(t.Y) - p.Y);
        if (!(d2 < reach2 && d2 > park2)) continue;
        auto key = std::make_tuple(t.Type, t.Spect, p.FibreType);
        auto it = compat.find(key);
        if (it == compat.end())
            it = compat.emplace(key, mi->FibreTargetCompatible(mi, t.Type, t.Spect, p.FibreType) != 0).first;
        if (!it->second) continue;
        const double thetaFib = ConfigThetaFib(p.X, p.Y, t.X, t.Y);
        double alpha = 0.0;
        if (!mi->CheckAlpha(mi, thetaFib, p.Theta, &alpha)) continue;
        // The start allocation keeps its own angle, so that re-recording it
        // changes nothing.
        const double theta = start.target[static_cast<size_t>(i)] == j
                                 ? start.theta[static_cast<size_t>(i)]
                                 : ConfigButtonTheta(thetaFib);
        if (mi->ColInvPos(mi, t.X, t.Y, theta)) continue;
        if (parkMayCollide && mi->AdjPark(mi, i, t.X, t.Y, theta)) continue;
        Optimal__Candidate c{i, j, theta, t.X, t.Y, 0, 0, p.X, p.Y, LevelOf(info, j)};
        if (!ConfigMethod__virtPiv(mi, t.X, t.Y, theta, &c.vx, &c.vy)) continue;
        mi->GetVirtPiv(mi, t.X, t.Y, theta, &c.dvx, &c.dvy);
        const Fibre f = FibreOf(c);
        const Box reach = geo.reach(f);
        bool blocked = false;
        for (const auto &[o, box] : obstacles)
            if (box.overlaps(reach) && geo.collide(f, o)) {
                blocked = true;
                break;
            }
        if (!blocked) out->push_back(c);
    }
}

// Keeps the start candidate and at most cap program candidates (highest
// priority, then nearest the start button or the pivot) and OtherPerPivot
// guide and sky ones each; false when some were left out.
bool Cap(const Optimal__Start &start, int cap, std::vector<Optimal__Candidate> *list)
{
    if (list->empty()) return true;
    const int i = list->front().pivot;
    const int st = start.target[static_cast<size_t>(i)];
    int64_t ox = list->front().px, oy = list->front().py;
    for (const Optimal__Candidate &c : *list)
        if (c.target == st) ox = c.x, oy = c.y;
    auto dist = [&](const Optimal__Candidate &c) {
        return (int64_t(c.x) - ox) * (int64_t(c.x) - ox) + (int64_t(c.y) - oy) * (int64_t(c.y) - oy);
    };
    std::vector<Optimal__Candidate> sorted = *list;
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Optimal__Candidate &a, const Optimal__Candidate &b) {
        if (a.level != b.level) return a.level > b.level;
        return dist(a) < dist(b);
    });
    std::vector<char> keep(sorted.size(), 0);
    int program = 0, guide = 0, sky = 0;
    bool complete = true;
    for (size_t k = 0; k < sorted.size(); ++k) {
        const Optimal__Candidate &c = sorted[k];
        int *count = c.level == OPTIMAL_GUIDE ? &guide : c.level == OPTIMAL_SKY ? &sky : &program;
        const int limit = c.level == OPTIMAL_GUIDE || c.level == OPTIMAL_SKY ? OtherPerPivot : cap;
        if (c.target == st || *count < limit) {
            keep[k] = 1;
            if (c.target != st) ++*count;
        } else {
            complete = false;
        }
    }
    list->clear();
    for (size_t k = 0; k < sorted.size(); ++k)
        if (keep[k]) list->push_back(sorted[k]);
    std::sort(list->begin(), list->end(),
              [](const Optimal__Candidate &a, const Optimal__Candidate &b) { return a.target < b.target; });
    return complete;
}

}  // namespace

void Optimal__build(CONFIG_MethodInfoPtr info, Optimal__Start *start, int cap,
                    const int *skyTypes, const int *skyCounts, int skyEntries,
                    Optimal__Model *model)
{
    auto *mi = const_cast<CONFIG_MethodInfoPtr>(info);
    const int npiv = info->NumberPivots;
    const Geometry geo(info);
    std::map<std::tuple<char, char, int>, bool> compat;
    // Per pivot the candidates; a free pivot whose start is not among them
    // becomes fixed, which may block others: repeat until settled.
    std::vector<std::vector<Optimal__Candidate>> rows;
    for (bool again = true; again;) {
        again = false;
        std::vector<char> fixedTarget(static_cast<size_t>(info->NumberTargets), 0);
        std::vector<std::pair<Fibre, Box>> obstacles;
        for (int i = 0; i < npiv; ++i) {
            if (start->free[static_cast<size_t>(i)]) continue;
            const int t = start->target[static_cast<size_t>(i)];
            if (t >= 0 && t < info->NumberTargets) fixedTarget[static_cast<size_t>(t)] = 1;
            Fibre f{};
            if (Standing(info, i, t, 0.0, &f)) obstacles.emplace_back(f, geo.reach(f));
        }
        rows.assign(static_cast<size_t>(npiv), {});
        for (int i = 0; i < npiv; ++i) {
            if (!start->free[static_cast<size_t>(i)]) continue;
            PivotCandidates(info, geo, *start, i, fixedTarget, obstacles, compat, &rows[static_cast<size_t>(i)]);
            const int st = start->target[static_cast<size_t>(i)];
            if (st < 0) continue;
            bool found = false;
            for (const Optimal__Candidate &c : rows[static_cast<size_t>(i)]) found = found || c.target == st;
            if (!found) {
                start->free[static_cast<size_t>(i)] = 0;
                again = true;
            }
        }
    }
    model->cand.clear();
    model->programPairs.clear();
    for (const auto &row : rows)
        for (const Optimal__Candidate &c : row)
            if (c.level >= 0) model->programPairs.push_back(Optimal__Pair{c.pivot, c.target, c.level});
    model->complete = true;
    model->startChoice.assign(static_cast<size_t>(npiv), -1);
    for (int i = 0; i < npiv; ++i) {
        std::vector<Optimal__Candidate> &row = rows[static_cast<size_t>(i)];
        model->complete = Cap(*start, cap, &row) && model->complete;
        for (const Optimal__Candidate &c : row) {
            if (c.target == start->target[static_cast<size_t>(i)])
                model->startChoice[static_cast<size_t>(i)] = static_cast<int>(model->cand.size());
            model->cand.push_back(c);
        }
    }
    // A free pivot left unallocated stands parked where parked fibres count.
    model->parkNeeds.clear();
    for (int q = 0; q < npiv; ++q) {
        Fibre park{};
        if (!start->free[static_cast<size_t>(q)] || !Standing(info, q, -1, 0.0, &park)) continue;
        const Box box = geo.reach(park);
        for (uint32_t c = 0; c < model->cand.size(); ++c) {
            const Optimal__Candidate &k = model->cand[c];
            if (k.pivot == q) continue;
            const Fibre f = FibreOf(k);
            if (geo.reach(f).overlaps(box) && geo.collide(f, park)) model->parkNeeds.emplace_back(c, q);
        }
    }
    // The guide and sky allocations of the start among the free pivots stay
    // as many, and as many of each requested fibre type as the request asks
    // (or the start made, when fewer).
    model->guideNeed = 0;
    model->skyNeed = 0;
    model->skyNeeds.clear();
    std::vector<int> skyStart(static_cast<size_t>(skyEntries), 0);
    for (int i = 0; i < npiv; ++i) {
        const int c = model->startChoice[static_cast<size_t>(i)];
        if (c < 0) continue;
        const Optimal__Candidate &k = model->cand[static_cast<size_t>(c)];
        if (k.level == OPTIMAL_GUIDE) ++model->guideNeed;
        if (k.level != OPTIMAL_SKY) continue;
        ++model->skyNeed;
        for (int e = 0; e < skyEntries; ++e)
            if (mi->FibreTypeMatch(mi, info->PivotInfo[i].FibreType, skyTypes[e])) ++skyStart[static_cast<size_t>(e)];
    }
    for (int e = 0; e < skyEntries; ++e)
        if (skyTypes[e] >= 0 && skyCounts[e] > 0)
            model->skyNeeds.emplace_back(skyTypes[e], std::min(skyCounts[e], skyStart[static_cast<size_t>(e)]));
    model->skyMatch.assign(static_cast<size_t>(npiv), std::vector<char>(model->skyNeeds.size(), 0));
    for (int i = 0; i < npiv; ++i)
        for (size_t s = 0; s < model->skyNeeds.size(); ++s)
            model->skyMatch[static_cast<size_t>(i)][s] =
                mi->FibreTypeMatch(mi, info->PivotInfo[i].FibreType, model->skyNeeds[s].first) != 0;
}

// The conflicts among a subset of the candidates: a uniform grid of their
// buttons, each candidate asking the buttons near its button and fibre.
void Optimal__conflicts(CONFIG_MethodInfoPtr info, const Optimal__Model &model,
                        const std::vector<uint32_t> &subset,
                        std::vector<std::pair<uint32_t, uint32_t>> *pairs)
{
    pairs->clear();
    if (subset.empty()) return;
    const Geometry geo(info);
    std::vector<Optimal__Candidate> cand;
    cand.reserve(subset.size());
    for (uint32_t k : subset) cand.push_back(model.cand[k]);
    int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
    for (const Optimal__Candidate &c : cand) {
        x0 = std::min<int64_t>(x0, c.x);
        x1 = std::max<int64_t>(x1, c.x);
        y0 = std::min<int64_t>(y0, c.y);
        y1 = std::max<int64_t>(y1, c.y);
    }
    const int64_t cell = std::max<int64_t>({2 * geo.size + 2, (x1 - x0) / 256 + 1, (y1 - y0) / 256 + 1});
    const int64_t nx = (x1 - x0) / cell + 1, ny = (y1 - y0) / cell + 1;
    std::vector<uint32_t> start(static_cast<size_t>(nx * ny + 1), 0), items(cand.size());
    auto cellOf = [&](const Optimal__Candidate &c) {
        return static_cast<size_t>((c.y - y0) / cell * nx + (c.x - x0) / cell);
    };
    for (const Optimal__Candidate &c : cand) ++start[cellOf(c) + 1];
    for (size_t k = 1; k < start.size(); ++k) start[k] += start[k - 1];
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (uint32_t k = 0; k < cand.size(); ++k) items[fill[cellOf(cand[k])]++] = k;
    }
    std::vector<Fibre> fibres(cand.size());
    std::vector<Box> reach(cand.size());
    std::vector<char> wild(cand.size());
    for (size_t k = 0; k < cand.size(); ++k) {
        fibres[k] = FibreOf(cand[k]);
        reach[k] = geo.reach(fibres[k]);
        // Box of b's button within a's reach, widened by the button size.
        reach[k].x1 -= geo.size, reach[k].x2 += geo.size;
        reach[k].y1 -= geo.size, reach[k].y2 += geo.size;
    }
    auto within = [&](uint32_t a, uint32_t b) {  // b's button in a's widened reach
        const Box &r = reach[a];
        return cand[b].x >= r.x1 && cand[b].x <= r.x2 && cand[b].y >= r.y1 && cand[b].y <= r.y2;
    };
    for (uint32_t a = 0; a < cand.size(); ++a) {
        const Box &r = reach[a];
        const int64_t cx1 = std::max<int64_t>(0, (r.x1 - x0) / cell), cx2 = std::min<int64_t>(nx - 1, (r.x2 - x0) / cell);
        const int64_t cy1 = std::max<int64_t>(0, (r.y1 - y0) / cell), cy2 = std::min<int64_t>(ny - 1, (r.y2 - y0) / cell);
        if (r.x2 < x0 || r.y2 < y0) continue;
        for (int64_t cy = cy1; cy <= cy2; ++cy)
            for (int64_t cx = cx1; cx <= cx2; ++cx) {
                const size_t cellIndex = static_cast<size_t>(cy * nx + cx);
                for (uint32_t s = start[cellIndex]; s < start[cellIndex + 1]; ++s) {
                    const uint32_t b = items[s];
                    if (cand[b].pivot == cand[a].pivot || cand[b].target == cand[a].target) continue;
                    if (!within(a, b)) continue;
                    // Each pair once: from the lower index, or from the
                    // higher when the lower one's search does not meet it.
                    if (b < a && within(b, a)) continue;
                    if (geo.collide(fibres[a], fibres[b]))
                        pairs->emplace_back(std::min(subset[a], subset[b]), std::max(subset[a], subset[b]));
                }
            }
    }
    std::sort(pairs->begin(), pairs->end());
    pairs->erase(std::unique(pairs->begin(), pairs->end()), pairs->end());
}

