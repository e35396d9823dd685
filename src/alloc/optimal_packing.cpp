// The optimal method's packing bound on one priority level: its candidates
// split into cliques (sets of which at most one can stand: one target, or
// targets so close that every way onto one collides with every way onto
// the others), so no allocation places more of the level than there are
// cliques.  Tighter than the collision-blind bound where targets crowd
// closer than buttons can stand.
#include <algorithm>
#include <unordered_set>

#include "alloc/optimal_internal.h"

int Optimal__packingBound(CONFIG_MethodInfoPtr info, const Optimal__Model &model, int level)
{
    std::vector<uint32_t> subset;
    for (uint32_t c = 0; c < model.cand.size(); ++c)
        if (model.cand[c].level == level) subset.push_back(c);
    if (subset.empty()) return 0;
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    Optimal__conflicts(info, model, subset, &pairs);
    std::unordered_set<uint64_t> colliding;
    colliding.reserve(pairs.size() * 2);
    for (const auto &[a, b] : pairs) colliding.insert(uint64_t(a) << 32 | b);
    auto conflict = [&](uint32_t a, uint32_t b) {
        const Optimal__Candidate &x = model.cand[a], &y = model.cand[b];
        if (x.pivot == y.pivot || x.target == y.target) return true;
        return colliding.count(a < b ? uint64_t(a) << 32 | b : uint64_t(b) << 32 | a) != 0;
    };
    // The level's targets, each with its candidates, by button x.
    struct Group {
        int target;
        int32_t x, y;
        std::vector<uint32_t> cand;
    };
    std::vector<Group> groups;
    {
        std::vector<uint32_t> byTarget = subset;
        std::stable_sort(byTarget.begin(), byTarget.end(),
                         [&](uint32_t a, uint32_t b) { return model.cand[a].target < model.cand[b].target; });
        for (uint32_t c : byTarget) {
            const Optimal__Candidate &k = model.cand[c];
            if (groups.empty() || groups.back().target != k.target) groups.push_back(Group{k.target, k.x, k.y, {}});
            groups.back().cand.push_back(c);
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group &a, const Group &b) { return a.x < b.x; });
    // Buttons farther apart than this (plate microns) need not collide.
    const int64_t reach = 2 * static_cast<int64_t>(info->SafeClearance(const_cast<CONFIG_MethodInfoPtr>(info))) + 2;
    // Each target joins the first clique, among those begun by a target
    // within reach, whose every candidate conflicts with its every one.
    struct Clique {
        int32_t x, y;
        std::vector<uint32_t> cand;
    };
    std::vector<Clique> cliques;
    size_t from = 0;  // cliques begun left of reach
    for (const Group &g : groups) {
        while (from < cliques.size() && cliques[from].x < g.x - reach) ++from;
        bool joined = false;
        for (size_t q = from; q < cliques.size() && !joined; ++q) {
            Clique &c = cliques[q];
            if (std::abs(int64_t(c.y) - g.y) > reach || std::abs(int64_t(c.x) - g.x) > reach) continue;
            bool all = true;
            for (size_t i = 0; i < g.cand.size() && all; ++i)
                for (size_t j = 0; j < c.cand.size() && all; ++j) all = conflict(g.cand[i], c.cand[j]);
            if (all) {
                c.cand.insert(c.cand.end(), g.cand.begin(), g.cand.end());
                joined = true;
            }
        }
        if (!joined) cliques.push_back(Clique{g.x, g.y, g.cand});
    }
    // No more than the level's pivots either.
    std::vector<int> pivots;
    for (uint32_t c : subset) pivots.push_back(model.cand[c].pivot);
    std::sort(pivots.begin(), pivots.end());
    const size_t npivots = static_cast<size_t>(std::unique(pivots.begin(), pivots.end()) - pivots.begin());
    return static_cast<int>(std::min(cliques.size(), npivots));
}
