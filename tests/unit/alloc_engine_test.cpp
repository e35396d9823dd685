// The engine's life: initialisation (parameters, names, limits set in the
// instrument), building again without compounding, failure leaving the
// previous engine in force, the pivot tables, array access and the method
// registry.
#include <malloc.h>

#include "alloc_test_util.h"

using namespace alloc_test;

namespace {

constexpr double DEG = 6.28318530718 / 360.0;

// The four limits an instrument reports: button and fibre clearances as whole microns, pivot and
// fibre angle limits in radians.
struct Limits {
    uint32_t but, fib;
    double piv, fibAng;
};

// Reads the four limits through the Gantry getters as they stand at the moment of the call, so the
// same instrument can give different results inside and outside an engine operation.
Limits Of(GantryType inst)
{
    return {GantryGetButClear(inst), GantryGetFibClear(inst), GantryGetMaxPivAng(inst),
            GantryGetMaxFibAng(inst)};
}

// Clearances must match exactly; angles go through degree conversions and are compared within
// 1e-12.
void ExpectLimits(GantryType inst, const Limits &want)
{
    const Limits got = Of(inst);
    EXPECT_EQ(got.but, want.but);
    EXPECT_EQ(got.fib, want.fib);
    EXPECT_NEAR(got.piv, want.piv, 1e-12);
    EXPECT_NEAR(got.fibAng, want.fibAng, 1e-12);
}

// The instrument's limits as the first progress report of a check sees
// them (the check needs a target table: an empty one is made).
Limits DuringCheck(GantryType inst, int tolerances)
{
    // Holds the limits seen by the first report only; later reports of the same check leave them
    // alone because done is already set.
    struct Seen {
        GantryType inst;
        Limits l{};
        bool done = false;
        // The progress callback that ConfigFieldCheck calls with &seen as its argument; returning
        // 0 lets the check run to its end.
        static int Fn(void *arg, char, const char *, int, int, int, int32_t, int32_t, double, double)
        {
            auto *s = static_cast<Seen *>(arg);
            if (!s->done) s->l = Of(s->inst);
            s->done = true;
            return 0;
        }
    } seen{inst};
    // ConfigFieldCheck needs a target table, so an empty configuration is loaded first.
    CaskIdType c = Config({}, {});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ConfigFieldCheck(Seen::Fn, &seen, tolerances, &s);
    // If no report came, seen.l would keep its zero initial value and the returned limits would
    // mean nothing, so done is checked too.
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(seen.done);
    Delete(c);
    return seen.l;
}

// The allocation's margins for the test instrument (button 100, fibre 60,
// pivot 0.3 rad = 17.19 deg, twist 0.2 rad = 11.46 deg): x 1.15 rounded,
// 92.5 % cut to half degrees.
const Limits Margins{115, 69, 15.5 * DEG, 10.5 * DEG};
// The instrument's own limits, which are expected back whenever no engine operation is running.
// For the angles, 0.3 rad is 17.19 degrees and 92.5 % of that is 15.90, cut to 15.5; 0.2 rad is
// 11.46 degrees, giving 10.60, cut to 10.5.
const Limits Positioner{100, 60, 0.3, 0.2};

}  // namespace

TEST(AllocInit, ParametersNamesAndInstrumentLimits)
{
    Reports reports;
    Engine e;
    // The instrument keeps its own limits; the engine's are set in it while
    // an engine operation runs.
    {
        // With tolerances 0 the check runs under the engine's margins, yet straight afterwards the
        // instrument is back to its own limits.
        const Limits seen = DuringCheck(e.inst(), 0);
        ExpectLimits(e.inst(), Positioner);
        EXPECT_EQ(seen.but, Margins.but);
        EXPECT_EQ(seen.fib, Margins.fib);
        EXPECT_NEAR(seen.piv, Margins.piv, 1e-12);
        EXPECT_NEAR(seen.fibAng, Margins.fibAng, 1e-12);
        // With tolerances 1 the check keeps the instrument's own limits: button 100 and pivot 0.3
        // rad.
        const Limits tol = DuringCheck(e.inst(), 1);
        EXPECT_EQ(tol.but, Positioner.but);
        EXPECT_NEAR(tol.piv, Positioner.piv, 1e-12);
    }

    // One engine parameter as the registry reports it: its number counted from 1, its name, its
    // type letter, its limits and the text it reads back as.
    struct Row {
        int number;
        const char *name;
        char type;
        double lo, hi;
        const char *value;
    } rows[] = {
        {1, "Fibre clearance (60 to 6000 microns) (expert)", 'I', 60, 6000, "69"},
        {2, "Button clearance (100 to 10000 microns) (expert)", 'I', 100, 10000, "115"},
        {3, "Max non-radial pivot angle (0.00 to 17.19 degrees) (expert)", 'F', 0, 0.3 / DEG,
         "15.500000"},
        {4, "Max button twist angle (0.000000 to 11.459156 degrees) (obsolete)", 'F', 0, 0.2 / DEG,
         "10.500000"},
    };
    // Only the first four numbers belong to the engine; the other nine belong to the default
    // method and are not checked here.
    EXPECT_EQ(ConfigNumberParameters(), 4 + 9);  // the engine's and the default method's
    for (const Row &r : rows) {
        const char *name = nullptr;
        char type = 0;
        // The -1 and null starting values make sure ConfigParameterDetails writes every output.
        double limits[2] = {-1, -1};
        int nValues = -1;
        const char *const *values = nullptr;
        StatusType s = 0;
        ConfigParameterDetails(r.number, &name, &type, limits, &nValues, &values, &s);
        ASSERT_EQ(s, 0);
        EXPECT_STREQ(name, r.name);
        EXPECT_EQ(type, r.type);
        EXPECT_NEAR(limits[0], r.lo, 1e-9);
        EXPECT_NEAR(limits[1], r.hi, 1e-9);
        // No parameter here has a list of choices.
        EXPECT_EQ(nValues, 0);
        char buf[100];
        // Float parameters read back with six decimals, for example "15.500000".
        ConfigGetParameter(r.name, buf, sizeof buf, &s);
        EXPECT_STREQ(buf, r.value);
    }
}

// For an instrument named Merlin the fibre clearance is 1000 whatever the margin rule gives, while
// the button clearance still follows the rule.
TEST(AllocInit, MerlinFibreClearanceIsFixed)
{
    InstrumentOptions o;
    o.name = "Merlin";
    Engine e(o);
    const Limits seen = DuringCheck(e.inst(), 0);
    EXPECT_EQ(seen.fib, 1000u);
    EXPECT_EQ(seen.but, 115u);
}

// The margins are worked out from the instrument's own limits, which each build leaves restored.
// If a build started from the previous margins, the second build would give 100 * 1.15 * 1.15 =
// 132.25, that is 132, instead of 115.
TEST(AllocInit, BuildingAgainDoesNotCompound)
{
    Reports reports;
    Instrument a;
    CaskIdType cons = Constants(40);
    for (int i = 0; i < 3; ++i) {
        StatusType s = 0;
        ConfigInitialise(a.inst, cons, nullptr, nullptr, &s);
        ASSERT_EQ(s, 0);
        ExpectLimits(a.inst, Positioner);
        EXPECT_EQ(DuringCheck(a.inst, 0).but, Margins.but) << i;
    }
    // A parameter set by the user stays until the next build.
    StatusType s = 0;
    // The value is set in the engine only: checks see 300 but the instrument still reports 100,
    // and the next build puts the margin of 115 back.
    ConfigSetParameter("Button clearance (100 to 10000 microns) (expert)", "300", &s);
    EXPECT_EQ(DuringCheck(a.inst, 0).but, 300u);
    EXPECT_EQ(GantryGetButClear(a.inst), 100u);
    ConfigInitialise(a.inst, cons, nullptr, nullptr, &s);
    EXPECT_EQ(DuringCheck(a.inst, 0).but, Margins.but);

    // Building for a second instrument makes that engine current. Both instruments still report
    // their own limits, and ConfigClose leaves no engine current.
    Instrument b;
    ConfigInitialise(b.inst, cons, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(DuringCheck(b.inst, 0).fib, Margins.fib);
    ExpectLimits(a.inst, Positioner);
    ExpectLimits(b.inst, Positioner);
    ConfigClose(&s);
    EXPECT_EQ(ConfigCurrent(), nullptr);
    Delete(cons);
}

TEST(AllocInit, FailureKeepsThePreviousEngineAndInstrument)
{
    Reports reports;
    Engine e;
    ConfigEngineType before = ConfigCurrent();
    Instrument other;
    // The instrument needs two plates, so constants holding only one make the build fail before
    // anything is replaced.
    CaskIdType onePlate = Constants(40, 1);  // the instrument has two
    StatusType s = 0;
    ConfigInitialise(other.inst, onePlate, nullptr, nullptr, &s);
    EXPECT_EQ(s, CASK__NOITEM);
    EXPECT_EQ(reports.take().back(), "Error seeking field 1 structure in field constants structure");
    EXPECT_EQ(ConfigCurrent(), before);
    ExpectLimits(other.inst, Positioner);
    ExpectLimits(e.inst(), Positioner);

    // ConfigBuild aside leaves the current engine and every instrument alone.
    ConfigEngineType aside = nullptr;
    s = 0;
    // ConfigBuild puts the engine into 'aside' and does not make it current; releasing it with
    // ConfigRelease does not touch the instrument's limits either.
    ConfigBuild(other.inst, e.constants, nullptr, nullptr, &aside, &s);
    ASSERT_EQ(s, 0);
    ASSERT_NE(aside, nullptr);
    EXPECT_EQ(ConfigCurrent(), before);
    ExpectLimits(other.inst, Positioner);
    ConfigRelease(aside);
    ExpectLimits(other.inst, Positioner);
    EXPECT_EQ(DuringCheck(e.inst(), 0).but, Margins.but);
    Delete(onePlate);

    // Close with a bad status does nothing.
    testing::internal::CaptureStdout();
    // Closing with a status already set only prints the message to standard output and returns, so
    // the engine stays current.
    s = CONFIG__NO_MEMORY;
    ConfigClose(&s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Bad status on entering ConfigClose...\n");
    EXPECT_EQ(ConfigCurrent(), before);
}

TEST(AllocInit, TwentySwitchesLeakNothing)
{
    Reports reports;
    Instrument a, b;
    CaskIdType cons = Constants(400);
    // Live Cask identifiers are counted before any build. The count must come back to the same
    // number after every switch.
    const int32_t ids = CaskLiveIds();
    // One switch: build for a, load one target, then build for b. Each build replaces the engine
    // that was current.
    auto cycle = [&] {
        StatusType s = 0;
        ConfigInitialise(a.inst, cons, nullptr, nullptr, &s);
        CaskIdType config = Config({}, {Target{"t", 0, 0}});
        ConfigSetTargets(nullptr, config, 0, nullptr, nullptr, &s);
        ConfigInitialise(b.inst, cons, nullptr, nullptr, &s);
        EXPECT_EQ(s, 0);
        Delete(config);
    };
    cycle();
    // The heap baseline is taken after the first switch, so memory that stays allocated from the
    // first build on does not count as growth.
    const size_t heap = mallinfo2().uordblks;
    for (int i = 0; i < 20; ++i) cycle();
    // The heap growth goes into the test report as a property even when the bound below holds.
    RecordProperty("heap_growth_bytes", static_cast<int>(static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heap)));
    EXPECT_EQ(CaskLiveIds(), ids);
    // Two engines of 2 x 400 pivots are about 60 KB: a leak of one per
    // switch would show many times over.
    EXPECT_LT(static_cast<long>(mallinfo2().uordblks) - static_cast<long>(heap), 4096);
    StatusType s = 0;
    ConfigClose(&s);
    Delete(cons);
}

TEST(AllocPivots, TablesFromTheConstants)
{
    Reports reports;
    Instrument inst;
    // Plate 0 is a circle with pivot 2 taken out of use; on plate 1 every maxExt is 90000.
    CaskIdType cons = Struct(0, "constants");
    PlateLayout p0 = Circle(40), p1 = Circle(40, -1);
    p0.inUse[2] = 0;
    p1.maxExt.assign(40, 90000);
    AddPlate(cons, 0, p0);
    AddPlate(cons, 1, p1);
    StatusType s = 0;
    ConfigInitialise(inst.inst, cons, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);

    const CONFIG_PivotInfo *piv = ConfigPivots(0);
    const CONFIG_AllocInfo *alloc = ConfigAllocations(0);
    ASSERT_NE(piv, nullptr);
    EXPECT_EQ(ConfigNumberPivots(0), 40);
    EXPECT_EQ(piv[10].X, p0.xPiv[10]);
    EXPECT_EQ(piv[10].ParkY, p0.yPark[10]);
    EXPECT_EQ(piv[0].FibreType, 0);   // pivot 1: guide
    EXPECT_EQ(piv[1].FibreType, 1);
    // A pivot out of use keeps its fibre type with GANTRY_TYPE_FLAG added, and its allocation
    // state is CONFIG_BROKEN.
    EXPECT_EQ(piv[2].FibreType, 1 | GANTRY_TYPE_FLAG);
    EXPECT_EQ(alloc[2].State, CONFIG_BROKEN);
    EXPECT_EQ(alloc[1].State, CONFIG_UNALLOCATED);
    EXPECT_EQ(piv[1].AllowAllocChange, 1);
    EXPECT_EQ(piv[1].FibreLength, 129000u);
    // On plate 1, where maxExt is 90000, the fibre length is 89000.
    EXPECT_EQ(ConfigPivots(1)[1].FibreLength, 89000u);
    // Pivot 1 sits at (120000, 0): straight to the right of the centre.
    EXPECT_DOUBLE_EQ(piv[0].Theta, 4.7123889803850005);
    // Theta is 0 for a pivot straight above the centre and 3pi/2 for one straight to the right.
    EXPECT_DOUBLE_EQ(piv[10].Theta, 0.0);  // (0, 120000): straight up
    ConfigClose(&s);
    Delete(cons);
}

TEST(AllocPivots, MalformedConstantsAreRefused)
{
    Reports reports;
    Instrument inst;
    struct Case {
        const char *what;
        void (*damage)(PlateLayout &);
        StatusType status;
        const char *report;
    } cases[] = {
        {"short yPiv", [](PlateLayout &l) { l.yPiv.pop_back(); }, CONFIG__INVAL_SIZE,
         "'yPiv' array in structure field0 of the instrument constants has 156 bytes: expected 160"},
        {"short inUse", [](PlateLayout &l) { l.inUse.resize(3); }, CONFIG__INVAL_SIZE,
         "'inUse' array in structure field0 of the instrument constants has 6 bytes: expected 80"},
        {"short maxExt", [](PlateLayout &l) { l.maxExt.assign(39, 1); }, CONFIG__INVAL_SIZE,
         "'maxExt' array in structure field0 of the instrument constants has 156 bytes: expected 160"},
    };
    for (const Case &c : cases) {
        CaskIdType cons = Struct(0, "constants");
        PlateLayout l = Circle(40);
        c.damage(l);
        AddPlate(cons, 0, l);
        AddPlate(cons, 1, Circle(40));
        StatusType s = 0;
        ConfigInitialise(inst.inst, cons, nullptr, nullptr, &s);
        EXPECT_EQ(s, c.status) << c.what;
        const auto texts = reports.take();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.report) << c.what;
        // After a failed build no engine is current.
        EXPECT_EQ(ConfigCurrent(), nullptr);
        Delete(cons);
    }
}

TEST(AllocAccessItem, DimensionsSizesAndNames)
{
    Reports reports;
    CaskIdType top = Struct(0, "s");
    // 'ok' holds four 4-byte integers, 16 bytes. The size and count passed to ConfigAccessItem
    // must agree with that, for example 5 x 4 = 20 or 4 x 2 = 8 are refused.
    Put(top, "ok", CASK_INT, std::vector<int32_t>{1, 2, 3, 4});
    {
        StatusType s = 0;
        CaskIdType id = 0;
        uint32_t dims[2] = {2, 3};
        // A two-dimensional 2 x 3 item is created in top; its identifier is freed at once, so only
        // the structure keeps the item.
        CaskNew(top, "twod", 0, nullptr, CASK_INT, 2, dims, &id, &s);
        CaskFreeId(id, &s);
    }
    Names(top, "name", {"a", "b", "c"});
    // One access case: item name, element size, requested count (0 takes whatever the item holds),
    // expected status, the count left afterwards and the last error report, if any.
    struct Case {
        const char *item;
        int size, count;
        StatusType status;
        int countAfter;
        const char *report;
    } cases[] = {
        {"ok", 4, 0, 0, 4, nullptr},
        {"ok", 4, 4, 0, 4, nullptr},
        {"ok", 4, 5, CONFIG__INVAL_SIZE, 5, "'ok' array in structure S has 16 bytes: expected 20"},
        {"ok", 2, 4, CONFIG__INVAL_SIZE, 4, "'ok' array in structure S has 16 bytes: expected 8"},
        {"nope", 4, 0, CASK__NOITEM, 0, "Error looking for 'nope' array in structure S"},
        {"twod", 4, 0, CONFIG__INVAL_DIMS, 0,
         "Unexpected size for 'twod' array in structure S: ndim = 2, dim = 2"},
        {"name", 80, 3, 0, 3, nullptr},
        {"name", 80, 4, CONFIG__INVAL_SIZE, 4,
         "Unexpected size for 'name' array in structure S: expected 4, got 3"},
    };
    // Each access must give back the identifier of the item it looked up, whether it succeeds or
    // fails.
    const int32_t ids = CaskLiveIds();
    for (const Case &c : cases) {
        StatusType s = 0;
        int count = c.count;
        void *data = nullptr;
        ConfigAccessItem(top, c.item, c.size, "S", &count, &data, nullptr, &s);
        EXPECT_EQ(s, c.status) << c.item << " " << c.count;
        // A count of 0 is replaced by the item's own count, for example 4 for 'ok'. A wrong size
        // leaves the requested count as it was, and a missing or two-dimensional item leaves 0.
        EXPECT_EQ(count, c.countAfter) << c.item;
        const auto texts = reports.take();
        if (c.report) {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), c.report);
        } else {
            EXPECT_TRUE(texts.empty());
            ASSERT_NE(data, nullptr);
        }
        EXPECT_EQ(CaskLiveIds(), ids) << c.item;  // the item's identifier is released
    }
    Delete(top);
}

// ---------------------------------------------------------------------------
// Method registry.

namespace {

// Counts how often the engine calls the test methods' GlobalInit and ReleaseMem hooks; it lives at
// namespace level because those hooks take no user argument.
struct Registry {
    int globalInits = 0, releases = 0;
};
Registry registry;

void CountInit(CONFIG_MethodInfo *) { ++registry.globalInits; }
void CountRelease(CONFIG_MethodInfo *) { ++registry.releases; }

CONFIG_MethodDetails Method(const char *name, int version = CONFIG_METHOD_VERSION)
{
    CONFIG_MethodDetails d{};
    d.Version = version;
    d.RoutineCount = 10;
    // snprintf cuts the name to fit d.Name and always ends it with a terminator.
    snprintf(d.Name, sizeof d.Name, "%s", name);
    d.GlobalInit = CountInit;
    d.ReleaseMem = CountRelease;
    return d;
}

}  // namespace

TEST(AllocMethods, RegisterSelectNameAndLimits)
{
    Reports reports;
    // The counters are global, so they are reset before the engine is built.
    registry = Registry();
    {
        Engine e;
        StatusType s = 0;
        int index = -1;
        // The built-in methods come first, the default one in slot 0.
        const int builtIns = static_cast<int>(ConfigBuiltInMethodCount);
        // At least three free slots are needed: one each for first and second, and the rest are
        // filled below.
        ASSERT_LE(builtIns, CONFIG_MAX_METHODS - 3);
        char builtIn[CONFIG_METHOD_NAME_LEN];
        ConfigGetMethodName(0, sizeof builtIn, builtIn, &s);
        EXPECT_STREQ(builtIn, "Quenda Default Scheme");
        CONFIG_MethodDetails first = Method("first"), second = Method("second");
        // Registering with 1 selects the method; it takes the first slot after the built-in ones.
        ConfigRegisterMethod(&first, 1, &index, &s);
        EXPECT_EQ(index, builtIns);
        ConfigRegisterMethod(&second, 0, &index, &s);  // not enabled: first stays current
        EXPECT_EQ(index, builtIns + 1);
        // GlobalInit runs at registration even for a method that is not selected.
        EXPECT_EQ(registry.globalInits, 2);
        EXPECT_EQ(ConfigNumberParameters(), 4);  // first's (none), not second's
        // A method with Version 1 is refused with CONFIG__MTHVER.
        CONFIG_MethodDetails old = Method("old", 1);
        ConfigRegisterMethod(&old, 1, &index, &s);
        EXPECT_EQ(s, CONFIG__MTHVER);
        s = 0;
        // Fills every remaining slot; the next registration fails with CONFIG__MAXMTHS.
        for (int i = builtIns + 2; i < CONFIG_MAX_METHODS; ++i) ConfigRegisterMethod(&first, 1, &index, &s);
        EXPECT_EQ(s, 0);
        ConfigRegisterMethod(&first, 1, &index, &s);
        EXPECT_EQ(s, CONFIG__MAXMTHS);
        EXPECT_TRUE(reports.take().empty());  // both without a report
        s = 0;
        unsigned n = 0;
        ConfigNumMethods(&n, &s);
        EXPECT_EQ(n, 5u);
        char name[4];
        // A 4-byte buffer holds "sec" and its terminator, so the name "second" is cut to fit.
        ConfigGetMethodName(builtIns + 1, sizeof name, name, &s);
        EXPECT_STREQ(name, "sec");
        // With 5 methods, index 5 is one past the last and is refused, as is -1.
        ConfigSelectMethod(5, &s);
        EXPECT_EQ(s, CONFIG__INVMTH);
        s = 0;
        ConfigGetMethodName(-1, sizeof name, name, &s);
        EXPECT_EQ(s, CONFIG__INVMTH);
    }
    // Every test method's memory at close.
    EXPECT_EQ(registry.releases, CONFIG_MAX_METHODS - static_cast<int>(ConfigBuiltInMethodCount));
}

// The engine as an instrument selection keeps it: built aside into a state,
// switched in, shared by copies and released with the last of them.
TEST(AllocState, BuiltAsideSwitchedInAndReleasedWithTheLastCopy)
{
    Reports reports;
    Instrument inst;
    CaskIdType cons = Constants(40);
    StatusType s = 0;
    ConfigEngineState state;
    ConfigSetImportFile(&state, "/tmp/field.imp");
    // Building into a state leaves the current engine alone. The state records the instrument, the
    // constants, the instrument's own limits, the margins and the import file.
    ConfigInitialise(&state, inst.inst, cons, nullptr, nullptr, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(ConfigCurrent(), nullptr);  // not yet in force
    EXPECT_EQ(state.instrument, inst.inst);
    EXPECT_EQ(state.constants, cons);
    EXPECT_EQ(state.PositionerButClear, 100);
    EXPECT_EQ(state.ButClear, 115);
    EXPECT_EQ(state.FibClear, 69);
    EXPECT_NEAR(state.MaxPivAng, Margins.piv, 1e-12);
    EXPECT_DOUBLE_EQ(state.PositionerMaxFibAng, 0.2);
    EXPECT_EQ(state.importFile, "/tmp/field.imp");
    ExpectLimits(inst.inst, Positioner);

    // core is shared; making the state current puts its engine in force.
    ConfigMakeCurrent(&state);
    EXPECT_EQ(ConfigCurrent(), state.core.get());
    EXPECT_EQ(ConfigNumberPivots(0), 40);

    // A failed build leaves the state as it was.
    ConfigEngineState failed = state;
    CaskIdType onePlate = Constants(40, 1);
    ConfigInitialise(&failed, inst.inst, onePlate, nullptr, nullptr, &s);
    EXPECT_NE(s, 0);
    EXPECT_EQ(failed.core, state.core);
    EXPECT_EQ(failed.constants, cons);
    Delete(onePlate);

    // Closing gives up a state a selection holds without releasing it.
    s = 0;
    // ConfigClose only drops the current engine; the state still holds its core, so it can be made
    // current again.
    ConfigClose(&s);
    EXPECT_EQ(ConfigCurrent(), nullptr);
    ConfigMakeCurrent(&state);
    EXPECT_EQ(ConfigNumberPivots(0), 40);  // still there

    // The engine lives while a copy does.
    failed = ConfigEngineState();
    EXPECT_EQ(ConfigCurrent(), state.core.get());
    state = ConfigEngineState();
    EXPECT_EQ(ConfigCurrent(), nullptr);
    Delete(cons);

    EXPECT_EQ(ConfigRandomSeed(), 50);
    ConfigSetRandomSeed(12345);
    EXPECT_EQ(ConfigRandomSeed(), 12345);
    // A seed of 0 brings back the default of 50.
    ConfigSetRandomSeed(0);
    EXPECT_EQ(ConfigRandomSeed(), 50);
}
