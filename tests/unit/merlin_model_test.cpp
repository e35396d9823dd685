// The Merlin telescope and plate model: the record and its positioner
// mirror, the mount rotation (the site latitude alone with MA = ME = 0),
// the sky <-> plate conversions about the field centre, the range checks
// with a later failure overwriting an earlier one, the zenith limit, and
// the routines table's parameters.
#include "instruments/merlin/merlin_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "astro/sla.h"
#include "instruments/merlin/merlin.h"

namespace {

const double Pi = 3.141592653589793238462643;
const double D2R = Pi / 180.0;
const double AS2R = Pi / 648000.0;
const double NaN = std::nan("");

// The bundled sample's centre at its meridian transit from Stratus.
const double CRA = (20 + 10 / 60.0) * 15 * D2R;
const double CDEC = -55 * D2R;
const double MJD = 61601.6117;  // 2027-07-15 14:40 UT

class MerlinModel : public ::testing::Test {
protected:
    GantryModelType *model = nullptr;

    void SetUp() override
    {
        StatusType s = 0;
        MerlinposTransAccess(nullptr, nullptr, nullptr, nullptr, nullptr, 1, &model, &s);
        ASSERT_EQ(s, 0);
        ASSERT_NE(model, nullptr);
    }
    void TearDown() override
    {
        StatusType s = 0;
        MerlinposFree(model, &s);
    }
    MerlinModelType &record() { return *reinterpret_cast<MerlinModelType *>(model); }
    void prepare(double ma = 0.0, double me = 0.0, double mjd = MJD, double obsWave = 0.5)
    {
        const double params[4] = {ma, me, 35.0, -12.0};
        StatusType s = 0;
        MerlinposCvtInit(model, mjd, 0.2, 283.0, 890.0, 0.4, 0.5, obsWave, params, &s);
        ASSERT_EQ(s, 0);
    }
    StatusType toPlate(double cra, double cdec, double ra, double dec, double *x, double *y,
                       double mjd = MJD)
    {
        StatusType s = 0;
        MerlinposRd2Xy(model, cra, cdec, ra, dec, mjd, x, y, &s);
        return s;
    }
};

TEST_F(MerlinModel, PositionerIsThePlateMirroredInX)
{
    const double *c = record().linpars.coeffs, *inv = record().linpars.invCoeffs;
    const double mirror[6] = {0, -1, 0, 0, 0, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(c[i], mirror[i]) << i;
        EXPECT_EQ(inv[i] + 0.0, mirror[i]) << i;  // + 0.0: -0 is 0
    }
    StatusType s = 0;
    double xp = 0, yp = 0, x = 0, y = 0;
    MerlinposXy2Pos(model, 12345.5, -6789.25, &xp, &yp, &s);
    EXPECT_EQ(xp, -12345.5);
    EXPECT_EQ(yp, -6789.25);
    MerlinposPos2Xy(model, xp, yp, &x, &y, &s);
    EXPECT_EQ(x, 12345.5);
    EXPECT_EQ(y, -6789.25);
    EXPECT_EQ(s, 0);
}

TEST_F(MerlinModel, MountRotationWithoutMisalignmentIsTheLatitudeAlone)
{
    char name[40];
    double w = 0, phi = 0, h = 0;
    slaObs(0, "Stratus", name, &w, &phi, &h);
    prepare(0.0, 0.0, MJD);
    double first[3][3];
    std::memcpy(first, record().xypars.rot, sizeof first);
    // Another date and wavelength: the same rotation, about y by phi - pi/2.
    prepare(0.0, 0.0, MJD + 0.3, 0.8);
    const double a = phi - Pi / 2;
    const double expect[3][3] = {
        {std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(record().xypars.rot[i][j], first[i][j]);
            EXPECT_NEAR(record().xypars.rot[i][j], expect[i][j], 1e-15) << i << j;
        }
    // The zenith is the pole's latitude above the equator: HA 0, Dec phi.
    double v[3], m[3], ha = 1, dec = 0;
    slaDcs2c(0.0, Pi / 2, v);
    slaDmxv(record().xypars.rot, v, m);
    slaDcc2s(m, &ha, &dec);
    EXPECT_NEAR(ha, 0.0, 1e-12);
    EXPECT_NEAR(dec, phi, 1e-12);
    // MA and ME (arcseconds) tilt it; it stays a rotation.
    double r[3][3];
    merlinMountRotation(phi, 30.0, -20.0, r);
    EXPECT_NEAR(r[1][1], std::cos(30 * AS2R), 1e-15);
    EXPECT_NEAR(r[0][0], std::cos(a + 20 * AS2R), 1e-15);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k) dot += r[i][k] * r[j][k];
            EXPECT_NEAR(dot, i == j ? 1.0 : 0.0, 1e-15);
        }
}

TEST_F(MerlinModel, FieldCentreIsThePlateCentreAndTargetsComeBack)
{
    prepare(12.0, -7.0, MJD, 0.5);  // both wavelengths 0.5: no chromatic shift
    double x = 1, y = 1;
    ASSERT_EQ(toPlate(CRA, CDEC, CRA, CDEC, &x, &y), 0);
    EXPECT_NEAR(x, 0.0, 1e-6);
    EXPECT_NEAR(y, 0.0, 1e-6);
    for (double angle : {0.0, 1.0, 2.5, 4.0}) {
        const double off = 2.5 * D2R;
        double ra = 0, dec = 0;
        slaDtp2s(std::tan(off) * std::sin(angle), std::tan(off) * std::cos(angle), CRA, CDEC, &ra,
                 &dec);
        ASSERT_EQ(toPlate(CRA, CDEC, ra, dec, &x, &y), 0) << angle;
        // 2.5 degrees at 3072300 microns a radian.
        EXPECT_NEAR(std::hypot(x, y), off * MERLIN_PLATE_SCALE, 300) << angle;
        double ra2 = 0, dec2 = 0;
        StatusType s = 0;
        MerlinposXy2Rd(model, CRA, CDEC, x, y, MJD, &ra2, &dec2, &s);
        ASSERT_EQ(s, 0);
        EXPECT_NEAR((ra2 - ra) * std::cos(dec) / AS2R, 0.0, 0.01) << angle;
        EXPECT_NEAR((dec2 - dec) / AS2R, 0.0, 0.01) << angle;
    }
    // North and south of the centre land on opposite sides of the plate.
    double xn = 0, yn = 0, xs = 0, ys = 0;
    toPlate(CRA, CDEC, CRA, CDEC + D2R, &xn, &yn);
    toPlate(CRA, CDEC, CRA, CDEC - D2R, &xs, &ys);
    EXPECT_LT(xn * xs + yn * ys, 0.0);
    // The quick observed place is the observation wavelength's.
    double aob, zob, hob, dob, rob;
    StatusType s = 0;
    MerlinposQuickAppToObs(model, CRA, CDEC, &aob, &zob, &hob, &dob, &rob, &s);
    EXPECT_EQ(s, 0);
    EXPECT_NEAR(std::remainder(hob, 2 * Pi), 0.0, 0.03);  // near its meridian transit
}

TEST_F(MerlinModel, RangeChecksZenithLimitAndASetStatus)
{
    prepare();
    struct Case {
        double cra, cdec, ra, dec;
        StatusType expect;
    } cases[] = {
        {-0.1, CDEC, CRA, CDEC, MERLIN_UTIL__ILLRA},
        {CRA, 3.2, CRA, CDEC, MERLIN_UTIL__ILLDEC},
        {CRA, CDEC, 6.3, CDEC, MERLIN_UTIL__ILLRA},
        {CRA, CDEC, CRA, -3.2, MERLIN_UTIL__ILLDEC},
        {-0.1, CDEC, CRA, -3.2, MERLIN_UTIL__ILLDEC},  // the later failure is kept
        {CRA, 3.2, 7.0, CDEC, MERLIN_UTIL__ILLRA},
        {NaN, CDEC, CRA, CDEC, MERLIN_UTIL__ILLRA},
        {CRA, CDEC, CRA, NaN, MERLIN_UTIL__ILLDEC},
        // Dec +40 transits 71 degrees from the zenith of a -31 degree site.
        {CRA, 40 * D2R, CRA, 40 * D2R, MERLIN_UTIL__ZDERR},
        {CRA, CDEC, CRA, 40 * D2R, MERLIN_UTIL__ZDERR},
        {CRA, 37 * D2R, CRA, 37 * D2R, 0},
    };
    for (const Case &c : cases) {
        double x = 7, y = 7;
        EXPECT_EQ(toPlate(c.cra, c.cdec, c.ra, c.dec, &x, &y), c.expect)
            << c.cra << " " << c.cdec << " " << c.ra << " " << c.dec;
        if (c.expect) {
            EXPECT_EQ(x, 7.0);  // outputs untouched on failure
        }
    }
    // A plate position that is not a number has no place on the sky.
    double ra = 5, dec = 5;
    StatusType s = 0;
    MerlinposXy2Rd(model, CRA, CDEC, NaN, 0, MJD, &ra, &dec, &s);
    EXPECT_EQ(s, MERLIN_UTIL__ILLRA);
    EXPECT_EQ(ra, 5.0);
    // A set status: nothing is done.
    double x = 7, y = 7;
    MerlinposRd2Xy(model, CRA, CDEC, CRA, CDEC, MJD, &x, &y, &s);
    MerlinposXy2Pos(model, 1, 1, &x, &y, &s);
    EXPECT_EQ(x, 7.0);
    EXPECT_EQ(s, MERLIN_UTIL__ILLRA);
}

TEST(MerlinModelTable, FourParametersOnlyMAAndMEUsed)
{
    GantryType inst = MerlinInit();
    ASSERT_NE(inst, nullptr);
    GantryModelType *model = nullptr;
    StatusType s = 0;
    GantryModelAccess(inst, "/nonexistent", nullptr, nullptr, nullptr, 1, &model, &s);
    ASSERT_EQ(s, 0);  // no file is read
    unsigned n = 0;
    const char *const *names = nullptr, *const *descrs = nullptr;
    const double *defaults = nullptr;
    GantryModelParams(model, &n, &names, &descrs, &defaults, &s);
    ASSERT_EQ(n, 4u);
    EXPECT_STREQ(names[0], "MA");
    EXPECT_STREQ(descrs[1], "Elevation  misalignment - ME");
    EXPECT_STREQ(names[3], "CH");
    EXPECT_EQ(defaults[2], 0.0);
    EXPECT_STREQ(GantryModelGetTelescope(model), "Stratus");
    // NP and CH take no part: the same plate position with or without them.
    double p1[4] = {0, 0, 0, 0}, p2[4] = {0, 0, 500, -500};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    GantryModelCvtInit(model, MJD, 0, 283, 890, 0.4, 0.5, 0.6, p1, &s);
    GantryModelRd2Xy(model, CRA, CDEC, CRA + 0.02, CDEC + 0.01, MJD, &x1, &y1, &s);
    GantryModelCvtInit(model, MJD, 0, 283, 890, 0.4, 0.5, 0.6, p2, &s);
    GantryModelRd2Xy(model, CRA, CDEC, CRA + 0.02, CDEC + 0.01, MJD, &x2, &y2, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);
    // MA and ME reach the mount rotation (the whole field turns with it, so
    // a target moves little against the centre).
    p2[0] = 90;
    p2[1] = 60;
    GantryModelCvtInit(model, MJD, 0, 283, 890, 0.4, 0.5, 0.6, p2, &s);
    char site[40];
    double w = 0, phi = 0, h = 0;
    slaObs(0, "Stratus", site, &w, &phi, &h);
    double rot[3][3];
    merlinMountRotation(phi, 90, 60, rot);
    const MerlinModelType *m = reinterpret_cast<const MerlinModelType *>(model);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m->xypars.rot[i][j], rot[i][j]) << i << j;
    EXPECT_NE(rot[1][1], 1.0);
    GantryModelFree(model, &s);
    GantryFree(inst);
}

}  // namespace
