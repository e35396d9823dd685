// The optimal method's neighbourhoods on fields too large for one program:
// about a target no fibre holds, the fibres that could take it and those
// whose present allocations block each such way, re-solved with every other
// fibre held where it is.  The ways with fewest blockers come first, so
// that a small neighbourhood holds the likeliest ejection chains.
#include <algorithm>

#include "alloc/optimal_internal.h"

Optimal__Windows::Optimal__Windows(CONFIG_MethodInfoPtr i, const Optimal__Model &m, int npiv) : info(i), model(m)
{
    first.assign(static_cast<size_t>(npiv) + 1, 0);
    int targets = 0;
    for (const Optimal__Candidate &c : m.cand) {
        ++first[static_cast<size_t>(c.pivot) + 1];
        targets = std::max(targets, c.target + 1);
    }
    for (size_t p = 1; p < first.size(); ++p) first[p] += first[p - 1];
    byTarget.assign(static_cast<size_t>(targets), {});
    for (uint32_t k = 0; k < m.cand.size(); ++k) byTarget[static_cast<size_t>(m.cand[k].target)].push_back(k);
}

std::vector<int> Optimal__Windows::targetsOf(int level) const
{
    std::vector<int> out;
    for (size_t t = 0; t < byTarget.size(); ++t)
        if (!byTarget[t].empty() && model.cand[byTarget[t].front()].level == level) out.push_back(static_cast<int>(t));
    return out;
}

void Optimal__Windows::around(int target, const std::vector<int> &choice, size_t budget,
                              std::vector<uint32_t> *window, std::vector<uint32_t> *fixed) const
{
    window->clear();
    fixed->clear();
    const int npiv = static_cast<int>(first.size()) - 1;
    // The candidates on the target and what stands: which fibres block
    // each way onto it.
    const std::vector<uint32_t> &on = byTarget[static_cast<size_t>(target)];
    std::vector<uint32_t> subset = on;
    for (int c : choice)
        if (c >= 0) subset.push_back(static_cast<uint32_t>(c));
    std::sort(subset.begin(), subset.end());
    subset.erase(std::unique(subset.begin(), subset.end()), subset.end());
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    Optimal__conflicts(info, model, subset, &pairs);
    // Per way (index into on, which is ascending): the pivots blocking it.
    std::vector<std::vector<int>> blockers(on.size());
    auto wayOf = [&](uint32_t c) {
        const auto it = std::lower_bound(on.begin(), on.end(), c);
        return it != on.end() && *it == c ? static_cast<size_t>(it - on.begin()) : on.size();
    };
    auto chosen = [&](uint32_t c) { return choice[static_cast<size_t>(model.cand[c].pivot)] == static_cast<int>(c); };
    for (const auto &[a, b] : pairs) {
        const size_t wa = wayOf(a), wb = wayOf(b);
        if (wa < on.size() && chosen(b)) blockers[wa].push_back(model.cand[b].pivot);
        if (wb < on.size() && chosen(a)) blockers[wb].push_back(model.cand[a].pivot);
    }
    // The ways with fewest blockers first (ties by candidate): each brings
    // its fibre and its blockers, where their candidates still fit the
    // budget.
    std::vector<size_t> ways(on.size());
    for (size_t w = 0; w < ways.size(); ++w) ways[w] = w;
    std::stable_sort(ways.begin(), ways.end(),
                     [&](size_t a, size_t b) { return blockers[a].size() < blockers[b].size(); });
    std::vector<char> in(static_cast<size_t>(npiv), 0);
    size_t size = 0;
    auto count = [&](int p) { return first[static_cast<size_t>(p) + 1] - first[static_cast<size_t>(p)]; };
    for (size_t w : ways) {
        std::vector<int> group = blockers[w];
        group.push_back(model.cand[on[w]].pivot);
        size_t more = 0;
        for (int p : group)
            if (!in[static_cast<size_t>(p)]) more += count(p);
        if (size + more > budget) continue;
        for (int p : group) in[static_cast<size_t>(p)] = 1;
        size += more;
    }
    // Where crowding makes every way's blockers too many for the budget,
    // the way with fewest: a larger program, but the only one that can
    // place the target.
    if (size == 0 && !ways.empty()) {
        for (int p : blockers[ways.front()]) in[static_cast<size_t>(p)] = 1;
        in[static_cast<size_t>(model.cand[on[ways.front()]].pivot)] = 1;
    }
    for (int p = 0; p < npiv; ++p) {
        if (in[static_cast<size_t>(p)]) {
            for (size_t k = first[static_cast<size_t>(p)]; k < first[static_cast<size_t>(p) + 1]; ++k)
                window->push_back(static_cast<uint32_t>(k));
        } else if (choice[static_cast<size_t>(p)] >= 0) {
            fixed->push_back(static_cast<uint32_t>(choice[static_cast<size_t>(p)]));
        }
    }
}
