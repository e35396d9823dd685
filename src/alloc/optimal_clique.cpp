// The optimal method's clique rows: the conflict graph of a program's
// candidates (two candidates conflict when they share a fibre, share a
// target, or collide under the engine's clearances) covered by cliques, so
// that each row sum(x) <= 1 stands for many pairwise rows at once and the
// solver's relaxation is much tighter on dense fields.
//
// Greedy and deterministic: the per-fibre and per-target groups (cliques
// already) are grown first; then, for each colliding pair no row covers
// yet, in index order, a clique is grown from it.  A clique grows by the
// common neighbours of its members, highest degree first (ties by index),
// each taken when it conflicts with every member taken so far.
#include <algorithm>
#include <map>

#include "alloc/optimal_internal.h"

namespace {

using Adjacency = std::vector<std::vector<uint32_t>>;  // sorted, local indices

// Marks of one candidate's neighbours, cleared in O(1) by a new epoch.
struct Stamps {
    std::vector<uint32_t> at;
    uint32_t epoch = 0;
    explicit Stamps(size_t n) : at(n, 0) {}
    void mark(const std::vector<uint32_t> &list)
    {
        ++epoch;
        for (uint32_t k : list) at[k] = epoch;
    }
    bool marked(uint32_t k) const { return at[k] == epoch; }
};

// The colliding pairs and which of them a row covers, per candidate.
struct Collisions {
    Adjacency with;                          // sorted
    std::vector<std::vector<char>> covered;  // parallel to with
    void markClique(const std::vector<uint32_t> &clique, Stamps *stamps)
    {
        stamps->mark(clique);
        for (uint32_t a : clique)
            for (size_t k = 0; k < with[a].size(); ++k)
                if (stamps->marked(with[a][k])) covered[a][k] = 1;
    }
};

// Grows clique (members already pairwise adjacent) to a maximal one by the
// common neighbours of its members, highest degree first.
void Grow(const Adjacency &adj, Stamps *stamps, std::vector<uint32_t> *clique)
{
    if (clique->empty()) return;
    // The common neighbours: those of the member of fewest neighbours,
    // kept while every other member's neighbours hold them.
    uint32_t seed = clique->front();
    for (uint32_t m : *clique)
        if (adj[m].size() < adj[seed].size()) seed = m;
    std::vector<uint32_t> common = adj[seed];
    for (uint32_t m : *clique) {
        if (m == seed) continue;
        stamps->mark(adj[m]);
        common.erase(std::remove_if(common.begin(), common.end(), [&](uint32_t c) { return !stamps->marked(c); }),
                     common.end());
    }
    std::stable_sort(common.begin(), common.end(), [&](uint32_t a, uint32_t b) {
        if (adj[a].size() != adj[b].size()) return adj[a].size() > adj[b].size();
        return a < b;
    });
    // Each taken in turn; those it does not conflict with drop out.
    for (size_t k = 0; k < common.size(); ++k) {
        const uint32_t c = common[k];
        clique->push_back(c);
        stamps->mark(adj[c]);
        size_t out = k + 1;
        for (size_t j = k + 1; j < common.size(); ++j)
            if (stamps->marked(common[j])) common[out++] = common[j];
        common.resize(out);
    }
}

}  // namespace

void Optimal__cliques(const Optimal__Model &model, const std::vector<uint32_t> &subset,
                      const std::vector<std::pair<uint32_t, uint32_t>> &pairs,
                      std::vector<std::vector<uint32_t>> *cliques)
{
    cliques->clear();
    const size_t n = subset.size();
    std::map<uint32_t, uint32_t> local;
    for (size_t k = 0; k < n; ++k) local.emplace(subset[k], static_cast<uint32_t>(k));
    // The groups of one fibre and of one target, in candidate order.
    std::map<int, std::vector<uint32_t>> byPivot, byTarget;
    for (size_t k = 0; k < n; ++k) {
        const Optimal__Candidate &c = model.cand[subset[k]];
        byPivot[c.pivot].push_back(static_cast<uint32_t>(k));
        byTarget[c.target].push_back(static_cast<uint32_t>(k));
    }
    Adjacency adj(n);
    Collisions coll;
    coll.with.assign(n, {});
    for (const auto &groups : {&byPivot, &byTarget})
        for (const auto &[key, g] : *groups)
            for (uint32_t a : g)
                for (uint32_t b : g)
                    if (a != b) adj[a].push_back(b);
    for (const auto &[ga, gb] : pairs) {
        const auto ia = local.find(ga), ib = local.find(gb);
        if (ia == local.end() || ib == local.end() || ia->second == ib->second) continue;
        const uint32_t a = ia->second, b = ib->second;
        adj[a].push_back(b);
        adj[b].push_back(a);
        coll.with[a].push_back(b);
        coll.with[b].push_back(a);
    }
    for (size_t k = 0; k < n; ++k) {
        for (Adjacency *list : {&adj, &coll.with}) {
            std::vector<uint32_t> &v = (*list)[k];
            std::sort(v.begin(), v.end());
            v.erase(std::unique(v.begin(), v.end()), v.end());
        }
        coll.covered.emplace_back(coll.with[k].size(), 0);
    }
    Stamps stamps(n);
    std::vector<std::vector<uint32_t>> rows;
    auto keep = [&](std::vector<uint32_t> clique) {
        coll.markClique(clique, &stamps);
        if (clique.size() < 2) return;
        std::sort(clique.begin(), clique.end());
        rows.push_back(std::move(clique));
    };
    for (const auto &groups : {&byPivot, &byTarget})
        for (const auto &[key, g] : *groups) {
            std::vector<uint32_t> clique = g;
            Grow(adj, &stamps, &clique);
            keep(std::move(clique));
        }
    for (uint32_t a = 0; a < n; ++a)
        for (size_t k = 0; k < coll.with[a].size(); ++k) {
            const uint32_t b = coll.with[a][k];
            if (b < a || coll.covered[a][k]) continue;
            std::vector<uint32_t> clique{a, b};
            Grow(adj, &stamps, &clique);
            keep(std::move(clique));
        }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (std::vector<uint32_t> &r : rows) {
        for (uint32_t &k : r) k = subset[k];
        cliques->push_back(std::move(r));
    }
}
