// The Kestrel coordinate model: model files, preparation checks, the
// zenith-distance checks, sky <-> plate <-> positioner conversions.
//
// Model files are built here through the Cask API with coefficients of the
// installed form (plate scale about 1.45e7 microns per radian, so that the
// 253000-micron field radius is about one degree).  When generated model
// files are found beside the configure executable (or in the folder named
// by the environment variable KESTREL_MODEL_FILES) the round trips run over
// them as well.
//
// Reference values are worked out independently: zenith distances from the
// spherical-astronomy formula cos z = sin(phi) sin(dec) + cos(phi) cos(dec)
// cos(h), sexagesimal and calendar fields by hand, plate scales from the
// derivative of the radial polynomial.
#include "instruments/kestrel/kestrel_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "astro/sla.h"
#include "cask/cask.h"

namespace fs = std::filesystem;

namespace {

const double PI = 3.141592653589793238462643;
const double D2R = PI / 180.0;
const double AS2R = PI / 648000.0;
const double PHI = -0.54588730888542;  // latitude of the site, radians
const double FIELD_RAD = 253000.0;     // microns

// --- model files ------------------------------------------------------------

// One item of a model file: a CASK_DOUBLE (or other) scalar or array.
struct Item {
    std::string name;
    std::vector<double> values;
    bool array = false;
    CaskCodeType code = CASK_DOUBLE;
    bool defined = true;
};

void WriteCask(const fs::path &path, const std::vector<Item> &items)
{
    StatusType s = 0;
    CaskIdType top = 0;
    CaskCreate("MODEL", 0, nullptr, &top, &s);
    for (const Item &it : items) {
        CaskIdType id = 0;
        uint32_t dims[1] = {uint32_t(it.values.size())};
        CaskNew(top, it.name.c_str(), 0, nullptr, it.code, it.array ? 1 : 0, dims, &id, &s);
        if (it.defined) {
            if (it.code == CASK_FLOAT) {
                std::vector<float> f(it.values.begin(), it.values.end());
                CaskPut(id, f.size() * sizeof(float), 0, f.data(), &s);
            } else {
                CaskPut(id, it.values.size() * sizeof(double), 0, it.values.data(), &s);
            }
        }
        CaskFreeId(id, &s);
    }
    CaskWrite(top, path.c_str(), &s);
    CaskDelete(top, &s);
    CaskFreeId(top, &s);
    ASSERT_EQ(s, 0) << "writing " << path;
}

std::vector<Item> DistItems(const KestrelDistType &d)
{
    return {{"a", {d.a}}, {"b", {d.b}}, {"c", {d.c}}, {"d", {d.d}}, {"x0", {d.x0}}, {"y0", {d.y0}}};
}

std::vector<Item> LinItems(const double c[6])
{
    Item it{"coeffs", std::vector<double>(c, c + 6)};
    it.array = true;
    return {it};
}

// Two plates with different coefficients, so that a test can see which pair
// was read.  The distortion centres are off the axis on purpose.
const KestrelDistType DIST0 = {1.45e7, -5.0e7, 3.0e10, 1.0e12, 120.0, -80.0};
const KestrelDistType DIST1 = {1.4495e7, -4.8e7, 2.9e10, 0.0, -60.0, 40.0};
const double LIN0[6] = {35.2, 1.00012, 0.00031, -18.7, -0.00029, 0.99991};
const double LIN1[6] = {-12.5, 0.99985, -0.00022, 41.0, 0.00018, 1.00007};

void WritePair(const fs::path &dir, int plate, const KestrelDistType &d, const double lin[6])
{
    fs::create_directories(dir);
    WriteCask(dir / (plate == 0 ? KESTREL_DIST_FILE0 : KESTREL_DIST_FILE1), DistItems(d));
    WriteCask(dir / (plate == 0 ? KESTREL_LIN_FILE0 : KESTREL_LIN_FILE1), LinItems(lin));
}

// --- reports ----------------------------------------------------------------

std::vector<std::string> *Delivered = nullptr;

void Capture(void *, uint32_t count, const WoeMessageType *messages, StatusType *)
{
    for (uint32_t i = 0; i < count; ++i) Delivered->emplace_back(messages[i].message);
}

void CollectPaths(void *arg, const char *fileName, StatusType *)
{
    static_cast<std::vector<std::string> *>(arg)->emplace_back(fileName);
}

// --- sky geometry -----------------------------------------------------------

double Ranrm(double a)
{
    a = std::fmod(a, 2 * PI);
    return a < 0 ? a + 2 * PI : a;
}

// Angle between two directions (haversine form: exact for small angles).
double Separation(double ra1, double dec1, double ra2, double dec2)
{
    const double s1 = std::sin((dec2 - dec1) / 2), s2 = std::sin((ra2 - ra1) / 2);
    return 2 * std::asin(std::sqrt(s1 * s1 + std::cos(dec1) * std::cos(dec2) * s2 * s2));
}

// Geometric zenith distance at hour angle h (west positive) and dec.
double ZenithDistance(double h, double dec)
{
    return std::acos(std::sin(PHI) * std::sin(dec) + std::cos(PHI) * std::cos(dec) * std::cos(h));
}

// The hour angle (west, positive) at which dec reaches zenith distance z.
double HourAngleAt(double z, double dec)
{
    return std::acos((std::cos(z) - std::sin(PHI) * std::sin(dec)) /
                     (std::cos(PHI) * std::cos(dec)));
}

// Weather, time and wavelengths of one conversion set-up.
struct Conditions {
    double mjd, temp, pres, humid, cenWave, obsWave;
};

class KestrelModel : public ::testing::Test {
protected:
    std::vector<std::string> reports;
    fs::path dir;
    int32_t ids0 = 0, bufs0 = 0;
    std::vector<KestrelModelType *> opened;

    void SetUp() override
    {
        Delivered = &reports;
        StatusType s = 0;
        WoeStart(Capture, nullptr, nullptr, nullptr, &s);
        char tmpl[] = "/tmp/kestrel_model_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        WritePair(dir / "user", 0, DIST0, LIN0);
        WritePair(dir / "user", 1, DIST1, LIN1);
        ids0 = CaskLiveIds();
        bufs0 = CaskLiveBuffers();
    }
    void TearDown() override
    {
        for (KestrelModelType *m : opened) std::free(m);
        EXPECT_EQ(CaskLiveIds(), ids0) << "identifiers leaked";
        EXPECT_EQ(CaskLiveBuffers(), bufs0) << "file buffers leaked";
        StatusType s = 0;
        WoeStop(&s);
        Delivered = nullptr;
        fs::remove_all(dir);
    }

    std::vector<std::string> Flush()
    {
        StatusType s = 0;
        WoeFlush(&s);
        std::vector<std::string> out;
        out.swap(reports);
        return out;
    }

    KestrelModelType *Open(unsigned field, const char *override, const char *fallback,
                           StatusType *status, std::vector<std::string> *paths = nullptr)
    {
        GantryModelType *m = reinterpret_cast<GantryModelType *>(1);
        KestrelModelAccess(nullptr, override, fallback, paths ? CollectPaths : nullptr, paths,
                           field, &m, status);
        if (*status) {
            EXPECT_EQ(m, nullptr);
            return nullptr;
        }
        auto *k = reinterpret_cast<KestrelModelType *>(m);
        opened.push_back(k);
        return k;
    }
    KestrelModelType *OpenUser(unsigned field)
    {
        StatusType s = 0;
        KestrelModelType *m = Open(field, (dir / "user").c_str(), nullptr, &s);
        EXPECT_EQ(s, 0);
        return m;
    }

    // Plate 0 of the user's folder, prepared for c.
    KestrelModelType *OpenPrepared(const Conditions &c)
    {
        KestrelModelType *m = OpenUser(0);
        StatusType s = 0;
        Prepare(m, c, &s);
        EXPECT_EQ(s, 0);
        return m;
    }

    static void Prepare(KestrelModelType *m, const Conditions &c, StatusType *status)
    {
        KestrelModelCvtInit(&m->model, c.mjd, 0.1, c.temp, c.pres, c.humid, c.cenWave, c.obsWave,
                            nullptr, status);
    }

    // Local apparent sidereal time of the model's site at mjd.
    static double Last(const KestrelModelType *m, double mjd)
    {
        double aoprms[14];
        std::memcpy(aoprms, m->xypars.cenAoprms, sizeof aoprms);
        slaAoppat(mjd, aoprms);
        return aoprms[13];
    }
};

// --- files and search -------------------------------------------------------

TEST_F(KestrelModel, PlateZeroHasItsOwnFilesEveryOtherPlateSharesPairOne)
{
    for (unsigned field : {0u, 1u, 2u}) {
        StatusType s = 0;
        std::vector<std::string> paths;
        KestrelModelType *m = Open(field, (dir / "user").c_str(), nullptr, &s, &paths);
        ASSERT_EQ(s, 0) << "field " << field;
        const KestrelDistType &want = field == 0 ? DIST0 : DIST1;
        const double *lin = field == 0 ? LIN0 : LIN1;
        EXPECT_EQ(m->dist.a, want.a);
        EXPECT_EQ(m->dist.b, want.b);
        EXPECT_EQ(m->dist.c, want.c);
        EXPECT_EQ(m->dist.d, want.d);
        EXPECT_EQ(m->dist.x0, want.x0);
        EXPECT_EQ(m->dist.y0, want.y0);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(m->linpars.coeffs[i], lin[i]);
        EXPECT_EQ(m->linpars.extraScale, 1.0);
        EXPECT_EQ(m->linpars.extraRotation, 0.0);
        EXPECT_EQ(m->linpars.extraNonPerp, 0.0);
        // The reporting routine sees the distortion file, then the linear file.
        const std::string user = (dir / "user").string() + "/";
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_EQ(paths[0], user + (field == 0 ? KESTREL_DIST_FILE0 : KESTREL_DIST_FILE1));
        EXPECT_EQ(paths[1], user + (field == 0 ? KESTREL_LIN_FILE0 : KESTREL_LIN_FILE1));
    }
    EXPECT_TRUE(Flush().empty());
}

TEST_F(KestrelModel, SearchGoesOnOnlyPastFilesThatCannotBeOpened)
{
    if (fs::exists(KESTREL_MODEL_DIR)) GTEST_SKIP() << KESTREL_MODEL_DIR << " exists here";
    const std::string empty = (dir / "empty").string(), user = (dir / "user").string();
    fs::create_directories(empty);

    // Found in the fallback after the user's folder and the installed one;
    // the failed attempts leave no reports.
    StatusType s = 0;
    std::vector<std::string> paths;
    KestrelModelType *m = Open(1, empty.c_str(), user.c_str(), &s, &paths);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(m->dist.a, DIST1.a);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], user + "/" + KESTREL_DIST_FILE1);
    EXPECT_TRUE(Flush().empty());
    // A folder given with its "/" (as the executable's is) is not doubled.
    paths.clear();
    m = Open(1, empty.c_str(), (user + "/").c_str(), &s, &paths);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], user + "/" + KESTREL_DIST_FILE1);

    // Half a pair in the user's folder is not a pair: both come from the
    // fallback.
    fs::copy_file(dir / "user" / KESTREL_DIST_FILE0, dir / "empty" / KESTREL_DIST_FILE0);
    WritePair(dir / "other", 0, DIST1, LIN1);
    m = Open(0, empty.c_str(), (dir / "other").c_str(), &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(m->dist.a, DIST1.a);

    // A path too long for the path buffer counts as a missing file.
    const std::string longDir = std::string(1100, '/') + user;
    m = Open(0, longDir.c_str(), user.c_str(), &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(m->dist.a, DIST0.a);

    // Nowhere: every place tried is listed.
    Open(0, empty.c_str(), (dir / "none").c_str(), &s);
    EXPECT_EQ(s, CASK__FOPEN);
    EXPECT_EQ(Flush(), (std::vector<std::string>{
                           "Failed to open Kestrel telescope model files \"Kestreldistortion0.cask\" "
                           "and \"Kestrellinear0.cask\"",
                           "   Tried looking in \"" + empty + "\"",
                           "   Tried looking in \"/instsoft/Kestrel/config\"",
                           "   Tried looking in \"" + (dir / "none").string() + "\""}));
    s = 0;
    Open(1, nullptr, nullptr, &s);
    EXPECT_EQ(s, CASK__FOPEN);
    EXPECT_EQ(Flush().size(), 2u);
}

TEST_F(KestrelModel, DamagedFileStopsTheSearchWithAGeneralFailure)
{
    const fs::path bad = dir / "bad";
    WritePair(bad, 0, DIST0, LIN0);
    FILE *f = fopen((bad / KESTREL_LIN_FILE0).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("not a cask file at all", f);
    fclose(f);

    StatusType s = 0;
    Open(0, bad.c_str(), (dir / "user").c_str(), &s);
    EXPECT_EQ(s, CASK__NOTCASK);
    char code[32];
    snprintf(code, sizeof code, "%lx", static_cast<long>(CASK__NOTCASK));
    EXPECT_EQ(Flush(), (std::vector<std::string>{
                           "Failed to open Kestrel telescope model files file "
                           "\"Kestreldistortion0.cask\" and \"Kestrellinear0.cask\"",
                           std::string("General failure, status code ") + code}));
}

TEST_F(KestrelModel, UnusableCoefficientsAreRefusedAtLoad)
{
    std::vector<Item> full = DistItems(DIST0);
    struct Case {
        const char *what;
        std::vector<Item> distItems;
        std::vector<Item> linItems;
        StatusType want;
        const char *mentions;  // text one report must contain
    };
    std::vector<Item> noC = full;
    noC.erase(noC.begin() + 2);
    std::vector<Item> floatB = full;
    floatB[1].code = CASK_FLOAT;
    std::vector<Item> nanX0 = full;
    nanX0[4].values[0] = std::nan("");
    std::vector<Item> zeroA = full;
    zeroA[0].values[0] = 0.0;
    std::vector<Item> arrayA = full;
    arrayA[0].array = true;
    std::vector<Item> undefinedD = full;
    undefinedD[3].defined = false;
    std::vector<Item> lin = LinItems(LIN0);
    std::vector<Item> shortLin = lin;
    shortLin[0].values.resize(5);
    std::vector<Item> infLin = lin;
    infLin[0].values[4] = INFINITY;
    std::vector<Item> singular = lin;
    singular[0].values = {10.0, 2.0, 4.0, -3.0, 1.0, 2.0};  // b f = c e
    std::vector<Item> scalarLin = {{"coeffs", {1.0}}};
    std::vector<Item> undefinedLin = lin;
    undefinedLin[0].defined = false;

    const std::vector<Case> cases = {
        {"missing c", noC, lin, CASK__NOITEM, "has no item \"c\""},
        {"b single precision", floatB, lin, CASK__INVITEM, "\"b\""},
        {"x0 not a number", nanX0, lin, CASK__INVITEM, "\"x0\""},
        {"a zero", zeroA, lin, KESTRELXY__ILLSCALE, "plate scale"},
        {"a an array", arrayA, lin, CASK__INVITEM, "\"a\""},
        {"d without a value", undefinedD, lin, CASK__UNDEFINED, "\"d\""},
        {"five coefficients", full, shortLin, CASK__INVITEM, "fewer than 6"},
        {"infinite e", full, infLin, CASK__INVITEM, "Element 5"},
        {"singular transform", full, singular, KESTRELXY__ILLSCALE, "singular"},
        {"coeffs a scalar", full, scalarLin, CASK__INVITEM, "\"coeffs\""},
        {"coeffs without values", full, undefinedLin, CASK__UNDEFINED, "\"coeffs\""},
    };
    for (const Case &c : cases) {
        const fs::path d = dir / "case";
        fs::create_directories(d);
        WriteCask(d / KESTREL_DIST_FILE0, c.distItems);
        WriteCask(d / KESTREL_LIN_FILE0, c.linItems);
        StatusType s = 0;
        // Good files in the fallback must not be reached: the damage is
        // not an open failure.
        Open(0, d.c_str(), (dir / "user").c_str(), &s);
        EXPECT_EQ(s, c.want) << c.what;
        bool found = false;
        for (const std::string &r : Flush()) found |= r.find(c.mentions) != std::string::npos;
        EXPECT_TRUE(found) << c.what;
        fs::remove_all(d);
    }
}

// --- preparation --------------------------------------------------------------

TEST_F(KestrelModel, PreparationChecksWeatherWavelengthsAndDateInOrder)
{
    KestrelModelType *m = OpenUser(0);
    const double nan = std::nan("");
    struct Case {
        double temp, pres, humid, cen, obs, mjd;
        StatusType want;
        const char *report;  // exact first report, or null
    } cases[] = {
        {249.9, 900, 0.5, 0.6, 0.6, 60000, KESTRELXY__ILLTEMP,
         "The temperature value of 249.9 kelvin is outside the expected range of 250 to 330"},
        {330.1, 100, 0.5, 0.6, 0.6, 60000, KESTRELXY__ILLTEMP, nullptr},  // first check wins
        {nan, 900, 0.5, 0.6, 0.6, 60000, KESTRELXY__ILLTEMP, nullptr},
        {280, 199, 0.5, 0.6, 0.6, 60000, KESTRELXY__ILLPRES,
         "The pressure value of 199 miliibars is outside the expected range of 200 to 1000"},
        {280, 900, -0.01, 0.6, 0.6, 60000, KESTRELXY__ILLHUMI, nullptr},
        {280, 900, 1.01, 0.6, 0.6, 60000, KESTRELXY__ILLHUMI,
         "The relative humidity value of 1.01  is outside the expected range of 0 to 1"},
        {280, 900, 0.5, 0.29, 0.6, 60000, KESTRELXY__ILLWAVE,
         "The centre wavelength value of 0.29 microns is outside the expected range of 0.3 to 1"},
        {280, 900, 0.5, 0.6, 1.05, 60000, KESTRELXY__ILLWAVE,
         "The observation wavelength value of 1.05 microns is outside the expected range of 0.3 "
         "to 1"},
        {280, 900, 0.5, 0.6, nan, 60000, KESTRELXY__ILLWAVE, nullptr},
        {280, 900, 0.5, 0.6, 0.6, nan, KESTRELXY__ILLMJD, nullptr},
        {280, 900, 0.5, 0.6, 0.6, 2.0e9, KESTRELXY__ILLMJD, nullptr},
        {250, 200, 1.0, 0.3, 1.0, 60000, 0, nullptr},  // the limits themselves
    };
    for (const Case &c : cases) {
        StatusType s = 0;
        KestrelModelCvtInit(&m->model, c.mjd, 0.0, c.temp, c.pres, c.humid, c.cen, c.obs,
                            nullptr, &s);
        EXPECT_EQ(s, c.want) << c.temp << " " << c.pres << " " << c.humid << " " << c.obs;
        const std::vector<std::string> r = Flush();
        if (c.report) {
            ASSERT_FALSE(r.empty());
            EXPECT_EQ(r[0], c.report);
        }
    }

    // Humidity 0 (unknown) is taken as 0.1.
    StatusType s = 0;
    Prepare(m, {60000.5, 280, 900, 0.0, 0.6, 0.7}, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(m->xypars.cenAoprms[7], 0.1);
    EXPECT_EQ(m->xypars.obsAoprms[7], 0.1);
    EXPECT_EQ(m->xypars.cenLambda, 0.6);
    EXPECT_EQ(m->xypars.obsLambda, 0.7);
}

TEST_F(KestrelModel, ConversionsRefuseAStateNoPreparationSucceededFor)
{
    KestrelModelType *m = OpenUser(0);
    double x = 7, y = 8, a = 9;
    StatusType s = 0;
    // Never prepared.
    KestrelModelRd2Xy(&m->model, 1.0, -0.5, 1.0, -0.5, 60000.5, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ILLWAVE);
    s = 0;
    KestrelModelQuickAppToObs(&m->model, 1.0, -0.5, &a, &a, &a, &a, &a, &s);
    EXPECT_EQ(s, KESTRELXY__ILLWAVE);
    // Prepared, then a failed preparation: the old state is not used.
    s = 0;
    Prepare(m, {60000.5, 280, 900, 0.5, 0.6, 0.6}, &s);
    ASSERT_EQ(s, 0);
    Prepare(m, {60000.5, 280, 1200, 0.5, 0.6, 0.6}, &s);
    ASSERT_EQ(s, KESTRELXY__ILLPRES);
    s = 0;
    KestrelModelXy2Rd(&m->model, 1.0, -0.5, 100.0, 100.0, 60000.5, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ILLWAVE);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_EQ(a, 9);

    // A status already set: nothing is done.
    s = 0;
    Prepare(m, {60000.5, 280, 900, 0.5, 0.6, 0.6}, &s);
    Flush();
    s = CASK__NOMEM;
    KestrelModelRd2Xy(&m->model, 1.0, -0.5, 1.0, -0.5, 60000.5, &x, &y, &s);
    KestrelModelXy2Pos(&m->model, 1.0, 1.0, &x, &y, &s);
    KestrelModelPos2Xy(&m->model, 1.0, 1.0, &x, &y, &s);
    KestrelModelXy2Rd(&m->model, 1.0, -0.5, 1.0, 1.0, 60000.5, &x, &y, &s);
    EXPECT_EQ(s, CASK__NOMEM);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
    EXPECT_TRUE(Flush().empty());
}

// --- argument ranges and zenith distances -----------------------------------

TEST_F(KestrelModel, ArgumentRangesAreAllCheckedAndReported)
{
    const double mjd = 60000.5;
    KestrelModelType *m = OpenPrepared({mjd, 285, 900, 0.5, 0.6, 0.6});
    StatusType s = 0;
    const double last = Last(m, mjd);
    const double cra = Ranrm(last), cdec = PHI;  // the zenith
    double x = 7, y = 8;

    // RA -0.1 fails, with the supplied positions in radians and sexagesimal.
    KestrelRd2xy(&m->xypars, cra, cdec, -0.1, cdec, mjd, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ILLRA);
    std::vector<std::string> r = Flush();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], "Illegal RA - -0.100000 radians");
    EXPECT_EQ(r[1], "Invalid argument range in call to KestrelRd2xy");
    // -0.1 rad is -0h 22m 55.10s; the fields worked out here from centiseconds:
    const double hours = 0.1 * 12 / PI;
    const long cs = std::lround(hours * 360000.0);  // centiseconds of time
    char want[200];
    snprintf(want, sizeof want, "Supplied Object Position (app) RA = %.6f(-%02ld:%02ld:%02ld.%ld)",
             -0.1, cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100);
    EXPECT_EQ(r[3].substr(0, strlen(want)), want);
    EXPECT_EQ(x, 7);

    // A declination of 2 radians is inside the range (it fails later, far
    // below the horizon); NaN is outside; all four checks are made.
    s = 0;
    KestrelRd2xy(&m->xypars, cra, cdec, cra, 2.0, mjd, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ZDERR);
    EXPECT_EQ(Flush(), std::vector<std::string>{"ZD greater than 70 degrees"});
    s = 0;
    const double nan = std::nan("");
    KestrelRd2xy(&m->xypars, 7.0, -4.0, nan, nan, mjd, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ILLDEC);
    r = Flush();
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[0], "Illegal Centre RA - 7.000000 radians");
    EXPECT_EQ(r[1], "Illegal Centre Dec - -4.000000 radians");
    EXPECT_EQ(r[2].rfind("Illegal RA - ", 0), 0u) << r[2];
    EXPECT_EQ(r[3].rfind("Illegal Dec - ", 0), 0u) << r[3];
    EXPECT_NE(r[6].find("?00:00:00.0"), std::string::npos) << r[6];
    EXPECT_EQ(x, 7);
    EXPECT_EQ(y, 8);
}

TEST_F(KestrelModel, FieldCentreZenithDistanceIsJudgedWithoutRefraction)
{
    const double mjd = 60000.75;  // 2023 February 25, 18:00 UT
    KestrelModelType *m = OpenPrepared({mjd, 283, 950, 0.2, 0.6, 0.6});
    StatusType s = 0;
    const double last = Last(m, mjd);
    const double dec = -20.0 * D2R;
    double x, y;

    // 70.02 degrees without refraction (about 69.98 with it) is refused with
    // the three reports; 69.98 passes.  Refraction at 70 degrees is about
    // 2.5 arcmin, so a check that refracted would pass the first.
    const double cra = Ranrm(last - HourAngleAt(70.02 * D2R, dec));
    KestrelRd2xy(&m->xypars, cra, dec, cra, dec, mjd, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ZDERR);
    std::vector<std::string> r = Flush();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0],
              "The selected observation date and time leads to an invalid zenith distance of 70 "
              "degrees.");
    const long cs = std::lround(cra * 12 / PI * 360000.0);
    const long as = std::lround(20.0 * 360000.0);  // centiarcseconds
    char want[200];
    snprintf(want, sizeof want,
             "Field Centre (apparent) RA = +%02ld:%02ld:%02ld.%ld, Dec = -%02ld:%02ld:%02ld.%ld  "
             "(%.6f, %.6f radians).",
             cs / 360000, cs / 6000 % 60, cs / 100 % 60, cs % 100, as / 360000, as / 6000 % 60,
             as / 100 % 60, as % 100, cra, dec);
    EXPECT_EQ(r[1], want);
    EXPECT_EQ(r[2], "Selected Observation Date/Time (UT) = 2023/02/25 18:00:00 (MJD = "
                    "60000.750000, ).");

    s = 0;
    const double cra2 = Ranrm(last - HourAngleAt(69.98 * D2R, dec));
    KestrelRd2xy(&m->xypars, cra2, dec, cra2, dec, mjd, &x, &y, &s);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(Flush().empty());

    // A target at 70.1 degrees (about 70.05 refracted) below a centre at
    // 60 fails in its own conversion with one report; at 69.9 it converts.
    const double ccen = Ranrm(last - HourAngleAt(60.0 * D2R, dec));
    const double low = Ranrm(last - HourAngleAt(70.1 * D2R, dec));
    KestrelRd2xy(&m->xypars, ccen, dec, low, dec, mjd, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ZDERR);
    EXPECT_EQ(Flush(), std::vector<std::string>{"ZD greater than 70 degrees"});
    s = 0;
    const double high = Ranrm(last - HourAngleAt(69.9 * D2R, dec));
    KestrelRd2xy(&m->xypars, ccen, dec, high, dec, mjd, &x, &y, &s);
    EXPECT_EQ(s, 0);
}

TEST_F(KestrelModel, QuickAppToObsRefractsAtTheObservationWavelength)
{
    KestrelModelType *m = OpenUser(0);
    const double mjd = 60010.3;
    const double dec = -10 * D2R;
    double refraction[2];
    for (int i = 0; i < 2; ++i) {
        StatusType s = 0;
        Prepare(m, {mjd, 283, 900, 0.3, 0.6, i == 0 ? 0.4 : 0.9}, &s);
        ASSERT_EQ(s, 0);
        const double h = HourAngleAt(45 * D2R, dec);
        double aob, zob, hob, dob, rob;
        KestrelModelQuickAppToObs(&m->model, Ranrm(Last(m, mjd) - h), dec, &aob, &zob, &hob,
                                  &dob, &rob, &s);
        ASSERT_EQ(s, 0);
        refraction[i] = (ZenithDistance(h, dec) - zob) / AS2R;
    }
    // Refraction at 45 degrees, 900 mbar, 283 K: about 58" x 900/1010 in
    // the yellow, a little more in the blue and less in the red.  Diurnal
    // aberration is below 0.4".
    EXPECT_GT(refraction[0], 49.0);
    EXPECT_LT(refraction[0], 56.0);
    EXPECT_GT(refraction[0] - refraction[1], 0.4);
}

// --- geometry of the conversions ------------------------------------------------

TEST_F(KestrelModel, FieldCentreMapsToThePlateCentre)
{
    // Without a distortion-centre offset the centre lands exactly on (0, 0);
    // with one it does too, since the offset only moves the radial term.
    for (const KestrelDistType &d : {KestrelDistType{1.45e7, -5e7, 3e10, 0, 0, 0}, DIST0}) {
        WritePair(dir / "centre", 0, d, LIN0);
        StatusType s = 0;
        KestrelModelType *m = Open(0, (dir / "centre").c_str(), nullptr, &s);
        ASSERT_EQ(s, 0);
        for (double wave : {0.35, 0.6, 0.95}) {
            const double mjd = 60100.4;
            Prepare(m, {mjd, 290, 880, 0.4, wave, wave}, &s);
            const double last = Last(m, mjd);
            const double cra = Ranrm(last + 0.7), cdec = -0.9;
            double x = 1, y = 1;
            KestrelRd2xy(&m->xypars, cra, cdec, cra, cdec, mjd, &x, &y, &s);
            ASSERT_EQ(s, 0);
            EXPECT_NEAR(x, 0.0, 1e-6);
            EXPECT_NEAR(y, 0.0, 1e-6);
        }
    }

    // The telescope points at the centre in the pointing wavelength; in a
    // bluer observation wavelength the centre star is lifted by the extra
    // refraction, and lands that far (times the plate scale) from (0, 0).
    const double mjd = 60100.4;
    KestrelModelType *m = OpenPrepared({mjd, 280, 900, 0.4, 0.7, 0.35});
    StatusType s = 0;
    const double dec = -10 * D2R, cra = Ranrm(Last(m, mjd) - HourAngleAt(55 * D2R, dec));
    double cen[14], obs[14], aob, zCen, zObs, hob, dob, rob;
    std::memcpy(cen, m->xypars.cenAoprms, sizeof cen);
    std::memcpy(obs, m->xypars.obsAoprms, sizeof obs);
    slaAoppat(mjd, cen);
    slaAoppat(mjd, obs);
    slaAopqk(cra, dec, cen, &aob, &zCen, &hob, &dob, &rob);
    slaAopqk(cra, dec, obs, &aob, &zObs, &hob, &dob, &rob);
    double x, y;
    KestrelRd2xy(&m->xypars, cra, dec, cra, dec, mjd, &x, &y, &s);
    ASSERT_EQ(s, 0);
    const double l = 1 / 0.35;
    const double scale = DIST0.a - 19382.9 * l + 6936.93 * l * l - 1422.37 * l * l * l;
    const double want = (zCen - zObs) * scale;
    EXPECT_GT(want, 50.0);  // over 0.7 arcsec: the check has something to see
    EXPECT_NEAR(std::hypot(x, y), want, 0.02 * want);
}

TEST_F(KestrelModel, PlateScaleAtTheFieldEdgeFollowsTheCoefficients)
{
    // d(x)/d(xi) along the x axis with no offset: a + 3 b r^2 + 5 c r^4 +
    // 7 d r^6 with the wavelength terms added to a, b, c by hand.
    const KestrelDistType d = {1.45e7, -5e7, 3e10, 1e12, 0, 0};
    for (double lambda : {0.4, 0.6, 0.9}) {
        const double l = 1 / lambda;
        const double a = d.a - 19382.9 * l + 6936.93 * l * l - 1422.37 * l * l * l;
        const double b = d.b + 71210230.0 * l - 36161500.0 * l * l + 7859900.0 * l * l * l;
        const double c = d.c - 105989000000.0 * l + 80613000000.0 * l * l -
                         15790000000.0 * l * l * l;
        const double r = std::tan(1.0 * D2R);
        const double want = a + 3 * b * r * r + 5 * c * std::pow(r, 4) + 7 * d.d * std::pow(r, 6);
        double x1, x2, y;
        const double step = 1e-7;
        KestrelDistXy(&d, lambda, r - step, 0.0, &x1, &y);
        KestrelDistXy(&d, lambda, r + step, 0.0, &x2, &y);
        EXPECT_NEAR((x2 - x1) / (2 * step), want, want * 1e-7) << lambda;
        KestrelDistXy(&d, lambda, r, 0.0, &x1, &y);
        EXPECT_NEAR(x1, r * (a + b * r * r + c * std::pow(r, 4) + d.d * std::pow(r, 6)), 1e-6);
        EXPECT_NEAR(x1, FIELD_RAD, 0.01 * FIELD_RAD);  // the field edge is about 1 degree
    }
}

TEST_F(KestrelModel, MountFrameKeepsDeclinationOnThePlateYAxis)
{
    // The mount is equatorial: at any hour angle a declination offset
    // moves a target along +y and an RA offset along +x.  An alt-azimuth
    // frame would turn the field with the parallactic angle (tens of
    // degrees at three hours from the meridian).
    const double mjd = 60200.6;
    KestrelModelType *m = OpenPrepared({mjd, 285, 890, 0.3, 0.6, 0.6});
    StatusType s = 0;
    const double last = Last(m, mjd);
    const double cdec = -40 * D2R, off = 0.5 * D2R;
    for (double h : {-3.0, -1.0, 0.0, 2.0, 3.0}) {
        const double cra = Ranrm(last - h * PI / 12);
        double x, y, xr, yr;
        KestrelRd2xy(&m->xypars, cra, cdec, cra, cdec + off, mjd, &x, &y, &s);
        KestrelRd2xy(&m->xypars, cra, cdec, Ranrm(cra + off / std::cos(cdec)), cdec, mjd, &xr,
                     &yr, &s);
        ASSERT_EQ(s, 0) << h;
        EXPECT_GT(y, 0.9 * off * m->dist.a) << h;
        EXPECT_LT(std::fabs(x), std::tan(0.1 * D2R) * y) << h;
        EXPECT_GT(xr, 0.9 * off * m->dist.a) << h;
        EXPECT_LT(std::fabs(yr), std::tan(0.5 * D2R) * xr) << h;
    }
}

// --- round trips -----------------------------------------------------------------

// The round trips of one model over a grid reaching the field edge, for
// several centres, times, weathers and wavelengths.
void RoundTrips(KestrelModelType *m, const char *label)
{
    const Conditions conds[] = {
        {60000.55, 285, 890, 0.3, 0.6, 0.6},
        {60123.80, 273, 870, 0.1, 0.5, 0.9},
        {60301.20, 300, 900, 0.8, 0.45, 0.35},
        {60450.95, 260, 850, 0.0, 0.7, 0.3},
    };
    // Centres by hour angle (hours) and declination (degrees): near the
    // zenith, mid-sky, and 60 degrees down where refraction changes fast.
    const double centres[][2] = {{0.0, -31.0}, {-2.0, -50.0}, {3.0, -60.0}, {3.5, 0.0}};
    double worstPlate = 0, worstSky = 0;
    for (const Conditions &c : conds) {
        StatusType s = 0;
        KestrelModelCvtInit(&m->model, c.mjd, -0.2, c.temp, c.pres, c.humid, c.cenWave,
                            c.obsWave, nullptr, &s);
        ASSERT_EQ(s, 0) << label;
        double aoprms[14];
        std::memcpy(aoprms, m->xypars.cenAoprms, sizeof aoprms);
        slaAoppat(c.mjd, aoprms);
        for (const auto &cen : centres) {
            const double cra = Ranrm(aoprms[13] - cen[0] * PI / 12), cdec = cen[1] * D2R;
            for (double rf : {0.0, 0.3, 0.7, 1.0}) {
                for (int k = 0; k < 8; ++k) {
                    const double t = k * PI / 4 + 0.3;
                    // plate -> sky -> plate
                    const double x = rf * FIELD_RAD * std::cos(t), y = rf * FIELD_RAD * std::sin(t);
                    double ra, dec, x2, y2;
                    KestrelModelXy2Rd(&m->model, cra, cdec, x, y, c.mjd, &ra, &dec, &s);
                    KestrelModelRd2Xy(&m->model, cra, cdec, ra, dec, c.mjd, &x2, &y2, &s);
                    ASSERT_EQ(s, 0) << label << " " << x << " " << y;
                    worstPlate = std::fmax(worstPlate, std::hypot(x2 - x, y2 - y));
                    // sky -> plate -> sky, targets on the tangent plane about the centre
                    double ra1, dec1, ra2, dec2, px, py;
                    slaDtp2s(rf * std::tan(1.0 * D2R) * std::cos(t),
                             rf * std::tan(1.0 * D2R) * std::sin(t), cra, cdec, &ra1, &dec1);
                    KestrelModelRd2Xy(&m->model, cra, cdec, ra1, dec1, c.mjd, &px, &py, &s);
                    KestrelModelXy2Rd(&m->model, cra, cdec, px, py, c.mjd, &ra2, &dec2, &s);
                    ASSERT_EQ(s, 0) << label;
                    worstSky = std::fmax(worstSky, Separation(ra1, dec1, ra2, dec2));
                }
            }
        }
    }
    EXPECT_LT(worstPlate, 0.1) << label << ": plate -> sky -> plate, microns";
    EXPECT_LT(worstSky / AS2R, 0.01) << label << ": sky -> plate -> sky, arcsec";
}

TEST_F(KestrelModel, RoundTripsOverTheWholeFieldForBothPlates)
{
    RoundTrips(OpenUser(0), "plate 0 fixture");
    RoundTrips(OpenUser(1), "plate 1 fixture");
}

TEST_F(KestrelModel, RoundTripsOverTheGeneratedModelFiles)
{
    const char *env = std::getenv("KESTREL_MODEL_FILES");
    const fs::path where = env ? fs::path(env) : fs::path(CONFIGURE_BINARY_DIR);
    // The build writes these files before the tests run: their absence is a
    // fault of the build, not a reason to test nothing.
    for (const char *file : {KESTREL_DIST_FILE0, KESTREL_DIST_FILE1, KESTREL_LIN_FILE0,
                             KESTREL_LIN_FILE1})
        ASSERT_TRUE(fs::exists(where / file)) << "no generated model file " << where / file;
    for (unsigned field : {0u, 1u}) {
        StatusType s = 0;
        KestrelModelType *m = Open(field, where.c_str(), nullptr, &s);
        ASSERT_EQ(s, 0) << field;
        RoundTrips(m, field == 0 ? "generated plate 0" : "generated plate 1");
        // The generated plate scale puts the field radius at about a degree.
        double x, y;
        KestrelDistXy(&m->dist, 0.6, std::tan(1.0 * D2R), 0.0, &x, &y);
        EXPECT_NEAR(x, FIELD_RAD, 0.03 * FIELD_RAD);
    }
}

TEST_F(KestrelModel, InverseDistortionConvergesOrFails)
{
    // Off-axis distortion centre: the inverse still returns the start.
    for (double lambda : {0.3, 0.6, 1.0}) {
        for (double r : {0.0, 0.004, 0.0125, 0.0177}) {
            for (double t : {0.1, 2.0, 4.4}) {
                double x, y, xi, eta;
                StatusType s = 0;
                KestrelDistXy(&DIST0, lambda, r * std::cos(t), r * std::sin(t), &x, &y);
                KestrelDistXyInv(&DIST0, lambda, x, y, &xi, &eta, &s);
                ASSERT_EQ(s, 0);
                EXPECT_NEAR(xi, r * std::cos(t), 1e-14);
                EXPECT_NEAR(eta, r * std::sin(t), 1e-14);
            }
        }
    }
    // A polynomial that folds over inside the field has no inverse there:
    // a status, not a wrong position.
    const KestrelDistType folded = {1.45e7, -4e11, 0, 0, 0, 0};
    double xi = 5, eta = 6;
    StatusType s = 0;
    KestrelDistXyInv(&folded, 0.6, FIELD_RAD, 0.0, &xi, &eta, &s);
    EXPECT_EQ(s, KESTRELXY__ILLSCALE);
    EXPECT_EQ(xi, 5);
    EXPECT_EQ(eta, 6);
    EXPECT_EQ(Flush().size(), 1u);
}

TEST_F(KestrelModel, PositionerTransformRoundTripsAndRefusesUnusablePositions)
{
    KestrelModelType *m = OpenUser(1);
    for (double x : {-253000.0, -1.5, 0.0, 98765.4321, 285000.0}) {
        for (double y : {-200000.0, 0.25, 253000.0}) {
            StatusType s = 0;
            double xp, yp, x2, y2, xp2, yp2;
            KestrelModelXy2Pos(&m->model, x, y, &xp, &yp, &s);
            ASSERT_EQ(s, 0);
            EXPECT_NEAR(xp, LIN1[0] + LIN1[1] * x + LIN1[2] * y, 1e-9);
            EXPECT_NEAR(yp, LIN1[3] + LIN1[4] * x + LIN1[5] * y, 1e-9);
            KestrelModelPos2Xy(&m->model, xp, yp, &x2, &y2, &s);
            KestrelModelXy2Pos(&m->model, x2, y2, &xp2, &yp2, &s);
            ASSERT_EQ(s, 0);
            EXPECT_NEAR(x2, x, 1e-9);
            EXPECT_NEAR(y2, y, 1e-9);
            EXPECT_NEAR(xp2, xp, 1e-9);
            EXPECT_NEAR(yp2, yp, 1e-9);
        }
    }
    // Not a number, infinite, or beyond any plate: a status, outputs kept.
    const double bad[][2] = {{std::nan(""), 0}, {0, INFINITY}, {3e9, 0}};
    for (const auto &b : bad) {
        double xp = 1, yp = 2;
        StatusType s = 0;
        KestrelModelXy2Pos(&m->model, b[0], b[1], &xp, &yp, &s);
        EXPECT_EQ(s, KESTRELXY__SLA_ERR_1);
        s = 0;
        KestrelModelPos2Xy(&m->model, b[0], b[1], &xp, &yp, &s);
        EXPECT_EQ(s, KESTRELXY__SLA_ERR_1);
        s = 0;
        KestrelModelXy2Rd(&m->model, 1, -0.5, b[0], b[1], 60000, &xp, &yp, &s);
        EXPECT_EQ(s, KESTRELXY__SLA_ERR_1);
        EXPECT_EQ(xp, 1);
        EXPECT_EQ(yp, 2);
    }
    // A transform that never came from a file may still be singular.
    KestrelLinType zero = {{0, 0, 0, 0, 0, 0}, 1, 0, 0};
    double x = 1, y = 2;
    StatusType s = 0;
    KestrelPos2xy(&zero, 10, 10, &x, &y, &s);
    EXPECT_EQ(s, KESTRELXY__ILLSCALE);
    EXPECT_EQ(x, 1);
    Flush();
}

TEST_F(KestrelModel, TargetNearlyOppositeTheCentreGivesNoPlatePosition)
{
    // Both below 70 degrees, 100 degrees apart: beyond the tangent plane's
    // reach, so a tangent-plane status rather than a huge number.
    const double mjd = 60000.5;
    KestrelModelType *m = OpenPrepared({mjd, 285, 900, 0.5, 0.6, 0.6});
    StatusType s = 0;
    const double last = Last(m, mjd);
    const double dec = -31.3 * D2R;
    const double east = Ranrm(last + HourAngleAt(50 * D2R, dec));
    const double west = Ranrm(last - HourAngleAt(50 * D2R, dec));
    double x = 1, y = 2;
    KestrelRd2xy(&m->xypars, east, dec, west, dec, mjd, &x, &y, &s);
    EXPECT_TRUE(s == KESTRELXY__SLA_ERR_1 || s == KESTRELXY__SLA_ERR_2 ||
                s == KESTRELXY__SLA_ERR_3)
        << s;
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 2);
    Flush();
}

// --- through the instrument layer ------------------------------------------------

int NoCollision(void *, double, double, double, double, double, double, double, int32_t, double)
{
    return 0;
}
int NoButBut(void *, double, double, double, double, double, double, int32_t, double) { return 0; }
int NoFidBut(void *, int32_t, int32_t, double, int32_t, int32_t, int32_t, double) { return 0; }
void VirPiv(void *, double x, double y, double, double *vx, double *vy)
{
    *vx = x;
    *vy = y;
}

TEST_F(KestrelModel, TableServesTheInstrumentLayer)
{
    GantryCollisionChecksType routines{};
    routines.ColButFib = NoCollision;
    routines.ColButBut = NoButBut;
    routines.ColFidBut = NoFidBut;
    routines.GetVirPiv = VirPiv;
    GantryInstParamsType params{};
    params.NumFields = 2;
    params.NumPivots = 1;
    std::strcpy(params.Telescope, "Cirrus");
    std::strcpy(params.Instrument, "Kestrel");
    GantryType inst = nullptr;
    ASSERT_EQ(GantryInit(nullptr, 1, &routines, &params, &KestrelModelRoutines, &inst), 1);

    GantryModelType *model = nullptr;
    StatusType s = 0;
    GantryModelAccess(inst, (dir / "user").c_str(), nullptr, nullptr, nullptr, 1, &model, &s);
    ASSERT_EQ(s, 0);
    EXPECT_STREQ(GantryModelGetTelescope(model), "Cirrus");
    unsigned n = 0;
    const char *const *names = nullptr, *const *descrs = nullptr;
    const double *defaults = nullptr;
    GantryModelParams(model, &n, &names, &descrs, &defaults, &s);
    ASSERT_EQ(n, 6u);
    EXPECT_STREQ(names[5], "ZGT");
    EXPECT_STREQ(descrs[1], "Elevation  misalignment - ME");
    EXPECT_EQ(defaults[3], -32.0);

    GantryModelCvtInit(model, 60000.5, 0, 285, 900, 0.5, 0.6, 0.6, defaults, &s);
    double xp, yp;
    GantryModelXy2Pos(model, 1000, 2000, &xp, &yp, &s);
    EXPECT_EQ(s, 0);
    EXPECT_NEAR(xp, LIN1[0] + LIN1[1] * 1000 + LIN1[2] * 2000, 1e-9);
    GantryModelFree(model, &s);  // no Free routine: the record goes as a whole
    EXPECT_EQ(s, 0);
    GantryFree(inst);
}

}  // namespace
