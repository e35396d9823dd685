// Checker of the generated Egret installation data (the two Osprey status
// files the build writes into config/ beside the executable's folder): the
// instrument opens them through its "../config/" names, and the layout is
// physically sound by Egret's own collision tests and plate model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "gantry/gantry.h"
#include "instrument_data_test_util.h"
#include "instruments/osprey/egret.h"

namespace {

const double Pi = 3.14159265358979323846;
const std::string ConfigDir = std::string(CONFIGURE_BINARY_DIR) + "/../config";
const unsigned N = 264;

struct Plate {
    std::vector<int32_t> xPiv, yPiv, xPark, yPark, type;
    std::vector<double> tPark;
    std::vector<uint16_t> inUse;
    std::vector<unsigned> spec;
};

class EgretData : public ::testing::Test {
protected:
    GantryType inst = nullptr;
    GantryCaskIdType details = 0;
    Plate p;

    void SetUp() override
    {
        inst = EgretInit();
        ASSERT_NE(inst, nullptr);
        StatusType s = 0;
        GantryConsAccess(inst, ConfigDir.c_str(), nullptr, nullptr, nullptr, &details, &s);
        ASSERT_EQ(s, 0) << "opening the converted status file from " << ConfigDir;
        GantryCaskIdType field = 0;
        GantryConFieldId(details, 0, &field, &s);
        ReadArray(field, "xPiv", CASK_INT, N, &p.xPiv, &s);
        ReadArray(field, "yPiv", CASK_INT, N, &p.yPiv, &s);
        ReadArray(field, "xPark", CASK_INT, N, &p.xPark, &s);
        ReadArray(field, "yPark", CASK_INT, N, &p.yPark, &s);
        ReadArray(field, "tPark", CASK_DOUBLE, N, &p.tPark, &s);
        ReadArray(field, "inUse", CASK_USHORT, N, &p.inUse, &s);
        ReadArray(field, "type", CASK_INT, N, &p.type, &s);
        CaskFreeId(field, &s);
        for (unsigned k = 1; k <= N; ++k) {
            unsigned spec = 99;
            const char *name = nullptr;
            GantryConWhichSpec(inst, details, 0, k, &spec, &name, &s);
            p.spec.push_back(spec);
        }
        ASSERT_EQ(s, 0);
    }
    void TearDown() override
    {
        StatusType s = 0;
        GantryConFree(details, &s);
        GantryFree(inst);
    }
};

TEST_F(EgretData, FibreTypesAndFibresOutOfUse)
{
    std::map<unsigned, int> count;
    for (unsigned spec : p.spec) ++count[spec];
    // Guides, IFU and IFU sky, Nettle, Quill (the 4th and 8th with their
    // own types), Lantern, test; no unused or unknown codes.
    EXPECT_EQ(count[0], 8);
    EXPECT_EQ(count[1] + count[2], 32);
    EXPECT_EQ(count[4], 6);
    EXPECT_EQ(count[7], 1);
    EXPECT_EQ(count[8], 1);
    EXPECT_EQ(count[5], 2);
    EXPECT_EQ(count[6], 1);
    EXPECT_EQ(count[9] + count[10], 0);
    EXPECT_EQ(count[3], int(N) - 8 - 32 - 8 - 2 - 1);

    // Out of use on either plate, except the Lantern fibres out of use on
    // plate 1 only.
    std::vector<unsigned> off;
    for (unsigned k = 0; k < N; ++k)
        if (!p.inUse[k]) off.push_back(k + 1);
    EXPECT_EQ(off, (std::vector<unsigned>{17, 58, 145, 190, 230}));
    EXPECT_EQ(p.spec[99], 5u);
    EXPECT_EQ(p.spec[199], 5u);
}

TEST_F(EgretData, PivotsAndParksFitTheInstrument)
{
    const double fieldRad = GantryGetFieldRadius(inst);
    for (unsigned k = 0; k < N; ++k) {
        const double rPiv = std::hypot(double(p.xPiv[k]), double(p.yPiv[k]));
        const double rPark = std::hypot(double(p.xPark[k]), double(p.yPark[k]));
        // Every fibre reaches the central forbidden disc's edge; the short
        // guide and IFU fibres the edge of their own forbidden discs.
        EXPECT_LE(rPiv - 14000.0, double(GantryGetMaxExtension(inst))) << k + 1;
        EXPECT_LE(rPiv - 15000.0, double(GantryGetFibreLength(inst, int(p.spec[k])))) << k + 1;
        // The parked disc lies outside the field; the tail points at the
        // pivot.
        EXPECT_GT(rPark - OSPREY_BUTTON_RADIUS, fieldRad) << k + 1;
        const double fibreDir = std::atan2(p.yPiv[k] - p.yPark[k], p.xPiv[k] - p.xPark[k]);
        const double tailDir = p.tPark[k] + Pi / 2;
        EXPECT_NEAR(std::remainder(fibreDir - tailDir, 2 * Pi), 0.0, 1e-3) << k + 1;
        EXPECT_EQ(GantryColInvPos(inst, 0, p.xPark[k], p.yPark[k], p.tPark[k]), 0);
    }
}

TEST_F(EgretData, ParkedFibresAreClearOfOneAnother)
{
    // Neighbours up to three places away on either side, and the pair
    // across the first and last pivot.
    for (unsigned a = 0; a < N; ++a) {
        for (unsigned d = 1; d <= 3; ++d) {
            const unsigned b = (a + d) % N;
            EXPECT_EQ(GantryColButBut(inst, p.xPark[a], p.yPark[a], p.tPark[a], p.xPark[b],
                                      p.yPark[b], p.tPark[b]),
                      0)
                << a + 1 << " " << b + 1;
            for (auto [u, v] : {std::pair<unsigned, unsigned>{a, b}, {b, a}})
                EXPECT_EQ(GantryColButFib(inst, p.xPark[u], p.yPark[u], p.tPark[u], p.xPark[v],
                                          p.yPark[v], p.xPiv[v], p.yPiv[v]),
                          0)
                    << u + 1 << " against the fibre of " << v + 1;
        }
    }
}

TEST_F(EgretData, PlateModelMapsTheFieldRadius)
{
    GantryModelType *model = nullptr;
    StatusType s = 0;
    GantryModelAccess(inst, ConfigDir.c_str(), nullptr, nullptr, nullptr, 0, &model, &s);
    ASSERT_EQ(s, 0);
    const double pa = 0.0;
    const double cra = 0.92, cdec = -0.485;
    const double mjd = 61711.229;  // the sample field near its meridian transit
    GantryModelCvtInit(model, mjd, 0.0, 285.0, 742.0, 0.2, 0.6, 0.6, &pa, &s);
    const double edge = 0.2 * Pi / 180;
    for (double angle : {0.0, 1.0, 2.5, 4.0}) {
        const double dec = cdec + edge * std::cos(angle);
        const double ra = cra + edge * std::sin(angle) / std::cos(cdec);
        double x = 0, y = 0, ra2 = 0, dec2 = 0;
        GantryModelRd2Xy(model, cra, cdec, ra, dec, mjd, &x, &y, &s);
        ASSERT_EQ(s, 0);
        EXPECT_NEAR(std::hypot(x, y), double(GantryGetFieldRadius(inst)), 1000.0) << angle;
        // Back through the inverse model: the chromatic term (some 50
        // microns at the edge) is the only difference.
        GantryModelXy2Rd(model, cra, cdec, x, y, mjd, &ra2, &dec2, &s);
        EXPECT_NEAR((ra2 - ra) * std::cos(dec) * 206265, 0.0, 0.2) << angle;
        EXPECT_NEAR((dec2 - dec) * 206265, 0.0, 0.2) << angle;
        // Plate -> positioner -> plate.
        double xp, yp, x2, y2;
        GantryModelXy2Pos(model, x, y, &xp, &yp, &s);
        GantryModelPos2Xy(model, xp, yp, &x2, &y2, &s);
        EXPECT_NEAR(x2, x, 1e-6);
        EXPECT_NEAR(y2, y, 1e-6);
    }
    GantryModelFree(model, &s);
    EXPECT_EQ(s, 0);
}

}  // namespace
