// Checker of the generated Merlin installation data (the constants file the
// build writes beside the executable): the instrument opens it, and the
// layout of both plates is physically sound by Merlin's own collision tests
// and plate model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "astro/sla.h"
#include "cask/cask.h"
#include "gantry/gantry.h"
#include "instrument_data_test_util.h"
#include "instruments/merlin/merlin.h"

namespace {

const double Pi = 3.14159265358979323846;
const unsigned N = 154;

struct Plate {
    std::vector<int32_t> xPiv, yPiv, xPark, yPark;
    std::vector<double> tPark;
    std::vector<uint16_t> inUse;
};

class MerlinData : public ::testing::Test {
protected:
    GantryType inst = nullptr;
    GantryCaskIdType details = 0;
    Plate p[2];

    void SetUp() override
    {
        inst = MerlinInit();
        ASSERT_NE(inst, nullptr);
        StatusType s = 0;
        GantryConsAccess(inst, CONFIGURE_BINARY_DIR, nullptr, nullptr, nullptr, &details, &s);
        ASSERT_EQ(s, 0) << "opening the constants from " << CONFIGURE_BINARY_DIR;
        for (unsigned f = 0; f < 2; ++f) {
            GantryCaskIdType field = 0;
            GantryConFieldId(details, f, &field, &s);
            ReadArray(field, "xPiv", CASK_INT, N, &p[f].xPiv, &s);
            ReadArray(field, "yPiv", CASK_INT, N, &p[f].yPiv, &s);
            ReadArray(field, "xPark", CASK_INT, N, &p[f].xPark, &s);
            ReadArray(field, "yPark", CASK_INT, N, &p[f].yPark, &s);
            ReadArray(field, "tPark", CASK_DOUBLE, N, &p[f].tPark, &s);
            ReadArray(field, "inUse", CASK_USHORT, N, &p[f].inUse, &s);
            CaskFreeId(field, &s);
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

TEST_F(MerlinData, GuideFibresAndFibresOutOfUse)
{
    std::vector<unsigned> guides;
    for (unsigned k = 1; k <= N; ++k) {
        unsigned spec = 99;
        const char *name = nullptr;
        StatusType s = 0;
        GantryConWhichSpec(inst, details, 0, k, &spec, &name, &s);
        ASSERT_EQ(s, 0);
        if (spec == 0) guides.push_back(k);
        EXPECT_STREQ(name, spec == 0 ? "GUIDE" : "Merlin");
    }
    EXPECT_EQ(guides, (std::vector<unsigned>{28, 70, 105, 147}));
    for (unsigned f = 0; f < 2; ++f) {
        std::vector<unsigned> off;
        for (unsigned k = 0; k < N; ++k)
            if (!p[f].inUse[k]) off.push_back(k + 1);
        EXPECT_GE(off.size(), 2u) << f;
        EXPECT_LE(off.size(), 6u) << f;
        for (unsigned g : guides) EXPECT_TRUE(p[f].inUse[g - 1]) << "guide " << g;
    }
    // The plates were measured separately.
    EXPECT_NE(p[0].xPiv, p[1].xPiv);
}

TEST_F(MerlinData, PivotsAndParksFitTheInstrument)
{
    const double fieldRad = GantryGetFieldRadius(inst);
    for (const Plate &q : p) {
        for (unsigned k = 0; k < N; ++k) {
            const double rPiv = std::hypot(double(q.xPiv[k]), double(q.yPiv[k]));
            const double rPark = std::hypot(double(q.xPark[k]), double(q.yPark[k]));
            // Every fibre reaches the plate centre; the retractor sits
            // beyond the radius inside which its pivot end is moved and
            // beyond the parked tail.
            EXPECT_LE(rPiv, double(GantryGetMaxExtension(inst))) << k + 1;
            EXPECT_GT(rPiv, MERLIN_RETRACTOR_RADIUS) << k + 1;
            EXPECT_GT(rPiv, rPark + MERLIN_TAIL_LENGTH) << k + 1;
            // The parked disc lies outside the field, the tail pointing at
            // the pivot.
            EXPECT_GT(rPark - MERLIN_BUTTON_RADIUS, fieldRad) << k + 1;
            const double fibreDir = std::atan2(q.yPiv[k] - q.yPark[k], q.xPiv[k] - q.xPark[k]);
            EXPECT_NEAR(std::remainder(fibreDir - (q.tPark[k] + Pi / 2), 2 * Pi), 0.0, 1e-3)
                << k + 1;
            EXPECT_EQ(GantryColInvPos(inst, 0, q.xPark[k], q.yPark[k], q.tPark[k]), 0);
        }
    }
}

TEST_F(MerlinData, ParkedFibresAreClearOfOneAnother)
{
    // Neighbours up to three places away on either side, and the pair
    // across the first and last pivot.
    for (const Plate &q : p) {
        for (unsigned a = 0; a < N; ++a) {
            for (unsigned d = 1; d <= 3; ++d) {
                const unsigned b = (a + d) % N;
                EXPECT_EQ(GantryColButBut(inst, q.xPark[a], q.yPark[a], q.tPark[a], q.xPark[b],
                                          q.yPark[b], q.tPark[b]),
                          0)
                    << a + 1 << " " << b + 1;
                for (auto [u, v] : {std::pair<unsigned, unsigned>{a, b}, {b, a}})
                    EXPECT_EQ(GantryColButFib(inst, q.xPark[u], q.yPark[u], q.tPark[u],
                                              q.xPark[v], q.yPark[v], q.xPiv[v], q.yPiv[v]),
                              0)
                        << u + 1 << " against the fibre of " << v + 1;
            }
        }
    }
}

TEST_F(MerlinData, AFibreDrawnToTheCentreHasItsPivotEndMovedIn)
{
    // Every fibre reaches the centre within its extension, and there its
    // pivot end sits at the retractor's effective radius, inside the stored
    // pivot.
    for (unsigned k = 0; k < N; k += 11) {
        double px = p[0].xPiv[k], py = p[0].yPiv[k];
        ASSERT_TRUE(merlinAdjustPivot(0, 0, &px, &py));
        EXPECT_NEAR(std::hypot(px, py), 162494, 5) << k + 1;
        EXPECT_EQ(GantryExtensionCheck2(inst, p[0].xPiv[k], p[0].yPiv[k]), 1);
    }
}

TEST_F(MerlinData, PlateModelPutsTheFieldEdgeAtTheFieldRadius)
{
    GantryModelType *model = nullptr;
    StatusType s = 0;
    GantryModelAccess(inst, CONFIGURE_BINARY_DIR, nullptr, nullptr, nullptr, 1, &model, &s);
    ASSERT_EQ(s, 0);
    const double params[4] = {0, 0, 0, 0};
    const double cra = 5.2796, cdec = -0.9599;  // the bundled sample's centre
    const double mjd = 61601.6117;              // at its meridian transit
    GantryModelCvtInit(model, mjd, 0.0, 283.0, 890.0, 0.4, 0.5, 0.5, params, &s);
    // 2.84 degrees from the centre is the edge of the 152500-micron field.
    const double edge = 2.84 * Pi / 180;
    for (double angle : {0.0, 1.0, 2.5, 4.0}) {
        double ra = 0, dec = 0, x = 0, y = 0;
        slaDtp2s(std::tan(edge) * std::sin(angle), std::tan(edge) * std::cos(angle), cra, cdec,
                 &ra, &dec);
        GantryModelRd2Xy(model, cra, cdec, ra, dec, mjd, &x, &y, &s);
        ASSERT_EQ(s, 0);
        EXPECT_NEAR(std::hypot(x, y), double(GantryGetFieldRadius(inst)), 1500.0) << angle;
    }
    GantryModelFree(model, &s);
}

}  // namespace
