// The optimal method's solve: one integer program per priority level, from
// the highest, each maximising that level's allocated targets with the
// levels above held at what they reached and, at every priority, the
// targets of that priority or higher at least as many as at the start (so a
// target may give way to one of higher priority, never to nothing).  The solver is given the best choice so far as its start,
// so each level ends no worse than it began.  On large fields each level's
// program is a neighbourhood of the current allocation (every allocated
// fibre may keep or drop its target; the level's free targets and the free
// fibres bring new candidates) so that it stays small enough to solve.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>

#include <Cbc_C_Interface.h>

#include "alloc/optimal_internal.h"

namespace {

using Clock = std::chrono::steady_clock;
using Row = std::vector<std::pair<int, double>>;  // (column, coefficient)

// One level's program over a subset of the candidates (its columns).
struct Program {
    std::vector<uint32_t> cols;  // candidate of each column
    std::vector<char> fixed;     // per column: held at one (a fibre outside the neighbourhood)
    std::vector<Row> rows;
    std::vector<double> lower, upper;
    std::vector<int> levelRow;   // per level: its counting row
    size_t conflicts = 0;
    void add(Row r, double lo, double hi)
    {
        rows.push_back(std::move(r));
        lower.push_back(lo);
        upper.push_back(hi);
    }
};

const double Inf = 1e30;

// The counts of a choice per level.
std::vector<int> Counts(const Optimal__Model &m, const std::vector<int> &choice,
                        const std::vector<Optimal__Level> &levels)
{
    std::vector<int> n(levels.size(), 0);
    for (int c : choice)
        if (c >= 0)
            for (size_t k = 0; k < levels.size(); ++k)
                n[k] += m.cand[static_cast<size_t>(c)].level == levels[k].priority;
    return n;
}

// The cumulative floors: per level, the start's targets of that priority or
// higher.
std::vector<int> Cumulative(const std::vector<int> &perLevel)
{
    std::vector<int> c(perLevel.size(), 0);
    int sum = 0;
    for (size_t k = 0; k < perLevel.size(); ++k) c[k] = sum += perLevel[k];
    return c;
}

// The program of a subset: each level's count at least floor[k], the
// targets of each level or higher at least cumulative[k].  The candidates
// of held (ascending, none in subset) are columns fixed at one: the fibres
// outside a neighbourhood, which count towards every total and block the
// candidates they collide with.
Program Build(CONFIG_MethodInfoPtr info, const Optimal__Model &m, int npiv,
              const std::vector<Optimal__Level> &levels, const std::vector<uint32_t> &free,
              const std::vector<uint32_t> &held, const std::vector<int> &floor,
              const std::vector<int> &cumulative)
{
    Program p;
    std::vector<uint32_t> subset(free.size() + held.size());
    std::merge(free.begin(), free.end(), held.begin(), held.end(), subset.begin());
    p.cols = subset;
    p.fixed.assign(subset.size(), 0);
    for (size_t k = 0, h = 0; k < subset.size() && h < held.size(); ++k)
        if (subset[k] == held[h]) p.fixed[k] = 1, ++h;
    std::vector<int> local(m.cand.size(), -1);
    for (size_t k = 0; k < subset.size(); ++k) local[subset[k]] = static_cast<int>(k);
    std::vector<Row> byPivot(static_cast<size_t>(npiv));
    Row guide, sky;
    std::vector<Row> skyType(m.skyNeeds.size());
    std::vector<Row> byLevel(levels.size());
    for (size_t k = 0; k < subset.size(); ++k) {
        const Optimal__Candidate &c = m.cand[subset[k]];
        const int col = static_cast<int>(k);
        byPivot[static_cast<size_t>(c.pivot)].emplace_back(col, 1.0);
        if (c.level == OPTIMAL_GUIDE) guide.emplace_back(col, 1.0);
        if (c.level == OPTIMAL_SKY) {
            sky.emplace_back(col, 1.0);
            for (size_t s = 0; s < m.skyNeeds.size(); ++s)
                if (m.skyPivotType(c.pivot, s)) skyType[s].emplace_back(col, 1.0);
        }
        for (size_t l = 0; l < levels.size(); ++l)
            if (c.level == levels[l].priority) byLevel[l].emplace_back(col, 1.0);
    }
    // One fibre, one target, no collision: every conflicting pair within
    // some clique row, the per-fibre and per-target rows among them.
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    Optimal__conflicts(info, m, subset, &pairs);
    p.conflicts = pairs.size();
    std::vector<std::vector<uint32_t>> cliques;
    Optimal__cliques(m, subset, pairs, &cliques);
    for (const std::vector<uint32_t> &clique : cliques) {
        Row r;
        for (uint32_t k : clique) r.emplace_back(local[k], 1.0);
        p.add(r, -Inf, 1.0);
    }
    for (const auto &[c, q] : m.parkNeeds) {
        if (local[c] < 0) continue;
        Row r{{local[c], 1.0}};
        for (const auto &[k, one] : byPivot[static_cast<size_t>(q)]) r.emplace_back(k, -1.0);
        p.add(r, -Inf, 0.0);
    }
    if (m.guideNeed > 0) p.add(guide, m.guideNeed, Inf);
    if (m.skyNeed > 0) p.add(sky, m.skyNeed, Inf);
    for (size_t s = 0; s < m.skyNeeds.size(); ++s)
        if (m.skyNeeds[s].second > 0) p.add(skyType[s], m.skyNeeds[s].second, Inf);
    Row atLeast;
    for (size_t l = 0; l < levels.size(); ++l) {
        p.levelRow.push_back(static_cast<int>(p.rows.size()));
        if (floor[l] > 0) p.add(byLevel[l], floor[l], Inf);
        atLeast.insert(atLeast.end(), byLevel[l].begin(), byLevel[l].end());
        if (cumulative[l] > 0) p.add(atLeast, cumulative[l], Inf);
    }
    return p;
}

// Solves a program maximising the candidates of priority; false when the
// solver gave no solution.  *choice (per pivot) is replaced by its solution;
// *bound is the solver's bound on the count, *proven its proof.  With
// secondary, the program targets of lower priority count too, each less
// than one of priority could (the bound is then on that sum).
bool Solve(const Optimal__Model &m, const Program &p, int priority, bool secondary, double seconds,
           int npiv, std::vector<int> *choice, int *bound, bool *proven)
{
    const int ncol = static_cast<int>(p.cols.size());
    std::vector<Row> cols(static_cast<size_t>(ncol));
    for (size_t r = 0; r < p.rows.size(); ++r)
        for (const auto &[c, v] : p.rows[r]) cols[static_cast<size_t>(c)].emplace_back(static_cast<int>(r), v);
    std::vector<CoinBigIndex> start(static_cast<size_t>(ncol) + 1, 0);
    std::vector<int> index;
    std::vector<double> value;
    for (int c = 0; c < ncol; ++c) {
        for (const auto &[r, v] : cols[static_cast<size_t>(c)]) {
            index.push_back(r);
            value.push_back(v);
        }
        start[static_cast<size_t>(c) + 1] = static_cast<CoinBigIndex>(index.size());
    }
    std::vector<double> colLo(static_cast<size_t>(ncol), 0.0), colUp(static_cast<size_t>(ncol), 1.0),
        obj(static_cast<size_t>(ncol), 0.0), startValues(static_cast<size_t>(ncol), 0.0);
    std::vector<int> all(static_cast<size_t>(ncol));
    // Lower priorities at most one a free pivot: one of priority outweighs
    // them all.
    double weight = 1.0;
    if (secondary)
        for (int c = 0; c < ncol; ++c)
            if (!p.fixed[static_cast<size_t>(c)] && (c == 0 || m.cand[p.cols[static_cast<size_t>(c)]].pivot !=
                                                                   m.cand[p.cols[static_cast<size_t>(c) - 1]].pivot))
                weight += 1.0;
    for (int c = 0; c < ncol; ++c) {
        const uint32_t k = p.cols[static_cast<size_t>(c)];
        if (p.fixed[static_cast<size_t>(c)]) colLo[static_cast<size_t>(c)] = 1.0;
        // Minimising minus the level's count.
        if (m.cand[k].level == priority) obj[static_cast<size_t>(c)] = -weight;
        else if (secondary && m.cand[k].level >= 0 && m.cand[k].level < priority) obj[static_cast<size_t>(c)] = -1.0;
        startValues[static_cast<size_t>(c)] = (*choice)[static_cast<size_t>(m.cand[k].pivot)] == static_cast<int>(k);
        all[static_cast<size_t>(c)] = c;
    }
    Cbc_Model *model = Cbc_newModel();
    Cbc_loadProblem(model, ncol, static_cast<int>(p.rows.size()), start.data(), index.data(), value.data(),
                    colLo.data(), colUp.data(), obj.data(), p.lower.data(), p.upper.data());
    for (int c = 0; c < ncol; ++c) Cbc_setInteger(model, c);
    Cbc_setObjSense(model, 1.0);
    Cbc_setLogLevel(model, 0);
    // Deterministic: one thread, fixed seeds; the time limit on the wall
    // clock.
    Cbc_setMaximumSeconds(model, std::max(0.05, seconds));
    Cbc_setParameter(model, "timeMode", "elapsed");
    Cbc_setParameter(model, "threads", "0");
    Cbc_setParameter(model, "randomSeed", "1");
    Cbc_setParameter(model, "randomCbcSeed", "1");
    // The packaged solver's pre-processing can fault when its undoing
    // meets a search the time limit stopped: off.
    Cbc_setParameter(model, "preprocess", "off");
    Cbc_setMIPStartI(model, ncol, all.data(), startValues.data());
    Cbc_solve(model);
    const double *x = Cbc_bestSolution(model);
    bool got = false;
    if (x) {
        choice->assign(static_cast<size_t>(npiv), -1);
        for (int c = 0; c < ncol; ++c)
            if (x[c] > 0.5) {
                const uint32_t k = p.cols[static_cast<size_t>(c)];
                (*choice)[static_cast<size_t>(m.cand[k].pivot)] = static_cast<int>(k);
            }
        got = true;
    }
    *proven = Cbc_isProvenOptimal(model) != 0;
    const double b = Cbc_getBestPossibleObjValue(model);
    *bound = std::isfinite(b) && b > -1e9 ? static_cast<int>(std::floor(-b + 1e-6)) : INT32_MAX;
    Cbc_deleteModel(model);
    return got;
}

// A level's solve by neighbourhoods: for each of the level's targets no
// fibre holds, the fibres that work near it are re-solved with the rest
// held, the level's count first, then the lower priorities' (Solve's
// secondary).  Passes over the free targets repeat, the neighbourhoods
// growing when one gains nothing, until the level's time is up.
struct Windowed {
    CONFIG_MethodInfoPtr info;
    const Optimal__Model &m;
    const Optimal__Windows &windows;
    int npiv;
    const std::vector<Optimal__Level> &levels;
    const std::vector<int> &floor;
    const std::vector<int> &cumulative;
    size_t budget;

    // No neighbourhood's program may take more of the level's time, so
    // that one hard neighbourhood leaves the others theirs (seconds).
    static constexpr double WindowSeconds = 2.0;
    static constexpr int MissesBeforeGrowth = 32;

    // The level's count and the lower priorities' together.
    std::pair<int, int> Score(const std::vector<int> &n, size_t k) const
    {
        int lower = 0;
        for (size_t a = k + 1; a < n.size(); ++a) lower += n[a];
        return {n[k], lower};
    }

    // True when progress asked to stop.
    template <class Packing, class Ask>
    bool level(size_t k, int *bound, Packing packing, Clock::time_point end, std::vector<int> *choice,
               int *conflicts, Ask ask) const
    {
        const Clock::time_point begin = Clock::now();
        auto left = [&] { return std::chrono::duration<double>(end - Clock::now()).count(); };
        const std::vector<int> targets = windows.targetsOf(levels[k].priority);
        std::vector<int> holder;
        auto hold = [&] {
            holder.assign(windows.targets(), -1);
            for (int c : *choice)
                if (c >= 0) holder[static_cast<size_t>(m.cand[static_cast<size_t>(c)].target)] = c;
        };
        hold();
        std::vector<int> fl = floor;
        std::vector<uint32_t> free, held;
        // Small neighbourhoods first, for they solve fast; each time a pass
        // over the free targets gains nothing the neighbourhoods double, up
        // to the budget.
        size_t size = std::max<size_t>(1, budget / 4);
        double last = 0.0;  // the last neighbourhood's seconds
        int misses = 0;     // neighbourhoods since the level last gained
        auto reached = [&] { return Counts(m, *choice, levels)[k] >= *bound; };
        bool packed = false;
        for (bool gained = true; left() > 0.01 && !reached();) {
            if (!gained && !packed) {
                packed = true;
                *bound = std::min(*bound, std::max(Counts(m, *choice, levels)[k], packing()));
                if (reached()) break;
            }
            if (!gained) {
                if (size >= budget) break;
                size = std::min(budget, 2 * size);
            }
            gained = false;
            for (size_t i = 0; i < targets.size() && left() > 0.01 && !reached(); ++i) {
                const int t = targets[i];
                if (holder[static_cast<size_t>(t)] >= 0) continue;
                // No neighbourhood begun that would likely end past the
                // level's time: the time limit holds the whole run.
                if (left() < last) return false;
                const double spent = std::chrono::duration<double>(Clock::now() - begin).count();
                if (ask(std::min(1.0, spent / std::max(1e-9, spent + left())))) return true;
                // Many neighbourhoods in a row that gain nothing: larger
                // ones, without waiting for the pass to end (on a large
                // field a pass may outlast the level's time).
                if (misses >= MissesBeforeGrowth && size < budget) {
                    size = std::min(budget, 2 * size);
                    misses = 0;
                }
                windows.around(t, *choice, size, &free, &held);
                if (free.empty()) continue;
                ++misses;
                const std::vector<int> n = Counts(m, *choice, levels);
                fl[k] = n[k];
                const Clock::time_point t0 = Clock::now();
                const Program p = Build(info, m, npiv, levels, free, held, fl, cumulative);
                *conflicts = std::max(*conflicts, static_cast<int>(p.conflicts));
                std::vector<int> trial = *choice;
                int solverBound = 0;
                bool solverProven = false;
                const bool solved = Solve(m, p, levels[k].priority, true, std::min(left(), WindowSeconds), npiv,
                                          &trial, &solverBound, &solverProven);
                last = std::chrono::duration<double>(Clock::now() - t0).count();
                if (!solved) continue;
                const std::vector<int> tn = Counts(m, trial, levels);
                bool kept = true;
                for (size_t a = 0; a < k; ++a) kept = kept && tn[a] >= n[a];
                if (!kept || Score(tn, k) <= Score(n, k) || !Optimal__feasible(info, m, trial, npiv, levels)) continue;
                *choice = trial;
                hold();
                if (tn[k] > n[k]) gained = true, misses = 0;
            }
        }
        return false;
    }
};

}  // namespace

bool Optimal__feasible(CONFIG_MethodInfoPtr info, const Optimal__Model &m, const std::vector<int> &choice,
                       int npiv, const std::vector<Optimal__Level> &levels)
{
    if (static_cast<int>(choice.size()) != npiv) return false;
    std::vector<uint32_t> chosen;
    std::map<int, int> targetUse;
    for (int i = 0; i < npiv; ++i) {
        const int c = choice[static_cast<size_t>(i)];
        if (c < 0) continue;
        if (c >= static_cast<int>(m.cand.size()) || m.cand[static_cast<size_t>(c)].pivot != i) return false;
        chosen.push_back(static_cast<uint32_t>(c));
        if (++targetUse[m.cand[static_cast<size_t>(c)].target] > 1) return false;
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    Optimal__conflicts(info, m, chosen, &pairs);
    if (!pairs.empty()) return false;
    for (const auto &[c, q] : m.parkNeeds)
        if (choice[static_cast<size_t>(m.cand[c].pivot)] == static_cast<int>(c) && choice[static_cast<size_t>(q)] < 0)
            return false;
    int guide = 0, sky = 0;
    std::vector<int> skyType(m.skyNeeds.size(), 0);
    for (uint32_t c : chosen) {
        const Optimal__Candidate &k = m.cand[c];
        guide += k.level == OPTIMAL_GUIDE;
        if (k.level != OPTIMAL_SKY) continue;
        ++sky;
        for (size_t s = 0; s < m.skyNeeds.size(); ++s) skyType[s] += m.skyPivotType(k.pivot, s);
    }
    if (guide < m.guideNeed || sky < m.skyNeed) return false;
    for (size_t s = 0; s < m.skyNeeds.size(); ++s)
        if (skyType[s] < m.skyNeeds[s].second) return false;
    const std::vector<int> n = Counts(m, choice, levels), c = Cumulative(n);
    std::vector<int> start;
    for (const Optimal__Level &l : levels) start.push_back(l.start);
    const std::vector<int> floor = Cumulative(start);
    for (size_t k = 0; k < levels.size(); ++k)
        if (c[k] < floor[k]) return false;
    return true;
}

void Optimal__solve(CONFIG_MethodInfoPtr info, const Optimal__Model &m, int npiv, double seconds, int budget,
                    int *conflicts, std::vector<Optimal__Level> *levels, std::vector<int> *choice,
                    bool (*progress)(void *, int priority, double percent), void *arg, bool *cancelled)
{
    *cancelled = false;
    *conflicts = 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
    auto left = [&] { return std::chrono::duration<double>(deadline - Clock::now()).count(); };
    *choice = m.startChoice;
    std::vector<int> priorities;
    for (const Optimal__Level &l : *levels) priorities.push_back(l.priority);
    std::vector<int> matching;
    Optimal__matchingBounds(m, priorities, &matching);
    std::vector<int> n = Counts(m, *choice, *levels);
    // The targets of each priority or higher never fewer than at the start;
    // each level solved stays where it reached.
    const std::vector<int> cumulative = Cumulative(n);
    std::vector<int> floor(n.size(), 0);
    for (size_t k = 0; k < levels->size(); ++k) {
        (*levels)[k].start = n[k];
        (*levels)[k].matching = matching[k];
    }
    // One program of every candidate where they fit the budget; else
    // neighbourhoods.
    const bool whole = m.cand.size() <= static_cast<size_t>(budget);
    const Optimal__Windows windows(info, m, npiv);
    // Per level: the cap dropped none of its candidates.
    std::vector<char> complete(levels->size(), 0);
    {
        std::map<int, long> all, kept;
        for (const Optimal__Pair &q : m.programPairs) ++all[q.level];
        for (const Optimal__Candidate &c : m.cand) ++kept[c.level];
        for (size_t k = 0; k < levels->size(); ++k) complete[k] = all[(*levels)[k].priority] == kept[(*levels)[k].priority];
    }
    int above = 0;  // found at the levels above
    for (size_t k = 0; k < levels->size(); ++k) {
        Optimal__Level &l = (*levels)[k];
        const double base = 100.0 * static_cast<double>(k) / static_cast<double>(levels->size());
        if (progress && progress(arg, l.priority, base)) {
            *cancelled = true;
            return;
        }
        n = Counts(m, *choice, *levels);
        // Nothing can beat the collision-blind bound less what the levels
        // above hold.
        int bound = std::max(n[k], matching[k] - above);
        bool proven = n[k] >= bound;
        // A level gets half the time left (the last one all of it), for a
        // target outweighs any number of lower priority; what a level
        // leaves goes to those below.
        const double share = k + 1 == levels->size() ? left() : left() / 2.0;
        if (!proven && share > 0.01) {
            floor[k] = n[k];
            if (whole) {
                std::vector<uint32_t> all(m.cand.size());
                for (uint32_t c = 0; c < all.size(); ++c) all[c] = c;
                const Program p = Build(info, m, npiv, *levels, all, {}, floor, cumulative);
                *conflicts = std::max(*conflicts, static_cast<int>(p.conflicts));
                std::vector<int> trial = *choice;
                int solverBound = INT32_MAX;
                bool solverProven = false;
                if (Solve(m, p, l.priority, false, share, npiv, &trial, &solverBound, &solverProven)) {
                    const std::vector<int> tn = Counts(m, trial, *levels);
                    bool better = tn[k] >= n[k];
                    for (size_t a = 0; a < k; ++a) better = better && tn[a] >= n[a];
                    if (better && Optimal__feasible(info, m, trial, npiv, *levels)) *choice = trial;
                }
                n = Counts(m, *choice, *levels);
                bound = std::min(bound, solverProven ? n[k] : std::max(n[k], solverBound));
            } else {
                const Clock::time_point end = Clock::now() + std::chrono::microseconds(static_cast<int64_t>(share * 1e6));
                const Windowed w{info, m, windows, npiv, *levels, floor, cumulative, static_cast<size_t>(budget)};
                auto ask = [&](double fraction) {
                    return progress &&
                           progress(arg, l.priority, base + fraction * 100.0 / static_cast<double>(levels->size()));
                };
                // The level's packing bounds it too, asked once the smallest
                // neighbourhoods stall (it costs about as much as a pass);
                // the neighbourhoods stop when they reach the bound.
                auto packing = [&] {
                    return complete[k] ? Optimal__packingBound(info, m, l.priority) : INT32_MAX;
                };
                if (w.level(k, &bound, packing, end, choice, conflicts, ask)) {
                    *cancelled = true;
                    return;
                }
                n = Counts(m, *choice, *levels);
            }
            bound = std::max(bound, n[k]);
            proven = n[k] >= bound;
        }
        l.found = n[k];
        l.bound = bound;
        l.proven = proven;
        // The levels below keep this level where it is now.
        floor[k] = n[k];
        above += n[k];
    }
    // A later level's program may also have raised a level above.
    n = Counts(m, *choice, *levels);
    for (size_t k = 0; k < levels->size(); ++k) {
        (*levels)[k].found = n[k];
        (*levels)[k].bound = std::max((*levels)[k].bound, n[k]);
    }
}
