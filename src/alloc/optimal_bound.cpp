// The optimal method's collision-blind bound: a maximum flow from the free
// pivots to the program targets they may take.
#include <map>
#include <vector>

// The flow library's inlined code trips GCC's uninitialised-use analysis on
// its own default-constructed records.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <lemon/preflow.h>
#include <lemon/smart_graph.h>

#include "alloc/optimal_internal.h"

void Optimal__matchingBounds(const Optimal__Model &model, const std::vector<int> &levels,
                             std::vector<int> *bound)
{
    using Graph = lemon::SmartDigraph;
    Graph g;
    const Graph::Node source = g.addNode(), sink = g.addNode();
    std::map<int, Graph::Node> pivots, targets;
    std::vector<std::pair<Graph::Arc, int>> pairs;  // arc and its target's priority
    std::vector<Graph::Arc> ends;
    for (const Optimal__Pair &c : model.programPairs) {
        auto p = pivots.find(c.pivot);
        if (p == pivots.end()) {
            p = pivots.emplace(c.pivot, g.addNode()).first;
            ends.push_back(g.addArc(source, p->second));
        }
        auto t = targets.find(c.target);
        if (t == targets.end()) {
            t = targets.emplace(c.target, g.addNode()).first;
            ends.push_back(g.addArc(t->second, sink));
        }
        pairs.emplace_back(g.addArc(p->second, t->second), c.level);
    }
    // The arcs were added after the maps' creation: size them now.
    Graph::ArcMap<int> capacity(g, 0);
    for (const Graph::Arc &a : ends) capacity[a] = 1;
    bound->assign(levels.size(), 0);
    for (size_t k = 0; k < levels.size(); ++k) {
        for (const auto &[arc, level] : pairs) capacity[arc] = level >= levels[k] ? 1 : 0;
        lemon::Preflow<Graph, Graph::ArcMap<int>> flow(g, capacity, source, sink);
        flow.runMinCut();
        (*bound)[k] = flow.flowValue();
    }
}
