// Telescope model access through the instrument: opening, forwarding of
// the conversions, parameters and release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gantry_test_instrument.h"

using namespace gantry_test;

namespace {

// A model record of the tests' own: the header, then its data.  The plate
// scale is 1000 microns per radian times (field + 1).
struct TestModel {
    // The header is the first member, so the GantryModelType pointer given to the layer is also
    // the TestModel's address, which the routines below cast back.
    GantryModelType header;
    double scale;
    double cvtMjd;
    double firstParam;
};

// Set per test and reset in SetUp, because TestAccess takes no per-instrument state.
int AccessMode = 0;  // 0 succeed, 1 fail with a status, 2 succeed without a model
// Counts TestFree calls, so a test can tell whether the instrument's Free routine or the layer
// released a record.
int FreeCalls = 0;

// Mode 1 fails with CASK__FOPEN. Mode 2 returns with no model and no status, which the layer is
// expected to turn into GANTRY__MODELINITERR. Otherwise a zeroed record is allocated and returned
// through its header.
void TestAccess(void *, const char *dirOverride, const char *, GantryRptRoutineType rpt,
                void *rptArg, unsigned field, GantryModelType **model, StatusType *status)
{
    if (AccessMode == 1) {
        *status = CASK__FOPEN;
        return;
    }
    if (AccessMode == 2) return;
    auto *m = static_cast<TestModel *>(calloc(1, sizeof(TestModel)));
    // Field 1 gives a scale of 2000, which the conversion checks rely on.
    m->scale = 1000.0 * (field + 1);
    // The report callback receives the directory override, so a test can see it was passed
    // through.
    if (rpt) rpt(rptArg, dirOverride, status);
    *model = &m->header;
}

// Counts and releases with free, matching the calloc in TestAccess.
void TestFree(GantryModelType *model, StatusType *)
{
    ++FreeCalls;
    free(model);
}

// Records the date and the first parameter, or -1 when the parameter array is null, so tests can
// see what the layer forwarded.
void TestCvtInit(GantryModelType *model, double mjd, double, double, double, double, double,
                 double, const double *params, StatusType *)
{
    auto *m = reinterpret_cast<TestModel *>(model);
    m->cvtMjd = mjd;
    m->firstParam = params ? params[0] : -1;
}

// A linear projection: for ra - cra = 0.01 at scale 2000, x is 20.
void TestRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec, double,
               double *x, double *y, StatusType *)
{
    auto *m = reinterpret_cast<TestModel *>(model);
    *x = (ra - cra) * m->scale;
    *y = (dec - cdec) * m->scale;
}

// The exact inverse of TestRd2Xy, so a round trip returns the starting coordinates.
void TestXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y, double,
               double *ra, double *dec, StatusType *)
{
    auto *m = reinterpret_cast<TestModel *>(model);
    *ra = cra + x / m->scale;
    *dec = cdec + y / m->scale;
}

// Negating x is its own inverse, so the same routine serves as both Xy2Pos and Pos2Xy: 10 becomes
// -10 and back to 10.
void TestXy2Pos(GantryModelType *, double x, double y, double *xp, double *yp, StatusType *)
{
    *xp = -x;
    *yp = y;
}

// Returns fixed or pass-through values so the forwarding of all five outputs can be checked.
void TestQuick(GantryModelType *, double ra, double dec, double *aob, double *zob, double *hob,
               double *dob, double *rob, StatusType *)
{
    *aob = ra;
    *zob = dec;
    *hob = 1;
    *dob = 2;
    *rob = 3;
}

// Stores the reported file name in the std::string passed as arg.
void Report(void *arg, const char *file, StatusType *) { *static_cast<std::string *>(arg) = file; }

class GantryModel : public ::testing::Test {
protected:
    // Builds three instruments. inst has model routines without Free, withFree has the same
    // routines plus TestFree, and without has none. The tables live in an inner block, so later
    // reads show that GantryInit copied the names, descriptions and defaults.
    void SetUp() override
    {
        AccessMode = 0;
        FreeCalls = 0;
        // Tables on a stack frame that ends before they are used.
        {
            char name0[] = "MA", name1[] = "ZGT";
            const char *names[] = {name0, name1};
            // The null second description is expected back as an empty string.
            const char *descrs[] = {"Azimuth misalignment - MA", nullptr};
            const double defaults[] = {24.71, 0.0};
            GantryModelRoutinesType m{};
            m.Access = TestAccess;
            m.Free = nullptr;
            m.CvtInit = TestCvtInit;
            m.Rd2Xy = TestRd2Xy;
            m.Xy2Pos = TestXy2Pos;
            m.Xy2Rd = TestXy2Rd;
            m.Pos2Xy = TestXy2Pos;
            m.QuickAppToObs = TestQuick;
            m.NumParams = 2;
            m.ParamNames = names;
            m.ParamDescrs = descrs;
            m.ParamDefaults = defaults;
            GantryCollisionChecksType r = Routines();
            GantryInstParamsType p = Params("Kestrel");
            GantryType raw = nullptr;
            ASSERT_EQ(GantryInit(&calls, 1, &r, &p, &m, &raw), 1);
            inst.reset(raw);
            // Changing m after the first GantryInit must not affect inst; only withFree is built
            // with TestFree.
            m.Free = TestFree;
            ASSERT_EQ(GantryInit(&calls, 1, &r, &p, &m, &raw), 1);
            withFree.reset(raw);
        }
        without = Make("Merlin", &calls);
    }

    Calls calls;
    InstrumentPtr inst, withFree, without;
};

TEST_F(GantryModel, AccessFailures)
{
    // model starts non-null so the null expected below shows the layer writing null on failure.
    GantryModelType *model = reinterpret_cast<GantryModelType *>(&calls);
    StatusType status = 0;
    // An instrument built without model routines answers GANTRY__NOMODEL.
    GantryModelAccess(without.get(), "/d", nullptr, nullptr, nullptr, 0, &model, &status);
    EXPECT_EQ(status, GANTRY__NOMODEL);
    EXPECT_EQ(model, nullptr);

    struct {
        int mode;
        StatusType want;
    } cases[] = {{1, CASK__FOPEN}, {2, GANTRY__MODELINITERR}};
    for (auto &c : cases) {
        AccessMode = c.mode;
        status = 0;
        model = reinterpret_cast<GantryModelType *>(&calls);
        GantryModelAccess(inst.get(), "/d", nullptr, nullptr, nullptr, 0, &model, &status);
        EXPECT_EQ(status, c.want);
        EXPECT_EQ(model, nullptr);
    }

    // A status already set: nothing is opened, the output is left alone.
    AccessMode = 0;
    // model is still null from the last loop case; it stays null, and TestAccess is not run.
    status = CASK__NOMEM;
    GantryModelAccess(inst.get(), "/d", nullptr, nullptr, nullptr, 0, &model, &status);
    EXPECT_EQ(status, CASK__NOMEM);
    EXPECT_EQ(model, nullptr);
}

TEST_F(GantryModel, OpenedModelCarriesTheInstrumentTables)
{
    GantryModelType *model = nullptr;
    std::string reported;
    StatusType status = 0;
    // Field 1 selects the 2000-per-radian scale; the Report callback captures the directory
    // "/cfg".
    GantryModelAccess(inst.get(), "/cfg", nullptr, Report, &reported, 1, &model, &status);
    ASSERT_EQ(status, 0);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(reported, "/cfg");
    // The model reports the telescope name from the instrument parameters.
    EXPECT_STREQ(GantryModelGetTelescope(model), "Bench");

    unsigned n = 0;
    const char *const *names = nullptr, *const *descrs = nullptr;
    const double *defaults = nullptr;
    GantryModelParams(model, &n, &names, &descrs, &defaults, &status);
    ASSERT_EQ(n, 2u);
    EXPECT_STREQ(names[0], "MA");
    EXPECT_STREQ(names[1], "ZGT");
    EXPECT_STREQ(descrs[0], "Azimuth misalignment - MA");
    EXPECT_STREQ(descrs[1], "");
    EXPECT_DOUBLE_EQ(defaults[0], 24.71);

    double params[2] = {3.5, 0};
    GantryModelCvtInit(model, 51544.5, 0.1, 285, 900, 0.5, 0.6, 0.6, params, &status);
    EXPECT_DOUBLE_EQ(reinterpret_cast<TestModel *>(model)->cvtMjd, 51544.5);
    EXPECT_DOUBLE_EQ(reinterpret_cast<TestModel *>(model)->firstParam, 3.5);

    double x = 0, y = 0, ra = 0, dec = 0, xp = 0, yp = 0;
    GantryModelRd2Xy(model, 1.0, 0.5, 1.01, 0.49, 51544.5, &x, &y, &status);
    // (1.01 - 1.0) * 2000 = 20.
    EXPECT_NEAR(x, 20.0, 1e-9);  // plate 1: 2000 microns per radian
    GantryModelXy2Rd(model, 1.0, 0.5, x, y, 51544.5, &ra, &dec, &status);
    EXPECT_DOUBLE_EQ(ra, 1.01);
    EXPECT_DOUBLE_EQ(dec, 0.49);
    GantryModelXy2Pos(model, 10, 20, &xp, &yp, &status);
    EXPECT_EQ(xp, -10);
    GantryModelPos2Xy(model, xp, yp, &x, &y, &status);
    EXPECT_EQ(x, 10);
    double a, z, h, d, r;
    GantryModelQuickAppToObs(model, 0.3, 0.4, &a, &z, &h, &d, &r, &status);
    EXPECT_EQ(a, 0.3);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(status, 0);

    // A status already set: outputs untouched.
    status = CASK__NOMEM;
    // Both outputs are preset to -1 so that any write by either conversion would show.
    x = y = -1;
    GantryModelRd2Xy(model, 1.0, 0.5, 1.02, 0.49, 51544.5, &x, &y, &status);
    GantryModelXy2Pos(model, 10, 20, &x, &y, &status);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(status, CASK__NOMEM);

    // No Free routine: the record itself is released (leak checkers see it).
    status = 0;
    // inst has no Free routine, so the layer is expected to release the record and leave status 0.
    GantryModelFree(model, &status);
    EXPECT_EQ(status, 0);
}

TEST_F(GantryModel, FreeRoutineIsUsedWhenGiven)
{
    GantryModelType *model = nullptr;
    StatusType status = 0;
    // A null directory override is accepted.
    GantryModelAccess(withFree.get(), nullptr, nullptr, nullptr, nullptr, 0, &model, &status);
    ASSERT_EQ(status, 0);
    GantryModelFree(model, &status);
    EXPECT_EQ(FreeCalls, 1);
    // A null model does not reach the Free routine.
    GantryModelFree(nullptr, &status);
    EXPECT_EQ(FreeCalls, 1);
    EXPECT_EQ(status, 0);
}

TEST_F(GantryModel, MissingConversionIsRefused)
{
    // A zeroed header has no conversion routines, so the call is refused with GANTRY__NOMODEL and
    // the outputs keep their preset values.
    GantryModelType header{};  // a model whose instrument left the slots empty
    double x = -1, y = -1;
    StatusType status = 0;
    GantryModelRd2Xy(&header, 0, 0, 0, 0, 0, &x, &y, &status);
    EXPECT_EQ(status, GANTRY__NOMODEL);
    EXPECT_EQ(x, -1);
}

}  // namespace
