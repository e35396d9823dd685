// The yardstick of an allocation: the most program targets any assignment
// of fibres could take were there no collisions.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "method_test_util.h"

using namespace method_test;

namespace {

// A plain augmenting-path matching over the method's path codes, asked pair
// by pair: the referee for the method's own matching (program targets of
// minPriority or higher).
int SimpleBest(int minPriority = 0)
{
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    const int np = info->NumberPivots, nt = info->NumberTargets;
    auto *mi = const_cast<CONFIG_MethodInfoPtr>(info);
    std::vector<std::vector<int>> edges;
    for (int i = 0; i < np; ++i) {
        const int type = info->PivotInfo[i].FibreType;
        if (mi->FibreIsGuide(mi, type) || mi->FibreIsBroken(mi, type)) continue;
        edges.emplace_back();
        for (int j = 0; j < nt; ++j) {
            const int c = ConfigMethodPathCode(i, j, nullptr);
            if (info->TargetInfo[j].Priority >= minPriority &&
                !mi->TargetIsGuide(mi, info->TargetInfo[j].Type) &&
                !mi->TargetIsSky(mi, info->TargetInfo[j].Type) &&
                (c == 0 || c == 1 || c == 4 || c == 7 || c == 8 || c == 13))
                edges.back().push_back(j);
        }
    }
    std::vector<int> owner(static_cast<size_t>(nt), -1);
    int matched = 0;
    for (size_t l = 0; l < edges.size(); ++l) {
        std::vector<char> seen(static_cast<size_t>(nt), 0);
        auto tryAssign = [&](auto &&self, size_t left) -> bool {
            for (int r : edges[left]) {
                if (seen[static_cast<size_t>(r)]) continue;
                seen[static_cast<size_t>(r)] = 1;
                const int o = owner[static_cast<size_t>(r)];
                if (o < 0 || self(self, static_cast<size_t>(o))) {
                    owner[static_cast<size_t>(r)] = static_cast<int>(left);
                    return true;
                }
            }
            return false;
        };
        matched += tryAssign(tryAssign, l);
    }
    return matched;
}

TEST(MethodQuality, NoRunGivesMinusOne)
{
    MethodEngine engine(8);
    SetField({}, {});
    // No run of the method on this engine yet (an earlier engine's run went
    // with it).
    EXPECT_EQ(ConfigMethodCollisionBlindBest(), -1);
}

TEST(MethodQuality, TwoFibresSharingOneTargetPlaceOneUntilTheTargetsAreSetAgain)
{
    // Pivot 1 and 2 of 40 both reach the one program target between them;
    // the guide target does not count.
    MethodEngine engine(40);
    SetField({Toward("g", 0, 40, 90000, 'F')}, {Toward("a", 1, 40, 90000)});
    Rules("by hardest target");
    Reports reports;
    Recorder r;
    r.go(&reports);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(ConfigMethodCollisionBlindBest(), 1);
    // The figure belongs to the run's target table: once the table is set
    // again (a check does so) the same indices may hold other targets, and
    // there is no figure until the next run.
    SetField({}, {Toward("b", 1, 40, 90000), Toward("c", 21, 40, 90000)});
    EXPECT_EQ(ConfigMethodCollisionBlindBest(), -1);
}

TEST(MethodQuality, MatchesAPlainMatchingOnRandomFields)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        MethodEngine engine(40, {3, 17});
        std::uniform_int_distribution<int> coord(-95000, 95000);
        const int n = 10 + round * 15;
        std::vector<Target> objects;
        for (int k = 0; k < n; ++k) {
            const char type = k % 7 == 0 ? 'S' : 'P';
            // Half the rounds crowd the targets into one corner.
            const int32_t x = round % 2 ? coord(rng) / 5 + 60000 : coord(rng);
            const int32_t y = round % 2 ? coord(rng) / 5 : coord(rng);
            objects.push_back(T(("t" + std::to_string(k)).c_str(), x, y, type));
        }
        SetField({}, objects);
        Rules(round % 3 ? "by hardest target" : "by most crowded target");
        Reports reports;
        Recorder r;
        r.go(&reports);
        ASSERT_EQ(r.status, 0) << "round " << round;
        const int best = ConfigMethodCollisionBlindBest();
        EXPECT_EQ(best, SimpleBest()) << "round " << round;
        int placed = 0;
        for (int i = 0; i < 40; ++i) {
            const CONFIG_AllocInfo &a = ConfigAllocations(0)[i];
            placed += a.State == CONFIG_ALLOCATED &&
                      ConfigIsProgramTarget(ConfigGetMethodInfo(), a.TargetIndex);
        }
        EXPECT_LE(placed, best) << "round " << round;
    }
}

}  // namespace

// The bound for the most important targets: the matching restricted to the
// program targets of a priority or higher, against the plain matching over
// the same restriction, on fields of mixed priorities.
TEST(MethodQuality, ByPriorityMatchesAPlainMatchingOfTheTopTargets)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        MethodEngine engine(40, {5});
        std::uniform_int_distribution<int> coord(-95000, 95000), prio(1, 9);
        std::vector<Target> objects;
        for (int k = 0; k < 30 + 20 * round; ++k) {
            Target t = T(("t" + std::to_string(k)).c_str(), coord(rng) / (round % 2 ? 4 : 1),
                         coord(rng) / (round % 2 ? 4 : 1), k % 9 == 0 ? 'S' : 'P');
            t.priority = static_cast<int16_t>(prio(rng));
            objects.push_back(t);
        }
        SetField({}, objects);
        Rules("by hardest target");
        Reports reports;
        Recorder r;
        r.go(&reports);
        ASSERT_EQ(r.status, 0) << "round " << round;
        int previous = -1;
        for (int p = 9; p >= 1; --p) {
            const int best = ConfigMethodCollisionBlindBest(p);
            EXPECT_EQ(best, SimpleBest(p)) << "round " << round << " priority " << p;
            EXPECT_GE(best, previous) << "a lower threshold never lowers the bound";
            previous = best;
        }
        EXPECT_EQ(ConfigMethodCollisionBlindBest(1), ConfigMethodCollisionBlindBest());
    }
}
