// Maximum bipartite matching (Hopcroft-Karp) for benchmarks: the largest
// number of pairs any assignment of left nodes to right nodes could make,
// each left node to one of its listed right nodes and each right node used
// once.  Used to judge an allocation against what no collision limited.
#ifndef BENCH_BENCH_MATCHING_H
#define BENCH_BENCH_MATCHING_H

#include <climits>
#include <queue>
#include <vector>

// edges[l]: the right nodes (0..right-1) left node l may take.
inline int BenchMaxMatching(const std::vector<std::vector<int>> &edges, int right)
{
    const int left = static_cast<int>(edges.size());
    std::vector<int> matchL(static_cast<size_t>(left), -1), matchR(static_cast<size_t>(right), -1),
        dist(static_cast<size_t>(left), 0);
    auto bfs = [&]() {
        std::queue<int> q;
        bool found = false;
        for (int l = 0; l < left; ++l) {
            dist[static_cast<size_t>(l)] = matchL[static_cast<size_t>(l)] < 0 ? 0 : INT_MAX;
            if (matchL[static_cast<size_t>(l)] < 0) q.push(l);
        }
        while (!q.empty()) {
            const int l = q.front();
            q.pop();
            for (int r : edges[static_cast<size_t>(l)]) {
                const int m = matchR[static_cast<size_t>(r)];
                if (m < 0) {
                    found = true;
                } else if (dist[static_cast<size_t>(m)] == INT_MAX) {
                    dist[static_cast<size_t>(m)] = dist[static_cast<size_t>(l)] + 1;
                    q.push(m);
                }
            }
        }
        return found;
    };
    // Depth-first along the layers; the depth is at most the left count.
    std::vector<size_t> next(static_cast<size_t>(left), 0);
    auto dfs = [&](auto &&self, int l) -> bool {
        for (size_t &k = next[static_cast<size_t>(l)]; k < edges[static_cast<size_t>(l)].size(); ++k) {
            const int r = edges[static_cast<size_t>(l)][k];
            const int m = matchR[static_cast<size_t>(r)];
            if (m < 0 || (dist[static_cast<size_t>(m)] == dist[static_cast<size_t>(l)] + 1 && self(self, m))) {
                matchL[static_cast<size_t>(l)] = r;
                matchR[static_cast<size_t>(r)] = l;
                return true;
            }
        }
        dist[static_cast<size_t>(l)] = INT_MAX;
        return false;
    };
    int matched = 0;
    while (bfs()) {
        std::fill(next.begin(), next.end(), 0);
        for (int l = 0; l < left; ++l)
            if (matchL[static_cast<size_t>(l)] < 0 && dfs(dfs, l)) ++matched;
    }
    return matched;
}

#endif
