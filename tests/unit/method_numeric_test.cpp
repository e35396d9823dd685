// The random generator and sorting helpers: their results are part of what
// a run repeats, so the values are pinned.  The expected numbers come from
// an independent transcription of the same arithmetic.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "alloc/method_numeric.h"

TEST(MethodRandom, FirstValuesAfterSeed50)
{
    sdprand(50);
    const double expected[] = {0.4751140435957092, 0.3639185306326638, 0.9247521854181842,
                               0.7742115838402184, 0.395016124530663};
    for (double e : expected) EXPECT_DOUBLE_EQ(dprand(), e);
    for (int i = 5; i < 1000; ++i) {
        const double r = dprand();
        ASSERT_GT(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
    // The 1001st value checks the lagged table over many wraps.
    EXPECT_EQ(dprand(), 0.7099999919360771);
}

TEST(MethodRandom, SeedZeroKeepsTheSequenceAndTheSignIsIgnored)
{
    sdprand(50);
    sdprand(0);  // already seeded: nothing changes
    EXPECT_EQ(dprand(), 0.4751140435957092);
    sdprand(-50);
    EXPECT_EQ(dprand(), 0.4751140435957092);
    sdprand(10050);  // only |seed| mod 10000 counts
    EXPECT_EQ(dprand(), 0.4751140435957092);
    sdprand(51);
    EXPECT_NE(dprand(), 0.4751140435957092);
    sdprand(-9223372036854775807L - 1);  // no overflow on the most negative seed
    EXPECT_GT(dprand(), 0.0);
}

TEST(MethodIndexi, HeapSortOrderOfEqualKeys)
{
    struct Case {
        std::vector<int> keys;  // from index 1
        std::vector<int> index;
    };
    const Case cases[] = {
        {{5}, {1}},
        {{5, 5, 5}, {2, 3, 1}},
        {{3, 1, 3, 2, 1, 3}, {2, 5, 4, 3, 6, 1}},
        {{-8, 401, 401, -8, 401, 401, 401}, {1, 4, 3, 5, 6, 7, 2}},
    };
    for (const Case &c : cases) {
        const int n = static_cast<int>(c.keys.size());
        std::vector<int> keys(1, 0), index(static_cast<size_t>(n) + 1, -7);
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        indexi(n, keys.data(), index.data());
        EXPECT_EQ(index[0], -7);  // element 0 untouched
        EXPECT_EQ(std::vector<int>(index.begin() + 1, index.end()), c.index);
    }
}

TEST(MethodIndexi, SortsAscendingOnLargeInput)
{
    sdprand(7);
    const int n = 500;
    std::vector<int> keys(n + 1), index(n + 1);
    for (int i = 1; i <= n; ++i) keys[i] = static_cast<int>(dprand() * 40);
    indexi(n, keys.data(), index.data());
    std::vector<int> seen(index.begin() + 1, index.end());
    for (int i = 2; i <= n; ++i) EXPECT_LE(keys[index[i - 1]], keys[index[i]]);
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < n; ++i) ASSERT_EQ(seen[i], i + 1);
}

TEST(MethodRandomSort, PinnedShuffleAndPermutation)
{
    sdprand(50);
    std::vector<int> a{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    ConfigMethodRandomSort(a.data(), 10);
    EXPECT_EQ(a, (std::vector<int>{9, 6, 0, 1, 7, 5, 8, 2, 4, 3}));
    std::vector<int> one{42};
    ConfigMethodRandomSort(one.data(), 1);
    EXPECT_EQ(one, std::vector<int>{42});
    ConfigMethodRandomSort(nullptr, 0);
}

TEST(MethodNthLowest, RanksPositionsAndOutOfRange)
{
    const int counts[] = {4, 1, 4, 2};
    EXPECT_EQ(ConfigMethodNthLowest(counts, 4, 1), 1);
    EXPECT_EQ(ConfigMethodNthLowest(counts, 4, 2), 3);
    // The exchange sort is not stable: the 2 swaps the first 4 to the end.
    EXPECT_EQ(ConfigMethodNthLowest(counts, 4, 3), 2);
    EXPECT_EQ(ConfigMethodNthLowest(counts, 4, 4), 0);
    EXPECT_EQ(ConfigMethodNthLowest(counts, 4, 0), 0);
    EXPECT_EQ(ConfigMethodNthLowest(counts, 4, 5), 0);
}
