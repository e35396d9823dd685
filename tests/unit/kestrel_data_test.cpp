// Checker of the generated Kestrel installation data (the files the build
// writes beside the executable): every variant initialises from them, and
// the data is physically sound by the instrument's own geometry and model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "gantry/gantry.h"
#include "instruments/kestrel/kestrel.h"
#include "kestrel_test_util.h"
#include "instrument_data_test_util.h"
#include "instruments/kestrel/kestrel_model.h"

namespace {

const double Pi = 3.14159265358979323846;
const std::string BinDir = CONFIGURE_BINARY_DIR;

using Instrument = KestrelTestInstrument;

// ---------------------------------------------------------------------------
// Every variant opens its constants and the model of each plate from the
// executable's folder (the last place searched: with no folder of the
// user's and no installed files, that is where they are found).

struct Reported {
    std::vector<std::string> paths;
    static void note(void *arg, const char *path, StatusType *)
    {
        static_cast<Reported *>(arg)->paths.push_back(path);
    }
};

bool FoundBesideTheExecutable(const std::string &path, const char *file)
{
    // The installed folders are searched first; on a machine that has them
    // the files may come from there.
    return path.find(file) != std::string::npos &&
           (path.compare(0, BinDir.size(), BinDir) == 0 || path.compare(0, 9, "/instsoft") == 0);
}

TEST(KestrelData, EveryVariantInitialisesFromTheGeneratedFiles)
{
    const struct {
        KestrelVariantType variant;
        const char *file;
    } cases[] = {{KESTREL_VARIANT_400, KESTREL_CONSTANTS_400_FILE},
                 {KESTREL_VARIANT_404, KESTREL_CONSTANTS_404_FILE},
                 {KESTREL_VARIANT_PETREL, KESTREL_CONSTANTS_400_FILE}};
    for (const auto &c : cases) {
        Instrument k(c.variant);
        const char *name = GantryGetInstName(k.inst);
        Reported rep;
        StatusType s = 0;
        GantryCaskIdType details = 0;
        GantryConsAccess(k.inst, nullptr, BinDir.c_str(), Reported::note, &rep, &details, &s);
        ASSERT_EQ(s, 0) << name;
        ASSERT_EQ(rep.paths.size(), 1u) << name;
        EXPECT_TRUE(FoundBesideTheExecutable(rep.paths[0], c.file)) << rep.paths[0];

        for (unsigned f = 0; f < GantryGetNumFields(k.inst); ++f) {
            GantryCaskIdType field = 0, xPiv = 0;
            GantryConFieldId(details, f, &field, &s);
            CaskFind(field, "xPiv", &xPiv, &s);
            int32_t ndims = 0;
            uint32_t dims[CASK_MAX_DIMS] = {};
            CaskInfo(xPiv, nullptr, nullptr, &ndims, dims, &s);
            ASSERT_EQ(s, 0) << name << " plate " << f;
            EXPECT_EQ(ndims, 1);
            EXPECT_EQ(dims[0], GantryGetNumPivots(k.inst)) << name << " plate " << f;
            CaskFreeId(xPiv, &s);
            CaskFreeId(field, &s);

            Reported modelRep;
            GantryModelType *model = nullptr;
            GantryModelAccess(k.inst, nullptr, BinDir.c_str(), Reported::note, &modelRep, f,
                              &model, &s);
            ASSERT_EQ(s, 0) << name << " model of plate " << f;
            ASSERT_EQ(modelRep.paths.size(), 2u);
            EXPECT_TRUE(FoundBesideTheExecutable(
                modelRep.paths[0], f == 0 ? KESTREL_DIST_FILE0 : KESTREL_DIST_FILE1));
            EXPECT_TRUE(FoundBesideTheExecutable(modelRep.paths[1],
                                                 f == 0 ? KESTREL_LIN_FILE0 : KESTREL_LIN_FILE1));
            unsigned nParams = 0;
            const char *const *names = nullptr, *const *descrs = nullptr;
            const double *defaults = nullptr;
            GantryModelParams(model, &nParams, &names, &descrs, &defaults, &s);
            EXPECT_EQ(nParams, 6u);
            GantryModelFree(model, &s);
            EXPECT_EQ(s, 0);
        }
        GantryConFree(details, &s);
        EXPECT_EQ(s, 0);
    }
}

// ---------------------------------------------------------------------------
// The constants, read straight from the files.

struct PlateData {
    std::vector<int32_t> xPiv, yPiv, xPark, yPark, graspX, graspY;
    std::vector<double> tPark;
    std::vector<uint16_t> inUse;
};

// Reads both plates of a constants file.
bool ReadConstants(const char *file, size_t n, PlateData plates[2])
{
    StatusType s = 0;
    CaskIdType top = 0;
    CaskRead((BinDir + "/" + file).c_str(), &top, &s);
    EXPECT_EQ(s, 0) << file;
    for (int f = 0; f < 2 && s == 0; ++f) {
        CaskIdType field = 0;
        CaskFind(top, f ? "field1" : "field0", &field, &s);
        PlateData &p = plates[f];
        ReadArray(field, "xPiv", CASK_INT, n, &p.xPiv, &s);
        ReadArray(field, "yPiv", CASK_INT, n, &p.yPiv, &s);
        ReadArray(field, "xPark", CASK_INT, n, &p.xPark, &s);
        ReadArray(field, "yPark", CASK_INT, n, &p.yPark, &s);
        ReadArray(field, "tPark", CASK_DOUBLE, n, &p.tPark, &s);
        ReadArray(field, "inUse", CASK_USHORT, n, &p.inUse, &s);
        ReadArray(field, "graspX", CASK_INT, n, &p.graspX, &s);
        ReadArray(field, "graspY", CASK_INT, n, &p.graspY, &s);
        if (field) {
            StatusType ignore = 0;
            CaskFreeId(field, &ignore);
        }
    }
    if (top) {
        StatusType ignore = 0;
        CaskReadFree(top, &ignore);
        CaskFreeId(top, &ignore);
    }
    return s == 0;
}

struct ConstantsCase {
    KestrelVariantType variant;
    const char *file;
};
const ConstantsCase ConstantsFiles[] = {{KESTREL_VARIANT_400, KESTREL_CONSTANTS_400_FILE},
                                        {KESTREL_VARIANT_404, KESTREL_CONSTANTS_404_FILE}};

// One constants file, read for a check, with its instrument.
struct Constants {
    Instrument k;
    PlateData plates[2];
    bool ok;
    explicit Constants(const ConstantsCase &c)
        : k(c.variant), ok(ReadConstants(c.file, GantryGetNumPivots(k.inst), plates))
    {
    }
};

// Runs check(instrument, plate data) on both plates of each constants file.
template <typename Check>
void ForEachPlate(Check check)
{
    for (const ConstantsCase &c : ConstantsFiles) {
        Constants d(c);
        ASSERT_TRUE(d.ok) << c.file;
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(std::string(c.file) + " plate " + std::to_string(f));
            check(d.k.inst, d.plates[f]);
        }
    }
}

// Angle of a point about the plate centre, 0 .. 2 pi.
double Bearing(double x, double y)
{
    double a = std::atan2(y, x);
    return a < 0 ? a + 2 * Pi : a;
}

TEST(KestrelData, PivotsRunRoundARingWithinReach)
{
    ForEachPlate([](GantryType inst, const PlateData &p) {
        const size_t n = p.xPiv.size();
        const double reach = GantryGetMaxExtension(inst) - 1000.0;
        const double step = 2 * Pi / n;
        for (size_t i = 0; i < n; ++i) {
            size_t next = (i + 1) % n;
            double r = std::hypot(p.xPiv[i], p.yPiv[i]);
            EXPECT_LE(r, reach) << "pivot " << i + 1;
            EXPECT_GT(r, GantryGetFieldRadiusIncPark(inst) * 0.95) << "pivot " << i + 1;
            // Numbered consecutively round the ring (anticlockwise).
            double d = Bearing(p.xPiv[next], p.yPiv[next]) - Bearing(p.xPiv[i], p.yPiv[i]);
            if (d < 0) d += 2 * Pi;
            EXPECT_GT(d, 0.5 * step) << "pivots " << i + 1 << ", " << next + 1;
            EXPECT_LT(d, 1.5 * step) << "pivots " << i + 1 << ", " << next + 1;
            // Its two nearest pivots are its neighbours by number.
            size_t prev = (i + n - 1) % n;
            double dPrev = std::hypot(p.xPiv[prev] - p.xPiv[i], p.yPiv[prev] - p.yPiv[i]);
            double dNext = std::hypot(p.xPiv[next] - p.xPiv[i], p.yPiv[next] - p.yPiv[i]);
            for (size_t j = 0; j < n; ++j) {
                if (j == i || j == prev || j == next) continue;
                double dj = std::hypot(p.xPiv[j] - p.xPiv[i], p.yPiv[j] - p.yPiv[i]);
                ASSERT_GT(dj, std::max(dPrev, dNext)) << "pivots " << i + 1 << ", " << j + 1;
            }
        }
    });
}

TEST(KestrelData, ParksLieBetweenFieldAndPivotPointingHome)
{
    ForEachPlate([](GantryType inst, const PlateData &p) {
        const double inner = GantryGetFieldRadius(inst) + 9700.0;  // field plus a button
        const double outer = GantryGetFieldRadiusIncPark(inst);
        for (size_t i = 0; i < p.xPiv.size(); ++i) {
            double px = p.xPiv[i], py = p.yPiv[i];
            double kx = p.xPark[i], ky = p.yPark[i];
            double rp = std::hypot(px, py), rk = std::hypot(kx, ky);
            // On the line from the pivot to the centre (to the rounding of
            // integer microns), on the pivot's side and inside it.
            EXPECT_LT(std::fabs(kx * py - ky * px) / rp, 1.0) << "park " << i + 1;
            EXPECT_GT(kx * px + ky * py, 0.0) << "park " << i + 1;
            EXPECT_GE(rk, inner) << "park " << i + 1;
            EXPECT_LE(rk, outer) << "park " << i + 1;

            // The parked button's fibre end lies on the way to its pivot.
            double vx, vy;
            GantryGetVirtPiv(inst, kx, ky, p.tPark[i], &vx, &vy);
            double cross = ((vx - kx) * (py - ky) - (vy - ky) * (px - kx)) /
                           (KESTREL_FIBRE_END * std::hypot(px - kx, py - ky));
            EXPECT_LT(std::fabs(cross), 1e-4) << "tPark " << i + 1;
            EXPECT_GT((vx - kx) * (px - kx) + (vy - ky) * (py - ky), 0.0) << "tPark " << i + 1;
            EXPECT_LT(std::hypot(vx, vy), rp) << "fibre end beyond pivot " << i + 1;
            EXPECT_GE(p.tPark[i], 0.0);
            EXPECT_LT(p.tPark[i], 2 * Pi);

            // The grasp point is on the parked button itself.
            EXPECT_EQ(kestrelcollisionMarkBut(p.xPark[i], p.yPark[i], p.tPark[i], p.graspX[i],
                                              p.graspY[i], 0.0),
                      1)
                << "grasp " << i + 1;
        }
    });
}

// Parked buttons clear each other and each other's fibres, with the
// positioner's clearances and with the larger ones the allocation works
// with (15 per cent more).
TEST(KestrelData, ParkedNeighboursDoNotCollide)
{
    ForEachPlate([](GantryType inst, const PlateData &p) {
        const size_t n = p.xPiv.size();
        auto collide = [&](size_t i, size_t j, int32_t xj, int32_t yj) {
            return GantryCollision1(inst, p.xPark[i], p.yPark[i], p.tPark[i], p.xPiv[i],
                                    p.yPiv[i], xj, yj, p.tPark[j], p.xPiv[j], p.yPiv[j]);
        };
        for (uint32_t clear : {400u, 460u}) {
            GantrySetButClear(inst, clear);
            GantrySetFibClear(inst, clear);
            for (size_t i = 0; i < n; ++i)
                for (size_t j : {(i + 1) % n, (i + 2) % n})
                    EXPECT_EQ(collide(i, j, p.xPark[j], p.yPark[j]), 0)
                        << "parks " << i + 1 << ", " << j + 1 << " clearance " << clear;
        }
        // The check can fail: a park moved halfway to its neighbour collides.
        EXPECT_NE(collide(0, 1, (p.xPark[0] + p.xPark[1]) / 2, (p.yPark[0] + p.yPark[1]) / 2), 0);
    });
}

// A few fibres out of use, differently on the two plates; the plates differ
// slightly, with odd and negative sums so that the averaged Petrel plate
// truncates towards zero (not down).
TEST(KestrelData, PlatesDifferSlightly)
{
    for (const ConstantsCase &c : ConstantsFiles) {
        Constants d(c);
        ASSERT_TRUE(d.ok) << c.file;
        const size_t n = d.plates[0].xPiv.size();
        const PlateData(&p)[2] = d.plates;
        size_t broken[2] = {0, 0}, onlyOne = 0, bothBroken = 0;
        size_t moved = 0, oddNegative = 0, oddPositive = 0;
        double largest = 0.0;
        for (size_t i = 0; i < n; ++i) {
            for (int f = 0; f < 2; ++f) {
                EXPECT_LE(p[f].inUse[i], 1) << "inUse " << i + 1;
                if (p[f].inUse[i] == 0) ++broken[f];
            }
            if ((p[0].inUse[i] == 0) != (p[1].inUse[i] == 0)) ++onlyOne;
            if (p[0].inUse[i] == 0 && p[1].inUse[i] == 0) ++bothBroken;
            if (p[0].xPiv[i] != p[1].xPiv[i] || p[0].yPiv[i] != p[1].yPiv[i]) ++moved;
            largest = std::max(largest, std::hypot(double(p[0].xPiv[i]) - p[1].xPiv[i],
                                                   double(p[0].yPiv[i]) - p[1].yPiv[i]));
            for (auto v : {&PlateData::xPiv, &PlateData::yPark}) {
                int64_t sum = int64_t((p[0].*v)[i]) + (p[1].*v)[i];
                if (sum % 2 != 0) (sum < 0 ? oddNegative : oddPositive)++;
            }
        }
        for (int f = 0; f < 2; ++f) {
            EXPECT_GE(broken[f], 1u) << c.file;
            EXPECT_LE(broken[f], n / 50) << c.file;
        }
        EXPECT_GE(onlyOne, 2u) << c.file;
        EXPECT_GE(bothBroken, 1u) << c.file;
        EXPECT_GT(moved, n / 2) << c.file;
        EXPECT_LT(largest, 100.0) << c.file << ": slightly, not wholly different";
        EXPECT_GT(oddNegative, 0u) << c.file;
        EXPECT_GT(oddPositive, 0u) << c.file;
    }
}

// ---------------------------------------------------------------------------
// The model files.

struct ModelFiles {
    KestrelDistType dist{};
    KestrelLinType lin{};
};

ModelFiles ReadModel(int plate)
{
    ModelFiles m;
    StatusType s = 0;
    KestrelGetDist((BinDir + "/" + (plate ? KESTREL_DIST_FILE1 : KESTREL_DIST_FILE0)).c_str(),
                   &m.dist, &s);
    KestrelGetLin((BinDir + "/" + (plate ? KESTREL_LIN_FILE1 : KESTREL_LIN_FILE0)).c_str(),
                  &m.lin, &s);
    EXPECT_EQ(s, 0) << "model files of plate " << plate;
    return m;
}

// The angle (radians) whose plate radius along +x is FieldRad, by bisection
// on the model's own distortion.
double FieldAngle(const KestrelDistType &d, double lambda, double fieldRad)
{
    double lo = 0.0, hi = 0.05;
    for (int i = 0; i < 100; ++i) {
        double mid = (lo + hi) / 2, x, y;
        KestrelDistXy(&d, lambda, mid, 0.0, &x, &y);
        (x < fieldRad ? lo : hi) = mid;
    }
    return (lo + hi) / 2;
}

TEST(KestrelData, FieldRadiusIsAboutOneDegreeAtEveryWavelength)
{
    Instrument k(KESTREL_VARIANT_400);
    const double fieldRad = GantryGetFieldRadius(k.inst);
    for (int plate = 0; plate < 2; ++plate) {
        ModelFiles m = ReadModel(plate);
        for (double lambda : {0.3, 0.45, 0.6, 0.8, 1.0}) {
            double deg = FieldAngle(m.dist, lambda, fieldRad) * 180.0 / Pi;
            EXPECT_NEAR(deg, 1.0, 0.01) << "plate " << plate << " at " << lambda << " um";
        }
        // Mean scale over the field about 70.3 microns per arcsecond, the
        // local scale at the edge a few per cent above it (pincushion), and
        // the radius growing steadily out past the parks.
        double edge = FieldAngle(m.dist, 0.6, fieldRad);
        EXPECT_NEAR(fieldRad / (edge * 648000.0 / Pi), 70.3, 0.7);
        double prev = 0.0;
        for (double r = 1e-4; r < 1.3 * edge; r += 1e-4) {
            double x, y;
            KestrelDistXy(&m.dist, 0.6, r, 0.0, &x, &y);
            double scale = (x - prev) / 1e-4 * Pi / 648000.0;  // microns per arcsecond
            EXPECT_GT(scale, 65.0) << r;
            EXPECT_LT(scale, 80.0) << r;
            prev = x;
        }
    }
}

// The optical design of the Kestrel corrector, evaluated here on its own
// (not with the model code): the plate position of the tangent-plane point
// (xi, eta) at wavelength lambda for the file coefficients d.
void DesignXy(const KestrelDistType &d, double lambda, double xi, double eta, double *x,
              double *y)
{
    const double l = 1.0 / lambda, l2 = l * l, l3 = l2 * l;
    const double a = d.a - 19382.9 * l + 6936.93 * l2 - 1422.37 * l3;
    const double b = d.b + 71210230.0 * l - 36161500.0 * l2 + 7859900.0 * l3;
    const double c = d.c - 105989000000.0 * l + 80613000000.0 * l2 - 15790000000.0 * l3;
    const double dx = xi - d.x0 / a, dy = eta - d.y0 / a;
    const double r2 = dx * dx + dy * dy;
    const double p = a + r2 * (b + r2 * (c + r2 * d.d));
    *x = p * xi;
    *y = p * eta;
}

// The generator derives the distortion files from the optical design
// without the model code; the model must then put the field edge where the
// design does, and agree with the design at every wavelength.  A fault in the
// model's wavelength terms cannot hide in data made with those same terms.
TEST(KestrelData, DistortionMatchesTheOpticalDesign)
{
    Instrument k(KESTREL_VARIANT_400);
    const double fieldRad = GantryGetFieldRadius(k.inst);
    const double edge = 3600.0 * Pi / 648000.0;  // the field edge: one degree
    for (int plate = 0; plate < 2; ++plate) {
        ModelFiles m = ReadModel(plate);
        EXPECT_EQ(m.dist.c, 0.0);
        EXPECT_EQ(m.dist.d, 0.0);
        // At 0.6 um the edge lands on FieldRad (a plate without an offset
        // centre), with 2 per cent pincushion there.
        KestrelDistType centred = m.dist;
        centred.x0 = centred.y0 = 0.0;
        double x, y, lin, y2;
        KestrelDistXy(&centred, 0.6, edge, 0.0, &x, &y);
        EXPECT_NEAR(x, fieldRad, 0.01) << "plate " << plate;
        KestrelDistXy(&centred, 0.6, 1e-9, 0.0, &lin, &y2);
        EXPECT_NEAR(x / (lin / 1e-9 * edge), 1.02, 1e-9) << "plate " << plate;
        // Everywhere over the field, with the plate's own centre offset.
        for (double lambda : {0.3, 0.45, 0.6, 0.8, 1.0})
            for (double r : {0.0, 0.3 * edge, 0.8 * edge, edge, 1.2 * edge})
                for (double t : {0.0, 1.1, 2.5, 4.0, 5.5}) {
                    double xi = r * std::cos(t), eta = r * std::sin(t), mx, my, dx, dy;
                    KestrelDistXy(&m.dist, lambda, xi, eta, &mx, &my);
                    DesignXy(m.dist, lambda, xi, eta, &dx, &dy);
                    EXPECT_NEAR(mx, dx, 1e-6) << "plate " << plate << " at " << lambda;
                    EXPECT_NEAR(my, dy, 1e-6) << "plate " << plate << " at " << lambda;
                }
    }
}

TEST(KestrelData, InverseDistortionConvergesOverThePlate)
{
    Instrument k(KESTREL_VARIANT_400);
    const double outer = GantryGetMaxExtension(k.inst);
    for (int plate = 0; plate < 2; ++plate) {
        ModelFiles m = ReadModel(plate);
        for (double lambda : {0.3, 0.6, 1.0})
            for (double r = 0.0; r <= outer; r += outer / 8)
                for (double a = 0.1; a < 2 * Pi; a += 0.9) {
                    double x = r * std::cos(a), y = r * std::sin(a), xi, eta, bx, by;
                    StatusType s = 0;
                    KestrelDistXyInv(&m.dist, lambda, x, y, &xi, &eta, &s);
                    ASSERT_EQ(s, 0) << plate << " " << lambda << " " << x << " " << y;
                    KestrelDistXy(&m.dist, lambda, xi, eta, &bx, &by);
                    EXPECT_NEAR(bx, x, 1e-4);
                    EXPECT_NEAR(by, y, 1e-4);
                }
    }
}

TEST(KestrelData, PositionerTransformIsNearlyTheIdentity)
{
    ModelFiles m[2] = {ReadModel(0), ReadModel(1)};
    for (int plate = 0; plate < 2; ++plate) {
        const double *c = m[plate].lin.coeffs;
        EXPECT_LT(std::fabs(c[0]), 100.0);
        EXPECT_LT(std::fabs(c[3]), 100.0);
        EXPECT_NEAR(c[1], 1.0, 1e-4);
        EXPECT_NEAR(c[5], 1.0, 1e-4);
        EXPECT_LT(std::fabs(c[2]), 1e-4);
        EXPECT_LT(std::fabs(c[4]), 1e-4);
        // A position at the field edge moves by under 100 microns and comes
        // back exactly.
        double xp, yp, x, y;
        StatusType s = 0;
        KestrelXy2pos(&m[plate].lin, 253000, -100000, &xp, &yp, &s);
        KestrelPos2xy(&m[plate].lin, xp, yp, &x, &y, &s);
        ASSERT_EQ(s, 0);
        EXPECT_LT(std::hypot(xp - 253000, yp + 100000), 100.0);
        EXPECT_NEAR(x, 253000, 1e-6);
        EXPECT_NEAR(y, -100000, 1e-6);
    }
    bool differ = false;
    for (int i = 0; i < 6; ++i) differ |= m[0].lin.coeffs[i] != m[1].lin.coeffs[i];
    EXPECT_TRUE(differ) << "each plate has its own mounting";
}

}  // namespace
