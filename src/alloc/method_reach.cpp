// The reach of each pivot for the default method's set-up: a uniform grid
// of the targets, the targets each fibre can reach, the codes the set-up
// gives their paths, and the targets' candidate pivots sorted by pivot
// angle.
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <new>

#include "alloc/method_internal.h"

namespace {

// Used only in code(), to turn the fibre angle through half a turn.
constexpr double PI = 3.14159265359;  // the program's constant

// Exchange sort by angle: for each position, every later entry with a
// smaller angle is exchanged into it.  This fixes the order of equal angles.
void ExchangeSort(int n, int *pivots, double *alphas)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (alphas[i] > alphas[j]) {
                // Both arrays are swapped together, so each pivot stays paired with its angle; a
                // NaN angle compares false both ways and is never exchanged.
                std::swap(alphas[i], alphas[j]);
                std::swap(pivots[i], pivots[j]);
            }
}

}  // namespace

// A uniform grid of the targets on the usable plate area (those off it are
// few and kept apart), each cell listing its targets in index order.
void ConfigMethod__Grid::build(CONFIG_MethodInfoPtr info)
{
    // Bounds come only from targets whose priority is not 100; those targets are listed in outside
    // and never enter a cell.
    const int n = info->NumberTargets;
    int64_t xmin = INT64_MAX, xmax = INT64_MIN, ymin = INT64_MAX, ymax = INT64_MIN;
    int inside = 0;
    for (int j = 0; j < n; ++j) {
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        if (t.Priority == 100) continue;
        ++inside;
        xmin = std::min<int64_t>(xmin, t.X);
        xmax = std::max<int64_t>(xmax, t.X);
        ymin = std::min<int64_t>(ymin, t.Y);
        ymax = std::max<int64_t>(ymax, t.Y);
    }
    // With no gridded targets the bounds collapse to the origin, giving one cell of side 1.
    if (inside == 0) {
        xmin = xmax = ymin = ymax = 0;
    }
    // About four targets a cell.
    const double w = double(xmax - xmin) + 1.0, h = double(ymax - ymin) + 1.0;
    // Cell side aims at area/cells, and then at least max(w, h)/2048, so neither axis gets more
    // than about 2049 cells; e.g. a 10000 by 10000 area with 400 targets gives cells=100,
    // side=1000 (the floor is 5), so nx=ny=10.
    const double cells = std::max(1.0, inside / 4.0);
    double side = std::ceil(std::sqrt(w * h / cells));
    side = std::max(side, std::ceil(std::max(w, h) / 2048.0));
    cell = std::max<int64_t>(1, static_cast<int64_t>(side));
    x0 = xmin;
    y0 = ymin;
    nx = static_cast<int>((xmax - xmin) / cell) + 1;
    ny = static_cast<int>((ymax - ymin) / cell) + 1;
    // One extra entry: counts go in at cell+1 so the prefix sum below turns start[c] into the
    // first item of cell c and start.back() into the total.
    start.assign(static_cast<size_t>(nx) * ny + 1, 0);
    for (int j = 0; j < n; ++j) {
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        if (t.Priority == 100)
            outside.push_back(j);
        else
            ++start[index(t.X, t.Y) + 1];
    }
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    items.resize(start.back());
    // A write cursor per cell; filling in increasing j keeps each cell's list in index order.
    std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
    for (int j = 0; j < n; ++j) {
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        if (t.Priority != 100) items[cursor[index(t.X, t.Y)]++] = j;
    }
}

// Strict on both sides: a target exactly at fibre length, or exactly at the park distance, is out
// of reach; squares are taken on 64-bit differences.
bool ConfigMethod__Builder::inReach(int i, int j) const
{
    const CONFIG_PivotInfo &p = info->PivotInfo[i];
    const CONFIG_TargetInfo &t = info->TargetInfo[j];
    const ConfigMethod__Wide d2 = ConfigMethod__sq(int64_t(t.X) - p.X) + ConfigMethod__sq(int64_t(t.Y) - p.Y);
    return d2 < pivots[static_cast<size_t>(i)].reach2 && d2 > pivots[static_cast<size_t>(i)].park2;
}

void ConfigMethod__Builder::reach(int i, std::vector<int32_t> *out)
{
    out->clear();
    const CONFIG_PivotInfo &p = info->PivotInfo[i];
    const ConfigMethod__PivotFacts &f = pivots[static_cast<size_t>(i)];
    if (f.reach2 > 0) {
        // The radius is padded by 1 so that rounding in sqrt cannot drop a cell at the edge;
        // cellOf clamps, so a pivot off the grid still scans the border cells.
        const double L = std::sqrt(static_cast<double>(f.reach2)) + 1.0;
        auto cellOf = [&](double v, int64_t origin, int count) {
            const double c = std::floor((v - double(origin)) / double(grid.cell));
            return static_cast<int>(std::min(std::max(c, 0.0), double(count - 1)));
        };
        const int cx0 = cellOf(p.X - L, grid.x0, grid.nx), cx1 = cellOf(p.X + L, grid.x0, grid.nx);
        const int cy0 = cellOf(p.Y - L, grid.y0, grid.ny), cy1 = cellOf(p.Y + L, grid.y0, grid.ny);
        for (int cy = cy0; cy <= cy1; ++cy) {
            const int64_t ya = grid.y0 + cy * grid.cell, yb = ya + grid.cell - 1;
            // Nearest and farthest distances from the pivot to the cell's span on this axis; the
            // near distance is 0 when the pivot lies within the span.
            const int64_t dyNear = p.Y < ya ? ya - p.Y : (p.Y > yb ? p.Y - yb : 0);
            const int64_t dyFar = std::max(std::abs(ya - p.Y), std::abs(yb - p.Y));
            for (int cx = cx0; cx <= cx1; ++cx) {
                const int64_t xa = grid.x0 + cx * grid.cell, xb = xa + grid.cell - 1;
                const int64_t dxNear = p.X < xa ? xa - p.X : (p.X > xb ? p.X - xb : 0);
                const int64_t dxFar = std::max(std::abs(xa - p.X), std::abs(xb - p.X));
                // Wholly beyond the fibre's reach, or wholly within its park circle.
                if (ConfigMethod__sq(dxNear) + ConfigMethod__sq(dyNear) >= f.reach2) continue;
                // If even the farthest corner is within the park distance, every target in the
                // cell fails d2 > park2.
                if (ConfigMethod__sq(dxFar) + ConfigMethod__sq(dyFar) <= f.park2) continue;
                const size_t c = static_cast<size_t>(cy) * grid.nx + cx;
                for (uint32_t k = grid.start[c]; k < grid.start[c + 1]; ++k)
                    if (inReach(i, grid.items[k])) out->push_back(grid.items[k]);
            }
        }
        // Targets off the grid are few and are each tested directly.
        for (int32_t j : grid.outside)
            if (inReach(i, j)) out->push_back(j);
    }
    // Index order: a sort for a short row, a pass over the targets for a
    // long one.
    const size_t n = out->size(), nt = static_cast<size_t>(info->NumberTargets);
    // Above one target in 16 the mark array is cheaper than a sort; e.g. nt=1600 and n=101 gives
    // 1616 > 1600, so marking. mark must be all zero on entry and is cleared as it is read.
    if (n * 16 > nt) {
        for (int32_t j : *out) mark[static_cast<size_t>(j)] = 1;
        out->clear();
        for (size_t j = 0; j < nt; ++j)
            if (mark[j]) {
                mark[j] = 0;
                out->push_back(static_cast<int32_t>(j));
            }
    } else {
        std::sort(out->begin(), out->end());
    }
}

// Must come before compatible() for this pivot: it selects the cache row for the fibre type, sized
// to the number of target classes with -1 meaning not yet asked.
void ConfigMethod__Builder::beginPivot(int i)
{
    compatType = info->PivotInfo[i].FibreType;
    compatRow = &compat[compatType];
    if (compatRow->empty()) compatRow->assign(classes.size(), -1);
}
bool ConfigMethod__Builder::compatible(int target)
{
    // Compatibility depends only on the target's (Type, Spect) class and the fibre type, so the
    // answer is stored through this reference and asked once per pair.
    signed char &v = (*compatRow)[static_cast<size_t>(targetClass[static_cast<size_t>(target)])];
    if (v < 0) {
        const CONFIG_TargetInfo &t = info->TargetInfo[target];
        v = info->FibreTargetCompatible(info, t.Type, t.Spect, compatType) ? 1 : 0;
    }
    return v != 0;
}

// Checks run in a fixed order and the first failure gives the code, so a kept-back pivot reports
// KEPT_BACK even when the target is also incompatible.
int ConfigMethod__Builder::code(int i, int j, double *alpha, double *theta)
{
    const CONFIG_PivotInfo &p = info->PivotInfo[i];
    const CONFIG_TargetInfo &t = info->TargetInfo[j];
    if (p.AllowAllocChange == 0) return METHOD_PATH_KEPT_BACK;
    if (!compatible(j)) return METHOD_PATH_INCOMPATIBLE;
    const double f = info->ThetaFib(info, p.X, p.Y, t.X, t.Y);
    if (!info->CheckAlpha(info, f, p.Theta, alpha)) return METHOD_PATH_PIVOT_ANGLE;
    *theta = f > PI ? f - PI : f + PI;
    // directInvPos, set in prepare(), chooses the gantry's own check over the info callback.
    if (directInvPos ? GantryColInvPos(info->_Instrument, static_cast<unsigned>(info->Field),
                                       t.X, t.Y, *theta)
                     : info->ColInvPos(info, t.X, t.Y, *theta))
        return METHOD_PATH_INVALID_POS;
    // AdjPark is 0 whenever parked fibres cannot collide.
    if (parkMayCollide && info->AdjPark(info, i, t.X, t.Y, *theta)) return METHOD_PATH_ADJ_PARK;
    return METHOD_PATH_AVAILABLE;
}

// Must run before reach(), code() or beginPivot(): it clears mark, numbers the target classes and
// builds the grid these rely on.
void ConfigMethod__Builder::prepare()
{
    const size_t np = static_cast<size_t>(info->NumberPivots);
    parkMayCollide = info->ParkMayCollide(info) != 0;
    directInvPos = info->_Instrument &&
                   GantryGetButClear(info->_Instrument) == info->ButtonClear(info);
    pivots.resize(np);
    mark.assign(static_cast<size_t>(info->NumberTargets), 0);
    classify();
    grid.build(info);
    for (size_t i = 0; i < np; ++i) {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        const CONFIG_AllocInfo &a = info->AllocInfo[i];
        ConfigMethod__PivotFacts &f = pivots[i];
        // Squared lengths are held in the wide type, so fibre length squared cannot overflow.
        f.reach2 = ConfigMethod__Wide(p.FibreLength) * p.FibreLength;
        f.park2 = ConfigMethod__sq(int64_t(p.ParkX) - p.X) + ConfigMethod__sq(int64_t(p.ParkY) - p.Y);
        f.broken = info->FibreIsBroken(info, p.FibreType) != 0;
        // Only an allocated state with a target index in range sets allocTarget; otherwise it
        // keeps its prior value.
        if (a.State == CONFIG_ALLOCATED && a.TargetIndex >= 0 && a.TargetIndex < info->NumberTargets)
            f.allocTarget = a.TargetIndex;
    }
}

// Distinct (Type, Spect) pairs are numbered in order of first appearance; e.g. pairs (A,x), (B,x),
// (A,x) give classes 0, 1, 0.
void ConfigMethod__Builder::classify()
{
    const int n = info->NumberTargets;
    targetClass.assign(static_cast<size_t>(n), 0);
    std::map<std::pair<char, char>, int> ids;
    for (int j = 0; j < n; ++j) {
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        auto it = ids.emplace(std::make_pair(t.Type, t.Spect), static_cast<int>(classes.size()));
        if (it.second) classes.emplace_back(t.Type, t.Spect);
        targetClass[static_cast<size_t>(j)] = it.first->second;
    }
}

void ConfigMethod__sortCandidates(int n, int *pivots, double *alphas,
                                  std::vector<std::pair<double, int>> &work)
{
    // Zero or one candidate is already in order.
    if (n < 2) return;
    work.clear();
    bool ties = false;
    for (int k = 0; k < n; ++k) {
        // A NaN breaks the strict ordering std::sort needs, so it sends the row straight to the
        // exchange sort.
        ties = ties || std::isnan(alphas[k]);
        work.emplace_back(alphas[k], pivots[k]);
    }
    if (!ties) {
        // Distinct angles have one order: any sort gives it.
        std::sort(work.begin(), work.end(),
                  [](const std::pair<double, int> &a, const std::pair<double, int> &b) {
                      return a.first < b.first;
                  });
        // std::sort can reorder equal angles freely, so any tie found after sorting also falls
        // back to the exchange sort on the untouched arrays.
        for (int k = 1; k < n && !ties; ++k)
            ties = work[static_cast<size_t>(k)].first == work[static_cast<size_t>(k - 1)].first;
    }
    if (ties) {
        ExchangeSort(n, pivots, alphas);
        return;
    }
    // Only a tie-free sort is copied back; the pairs keep each pivot with its angle.
    for (int k = 0; k < n; ++k) {
        alphas[k] = work[static_cast<size_t>(k)].first;
        pivots[k] = work[static_cast<size_t>(k)].second;
    }
}

// ConfigMethod__candidates: each target's candidate pivots, those whose
// path was available when the set-up coded it (step 8) and whose fibre is
// not broken, in pivot order, then sorted by pivot angle.  A stored path
// carries the set-up's answer (setupOpen); a target off the usable plate
// area is not stored, and its paths within reach are coded again (the
// answers are those of the set-up as long as its run lasts: nothing they
// depend on can change during a run).  Pivot angles are computed as the
// set-up computed them.
void ConfigMethod__candidates(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g,
                              StatusType *status)
{
    // A prior failure leaves the matrix untouched.
    if (*status) return;
    const size_t nt = static_cast<size_t>(g->NTargets);
    const ConfigMethod__Paths &paths = g->paths;
    // (target, alpha) of each candidate, pivot by pivot.
    std::vector<std::pair<int32_t, double>> found;
    std::vector<int> foundPivot;
    std::vector<double> alphas;
    try {
        ConfigMethod__mayFail();
        ConfigMethod__Builder b(info, g);
        b.prepare();
        std::vector<int32_t> offField;
        // Targets flagged off the field have no stored path and are coded pivot by pivot below.
        for (size_t j = 0; j < nt; ++j)
            if (paths.offField[j]) offField.push_back(static_cast<int32_t>(j));
        for (int i = 0; i < g->NPiv; ++i) {
            // Broken fibres contribute no candidates.
            if (b.pivots[static_cast<size_t>(i)].broken) continue;
            const CONFIG_PivotInfo &p = info->PivotInfo[i];
            for (uint32_t s = paths.rowStart[static_cast<size_t>(i)];
                 s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s) {
                // setupOpen packs one bit per slot, 64 to a word; slot 70 is word 1, bit 6.
                if (!(paths.setupOpen[s >> 6] >> (s & 63) & 1)) continue;
                const int32_t j = paths.target[s];
                const CONFIG_TargetInfo &t = info->TargetInfo[j];
                double alpha = 0.0;
                // The angle is computed with the same calls that code() uses, so sorting sees the
                // same values as the set-up.
                info->CheckAlpha(info, info->ThetaFib(info, p.X, p.Y, t.X, t.Y), p.Theta, &alpha);
                found.emplace_back(j, alpha);
                foundPivot.push_back(i);
            }
            if (offField.empty()) continue;
            b.beginPivot(i);
            for (int32_t j : offField) {
                // A pair with a stored slot was already handled through setupOpen above.
                if (!b.inReach(i, j) || ConfigMethod__slot(g, i, j) != METHOD_NO_SLOT) continue;
                double alpha = 0.0, theta = 0.0;
                if (b.code(i, j, &alpha, &theta) != METHOD_PATH_AVAILABLE) continue;
                found.emplace_back(j, alpha);
                foundPivot.push_back(i);
            }
        }
        // A counting sort by target: count[j+1] counts target j's candidates, and prefix sums give
        // each target's start.
        std::vector<uint32_t> count(nt + 1, 0);
        for (const auto &f : found) ++count[static_cast<size_t>(f.first) + 1];
        for (size_t j = 1; j <= nt; ++j) count[j] += count[j - 1];
        for (size_t j = 0; j < nt; ++j) {
            g->TargetMatrix[j].PivotStart = count[j];
            g->TargetMatrix[j].NumPivots = static_cast<int>(count[j + 1] - count[j]);
        }
        g->CandidatePivots.assign(found.size(), 0);
        alphas.assign(found.size(), 0.0);
        for (size_t k = 0; k < found.size(); ++k) {
            // found is in pivot order, so each target's segment fills in pivot order before the
            // angle sort.
            const uint32_t at = count[static_cast<size_t>(found[k].first)]++;
            g->CandidatePivots[at] = foundPivot[k];
            alphas[at] = found[k].second;
        }
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for Pivot sub-array of %d bytes, %d",
                             ConfigMethod__byteCount(static_cast<size_t>(g->NPiv), sizeof(int)), 0);
        *status = CONFIG__NO_MEMORY;
        return;
    }
    std::vector<std::pair<double, int>> work;
    try {
        ConfigMethod__mayFail();
        // Reserving here lets an allocation failure be reported before the sort loop, which runs
        // outside any try.
        work.reserve(static_cast<size_t>(g->NPiv));
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for sort work arrays for %d pivots",
                             g->NPiv);
        *status = CONFIG__NO_MEMORY;
        return;
    }
    // Each target's segment is sorted in place; candidates and angles share offsets.
    for (CONFIG_METHOD_TargetElement &te : g->TargetMatrix)
        ConfigMethod__sortCandidates(te.NumPivots, g->CandidatePivots.data() + te.PivotStart,
                                     alphas.data() + te.PivotStart, work);
    // Each candidate's slot: a candidate's path is always stored.
    try {
        ConfigMethod__mayFail();
        // These three arrays run parallel to CandidatePivots, one entry per candidate.
        g->CandidateSlots.assign(g->CandidatePivots.size(), METHOD_NO_SLOT);
        g->memoFibre.assign(g->CandidatePivots.size(), -1);
        g->memoVersion.assign(g->CandidatePivots.size(), 0);
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for Pivot sub-array of %d bytes, %d",
                             ConfigMethod__byteCount(g->CandidatePivots.size(), 3 * sizeof(uint32_t)), 0);
        *status = CONFIG__NO_MEMORY;
        return;
    }
    // Each candidate's slot is looked up from its pivot and target.
    for (size_t j = 0; j < nt; ++j) {
        const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[j];
        for (uint32_t k = te.PivotStart; k < te.PivotStart + static_cast<uint32_t>(te.NumPivots); ++k)
            g->CandidateSlots[k] = ConfigMethod__slot(g, g->CandidatePivots[k], static_cast<int>(j));
    }
}

int ConfigMethod__byteCount(size_t elements, size_t size)
{
    // The product is formed in double so that a size_t product cannot wrap, and it is clamped to
    // INT_MAX to fit the %d of the message; e.g. 3e9 bytes reports INT_MAX.
    const double bytes = static_cast<double>(elements) * static_cast<double>(size);
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}
