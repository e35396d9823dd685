// The Osprey plate model of Egret: the status file and its model vector,
// the preparation's range checks, the sky <-> plate conversions with their
// checks, the plate <-> positioner transform, the zero scale and the clamp.
//
// The model vector here is the installed form: a plate scale of 2165 mm per
// degree (the 433000-micron field radius at 0.2 degrees) with a small
// pincushion, no chromatic term, so that the forward polynomial and the
// inverse pincushion model agree.
#include "instruments/osprey/egret_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "astro/sla.h"
#include "cask/cask.h"

namespace fs = std::filesystem;

namespace {

const double Pi = 3.141592653589793238462643;
const double D2R = Pi / 180.0;
// Arcseconds to radians: there are 648000 arcseconds in pi radians.
const double AS2R = Pi / 648000.0;

// The field of the bundled sample at its meridian transit.
const double CRA = (3 + 32 / 60.0 + 28 / 3600.0) * 15 * D2R;
const double CDEC = -(27 + 48 / 60.0 + 30 / 3600.0) * D2R;
const double MJD = 61711.0 + (5 + 30 / 60.0 + 11 / 3600.0) / 24.0;  // 2027-11-02 05:30:11

// Builds the 20-value model vector: six linear coefficients, rotation in v[6], scale in v[7],
// plate scale and pincushion in v[8] and v[9], non-perpendicularity in v[18]. v[8] = 433000 / 202
// ≈ 2143.564 and v[9] = v[8] / 4 ≈ 535.891, so 2143.564 × 0.2 + 535.891 × 0.2³ = 428.713 + 4.287 =
// 433.0, the field radius in millimetres.
std::vector<double> Vector(double scale = 1.0, double rotation = 0.0, double nonperp = 0.0)
{
    std::vector<double> v(20, 0.0);
    // As the positioner test shows, xp = lin[0] + lin[1]·x + lin[2]·y and yp = lin[3] + lin[4]·x +
    // lin[5]·y.
    const double lin[6] = {12.0, 1.000015, -0.000022, -8.0, 0.000022, 0.999987};
    for (int i = 0; i < 6; ++i) v[i] = lin[i];
    v[6] = rotation;
    v[7] = scale;
    v[8] = 433000.0 / (1000.0 * 0.2 * 1.01);
    v[9] = 0.01 * v[8] / 0.04;
    v[18] = nonperp;
    return v;
}

// WoeStart gets a null argument, so Capture reaches the running fixture's vector through this
// pointer, which is set in SetUp and cleared in TearDown.
std::vector<std::string> *Delivered = nullptr;
void Capture(void *, uint32_t count, const WoeMessageType *messages, StatusType *)
{
    for (uint32_t i = 0; i < count; ++i) Delivered->emplace_back(messages[i].message);
}

class EgretModel : public ::testing::Test {
protected:
    std::vector<std::string> reports;
    std::vector<GantryModelType *> models;
    fs::path dir, cwd;

    // Builds a temporary tree with bin, config and cwd/here, and moves into cwd/here. From there
    // the relative name ../config/fpInsStatus.cask points into cwd/config, which is absent until a
    // test creates it.
    void SetUp() override
    {
        Delivered = &reports;
        StatusType s = 0;
        WoeStart(Capture, nullptr, nullptr, nullptr, &s);
        char tmpl[] = "/tmp/egret_model_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        fs::create_directories(dir / "bin");
        fs::create_directories(dir / "config");
        // The name alone is tried between the two folders: from here it
        // names no file.
        fs::create_directories(dir / "cwd" / "here");
        cwd = fs::current_path();
        fs::current_path(dir / "cwd" / "here");
    }
    void TearDown() override
    {
        // Every model made by Make or returned by fpcolMdlTransAccess is collected in models and
        // released here.
        for (GantryModelType *m : models) std::free(m);
        StatusType s = 0;
        WoeStop(&s);
        Delivered = nullptr;
        // The old working folder is restored before the tree is removed, so the process is not
        // left inside a deleted folder.
        fs::current_path(cwd);
        fs::remove_all(dir);
    }
    // Delivers any pending messages through Capture, then takes them all, leaving reports empty
    // for the next step.
    std::vector<std::string> Flush()
    {
        StatusType s = 0;
        WoeFlush(&s);
        std::vector<std::string> out;
        out.swap(reports);
        return out;
    }
    // Returns the generic model embedded in the created one, or null when creation fails; the
    // status then holds the reason.
    GantryModelType *Make(const std::vector<double> &v, StatusType *s)
    {
        fpcolMdlModelType *m = nullptr;
        fpcolMdlCreate(v.data(), int(v.size()), 1, &m, s);
        if (m) models.push_back(&m->model);
        return m ? &m->model : nullptr;
    }
    // Prepares with conditions inside every range the range test checks: 285 K, 742 mbar, humidity
    // 0.2, both wavelengths 0.6 microns.
    GantryModelType *Prepared(const std::vector<double> &v, double posAngle = 0.0)
    {
        StatusType s = 0;
        GantryModelType *m = Make(v, &s);
        fpcolMdlCvtInit(m, MJD, 0.1, 285.0, 742.0, 0.2, 0.6, 0.6, &posAngle, &s);
        EXPECT_EQ(s, 0);
        return m;
    }
    // A status file with the given plates' model vectors.
    void WriteStatus(const fs::path &path,
                     const std::vector<std::pair<int, std::vector<double>>> &plates)
    {
        StatusType s = 0;
        CaskIdType top = 0;
        // One status runs through every call, so the single check at the end catches a failure at
        // any step.
        CaskCreate("STATUS", 0, nullptr, &top, &s);
        for (const auto &p : plates) {
            CaskIdType plate = 0, item = 0;
            // Each plate becomes a PlateN_Data structure holding a one-dimensional double array
            // named telModel.
            std::string name = "Plate" + std::to_string(p.first) + "_Data";
            CaskNew(top, name.c_str(), 0, nullptr, CASK_STRUCT, 0, nullptr, &plate, &s);
            uint32_t dims[1] = {uint32_t(p.second.size())};
            CaskNew(plate, "telModel", 0, nullptr, CASK_DOUBLE, 1, dims, &item, &s);
            CaskPut(item, p.second.size() * sizeof(double), 0, p.second.data(), &s);
            CaskFreeId(item, &s);
            CaskFreeId(plate, &s);
        }
        CaskWrite(top, path.c_str(), &s);
        CaskDelete(top, &s);
        CaskFreeId(top, &s);
        ASSERT_EQ(s, 0);
    }
};

TEST_F(EgretModel, VectorIsCheckedWhenTheModelIsCreated)
{
    struct Case {
        int count;
        // When bad is -1, no element is made NaN.
        int bad;  // element made NaN, or -1
        bool singular;
        StatusType status;
        const char *report;
    } cases[] = {
        {19, -1, false, FPCOLMDL__NPARAMS, "Wrong number of model parameters, 19 instead of 20"},
        {20, 9, false, CASK__INVITEM, "Model parameter 9 (\"telModel\" element 9) is not a finite number"},
        {20, -1, true, CASK__INVITEM, nullptr},
    };
    for (const Case &c : cases) {
        std::vector<double> v = Vector();
        if (c.bad >= 0) v[c.bad] = std::nan("");
        // Zeroing v[1] and v[2] makes the x row of the linear transform zero, so its determinant 0
        // × 0.999987 − 0 × 0.000022 is 0 and the transform cannot be inverted.
        if (c.singular) v[1] = v[2] = 0.0;
        // The resize comes after the changes, so the 19-value case drops the last element.
        v.resize(c.count);
        StatusType s = 0;
        EXPECT_EQ(Make(v, &s), nullptr);
        EXPECT_EQ(s, c.status);
        std::vector<std::string> r = Flush();
        // Every refused vector gives exactly one report; the singular case's wording is not
        // pinned.
        ASSERT_EQ(r.size(), 1u);
        if (c.report) {
            EXPECT_EQ(r[0], c.report);
        }
    }
    // The unused last value may be anything.
    std::vector<double> v = Vector();
    // Element 19 is outside the checked parameters, so even NaN there is accepted.
    v[19] = std::nan("");
    StatusType s = 0;
    EXPECT_NE(Make(v, &s), nullptr);
    EXPECT_EQ(s, 0);
}

TEST_F(EgretModel, StatusFileIsFoundAndPlatesZeroAndOneReadPlateOne)
{
    std::vector<double> v1 = Vector(), v2 = Vector();
    // v2[0] = 99 marks plate 2's vector, so the x offset read back shows which plate was loaded.
    v2[0] = 99.0;
    WriteStatus(dir / "config" / "fpInsStatus.cask", {{1, v1}, {2, v2}});
    const std::string bin = (dir / "bin").string();
    for (unsigned plate : {0u, 1u, 2u}) {
        std::vector<std::string> paths;
        GantryModelType *m = nullptr;
        StatusType s = 0;
        // The first folder does not exist and is passed over without a report; the file is found
        // through bin/../config, and the one path announced shows it.
        fpcolMdlTransAccess(
            nullptr, "/nonexistent", bin.c_str(),
            [](void *arg, const char *text, StatusType *) {
                static_cast<std::vector<std::string> *>(arg)->push_back(text);
            },
            &paths, plate, &m, &s);
        ASSERT_EQ(s, 0) << plate;
        models.push_back(m);
        auto *e = reinterpret_cast<fpcolMdlModelType *>(m);
        // Plates 0 and 1 both load Plate1_Data and record field plate 1; only plate 2 reads the
        // marked vector.
        EXPECT_EQ(e->linpars.coeffs[0], plate == 2 ? 99.0 : 12.0);
        EXPECT_EQ(e->fieldplate, plate == 2 ? 2u : 1u);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0], "Opening " + bin + "/../config/fpInsStatus.cask");
    }
    EXPECT_TRUE(Flush().empty()) << "the failed attempt leaves no report";

    // Found nowhere; a short vector.
    GantryModelType *m = reinterpret_cast<GantryModelType *>(1);
    StatusType s = 0;
    fpcolMdlTransAccess(nullptr, "/nonexistent", nullptr, nullptr, nullptr, 0, &m, &s);
    EXPECT_EQ(s, FPCOLMDL__NOFILE);
    EXPECT_EQ(m, nullptr);
    EXPECT_EQ(Flush(), std::vector<std::string>{"Could not find file '../config/fpInsStatus.cask'"});
    // The name alone, relative to the working folder, comes before the
    // fallback folder.
    fs::create_directories(dir / "cwd" / "config");
    WriteStatus(dir / "cwd" / "config" / "fpInsStatus.cask", {{1, v2}});
    std::vector<std::string> paths;
    s = 0;
    fpcolMdlTransAccess(
        nullptr, "/nonexistent", bin.c_str(),
        [](void *arg, const char *text, StatusType *) {
            static_cast<std::vector<std::string> *>(arg)->push_back(text);
        },
        &paths, 0, &m, &s);
    ASSERT_EQ(s, 0);
    models.push_back(m);
    EXPECT_EQ(reinterpret_cast<fpcolMdlModelType *>(m)->linpars.coeffs[0], 99.0);
    EXPECT_EQ(paths, std::vector<std::string>{"Opening ../config/fpInsStatus.cask"});

    // A 12-value vector in the found file fails creation with the same parameter-count status as a
    // short vector passed directly.
    v1.resize(12);
    WriteStatus(dir / "config" / "fpInsStatus.cask", {{1, v1}});
    s = 0;
    fpcolMdlTransAccess(nullptr, bin.c_str(), nullptr, nullptr, nullptr, 1, &m, &s);
    EXPECT_EQ(s, FPCOLMDL__NPARAMS);
    EXPECT_EQ(m, nullptr);
}

TEST_F(EgretModel, PreparationRangeChecks)
{
    // The first three rows put each value at a limit of its range and pass; each later row steps
    // just outside one range.
    struct Case {
        double temp, press, humid, cen, obs;
        StatusType status;
        const char *report;
    } cases[] = {
        {200, 742, 0.2, 0.6, 0.6, 0, nullptr},
        {330, 200, 1.0, 0.3, 1.0, 0, nullptr},
        {285, 1000, 0.0, 1.0, 0.3, 0, nullptr},
        {199.9, 742, 0.2, 0.6, 0.6, FPCOLMDL__ILLTEMP,
         "The tempreature value of 199.9 kelvin is outside the expected range of 200 to 330"},
        {285, 1000.5, 0.2, 0.6, 0.6, FPCOLMDL__ILLPRES,
         "The pressure value of 1000.5 miliibars is outside the expected range of 200 to 1000"},
        {285, 742, 1.01, 0.6, 0.6, FPCOLMDL__ILLHUMI,
         "The relative humidity value of 1.01  is outside the expected range of 0 to 1"},
        {285, 742, std::nan(""), 0.6, 0.6, FPCOLMDL__ILLHUMI, nullptr},
        {285, 742, 0.2, 0.29, 0.6, FPCOLMDL__ILLWAVE,
         "The centre wavelength value of 0.29 microns is outside the expected range of 0.3 to 1"},
        {285, 742, 0.2, 0.6, 1.1, FPCOLMDL__ILLWAVE,
         "The observation wavelength value of 1.1 microns is outside the expected range of 0.3 to 1"},
    };
    for (const Case &c : cases) {
        StatusType s = 0;
        GantryModelType *m = Make(Vector(), &s);
        const double pa = 0.0;
        fpcolMdlCvtInit(m, MJD, 0.0, c.temp, c.press, c.humid, c.cen, c.obs, &pa, &s);
        EXPECT_EQ(s, c.status) << c.temp << " " << c.press << " " << c.humid;
        std::vector<std::string> r = Flush();
        if (c.report) {
            EXPECT_EQ(r, std::vector<std::string>{c.report});
        }
        if (c.status) {
            // A failed preparation leaves the model unprepared.
            double x, y;
            s = 0;
            fpcolMdlRd2Xy(m, CRA, CDEC, CRA, CDEC, MJD, &x, &y, &s);
            // After any failed preparation, a conversion answers FPCOLMDL__ILLWAVE, whichever
            // check refused the preparation.
            EXPECT_EQ(s, FPCOLMDL__ILLWAVE);
            Flush();
        }
    }
    // A humidity of 0 is taken as 0.1.
    auto params = [&](double humid) {
        StatusType s = 0;
        GantryModelType *m = Make(Vector(), &s);
        // A null position angle is accepted here.
        fpcolMdlCvtInit(m, MJD, 0.0, 285, 742, humid, 0.6, 0.6, nullptr, &s);
        const auto *e = reinterpret_cast<fpcolMdlModelType *>(m);
        return std::vector<double>(e->xypars.obsAoprms, e->xypars.obsAoprms + 14);
    };
    EXPECT_EQ(params(0.0), params(0.1));
    EXPECT_NE(params(0.0), params(0.5));
}

TEST_F(EgretModel, SkyToPlateAndBack)
{
    GantryModelType *m = Prepared(Vector());
    double x = 1, y = 1;
    StatusType s = 0;
    fpcolMdlRd2Xy(m, CRA, CDEC, CRA, CDEC, MJD, &x, &y, &s);
    ASSERT_EQ(s, 0);
    // The field centre maps to exactly (0, 0).
    EXPECT_EQ(x, 0.0);
    EXPECT_EQ(y, 0.0);

    // 0.2 degrees north lands near the field edge, on +y; east on -x.
    fpcolMdlRd2Xy(m, CRA, CDEC, CRA, CDEC + 0.2 * D2R, MJD, &x, &y, &s);
    ASSERT_EQ(s, 0);
    EXPECT_NEAR(std::hypot(x, y), 433000.0, 1500.0);
    EXPECT_GT(y, 430000.0);
    // Dividing by cos(CDEC) makes the RA step 0.15 degrees on the sky, so east lands well out
    // along -x.
    const double east = CRA + 0.15 * D2R / std::cos(CDEC);
    fpcolMdlRd2Xy(m, CRA, CDEC, east, CDEC, MJD, &x, &y, &s);
    EXPECT_LT(x, -300000.0);

    // Back again, at a few position angles.
    for (double pa : {0.0, 0.7, -2.0}) {
        GantryModelType *p = Prepared(Vector(), pa);
        for (double dra : {-0.12, 0.0, 0.05}) {
            for (double ddec : {-0.1, 0.13}) {
                const double ra = CRA + dra * D2R, dec = CDEC + ddec * D2R;
                double px = 0, py = 0, ra2 = 0, dec2 = 0;
                fpcolMdlRd2Xy(p, CRA, CDEC, ra, dec, MJD, &px, &py, &s);
                fpcolMdlXy2Rd(p, CRA, CDEC, px, py, MJD, &ra2, &dec2, &s);
                ASSERT_EQ(s, 0);
                // The RA error is scaled by cos(dec) to an on-sky angle; both errors must stay
                // under a milliarcsecond.
                EXPECT_NEAR((ra2 - ra) * std::cos(dec), 0.0, 0.001 * AS2R) << pa;
                EXPECT_NEAR(dec2 - dec, 0.0, 0.001 * AS2R) << pa;
            }
        }
    }
}

TEST_F(EgretModel, RangeFailuresAreAllReportedWithTheSummary)
{
    GantryModelType *m = Prepared(Vector());
    double x = 5, y = 5;
    StatusType s = 0;
    // Every argument is out of range: RA -1, Dec 4, RA 7 and a NaN Dec. Each bad value gets a
    // line, then a summary and two lines echoing the inputs. The status is FPCOLMDL__ILLDEC and
    // the outputs stay untouched.
    fpcolMdlRd2Xy(m, -1.0, 4.0, 7.0, std::nan(""), MJD, &x, &y, &s);
    EXPECT_EQ(s, FPCOLMDL__ILLDEC);
    EXPECT_EQ(x, 5.0);
    std::vector<std::string> r = Flush();
    // r[3], the line for the NaN Dec, is counted but its text is not pinned.
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0], "Invalid field center RA value (-1.000000 radians)");
    EXPECT_EQ(r[1], "Invalid field center Dec value (4.000000 radians)");
    EXPECT_EQ(r[2], "Invalid RA value (7.000000 radians)");
    EXPECT_EQ(r[4], "Invalid arguments range in call to fpcolMdlRd2Xy");
    EXPECT_EQ(r[5].rfind("Supplied Field Centre (app) RA = -1.000000(-03:49:10.", 0), 0u) << r[5];
    EXPECT_EQ(r[6].rfind("Supplied Object Position (app) RA = 7.000000(+26:44:16.91)", 0), 0u) << r[6];
}

TEST_F(EgretModel, FieldCentreBelowTheLimitIsRefusedWithThreeLines)
{
    GantryModelType *m = Prepared(Vector());
    // The hour angle of RA 0 is the sidereal time; the centre goes 12 hours
    // from the meridian, at Dec +60 (below the horizon from 24.6 S).
    double aob, zob, hob, dob, rob;
    StatusType s = 0;
    fpcolMdlQuickAppToObs(m, 0.0, 0.0, &aob, &zob, &hob, &dob, &rob, &s);
    // Adding pi makes the centre's hour angle 12 hours. The extra 4 pi keeps fmod's argument
    // positive, since fmod keeps the sign of a negative input.
    const double cra = std::fmod(hob + Pi + 4 * Pi, 2 * Pi);
    double x = 0, y = 0;
    fpcolMdlRd2Xy(m, cra, 60 * D2R, cra, 60 * D2R, MJD, &x, &y, &s);
    // A centre below the limit gives FPCOLMDL__ZD and three report lines: the zenith distance, the
    // centre and the time.
    EXPECT_EQ(s, FPCOLMDL__ZD);
    std::vector<std::string> r = Flush();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].rfind("The MJD of 61711.229294 leads to invalid zenith distance of ", 0), 0u)
        << r[0];
    EXPECT_EQ(r[1].rfind("Field Centre (app) RA = ", 0), 0u);
    EXPECT_EQ(r[2], "Observation Time:MJD = 61711.229294, UT = 2027/11/02 05:30:11");
}

TEST_F(EgretModel, PositionerTransformRoundTripAndAdjustment)
{
    double xp, yp, x, y;
    StatusType s = 0;
    GantryModelType *m = Make(Vector(), &s);
    // Plate to positioner and back returns each point to within 1e-9 microns, including far
    // off-axis points.
    for (auto p : {std::pair<double, double>{0, 0}, {-412345.5, 98765.25}, {400000, 400000}}) {
        fpcolMdlXy2Pos(m, p.first, p.second, &xp, &yp, &s);
        fpcolMdlPos2Xy(m, xp, yp, &x, &y, &s);
        ASSERT_EQ(s, 0);
        EXPECT_NEAR(x, p.first, 1e-9);
        EXPECT_NEAR(y, p.second, 1e-9);
    }
    fpcolMdlXy2Pos(m, 100000, 0, &xp, &yp, &s);
    // Worked: xp = 12 + 1.000015 × 100000 = 100013.5 and yp = -8 + 0.000022 × 100000 = -5.8.
    EXPECT_NEAR(xp, 12.0 + 100001.5, 1e-9);
    EXPECT_NEAR(yp, -8.0 + 2.2, 1e-9);
    // A rotation of 0.01 degree moves (100000, 0) by 17.45 microns in -y.
    GantryModelType *r = Make(Vector(1.0, 0.01, 0.0), &s);
    double xr, yr;
    fpcolMdlXy2Pos(r, 100000, 0, &xr, &yr, &s);
    // 100000 × sin(0.01°) = 100000 × 1.745e-4 ≈ 17.45 microns.
    EXPECT_NEAR(yr - yp, -100000 * std::sin(0.01 * D2R), 0.01);
}

TEST_F(EgretModel, ZeroScaleFailsThePlateConversionsOnly)
{
    // A scale of 0 in v[7] makes every conversion that ends on the plate fail with
    // FPCOLMDL__ZEROSCALE, with its outputs left at 7.
    GantryModelType *m = Prepared(Vector(0.0));
    double a = 7, b = 7;
    struct Conv {
        const char *name;
        void (*call)(GantryModelType *, double *, double *, StatusType *);
    } convs[] = {
        {"Rd2Xy", [](GantryModelType *m, double *a, double *b, StatusType *s) {
             fpcolMdlRd2Xy(m, CRA, CDEC, CRA + 0.001, CDEC, MJD, a, b, s);
         }},
        {"Xy2Rd", [](GantryModelType *m, double *a, double *b, StatusType *s) {
             fpcolMdlXy2Rd(m, CRA, CDEC, 1000, 1000, MJD, a, b, s);
         }},
        {"Pos2Xy", [](GantryModelType *m, double *a, double *b, StatusType *s) {
             fpcolMdlPos2Xy(m, 1000, 1000, a, b, s);
         }},
    };
    for (const Conv &c : convs) {
        StatusType s = 0;
        c.call(m, &a, &b, &s);
        EXPECT_EQ(s, FPCOLMDL__ZEROSCALE) << c.name;
        EXPECT_EQ(a, 7.0) << c.name;
        Flush();
    }
    StatusType s = 0;
    // The plate-to-positioner direction does not use the scale: 12 + 1.000015 × 1000 = 1012.015.
    fpcolMdlXy2Pos(m, 1000, 0, &a, &b, &s);
    EXPECT_EQ(s, 0);
    EXPECT_NEAR(a, 12.0 + 1000.015, 1e-9);
}

TEST_F(EgretModel, ResultsBeyondTheClampAreReturnedAtTheClamp)
{
    // A plate scale 100 times too large throws 0.1 degree 21 metres out.
    std::vector<double> v = Vector();
    v[8] *= 100;
    v[9] *= 100;
    GantryModelType *m = Prepared(v);
    double x = 0, y = 0;
    StatusType s = 0;
    for (double sign : {1.0, -1.0}) {
        const double ra = CRA - sign * 0.1 * D2R, dec = CDEC + sign * 0.1 * D2R;
        fpcolMdlRd2Xy(m, CRA, CDEC, ra, dec, MJD, &x, &y, &s);
        ASSERT_EQ(s, 0);
        EXPECT_EQ(x, FPCOLMDL_CLAMP) << sign;
        EXPECT_EQ(y, FPCOLMDL_CLAMP) << sign;
    }
    // Within it nothing changes.
    fpcolMdlRd2Xy(m, CRA, CDEC, CRA, CDEC + 0.001 * D2R, MJD, &x, &y, &s);
    EXPECT_LT(std::fabs(y), FPCOLMDL_CLAMP);
    EXPECT_GT(y, 200000.0);
}

}  // namespace
