// The default method's set-up for a run (ConfigMethodInit): parameter
// adjustments, the target elements and crowding, the sparse path matrix
// (rows from the reach of each pivot, method_reach.cpp), and the existing
// allocations entered.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>

#include "alloc/method_internal.h"
#include "alloc/method_numeric.h"

namespace {

using Wide = ConfigMethod__Wide;

Wide Sq(int64_t v) { return ConfigMethod__sq(v); }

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

enum SetupResult { SETUP_OK, SETUP_CANCELLED, SETUP_FAILED };

// Steps 5 to 15 of the set-up; memory failures report and return
// SETUP_FAILED, a cancel SETUP_CANCELLED (after its message).
SetupResult Build(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g,
                  CONFIG_ReportFunction report, void *reportArg, int S, int U,
                  StatusType *status)
{
    auto noMemory = [&](const char *format, size_t elements, size_t size) {
        ConfigMethod__errRep(info, format, ConfigMethod__byteCount(elements, size));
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
        // Lock marks outlive runs (an import's locks hold for later runs);
        // marks of another plate's pivots mean nothing here.
        if (g->Locked.size() != np) g->Locked.assign(np, 0);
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
    ConfigMethod__Builder b(info, g);
    std::vector<int32_t> reach;
    try {
        ConfigMethod__mayFail();
        b.prepare();
        paths.brokenRow.assign(np, 0);
        paths.offField.assign(nt, 0);
        paths.rowStart.assign(np + 1, 0);
        paths.colStart.assign(nt + 1, 0);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for matrix addresses (%d bytes)", np + nt,
                        sizeof(uint32_t));
    }
    for (size_t j = 0; j < nt; ++j) paths.offField[j] = info->TargetInfo[j].Priority == 100;
    for (size_t i = 0; i < np; ++i) paths.brokenRow[i] = b.pivots[i].broken;
    // The stored targets of row i, in index order: those within reach on
    // the usable plate area, and the pivot's own allocation.  Counted first,
    // then written.
    // An import with no checks may name any pair: every pair is stored.
    const bool everyPair = S == METHOD_S_IMPORT_NO_CHECKS;
    auto row = [&](int i, bool write, size_t *at) {
        const ConfigMethod__PivotFacts &f = b.pivots[static_cast<size_t>(i)];
        if (everyPair) {
            for (int32_t j = 0; j < static_cast<int32_t>(nt); ++j) {
                if (write) paths.target[*at] = j;
                ++*at;
            }
            return;
        }
        if (f.broken) {
            reach.clear();
        } else {
            b.reach(i, &reach);
        }
        bool ownStored = false;
        auto emit = [&](int32_t j) {
            if (write) paths.target[*at] = j;
            ++*at;
        };
        for (int32_t j : reach) {
            if (paths.offField[static_cast<size_t>(j)] && j != f.allocTarget) continue;
            if (j == f.allocTarget) ownStored = true;
            if (!ownStored && f.allocTarget >= 0 && j > f.allocTarget) {
                emit(f.allocTarget);
                ownStored = true;
            }
            emit(j);
        }
        if (!ownStored && f.allocTarget >= 0) emit(f.allocTarget);
    };
    size_t total = 0;
    try {
        ConfigMethod__mayFail();
        for (int i = 0; i < g->NPiv; ++i) row(i, false, &total);
        if (total >= METHOD_NO_SLOT) throw std::bad_alloc();
        paths.target.resize(total);
        size_t at = 0;
        for (int i = 0; i < g->NPiv; ++i) {
            row(i, true, &at);
            paths.rowStart[static_cast<size_t>(i) + 1] = static_cast<uint32_t>(at);
        }
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for allocation matrix of %d bytes", total,
                        sizeof(int32_t));
    }
    const size_t slots = paths.target.size();
    try {
        ConfigMethod__mayFail();
        paths.code.assign(slots, METHOD_PATH_OUT_OF_REACH);
        paths.setupOpen.assign(slots / 64 + 1, 0);
        paths.theta.assign(slots, 0.0);
        paths.colSlot.resize(slots);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for allocation matrix of %d bytes", slots,
                        sizeof(int32_t) * 2 + sizeof(double) + 1);
    }
    for (int32_t j : paths.target) ++paths.colStart[static_cast<size_t>(j) + 1];
    for (size_t j = 1; j <= nt; ++j) paths.colStart[j] += paths.colStart[j - 1];
    {
        std::vector<uint32_t> cursor(paths.colStart.begin(), paths.colStart.end() - 1);
        for (uint32_t s = 0; s < slots; ++s)
            paths.colSlot[cursor[static_cast<size_t>(paths.target[s])]++] = s;
    }
    for (int i = 0; i < g->NPiv; ++i) {
        if (i % interval == 0 &&
            ConfigMethod__progress(report, reportArg, "Setting up path matrix", 100.0 * i / g->NPiv))
            return cancelled();
        const ConfigMethod__PivotFacts &f = b.pivots[static_cast<size_t>(i)];
        b.beginPivot(i);
        for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s) {
            const int j = paths.target[s];
            // Every stored target is within reach but perhaps the pivot's
            // own (and any, when every pair is stored).
            int c = METHOD_PATH_OUT_OF_REACH;
            double alpha = 0.0;
            if ((j != f.allocTarget && !everyPair) || b.inReach(i, j))
                c = b.code(i, j, &alpha, &paths.theta[s]);
            if (c == METHOD_PATH_AVAILABLE) paths.setupOpen[s >> 6] |= uint64_t(1) << (s & 63);
            // No checks: reach, pivot angle and forbidden positions are
            // waived, every pair at its radial angle (any may become
            // available).
            if (everyPair) {
                const CONFIG_PivotInfo &piv = info->PivotInfo[i];
                const CONFIG_TargetInfo &t = info->TargetInfo[j];
                paths.theta[s] = ConfigButtonTheta(info->ThetaFib(info, piv.X, piv.Y, t.X, t.Y));
                if (c == METHOD_PATH_OUT_OF_REACH || c == METHOD_PATH_PIVOT_ANGLE ||
                    c == METHOD_PATH_INVALID_POS)
                    c = METHOD_PATH_AVAILABLE;
            }
            paths.code[s] = static_cast<uint8_t>(c);
            if (j == f.allocTarget) NoteBadAllocation(c, i, j);
        }
    }

    // 9: the targets' candidate pivots serve the cone passes only, which
    // build them (ConfigMethod__candidates) while their run lasts.
    try {
        ConfigMethod__mayFail();
        paths.availPivot.assign(np, 0);
        paths.availTarget.assign(nt, 0);
    } catch (const std::bad_alloc &) {
        return noMemory("Unable to allocate memory for matrix addresses (%d bytes)", np + nt,
                        sizeof(int));
    }

    // The per-slot arrays of the passes.
    try {
        ConfigMethod__mayFail();
        paths.availBits.assign(slots / 64 + 1, 0);
        paths.colliding.assign(slots, 0);
        paths.vx.assign(slots, METHOD_WILD);
        paths.vy.assign(slots, METHOD_WILD);
        const ConfigMethod__Box empty = {INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN};
        paths.rowBox.assign(np, empty);
        paths.wordBut.assign(slots / 64 + 1, empty);
        paths.wordFib.assign(slots / 64 + 1, empty);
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
            // No checks: a broken fibre may take any target.
            for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s)
                ConfigMethod__setCode(g, s, i, everyPair ? METHOD_PATH_AVAILABLE : METHOD_PATH_BROKEN);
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
        // Step 8 left the radial angle of every pair it coded.
        for (uint32_t s = paths.rowStart[static_cast<size_t>(i)]; s < paths.rowStart[static_cast<size_t>(i) + 1]; ++s)
            if (paths.code[s] == METHOD_PATH_AVAILABLE)
                ConfigMethod__placeSlot(info, g, s, i);
            else
                paths.theta[s] = 0.0;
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
    CONFIG_METHOD_Global *g = ConfigMethod__stateOrFail(info, status);
    if (!g) return;
    ConfigMethod__lastRun = g;
    g->targetsGeneration = Config__targetsGeneration(info);
    g->SkyCalls.clear();
    CONFIG_METHOD_ParamValue *pv = g->ParameterValues;

    // 1: every run repeats the same choices.
    sdprand(ConfigRandomSeed());

    // 2: copies for the run.  "only allocate sky" leaves the stored index at
    // "by hardest target" (below) and keeps its text: the text says what the
    // user chose, so a later run is restricted to sky again.
    int S = pv[METHOD_P_SELECTION].IntegerValue;
    if (pv[METHOD_P_SELECTION].StringAddress ==
        ConfigMethod__choice(METHOD_P_SELECTION, METHOD_S_SKY_ONLY))
        S = METHOD_S_SKY_ONLY;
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
