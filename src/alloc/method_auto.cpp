// Auto-reallocation: an existing configuration whose geometry has become
// invalid (another plate or time) is repaired.  Fibres that are broken,
// beyond their pivot angle, at a forbidden position or colliding are
// released; their targets (sky targets excepted) wait for a new fibre
// (TargetPivot -2) and are served by cone allocation and swap chains.
//
// The releases go to the engine directly, without the path matrix; the
// collision test's view of the plate follows each of them.
#include <cstdio>
#include <new>

#include "alloc/method_internal.h"

namespace {

// Bundles what every step of the repair needs: the method info, the shared state and the report
// callback with its argument. The steps share g->Released, the list of released non-sky targets,
// and each target's TargetPivot in g->TargetMatrix. ConfigMethodAutoDeallocate runs sweeps, then
// collisions, then rounds.
struct Auto {
    CONFIG_MethodInfoPtr info;
    CONFIG_METHOD_Global *g;
    CONFIG_ReportFunction report;
    void *reportArg;

    bool allocated(int p) const
    {
        // The range test is needed because CheckAllocation may leave J at -1; allocated(-1) is
        // then false rather than an out-of-range read.
        return p >= 0 && p < g->NPiv && info->AllocInfo[p].State == CONFIG_ALLOCATED;
    }

    // Releases pivot p and reports it; *released tells whether the
    // engine took the release.  True on cancel.
    bool release(int p, const char *text, bool broken, bool *released = nullptr)
    {
        const CONFIG_AllocInfo &a = info->AllocInfo[p];
        const int t = a.TargetIndex;
        const double theta = a.Theta;
        StatusType s = 0;
        // Broken fibres go to the engine through its own entry point; every other release uses
        // NoteDeallocation.
        if (broken)
            info->NoteDeallocationBroken(info, p, &s);
        else
            info->NoteDeallocation(info, p, &s);
        ConfigMethod__crashPlace(info, g, p);
        if (released) *released = !s;
        // When the engine refuses the release, or the target index lies outside the matrix,
        // nothing is reported and no cancel is possible. The target matrix is also left unchanged.
        if (s || t < 0 || t >= g->NTargets) return false;
        CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(t)];
        // A released sky target gets -1 and is not listed, so nothing waits to re-serve it. Any
        // other target gets -2 and joins g->Released for the rounds.
        if (info->TargetInfo[t].Type == 'S') {
            te.TargetPivot = -1;
        } else {
            te.TargetPivot = -2;
            g->Released.push_back(t);
        }
        // The percent is computed in float. For example, p = 5 with NPiv = 200 gives 2.5.
        const double percent =
            static_cast<double>(static_cast<float>(p) / static_cast<float>(g->NPiv) * 100.0f);
        return ConfigMethod__report(info, report, reportArg, 'D', text, p, t, theta, percent);
    }

    // The code of an allocated pivot's path to its target.
    int code(int p) const
    {
        // An index outside the matrix yields -1 instead of a lookup in the path codes.
        const int t = info->AllocInfo[p].TargetIndex;
        if (t < 0 || t >= g->NTargets) return -1;
        return ConfigMethod__code(g, p, t);
    }

    // Steps 1 to 3: one sweep of the pivots for each kind of release.
    bool sweeps()
    {
        // The three sweeps run in order: broken fibres, then pivot-angle faults, then invalid
        // positions. A cancel in any sweep returns at once and skips the rest.
        for (int p = 0; p < g->NPiv; ++p)
            if (allocated(p) && info->FibreIsBroken(info, info->PivotInfo[p].FibreType) &&
                release(p, "Deallocating broken fibres", true))
                return true;
        for (int p = 0; p < g->NPiv; ++p) {
            if (!allocated(p) || code(p) != METHOD_PATH_PIVOT_ANGLE) continue;
            // The pivot and its target index are printed to standard output before the release.
            printf("Illegal Alpha Angle found for %d %d\n", p, info->AllocInfo[p].TargetIndex);
            if (release(p, "Deallocating illegal fibres", false)) return true;
        }
        for (int p = 0; p < g->NPiv; ++p)
            if (allocated(p) && code(p) == METHOD_PATH_INVALID_POS &&
                release(p, "Deallocating screwy fibres", false))
                return true;
        return false;
    }

    // Step 4: collision sweeps until one finds none.  A sweep whose
    // releases the engine all refused would find the same collisions
    // again: the sweeps end there.
    bool collisions()
    {
        int count = 0;
        do {
            count = 0;
            bool progress = false;
            for (int I = 0; I < g->NPiv; ++I) {
                if (!allocated(I)) continue;
                const int A = info->AllocInfo[I].TargetIndex;
                int J = -1;
                // A true result means the allocation is acceptable. Otherwise J names the pivot it
                // collides with, or may stay -1.
                if (info->CheckAllocation(info, I, A, info->AllocInfo[I].Theta, &J)) continue;
                ++count;
                bool done = false;
                if (allocated(J)) {
                    const int B = info->AllocInfo[J].TargetIndex;
                    const bool onlyI =
                        info->TargetInfo[A].Type == 'S' ||
                        (info->TargetInfo[A].Priority <= g->BonusPrio && B >= 0 &&
                         B < g->NTargets && info->TargetInfo[B].Type == 'S');
                    if (!onlyI) {
                        if (release(J, "Deallocating illegal fibres", false, &done)) return true;
                        progress = progress || done;
                    }
                }
                if (release(I, "Deallocating illegal fibres", false, &done)) return true;
                progress = progress || done;
            }
            printf("Deallocated %d colliding fibres\n", count);
            // When no release was accepted this sweep, the loop stops even with count > 0.
            // Repeating it would only find the same collisions.
            if (!progress) break;
        } while (count > 0);
        return false;
    }

    // Whether some pivot is allocated to each target.
    std::vector<char> served() const
    {
        // One flag per target, indexed by target, built from the current allocations.
        std::vector<char> has(static_cast<size_t>(g->NTargets), 0);
        for (int p = 0; p < g->NPiv; ++p) {
            const CONFIG_AllocInfo &a = info->AllocInfo[p];
            if (a.State == CONFIG_ALLOCATED && a.TargetIndex >= 0 && a.TargetIndex < g->NTargets)
                has[static_cast<size_t>(a.TargetIndex)] = 1;
        }
        return has;
    }

    // The listed targets still without a fibre wait again (-2); their count.
    int waiting()
    {
        const std::vector<char> has = served();
        int n = 0;
        // g->Released may list targets that have since been re-served. Only the unserved ones are
        // reset and counted.
        for (int t : g->Released)
            if (!has[static_cast<size_t>(t)]) {
                g->TargetMatrix[static_cast<size_t>(t)].TargetPivot = -2;
                ++n;
            }
        return n;
    }

    // Step 5.3: swap chains for the waiting targets, while fibres of their
    // kind are free.
    bool chains(int guideFree, int otherFree)
    {
        long reportTime = ConfigMethodCpuSeconds();
        for (int p = 0; p < g->NTargets; ++p) {
            // Cones are visited in ConeIndex order, starting from entry 1.
            const int t = g->ConeIndex[static_cast<size_t>(p) + 1];
            const CONFIG_METHOD_TargetElement &te = g->TargetMatrix[static_cast<size_t>(t)];
            if (te.NConeTargets <= 0) continue;
            const int k = te.ConeTarget;
            const char type = info->TargetInfo[k].Type;
            // A chain is tried only for a waiting, non-sky cone target while a free fibre of its
            // kind remains. Guide fibres count for 'F' targets, other fibres for the rest.
            if (g->TargetMatrix[static_cast<size_t>(k)].TargetPivot != -2 || type == 'S' ||
                (type == 'F' ? guideFree : otherFree) <= 0)
                continue;
            // The swap bookkeeping is reset so that each chain starts from level 0.
            g->SwapPromote = false;
            g->SwapLevel = 0;
            g->Moves = 0;
            g->PcDone = 100.0 * p / g->NTargets;
            const int level = ConfigMethodDoSwap(info, k, -1, &reportTime, report, reportArg);
            if (g->SwapAbort) return true;
            // A positive level means DoSwap found a chain, which uses up one free fibre of that
            // kind.
            if (level > 0) {
                --(type == 'F' ? guideFree : otherFree);
                // The intermediate levels are carried out in ascending order, each deallocated and
                // then allocated. The final level gets its promote release first, when one is
                // flagged.
                for (int v = 1; v < level; ++v)
                    if (ConfigMethodSwapDeallocateR(info, report, reportArg, v) ||
                        ConfigMethodSwapAllocateR(info, report, reportArg, v))
                        return true;
                if (g->SwapPromote) {
                    if (ConfigMethodSwapDeallocateR(info, report, reportArg, level)) return true;
                    g->SwapPromote = false;
                }
                if (ConfigMethodSwapAllocateR(info, report, reportArg, level)) return true;
            }
            // A progress report follows every cone target, whether or not a chain was found; a
            // cancel ends the chains.
            if (ConfigMethod__progress(report, reportArg, "Swapping Fibres...", g->PcDone)) return true;
        }
        return false;
    }

    // Step 5: at most three rounds of cone allocation and swap chains.
    bool rounds()
    {
        for (int r = 1; r <= 3; ++r) {
            if (ConfigMethodDefineCones(info, 0, 9) && ConfigMethodConeAllocate(info, report, reportArg))
                return true;
            // Counted as free are pivots that are unallocated, changeable and not broken. They are
            // split into guide and other fibres, and the counts are recomputed each round after
            // the cone pass.
            int guideFree = 0, otherFree = 0;
            for (int p = 0; p < g->NPiv; ++p) {
                const CONFIG_PivotInfo &piv = info->PivotInfo[p];
                if (info->AllocInfo[p].State != CONFIG_UNALLOCATED || !piv.AllowAllocChange ||
                    info->FibreIsBroken(info, piv.FibreType))
                    continue;
                ++(info->FibreIsGuide(info, piv.FibreType) ? guideFree : otherFree);
            }
            // This call only resets the unserved released targets to -2; its count is not used
            // here.
            waiting();
            // RecoverFlag stays set until ConfigMethodAutoDeallocate clears it, whether the run
            // ends by cancel or by completion.
            g->RecoverFlag = true;
            if (guideFree + otherFree > 0 && chains(guideFree, otherFree)) return true;
            // The loop stops once no released target waits, or after the third round.
            if (waiting() == 0 || r == 3) break;
        }
        return false;
    }
};

}  // namespace

bool ConfigMethodAutoDeallocate(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                                void *reportArg, StatusType *status)
{
    // With a fault already set, nothing is done and no cancel is returned.
    if (*status) return false;
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    try {
        ConfigMethod__mayFail();
        // The list is emptied first so that targets from an earlier call are not served again.
        g->Released.clear();
        g->Released.reserve(static_cast<size_t>(g->NPiv));
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unsupported failure of malloc");
        *status = CONFIG__NO_MEMORY;
        return false;
    }
    Auto run{info, g, report, reportArg};
    // Short-circuiting means a cancel in any step skips the later steps and the field check.
    if (run.sweeps() || run.collisions() || run.rounds()) {
        g->RecoverFlag = false;
        return true;
    }
    g->RecoverFlag = false;
    // The validity check is made only when all steps ran without a cancel.
    info->FieldCheck(info, report, reportArg, 1, status);
    return false;
}

// Serves waiting target k from its candidate pivots in list order. The first free pivot whose path
// is available is used. Otherwise a pivot held by a sky target, or by a target of priority at most
// BonusPrio, is taken over. The result is the cancel request; *free tracks the free-fibre count.
bool ConfigMethod__coneAuto(CONFIG_MethodInfoPtr info, CONFIG_METHOD_Global *g, int k,
                            double percent, int *free, CONFIG_ReportFunction report,
                            void *reportArg)
{
    const CONFIG_TargetInfo &target = info->TargetInfo[k];
    CONFIG_METHOD_TargetElement &ke = g->TargetMatrix[static_cast<size_t>(k)];
    bool retry = true;
    while (retry) {
        retry = false;
        // The target must be waiting. It must also be a sky target in a sky run, or there must be
        // more free fibres than FibresForSky. For example, with FibresForSky 4 and *free 5 it
        // proceeds; after one allocation *free is 4 and the next call returns false.
        if (ke.TargetPivot != -2 || !((g->SkyFlag && target.Type == 'S') || *free > g->FibresForSky))
            return false;
        for (int c = 0; c < ke.NumPivots; ++c) {
            const uint32_t entry = ke.PivotStart + static_cast<uint32_t>(c);
            const int j = g->CandidatePivots[entry];
            const uint32_t s = g->CandidateSlots[entry];
            // Candidates with no slot, or whose path is not currently available, are skipped.
            if (s == METHOD_NO_SLOT || g->paths.code[s] != METHOD_PATH_AVAILABLE) continue;
            const double theta = g->paths.theta[s];
            const CONFIG_AllocInfo &a = info->AllocInfo[j];
            if (a.State == CONFIG_UNALLOCATED) {
                StatusType st = 0;
                ConfigMethod__tryCandidate(info, g, entry, j, k, theta, &st);
                // A failed attempt on a free pivot moves on to the next candidate.
                if (st) continue;
                --*free;
                return ConfigMethod__report(info, report, reportArg, 'A', "Allocating fibres", j, k,
                                            theta, percent);
            }
            if (a.State != CONFIG_ALLOCATED) continue;
            const int m = a.TargetIndex;
            if (m < 0 || m >= g->NTargets) continue;
            const CONFIG_TargetInfo &mt = info->TargetInfo[m];
            if (mt.Type != 'S' && mt.Priority > g->BonusPrio) continue;
            const double angle = a.Theta;
            StatusType st = 0;
            ConfigMethodDealloc(info, j, m, nullptr, nullptr, &st);
            // A release the engine refused would be tried again for ever.
            if (st) continue;
            // A cancel here returns with the pivot freed and k still unserved.
            if (ConfigMethod__report(info, report, reportArg, 'D', "Swapping Fibres...", j, m, angle,
                                     percent))
                return true;
            ++*free;
            // When k cannot take the freed pivot, the candidate list is scanned again from the
            // start, and *free keeps the extra fibre.
            ConfigMethod__tryCandidate(info, g, entry, j, k, theta, &st);
            if (st) {
                retry = true;
                break;
            }
            --*free;
            return ConfigMethod__report(info, report, reportArg, 'A', "Allocating fibres", j, k, theta,
                                        percent);
        }
    }
    return false;
}
