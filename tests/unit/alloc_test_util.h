// Fixtures of the allocation engine tests: a small instrument of the tests'
// own (round buttons, the fibre leaving the button's centre, or a little
// behind it), its constants built in memory, configuration structures built
// item by item, and the capture of the reports the engine makes.
#ifndef TESTS_UNIT_ALLOC_TEST_UTIL_H
#define TESTS_UNIT_ALLOC_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "alloc/alloc.h"
#include "cask/cask.h"
#include "gantry_test_instrument.h"
#include "woe/woe.h"

namespace alloc_test {

// Every tenth pivot (1, 11, 21, ...) is a guide fibre (type 0), the rest
// program fibres (type 1).
inline void WhichSpec(void *, unsigned, unsigned pivot, GantryCaskIdType, unsigned *spec,
                      const char **name, StatusType *status)
{
    // A status already set means an earlier failure, so the routine returns without writing spec
    // or name.
    if (*status) return;
    *spec = (pivot - 1) % 10 == 0 ? 0 : 1;
    *name = *spec ? "Program" : "Guide";
}

// Options for one test instrument. The defaults give 40 pivots on 2 fields. Engine also builds its
// plate constants from pivots and fields, so the two always agree.
struct InstrumentOptions {
    const char *name = "Kestrel";
    unsigned pivots = 40;
    unsigned fields = 2;
    unsigned parkMayCollide = 0;
    double virPivOffset = 0.0;  // fibre leaves this far behind the button centre
    uint32_t fieldRad = 100000;
    uint32_t extension = 130000;
    uint32_t butClear = 100, fibClear = 60;
    bool invalidQuadrant = false;  // plate 1 forbids buttons at x > 0, y > 0
};

// The instrument, owned by the test.
struct Instrument {
    // Passed to GantryInit as its client argument. virPivOffset is stored here so the test
    // instrument's routines can read it.
    gantry_test::Calls calls;
    // Handle filled in by GantryInit and released in the destructor.
    GantryType inst = nullptr;
    explicit Instrument(const InstrumentOptions &o = InstrumentOptions())
    {
        // Static, so SpecNames still points at live storage after the constructor returns. Index 0
        // is "Guide" and index 1 is "Program", matching the values WhichSpec writes.
        static const char *const specNames[] = {"Guide", "Program"};
        // Starts from the test instrument's routines. WhichSpec is always replaced; ColInvPos is
        // replaced only when invalidQuadrant is set.
        GantryCollisionChecksType r = gantry_test::Routines();
        r.WhichSpec = WhichSpec;
        if (o.invalidQuadrant) r.ColInvPos = gantry_test::InvPos;
        // Parameters start from the defaults for o.name, then each option overrides one field.
        GantryInstParamsType p = gantry_test::Params(o.name);
        p.NumPivots = o.pivots;
        p.NumFields = o.fields;
        p.ParkMayCollide = o.parkMayCollide;
        p.FieldRad = o.fieldRad;
        p.Extension = o.extension;
        p.ButtonClear = o.butClear;
        p.FibreClear = o.fibClear;
        // Two spectrograph types, matching both the two names and the two values WhichSpec
        // returns.
        p.NumSpec = 2;
        p.SpecNames = specNames;
        calls.virPivOffset = o.virPivOffset;
        // This uses EXPECT, not ASSERT, so a failed initialisation is recorded as a test failure
        // while the constructor still finishes.
        EXPECT_EQ(GantryInit(&calls, 1, &r, &p, nullptr, &inst), 1);
    }
    ~Instrument() { GantryFree(inst); }
    // Copies are deleted, so no two objects ever free the same instrument handle.
    Instrument(const Instrument &) = delete;
    Instrument &operator=(const Instrument &) = delete;
};

// Cask building.
inline void Array(CaskIdType parent, const char *name, CaskCodeType code, size_t n,
                        const void *data)
{
    // The status starts at 0 and is threaded through CaskNew and CaskPut, so one check covers both
    // calls.
    StatusType s = 0;
    CaskIdType id = 0;
    uint32_t dims[1] = {static_cast<uint32_t>(n)};
    CaskNew(parent, name, 0, nullptr, code, 1, dims, &id, &s);
    // The byte count is n times the element size; with 4-byte elements, 40 values write 160 bytes.
    // When n is 0 the put is skipped, leaving an empty array item.
    if (n) CaskPut(id, n * static_cast<size_t>(CaskTypeSize(code)), 0, data, &s);
    EXPECT_EQ(s, 0) << name;
    // This releases only the identifier; the array stays in its parent.
    CaskFreeId(id, &s);
}

// T must have the element size of code, because the byte count comes from code and not from T.
template <typename T>
void Put(CaskIdType parent, const char *name, CaskCodeType code, const std::vector<T> &v)
{
    Array(parent, name, code, v.size(), v.data());
}

inline void Names(CaskIdType parent, const char *name, const std::vector<std::string> &names)
{
    StatusType s = 0;
    CaskIdType id = 0;
    // A two-dimensional character array with one fixed 80-character row per name, for example 80
    // by 3 for three names.
    uint32_t dims[2] = {80, static_cast<uint32_t>(names.size())};
    CaskNew(parent, name, 0, nullptr, CASK_CHAR, 2, dims, &id, &s);
    // The buffer is zero-filled, so every row is NUL-padded.
    std::vector<char> buf(80 * names.size(), '\0');
    for (size_t i = 0; i < names.size(); ++i)
        strncpy(&buf[80 * i], names[i].c_str(), 79);
    // An empty list creates the item but writes nothing.
    if (!names.empty()) CaskPut(id, buf.size(), 0, buf.data(), &s);
    EXPECT_EQ(s, 0);
    CaskFreeId(id, &s);
}

// A parent of 0 creates a top-level structure; any other parent gets a nested one. The caller owns
// the returned identifier and must Free or Delete it.
inline CaskIdType Struct(CaskIdType parent, const char *name)
{
    StatusType s = 0;
    CaskIdType id = 0;
    if (parent)
        CaskNew(parent, name, 0, nullptr, CASK_STRUCT, 0, nullptr, &id, &s);
    else
        CaskCreate(name, 0, nullptr, &id, &s);
    EXPECT_EQ(s, 0);
    return id;
}

inline void Free(CaskIdType id)
{
    StatusType s = 0;
    CaskFreeId(id, &s);
}

// Removes the structure and its contents, then releases the identifier. Free, by contrast, only
// releases the identifier.
inline void Delete(CaskIdType id)
{
    StatusType s = 0;
    CaskDelete(id, &s);
    CaskFreeId(id, &s);
}

// Pivots on a circle of radius 120000 from angle 0 round, parks 10000
// inwards; plate 1 mirrors plate 0 in x.
struct PlateLayout {
    // Each vector holds one entry per pivot, all the same length and in pivot order.
    std::vector<int32_t> xPiv, yPiv, xPark, yPark;
    std::vector<double> tPark;
    std::vector<int16_t> inUse;
    std::vector<int32_t> maxExt;  // empty: none
};

// Pivot i is at angle 2πi/n. With n = 40 and i = 10, the angle is π/2, giving pivot (0, 120000)
// and park (0, 110000). A mirror of -1 flips x, so i = 0 gives pivot (-120000, 0).
inline PlateLayout Circle(unsigned n, int mirror = 1)
{
    PlateLayout l;
    for (unsigned i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        l.xPiv.push_back(mirror * static_cast<int32_t>(std::lround(120000 * std::cos(a))));
        l.yPiv.push_back(static_cast<int32_t>(std::lround(120000 * std::sin(a))));
        l.xPark.push_back(mirror * static_cast<int32_t>(std::lround(110000 * std::cos(a))));
        l.yPark.push_back(static_cast<int32_t>(std::lround(110000 * std::sin(a))));
        // Every park angle is 0 and every pivot is in use; maxExt is left empty, so it is never
        // written.
        l.tPark.push_back(0.0);
        l.inUse.push_back(1);
    }
    return l;
}

inline void AddPlate(CaskIdType top, unsigned field, const PlateLayout &l)
{
    char name[16];
    // Produces "field0", "field1" and so on. Sixteen bytes hold "field" plus any unsigned value.
    snprintf(name, sizeof name, "field%u", field);
    CaskIdType f = Struct(top, name);
    Put(f, "xPiv", CASK_INT, l.xPiv);
    Put(f, "yPiv", CASK_INT, l.yPiv);
    Put(f, "xPark", CASK_INT, l.xPark);
    Put(f, "yPark", CASK_INT, l.yPark);
    Put(f, "tPark", CASK_DOUBLE, l.tPark);
    Put(f, "inUse", CASK_SHORT, l.inUse);
    if (!l.maxExt.empty()) Put(f, "maxExt", CASK_INT, l.maxExt);
    // The field's data stays under top; only this identifier is released.
    Free(f);
}

// Constants of two plates on the circle.
inline CaskIdType Constants(unsigned n, unsigned fields = 2)
{
    // Plate 0 uses the circle as given and every later plate is mirrored in x. The caller must
    // Delete the returned structure.
    CaskIdType top = Struct(0, "constants");
    for (unsigned f = 0; f < fields; ++f) AddPlate(top, f, Circle(n, f == 0 ? 1 : -1));
    return top;
}

// One target of a list or of "objects".
struct Target {
    std::string name;
    int32_t x = 0, y = 0;
    char type = 'P';
    int16_t priority = 5;
    char spect = 0;
    char allocated = 0;
};

// Unlike a default Target, whose priority is 5, a target made here gets priority 3.
inline Target T(const char *name, int32_t x, int32_t y, char type = 'P', char allocated = 0)
{
    Target t;
    t.name = name;
    t.x = x;
    t.y = y;
    t.type = type;
    t.allocated = allocated;
    t.priority = 3;
    return t;
}

// A configuration structure: the two lists and, when given, "objects" with
// one entry per pivot (type 'U' for a parked pivot).
struct ObjectEntry {
    // The defaults describe a parked pivot: type 'U' with index -1.
    char type = 'U';
    int16_t index = -1;
    Target t;
    double theta = 0.0;
};

// Each flag, when cleared, leaves out one item, so tests can check how the engine handles its
// absence.
struct ConfigOptions {
    bool withIndex = true;
    bool withAllocated = true;
    bool withPriority = true;
};

inline void AddList(CaskIdType top, const char *name, const std::vector<Target> &ts, bool guide,
                    const ConfigOptions &o)
{
    CaskIdType l = Struct(top, name);
    std::vector<std::string> names;
    std::vector<int32_t> x, y;
    std::vector<char> type, spect, allocated;
    std::vector<int16_t> priority;
    // Each field becomes a column, with every column in target order so index k refers to the same
    // target in all of them.
    for (const Target &t : ts) {
        names.push_back(t.name);
        x.push_back(t.x);
        y.push_back(t.y);
        type.push_back(t.type);
        spect.push_back(t.spect);
        allocated.push_back(t.allocated);
        priority.push_back(t.priority);
    }
    Names(l, "name", names);
    Put(l, "x", CASK_INT, x);
    Put(l, "y", CASK_INT, y);
    Put(l, "type", CASK_CHAR, type);
    // Only the object list carries a spectrograph column.
    if (!guide) Put(l, "spectrograph", CASK_CHAR, spect);
    if (o.withPriority) Put(l, "priority", CASK_SHORT, priority);
    if (o.withAllocated) Put(l, "allocated", CASK_CHAR, allocated);
    Free(l);
}

inline void AddObjects(CaskIdType top, const std::vector<ObjectEntry> &objs, const ConfigOptions &o)
{
    CaskIdType s = Struct(top, "objects");
    std::vector<std::string> names;
    std::vector<int32_t> x, y;
    std::vector<double> theta;
    std::vector<char> type, spect;
    std::vector<int16_t> priority, index;
    for (const ObjectEntry &e : objs) {
        // Parked entries are always named "Parked", whatever their target holds.
        names.push_back(e.type == 'U' ? "Parked" : e.t.name);
        x.push_back(e.t.x);
        y.push_back(e.t.y);
        theta.push_back(e.theta);
        type.push_back(e.type);
        spect.push_back(e.t.spect);
        priority.push_back(e.t.priority);
        index.push_back(e.index);
    }
    Names(s, "name", names);
    Put(s, "x", CASK_INT, x);
    Put(s, "y", CASK_INT, y);
    Put(s, "theta", CASK_DOUBLE, theta);
    Put(s, "type", CASK_CHAR, type);
    Put(s, "priority", CASK_SHORT, priority);
    Put(s, "spectrograph", CASK_CHAR, spect);
    // The index column is the only one here that can be left out; the objects structure never has
    // an allocated column.
    if (o.withIndex) Put(s, "index", CASK_SHORT, index);
    Free(s);
}

inline CaskIdType Config(const std::vector<Target> &guides, const std::vector<Target> &objects,
                         const std::vector<ObjectEntry> *pivots = nullptr,
                         const ConfigOptions &o = ConfigOptions())
{
    // Top-level structure, so the caller must Delete it.
    CaskIdType top = Struct(0, "kestrel_field");
    AddList(top, "unallocGuide", guides, true, o);
    AddList(top, "unallocObject", objects, false, o);
    if (pivots) AddObjects(top, *pivots, o);
    return top;
}

// Reports delivered by WoeFlush while the capture lives.
struct Reports {
    std::vector<std::string> texts;
    static void Out(void *arg, uint32_t count, const WoeMessageType *m, StatusType *)
    {
        auto *r = static_cast<Reports *>(arg);
        // arg is the Reports object registered in the constructor; each delivered message's text
        // is appended.
        for (uint32_t i = 0; i < count; ++i) r->texts.emplace_back(m[i].message);
    }
    Reports()
    {
        StatusType s = 0;
        // Registers this object's address as the callback argument. The copy operations are
        // deleted so that address stays the one the callback receives.
        WoeStart(Out, this, nullptr, nullptr, &s);
    }
    ~Reports()
    {
        StatusType s = 0;
        WoeStop(&s);
    }
    // The reports made since the last call.
    std::vector<std::string> take()
    {
        StatusType s = 0;
        // The flush delivers pending messages through Out before the swap, so they are included in
        // the result.
        WoeFlush(&s);
        std::vector<std::string> out;
        // The swap leaves texts empty, so the next call returns only newer reports.
        out.swap(texts);
        return out;
    }
    Reports(const Reports &) = delete;
    Reports &operator=(const Reports &) = delete;
};

// Informational messages of the engine.
struct Infos {
    std::vector<std::string> texts;
    // Callback given to ConfigInitialise; it collects each message into texts.
    static void Out(void *arg, const char *text) { static_cast<Infos *>(arg)->texts.emplace_back(text); }
};

// An engine initialised on a test instrument with its constants; released
// (with the constants) at the end.
struct Engine {
    // Declared first, so it is built before the constructor body uses its handle. Members are
    // destroyed after the destructor body, so the instrument outlives ConfigClose.
    Instrument instrument;
    CaskIdType constants = 0;
    Infos infos;
    StatusType status = 0;
    explicit Engine(const InstrumentOptions &o = InstrumentOptions()) : instrument(o)
    {
        // Built with the same pivot and field counts as the instrument.
        constants = Constants(o.pivots, o.fields);
        ConfigInitialise(instrument.inst, constants, Infos::Out, &infos, &status);
        EXPECT_EQ(status, 0);
    }
    ~Engine()
    {
        StatusType s = 0;
        // The engine is closed before the constants it was initialised with are deleted.
        ConfigClose(&s);
        Delete(constants);
    }
    GantryType inst() const { return instrument.inst; }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

// A method of the tests' own: it records what the engine asks of it and, in
// Allocate, runs a script of allocations given by the test.
struct TestMethod {
    struct Step {
        int pivot, target;
        double theta;
        bool tentative, confirm;  // tentative: then fixed with confirm
    };
    std::vector<Step> steps;
    bool leaveTentative = false;  // a faulty method: the last step stays tentative
    bool cancel = false;          // stop with CONFIG__CANCELLED after the steps
    // Progress reported before each step with this description; a cancel
    // answer stops with CONFIG__CANCELLED.
    bool progress = false;
    std::string progressText = "step";
    // Names of the entry points in the order the engine called them.
    std::vector<std::string> calls;
    // The (type, n) pairs given to SetSky since the last Init.
    std::vector<std::pair<int, int>> sky;
    std::vector<std::pair<std::string, std::string>> setParams;
    uint32_t butClearSeen = 0;  // the instrument's button clearance during Allocate

    // clientData is set to this in Details, so the TestMethod must outlive its registration and
    // stay at the same address.
    static TestMethod &Of(CONFIG_MethodInfo *info) { return *static_cast<TestMethod *>(info->clientData); }
    static void GlobalInit(CONFIG_MethodInfo *info) { Of(info).calls.push_back("GlobalInit"); }
    static void Init(CONFIG_MethodInfo *info, CONFIG_ReportFunction, void *, StatusType *s)
    {
        if (*s) return;
        Of(info).calls.push_back("Init");
        Of(info).sky.clear();
    }
    static void ReleaseMem(CONFIG_MethodInfo *) {}
    static void SetSky(CONFIG_MethodInfo *info, int type, int n, StatusType *s)
    {
        if (!*s) Of(info).sky.emplace_back(type, n);
    }
    static void Allocate(CONFIG_MethodInfo *info, CONFIG_ReportFunction report, void *reportArg,
                         StatusType *s)
    {
        TestMethod &m = Of(info);
        m.calls.push_back("Allocate");
        m.butClearSeen = GantryGetButClear(info->_Instrument);
        // The loop stops at the first step that leaves a nonzero status.
        for (size_t i = 0; i < m.steps.size() && !*s; ++i) {
            const Step &st = m.steps[i];
            // Progress runs from 0 upward in equal parts: with 4 steps it reports 0, 25, 50 and
            // 75, never 100. A nonzero answer from report cancels.
            if (m.progress && report &&
                report(reportArg, 'P', m.progressText.c_str(), 0, 0, 0, 0, 0, 0.0,
                       100.0 * static_cast<double>(i) / static_cast<double>(m.steps.size()))) {
                *s = CONFIG__CANCELLED;
                return;
            }
            info->NoteAllocation(info, st.pivot, st.target, st.theta, st.tentative, s);
            // A tentative step is confirmed or declined at once with its confirm flag, unless
            // leaveTentative is set and this is the last step.
            if (st.tentative && !(m.leaveTentative && i + 1 == m.steps.size()))
                info->TentativeFix(info, st.pivot, st.confirm, s);
        }
        // Cancellation replaces only a clean status, never an earlier error.
        if (m.cancel && !*s) *s = CONFIG__CANCELLED;
    }
    static int NumParams(CONFIG_MethodInfo *) { return 1; }
    static void ParamDetails(CONFIG_MethodInfo *, int n, const char **name, char *type,
                             double limits[2], int *numValues, const char *const **values,
                             StatusType *s)
    {
        // Static, so the values pointer stays valid after the call returns.
        static const char *const choices[] = {"all", "some", "none"};
        if (*s) return;
        // Only parameter number 1 exists; any other number sets an error status.
        if (n != 1) {
            *s = CONFIG__INVAL_PARM_NO;
            return;
        }
        *name = "Target selection";
        *type = 'C';
        limits[0] = limits[1] = 0;
        *numValues = 3;
        *values = choices;
    }
    static void SetParam(CONFIG_MethodInfo *info, const char *name, const char *value, StatusType *s)
    {
        if (!*s) Of(info).setParams.emplace_back(name, value);
    }
    static void GetParam(CONFIG_MethodInfo *, const char *name, char *buffer, int size, StatusType *s)
    {
        // Echoes the name with an "m:" prefix, for example "m:Target selection", cut to fit size.
        if (!*s) snprintf(buffer, static_cast<size_t>(size), "m:%s", name);
    }

    CONFIG_MethodDetails Details()
    {
        // Value-initialised, so every routine slot not assigned below stays null.
        CONFIG_MethodDetails d{};
        d.Version = CONFIG_METHOD_VERSION;
        d.RoutineCount = 10;
        d.clientData = this;
        snprintf(d.Name, sizeof d.Name, "test method");
        d.GlobalInit = GlobalInit;
        d.Init = Init;
        d.ReleaseMem = ReleaseMem;
        d.SetSky = SetSky;
        d.Allocate = Allocate;
        d.NumParams = NumParams;
        d.ParamDetails = ParamDetails;
        d.SetParam = SetParam;
        d.GetParam = GetParam;
        return d;
    }
    // Registers and selects the method with the current engine.
    void Register()
    {
        CONFIG_MethodDetails d = Details();
        StatusType s = 0;
        int index = -1;
        // Registers a single method, whose position is written to index.
        ConfigRegisterMethod(&d, 1, &index, &s);
        EXPECT_EQ(s, 0);
    }
};

}  // namespace alloc_test

#endif
