// The default method's set-up for a run (ConfigMethodInit): parameter
// adjustments, the target elements and crowding, the sparse path matrix
// built from a grid of the targets, the candidate pivots of each target
// sorted by pivot angle, and the existing allocations entered.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>

#include "alloc/method_internal.h"
#include "alloc/method_numeric.h"

namespace {

constexpr double PI = 3.14159265359;  // the program's constant
using Wide = __int128;                // squared distances of any 32-bit positions

int ByteCount(size_t elements, size_t size)
{
    const double bytes = static_cast<double>(elements) * static_cast<double>(size);
    return bytes > INT_MAX ? INT_MAX : static_cast<int>(bytes);
}

Wide Sq(int64_t v) { return Wide(v) * v; }

// A uniform grid of the targets on the usable plate area (those off it are
// few and kept apart), each cell listing its targets in index order.
struct Grid {
    int64_t x0 = 0, y0 = 0, cell = 1;
    int nx = 0, ny = 0;
    std::vector<uint32_t> start;
    std::vector<int32_t> items;
    std::vector<int32_t> outside;  // off-field targets, in index order

    void build(CONFIG_MethodInfoPtr info)
    {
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
        if (inside == 0) {
            xmin = xmax = ymin = ymax = 0;
        }
        // About four targets a cell.
        const double w = double(xmax - xmin) + 1.0, h = double(ymax - ymin) + 1.0;
        const double cells = std::max(1.0, inside / 4.0);
        double side = std::ceil(std::sqrt(w * h / cells));
        side = std::max(side, std::ceil(std::max(w, h) / 2048.0));
        cell = std::max<int64_t>(1, static_cast<int64_t>(side));
        x0 = xmin;
        y0 = ymin;
        nx = static_cast<int>((xmax - xmin) / cell) + 1;
        ny = static_cast<int>((ymax - ymin) / cell) + 1;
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
        std::vector<uint32_t> cursor(start.begin(), start.end() - 1);
        for (int j = 0; j < n; ++j) {
            const CONFIG_TargetInfo &t = info->TargetInfo[j];
            if (t.Priority != 100) items[cursor[index(t.X, t.Y)]++] = j;
        }
    }
    size_t index(int64_t x, int64_t y) const
    {
        return static_cast<size_t>((y - y0) / cell) * static_cast<size_t>(nx) +
               static_cast<size_t>((x - x0) / cell);
    }
};

// What the sweeps need of each pivot.
struct PivotFacts {
    Wide reach2 = 0;   // L^2
    Wide park2 = 0;    // p^2
    int allocTarget = -1;
    bool broken = false;
};

// The set-up's work space.
struct Builder {
    Builder(CONFIG_MethodInfoPtr i, CONFIG_METHOD_Global *state) : info(i), g(state) {}
    CONFIG_MethodInfoPtr info;
    CONFIG_METHOD_Global *g;
    Grid grid;
    std::vector<PivotFacts> pivots;
    std::vector<char> mark;  // per target, for ordering large rows
    std::map<int, std::vector<signed char>> compat;  // fibre type -> by target class
    std::vector<int> targetClass;
    std::vector<std::pair<char, char>> classes;  // (type, spectrograph)
    bool parkMayCollide = false;

    bool inReach(int i, int j) const
    {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        const Wide d2 = Sq(int64_t(t.X) - p.X) + Sq(int64_t(t.Y) - p.Y);
        return d2 < pivots[static_cast<size_t>(i)].reach2 && d2 > pivots[static_cast<size_t>(i)].park2;
    }

    // Targets within reach of pivot i, in index order.
    void reach(int i, std::vector<int32_t> *out)
    {
        out->clear();
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        const PivotFacts &f = pivots[static_cast<size_t>(i)];
        if (f.reach2 > 0) {
            const double L = std::sqrt(static_cast<double>(f.reach2)) + 1.0;
            auto cellOf = [&](double v, int64_t origin, int count) {
                const double c = std::floor((v - double(origin)) / double(grid.cell));
                return static_cast<int>(std::min(std::max(c, 0.0), double(count - 1)));
            };
            const int cx0 = cellOf(p.X - L, grid.x0, grid.nx), cx1 = cellOf(p.X + L, grid.x0, grid.nx);
            const int cy0 = cellOf(p.Y - L, grid.y0, grid.ny), cy1 = cellOf(p.Y + L, grid.y0, grid.ny);
            for (int cy = cy0; cy <= cy1; ++cy) {
                const int64_t ya = grid.y0 + cy * grid.cell, yb = ya + grid.cell - 1;
                const int64_t dyNear = p.Y < ya ? ya - p.Y : (p.Y > yb ? p.Y - yb : 0);
                const int64_t dyFar = std::max(std::abs(ya - p.Y), std::abs(yb - p.Y));
                for (int cx = cx0; cx <= cx1; ++cx) {
                    const int64_t xa = grid.x0 + cx * grid.cell, xb = xa + grid.cell - 1;
                    const int64_t dxNear = p.X < xa ? xa - p.X : (p.X > xb ? p.X - xb : 0);
                    const int64_t dxFar = std::max(std::abs(xa - p.X), std::abs(xb - p.X));
                    // Wholly beyond the fibre's reach, or wholly within its park circle.
                    if (Sq(dxNear) + Sq(dyNear) >= f.reach2) continue;
                    if (Sq(dxFar) + Sq(dyFar) <= f.park2) continue;
                    const size_t c = static_cast<size_t>(cy) * grid.nx + cx;
                    for (uint32_t k = grid.start[c]; k < grid.start[c + 1]; ++k)
                        if (inReach(i, grid.items[k])) out->push_back(grid.items[k]);
                }
            }
            for (int32_t j : grid.outside)
                if (inReach(i, j)) out->push_back(j);
        }
        // Index order: a sort for a short row, a pass over the targets for a
        // long one.
        const size_t n = out->size(), nt = static_cast<size_t>(info->NumberTargets);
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

    bool compatible(int fibreType, int target)
    {
        std::vector<signed char> &row = compat[fibreType];
        if (row.empty()) row.assign(classes.size(), -1);
        signed char &v = row[static_cast<size_t>(targetClass[static_cast<size_t>(target)])];
        if (v < 0) {
            const CONFIG_TargetInfo &t = info->TargetInfo[target];
            v = info->FibreTargetCompatible(info, t.Type, t.Spect, fibreType) ? 1 : 0;
        }
        return v != 0;
    }

    // The code of a pair within reach (steps 8.2 to 8.5), with its pivot
    // angle.
    int code(int i, int j, double *alpha)
    {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        if (p.AllowAllocChange == 0) return METHOD_PATH_KEPT_BACK;
        if (!compatible(p.FibreType, j)) return METHOD_PATH_INCOMPATIBLE;
        const double f = info->ThetaFib(info, p.X, p.Y, t.X, t.Y);
        if (!info->CheckAlpha(info, f, p.Theta, alpha)) return METHOD_PATH_PIVOT_ANGLE;
        const double theta = f > PI ? f - PI : f + PI;
        if (info->ColInvPos(info, t.X, t.Y, theta)) return METHOD_PATH_INVALID_POS;
        // AdjPark is 0 whenever parked fibres cannot collide.
        if (parkMayCollide && info->AdjPark(info, i, t.X, t.Y, theta)) return METHOD_PATH_ADJ_PARK;
        return METHOD_PATH_AVAILABLE;
    }

    void classify()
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
};

// Notes of an existing allocation the matrix rejects.
void NoteBadAllocation(int code, int pivot, int target)
{
    if (code == METHOD_PATH_OUT_OF_REACH)
        printf("Bad Extension set for allocation: %d %d\n", pivot, target);
    else if (code == METHOD_PATH_PIVOT_ANGLE)
        printf("Bad Alpha Angle set for allocation: %d %d\n", pivot, target);
    else if (code == METHOD_PATH_INVALID_POS)
        printf("Invalid position (screw ?)  Collision set for allocation: %d %d\n", pivot, target);
}

// Exchange sort by angle: for each position, every later entry with a
// smaller angle is exchanged into it.  This fixes the order of equal angles.
void ExchangeSort(int n, int *pivots, double *alphas)
{
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (alphas[i] > alphas[j]) {
                std::swap(alphas[i], alphas[j]);
                std::swap(pivots[i], pivots[j]);
            }
}

enum SetupResult { SETUP_OK, SETUP_CANCELLED, SETUP_FAILED };

}  // namespace

void ConfigMethod__sortCandidates(int n, int *pivots, double *alphas,
                                  std::vector<std::pair<double, int>> &work)
{
    if (n < 2) return;
    work.clear();
    bool ties = false;
    for (int k = 0; k < n; ++k) {
        ties = ties || std::isnan(alphas[k]);
        work.emplace_back(alphas[k], pivots[k]);
    }
    if (!ties) {
        std::stable_sort(work.begin(), work.end(),
                         [](const std::pair<double, int> &a, const std::pair<double, int> &b) {
                             return a.first < b.first;
                         });
        for (int k = 1; k < n && !ties; ++k)
            ties = work[static_cast<size_t>(k)].first == work[static_cast<size_t>(k - 1)].first;
    }
    if (ties) {
        ExchangeSort(n, pivots, alphas);
        return;
    }
    for (int k = 0; k < n; ++k) {
        alphas[k] = work[static_cast<size_t>(k)].first;
        pivots[k] = work[static_cast<size_t>(k)].second;
    }
}

// ConfigMethodSortPivots: each target's candidate pivots by increasing
// pivot angle.  alphas holds the angle of each candidate (parallel to
// CandidatePivots).
static void ConfigMethodSortPivots(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g,
                                   std::vector<double> &alphas, StatusType *status)
{
    std::vector<std::pair<double, int>> work;
    try {
        ConfigMethod__mayFail();
        work.reserve(static_cast<size_t>(g->NPiv));
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for sort work arrays for %d pivots",
                             g->NPiv);
        *status = CONFIG__NO_MEMORY;
        return;
    }
    for (CONFIG_METHOD_TargetElement &te : g->TargetMatrix)
        ConfigMethod__sortCandidates(te.NumPivots, &g->CandidatePivots[te.PivotStart],
                                     &alphas[te.PivotStart], work);
}

namespace {

// Steps 5 to 15 of the set-up; memory failures report and return
// SETUP_FAILED, a cancel SETUP_CANCELLED (after its message).
SetupResult Build(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g,
                  CONFIG_ReportFunction report, void *reportArg, int S, int U,
                  StatusType *status)
{
    auto noMemory = [&](const char *format, size_t elements, size_t size) {
        ConfigMethod__errRep(info, format, ByteCount(elements, size));
        *status = CONFIG__NO_MEMORY;
        return SETUP_FAILED;
    };
    auto cancelled = [&]() {
        ConfigMethod__info(info, "Cancel request received");
        *status = CONFIG__CANCELLED;
        return SETUP_CANCELLED;
    };

    // 5, 6: the run's arrays.
    ConfigMethod__releaseArrays(g);
    g->NTargets = info->NumberTargets;
    g->NPiv = info->NumberPivots;
    g->Field = info->Field;
    const size_t nt = static_cast<size_t>(g->NTargets), np = static_cast<size_t>(g->NPiv);
    const int interval = ConfigMethod__interval(g->NPiv);
    ConfigMethod__Paths &paths = g->paths;
    try {
        ConfigMethod__mayFail();
        g->TargetMatrix.resize(nt);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for target allocation matrix of %d bytes", nt,
                        sizeof(CONFIG_METHOD_TargetElement));
    }
    try {
        ConfigMethod__mayFail();
        g->TargetCrowding.resize(nt);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for target crowding array of %d bytes", nt,
                        sizeof(float));
    }
    try {
        ConfigMethod__mayFail();
        g->CrossAddr.assign(np * np, 0);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for crossing matrix of %d bytes", np * np, 1);
    }
    try {
        ConfigMethod__mayFail();
        g->Tried.assign(nt, 0);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for attempted moves array of %d bytes", nt,
                        sizeof(int));
    }
    try {
        ConfigMethod__mayFail();
        g->VPivX.assign(np, 0.0);
        g->VPivY.assign(np, 0.0);
        g->Locked.assign(np, 0);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for vpivots array of %d bytes", np,
                        sizeof(double));
    }
    try {
        ConfigMethod__mayFail();
        g->IBad.assign(nt + 1, 0);
        g->ConeIndex.assign(nt + 1, 0);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for cone index arrays of %d bytes", 2 * (nt + 1),
                        sizeof(int));
    }

    // 7: target elements and crowding.  The crowding of target j is the sum
    // over k of (xk - xj)^2 + (yk - yj)^2, from the exact sums of x, x^2, y
    // and y^2 (no term is lost), rounded to single precision.
    Wide sx = 0, sy = 0, sxx = 0, syy = 0;
    for (size_t j = 0; j < nt; ++j) {
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        sx += t.X;
        sy += t.Y;
        sxx += Sq(t.X);
        syy += Sq(t.Y);
    }
    for (size_t j = 0; j < nt; ++j) {
        const CONFIG_TargetInfo &t = info->TargetInfo[j];
        CONFIG_METHOD_TargetElement &te = g->TargetMatrix[j];
        te.TargetPivot = -1;
        const double x = t.X, y = t.Y;
        te.TargetT = std::atan2(y, x);
        te.TargetR = std::sqrt(x * x + y * y + 1e-7);
        te.NumPivots = 0;
        te.PivotStart = 0;
        te.NConeTargets = 0;
        te.ConeTarget = -1;
        const Wide n = static_cast<Wide>(nt);
        const Wide sum = n * Sq(t.X) - 2 * Wide(t.X) * sx + sxx + n * Sq(t.Y) - 2 * Wide(t.Y) * sy + syy;
        g->TargetCrowding[j] = static_cast<float>(sum);
    }

    // 8: the path matrix.  First the rows' targets (pivot by pivot: the
    // targets within reach, and the pivot's own allocation), without
    // questions to the instrument, then the codes.
    Builder b(info, g);
    b.parkMayCollide = info->ParkMayCollide(info) != 0;
    std::vector<int32_t> reach;
    std::vector<std::pair<int, int>> offFieldReach;  // (pivot, target) within reach, off field
    try {
        ConfigMethod__mayFail();
        b.pivots.resize(np);
        b.mark.assign(nt, 0);
        b.classify();
        b.grid.build(info);
        paths.brokenRow.assign(np, 0);
        paths.offField.assign(nt, 0);
        paths.rowStart.assign(np + 1, 0);
        paths.colStart.assign(nt + 1, 0);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for matrix addresses (%d bytes)", np + nt,
                        sizeof(uint32_t));
    }
    for (size_t j = 0; j < nt; ++j) paths.offField[j] = info->TargetInfo[j].Priority == 100;
    for (size_t i = 0; i < np; ++i) {
        const CONFIG_PivotInfo &p = info->PivotInfo[i];
        const CONFIG_AllocInfo &a = info->AllocInfo[i];
        PivotFacts &f = b.pivots[i];
        f.reach2 = Wide(p.FibreLength) * p.FibreLength;
        f.park2 = Sq(int64_t(p.ParkX) - p.X) + Sq(int64_t(p.ParkY) - p.Y);
        f.broken = info->FibreIsBroken(info, p.FibreType) != 0;
        paths.brokenRow[i] = f.broken;
        if (a.State == CONFIG_ALLOCATED && a.TargetIndex >= 0 && a.TargetIndex < g->NTargets)
            f.allocTarget = a.TargetIndex;
    }
    try {
        ConfigMethod__mayFail();
        for (int i = 0; i < g->NPiv; ++i) {
            const PivotFacts &f = b.pivots[static_cast<size_t>(i)];
            if (f.broken) {
                reach.clear();
            } else {
                b.reach(i, &reach);
            }
            bool ownStored = false;
            for (int32_t j : reach) {
                if (paths.offField[static_cast<size_t>(j)] && j != f.allocTarget) {
                    offFieldReach.emplace_back(i, j);
                    continue;
                }
                if (j == f.allocTarget) ownStored = true;
                if (!ownStored && f.allocTarget >= 0 && j > f.allocTarget) {
                    paths.target.push_back(f.allocTarget);
                    ownStored = true;
                }
                paths.target.push_back(j);
            }
            if (!ownStored && f.allocTarget >= 0) paths.target.push_back(f.allocTarget);
            if (paths.target.size() >= METHOD_NO_SLOT) throw std::bad_alloc();
            paths.rowStart[static_cast<size_t>(i) + 1] = static_cast<uint32_t>(paths.target.size());
        }
        paths.target.shrink_to_fit();
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for allocation matrix of %d bytes",
                        paths.target.size() * 2, sizeof(int32_t));
    }
    const size_t slots = paths.target.size();
    std::vector<double> slotAlpha;
    std::vector<double> offAlpha;
    try {
        ConfigMethod__mayFail();
        paths.code.assign(slots, METHOD_PATH_OUT_OF_REACH);
        slotAlpha.assign(slots, 0.0);
        offAlpha.assign(offFieldReach.size(), 0.0);
        paths.colSlot.resize(slots);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for allocation matrix of %d bytes", slots,
                        sizeof(int32_t) * 3 + sizeof(double) + 1);
    }
    for (int32_t j : paths.target) ++paths.colStart[static_cast<size_t>(j) + 1];
    for (size_t j = 1; j <= nt; ++j) paths.colStart[j] += paths.colStart[j - 1];
    {
        std::vector<uint32_t> cursor(paths.colStart.begin(), paths.colStart.end() - 1);
        for (uint32_t s = 0; s < slots; ++s)
            paths.colSlot[cursor[static_cast<size_t>(paths.target[s])]++] = s;
    }
    size_t off = 0;
    for (int i = 0; i < g->NPiv; ++i) {
        if (i % interval == 0 &&
            ConfigMethod__progress(report, reportArg, "Setting up path matrix", 100.0 * i / g->NPiv))
            return cancelled();
        const PivotFacts &f = b.pivots[static_cast<size_t>(i)];
        for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s) {
            const int j = paths.target[s];
            int c = METHOD_PATH_OUT_OF_REACH;
            if (b.inReach(i, j)) c = b.code(i, j, &slotAlpha[s]);
            paths.code[s] = static_cast<uint8_t>(c);
            if (j == f.allocTarget) NoteBadAllocation(c, i, j);
        }
        // Off-field targets only feed the candidate lists (alpha -1: not a
        // candidate).
        for (; off < offFieldReach.size() && offFieldReach[off].first == i; ++off) {
            double alpha = 0.0;
            const int c = b.code(i, offFieldReach[off].second, &alpha);
            offAlpha[off] = c == METHOD_PATH_AVAILABLE ? alpha : -1.0;
        }
    }

    // 9: each target's candidates (available, fibre not broken) in pivot
    // order, then sorted by pivot angle.
    std::vector<double> candAlpha;
    try {
        ConfigMethod__mayFail();
        paths.availPivot.assign(np, 0);
        paths.availTarget.assign(nt, 0);
        std::vector<uint32_t> count(nt, 0);
        for (int i = 0; i < g->NPiv; ++i) {
            if (b.pivots[static_cast<size_t>(i)].broken) continue;
            for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s)
                if (paths.code[s] == METHOD_PATH_AVAILABLE) ++count[static_cast<size_t>(paths.target[s])];
        }
        for (size_t k = 0; k < offFieldReach.size(); ++k)
            if (offAlpha[k] >= 0.0) ++count[static_cast<size_t>(offFieldReach[k].second)];
        uint32_t total = 0;
        for (size_t j = 0; j < nt; ++j) {
            g->TargetMatrix[j].PivotStart = total;
            g->TargetMatrix[j].NumPivots = static_cast<int>(count[j]);
            total += count[j];
        }
        g->CandidatePivots.resize(total);
        candAlpha.resize(total);
        for (size_t j = 0; j < nt; ++j) count[j] = g->TargetMatrix[j].PivotStart;
        off = 0;
        for (int i = 0; i < g->NPiv; ++i) {
            // Stored and off-field targets are distinct: each target's list
            // grows in pivot order.
            if (!b.pivots[static_cast<size_t>(i)].broken)
                for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s)
                    if (paths.code[s] == METHOD_PATH_AVAILABLE) {
                        const uint32_t k = count[static_cast<size_t>(paths.target[s])]++;
                        g->CandidatePivots[k] = i;
                        candAlpha[k] = slotAlpha[s];
                    }
            for (; off < offFieldReach.size() && offFieldReach[off].first == i; ++off)
                if (offAlpha[off] >= 0.0) {
                    const uint32_t k = count[static_cast<size_t>(offFieldReach[off].second)]++;
                    g->CandidatePivots[k] = i;
                    candAlpha[k] = offAlpha[off];
                }
        }
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for Pivot sub-array of %d bytes, %d", np,
                        sizeof(int));
    }
    std::vector<double>().swap(slotAlpha);
    ConfigMethodSortPivots(info, g, candAlpha, status);
    if (*status) return SETUP_FAILED;
    std::vector<double>().swap(candAlpha);

    // The per-slot arrays of the passes.
    try {
        ConfigMethod__mayFail();
        paths.availBits.assign(slots / 64 + 1, 0);
        paths.theta.assign(slots, 0.0);
        paths.colliding.assign(slots, 0);
        paths.vx.assign(slots, METHOD_WILD);
        paths.vy.assign(slots, METHOD_WILD);
        paths.rowBox.assign(np, ConfigMethod__Box{INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN});
        paths.blockedBy.resize(np);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for allocation matrix of %d bytes", slots,
                        3 * sizeof(int32_t) + sizeof(double));
    }
    for (int i = 0; i < g->NPiv; ++i)
        for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s)
            if (paths.code[s] == METHOD_PATH_AVAILABLE) {
                ++paths.availPivot[static_cast<size_t>(i)];
                ++paths.availTarget[static_cast<size_t>(paths.target[s])];
                paths.availBits[s >> 6] |= uint64_t(1) << (s & 63);
            }

    // 10: the sky requests come again after the set-up.
    for (int k = 0; k < CONFIG_MAX_SKY_TYPES; ++k) g->FibreTypesForSky[k] = g->FibreSkyCounts[k] = -1;
    g->FibreSkyEntries = 0;

    // 11: targets off the usable plate area (only allocations are stored).
    for (size_t j = 0; j < nt; ++j) {
        if (!paths.offField[j]) continue;
        for (uint32_t k = paths.colStart[j]; k < paths.colStart[j + 1]; ++k) {
            const uint32_t s = paths.colSlot[k];
            ConfigMethod__setCode(g, s, ConfigMethod__pivotOf(g, s), METHOD_PATH_OFF_FIELD);
        }
    }

    // 12: sky targets kept back while fibres are left for sky.
    if (!g->SkyFlag && U != METHOD_U_ONLY && U != METHOD_U_FIRST && g->FibresForSky != 0) {
        for (size_t j = 0; j < nt; ++j) {
            if (info->TargetInfo[j].Type != 'S') continue;
            for (uint32_t k = paths.colStart[j]; k < paths.colStart[j + 1]; ++k) {
                const uint32_t s = paths.colSlot[k];
                if (paths.code[s] == METHOD_PATH_AVAILABLE)
                    ConfigMethod__setCode(g, s, ConfigMethod__pivotOf(g, s), METHOD_PATH_KEPT_BACK);
            }
        }
    }

    // 13: broken fibres.
    int allocated = 0;
    for (int i = 0; i < g->NPiv; ++i) {
        if (i % 5 == 0 && ConfigMethod__progress(report, reportArg, "Checking for broken fibres",
                                                 100.0 * i / g->NPiv))
            return cancelled();
        if (b.pivots[static_cast<size_t>(i)].broken) {
            for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s)
                ConfigMethod__setCode(g, s, i, METHOD_PATH_BROKEN);
        } else if (info->AllocInfo[i].State == CONFIG_ALLOCATED) {
            ++allocated;
        }
    }

    // 14: the radial button angle of every available path (0 for the
    // others), with its virtual pivot.
    g->ButSize = info->SafeClearance(info);
    for (int i = 0; i < g->NPiv; ++i) {
        if (i % interval == 0 &&
            ConfigMethod__progress(report, reportArg, "Setting radial button angles", 100.0 * i / g->NPiv))
            return cancelled();
        for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s)
            if (paths.code[s] == METHOD_PATH_AVAILABLE)
                ConfigMethod__setTheta(info, g, s, i, ConfigMethod__radialTheta(info, i, paths.target[s]));
    }
    g->built = true;

    // 15: the existing allocations.
    if (S == METHOD_S_ITERATIVE || S == METHOD_S_AUTO || U == METHOD_U_ONLY || U == METHOD_U_FIRST) {
        if (allocated > 0) {
            for (int i = 0; i < g->NPiv; ++i) {
                if (i % interval == 0 &&
                    ConfigMethod__progress(report, reportArg, "Processing allocated fibres",
                                           100.0 * i / g->NPiv))
                    return cancelled();
                const CONFIG_AllocInfo &a = info->AllocInfo[i];
                if (a.State != CONFIG_ALLOCATED || a.TargetIndex < 0 || a.TargetIndex >= g->NTargets)
                    continue;
                g->TargetMatrix[static_cast<size_t>(a.TargetIndex)].TargetPivot = i;
                const uint32_t s = ConfigMethod__slot(g, i, a.TargetIndex);
                if (s != METHOD_NO_SLOT) ConfigMethod__setTheta(info, g, s, i, a.Theta);
                const CONFIG_TargetInfo &t = info->TargetInfo[a.TargetIndex];
                info->GetVirtPiv(info, t.X, t.Y, a.Theta, &g->VPivX[static_cast<size_t>(i)],
                                 &g->VPivY[static_cast<size_t>(i)]);
            }
        }
    } else if (allocated > 0) {
        ConfigMethodUpdateMatrix(info, report, reportArg, status);
        if (*status) return *status == CONFIG__CANCELLED ? SETUP_CANCELLED : SETUP_FAILED;
    }
    return SETUP_OK;
}

}  // namespace

void ConfigMethodInit(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *reportArg,
                      StatusType *status)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    ConfigMethod__lastRun = g;
    g->SkyCalls.clear();
    CONFIG_METHOD_ParamValue *pv = g->ParameterValues;

    // 1: every run repeats the same choices.
    sdprand(ConfigRandomSeed());

    // 2: copies for the run.
    int S = pv[METHOD_P_SELECTION].IntegerValue;
    int U = pv[METHOD_P_UNCROSS].IntegerValue;
    const int D = pv[METHOD_P_DEALLOC].IntegerValue;
    g->SkyFlag = false;
    g->RecoverFlag = false;
    g->BonusPrio = pv[METHOD_P_BONUS].IntegerValue;
    g->MinSky = pv[METHOD_P_MIN_SKY].IntegerValue;
    g->MaxSky = pv[METHOD_P_MAX_SKY].IntegerValue;
    if (g->MinSky != 1 || g->MaxSky != info->NumberPivots) {
        if (g->MaxSky < g->MinSky)
            ConfigMethod__info(info, "No Sky Allocations Possible due to Incorrect User limits. "
                                     "(Max Fibre < Min Fibre)");
        else
            ConfigMethod__info(info, "Sky Allocations limited by user to Fibre numbers %d to %d.",
                               g->MinSky, g->MaxSky);
    }
    g->FibresForSky = pv[METHOD_P_SKY_FIBRES].IntegerValue;

    // 3: adjustments, kept in the parameters.  "only allocate sky" picks by
    // the hardest target and keeps its text.
    if (S == METHOD_S_SKY_ONLY) {
        pv[METHOD_P_SELECTION].IntegerValue = METHOD_S_HARDEST;
        g->SkyFlag = true;
        S = METHOD_S_HARDEST;
    }
    if ((U == METHOD_U_ONLY || U == METHOD_U_FIRST) && S != METHOD_S_ITERATIVE) {
        ConfigMethod__info(info, "Fibre uncrossing cannot be run with this target selection algorithm");
        ConfigMethod__info(info, "Fibre uncrossing has been disabled.");
        pv[METHOD_P_UNCROSS].IntegerValue = METHOD_U_NEVER;
        pv[METHOD_P_UNCROSS].StringAddress = ConfigMethod__choice(METHOD_P_UNCROSS, METHOD_U_NEVER);
        U = METHOD_U_NEVER;
    }
    if (S == METHOD_S_AUTO && D != METHOD_D_NEVER) {
        pv[METHOD_P_DEALLOC].IntegerValue = METHOD_D_NEVER;
        pv[METHOD_P_DEALLOC].StringAddress = ConfigMethod__choice(METHOD_P_DEALLOC, METHOD_D_NEVER);
        ConfigMethod__info(info, "Tentative Deallocation is incompatible with Auto-Reallocation.");
        ConfigMethod__info(info, "Tentative deallocation has been disabled.");
    }

    // The passes built so far: the one-at-a-time selections without
    // uncrossing.  Others are refused before anything costly runs.
    if (!*status) {
        if (S == METHOD_S_ITERATIVE || S == METHOD_S_AUTO || S == METHOD_S_IMPORT ||
            S == METHOD_S_IMPORT_NO_CHECKS) {
            ConfigMethod__errRep(info, "Target selection \"%s\" is not available yet",
                                 ConfigMethod__choice(METHOD_P_SELECTION, S));
            *status = CONFIG__INVAL_PARM_VALUE;
        } else if (U != METHOD_U_NEVER) {
            ConfigMethod__errRep(info, "Fibre Uncrossing \"%s\" is not available yet",
                                 ConfigMethod__choice(METHOD_P_UNCROSS, U));
            *status = CONFIG__INVAL_PARM_VALUE;
        }
    }

    // 4.
    if (*status) return;

    SetupResult r;
    try {
        r = Build(info, g, report, reportArg, S, U, status);
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for allocation matrix of %d bytes",
                             INT_MAX);
        *status = CONFIG__NO_MEMORY;
        r = SETUP_FAILED;
    }
    // 16: on any failure the arrays go.
    if (r != SETUP_OK) ConfigMethod__releaseArrays(g);
}
