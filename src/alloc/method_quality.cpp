// How good an allocation is: the program targets it placed against the most
// that any assignment of fibres could place if fibres never collided (a
// maximum bipartite matching of the usable fibres to the program targets
// they can reach and take).  Collisions make the ratio fall below 1; it is
// a yardstick for the method, not something the method itself uses.
#include <algorithm>
#include <climits>
#include <new>
#include <queue>
#include <vector>

#include "alloc/method_internal.h"

namespace {

// Hopcroft-Karp: the size of a maximum matching of left nodes to right
// nodes (0..right-1), each left node to one of its listed right nodes.
int MaxMatching(const std::vector<std::vector<int>> &edges, int right)
{
    const size_t left = edges.size();
    std::vector<int> matchL(left, -1), matchR(static_cast<size_t>(right), -1), dist(left, 0);
    auto layers = [&]() {
        std::queue<size_t> q;
        bool found = false;
        for (size_t l = 0; l < left; ++l) {
            dist[l] = matchL[l] < 0 ? 0 : INT_MAX;
            if (matchL[l] < 0) q.push(l);
        }
        while (!q.empty()) {
            const size_t l = q.front();
            q.pop();
            for (int r : edges[l]) {
                const int m = matchR[static_cast<size_t>(r)];
                if (m < 0) {
                    found = true;
                } else if (dist[static_cast<size_t>(m)] == INT_MAX) {
                    dist[static_cast<size_t>(m)] = dist[l] + 1;
                    q.push(static_cast<size_t>(m));
                }
            }
        }
        return found;
    };
    // Depth-first along the layers, without recursion (an augmenting path
    // can be as long as there are fibres).
    std::vector<size_t> next(left, 0);
    std::vector<size_t> path;
    auto augment = [&](size_t start) {
        path.assign(1, start);
        while (!path.empty()) {
            const size_t l = path.back();
            if (next[l] == edges[l].size()) {
                // A dead end: no later search passes through it again.
                dist[l] = INT_MAX;
                path.pop_back();
                if (!path.empty()) ++next[path.back()];
                continue;
            }
            const int r = edges[l][next[l]];
            const int m = matchR[static_cast<size_t>(r)];
            if (m < 0) {
                // Flip the path: each left node takes the right node it
                // stood at.
                for (size_t pl : path) {
                    const int pr = edges[pl][next[pl]];
                    matchL[pl] = pr;
                    matchR[static_cast<size_t>(pr)] = static_cast<int>(pl);
                }
                return true;
            }
            if (dist[static_cast<size_t>(m)] == dist[l] + 1)
                path.push_back(static_cast<size_t>(m));
            else
                ++next[l];
        }
        return false;
    };
    int matched = 0;
    while (layers()) {
        std::fill(next.begin(), next.end(), 0);
        for (size_t l = 0; l < left; ++l)
            if (matchL[l] < 0 && augment(l)) ++matched;
    }
    return matched;
}

// A path a fibre could take were there no other fibre: available, taken by
// the pivot or the target, blocked by a collision, or held back for sky.
bool OpenBarCollisions(int code)
{
    switch (code) {
    case METHOD_PATH_AVAILABLE:
    case METHOD_PATH_ALLOCATED:
    case METHOD_PATH_PIVOT_TAKEN:
    case METHOD_PATH_COLLISION:
    case METHOD_PATH_TARGET_TAKEN:
    case METHOD_PATH_HELD:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool ConfigIsProgramTarget(const CONFIG_MethodInfo *info, int target)
{
    auto *mi = const_cast<CONFIG_MethodInfoPtr>(info);
    const char type = info->TargetInfo[target].Type;
    return !mi->TargetIsGuide(mi, type) && !mi->TargetIsSky(mi, type);
}

int ConfigMethodCollisionBlindBest(int minPriority)
{
    const CONFIG_METHOD_Global *g = ConfigMethod__lastRun;
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    // The target table must still be the run's: a check or any other
    // ConfigSetTargets since then may have put other targets at the same
    // indices.
    if (!g || !g->built || !info || info->NumberPivots != g->NPiv ||
        info->NumberTargets != g->NTargets || Config__targetsGeneration(info) != g->targetsGeneration)
        return -1;
    try {
        auto *mi = const_cast<CONFIG_MethodInfoPtr>(info);
        std::vector<std::vector<int>> edges;
        for (int i = 0; i < g->NPiv; ++i) {
            const int type = info->PivotInfo[i].FibreType;
            if (mi->FibreIsGuide(mi, type) || mi->FibreIsBroken(mi, type)) continue;
            edges.emplace_back();
            // Only a row's stored slots can be open: every other pair is out
            // of reach, broken or off the field.
            for (uint32_t s = g->paths.rowStart[static_cast<size_t>(i)];
                 s < g->paths.rowStart[static_cast<size_t>(i) + 1]; ++s) {
                const int j = g->paths.target[s];
                if (info->TargetInfo[j].Priority >= minPriority && ConfigIsProgramTarget(info, j) &&
                    OpenBarCollisions(g->paths.code[s]))
                    edges.back().push_back(j);
            }
        }
        return MaxMatching(edges, g->NTargets);
    } catch (const std::bad_alloc &) {
        return -1;
    }
}
