// The random generator and the sorting helpers of the allocation methods.
#include "alloc/method_numeric.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

namespace {

// The generator: a lagged table of 101 integers below P (kept as doubles,
// all exact) combined with a multiplicative fraction "other".
constexpr double P = 1000009711.0;
constexpr int TABLE = 101;
constexpr int LAG = 64;

struct Generator {
    double table[TABLE] = {};
    int index = 0;
    double other = 0.0;
    bool seeded = false;
};
Generator Gen;

double Fraction(double x) { return x - std::floor(x); }

}  // namespace

void sdprand(long seed)
{
    // A repeat call with seed 0 keeps the running sequence; any other seed rebuilds the table and
    // restarts it, so the same nonzero seed repeats the same numbers.
    if (Gen.seeded && seed == 0) return;
    // |seed| mod 10000 without overflowing on the most negative long.
    long r = seed % 10000;
    // Truncating division leaves a negative seed's remainder in (-10000, 0], so r is 0..9999; seed
    // -12345 gives r = 2345, a = 2346, b = 4693, c = 7039.
    if (r < 0) r = -r;
    long a = r + 1, b = 2 * a + 1, c = 3 * a + 1;
    double x = 0.0;
    // Steps -11..-1 only advance the three counters; steps 0..100 each store x scaled to a whole
    // number below P.
    for (int i = -11; i < TABLE; ++i) {
        if (i >= 0) Gen.table[i] = std::floor(x * P);
        a = a * 171 % 30269;
        b = b * 172 % 30307;
        c = c * 170 % 30323;
        x = Fraction(static_cast<double>(a) / 30269.0 + static_cast<double>(b) / 30307.0 +
                     static_cast<double>(c) / 30323.0);
    }
    Gen.other = std::floor(x * 33554432.0) / 33554432.0;
    Gen.index = 0;
    Gen.seeded = true;
}

double dprand()
{
    if (!Gen.seeded) sdprand(0);
    const int k = Gen.index;
    // The second term lags 64 places behind the one being replaced, wrapping round the table: k =
    // 10 gives m = 10 - 64 + 101 = 47.
    int m = k - LAG;
    if (m < 0) m += TABLE;
    // Every term is an integer below 2^53: exact in doubles.
    double v = 4000038844.0 - 2.0 * Gen.table[m] - 5.0 * Gen.table[k];
    // With both entries in [0, P) the sum lies in (-3P, 4P]; these branches bring it back into [0,
    // P) before it is stored.
    if (v < 0.0) {
        if (v < -1000009711.0) v += 2000019422.0;
        if (v < 0.0) v += P;
    } else {
        if (v >= 2000019422.0) v -= 2000019422.0;
        while (v >= P) v -= P;
    }
    Gen.table[k] = v;
    Gen.index = k + 1 == TABLE ? 0 : k + 1;
    // The fraction is stepped again until it is nonzero, so the result is never just v/P.
    do {
        Gen.other = Fraction(Gen.other * 37.0 + 2.9802322387695312e-08);
    } while (Gen.other == 0.0);
    double result = v / P + Gen.other;
    // The wrap keeps the sum below 1.
    if (result >= 1.0) result -= 1.0;
    return result + 1e-17;
}

void indexi(int n, const int *keys, int *index)
{
    // Each position starts as its own index, so n below 2 returns the identity.
    for (int j = 1; j <= n; ++j) index[j] = j;
    if (n < 2) return;
    int l = n / 2 + 1, ir = n;
    for (;;) {
        int t, q;
        // While l is above 1 the heap is built; after that each pass moves the root to position ir
        // and shrinks the heap.
        if (l > 1) {
            --l;
            t = index[l];
            q = keys[t];
        } else {
            t = index[ir];
            q = keys[t];
            index[ir] = index[1];
            if (--ir == 1) {
                index[1] = t;
                return;
            }
        }
        int i = l, j = 2 * l;
        while (j <= ir) {
            // The larger child is followed, giving a max-heap and so keys in ascending order.
            if (j < ir && keys[index[j]] < keys[index[j + 1]]) ++j;
            if (q < keys[index[j]]) {
                index[i] = index[j];
                i = j;
                j *= 2;
            } else {
                j = ir + 1;
            }
        }
        index[i] = t;
    }
}

void ConfigMethodRandomSort(int *array, int entries)
{
    if (!array || entries <= 0) return;
    try {
        const size_t n = static_cast<size_t>(entries);
        std::vector<char> used(n);
        std::vector<int> out(n);
        for (int round = 0; round < 2; ++round) {
            std::fill(used.begin(), used.end(), 0);
            for (size_t j = 0; j < n; ++j) {
                // The clamps keep e inside 0..entries-1 even if pick reaches entries.
                const double pick = static_cast<double>(entries) * dprand();
                long e = static_cast<long>(pick);  // pick lies in [0, entries]
                if (e < 0) e = 0;
                if (e > entries - 1) e = entries - 1;
                size_t s = static_cast<size_t>(e);
                while (used[s]) s = s + 1 == n ? 0 : s + 1;
                used[s] = 1;
                out[j] = array[s];
            }
            std::copy(out.begin(), out.end(), array);
        }
    } catch (const std::bad_alloc &) {
        // The array stays as it was.
    }
}

int ConfigMethodNthLowest(const int *array, int entries, int n)
{
    if (!array || n < 1 || n > entries) return 0;
    try {
        std::vector<std::pair<int, int>> v;  // value, position
        v.reserve(static_cast<size_t>(entries));
        for (int i = 0; i < entries; ++i) v.emplace_back(array[i], i);
        // Pairs are swapped only on a strictly lower value.
        for (size_t i = 0; i < v.size(); ++i)
            for (size_t j = i + 1; j < v.size(); ++j)
                if (v[j].first < v[i].first) std::swap(v[i], v[j]);
        return v[static_cast<size_t>(n - 1)].second;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}
