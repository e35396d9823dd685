// The production method judged by the dense oracle on imported allocation
// tables, with and without checks: each table holds the allocations of a
// first run, pairs drawn at random (most out of reach), and the lines a
// table should not have (unknown names, fibre numbers out of range, the
// same target twice, a line too long, blank lines and comments).
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "alloc_compare_util.h"

using namespace alloc_test;
using namespace alloc_method_test;
using namespace alloc_compare;

namespace {

// Writes the table for the current engine's field (set from 'f'): the
// allocations a greedy run makes, mixed with random and faulty lines.
std::string WriteTable(const Field &f, unsigned seed, const std::string &path)
{
    Reports reports;
    Settings greedy{2, 0, 0, {}, {}};
    greedy.locked = f.locked;
    greedy.plate = f.plate;
    Run(Production, f.config, greedy, reports);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    const int npiv = info->NumberPivots, nt = info->NumberTargets;
    std::mt19937 rng(seed);
    std::ofstream out(path);
    auto name = [&](int j) { return std::string(info->TargetInfo[j].ObjName); };
    for (int p = 0; p < npiv; ++p) {
        const CONFIG_AllocInfo &a = info->AllocInfo[p];
        if (a.State == CONFIG_ALLOCATED && rng() % 4 != 0) out << p + 1 << " " << name(a.TargetIndex) << "\n";
        switch (rng() % 9) {
        case 0:
            out << 1 + rng() % npiv << " " << name(static_cast<int>(rng() % nt)) << " random pair\n";
            break;
        case 1:
            out << 1 + rng() % npiv << " no-such-target\n";
            break;
        case 2:
            out << (rng() % 2 ? 0 : npiv + 1) << " " << name(static_cast<int>(rng() % nt)) << "\n";
            break;
        case 3:
            out << 1 + rng() % npiv << " " << name(static_cast<int>(rng() % nt)) << " "
                << std::string(90, 'x') << "\n";
            break;
        case 4:
            out << "\n# a comment\n";
            break;
        default:
            break;
        }
    }
    return path;
}

// Both imports, with checks and without, of the same table.
std::vector<Settings> ImportSettings(const std::string &table)
{
    std::vector<Settings> out;
    for (int S : {7, 8}) {
        Settings s{S, 0, 0, {}, {}};
        s.importFile = table;
        out.push_back(s);
    }
    return out;
}

}  // namespace

TEST(AllocOracleCompare, Imports)
{
    Tally tally;
    const std::string dir = testing::TempDir();
    {
        SmallEngine e({7, 23});
        for (int size : {40, 120, 300})
            for (int k = 0; k < Seeds(2) && tally.disagreements < 10; ++k) {
                const unsigned seed = static_cast<unsigned>(5000 * size + k);
                const Field f = MakeField(e.inst(), seed, size, k == 1);
                const std::string table = WriteTable(f, seed, dir + "compare.imp");
                std::vector<Settings> settings = ImportSettings(table);
                // With sky requests: the sky paths are held back while the
                // table is read.
                settings.push_back(settings.front());
                settings.back().sky = Skies(0, 1, k)[1];
                Compare(Production, "small", seed, size, f, settings, tally);
                Delete(f.config);
            }
    }
    {
        KestrelEngine e;
        for (int size : {200, 1500}) {
            if (Sanitized && size > 200) break;
            const unsigned seed = static_cast<unsigned>(77 * size);
            const Field f = MakeField(e.inst(), seed, size);
            const std::string table = WriteTable(f, seed, dir + "compare-kestrel.imp");
            const std::vector<Settings> settings = ImportSettings(table);
            Compare(Production, "Kestrel", seed, size, f, settings, tally);
            Delete(f.config);
        }
    }
    Summary("imports", tally);
    EXPECT_EQ(tally.disagreements, 0);
}
