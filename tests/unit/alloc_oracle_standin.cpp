// Stand-ins of the method's shared helpers (see alloc_oracle_standin.h).
#include "alloc_oracle_standin.h"

namespace {
unsigned long long Rand = 50;
std::vector<std::array<int, 3>> SkyCalls;
}  // namespace

void sdprand(long seed) { Rand = static_cast<unsigned long long>(seed < 0 ? -seed : seed) + 1; }

double dprand()
{
    Rand = Rand * 6364136223846793005ULL + 1442695040888963407ULL;
    return (static_cast<double>(Rand >> 11) + 0.5) / 9007199254740992.0;
}

void ConfigMethodRandomSort(int *array, int entries)
{
    if (entries <= 0) return;
    std::vector<int> out(static_cast<size_t>(entries));
    for (int round = 0; round < 2; ++round) {
        std::vector<char> taken(static_cast<size_t>(entries), 0);
        for (int j = 0; j < entries; ++j) {
            int e = static_cast<int>(entries * dprand());
            if (e >= entries) e = entries - 1;
            while (taken[static_cast<size_t>(e)]) e = (e + 1) % entries;
            taken[static_cast<size_t>(e)] = 1;
            out[static_cast<size_t>(j)] = array[e];
        }
        for (int j = 0; j < entries; ++j) array[j] = out[static_cast<size_t>(j)];
    }
}

int ConfigMethodNthLowest(const int *array, int entries, int n)
{
    if (n < 1 || n > entries) return 0;
    std::vector<int> v(array, array + entries), pos(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) pos[static_cast<size_t>(i)] = i;
    for (size_t i = 0; i < v.size(); ++i)
        for (size_t j = i + 1; j < v.size(); ++j)
            if (v[j] < v[i]) {
                std::swap(v[i], v[j]);
                std::swap(pos[i], pos[j]);
            }
    return pos[static_cast<size_t>(n - 1)];
}

void ConfigMethodReassignToSky(CONFIG_MethodInfo *, int fibreType, int count, int n,
                               CONFIG_ReportFunction, void *, StatusType *status)
{
    if (*status) return;
    SkyCalls.push_back({fibreType, count, n});
}

const std::vector<std::array<int, 3>> &ConfigMethodSkyCalls() { return SkyCalls; }
