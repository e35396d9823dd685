// Fixtures of the default method's tests: an engine on the tests' small
// instrument (pivots on a circle of radius 120000, parks 10000 inwards,
// usable fibre length 129000, every tenth pivot a guide fibre), a field set
// from target lists, and a run that records every report.
#ifndef TESTS_UNIT_METHOD_TEST_UTIL_H
#define TESTS_UNIT_METHOD_TEST_UTIL_H

#include <cmath>
#include <string>
#include <vector>

#include "alloc/alloc.h"
#include "alloc/method_internal.h"
#include "alloc_test_util.h"

namespace method_test {

using namespace alloc_test;

// An engine on n pivots of which the given ones (from 0) are broken.
struct MethodEngine {
    Instrument instrument;
    CaskIdType constants = 0;
    Infos infos;
    explicit MethodEngine(unsigned pivots = 40, const std::vector<int> &broken = {},
                          uint32_t fieldRadius = 100000)
        : MethodEngine(Options(pivots, fieldRadius), broken)
    {
    }
    MethodEngine(const InstrumentOptions &o, const std::vector<int> &broken) : instrument(o)
    {
        constants = Struct(0, "constants");
        for (unsigned f = 0; f < 2; ++f) {
            PlateLayout l = Circle(o.pivots, f == 0 ? 1 : -1);
            for (int b : broken) l.inUse[static_cast<size_t>(b)] = 0;
            AddPlate(constants, f, l);
        }
        StatusType s = 0;
        ConfigInitialise(instrument.inst, constants, Infos::Out, &infos, &s);
        EXPECT_EQ(s, 0);
    }
    ~MethodEngine()
    {
        StatusType s = 0;
        ConfigClose(&s);
        Delete(constants);
    }
    static InstrumentOptions Options(unsigned pivots, uint32_t fieldRadius)
    {
        InstrumentOptions o;
        o.pivots = pivots;
        o.fieldRad = fieldRadius;
        return o;
    }
    MethodEngine(const MethodEngine &) = delete;
    MethodEngine &operator=(const MethodEngine &) = delete;
};

// 40 pivots on a field of radius 110000 whose fibres leave their buttons
// 500 behind the centre, parked fibres colliding or not.
inline InstrumentOptions OffsetPivotOptions(unsigned parkMayCollide)
{
    InstrumentOptions o = MethodEngine::Options(40, 110000);
    o.parkMayCollide = parkMayCollide;
    o.virPivOffset = 500.0;
    return o;
}

// A point r from the plate centre in the direction of pivot p of n.
inline Target Toward(const char *name, unsigned p, unsigned n, double r, char type = 'P')
{
    const double a = 2 * M_PI * p / n;
    return T(name, static_cast<int32_t>(std::lround(r * std::cos(a))),
             static_cast<int32_t>(std::lround(r * std::sin(a))), type);
}

// Sets the field of plate 0 (the structure is released afterwards).
inline void SetField(const std::vector<Target> &guides, const std::vector<Target> &objects,
                     const std::vector<ObjectEntry> *pivots = nullptr)
{
    CaskIdType id = Config(guides, objects, pivots);
    StatusType s = 0;
    ConfigSetTargets(nullptr, id, 0, nullptr, nullptr, &s);
    EXPECT_EQ(s, 0);
    Delete(id);
}

inline void Param(const char *name, const char *value)
{
    StatusType s = 0;
    ConfigSetParameter(name, value, &s);
    EXPECT_EQ(s, 0) << name << " = " << value;
}

// The one-at-a-time selection S, no uncrossing, deallocation D.
inline void Rules(const char *selection, const char *dealloc = "never")
{
    Param("Target selection", selection);
    Param("Fibre Uncrossing", "never");
    Param("Tentative deallocation", dealloc);
}

// One run: every report (type, text, pivot, target, percent) and every
// allocation report; the report numbered cancelAt (from 0) asks to cancel.
struct Recorder {
    struct Event {
        char type;
        std::string text;
        int pivot, target;
        double percent;
    };
    std::vector<Event> events;
    std::vector<std::pair<int, int>> allocated;  // (pivot, list index); -1 list: deallocated
    int cancelAt = -1;
    StatusType status = 0;
    std::vector<std::string> errors;

    static int Report(void *arg, char type, const char *text, int pivot, int, int target,
                      int32_t, int32_t, double, double percent)
    {
        auto *r = static_cast<Recorder *>(arg);
        r->events.push_back({type, text, pivot, target, percent});
        return static_cast<int>(r->events.size()) - 1 == r->cancelAt;
    }
    static void AllocRpt(void *arg, int allocated, int pivot, int, int target, int32_t, int32_t,
                         double, StatusType *)
    {
        static_cast<Recorder *>(arg)->allocated.emplace_back(pivot, allocated ? target : -1);
    }
    // Runs the current method; the reports it left on the stack are kept.
    void go(Reports *reports)
    {
        ConfigAllocate(Report, this, AllocRpt, this, &status);
        if (status) {
            StatusType s = status;
            WoeFlush(&s);
        }
        errors = reports->take();
    }
    std::vector<Event> of(char type, const char *text = nullptr) const
    {
        std::vector<Event> out;
        for (const Event &e : events)
            if (e.type == type && (!text || e.text == text)) out.push_back(e);
        return out;
    }
};

// Processor time stands still, so the swap search makes no throttled
// reports and every run repeats exactly.
struct FrozenClock {
    long (*saved)() = ConfigMethodCpuSeconds;
    FrozenClock() { ConfigMethodCpuSeconds = [] { return 0L; }; }
    ~FrozenClock() { ConfigMethodCpuSeconds = saved; }
    FrozenClock(const FrozenClock &) = delete;
    FrozenClock &operator=(const FrozenClock &) = delete;
};

// The engine's index of the target at (x, y), -1 if none.
inline int TargetAt(int32_t x, int32_t y)
{
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    for (int j = 0; j < info->NumberTargets; ++j)
        if (info->TargetInfo[j].X == x && info->TargetInfo[j].Y == y) return j;
    return -1;
}

// The button angle of pivot p (of n on the circle) on target t.
inline double RadialTheta(int pivots, int p, const Target &t)
{
    const double a = 2 * M_PI * p / pivots;
    return ConfigButtonTheta(ConfigThetaFib(120000 * std::cos(a), 120000 * std::sin(a), t.x, t.y));
}

inline Target Prio(Target t, int priority)
{
    t.priority = static_cast<int16_t>(priority);
    return t;
}

// Pre-allocates pivot p to target t in a pivot list for SetField.
inline void Hold(std::vector<ObjectEntry> &pivots, int p, const Target &t)
{
    ObjectEntry &o = pivots[static_cast<size_t>(p)];
    o.type = t.type;
    o.t = t;
    o.theta = RadialTheta(static_cast<int>(pivots.size()), p, t);
}

// Pivot allocated to a target in the engine's table (-1 none).
inline int PivotOf(int target)
{
    const CONFIG_AllocInfo *a = ConfigAllocations(ConfigCurrentField());
    for (int i = 0; i < ConfigNumberPivots(ConfigCurrentField()); ++i)
        if (a[i].State == CONFIG_ALLOCATED && a[i].TargetIndex == target) return i;
    return -1;
}

// The number of allocated pivots of plate 0 (of n), none of them left
// tentative.
inline int AllocatedNoneTentative(int n)
{
    int allocated = 0;
    for (int i = 0; i < n; ++i) {
        allocated += ConfigAllocations(0)[i].State == CONFIG_ALLOCATED;
        EXPECT_FALSE(ConfigAllocations(0)[i].Tentative) << i;
    }
    return allocated;
}

// Runs the current settings with the n-th memory request of the method
// failing, for n = 1, 2, ... until a run succeeds (set: makes the field
// anew before each run).  Each failure must be CONFIG__NO_MEMORY with a
// report and no tentative allocation; the reports' first texts are
// returned, in order.
template <typename Set>
std::vector<std::string> MemoryFailures(Reports *reports, Set set)
{
    std::vector<std::string> texts;
    for (int n = 1; n < 100; ++n) {
        set();
        ConfigMethod__failAllocation(n);
        Recorder run;
        testing::internal::CaptureStdout();
        run.go(reports);
        testing::internal::GetCapturedStdout();
        ConfigMethod__failAllocation(0);
        if (run.status == 0) break;
        EXPECT_EQ(run.status, CONFIG__NO_MEMORY) << n;
        texts.push_back(run.errors.empty() ? "" : run.errors[0]);
        for (int i = 0; i < ConfigNumberPivots(0); ++i) EXPECT_FALSE(ConfigAllocations(0)[i].Tentative);
    }
    return texts;
}

}  // namespace method_test

#endif
