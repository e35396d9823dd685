// The dense reference of the sky reassignment: every pivot of the sky range
// scanned over every target, every sky target's contenders counted over
// every pivot, written to be read beside the method's definition.
#include <cstdio>
#include <vector>

#include "alloc_oracle_internal.h"
#include "alloc/method_numeric.h"

namespace alloc_oracle {
namespace detail {

int ReassignToSky(CONFIG_MethodInfo *info, int fibreType, int total, int rounds,
                  CONFIG_ReportFunction report, void *arg)
{
    // "By hardest target" while it runs, so that the matrix follows the
    // moves; the user's selection afterwards.
    const int selection = R.S;
    R.S = 2;
    const char *typeText = info->FibreText(info, fibreType);
    char text[120];
    snprintf(text, sizeof text, "Re-assigning %s fibres for sky", typeText ? typeText : "");

    bool skyExists = false;
    for (int j = 0; j < R.ntargets; ++j)
        if (info->TargetIsSky(info, info->TargetInfo[j].Type)) skyExists = true;
    const Params &P = Parameters();
    const int low = P.MinSky - 1, high = P.MaxSky - 1;

    struct Candidate {
        bool allocated;
        int priority, nSkies, pivot, target;
    };
    int made = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Candidate> c;
        int free = 0;
        for (int p = low; p <= high; ++p) {
            if (p < 0 || p >= R.npiv) continue;
            const CONFIG_PivotInfo &piv = info->PivotInfo[p];
            if (!info->FibreTypeMatch(info, piv.FibreType, fibreType) || !piv.AllowAllocChange ||
                R.locked[static_cast<size_t>(p)])
                continue;
            Candidate e{false, 0, 0, p, -1};
            bool excluded = false;
            for (int j = 0; j < R.ntargets && !excluded; ++j) {
                const char type = info->TargetInfo[j].Type;
                if (R.at(p, j).code == ALLOCATED) {
                    e.allocated = true;
                    if (info->TargetIsSky(info, type) || info->TargetIsGuide(info, type)) {
                        excluded = true;
                    } else {
                        e.target = j;
                        e.priority = info->TargetInfo[j].Priority;
                    }
                } else if (R.at(p, j).code == AVAILABLE && info->TargetIsSky(info, type)) {
                    ++e.nSkies;
                }
            }
            if (excluded) continue;
            if (!e.allocated) ++free;
            if (skyExists ? (e.target >= 0 || !e.allocated) && e.nSkies > 0 : e.target >= 0)
                c.push_back(e);
        }
        if (c.empty() || (!skyExists && free >= total)) break;

        // Each rung keeps, in order, the entries that meet it.
        auto keep = [&c](auto test) {
            std::vector<Candidate> kept;
            for (const Candidate &e : c)
                if (test(e)) kept.push_back(e);
            c = kept;
        };
        bool anyFree = false;
        for (const Candidate &e : c) anyFree = anyFree || !e.allocated;
        if (anyFree) keep([](const Candidate &e) { return !e.allocated; });
        bool equal = true;
        int lowest = c[0].priority;
        for (const Candidate &e : c) {
            equal = equal && e.priority == c[0].priority;
            lowest = std::min(lowest, e.priority);
        }
        if (!equal) keep([lowest](const Candidate &e) { return e.priority == lowest; });
        equal = true;
        int most = c[0].nSkies;
        for (const Candidate &e : c) {
            equal = equal && e.nSkies == c[0].nSkies;
            most = std::max(most, e.nSkies);
        }
        if (!equal) keep([most](const Candidate &e) { return e.nSkies == most; });
        std::vector<int> order(c.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
        ConfigMethodRandomSort(order.data(), static_cast<int>(order.size()));
        const Candidate chosen = c[static_cast<size_t>(order[0])];
        const int chosenPivot = chosen.pivot;

        bool cancel = false;
        if (chosen.target >= 0) {
            const double theta = info->AllocInfo[chosenPivot].Theta;
            StatusType own = 0;
            Dealloc(info, chosenPivot, chosen.target, nullptr, nullptr, &own);
            if (AllocReport(info, report, arg, 'D', text, chosenPivot, chosen.target, theta,
                            100.0 * made / rounds))
                cancel = true;
        }
        if (skyExists) {
            int sky = -1, fewest = 0;
            for (int j = 0; j < R.ntargets; ++j) {
                if (!info->TargetIsSky(info, info->TargetInfo[j].Type) || R.at(chosenPivot, j).code != AVAILABLE)
                    continue;
                int n = 0;
                for (int i = low; i <= high; ++i)
                    if (i >= 0 && i < R.npiv && info->PivotInfo[i].AllowAllocChange &&
                        R.at(i, j).code == AVAILABLE)
                        ++n;
                if (sky < 0 || n < fewest) {
                    sky = j;
                    fewest = n;
                }
            }
            if (sky >= 0) {
                const double theta = R.at(chosenPivot, sky).theta;
                StatusType own = 0;
                SetAlloc(info, chosenPivot, sky, theta, &own);
                if (!own) {
                    NewAlloc(info, chosenPivot, sky, theta);
                    ++made;
                    if (AllocReport(info, report, arg, 'A', text, chosenPivot, sky, theta, 100.0 * made / rounds))
                        cancel = true;
                }
            }
        } else {
            ++made;
        }
        if (cancel) break;
    }
    R.S = selection;
    return made;
}

}  // namespace detail
}  // namespace alloc_oracle
