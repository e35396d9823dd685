// The production allocation method judged by the dense oracle on fibre
// uncrossing (after each priority pass, when completed, uncross only,
// uncross first) and on the auto-reallocation of configurations that have
// become invalid: the same reports, allocation reports, texts, sky calls,
// status, allocation table and path matrix.
#include <gtest/gtest.h>

#include <functional>

#include "alloc_compare_util.h"

using namespace alloc_test;
using namespace alloc_method_test;
using namespace alloc_compare;

namespace {

// Holds the swap search's processor clock still, so both methods report alike.
struct StillClock {
    long (*const saved)() = ConfigMethodCpuSeconds;
    StillClock() { ConfigMethodCpuSeconds = [] { return 7L; }; }
    ~StillClock() { ConfigMethodCpuSeconds = saved; }
};

// The refusal of a setting the production method has not built yet, or
// empty: the method is run once on the field.
std::string Refusal(const Field &f, Settings s)
{
    Reports reports;
    s.locked = f.locked;
    s.plate = f.plate;
    const Outcome o = alloc_method_test::Run(Production, f.config, s, reports);
    for (const std::string &e : o.errors)
        if (e.find("is not available yet") != std::string::npos) return e;
    return "";
}

// Settings of the iterative selection with uncrossing choice U: swapping on
// and off, tentative deallocation 0 and 2 (1 with U = 1), fibres for sky or
// not, every kind of sky request; every 'stride'-th from 'offset'.
std::vector<Settings> UncrossSettings(int U, const std::vector<std::vector<std::pair<int, int>>> &skies,
                                      int fibresForSky, int stride = 1, int offset = 0)
{
    std::vector<Settings> out;
    int k = 0;
    for (int swap : {1, 0})
        for (int D : {0, U == 1 ? 1 : 2})
            for (int f : {0, fibresForSky})
                for (const auto &sky : skies) {
                    if (k++ % stride != offset % stride) continue;
                    Settings s{4, D, f, sky, {}};
                    s.swap = swap;
                    s.U = U;
                    out.push_back(s);
                }
    return out;
}

// The one-at-a-time selections with uncrossing when completed.
std::vector<Settings> CompletedSettings(const std::vector<std::vector<std::pair<int, int>>> &skies,
                                        int fibresForSky, int stride, int offset)
{
    std::vector<Settings> out;
    int k = 0;
    for (int S : {0, 1, 2, 3, 6})
        for (int D : {0, 1})
            for (int f : {0, fibresForSky})
                for (const auto &sky : skies) {
                    if (k++ % stride != offset % stride) continue;
                    Settings s{S, D, f, sky, {}};
                    s.U = 2;
                    out.push_back(s);
                }
    return out;
}

// The configuration the last run left on the current plate, as a field
// whose allocations are unlisted pre-allocations (listed targets are the
// others); move(pivot, x, y) may shift an allocated target.
Field Snapshot(int plate, const std::function<void(int, int32_t &, int32_t &)> &move)
{
    const CONFIG_TargetInfo *targets = ConfigTargets();
    const int ntargets = ConfigNumberTargets(), npiv = ConfigNumberPivots(plate);
    const CONFIG_AllocInfo *alloc = ConfigAllocations(plate);
    std::vector<char> taken(static_cast<size_t>(ntargets), 0);
    std::vector<ObjectEntry> entries(static_cast<size_t>(npiv));
    bool any = false;
    auto target = [&](const char *prefix, int k) {
        const CONFIG_TargetInfo &t = targets[k];
        Target out = T((prefix + std::to_string(k)).c_str(), t.X, t.Y, t.Type);
        out.priority = static_cast<int16_t>(t.Priority == 100 ? 9 : t.Priority);
        out.spect = t.Spect;
        return out;
    };
    for (int p = 0; p < npiv; ++p) {
        if (alloc[p].State != CONFIG_ALLOCATED) continue;
        const int k = alloc[p].TargetIndex;
        taken[static_cast<size_t>(k)] = 1;
        ObjectEntry &e = entries[static_cast<size_t>(p)];
        e.t = target("a", k);
        e.type = e.t.type;
        e.theta = alloc[p].Theta;
        move(p, e.t.x, e.t.y);
        any = true;
    }
    std::vector<Target> guides, objects;
    for (int k = 0; k < ntargets; ++k)
        if (!taken[static_cast<size_t>(k)])
            (targets[k].Type == 'F' ? guides : objects).push_back(target("t", k));
    Field f;
    f.plate = plate;
    f.config = any ? Config(guides, objects, &entries) : Config(guides, objects);
    return f;
}

// A field of n targets allocated by a first run (iterative, swapping: the
// methods agree on it, the production one is quicker).
Field Allocated(GantryType inst, unsigned seed, int n,
                const std::function<void(int, int32_t &, int32_t &)> &move, int plate = 0)
{
    const Field f = MakeField(inst, seed, n);
    Reports reports;
    Settings first{4, 0, 0, {}, f.locked};
    alloc_method_test::Run(Production, f.config, first, reports);
    Field start = Snapshot(0, move);
    start.plate = plate;
    start.locked = f.locked;
    Delete(f.config);
    return start;
}

// Auto-reallocation settings: uncrossing never and when completed, a
// tentative deallocation the set-up turns off, fibres for sky, sky requests.
std::vector<Settings> AutoSettings(const std::vector<std::vector<std::pair<int, int>>> &skies,
                                   int fibresForSky)
{
    std::vector<Settings> out;
    int k = 0;
    for (int U : {0, 2})
        for (const auto &sky : skies) {
            Settings s{5, k % 3 == 1 ? 1 : 0, k % 2 ? fibresForSky : 0, sky, {}};
            s.U = U;
            out.push_back(s);
            ++k;
        }
    return out;
}

void NoMove(int, int32_t &, int32_t &) {}

}  // namespace

// The iterative selection with every uncrossing choice, and the
// one-at-a-time selections uncrossing when completed.
TEST(AllocOracleCompare, Uncrossing)
{
    StillClock still;
    Tally tally;
    {
        SmallEngine e({7, 23});
        {
            const Field probe = MakeField(e.inst(), 1, 50);
            Settings s{4, 0, 0, {}, {}};
            s.U = 2;
            const std::string refused = Refusal(probe, s);
            Delete(probe.config);
            if (!refused.empty()) GTEST_SKIP() << "the method refuses uncrossing: " << refused;
        }
        for (int size : {50, 120, 300})
            for (int k = 0; k < Seeds(2) && tally.disagreements < 10; ++k) {
                const unsigned seed = static_cast<unsigned>(5000 * size + k);
                std::vector<Settings> settings;
                for (int U = 0; U <= 4; ++U) {
                    const std::vector<Settings> u =
                        UncrossSettings(U, Skies(0, 1, k), 4 + k % 8, size > 100 ? 4 : 2, U + k);
                    settings.insert(settings.end(), u.begin(), u.end());
                }
                const std::vector<Settings> c =
                    CompletedSettings(Skies(0, 1, k), 5, size > 100 ? 6 : 3, k);
                settings.insert(settings.end(), c.begin(), c.end());
                CompareField(e.inst(), "small", seed, size, false, 0, settings, tally);
            }
        // A cancel at each kind of report, uncrossing after each pass and
        // uncrossing first.
        const unsigned seed = 5100;
        const Field f = MakeField(e.inst(), seed, 120);
        for (int U : {1, 4}) {
            Settings s{4, 0, 0, Skies(0, 1, 0)[1], {}};
            s.U = U;
            CompareCancelAtEachKind("small", seed, 120, f, s, tally);
        }
        // And uncrossing when completed after one at a time.
        Settings s{2, 1, 0, Skies(0, 1, 0)[2], {}};
        s.U = 2;
        CompareCancelAtEachKind("small", seed, 120, f, s, tally);
        Delete(f.config);
    }
    {
        SmallEngine e({7, 123}, ParkedOptions());
        for (int size : {80, 150})
            CompareField(e.inst(), "small plate 1", static_cast<unsigned>(51 * size), size, false,
                         1, UncrossSettings(1 + size % 4, Skies(0, 1, size), 12, 4, size / 10),
                         tally);
    }
    {
        KestrelEngine e;
        for (int k = 0; k < Seeds(2) && tally.disagreements < 10; ++k) {
            std::vector<Settings> settings;
            for (int U = 0; U <= 4; ++U) {
                const std::vector<Settings> u = UncrossSettings(U, Skies(1, 2, k), 10 + 10 * k, 3, U * 5 + k);
                settings.insert(settings.end(), u.begin(), u.end());
            }
            const std::vector<Settings> c = CompletedSettings(Skies(1, 2, k), 20, 5, k);
            settings.insert(settings.end(), c.begin(), c.end());
            CompareField(e.inst(), "Kestrel", static_cast<unsigned>(650 + k), 50, false, 0,
                         settings, tally);
        }
        // Larger fields with a few settings each (a run of the largest takes
        // seconds).
        if (!Sanitized) {
            std::vector<Settings> settings;
            for (int U = 1; U <= 4; ++U) {
                const std::vector<Settings> u = UncrossSettings(U, Skies(1, 2, 0), 20, 16, U * 7);
                settings.insert(settings.end(), u.begin(), u.end());
            }
            settings.push_back(CompletedSettings(Skies(1, 2, 0), 20, 1, 0)[4]);
            CompareField(e.inst(), "Kestrel", 5200, 400, false, 0, settings, tally);
            Settings big{4, 0, 0, Skies(1, 2, 1)[1], {}};
            big.U = 2;
            big.swap = 0;  // the swap search on this field takes seconds
            CompareField(e.inst(), "Kestrel", 26000, 2000, false, 0, {big}, tally);
            big.U = 1;
            big.D = 1;
            CompareField(e.inst(), "Kestrel", 39000, 3000, false, 0, {big}, tally);
        }
    }
    Summary("uncrossing", tally);
}

// Auto-reallocation of configurations made valid by a first run and then
// spoiled: fibres now broken, targets moved so that buttons meet or angles
// fail, the configuration set on the other plate.
TEST(AllocOracleCompare, AutoReallocation)
{
    StillClock still;
    Tally tally;
    {
        SmallEngine e({7, 23});
        const Field probe = MakeField(e.inst(), 1, 50);
        const std::string refused = Refusal(probe, Settings{5, 0, 0, {}, {}});
        Delete(probe.config);
        if (!refused.empty()) GTEST_SKIP() << "the method refuses auto-reallocation: " << refused;
    }
    for (int size : {50, 120, 300})
        for (int k = 0; k < Seeds(2) && tally.disagreements < 10; ++k) {
            const unsigned seed = static_cast<unsigned>(6000 * size + k);
            // Fibres broken since: every fifth allocated pivot of the first
            // run (a few), on an engine that declares them not in use.
            std::vector<int> broken = {7, 23};
            Field start;
            {
                SmallEngine e({7, 23});
                int allocated = 0;
                start = Allocated(e.inst(), seed, size, [&](int p, int32_t &, int32_t &) {
                    if (allocated++ % 5 == k % 5 && broken.size() < 6) broken.push_back(p);
                });
            }
            {
                SmallEngine e(broken);
                Compare(Production, "small broken", seed, size, start,
                        AutoSettings(Skies(0, 1, k), 3), tally);
            }
            Delete(start.config);
            // Targets moved: some next to the following allocated target (the
            // buttons meet), some a few millimetres aside.
            SmallEngine e({7, 23});
            int32_t lastX = 0, lastY = 0;
            int n = 0;
            start = Allocated(e.inst(), seed, size, [&](int, int32_t &x, int32_t &y) {
                const int32_t ox = x, oy = y;
                if (n % 4 == 1) {
                    x = lastX + 250;
                    y = lastY - 150;
                } else if (n % 4 == 2) {
                    x += (n % 3 - 1) * 4000;
                    y += (n % 5 - 2) * 3000;
                }
                lastX = ox;
                lastY = oy;
                ++n;
            });
            Compare(Production, "small moved", seed, size, start, AutoSettings(Skies(0, 1, k), 3),
                    tally);
            // A cancel at each kind of report, uncrossing afterwards.
            if (size == 120 && k == 0) {
                Settings s{5, 0, 0, Skies(0, 1, k)[1], {}};
                s.U = 2;
                CompareCancelAtEachKind("small moved", seed, size, start, s, tally);
            }
            Delete(start.config);
            // Made on plate 0, set on the mirrored plate 1.
            start = Allocated(e.inst(), seed, size, NoMove, 1);
            Compare(Production, "small other plate", seed, size, start,
                    AutoSettings(Skies(0, 1, k), 3), tally);
            Delete(start.config);
        }
    {
        // Parked fibres that buttons may touch: released fibres' neighbours.
        SmallEngine e({7, 123}, ParkedOptions());
        int n = 0;
        const Field start = Allocated(e.inst(), 61, 150, [&](int, int32_t &x, int32_t &y) {
            if (n++ % 3 == 0) {
                x += 1500;
                y -= 1500;
            }
        });
        Compare(Production, "small parked moved", 61, 150, start, AutoSettings(Skies(0, 1, 0), 12),
                tally);
        Delete(start.config);
        // Set on the mirrored plate, whose one quadrant forbids buttons.
        const Field mirrored = Allocated(e.inst(), 62, 150, NoMove, 1);
        Compare(Production, "small parked other plate", 62, 150, mirrored,
                AutoSettings(Skies(0, 1, 1), 12), tally);
        Delete(mirrored.config);
    }
    {
        KestrelEngine e;
        // The largest fields with two settings (a run takes seconds), 3000
        // targets only at a larger scale.
        for (int size : {200, 1000, 3000}) {
            if ((Sanitized && size > 200) || (size > 1000 && Scale() == 1)) break;
            int n = 0;
            int32_t lastX = 0, lastY = 0;
            const Field start =
                Allocated(e.inst(), static_cast<unsigned>(17 * size), size,
                          [&](int, int32_t &x, int32_t &y) {
                              const int32_t ox = x, oy = y;
                              if (n % 5 == 1) {
                                  x = lastX + 300;
                                  y = lastY + 200;
                              } else if (n % 5 == 3) {
                                  x += 2500;
                              }
                              lastX = ox;
                              lastY = oy;
                              ++n;
                          });
            std::vector<Settings> settings = AutoSettings(Skies(1, 2, size), 20);
            if (size > 200) settings = {settings[0], settings[4]};
            Compare(Production, "Kestrel moved", static_cast<unsigned>(17 * size), size, start,
                    settings, tally);
            Delete(start.config);
        }
    }
    Summary("auto-reallocation", tally);
}
