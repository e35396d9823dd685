// Running an allocation method of the default family on the current engine
// and recording everything it shows: the report-function calls, the
// allocation reports and the info texts in one ordered log, the error
// reports, the sky reassignment calls, the status, the allocation table and
// the path matrix.  The same settings reach the production method through
// its parameters and the dense oracle through its structure, so the two
// outcomes can be compared field for field.
#ifndef TESTS_UNIT_ALLOC_METHOD_TEST_UTIL_H
#define TESTS_UNIT_ALLOC_METHOD_TEST_UTIL_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "alloc/alloc.h"
#include "alloc_oracle.h"
#include "alloc/method_internal.h"
#include "alloc_test_util.h"

namespace alloc_method_test {

// The settings of one run.
struct Settings {
    int S = 0;             // target selection: 0 to 6
    int D = 0;             // tentative deallocation: 0, 1, 2
    int fibresForSky = 0;  // fibres to leave for sky
    std::vector<std::pair<int, int>> sky;  // sky requests (fibre type, count)
    std::vector<int> locked;  // pivots (from 0) the method may not change
    int cancelAt = 0;         // the report call (from 1) answered with a cancel; 0: none
    int minSky = 1, maxSky = 0;  // fibre numbers for sky (from 1; maxSky 0: the last)
    int plate = 0;            // the field plate
    int swap = 1;             // fibre swapping (S = 4): 0 never, 1 at the end
    int U = 0;                // fibre uncrossing: 0 never .. 4 uncross first then allocate
    std::vector<int> importLocked = {};  // pivots (from 0) locked as by an imported allocation
    std::string importFile = {};         // the table of S = 7 and 8
};

// The texts of the choices of "Fibre Uncrossing".
inline const char *UncrossingChoice(int U)
{
    static const char *const choices[] = {"never", "after each priority pass (expert)",
                                          "when allocation completed", "uncross only",
                                          "uncross first then allocate extras (expert)"};
    return choices[U];
}

inline std::string Describe(const Settings &s)
{
    std::string out = "S=" + std::to_string(s.S) + " D=" + std::to_string(s.D) +
                      " FibresForSky=" + std::to_string(s.fibresForSky) + " sky={";
    for (const auto &r : s.sky) out += "(" + std::to_string(r.first) + "," + std::to_string(r.second) + ")";
    out += "}";
    if (s.cancelAt) out += " cancel at report " + std::to_string(s.cancelAt);
    if (s.minSky != 1 || s.maxSky) out += " sky fibres " + std::to_string(s.minSky) + "-" + std::to_string(s.maxSky);
    if (s.plate) out += " plate " + std::to_string(s.plate);
    if (s.S == 4) out += s.swap ? " swapping" : " no swapping";
    if (s.U) out += " U=" + std::to_string(s.U);
    return out;
}

// What a run showed.
struct Outcome {
    StatusType status = 0;
    std::vector<std::string> events;  // reports, allocation reports, info texts, in order
    std::vector<std::string> errors;  // error reports
    std::vector<std::array<int, 3>> skyCalls;
    std::vector<std::string> table;   // the allocation of each pivot
    std::vector<int> codes;           // pivot-major path codes
    std::vector<int> colliding;       // colliding pivot of each code-7 path, else 0
    std::vector<int> targetPivot;

    // The reports of one type ('A', 'D', 'P') as their event texts.
    std::vector<std::string> reports(char type) const
    {
        std::vector<std::string> out;
        const std::string prefix = std::string("report ") + type + " ";
        for (const std::string &e : events)
            if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
        return out;
    }
};

// The log of the run in progress.
inline std::vector<std::string> *&Log()
{
    static std::vector<std::string> *log = nullptr;
    return log;
}

// Report calls of the run in progress, and the one answered with a cancel.
inline int &ReportCalls()
{
    static int calls = 0;
    return calls;
}
inline int &CancelAt()
{
    static int at = 0;
    return at;
}

// The pivots the run in progress locks as an import would.  The production
// method takes them into its state when its set-up reports the button
// angles (the lock marks are made afresh by every set-up); the oracle
// through its parameters.
inline std::vector<int> &ImportLocked()
{
    static std::vector<int> pivots;
    return pivots;
}

inline void Note(const std::string &text)
{
    if (Log()) Log()->push_back(text);
}

// The info routine every engine of these tests is built with.
inline void RecordInfo(void *, const char *text) { Note(std::string("info ") + text); }

inline int RecordReport(void *, char type, const char *text, int pivot, int guide, int target,
                        int32_t x, int32_t y, double theta, double percent)
{
    char line[300];
    snprintf(line, sizeof line, "report %c %s|%d %d %d %d %d %.17g %.17g", type, text, pivot,
             guide, target, x, y, theta, percent);
    Note(line);
    CONFIG_METHOD_Global *g = ConfigMethod__lastRun;
    if (g && !ImportLocked().empty() && std::string(text) == "Setting radial button angles")
        for (int p : ImportLocked())
            if (p >= 0 && static_cast<size_t>(p) < g->Locked.size()) g->Locked[static_cast<size_t>(p)] = 1;
    return ++ReportCalls() == CancelAt();
}

inline void RecordAllocRpt(void *, int allocated, int pivot, int guide, int target, int32_t x,
                           int32_t y, double theta, StatusType *)
{
    char line[200];
    snprintf(line, sizeof line, "allocRpt %d %d %d %d %d %d %.17g", allocated, pivot, guide,
             target, x, y, theta);
    Note(line);
}

// An engine on the small test instrument (by default 40 pivots on a circle,
// every tenth a guide fibre, alloc_test_util.h); 'broken' pivots are not in
// use.
struct SmallEngine {
    alloc_test::Instrument instrument;
    CaskIdType constants = 0;
    explicit SmallEngine(const std::vector<int> &broken = {},
                         const alloc_test::InstrumentOptions &o = alloc_test::InstrumentOptions())
        : instrument(o)
    {
        constants = alloc_test::Struct(0, "constants");
        for (unsigned f = 0; f < 2; ++f) {
            alloc_test::PlateLayout l = alloc_test::Circle(o.pivots, f == 0 ? 1 : -1);
            for (int b : broken) l.inUse[static_cast<size_t>(b)] = 0;
            alloc_test::AddPlate(constants, f, l);
        }
        StatusType s = 0;
        ConfigInitialise(instrument.inst, constants, RecordInfo, nullptr, &s);
        EXPECT_EQ(s, 0);
    }
    ~SmallEngine()
    {
        StatusType s = 0;
        ConfigClose(&s);
        alloc_test::Delete(constants);
    }
    GantryType inst() const { return instrument.inst; }
    SmallEngine(const SmallEngine &) = delete;
    SmallEngine &operator=(const SmallEngine &) = delete;
};

// One of the methods under test: how to select it, give it the settings and
// read its path matrix.
struct MethodKind {
    const char *name;
    void (*select)(const Settings &s);
    int (*pathCode)(int pivot, int target, int *collidingPivot);
    int (*targetPivot)(int target);
    const std::vector<std::array<int, 3>> &(*skyCalls)();
};

// The index of the method called name in the current engine's registry, or -1.
inline int FindMethod(const char *name)
{
    StatusType st = 0;
    unsigned count = 0;
    ConfigNumMethods(&count, &st);
    for (unsigned i = 0; i < count && !st; ++i) {
        char buffer[CONFIG_METHOD_NAME_LEN];
        ConfigGetMethodName(static_cast<int>(i), sizeof buffer, buffer, &st);
        if (!st && std::string(buffer) == name) return static_cast<int>(i);
    }
    return -1;
}

// The oracle, registered with the current engine when it is not there yet.
inline void SelectOracle(const Settings &s)
{
    StatusType st = 0;
    int index = FindMethod(alloc_oracle::Method().Name);
    if (index < 0) ConfigRegisterMethod(&alloc_oracle::Method(), 1, &index, &st);
    ConfigSelectMethod(index, &st);
    ASSERT_EQ(st, 0);
    alloc_oracle::Params &p = alloc_oracle::Parameters();
    p.S = s.S;
    p.D = s.D;
    p.U = s.U;
    p.Locked = s.importLocked;
    p.Swap = s.swap;
    p.FibresForSky = s.fibresForSky;
    p.MinSky = s.minSky;
    p.MaxSky = s.maxSky ? s.maxSky : ConfigNumberPivots(ConfigCurrentField());
    if (!s.importFile.empty()) ConfigSetImportFile(s.importFile.c_str());
}

inline const MethodKind Oracle{"oracle", SelectOracle, alloc_oracle::PathCode,
                               alloc_oracle::TargetPivot, alloc_oracle::SkyCalls};

// The production method (the engine's default), given the settings through
// its parameters.
inline void SelectProduction(const Settings &s)
{
    static const char *const selections[] = {
        "by most crowded target", "by furthest target (expert)", "by hardest target",
        "by straightest target",  "iterative target allocation", "auto-reallocate (expert)",
        "only allocate sky", "import ascii allocation table (expert)",
        "import with no checks (expert)"};
    static const char *const deallocations[] = {"never", "if fibres are unallocated",
                                                "even if all fibres are allocated (expert)"};
    StatusType st = 0;
    ConfigSelectMethod(FindMethod(ConfigDefaultMethod.Name), &st);
    ConfigSetParameter("Target selection", selections[s.S], &st);
    if (!s.importFile.empty()) ConfigSetImportFile(s.importFile.c_str());
    // Lock marks outlive runs; each compared run starts without any, as the
    // oracle's does.
    if (const CONFIG_MethodInfo *info = ConfigGetMethodInfo()) {
        CONFIG_METHOD_Global *g = ConfigMethod__state(const_cast<CONFIG_MethodInfoPtr>(info));
        if (g) std::fill(g->Locked.begin(), g->Locked.end(), 0);
    }
    ConfigSetParameter("Tentative deallocation", deallocations[s.D], &st);
    ConfigSetParameter("Fibre Uncrossing", UncrossingChoice(s.U), &st);
    ConfigSetParameter("Fibre Swapping", s.swap ? "swap at end of iterative algorithm" : "never",
                       &st);
    ConfigSetParameter("Number of fibres to leave for sky (obsolete)",
                       std::to_string(s.fibresForSky).c_str(), &st);
    ConfigSetParameter("Lowest Fibre for sky (expert)", std::to_string(s.minSky).c_str(), &st);
    ConfigSetParameter(
        "Highest Fibre for sky (expert)",
        std::to_string(s.maxSky ? s.maxSky : ConfigNumberPivots(ConfigCurrentField())).c_str(),
        &st);
    ASSERT_EQ(st, 0);
}

inline const MethodKind Production{"method", SelectProduction, ConfigMethodPathCode,
                                   ConfigMethodTargetPivot, ConfigMethodSkyCalls};

// The methods under test, the production method first.
inline std::vector<const MethodKind *> Methods() { return {&Production, &Oracle}; }

// Runs the method on the configuration 'config' with the settings;
// error reports are collected through 'reports'.
inline Outcome Run(const MethodKind &m, CaskIdType config, const Settings &s,
                   alloc_test::Reports &reports)
{
    Outcome out;
    StatusType st = 0;
    ConfigSetTargets(nullptr, config, s.plate, nullptr, nullptr, &st);
    EXPECT_EQ(st, 0);
    const int npiv = ConfigNumberPivots(s.plate), ntargets = ConfigNumberTargets();
    ConfigSetSpecPivotsFlag(-1, 1, &st);
    for (int p : s.locked) ConfigSetPivotFlag(p + 1, 0, &st);
    ConfigSetSky(-1, 0, &st);
    for (const auto &r : s.sky) ConfigSetSky(r.first, r.second, &st);
    EXPECT_EQ(st, 0);
    m.select(s);
    reports.take();

    Log() = &out.events;
    ReportCalls() = 0;
    CancelAt() = s.cancelAt;
    ImportLocked() = s.importLocked;
    ConfigAllocate(RecordReport, nullptr, RecordAllocRpt, nullptr, &st);
    ImportLocked().clear();
    Log() = nullptr;
    out.status = st;
    out.errors = reports.take();
    out.skyCalls = m.skyCalls();

    const CONFIG_AllocInfo *alloc = ConfigAllocations(s.plate);
    for (int p = 0; p < npiv; ++p) {
        char line[160];
        snprintf(line, sizeof line, "%c %d %d %d %.17g %d", alloc[p].State ? alloc[p].State : '0',
                 alloc[p].TargetIndex, alloc[p].X, alloc[p].Y, alloc[p].Theta, alloc[p].Tentative);
        out.table.push_back(line);
    }
    out.codes.reserve(static_cast<size_t>(npiv) * static_cast<size_t>(ntargets));
    for (int p = 0; p < npiv; ++p)
        for (int t = 0; t < ntargets; ++t) {
            int colliding = 0;
            const int code = m.pathCode(p, t, &colliding);
            out.codes.push_back(code);
            out.colliding.push_back(code == 7 ? colliding : 0);
        }
    for (int t = 0; t < ntargets; ++t) out.targetPivot.push_back(m.targetPivot(t));
    return out;
}

}  // namespace alloc_method_test

#endif
