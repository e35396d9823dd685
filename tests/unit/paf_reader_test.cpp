// The parameter-file reader's values: right ascension and declination at
// and beyond their limits, and the structure a minimal file gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cask/cask_tools.h"
#include "field/config_view.h"
#include "output/output.h"
#include "gantry_test_instrument.h"

namespace {

// Radians per arcsecond.
constexpr double ArcSec = 3.14159265358979323846 / 648000.0;
// The length of every park array, and so the number of fibres the configuration must list.
constexpr uint32_t Fibres = 4;

// Filled by capture, the output routine WoeStart is given, with the text of each flushed report.
// Read clears it at the start of each read.
std::vector<std::string> Reports;
void capture(void *, uint32_t n, const WoeMessageType *m, StatusType *)
{
    for (uint32_t i = 0; i < n; ++i) Reports.emplace_back(m[i].message);
}

// Reads a file made of the minimal header with the centre (ra, dec)
// for the test instrument named Egret with a plate of four fibres.
struct Read {
    gantry_test::Calls calls;
    gantry_test::InstrumentPtr inst = gantry_test::Make("Egret", &calls);
    ConfIdHolder pivots;
    ConfPafResult result;
    StatusType status = 0;
    double cenRa = 0, cenDec = 0;

    // Starts reporting before reading so that reports reach capture. It builds the pivot structure
    // with three park arrays of four zeros: integers for x and y, doubles for t. It then reads
    // text with the given centre, and only on success fetches cenRa and cenDec. WoeFlush delivers
    // the reports before WoeStop. A copy of status is annulled so the read's status stays visible
    // to the test.
    Read(const std::string &ra, const std::string &dec, const std::string &extra = "")
    {
        Reports.clear();
        StatusType started = 0;
        WoeStart(capture, nullptr, nullptr, nullptr, &started);
        StatusType s = 0;
        CaskCreate("field0", 0, nullptr, pivots.out(), &s);
        // Four doubles give 32 bytes, enough for both the int arrays (Fibres * 4) and the double
        // array (Fibres * 8).
        const double zeros[Fibres] = {};  // as many bytes as any of the items
        for (const char *name : {"xPark", "yPark", "tPark"}) {
            const bool angle = name[0] == 't';
            ConfIdHolder item;
            CaskNew(pivots.get(), name, 0, nullptr, angle ? CASK_DOUBLE : CASK_INT, 1, &Fibres,
                    item.out(), &s);
            CaskPut(item.get(), Fibres * (angle ? 8 : 4), 0, zeros, &s);
        }
        const std::string text = "PAF.NAME \"f.OKAPIIFU.000000\";\nTEL.TARG.RA " + ra +
                                 ";\nTEL.TARG.DEC " + dec +
                                 ";\n#!INS.TARG.APPRA 000000.00;\n#!INS.TARG.APPDEC 000000.0;\n"
                                 "#!INS.TARG.MJD 61711.5;\n#!INS.TARG.APPEPOCH 61711.0;\n" +
                                 extra;
        ConfReadPAFText(text.data(), text.size(), "t.ins", inst.get(), pivots.get(), &result,
                        &status);
        if (!status) {
            ConfIdHolder fd;
            ConfFindStruct(result.top, "fieldData", &fd, &s);
            ArgGetd(fd.get(), "cenRa", &cenRa, &s);
            ArgGetd(fd.get(), "cenDec", &cenDec, &s);
        }
        EXPECT_EQ(s, 0);
        WoeFlush(&s);
        StatusType reported = status;
        WoeAnnul(&reported);
        WoeStop(&started);
    }
    ~Read()
    {
        if (result.top) {
            StatusType s = 0;
            CaskDelete(result.top, &s);
            CaskFreeId(result.top, &s);
        }
        StatusType s = 0;
        CaskDelete(pivots.get(), &s);
    }
};

// RA is hhmmss.ss and Dec is ±ddmmss.s. For example, 235959.99 is 86399.99 seconds of time, which
// is 86399.99 * 15 arcseconds, or about 6.28 radians. 24 hours, 60 minutes or 60 seconds are
// refused, as is any declination past 90 degrees, even by 0.1". Each refusal reports the field's
// own text.
TEST(PafReader, PositionsAtAndBeyondTheirLimits)
{
    const struct {
        const char *ra, *dec;
        bool ok;
        double raSec, decArcsec;  // seconds of time, arcseconds
        const char *report;
    } cases[] = {
        {"235959.99", "-003000.0", true, 86399.99, -1800.0, ""},
        {"000000.00", "-000000.0", true, 0.0, 0.0, ""},
        {"120000.00", "+900000.0", true, 43200.0, 324000.0, ""},
        {"120000.00", "-895959.9", true, 43200.0, -323999.9, ""},
        {"240000.00", "000000.0", false, 0, 0, "Invalid Right Ascension - 240000.00"},
        {"250000.00", "000000.0", false, 0, 0, "Invalid Right Ascension - 250000.00"},
        {"126000.00", "000000.0", false, 0, 0, "Invalid Right Ascension - 126000.00"},
        {"120060.00", "000000.0", false, 0, 0, "Invalid Right Ascension - 120060.00"},
        {"12", "000000.0", false, 0, 0, "Invalid Right Ascension - 12"},
        {"1200nan", "000000.0", false, 0, 0, "Invalid Right Ascension - 1200nan"},
        {"120000.00", "900000.1", false, 0, 0, "Invalid Declination - 900000.1"},
        {"120000.00", "910000.0", false, 0, 0, "Invalid Declination - 910000.0"},
        {"120000.00", "-0x3000.0", false, 0, 0, "Invalid Declination - -0x3000.0"},
    };
    for (const auto &c : cases) {
        Read r(c.ra, c.dec);
        EXPECT_EQ(r.status == 0, c.ok) << c.ra << " " << c.dec;
        if (c.ok) {
            EXPECT_NEAR(r.cenRa, c.raSec * 15 * ArcSec, 1e-9) << c.ra;
            EXPECT_NEAR(r.cenDec, c.decArcsec * ArcSec, 1e-9) << c.dec;
        } else {
            // A refused position leaves no structure behind.
            EXPECT_EQ(r.result.top, 0u);
            EXPECT_FALSE(Reports.empty()) << c.ra << " " << c.dec;
            if (!Reports.empty()) {
                EXPECT_EQ(Reports.front(), c.report);
            }
        }
    }
}

TEST(PafReader, AMinimalFileGivesAnEmptyConfigurationWithEveryFibreParked)
{
    Read r("010000.00", "-003000.0");
    ASSERT_EQ(r.status, 0);
    ConfIdHolder objects;
    ConfListView view;
    StatusType s = 0;
    ConfFindStruct(r.result.top, "objects", &objects, &s);
    ConfBindList(objects.get(), "objects", &view, &s);
    ASSERT_EQ(s, 0);
    // With no targets in the file, every one of the four fibres appears as an entry of type 'X'.
    EXPECT_EQ(view.n, Fibres);
    for (uint32_t i = 0; i < view.n; ++i) EXPECT_EQ(view.type[i], 'X');
    EXPECT_EQ(r.result.guideIndex, 0);
    EXPECT_EQ(r.result.mode, 1);  // OKAPIIFU
    EXPECT_EQ(r.result.lanternInUse, 0);
}

}  // namespace
