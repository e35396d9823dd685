// The production allocation method judged by the dense oracle: on seeded
// random fields of the small test instrument and of the Kestrel 400-fibre
// plate (alloc_compare_util.h), for every one-at-a-time target selection,
// tentative deallocation, fibres left for sky and kind of sky request, both
// methods run on the same engine state and must show exactly the same
// reports, allocation reports, info and error texts, sky reassignment calls,
// status, allocation table and path matrix.
#include <gtest/gtest.h>

#include "alloc_compare_util.h"

using namespace alloc_test;
using namespace alloc_method_test;
using namespace alloc_compare;

TEST(AllocOracleCompare, SmallInstrument)
{
    SmallEngine e({7, 23});
    Tally tally;
    for (int size : {50, 120, 300})
        for (int k = 0; k < Seeds(4) && tally.disagreements < 10; ++k) {
            const unsigned seed = static_cast<unsigned>(1000 * size + k);
            const Field f = MakeField(e.inst(), seed, size);
            Compare(*Methods().front(), "small", seed, size, f, AllSettings(Skies(0, 1, k), 4 + k % 8),
                    tally);
            Delete(f.config);
        }
    Summary("small instrument", tally);
}

TEST(AllocOracleCompare, Kestrel)
{
    KestrelEngine e;
    Tally tally;
    // Small fields with every setting; larger ones with a share of them, a
    // different share for each seed.
    const struct {
        int size, seeds, stride;
    } plan[] = {{50, 2, 1}, {200, 2, 3}, {800, 2, 15}, {3000, 1, 45}};
    for (const auto &p : plan)
        for (int k = 0; k < Seeds(p.seeds) && tally.disagreements < 10; ++k) {
            if (Sanitized && p.size > 200) break;  // minutes under the sanitizers
            const unsigned seed = static_cast<unsigned>(7 * p.size + k);
            const Field f = MakeField(e.inst(), seed, p.size);
            Compare(*Methods().front(), "Kestrel", seed, p.size, f,
                    AllSettings(Skies(1, 2, k), 10 + 10 * k, p.stride, k), tally);
            Delete(f.config);
        }
    Summary("Kestrel", tally);
}

TEST(AllocOracleCompare, SecondPlateWithParkCollisions)
{
    SmallEngine e({7, 123}, ParkedOptions());
    Tally tally;
    // Each run checks every fibre against every parked one: a share of the
    // settings, a different share for each field.
    for (int size : {80, 150})
        for (int k = 0; k < Seeds(1) && tally.disagreements < 10; ++k) {
            const unsigned seed = static_cast<unsigned>(31 * size + k);
            const Field f = MakeField(e.inst(), seed, size, false, 1);
            Compare(*Methods().front(), "small plate 1", seed, size, f,
                    AllSettings(Skies(0, 1, k), 12 + k, 9, size / 10 + k), tally);
            Delete(f.config);
        }
    Summary("second plate", tally);
}

// Fields whose pre-allocations the final check rejects.
TEST(AllocOracleCompare, DamagedFields)
{
    Tally tally;
    {
        SmallEngine e({7, 23});
        for (int k = 0; k < Seeds(2) && tally.disagreements < 10; ++k) {
            CompareField(e.inst(), "small damaged", static_cast<unsigned>(77 + k), 120, true, 0,
                         AllSettings(Skies(0, 1, k), 6), tally);
        }
    }
    {
        KestrelEngine e;
        const unsigned seed = 99;
        const Field f = MakeField(e.inst(), seed, 150, true);
        Compare(*Methods().front(), "Kestrel damaged", seed, 150, f, AllSettings(Skies(1, 2, 0), 20, 3),
                tally);
        Delete(f.config);
    }
    Summary("damaged fields", tally);
}
