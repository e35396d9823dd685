// The optimal method's clique rows on a dense seeded field: every
// conflicting pair of candidates (same fibre, same target, or colliding)
// lies in some row, every two candidates in a row conflict, the rows are
// far fewer than the pairs they stand for, and the same input gives the
// same rows.  And a contact only the validity check's unrounded fibre
// makes is a conflict.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "alloc/optimal_internal.h"
#include "gantry/gantry.h"
#include "method_test_util.h"

using namespace method_test;

namespace {

using Pair = std::pair<uint32_t, uint32_t>;

TEST(OptimalCliques, CoverEveryConflictAndNothingElse)
{
    MethodEngine engine(24);
    Reports reports;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Target> field;
    for (int k = 0; k < 70; ++k) {
        const double r = 30000 * std::sqrt(u(rng)), a = 2 * M_PI * u(rng);
        Target t = T(("t" + std::to_string(k)).c_str(), static_cast<int32_t>(r * std::cos(a)),
                     static_cast<int32_t>(r * std::sin(a)));
        t.priority = static_cast<int16_t>(1 + k % 9);
        field.push_back(t);
    }
    SetField({}, field);
    auto *info = const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo());
    const int npiv = info->NumberPivots;
    Optimal__Start start;
    start.target.assign(static_cast<size_t>(npiv), -1);
    start.theta.assign(static_cast<size_t>(npiv), 0.0);
    start.free.assign(static_cast<size_t>(npiv), 1);
    Optimal__Model model;
    Optimal__build(info, &start, 1000, nullptr, nullptr, 0, &model);
    ASSERT_GT(model.cand.size(), 200u);

    std::vector<uint32_t> whole, alternate;
    for (uint32_t k = 0; k < model.cand.size(); ++k) {
        whole.push_back(k);
        if (k % 2) alternate.push_back(k);
    }
    for (const std::vector<uint32_t> *subset : {&whole, &alternate}) {
        SCOPED_TRACE(subset->size());
        std::vector<Pair> pairs;
        Optimal__conflicts(info, model, *subset, &pairs);
        const std::set<Pair> colliding(pairs.begin(), pairs.end());
        ASSERT_GT(colliding.size(), 500u);  // dense enough to matter
        auto conflict = [&](uint32_t a, uint32_t b) {
            const Optimal__Candidate &x = model.cand[a], &y = model.cand[b];
            return x.pivot == y.pivot || x.target == y.target ||
                   colliding.count({std::min(a, b), std::max(a, b)}) != 0;
        };
        std::vector<std::vector<uint32_t>> cliques;
        Optimal__cliques(model, *subset, pairs, &cliques);

        const std::set<uint32_t> in(subset->begin(), subset->end());
        std::set<Pair> covered;
        for (const std::vector<uint32_t> &c : cliques) {
            ASSERT_GE(c.size(), 2u);
            for (size_t i = 0; i < c.size(); ++i) {
                ASSERT_TRUE(in.count(c[i])) << c[i];
                if (i) {
                    ASSERT_LT(c[i - 1], c[i]);
                }
                for (size_t j = i + 1; j < c.size(); ++j) {
                    ASSERT_TRUE(conflict(c[i], c[j])) << c[i] << " " << c[j];
                    covered.insert({c[i], c[j]});
                }
            }
        }
        size_t edges = 0, missed = 0;
        for (size_t i = 0; i < subset->size(); ++i)
            for (size_t j = i + 1; j < subset->size(); ++j) {
                const uint32_t a = (*subset)[i], b = (*subset)[j];
                if (!conflict(a, b)) continue;
                ++edges;
                missed += covered.count({a, b}) == 0;
            }
        EXPECT_EQ(missed, 0u) << "of " << edges << " conflicting pairs";
        // Fewer rows than the colliding pairs alone.
        EXPECT_LT(cliques.size(), colliding.size());

        std::vector<std::vector<uint32_t>> again;
        Optimal__cliques(model, *subset, pairs, &again);
        EXPECT_EQ(again, cliques);
    }
}

// The validity check judges a button against a fibre drawn from the
// unrounded virtual pivot, the engine's placement test from the rounded
// one.  A button that only the unrounded fibre touches (as happens where an
// optimum packs buttons within a micron of a fibre) is a conflict all the
// same, or the optimised allocation fails the check.
TEST(OptimalCliques, AContactOnlyTheUnroundedFibreMakesIsAConflict)
{
    MethodEngine engine(8);
    Reports reports;
    auto *info = const_cast<CONFIG_MethodInfoPtr>(ConfigGetMethodInfo());
    GantryType inst = info->_Instrument;
    // The engine's clearances at the positioner's own, as an instrument's
    // may stand: the engine's test then adds no margin over the check's.
    StatusType s = 0;
    ConfigSetParameter("Fibre clearance (60 to 6000 microns) (expert)", "60", &s);
    ConfigSetParameter("Button clearance (100 to 10000 microns) (expert)", "100", &s);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(info->ButtonClear(info), GantryGetButClear(inst));
    ASSERT_EQ(info->FibreClear(info), GantryGetFibClear(inst));
    // b: a fibre up the y axis to its button at the origin, its virtual
    // pivot 1.5 microns off the axis unrounded, on it rounded.
    Optimal__Candidate b{1, 1, M_PI / 2, 0, 0, 0, -500, 0, -100000, 9, 1.5, -500.37};
    // a: a button beside b's fibre, 5 mm down (clear of b's button), its
    // own fibre running off to the right.
    auto at = [](int32_t x) {
        return Optimal__Candidate{0, 0, 0.0, x, -5000, x + 500, -5000, x + 100000, -5000, 9, x + 500.0, -5000.0};
    };
    auto touches = [&](int32_t x, double vx, double vy) {
        return GantryColButFib(inst, x, -5000, 0.0, vx, vy, b.px, b.py) != 0;
    };
    // The first x the unrounded fibre touches but the rounded one does not.
    int32_t x = -1;
    for (int32_t k = 0; k < 5000 && x < 0; ++k)
        if (touches(k, b.dvx, b.dvy) && !touches(k, b.vx, b.vy)) x = k;
    ASSERT_GE(x, 0) << "no button within the micron between the two fibres";
    for (int32_t shift : {0, 100}) {
        SCOPED_TRACE(shift);
        Optimal__Model model;
        model.cand = {at(x + shift), b};
        std::vector<Pair> pairs;
        Optimal__conflicts(info, model, {0, 1}, &pairs);
        // Further out nothing touches.
        EXPECT_EQ(pairs.size(), shift == 0 ? 1u : 0u);
    }
}

}  // namespace
