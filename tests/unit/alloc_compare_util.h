// The comparison of the production allocation method with the dense
// oracle, shared by its test files: seeded random fields, the settings to
// run, and the comparison of two runs' outcomes with a report of the first
// difference of each kind.
//
// Fields: targets of priorities 1-9 in clusters and at random, some beyond
// the usable plate (priority 100), program, guide and sky types in realistic
// proportions, a few pre-allocated fibres (radial), a few fibres the method
// may not change, and broken fibres (the small instrument's pivots 7 and 23;
// Kestrel's fibres not in use).
//
// ALLOC_COMPARE_SCALE (environment, a whole number, default 1) multiplies
// the number of seeds (above 1 it also adds a 3000-target field that swaps,
// many seconds); sanitizer builds run a quarter of them and no Kestrel field
// above 200 targets.  ALLOC_COMPARE_TIMES prints a line per field.
#ifndef TESTS_UNIT_ALLOC_COMPARE_UTIL_H
#define TESTS_UNIT_ALLOC_COMPARE_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "alloc_method_test_util.h"
#include "instruments/kestrel/kestrel.h"

namespace alloc_compare {

using namespace alloc_test;
using namespace alloc_method_test;


#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(undefined_behavior_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// ALLOC_COMPARE_SCALE.
inline int Scale()
{
    const char *scale = getenv("ALLOC_COMPARE_SCALE");
    return scale ? std::max(1, atoi(scale)) : 1;
}

// Seeds per field size.
inline int Seeds(int usual)
{
    const int k = Scale();
    return Sanitized ? std::max(1, usual * k / 4) : usual * k;
}

// ---------------------------------------------------------------------------
// Engines.

// The Kestrel instrument with its generated constants (400 fibres).
struct KestrelEngine {
    GantryType instrument = nullptr;
    GantryCaskIdType constants = 0;
    KestrelEngine()
    {
        EXPECT_EQ(KestrelGantryInit(KESTREL_VARIANT_400, &instrument), 1);
        StatusType s = 0;
        GantryConsAccess(instrument, nullptr, CONFIGURE_BINARY_DIR, nullptr, nullptr, &constants,
                         &s);
        ConfigInitialise(instrument, constants, RecordInfo, nullptr, &s);
        EXPECT_EQ(s, 0);
    }
    ~KestrelEngine()
    {
        StatusType s = 0;
        ConfigClose(&s);
        GantryConFree(constants, &s);
        GantryFree(instrument);
    }
    GantryType inst() const { return instrument; }
};

// ---------------------------------------------------------------------------
// Random fields.

struct Field {
    CaskIdType config = 0;
    std::vector<int> locked;
    int plate = 0;
};

// A field of n targets for the current engine's plate 'plate'.
inline Field MakeField(GantryType inst, unsigned seed, int n, bool damaged = false, int plate = 0)
{
    std::mt19937 rng(seed);
    auto uniform = [&]() { return (rng() >> 8) / 16777216.0; };
    const double edge = GantryGetFieldRadius(inst);
    const int npiv = ConfigNumberPivots(plate);
    const CONFIG_PivotInfo *pivots = ConfigPivots(plate);

    double cx[4], cy[4];
    for (int k = 0; k < 4; ++k) {
        const double r = 0.8 * edge * std::sqrt(uniform()), a = 2 * M_PI * uniform();
        cx[k] = r * std::cos(a);
        cy[k] = r * std::sin(a);
    }
    std::vector<Target> guides, objects;
    for (int i = 0; i < n; ++i) {
        double x, y;
        if (uniform() < 0.35) {  // clustered
            const int k = static_cast<int>(rng() % 4);
            const double r = edge / 12 * std::sqrt(uniform()), a = 2 * M_PI * uniform();
            x = cx[k] + r * std::cos(a);
            y = cy[k] + r * std::sin(a);
        } else {  // anywhere, a few beyond the plate edge
            const double r = 1.04 * edge * std::sqrt(uniform()), a = 2 * M_PI * uniform();
            x = r * std::cos(a);
            y = r * std::sin(a);
        }
        const double kind = uniform();
        Target t = T(("t" + std::to_string(i)).c_str(), static_cast<int32_t>(std::lround(x)),
                     static_cast<int32_t>(std::lround(y)),
                     kind < 0.06 ? 'F' : (kind < 0.18 ? 'S' : 'P'));
        t.priority = static_cast<int16_t>(1 + rng() % 9);
        (t.type == 'F' ? guides : objects).push_back(t);
    }

    // Pre-allocated fibres: up to five, spread round the plate, each on its
    // own radius at between 40 and 70 % of the way to the centre; half of
    // them listed (allocated) in their target list, the others unlisted.
    std::vector<ObjectEntry> entries(static_cast<size_t>(npiv));
    bool anyPre = false;
    auto preAllocate = [&](int p, double x, double y, bool listed) {
        ObjectEntry &e = entries[static_cast<size_t>(p)];
        e.type = pivots[p].FibreType == 0 ? 'F' : 'P';
        e.t = T(("pre" + std::to_string(p)).c_str(), static_cast<int32_t>(std::lround(x)),
                static_cast<int32_t>(std::lround(y)), e.type);
        e.t.priority = static_cast<int16_t>(1 + rng() % 9);
        e.theta = ConfigButtonTheta(ConfigThetaFib(pivots[p].X, pivots[p].Y, e.t.x, e.t.y));
        if (listed) {
            std::vector<Target> &list = e.type == 'F' ? guides : objects;
            e.index = static_cast<int16_t>(list.size());
            list.push_back(e.t);
            list.back().allocated = 1;
        }
        anyPre = true;
    };
    auto usable = [&](int p) {
        return !GantryIsFibreBroken(inst, pivots[p].FibreType) &&
               entries[static_cast<size_t>(p)].type == 'U';
    };
    const int pre = static_cast<int>(rng() % 6), start = static_cast<int>(rng() % npiv);
    for (int k = 0; k < pre; ++k) {
        const int p = (start + k * npiv / 5) % npiv;
        const double f = 0.3 + 0.3 * uniform();
        if (usable(p)) preAllocate(p, pivots[p].X * f, pivots[p].Y * f, rng() % 2);
    }
    // A damaged field: a broken fibre allocated, two buttons on one spot and
    // a button beyond the plate edge, all of which the final check finds.
    if (damaged) {
        for (int p = 0; p < npiv; ++p)
            if (GantryIsFibreBroken(inst, pivots[p].FibreType)) {
                preAllocate(p, pivots[p].X * 0.5, pivots[p].Y * 0.5, false);
                break;
            }
        const int q = (start + npiv / 10) % npiv, q1 = (q + 1) % npiv;
        if (usable(q) && usable(q1)) {
            const double x = (pivots[q].X + pivots[q1].X) * 0.25, y = (pivots[q].Y + pivots[q1].Y) * 0.25;
            preAllocate(q, x, y, false);
            preAllocate(q1, x + 300, y, true);
        }
        const int r = (start + npiv / 2 + 3) % npiv;
        if (usable(r)) {
            const double f = 1.02 * edge / std::hypot(pivots[r].X, pivots[r].Y);
            preAllocate(r, pivots[r].X * f, pivots[r].Y * f, false);
        }
    }
    Field field;
    field.plate = plate;
    field.config = anyPre ? Config(guides, objects, &entries) : Config(guides, objects);
    const int locked = static_cast<int>(rng() % 3);
    for (int k = 0; k < locked; ++k) field.locked.push_back(static_cast<int>(rng() % npiv));
    if (entries[static_cast<size_t>(start)].type != 'U' && rng() % 2) field.locked.push_back(start);
    return field;
}

// ---------------------------------------------------------------------------
// Comparison.

template <typename T>
std::string Show(const T &v)
{
    std::ostringstream s;
    s << v;
    return s.str();
}
inline std::string Show(const std::array<int, 3> &v)
{
    return "(" + std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]) + ")";
}

// The first difference of two sequences, or empty.
template <typename T>
std::string FirstDifference(const char *what, const std::vector<T> &method,
                            const std::vector<T> &oracle)
{
    const size_t n = std::min(method.size(), oracle.size());
    for (size_t i = 0; i < n; ++i)
        if (!(method[i] == oracle[i]))
            return std::string(what) + " #" + std::to_string(i) + ": method " + Show(method[i]) +
                   " | oracle " + Show(oracle[i]);
    if (method.size() != oracle.size())
        return std::string(what) + ": method has " + std::to_string(method.size()) +
               ", oracle " + std::to_string(oracle.size()) + "; first extra: " +
               (method.size() > n ? Show(method[n]) : Show(oracle[n]));
    return "";
}

// Every difference category of two outcomes (first difference of each).
inline std::vector<std::string> Differences(const Outcome &m, const Outcome &o, int ntargets)
{
    std::vector<std::string> out;
    if (m.status != o.status)
        out.push_back("status: method " + std::to_string(m.status) + " | oracle " +
                      std::to_string(o.status));
    for (const std::string &d :
         {FirstDifference("event", m.events, o.events), FirstDifference("error", m.errors, o.errors),
          FirstDifference("sky call", m.skyCalls, o.skyCalls),
          FirstDifference("pivot (allocation)", m.table, o.table),
          FirstDifference("target pivot", m.targetPivot, o.targetPivot)})
        if (!d.empty()) out.push_back(d);
    for (size_t i = 0; i < std::min(m.codes.size(), o.codes.size()); ++i)
        if (m.codes[i] != o.codes[i] || m.colliding[i] != o.colliding[i]) {
            out.push_back("path pivot " + std::to_string(i / static_cast<size_t>(ntargets)) +
                          " target " + std::to_string(i % static_cast<size_t>(ntargets)) +
                          ": method code " + std::to_string(m.codes[i]) + " colliding " +
                          std::to_string(m.colliding[i]) + " | oracle code " +
                          std::to_string(o.codes[i]) + " colliding " +
                          std::to_string(o.colliding[i]));
            break;
        }
    if (m.codes.size() != o.codes.size()) out.push_back("path matrix sizes differ");
    return out;
}

// Every setting, or every 'stride'-th from 'offset' (large fields).
inline std::vector<Settings> AllSettings(const std::vector<std::vector<std::pair<int, int>>> &skies,
                                  int fibresForSky, int stride = 1, int offset = 0)
{
    std::vector<Settings> out;
    int k = 0;
    for (int S : {0, 1, 2, 3, 6})
        for (int D : {0, 1, 2})
            for (int f : {0, fibresForSky})
                for (const auto &sky : skies) {
                    if (k++ % stride == offset % stride) out.push_back(Settings{S, D, f, sky, {}});
                }
    return out;
}

// The iterative selection's settings: every tentative deallocation, with
// and without swapping, with and without fibres left for sky, every kind of
// sky request; or every 'stride'-th from 'offset'.
inline std::vector<Settings> IterativeSettings(
    const std::vector<std::vector<std::pair<int, int>>> &skies,
                                        int fibresForSky, int stride = 1, int offset = 0)
{
    std::vector<Settings> out;
    int k = 0;
    for (int swap : {0, 1})
        for (int D : {0, 1, 2})
            for (int f : {0, fibresForSky})
                for (const auto &sky : skies) {
                    if (k++ % stride != offset % stride) continue;
                    Settings s{4, D, f, sky, {}};
                    s.swap = swap;
                    out.push_back(s);
                }
    return out;
}

struct Tally {
    int fields = 0, runs = 0, disagreements = 0;
    double methodSeconds = 0, oracleSeconds = 0;
};

// Runs both methods on one field with one setting and compares; returns
// the oracle's outcome.
inline Outcome CompareOne(const MethodKind &method, const char *instrument, unsigned seed, int n,
                   const Field &field, const Settings &s, Reports &reports, Tally &tally)
{
    const auto t0 = std::chrono::steady_clock::now();
    const Outcome m = Run(method, field.config, s, reports);
    const auto t1 = std::chrono::steady_clock::now();
    Outcome o = Run(Oracle, field.config, s, reports);
    const auto t2 = std::chrono::steady_clock::now();
    tally.methodSeconds += std::chrono::duration<double>(t1 - t0).count();
    tally.oracleSeconds += std::chrono::duration<double>(t2 - t1).count();
    ++tally.runs;
    const std::vector<std::string> d = Differences(m, o, ConfigNumberTargets());
    if (!d.empty()) {
        ++tally.disagreements;
        std::string text;
        for (const std::string &line : d) text += "\n  " + line;
        ADD_FAILURE() << instrument << " seed " << seed << ", " << n << " targets, "
                      << Describe(s) << ":" << text;
    }
    return o;
}

// Runs both methods on one field with each setting, then with the last
// setting cancelled at some of its reports and with its sky fibres limited,
// and compares.
inline void Compare(const MethodKind &method, const char *instrument, unsigned seed, int n,
             const Field &field, std::vector<Settings> settings, Tally &tally)
{
    Reports reports;
    ++tally.fields;
    Outcome last;
    for (Settings &s : settings) {
        if (tally.disagreements >= 10) return;
        s.locked = field.locked;
        s.plate = field.plate;
        last = CompareOne(method, instrument, seed, n, field, s, reports, tally);
    }
    const size_t reportsMade = last.reports('P').size() + last.reports('A').size() +
                               last.reports('D').size();
    const unsigned cancelled = n > 200 ? 1 : 3;  // a run of a large field takes seconds
    for (unsigned k = 1; k <= cancelled && reportsMade > 0 && !settings.empty(); ++k) {
        Settings s = settings.back();
        s.cancelAt = 1 + static_cast<int>((seed * 7919u + 104729u * k) % reportsMade);
        CompareOne(method, instrument, seed, n, field, s, reports, tally);
    }
    // The sky fibres limited, and limited to nothing (small fields only).
    for (const auto &limits : {std::make_pair(3, 30), std::make_pair(20, 10)}) {
        if (settings.empty() || n > 200) break;
        Settings s = settings.back();
        s.minSky = limits.first;
        s.maxSky = limits.second;
        CompareOne(method, instrument, seed, n, field, s, reports, tally);
    }
    if (getenv("ALLOC_COMPARE_TIMES")) {
        int allocated = 0;
        for (const std::string &row : last.table) allocated += row[0] == 'A';
        std::string codes;
        for (int c = 0; c <= 13; ++c)
            if (std::count(last.codes.begin(), last.codes.end(), c)) codes += " " + std::to_string(c);
        printf("%s seed %u, %d targets: %zu settings, method %.2f s, oracle %.2f s so far; "
               "last setting: %d allocated, %zu freed, status %d, path codes%s\n",
               instrument, seed, n, settings.size(), tally.methodSeconds, tally.oracleSeconds,
               allocated, last.reports('D').size(), last.status != 0, codes.c_str());
    }
}

// Runs one setting, then the same answered with a cancel at the first and
// at the last report of each kind (type and text) it made, and compares.
inline void CompareCancelAtEachKind(const char *instrument, unsigned seed, int n,
                                    const Field &field,
                             Settings s, Tally &tally)
{
    Reports reports;
    s.locked = field.locked;
    s.plate = field.plate;
    const Outcome whole =
        CompareOne(*Methods().front(), instrument, seed, n, field, s, reports, tally);
    std::map<std::string, std::pair<int, int>> kinds;  // first and last report call (from 1)
    int call = 0;
    for (const std::string &e : whole.events) {
        if (e.compare(0, 7, "report ") != 0) continue;
        ++call;
        const std::string kind = e.substr(0, e.find('|'));
        if (!kinds.count(kind)) kinds[kind].first = call;
        kinds[kind].second = call;
    }
    std::set<int> at;
    for (const auto &k : kinds) at.insert({k.second.first, k.second.second});
    for (int c : at) {
        if (tally.disagreements >= 10) return;
        s.cancelAt = c;
        CompareOne(*Methods().front(), instrument, seed, n, field, s, reports, tally);
    }
}

// Makes a field of n targets on plate 'plate' (damaged: with pre-allocations
// the final check rejects), compares on it and deletes it.
inline void CompareField(GantryType inst, const char *instrument, unsigned seed, int n,
                         bool damaged,
                  int plate, const std::vector<Settings> &settings, Tally &tally)
{
    const Field f = MakeField(inst, seed, n, damaged, plate);
    Compare(*Methods().front(), instrument, seed, n, f, settings, tally);
    Delete(f.config);
}

inline void Summary(const char *instrument, const Tally &t)
{
    printf("%s: %d fields, %d runs compared, %d disagreeing; method %.2f s, oracle %.2f s\n",
           instrument, t.fields, t.runs, t.disagreements, t.methodSeconds, t.oracleSeconds);
}

// The sky requests: none, equal, unequal (the second with a negative count,
// which asks for nothing, for odd k).
inline std::vector<std::vector<std::pair<int, int>>> Skies(int typeA, int typeB, int k)
{
    return {{}, {{typeA, 4}, {typeB, 4}}, {{typeB, 6}, {typeA, k % 2 ? -1 : 3}}};
}

// The small instrument with 240 pivots (parks 3100 microns apart) and a
// plate reaching past the parks: buttons may touch neighbours' parked
// fibres; on the second plate they may not stand in one quadrant.
inline InstrumentOptions ParkedOptions()
{
    InstrumentOptions o;
    o.pivots = 240;
    o.parkMayCollide = 1;
    o.invalidQuadrant = true;
    o.fieldRad = 115000;
    return o;
}

}  // namespace alloc_compare

#endif
