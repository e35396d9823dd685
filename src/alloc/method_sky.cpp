// Sky reassignment: fibres of a requested type moved, one a round, from
// program objects or from idleness onto sky targets.  Which fibre gives way
// follows a fixed ladder (free fibres first, then the least important
// object, then the fibre with the most sky choices, then the seeded
// shuffle); it takes the sky target fewest fibres of the sky range could
// take.  With no sky target in the field the chosen fibres are only freed,
// so that the requested number of that type stands unallocated.
//
// The reassignment works on the path matrix as the one-at-a-time
// selections do: the selection is "by hardest target" while it runs, so
// that ConfigMethodDealloc and ConfigMethodSetAlloc keep the matrix current.
#include <cstdio>
#include <new>
#include <vector>

#include "alloc/method_internal.h"
#include "alloc/method_numeric.h"

namespace {

struct Candidate {
    bool allocated = false;  // holds a program object
    int priority = 0;        // of that object; 0 for a free fibre
    int nSkies = 0;          // sky targets it has an available path to
    int pivot = 0;
    int target = -1;         // the object it holds
};

// The selection's stored index is "by hardest target" while the
// reassignment runs, and is put back afterwards: left there, the next run
// would pick by hardest target while the parameter still shows the user's
// choice.
struct HardestWhileRunning {
    CONFIG_METHOD_ParamValue &value;
    int saved;
    explicit HardestWhileRunning(CONFIG_METHOD_ParamValue &v) : value(v), saved(v.IntegerValue)
    {
        value.IntegerValue = METHOD_S_HARDEST;
    }
    ~HardestWhileRunning() { value.IntegerValue = saved; }
    HardestWhileRunning(const HardestWhileRunning &) = delete;
    HardestWhileRunning &operator=(const HardestWhileRunning &) = delete;
};

// Keeps only the entries for which keep() holds, in order.
template <typename Keep>
void Narrow(std::vector<Candidate> &c, Keep keep)
{
    size_t n = 0;
    for (const Candidate &e : c)
        if (keep(e)) c[n++] = e;
    c.resize(n);
}

// The census of one pivot: false when it cannot be a candidate (another
// type, fixed, locked, or holding a sky or guide target).
bool Census(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g, int p, int fibreType,
            Candidate *out)
{
    const CONFIG_PivotInfo &piv = info->PivotInfo[p];
    if (!info->FibreTypeMatch(info, piv.FibreType, fibreType) || !piv.AllowAllocChange ||
        g->Locked[static_cast<size_t>(p)])
        return false;
    *out = Candidate();
    out->pivot = p;
    const ConfigMethod__Paths &paths = g->paths;
    // A row's stored slots are its targets in index order; every other
    // pair has a code that is neither 0 nor 1.
    for (uint32_t s = paths.rowStart[static_cast<size_t>(p)];
         s < paths.rowStart[static_cast<size_t>(p) + 1]; ++s) {
        const int j = paths.target[s];
        const char type = info->TargetInfo[j].Type;
        if (paths.code[s] == METHOD_PATH_ALLOCATED) {
            out->allocated = true;
            if (info->TargetIsSky(info, type) || info->TargetIsGuide(info, type)) return false;
            out->target = j;
            out->priority = info->TargetInfo[j].Priority;
        } else if (paths.code[s] == METHOD_PATH_AVAILABLE && info->TargetIsSky(info, type)) {
            ++out->nSkies;
        }
    }
    return true;
}

// The sky target for pivot p: of those it has an available path to, the
// one fewest fibres of the sky range (that may change) have an available
// path to; the first in index order among equals.  METHOD_NO_SLOT: none.
uint32_t ChooseSky(CONFIG_MethodInfoPtr info, const CONFIG_METHOD_Global *g, int p, int low,
                   int high)
{
    const ConfigMethod__Paths &paths = g->paths;
    uint32_t chosen = METHOD_NO_SLOT;
    int fewest = 0;
    for (uint32_t s = paths.rowStart[static_cast<size_t>(p)];
         s < paths.rowStart[static_cast<size_t>(p) + 1]; ++s) {
        const int j = paths.target[s];
        if (paths.code[s] != METHOD_PATH_AVAILABLE || !info->TargetIsSky(info, info->TargetInfo[j].Type))
            continue;
        int n = 0;
        for (uint32_t k = paths.colStart[static_cast<size_t>(j)];
             k < paths.colStart[static_cast<size_t>(j) + 1]; ++k) {
            const uint32_t slot = paths.colSlot[k];
            const int i = ConfigMethod__pivotOf(g, slot);
            n += i >= low && i <= high && paths.code[slot] == METHOD_PATH_AVAILABLE &&
                 info->PivotInfo[i].AllowAllocChange;
        }
        if (chosen == METHOD_NO_SLOT || n < fewest) {
            chosen = s;
            fewest = n;
        }
    }
    return chosen;
}

}  // namespace

int ConfigMethodReassignToSky(CONFIG_MethodInfoPtr info, int fibreType, int total, int rounds,
                              CONFIG_ReportFunction report, void *reportArg, StatusType *status)
{
    if (*status) return 0;
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    g->SkyCalls.push_back({fibreType, total, rounds});
    HardestWhileRunning hardest(g->ParameterValues[METHOD_P_SELECTION]);

    const char *typeText = info->FibreText(info, fibreType);
    char text[120];
    snprintf(text, sizeof text, "Re-assigning %s fibres for sky", typeText ? typeText : "");

    std::vector<Candidate> candidates;
    std::vector<int> shuffle;
    try {
        ConfigMethod__mayFail();
        candidates.reserve(static_cast<size_t>(g->NPiv));
        shuffle.reserve(static_cast<size_t>(g->NPiv));
    } catch (const std::bad_alloc &) {
        return 0;  // no memory: nothing reassigned, silently
    }

    bool skyExists = false;
    for (int j = 0; j < g->NTargets && !skyExists; ++j)
        skyExists = info->TargetIsSky(info, info->TargetInfo[j].Type) != 0;
    const int low = g->MinSky - 1, high = g->MaxSky - 1;

    int made = 0;
    for (int round = 0; round < rounds; ++round) {
        // Census and candidates, in pivot order.
        candidates.clear();
        int free = 0;
        for (int p = low < 0 ? 0 : low; p <= high && p < g->NPiv; ++p) {
            Candidate c;
            if (!Census(info, g, p, fibreType, &c)) continue;
            if (!c.allocated) ++free;
            const bool holds = c.target >= 0;
            if (skyExists ? (holds || !c.allocated) && c.nSkies > 0 : holds) candidates.push_back(c);
        }
        if (candidates.empty() || (!skyExists && free >= total)) break;

        // The ladder: free fibres, then the lowest priority, then the most
        // sky choices; each step works on what the one before kept.
        bool anyFree = false;
        for (const Candidate &c : candidates) anyFree = anyFree || !c.allocated;
        if (anyFree) Narrow(candidates, [](const Candidate &c) { return !c.allocated; });
        int lowest = candidates[0].priority;
        for (const Candidate &c : candidates)
            if (c.priority < lowest) lowest = c.priority;
        Narrow(candidates, [lowest](const Candidate &c) { return c.priority == lowest; });
        int most = candidates[0].nSkies;
        for (const Candidate &c : candidates)
            if (c.nSkies > most) most = c.nSkies;
        Narrow(candidates, [most](const Candidate &c) { return c.nSkies == most; });

        const int n = static_cast<int>(candidates.size());
        shuffle.resize(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) shuffle[static_cast<size_t>(k)] = k;
        ConfigMethodRandomSort(shuffle.data(), n);
        const Candidate chosen = candidates[static_cast<size_t>(shuffle[0])];
        const int P = chosen.pivot;

        bool cancel = false;
        if (chosen.target >= 0) {
            const double theta = info->AllocInfo[P].Theta;
            StatusType own = 0;
            ConfigMethodDealloc(info, P, chosen.target, nullptr, nullptr, &own);
            cancel = ConfigMethod__report(info, report, reportArg, 'D', text, P, chosen.target, theta,
                                          100.0 * made / rounds) || cancel;
        }
        if (skyExists) {
            const uint32_t s = ChooseSky(info, g, P, low, high);
            if (s != METHOD_NO_SLOT) {
                const int sky = g->paths.target[s];
                const double theta = g->paths.theta[s];
                StatusType own = 0;
                ConfigMethodSetAlloc(info, P, sky, theta, &own);
                // An allocation the engine refused is neither entered, nor
                // counted, nor reported as made.
                if (!own) {
                    ConfigMethodNewAlloc(info, P, sky, theta);
                    ++made;
                    cancel = ConfigMethod__report(info, report, reportArg, 'A', text, P, sky, theta,
                                                  100.0 * made / rounds) || cancel;
                }
            }
        } else {
            ++made;
        }
        if (cancel) break;
    }
    return made;
}
