// The Kestrel instrument objects: the values each variant reports, the
// start-up rows, the clearances reaching the collision geometry through the
// interface layer, and the button drawing.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gantry/gantry.h"
#include "instruments/kestrel/kestrel.h"
#include "kestrel_test_util.h"

namespace {

const double Pi = 3.14159265358979323846;

using Instrument = KestrelTestInstrument;

struct VariantCase {
    KestrelVariantType variant;
    const char *name;
    unsigned fields, pivots;
    std::vector<std::string> specNames;
};

const VariantCase Variants[] = {
    {KESTREL_VARIANT_400, "Kestrel", 2, 400, {"Guide", "Spect 1", "Spect 2"}},
    {KESTREL_VARIANT_404, "Kestrel-old-404", 2, 404, {"Guide", "Spect 1", "Spect 2"}},
    {KESTREL_VARIANT_PETREL, "Kestrel-Petrel", 3, 400, {"Guide", "Petrel"}},
};

TEST(KestrelInstrument, EachVariantReportsItsOwnValues)
{
    for (const VariantCase &c : Variants) {
        Instrument k(c.variant);
        ASSERT_NE(k.inst, nullptr) << c.name;
        EXPECT_STREQ(GantryGetInstName(k.inst), c.name);
        EXPECT_STREQ(GantryGetTelescope(k.inst), "Cirrus");
        EXPECT_EQ(GantryGetNumFields(k.inst), c.fields) << c.name;
        EXPECT_EQ(GantryGetNumPivots(k.inst), c.pivots) << c.name;

        StatusType s = 0;
        unsigned numSpec = 0;
        const char *const *names = nullptr;
        GantryConSpecInfo(k.inst, &numSpec, &names, &s);
        ASSERT_EQ(s, 0) << c.name;
        ASSERT_EQ(numSpec, c.specNames.size()) << c.name;
        for (unsigned i = 0; i < numSpec; ++i) EXPECT_EQ(names[i], c.specNames[i]) << c.name;

        // The limits shared by all three.
        EXPECT_EQ(GantryGetButClear(k.inst), 400u);
        EXPECT_EQ(GantryGetFibClear(k.inst), 400u);
        EXPECT_EQ(GantryGetFidClear(k.inst), 1000u);
        EXPECT_EQ(GantryGetFieldRadius(k.inst), 253000u);
        EXPECT_EQ(GantryGetFieldRadiusIncPark(k.inst), 285000u);
        EXPECT_EQ(GantryGetMaxExtension(k.inst), 283000u);
        EXPECT_EQ(GantryGetMaxButSize(k.inst), 400u + 400u + 9700u);
        EXPECT_DOUBLE_EQ(GantryGetMaxPivAng(k.inst), 0.25);
        EXPECT_DOUBLE_EQ(GantryGetMaxFibAng(k.inst), 0.189);
        EXPECT_EQ(GantryGetFibAngVar(k.inst), 1);
        EXPECT_EQ(GantryGetNumFiducials(k.inst), 21u);
        EXPECT_EQ(GantryParkMayCollide(k.inst), 0);
    }
}

// The variants' own pivot-type rules are in their slots: fibre 100 is a
// guide fibre of "Kestrel" but not of the 404 layout, fibre 50 one of
// Petrel's.
TEST(KestrelInstrument, PivotTypeRulesFollowTheVariant)
{
    struct Case {
        KestrelVariantType variant;
        unsigned pivot, spec;
    } cases[] = {{KESTREL_VARIANT_400, 100, 0},    {KESTREL_VARIANT_400, 10, 2},
                 {KESTREL_VARIANT_404, 100, 1},    {KESTREL_VARIANT_404, 101, 0},
                 {KESTREL_VARIANT_PETREL, 50, 0},  {KESTREL_VARIANT_PETREL, 100, 0},
                 {KESTREL_VARIANT_PETREL, 10, 1}};
    for (const Case &c : cases) {
        Instrument k(c.variant);
        StatusType s = 0;
        unsigned spec = 99;
        const char *name = nullptr;
        GantryConWhichSpec(k.inst, 0, 0, c.pivot, &spec, &name, &s);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(spec, c.spec) << GantryGetInstName(k.inst) << " pivot " << c.pivot;
    }
}

// Each Kestrel row's init routine builds its variant, under the row's name
// and with the Kestrel rules (Petrel its own).
TEST(KestrelInstrument, StartUpRowsBuildTheirInstruments)
{
    int kestrelRows = 0;
    for (const InstrumentEntry &row : InstrumentRows()) {
        const InstrumentRecord &rec = *row.record;
        if (std::strncmp(rec.name, "Kestrel", 7) != 0) continue;
        ++kestrelRows;
        ASSERT_NE(rec.init, nullptr) << rec.name;
        GantryType inst = rec.init();
        ASSERT_NE(inst, nullptr) << rec.name;
        EXPECT_STREQ(GantryGetInstName(inst), rec.name);
        EXPECT_EQ(GantryGetTypeRules(inst), std::strcmp(rec.name, "Kestrel-Petrel") == 0
                                                ? GANTRY_RULES_PETREL
                                                : GANTRY_RULES_KESTREL);
        GantryFree(inst);
    }
    EXPECT_EQ(kestrelRows, 3);
}

// The clearances the engine sets on the instrument reach the geometry: two
// buttons side by side touch closer than 2000 + ButtonClear, a button beside
// a parallel fibre closer than 1000 + FibreClear + 112.5, a mark closer than
// 1000 + FidClear + 100 to the body's side.
TEST(KestrelInstrument, ClearancesReachTheGeometry)
{
    Instrument k(KESTREL_VARIANT_400);
    const double along = -1.57079632675;  // button axis along +x
    struct Step {
        uint32_t clear;
    } steps[] = {{400}, {460}, {1500}};
    for (const Step &st : steps) {
        GantrySetButClear(k.inst, st.clear);
        GantrySetFibClear(k.inst, st.clear);
        GantrySetFidClear(k.inst, st.clear);
        double bb = 2000.0 + st.clear;
        EXPECT_EQ(GantryColButBut(k.inst, 0, 0, 0, bb - 0.01, 0, 0), 1) << st.clear;
        EXPECT_EQ(GantryColButBut(k.inst, 0, 0, 0, bb, 0, 0), 0) << st.clear;
        double bf = 1000.0 + st.clear + 112.5;
        EXPECT_EQ(GantryColButFib(k.inst, 20000, -(bf - 0.01), along, 0, 0, 100000, 0), 1);
        EXPECT_EQ(GantryColButFib(k.inst, 20000, -bf, along, 0, 0, 100000, 0), 0);
        // The fibre segment is far from the mark; the button decides.
        int32_t fm = 1000 + int32_t(st.clear) + 100;
        EXPECT_EQ(GantryColFiducial(k.inst, 0, 0, 0.0, 0, 9100, 0, 40000, fm, 3000), 1);
        EXPECT_EQ(GantryColFiducial(k.inst, 0, 0, 0.0, 0, 9100, 0, 40000, fm + 1, 3000), 0);
    }
    EXPECT_EQ(GantryColInvPos(k.inst, 0, 0, 0, 0.0), 0);
    EXPECT_EQ(GantryColInvPos(k.inst, 1, 250000, 0, 1.0), 0);

    double vx, vy;
    GantryGetVirtPiv(k.inst, 100, 200, Pi / 2, &vx, &vy);
    EXPECT_NEAR(vx, 100 - 9100, 1e-9);
    EXPECT_NEAR(vy, 200, 1e-9);
}

// ---------------------------------------------------------------------------
// Drawing.  The display: 1 pixel per 100 microns at zoom 1, origin at pixel
// (400, 400), y upwards on the plate and downwards on the display.

int DisplayX(void *, double microns, double zoom)
{
    return int(std::lround(microns * zoom / 100.0)) + 400;
}
int DisplayY(void *, double microns, double zoom)
{
    return 400 - int(std::lround(microns * zoom / 100.0));
}
int Extreme(void *, double, double) { return INT_MIN; }

struct Drawing {
    StatusType status = 0;
    double fibX = 0, fibY = 0;
    char graphic1[500] = "", graphic2[500] = "";
    std::vector<double> coords;
};

Drawing Draw(double x, double y, double theta, unsigned len = 500,
             GantryCvtRoutineType cvt = DisplayX)
{
    Instrument k(KESTREL_VARIANT_400);
    Drawing d;
    GantryDrawButFib(k.inst, 0.5, 1.0, cvt, cvt == DisplayX ? DisplayY : cvt, nullptr, x, y,
                     theta, 1, len, &d.fibX, &d.fibY, d.graphic1, d.graphic2, &d.status);
    const char *p = d.graphic1;
    if (std::strncmp(p, "polygon ", 8) == 0) {
        p += 8;
        double v;
        int n = 0;
        while (std::sscanf(p, "%lf%n", &v, &n) == 1) {
            d.coords.push_back(v);
            p += n;
        }
    }
    return d;
}

TEST(KestrelDrawing, AButtonAtAngleZeroIsSymmetricAboutItsAxis)
{
    Drawing d = Draw(10000, -20000, 0.0);
    ASSERT_EQ(d.status, 0);
    ASSERT_EQ(d.coords.size(), 24u) << d.graphic1;
    EXPECT_STREQ(d.graphic2, "");
    const double cx = DisplayX(nullptr, 10000, 1.0);
    for (int i = 0; i < 6; ++i) {
        int j = 11 - i;
        EXPECT_DOUBLE_EQ(d.coords[2 * i] + d.coords[2 * j], 2 * cx) << i;
        EXPECT_DOUBLE_EQ(d.coords[2 * i + 1], d.coords[2 * j + 1]) << i;
    }
    // The fibre is drawn from the display point of the tail end, 9100
    // microns up the axis: the virtual pivot.
    EXPECT_DOUBLE_EQ(d.fibX, cx);
    EXPECT_DOUBLE_EQ(d.fibY, DisplayY(nullptr, -20000 + 9100, 1.0));
    // The head is the part below the reference point, 1200 microns wide.
    EXPECT_DOUBLE_EQ(d.coords[0], DisplayX(nullptr, 10000 - 600, 1.0));
    EXPECT_DOUBLE_EQ(d.coords[1], DisplayY(nullptr, -20000 - 600, 1.0));
}

// Every corner of the drawn outline, round the polygon: head 1200 wide
// from -600 to 1100, body 2000 wide to 5100, tail 600 wide to the fibre end.
TEST(KestrelDrawing, TheOutlineHasEveryCornerOfHeadBodyAndTail)
{
    const double corners[12][2] = {
        {-600, -600}, {-600, 1100}, {-1000, 1100}, {-1000, 5100}, {-300, 5100}, {-300, 9100},
        {300, 9100},  {300, 5100},  {1000, 5100},  {1000, 1100},  {600, 1100},  {600, -600}};
    Drawing d = Draw(10000, -20000, 0.0);
    ASSERT_EQ(d.coords.size(), 24u) << d.graphic1;
    for (int i = 0; i < 12; ++i) {
        EXPECT_DOUBLE_EQ(d.coords[2 * i], DisplayX(nullptr, 10000 + corners[i][0], 1.0)) << i;
        EXPECT_DOUBLE_EQ(d.coords[2 * i + 1], DisplayY(nullptr, -20000 + corners[i][1], 1.0))
            << i;
    }
}

TEST(KestrelDrawing, TheFibreEndFollowsTheButtonAngle)
{
    for (double t : {Pi / 2, 1.0, -2.5, Pi}) {
        Drawing d = Draw(50000, 30000, t);
        ASSERT_EQ(d.status, 0);
        EXPECT_NEAR(d.fibX, DisplayX(nullptr, 50000 - 9100 * std::sin(t), 1.0), 1.0) << t;
        EXPECT_NEAR(d.fibY, DisplayY(nullptr, 30000 + 9100 * std::cos(t), 1.0), 1.0) << t;
    }
}

// The text must leave a spare character: length + 1 characters of room is
// refused, length + 2 is enough.
TEST(KestrelDrawing, TextMustFitTheCallersBuffer)
{
    Drawing full = Draw(1000, 2000, 0.3);
    ASSERT_EQ(full.status, 0);
    unsigned len = unsigned(std::strlen(full.graphic1));

    Drawing tight = Draw(1000, 2000, 0.3, len + 1);
    EXPECT_EQ(tight.status, KESTRELXY__SPRINTF);
    EXPECT_STREQ(tight.graphic1, "");

    Drawing enough = Draw(1000, 2000, 0.3, len + 2);
    EXPECT_EQ(enough.status, 0);
    EXPECT_STREQ(enough.graphic1, full.graphic1);

    // Called directly, a refused drawing leaves an empty text behind too.
    char buf[40];
    std::strcpy(buf, "stale text");
    StatusType s = 0;
    double fx, fy;
    KestrelDrawButFib(nullptr, 0.5, 1.0, DisplayX, DisplayY, nullptr, 0, 0, 0, 1, sizeof buf, &fx,
                      &fy, buf, nullptr, &s);
    EXPECT_EQ(s, KESTRELXY__SPRINTF);
    EXPECT_STREQ(buf, "");
    // No room at all: nothing is written.
    s = 0;
    std::strcpy(buf, "kept");
    KestrelDrawButFib(nullptr, 0.5, 1.0, DisplayX, DisplayY, nullptr, 0, 0, 0, 1, 0, &fx, &fy,
                      buf, nullptr, &s);
    EXPECT_EQ(s, KESTRELXY__SPRINTF);
    EXPECT_STREQ(buf, "kept");
}

TEST(KestrelDrawing, ExtremeDisplayValuesStillFitTheUsualBuffer)
{
    Drawing d = Draw(0, 0, 0, 500, Extreme);
    EXPECT_EQ(d.status, 0);
    EXPECT_EQ(d.coords.size(), 24u);
    EXPECT_DOUBLE_EQ(d.coords[23], double(INT_MIN));
}

TEST(KestrelDrawing, DoesNothingWhenStatusIsSet)
{
    char buf[500] = "kept";
    StatusType s = KESTRELXY__ILLRA;
    double fx = -1, fy = -1;
    KestrelDrawButFib(nullptr, 0.5, 1.0, DisplayX, DisplayY, nullptr, 0, 0, 0, 1, sizeof buf, &fx,
                      &fy, buf, nullptr, &s);
    EXPECT_EQ(s, KESTRELXY__ILLRA);
    EXPECT_STREQ(buf, "kept");
    EXPECT_EQ(fx, -1);
}

}  // namespace
