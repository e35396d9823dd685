// The optimal method's model (optimal_*.cpp): the candidate (fibre, target)
// pairs a run may choose from, the pairs of them that cannot stand together
// under the engine's clearances, the clique rows that cover those
// conflicts, and the lexicographic solve.
//
// Units: plate microns, radians.  Pivots and targets from 0.
#ifndef ALLOC_OPTIMAL_INTERNAL_H
#define ALLOC_OPTIMAL_INTERNAL_H

#include <cstdint>
#include <utility>
#include <vector>

#include "alloc/alloc.h"

// What a candidate counts towards.
enum { OPTIMAL_GUIDE = -1, OPTIMAL_SKY = -2, OPTIMAL_OTHER = -3 };

// A fibre on a target as the engine would record it: button on the target
// at the radial angle, its virtual pivot truncated as the instrument's
// collision test truncates it.
struct Optimal__Candidate {
    int pivot, target;
    double theta;
    int32_t x, y, vx, vy, px, py;
    int level;  // the program target's priority, else OPTIMAL_GUIDE / _SKY / _OTHER
    // The virtual pivot unrounded, as the validity check computes it.
    double dvx = 0.0, dvy = 0.0;
};

// The allocation the run starts from (the default method's), per pivot:
// its target or -1, and whether the run may change the pivot.
struct Optimal__Start {
    std::vector<int> target;
    std::vector<double> theta;
    std::vector<char> free;
};

// A (pivot, program target) pair before the cap, for the bound.
struct Optimal__Pair {
    int pivot, target, level;
};

struct Optimal__Model {
    std::vector<Optimal__Candidate> cand;  // by pivot, then target
    std::vector<Optimal__Pair> programPairs;  // every program candidate, uncapped
    // (candidate, pivot): the candidate touches that free pivot's parked
    // fibre, so it stands only when that pivot is allocated too.
    std::vector<std::pair<uint32_t, int>> parkNeeds;
    std::vector<int> startChoice;  // per pivot: its start candidate, -1 none
    bool complete = true;          // no candidate was left out by the cap
    // Per sky request: the fibre type, the lower bound on its sky
    // allocations among the free pivots.
    std::vector<std::pair<int, int>> skyNeeds;
    int guideNeed = 0;  // guide allocations the free pivots keep at least
    int skyNeed = 0;    // sky allocations the free pivots keep at least, in all
    // Per pivot its fibre type's match with each requested sky type (index
    // of skyNeeds).
    std::vector<std::vector<char>> skyMatch;
    bool skyPivotType(int pivot, size_t need) const
    {
        return skyMatch[static_cast<size_t>(pivot)][need] != 0;
    }
};

// Optimal__build: the candidates of every free pivot (those that pass the
// engine's type, reach, angle, position and park tests and touch no fixed
// fibre), at most cap per pivot besides its start candidate (highest
// priority first, then nearest the start button), and their conflicts.
//  A free pivot whose start allocation is no candidate becomes fixed.
//  Throws std::bad_alloc.
void Optimal__build(CONFIG_MethodInfoPtr info, Optimal__Start *start, int cap,
                    const int *skyTypes, const int *skyCounts, int skyEntries,
                    Optimal__Model *model);

// Optimal__conflicts: the pairs (a < b, candidate indices) of the subset's
// candidates, of different pivots and targets, whose fibres would collide
// under the engine's clearances.
void Optimal__conflicts(CONFIG_MethodInfoPtr info, const Optimal__Model &model,
                        const std::vector<uint32_t> &subset,
                        std::vector<std::pair<uint32_t, uint32_t>> *pairs);

// Optimal__cliques: rows of at most one chosen candidate each (candidate
// indices, ascending; no row of one) over the subset such that every two
// of its candidates that share a pivot or a target, or form one of the
// colliding pairs given (as from Optimal__conflicts), lie in some row
// together, and every two candidates in a row conflict.  Deterministic.
void Optimal__cliques(const Optimal__Model &model, const std::vector<uint32_t> &subset,
                      const std::vector<std::pair<uint32_t, uint32_t>> &pairs,
                      std::vector<std::vector<uint32_t>> *cliques);

// Optimal__matchingBounds: the most targets of priority levels[k] or
// higher that the free pivots could take were there no collisions (a
// maximum bipartite matching over every program candidate, uncapped), in
// bound[k].
void Optimal__matchingBounds(const Optimal__Model &model, const std::vector<int> &levels,
                             std::vector<int> *bound);

// Optimal__Windows: the neighbourhoods of the solve on large fields.
class Optimal__Windows {
public:
    Optimal__Windows(CONFIG_MethodInfoPtr info, const Optimal__Model &m, int npiv);
    // The targets of a priority level that have a candidate, ascending.
    std::vector<int> targetsOf(int level) const;
    // One past the highest target with a candidate.
    size_t targets() const { return byTarget.size(); }
    // The neighbourhood of a target (one with a candidate; choice: per
    // pivot, its candidate or -1): for each candidate on the target, its
    // pivot and the pivots whose chosen candidates collide with it, the
    // candidates with fewest such blockers first (ties by index), while the
    // pivots taken hold at most budget candidates (when no way fits, the
    // first way alone); their candidates in *window, the chosen candidate
    // of every other pivot in *fixed.  Both ascending.
    void around(int target, const std::vector<int> &choice, size_t budget, std::vector<uint32_t> *window,
                std::vector<uint32_t> *fixed) const;

private:
    CONFIG_MethodInfoPtr info;
    const Optimal__Model &model;
    std::vector<std::vector<uint32_t>> byTarget;  // per target, its candidates
    std::vector<size_t> first;  // per pivot, its first candidate; then the end
};

// Optimal__packingBound: the most targets of one priority level the free
// pivots could take at once under the model's conflicts, bounded by a
// partition of the level's candidates into cliques (one per target, or per
// group of targets so close that every way onto one collides with every
// way onto the others).  A bound only where the cap dropped none of the
// level's candidates.
int Optimal__packingBound(CONFIG_MethodInfoPtr info, const Optimal__Model &model, int level);

using Optimal__Level = ConfigOptimalLevel;

// Optimal__solve: the lexicographic optimum by priority over the model's
// candidates, level by level from the highest, the targets of each priority
// or higher never fewer than at the start, within seconds (wall clock).  Each level's program holds at
// most 'budget' candidates: the current allocation, the candidates on the
// level's free targets, then those of the free fibres; when every candidate
// fits, the program is the whole problem.  choice: per pivot, its candidate
// or -1.  progress(percent) is asked between levels; true stops the solve
// (*cancelled) with the best choice so far.  *conflicts: the conflict pairs
// of the largest program.
void Optimal__solve(CONFIG_MethodInfoPtr info, const Optimal__Model &model, int npiv,
                    double seconds, int budget, int *conflicts,
                    std::vector<Optimal__Level> *levels, std::vector<int> *choice,
                    bool (*progress)(void *, int priority, double percent), void *arg,
                    bool *cancelled);

// Optimal__feasible: true when a choice (per pivot) satisfies every
// constraint of the model (conflicts asked of the engine) and keeps the
// targets of every priority or higher at least as many as at the start.
bool Optimal__feasible(CONFIG_MethodInfoPtr info, const Optimal__Model &model,
                       const std::vector<int> &choice, int npiv,
                       const std::vector<Optimal__Level> &levels);

#endif
