// The production allocation method judged by the dense oracle on the
// iterative selection (cone passes, swap chains, tentative deallocation
// after them), with and without swapping, on the seeded random fields of
// alloc_compare_util.h: the same reports, allocation reports, texts, sky
// calls, status, allocation table and path matrix.
#include <gtest/gtest.h>

#include "alloc_compare_util.h"

using namespace alloc_test;
using namespace alloc_method_test;
using namespace alloc_compare;

// The iterative selection (cone passes, swap chains, tentative deallocation
// after them) on the same kinds of field.  The processor clock the swap
// search throttles its reports by is held still, so both methods report
// alike.
TEST(AllocOracleCompare, Iterative)
{
    long (*const clock)() = ConfigMethodCpuSeconds;
    ConfigMethodCpuSeconds = [] { return 7L; };
    Tally tally;
    {
        SmallEngine e({7, 23});
        for (int size : {50, 120, 300})
            for (int k = 0; k < Seeds(3) && tally.disagreements < 10; ++k) {
                CompareField(e.inst(), "small", static_cast<unsigned>(4000 * size + k), size,
                             false, 0, IterativeSettings(Skies(0, 1, k), 4 + k % 8), tally);
            }
        // A cancel at each kind of report, with swapping and tentative
        // deallocation after the passes.
        for (int size : {50, 120}) {
            const unsigned seed = static_cast<unsigned>(4100 * size);
            const Field f = MakeField(e.inst(), seed, size);
            for (int D : {0, 2}) {
                Settings s{4, D, 0, Skies(0, 1, 0)[2], {}};
                CompareCancelAtEachKind("small", seed, size, f, s, tally);
            }
            Delete(f.config);
        }
    }
    {
        KestrelEngine e;
        // Small fields with every setting; larger ones with a share of them,
        // a different share for each seed; the largest without swapping
        // (its swap search takes many seconds).
        const struct {
            int size, seeds, stride, offset;
        } plan[] = {{50, 3, 1, 0}, {200, 2, 3, 0}, {800, 1, 6, 2}, {3000, 1, 36, 13}};
        for (const auto &p : plan)
            for (int k = 0; k < Seeds(p.seeds) && tally.disagreements < 10; ++k) {
                if (Sanitized && p.size > 200) break;
                CompareField(e.inst(), "Kestrel", static_cast<unsigned>(11 * p.size + k), p.size,
                             false, 0,
                             IterativeSettings(Skies(1, 2, k), 10 + 10 * k, p.stride, p.offset + k),
                             tally);
            }
        // With a larger scale, the largest field swapping too.
        if (Scale() > 1 && !Sanitized)
            CompareField(e.inst(), "Kestrel", 33001, 3000, false, 0,
                         IterativeSettings(Skies(1, 2, 1), 20, 36, 31), tally);
    }
    // Parked fibres that buttons may touch, forbidden positions, and fields
    // whose pre-allocations are damaged (fibres the swap search may take
    // from targets they cannot be given back to).
    {
        SmallEngine e({7, 123}, ParkedOptions());
        for (int size : {80, 150})
            CompareField(e.inst(), "small plate 1", static_cast<unsigned>(41 * size), size,
                         false, 1, IterativeSettings(Skies(0, 1, size), 12, 3, size / 10),
                         tally);
    }
    {
        SmallEngine e({7, 23});
        for (int k = 0; k < Seeds(2) && tally.disagreements < 10; ++k) {
            CompareField(e.inst(), "small damaged", static_cast<unsigned>(177 + k), 120, true, 0,
                         IterativeSettings(Skies(0, 1, k), 6), tally);
        }
    }
    ConfigMethodCpuSeconds = clock;
    Summary("iterative", tally);
}

// The iterative passes test every new fibre against the plate, so on fields
// whose pre-allocations are sound the final check finds nothing, whichever
// method runs them.
TEST(AllocOracleCompare, IterativeRunsPassTheFinalCheck)
{
    long (*const clock)() = ConfigMethodCpuSeconds;
    ConfigMethodCpuSeconds = [] { return 7L; };
    auto check = [](GantryType inst, unsigned seed, int n) {
        const Field f = MakeField(inst, seed, n);
        for (const MethodKind *m : Methods())
            for (int swap : {0, 1})
                for (int D : {0, 2}) {
                    Settings s{4, D, 0, {}, f.locked};
                    s.swap = swap;
                    Reports reports;
                    const Outcome o = alloc_method_test::Run(*m, f.config, s, reports);
                    EXPECT_EQ(o.status, 0) << m->name << " seed " << seed << " " << Describe(s);
                    EXPECT_TRUE(o.errors.empty()) << o.errors.front();
                    int allocated = 0;
                    for (const std::string &row : o.table) allocated += row[0] == 'A';
                    EXPECT_GT(allocated, 0);
                }
        Delete(f.config);
    };
    {
        SmallEngine e({7, 23});
        for (unsigned seed : {5u, 6u, 7u}) check(e.inst(), seed, 150);
    }
    {
        KestrelEngine e;
        check(e.inst(), 8, 400);
    }
    ConfigMethodCpuSeconds = clock;
}
