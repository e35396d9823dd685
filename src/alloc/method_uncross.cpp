// Uncrossing: allocated fibres whose courses (pivot to virtual pivot) cross
// exchange their targets when neither would collide on the other's target.
//
// A census asks the instrument about every pair of allocated fibres whose
// crossing test could answer yes: the instrument's own pre-test compares
// the boxes of the two courses widened by its largest button size, so pairs
// whose boxes (the same boxes) do not overlap are known not to cross and
// are not asked.  The census writes its answer for every pair it covers.
#include <cmath>
#include <cstdio>
#include <new>

#include "alloc/method_internal.h"
#include "gantry/gantry.h"

namespace {

// The instrument's box coordinate: truncated toward zero, clamped far
// beyond any plate; a NaN makes the box cover the whole plane.
constexpr int64_t CoordLimit = int64_t(1) << 52;

int64_t BoxCoord(double v)
{
    if (v >= double(CoordLimit)) return CoordLimit;
    if (v <= -double(CoordLimit)) return -CoordLimit;
    return static_cast<int64_t>(v);
}

// The box of a fibre's course from its pivot to its virtual pivot, widened
// by size, as the instrument's crossing pre-test builds it.
ConfigMethod__Box CourseBox(double px, double py, double vx, double vy, int64_t size)
{
    if (std::isnan(px) || std::isnan(py) || std::isnan(vx) || std::isnan(vy))
        return {-2 * CoordLimit, 2 * CoordLimit, -2 * CoordLimit, 2 * CoordLimit};
    const int64_t x1 = BoxCoord(px), y1 = BoxCoord(py), x2 = BoxCoord(vx), y2 = BoxCoord(vy);
    return {std::min(x1, x2) - size, std::max(x1, x2) + size, std::min(y1, y2) - size,
            std::max(y1, y2) + size};
}

inline bool Overlap(const ConfigMethod__Box &a, const ConfigMethod__Box &b)
{
    return a.x1 <= b.x2 && b.x1 <= a.x2 && a.y1 <= b.y2 && b.y1 <= a.y2;
}

inline char &Cross(CONFIG_METHOD_Global *g, int i, int j)
{
    return g->CrossAddr[static_cast<size_t>(i) * static_cast<size_t>(g->NPiv) + static_cast<size_t>(j)];
}

// The census: Cross[i][j] = Cross[j][i] = FibreCross(i, j) for every
// allocated i (to NPiv - 2) and every j >= i whose fibre is not broken;
// the counts of crossings per pivot; the total.
int Census(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, std::vector<int> &count)
{
    const int n = g->NPiv;
    std::vector<char> allocated(static_cast<size_t>(n)), broken(static_cast<size_t>(n));
    std::vector<ConfigMethod__Box> box(static_cast<size_t>(n));
    const int64_t size = info->SafeClearance(info);
    for (int q = 0; q < n; ++q) {
        const size_t k = static_cast<size_t>(q);
        const CONFIG_PivotInfo &p = info->PivotInfo[q];
        allocated[k] = info->AllocInfo[q].State == CONFIG_ALLOCATED;
        broken[k] = info->FibreIsBroken(info, p.FibreType) != 0;
        box[k] = CourseBox(p.X, p.Y, g->VPivX[k], g->VPivY[k], size);
        count[k] = 0;
    }
    GantryType inst = ConfigMethod__direct(info, g) ? info->_Instrument : nullptr;
    int total = 0;
    for (int i = 0; i + 1 < n; ++i) {
        if (!allocated[static_cast<size_t>(i)]) continue;
        const CONFIG_PivotInfo &pi = info->PivotInfo[i];
        const double vxi = g->VPivX[static_cast<size_t>(i)], vyi = g->VPivY[static_cast<size_t>(i)];
        for (int j = i; j < n; ++j) {
            const size_t k = static_cast<size_t>(j);
            if (broken[k]) continue;
            bool c = false;
            if (j != i && allocated[k] && Overlap(box[static_cast<size_t>(i)], box[k])) {
                const CONFIG_PivotInfo &pj = info->PivotInfo[j];
                c = (inst ? GantryColFibFib(inst, pi.X, pi.Y, vxi, vyi, pj.X, pj.Y, g->VPivX[k], g->VPivY[k])
                          : info->ColFibFib(info, pi.X, pi.Y, vxi, vyi, pj.X, pj.Y, g->VPivX[k],
                                            g->VPivY[k])) != 0;
            }
            Cross(g, i, j) = Cross(g, j, i) = c;
            if (c) {
                ++total;
                ++count[static_cast<size_t>(i)];
                ++count[k];
            }
        }
    }
    return total;
}

// The button angle of path (pivot, target).
double PathTheta(const CONFIG_METHOD_Global *g, int pivot, int target)
{
    const uint32_t s = ConfigMethod__slot(g, pivot, target);
    return s == METHOD_NO_SLOT ? 0.0 : g->paths.theta[s];
}

bool IsCandidate(const CONFIG_METHOD_Global *g, int target, int pivot)
{
    const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(target)];
    const int *c = g->CandidatePivots.data() + te.PivotStart;
    for (int k = 0; k < te.NumPivots; ++k)
        if (c[k] == pivot) return true;
    return false;
}

// Sets pivot's entry in the engine's table and lets the collision test see
// it.
void Place(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int pivot, int32_t x, int32_t y,
           double theta, int target, int allocated)
{
    info->SetFibrePos(info, pivot, x, y, theta, target, allocated);
    ConfigMethod__crashPlace(info, g, pivot);
}

}  // namespace

bool ConfigMethodFibreCross(CONFIG_MethodInfoPtr info, int i, int j)
{
    const CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    if (i == j || info->AllocInfo[i].State != CONFIG_ALLOCATED ||
        info->AllocInfo[j].State != CONFIG_ALLOCATED)
        return false;
    const CONFIG_PivotInfo &pi = info->PivotInfo[i], &pj = info->PivotInfo[j];
    const size_t a = static_cast<size_t>(i), b = static_cast<size_t>(j);
    return info->ColFibFib(info, pi.X, pi.Y, g->VPivX[a], g->VPivY[a], pj.X, pj.Y, g->VPivX[b],
                           g->VPivY[b]) != 0;
}

int ConfigMethodTryUncross(CONFIG_MethodInfoPtr info, int I, int A, int J, int B)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const size_t i = static_cast<size_t>(I), j = static_cast<size_t>(J);
    const CONFIG_AllocInfo savedI = info->AllocInfo[I], savedJ = info->AllocInfo[J];
    // The virtual pivots come back as whole microns.
    const int vIx = static_cast<int>(g->VPivX[i]), vIy = static_cast<int>(g->VPivY[i]);
    const int vJx = static_cast<int>(g->VPivX[j]), vJy = static_cast<int>(g->VPivY[j]);

    const CONFIG_PivotInfo &pI = info->PivotInfo[I], &pJ = info->PivotInfo[J];
    Place(info, g, I, pI.ParkX, pI.ParkY, pI.Theta, 0, 0);
    Place(info, g, J, pJ.ParkX, pJ.ParkY, pJ.Theta, 0, 0);
    bool possible = false;
    const double thetaJA = PathTheta(g, J, A);
    if (!ConfigMethodCrashTest(info, J, A, thetaJA)) {
        const CONFIG_TargetInfo &a = info->TargetInfo[A];
        Place(info, g, J, a.X, a.Y, thetaJA, A, 1);
        possible = !ConfigMethodCrashTest(info, I, B, PathTheta(g, I, B));
    }
    info->SetFibrePos(info, I, savedI.X, savedI.Y, savedI.Theta, A, 1);
    info->SetFibrePos(info, J, savedJ.X, savedJ.Y, savedJ.Theta, B, 1);
    g->VPivX[i] = vIx;
    g->VPivY[i] = vIy;
    g->VPivX[j] = vJx;
    g->VPivY[j] = vJy;
    ConfigMethod__crashPlace(info, g, I);
    ConfigMethod__crashPlace(info, g, J);
    if (!possible) return 0;

    ConfigMethodSwapDeallocate(info, I, A);
    ConfigMethodSwapDeallocate(info, J, B);
    const int okI = ConfigMethodSwapAllocate(info, I, B);
    const int okJ = okI ? ConfigMethodSwapAllocate(info, J, A) : 0;
    if (okI && okJ) return 1;
    if (okI) ConfigMethodSwapDeallocate(info, I, B);
    ConfigMethodSwapAllocate(info, I, A);
    ConfigMethodSwapAllocate(info, J, B);
    fprintf(stderr,
            "Warning.  ConfigMethodTryUncross was successfull in crash testing but not in "
            "allocation, %d, %d, %d, %d\n",
            I, A, J, B);
    return 0;
}

bool ConfigMethodReportUncrossing(CONFIG_MethodInfoPtr info, int I, int A, int J, int B,
                                  CONFIG_ReportFunction report, void *reportArg)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    g->SwapLevel = 0;
    int *row = g->SwapMatrix[0];
    row[METHOD_SWAP_RELEASED_PIVOT] = J;
    row[METHOD_SWAP_RELEASED_TARGET] = B;
    if (ConfigMethodSwapDeallocateR(info, report, reportArg, 0)) return true;
    row[METHOD_SWAP_RELEASED_PIVOT] = I;
    row[METHOD_SWAP_RELEASED_TARGET] = A;
    if (ConfigMethodSwapDeallocateR(info, report, reportArg, 0)) return true;
    row[METHOD_SWAP_TAKEN_PIVOT] = J;
    row[METHOD_SWAP_TAKEN_TARGET] = A;
    if (ConfigMethodSwapAllocateR(info, report, reportArg, 0)) return true;
    row[METHOD_SWAP_TAKEN_PIVOT] = I;
    row[METHOD_SWAP_TAKEN_TARGET] = B;
    return ConfigMethodSwapAllocateR(info, report, reportArg, 0);
}

bool ConfigMethodUncrossFibres(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                               void *reportArg, StatusType *status)
{
    if (*status) return false;
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const int n = g->NPiv;
    std::vector<int> &count = g->CrossCount;
    try {
        ConfigMethod__mayFail();
        count.assign(static_cast<size_t>(n), 0);
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unsupported failure of malloc");
        *status = CONFIG__NO_MEMORY;
        return false;
    }
    int total = Census(info, g, count);
    while (total > 0) {
        const int start = total;
        int exchanges = 0;
        for (int i = 0; i + 1 < n; ++i) {
            if (i % 40 == 0) {
                g->PcDone = 100.0 * i / n;
                if (ConfigMethod__progress(report, reportArg, "Uncrossing Fibres... ", g->PcDone))
                    return true;
            }
            if (count[static_cast<size_t>(i)] == 0) continue;
            const int A = info->AllocInfo[i].TargetIndex;
            for (int j = i; j < n; ++j) {
                if (count[static_cast<size_t>(j)] == 0 || !Cross(g, i, j)) continue;
                const int B = info->AllocInfo[j].TargetIndex;
                if (A < 0 || A >= g->NTargets || B < 0 || B >= g->NTargets) continue;
                if (!IsCandidate(g, A, j) || !IsCandidate(g, B, i) ||
                    ConfigMethod__code(g, i, B) != METHOD_PATH_AVAILABLE ||
                    ConfigMethod__code(g, j, A) != METHOD_PATH_AVAILABLE ||
                    g->Locked[static_cast<size_t>(i)] || g->Locked[static_cast<size_t>(j)])
                    continue;
                if (!ConfigMethodTryUncross(info, i, A, j, B)) continue;
                Cross(g, i, j) = Cross(g, j, i) = 0;
                ++exchanges;
                if (ConfigMethodReportUncrossing(info, i, A, j, B, report, reportArg)) return true;
                break;
            }
        }
        total = Census(info, g, count);
        if (exchanges == 0 || total >= start) break;
    }
    return false;
}
