// Sky positions and CBS pairs: the pair's offset on the sky, and additions
// that are all or nothing under Cask failures injected at every allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "config_fixture.h"

namespace {

// Great-circle distance (radians), haversine form: exact for small angles.
double Separation(double a1, double d1, double a2, double d2)
{
    const double sd = sin((d2 - d1) / 2), sa = sin((a2 - a1) / 2);
    return 2 * asin(sqrt(sd * sd + cos(d1) * cos(d2) * sa * sa));
}

const double ArcsecPerRadian = 648000.0 / M_PI;

// An RA offset is a distance on the sky: 60 arcseconds at any declination
// (the target at the centre's declination), never 60 seconds of time or a
// distance scaled by a wrong cosine.
TEST(CbsPair, RaOffsetIsSixtyArcsecondsOnTheSky)
{
    for (double decDeg : {0.0, -45.0, -80.0}) {
        SCOPED_TRACE(decDeg);
        const double cra = 1.2, cdec = decDeg * M_PI / 180, ra = cra + 0.004;
        const double dRa = 60 * 3.14159265359 / 648000;
        double pra = 0, pdec = 0;
        ASSERT_TRUE(ConfCbsPairPlace(ra, cdec, cra, cdec, dRa, 0.0, true, false, &pra, &pdec));
        EXPECT_EQ(pdec, cdec);
        EXPECT_NEAR(Separation(ra, cdec, pra, pdec) * ArcsecPerRadian, 60.0, 0.01);
    }
}

TEST(CbsPair, OffsetsOfZeroMakeNoPairAndADecOffsetMovesTheDeclination)
{
    double pra = 0, pdec = 0;
    EXPECT_FALSE(ConfCbsPairPlace(1.0, -0.5, 1.0, -0.5, 0.0, 0.0, false, false, &pra, &pdec));
    // A Dec offset with the target on the centre's hour circle: theta is
    // +-pi/2 (a zero denominator), so the pair moves in declination only.
    const double dDec = 30 * 3.14159265359 / 648000;
    ASSERT_TRUE(ConfCbsPairPlace(1.0, -0.5, 1.0, -0.5, 0.0, dDec, false, true, &pra, &pdec));
    EXPECT_NEAR(pra, 1.0, 1e-12);
    EXPECT_NEAR(Separation(1.0, -0.5, pra, pdec) * ArcsecPerRadian, 30.0, 0.01);
}

class Sky : public ConfigFixture {
protected:
    void SetUp() override
    {
        ConfigFixture::SetUp();
        // A copy holds its lists in buffers of their exact size, so that
        // growing one must allocate.
        Ok("set old $id; set id [cask::CaskCopy $old]; cask::CaskDelete $old;"
           "cask::CaskFreeId $old");
        top = static_cast<CaskIdType>(std::stol(Tcl_GetVar(interp, "id", 0)));
    }
    long Length(const char *list)
    {
        Ok(std::string("set n [llength [cask::CaskGet [cask::CaskFindByPath $id ") + list +
           ".ra]]]");
        return std::stol(Tcl_GetVar(interp, "n", 0));
    }
};

TEST_F(Sky, AddedSkyPositionIsAllOrNothing)
{
    EXPECT_GT(FailEachStep("AddSkyPosition $id 300 200 v 1 0 0", false), 0);
    EXPECT_EQ(Length("unallocObject"), 441);
    Ok("SetWavelength 5000 7000");
    EXPECT_GT(FailEachStep("AddSkyPosition $id 310 200 v 1 0 0", false), 0);
    Ok("SetWavelength 6000");
    EXPECT_EQ(Length("unallocObject"), 443);
}

TEST_F(Sky, CbsPairsOfAListAreAllOrNothing)
{
    EXPECT_GT(FailEachStep("SetCBSPairs $id 60 0 0", false), 0);
    EXPECT_EQ(Length("unallocObject"), 440 + 192);  // the sample has 192 of type "P"
    EXPECT_EQ(Length("unallocGuide"), 12);
}

// The routines the automatic allocation calls: a pair goes to the list of
// its type ("P", "F"), any other type adds nothing; a sky position keeps
// its plate position cut toward zero.
TEST_F(Sky, RoutinesAddToTheListOfTheType)
{
    // At the place of the field's first target.
    Ok("set ra [lindex [cask::CaskGet [cask::CaskFindByPath $id unallocObject.ra]] 0];"
       "set dec [lindex [cask::CaskGet [cask::CaskFindByPath $id unallocObject.dec]] 0]");
    const double ra = std::stod(Tcl_GetVar(interp, "ra", 0));
    const double dec = std::stod(Tcl_GetVar(interp, "dec", 0));
    StatusType status = 0;
    for (char type : {'P', 'F', 'S', '1'})
        ConfDoAddCBSPair(top, "T1", ra, dec, type, 3, 17.5, 2, -1, "note", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Length("unallocObject"), 441);
    EXPECT_EQ(Length("unallocGuide"), 13);
    Ok("set n [join [lrange [cask::CaskGet [cask::CaskFindByPath $id unallocGuide.name]]"
       " end-79 end] {}]");
    EXPECT_STREQ(Tcl_GetVar(interp, "n", 0), "T1-cbspair");
    long index = 0;
    ConfDoAddSkyPosition(top, -1234.9, 5678.9, "Extra_Sky", 'S', &index, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(index, 441);
    Ok("set xy [list [lindex [cask::CaskGet [cask::CaskFindByPath $id unallocObject.x]] end]"
       " [lindex [cask::CaskGet [cask::CaskFindByPath $id unallocObject.y]] end]]");
    EXPECT_STREQ(Tcl_GetVar(interp, "xy", 0), "-1234 5678");
}

}  // namespace
