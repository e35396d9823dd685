// The optimal method's clique rows on a dense seeded field: every
// conflicting pair of candidates (same fibre, same target, or colliding)
// lies in some row, every two candidates in a row conflict, the rows are
// far fewer than the pairs they stand for, and the same input gives the
// same rows.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "alloc/optimal_internal.h"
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

}  // namespace
