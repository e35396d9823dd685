// The field-file parser: header keywords, target lines, magnitude window,
// equinox conversion, counting, and the bounds on what it reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "astro/sla.h"
#include "field/field.h"
#include "gantry_test_instrument.h"

namespace {

// Radians per degree, used to express expected positions given in degrees.
const double Deg = 3.14159265358979323846 / 180.0;

// Holds the text of every reported message. capture appends all n messages of each delivery, and
// each Parse clears the list first.
std::vector<std::string> Reports;
void capture(void *, uint32_t n, const WoeMessageType *m, StatusType *)
{
    for (uint32_t i = 0; i < n; ++i) Reports.emplace_back(m[i].message);
}

// Parses 'text' as a field file for the named test instrument.
struct Parse {
    gantry_test::Calls calls;
    gantry_test::InstrumentPtr inst;
    kestrelfieldType field{};
    wavelensType wlens{};
    StatusType status = 0;
    int lines = 0;
    int16_t frac = 0, options = 0;
    FieldParseContext context;
    std::string text;

    // faint and bright form the magnitude window, and {0, 0} means no window. uttime is the day
    // fraction added to a whole-day UTDATE. text is kept as a member because the memory stream
    // reads from its buffer.
    Parse(const std::string &t, const char *instrument = "Kestrel", float faint = 0, float bright = 0,
          double uttime = 0.125)
        : inst(gantry_test::Make(instrument, &calls)), text(t)
    {
        Reports.clear();
        StatusType s = 0;
        // Routes reports to capture for the duration of the parse. The flush before the stop
        // delivers queued messages, so Reports is complete when the test inspects it.
        WoeStart(capture, nullptr, nullptr, nullptr, &s);
        FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
        kestrelwlensInit(&wlens, &status);
        // The header pass runs first. It leaves the stream after the header and fills context,
        // which the target pass then uses.
        kestrelparseFieldData(inst.get(), f, &field.fieldData, uttime, &frac, &lines, &wlens, &context,
                              &status);
        const float mags[2] = {faint, bright};
        // The target pass runs only if the header succeeded, so header errors leave both lists
        // empty.
        if (!status)
            kestrelparseObjectData(inst.get(), &wlens, &context, f, &field, &options, mags, &lines, &status);
        fclose(f);
        WoeFlush(&s);
        WoeStop(&s);
    }
    ~Parse() { kestrelfreeField(&field); }

    // Walks a list from its head. The parser puts each new target in front, so names come out in
    // reverse file order.
    std::vector<std::string> names(bool guide = false) const
    {
        std::vector<std::string> out;
        for (const objectType *o = guide ? field.unallocGuide : field.unallocObject; o; o = o->next)
            out.emplace_back(o->name);
        return out;
    }
    bool reported(const std::string &text) const
    {
        for (const std::string &r : Reports)
            if (r == text) return true;
        return false;
    }
};

// A minimal complete header of label, date, equinox and centre. The target line numbers in later
// tests count these 4 lines.
const std::string Header = "LABEL Test field\nUTDATE 2004 3 15\nEQUINOX J2000\nCENTRE 12 30 0.0 -45 0 0\n";

// Returns the MJD at 0h of the given date. The status from slaCldj is ignored, since only valid
// dates are passed.
double cldj(int y, int m, int d)
{
    double mjd = 0;
    int j = 0;
    slaCldj(y, m, d, &mjd, &j);
    return mjd;
}

TEST(FieldParser, HeaderOnlyGivesEmptyListsAndTheDate)
{
    Parse p("* a comment\n" + Header);
    EXPECT_EQ(p.status, 0);
    // 5 lines: the comment line plus the four header lines, all counted.
    EXPECT_EQ(p.lines, 5);
    EXPECT_EQ(p.names().size(), 0u);
    EXPECT_EQ(p.field.fieldData.unallocObj + p.field.fieldData.unallocGui + p.field.fieldData.unallocSky, 0);
    EXPECT_STREQ(p.field.fieldData.label, "Test field");
    EXPECT_STREQ(p.field.fieldData.mode, "NORMAL");
    EXPECT_STREQ(p.field.fieldData.progId, " ");
    EXPECT_EQ(p.frac, 0);
    // A whole-day date leaves frac at 0 and takes the time of day from uttime: 0.125 of a day
    // after 0h on 2004-03-15.
    EXPECT_DOUBLE_EQ(p.field.fieldData.configMjd, cldj(2004, 3, 15) + 0.125);
    // 12h 30m is 12.5 × 15 = 187.5 degrees, stored in radians.
    EXPECT_NEAR(p.field.fieldData.cenRa, 187.5 * Deg, 1e-12);
    EXPECT_NEAR(p.field.fieldData.cenDec, -45 * Deg, 1e-12);
    // The apparent place of 2004 differs from J2000 by precession: arcminutes.
    double d = std::hypot(p.field.fieldData.appRa - p.field.fieldData.cenRa,
                          p.field.fieldData.appDec - p.field.fieldData.cenDec);
    EXPECT_GT(d, 1 * Deg / 60);
    EXPECT_LT(d, 10 * Deg / 60);
}

TEST(FieldParser, FractionalDayAndNegativeZeroDegrees)
{
    // A fractional day of 15.25 sets frac and replaces the 0.125 default. The minus sign on "-00"
    // still makes the declination negative, giving -0.5 degrees.
    Parse p("LABEL x\nUTDATE 2004 3 15.25\nEQUINOX J2000\nCENTRE 12 30 0.0 -00 30 0.0\n");
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.frac, 1);
    EXPECT_DOUBLE_EQ(p.field.fieldData.configMjd, cldj(2004, 3, 15) + 0.25);
    EXPECT_NEAR(p.field.fieldData.cenDec, -0.5 * Deg, 1e-12);
}

TEST(FieldParser, HeaderErrorsNameTheirLine)
{
    struct {
        const char *text;
        StatusType status;
        const char *report;
        int line;
    } cases[] = {
        {"LABEL x\nUTDATE 2004 3 15\nEQUINOX J2000\nCENTRE 24 0 0 10 0 0\n", CONF__CENTRE,
         "Illegal Centre Right Ascension - CENTRE 24 0 0 10 0 0", 4},
        {"LABEL x\nUTDATE 2004 3 15\nEQUINOX J2000\nCENTRE 1 0 0 91 0 0\n", CONF__CENTRE,
         "Illegal Centre Declination - CENTRE 1 0 0 91 0 0", 4},
        {"LABEL x\nUTDATE 2004 13 15\n", CONF__UTDATE, "Illegal UT date - UTDATE 2004 13 15", 2},
        {"LABEL x\nEQUINOX Q1950\n", CONF__EQUINOX, "Illegal Equinox - EQUINOX Q1950", 2},
        {"LABEL x\nWLEN0 5000\n", CONF__FIELD,
         "\"WLEN0\" is invalid Specific Wavelength specifiction - must be \"WLEN1\" to \"WLEN9\"", 2},
        {"LABEL x\nWLEN10 5000\n", CONF__FIELD,
         "\"WLEN10\" is invalid Specific Wavelength specifiction - must be \"WLEN1\" to \"WLEN9\"", 2},
        {"LABEL x\nWLEN3 12000\n", CONF__FIELD,
         "A wavelength value of 12000.0 (for WLEN3) is outside the expected range of 3000 to 10000 "
         "(angstroms)",
         2},
        {"LABEL x\nWLEN3 abc\n", CONF__FIELD, "\"WLEN3\" Wavelength specification value \"WLEN3 abc\" is invalid", 2},
        {"LABEL x\nLANTERN 10 1:1\n", CONF__FIELD,
         "An LANTERN specification is only valid for a EGRET configuration", 2},
        {"LABEL x\nUTDATE 2004 3 15\nEQUINOX J2000\nstar 1 0 0 0 0 0 P 1 1 1\n", CONF__FIELD,
         "Not all field details supplied", 3},
        {"LABEL x\n", CONF__FIELD, "Error reading field details", 1},
    };
    for (const auto &c : cases) {
        Parse p(c.text);
        EXPECT_EQ(p.status, c.status) << c.text;
        EXPECT_TRUE(p.reported(c.report)) << c.text << (Reports.empty() ? "" : Reports[0]);
        EXPECT_TRUE(p.reported("Error was in line " + std::to_string(c.line))) << c.text;
    }
}

TEST(FieldParser, WavelengthsGoToTheirSlots)
{
    // Keywords are matched regardless of case (wlen3). Angstroms are divided by 10000 and stored
    // in slot n-1, so 6500.5 becomes 0.65005 in slot 2, and the unnamed slot 1 stays 0.
    Parse p("LABEL x\nWLEN1 5000\nwlen3 6500.5\nUTDATE 2004 3 15\nEQUINOX J2000\nCENTRE 1 0 0 1 0 0\n");
    EXPECT_EQ(p.status, 0);
    EXPECT_DOUBLE_EQ(p.wlens.wlen[0], 0.5);
    EXPECT_DOUBLE_EQ(p.wlens.wlen[1], 0.0);
    EXPECT_DOUBLE_EQ(p.wlens.wlen[2], 0.65005);
}

TEST(FieldParser, B1950ConvertsCentreAndTargets)
{
    // Stdout is captured because a B1950 file prints a notice that the positions will be
    // converted.
    testing::internal::CaptureStdout();
    Parse b("LABEL x\nUTDATE 2004 3 15\nEQUINOX B1950\nCENTRE 12 30 0.0 -45 0 0\n"
            "t1 12 30 0.0 -45 0 0 P 1 * * a\n");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(b.status, 0);
    EXPECT_NE(out.find("Equinox is B1950.000000\nPositions will be converted to J2000"), std::string::npos)
        << out;
    double r = 0, d = 0;
    // The centre and the target give the same B1950 position, so both must come out as this
    // FK4-to-FK5 result.
    slaFk45z(187.5 * Deg, -45 * Deg, 1950.0, &r, &d);  // no E-terms or precession steps needed at B1950
    EXPECT_NEAR(b.field.fieldData.cenRa, r, 1e-9);
    EXPECT_NEAR(b.field.fieldData.cenDec, d, 1e-9);
    ASSERT_NE(b.field.unallocObject, nullptr);
    EXPECT_NEAR(b.field.unallocObject->ra, r, 1e-9);
    // J2000 converts nothing.
    Parse j(Header + "t1 12 30 0.0 -45 0 0 P 1 * * a\n");
    // The same target under J2000 keeps its exact input position.
    EXPECT_NEAR(j.field.unallocObject->ra, 187.5 * Deg, 1e-12);
}

// Two files read at once: the target pass of the B1950 file still converts
// its targets after the header of a J2000 file was read, and the J2000
// targets are not converted.
TEST(FieldParser, EquinoxTravelsWithItsFile)
{
    gantry_test::Calls calls;
    auto inst = gantry_test::Make("Kestrel", &calls);
    std::string textB = "LABEL b\nUTDATE 2004 3 15\nEQUINOX B1950\nCENTRE 12 30 0.0 -45 0 0\n"
                        "t1 12 30 0.0 -45 0 0 P 1 * * a\n";
    std::string textJ = Header + "t1 12 30 0.0 -45 0 0 P 1 * * a\n";
    FILE *fb = fmemopen(const_cast<char *>(textB.data()), textB.size(), "r");
    FILE *fj = fmemopen(const_cast<char *>(textJ.data()), textJ.size(), "r");
    kestrelfieldType b{}, j{};
    wavelensType wb{}, wj{};
    FieldParseContext cb, cj;
    StatusType st = 0;
    int16_t frac = 0, options = 0;
    int lb = 0, lj = 0;
    const float open[2] = {0, 0};
    testing::internal::CaptureStdout();
    // Both headers are read before either target pass, and a single frac is shared. Each file's
    // equinox must reach its own target pass through its own context, cb or cj.
    kestrelparseFieldData(inst.get(), fb, &b.fieldData, 0.0, &frac, &lb, &wb, &cb, &st);
    kestrelparseFieldData(inst.get(), fj, &j.fieldData, 0.0, &frac, &lj, &wj, &cj, &st);
    kestrelparseObjectData(inst.get(), &wb, &cb, fb, &b, &options, open, &lb, &st);
    kestrelparseObjectData(inst.get(), &wj, &cj, fj, &j, &options, open, &lj, &st);
    // Discards the B1950 notice printed during the passes.
    testing::internal::GetCapturedStdout();
    fclose(fb);
    fclose(fj);
    ASSERT_EQ(st, 0);
    double r = 0, d = 0;
    slaFk45z(187.5 * Deg, -45 * Deg, 1950.0, &r, &d);
    EXPECT_NEAR(b.unallocObject->ra, r, 1e-9);
    EXPECT_NEAR(j.unallocObject->ra, 187.5 * Deg, 1e-12);
    kestrelfreeField(&b);
    kestrelfreeField(&j);
}

TEST(FieldParser, EgretDefaultsAndItsEquinoxRule)
{
    // Noon of 2027-07-15 in the local zone: the date is that day's, at 0h.
    kestrelSetClock([]() -> time_t {
        struct tm t = {};
        t.tm_year = 127;
        t.tm_mon = 6;
        t.tm_mday = 15;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        return mktime(&t);
    });
    // No UTDATE is given: the Egret date comes from the clock, truncated to 0h, for both configMjd
    // and appEpoch.
    Parse ok("LABEL x\nCENTRE 3 32 28 -27 48 30\n", "Egret");
    // Clears the fixed clock right after the only parse that needs it, before any assertion can
    // end the test early.
    kestrelSetClock(nullptr);
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.frac, 0);
    EXPECT_DOUBLE_EQ(ok.field.fieldData.configMjd, cldj(2027, 7, 15));
    EXPECT_DOUBLE_EQ(ok.field.fieldData.appEpoch, cldj(2027, 7, 15));
    Parse bad("LABEL x\nEQUINOX B1950\nCENTRE 3 32 28 -27 48 30\n", "Egret");
    EXPECT_EQ(bad.status, CONF__EQUINOX);
    EXPECT_TRUE(bad.reported("EQUINOX, if specified, must be J2000 for EGRET"));
    // LANTERN, refused for Kestrel above, is accepted here. It sets lanternSpec, the position
    // angle 12.5 and the scale text as written.
    Parse lantern("LABEL x\nLANTERN 12.5 1:1.67\nCENTRE 3 32 28 -27 48 30\n", "Egret");
    EXPECT_EQ(lantern.status, 0);
    EXPECT_EQ(lantern.field.fieldData.lanternSpec, 1);
    EXPECT_DOUBLE_EQ(lantern.field.fieldData.posangle, 12.5);
    EXPECT_STREQ(lantern.field.fieldData.scale, "1:1.67");
}

TEST(FieldParser, TargetsInReverseOrderWithOptions)
{
    // A blank line separates A and B, and B's lowercase p is stored as 'P'. The guide line is the
    // only one that gives priority, magnitude and programme number, yet that alone sets all three
    // option flags.
    Parse p(Header + "A 10 0 0 -30 0 0 P * * *\n\nB 10 0 1 -30 0 0 p * * * second one\n"
                     "g 10 0 2 -30 0 0 F 5 13.5 2\nsky 10 0 3 -30 0 60 S * * *\n");
    ASSERT_EQ(p.status, 0);
    EXPECT_EQ(p.names(), (std::vector<std::string>{"sky", "B", "A"}));
    EXPECT_EQ(p.names(true), (std::vector<std::string>{"g"}));
    // The sky sits in the object list but is counted apart, so unallocObj is 2 while the list
    // holds 3 names.
    EXPECT_EQ(p.field.fieldData.unallocObj, 2);
    EXPECT_EQ(p.field.fieldData.unallocSky, 1);
    EXPECT_EQ(p.field.fieldData.unallocGui, 1);
    EXPECT_EQ(p.options, FIELD_OPT_PRIORITY | FIELD_OPT_MAGNITUDE | FIELD_OPT_PID | FIELD_OPT_TARGETS);
    const objectType *b = p.field.unallocObject->next;
    EXPECT_STREQ(b->comment, "second one");
    // A target without trailing text gets the comment " ", and a '*' priority reads as 0.
    EXPECT_STREQ(b->next->comment, " ");
    EXPECT_EQ(b->type, 'P');
    EXPECT_EQ(b->priority, 0);
    EXPECT_EQ(p.field.unallocGuide->priority, 5);
    // 4 header lines plus 5 target-section lines, the blank line included.
    EXPECT_EQ(p.lines, 4 + 5);

    // With every optional column '*', only FIELD_OPT_TARGETS is set.
    Parse none(Header + "star1 10 0 0 -30 0 0 P * * *\n");
    EXPECT_EQ(none.options, FIELD_OPT_TARGETS);
}

TEST(FieldParser, MagnitudeWindowSparesGuidesAndSkies)
{
    const std::string body = Header + "faint 10 0 0 -30 0 0 P 1 17.5 *\nok 10 0 0 -30 0 0 P 1 14 *\n"
                                      "gfaint 10 0 0 -30 0 0 F 1 17.5 *\nsfaint 10 0 0 -30 0 0 S 1 17.5 *\n";
    // With the window 12 to 16, the programme target at 17.5 is dropped and the one at 14 is kept.
    // The guide and the sky at 17.5 are kept too.
    Parse window(body, "Kestrel", 12, 16);
    EXPECT_EQ(window.names(), (std::vector<std::string>{"sfaint", "ok"}));
    EXPECT_EQ(window.names(true), (std::vector<std::string>{"gfaint"}));
    Parse open(body, "Kestrel", 0, 0);
    // Without a window, faint, ok and sfaint all stay in the object list.
    EXPECT_EQ(open.names().size(), 3u);
}

TEST(FieldParser, TargetLineErrors)
{
    struct {
        std::string line;
        StatusType status;
        const char *report;
    } cases[] = {
        {"short 10 0 0 -30 0 0 P 1 1", CONF__FIELD, "Not all required fields provided, or some specified incorrectly"},
        {"badra 24 0 0 -30 0 0 P 1 1 1", CONF__ILLRA, "Illegal Right Ascension - badra 24 0 0 -30 0 0 P 1 1 1"},
        {"badra2 1x 0 0 -30 0 0 P 1 1 1", CONF__ILLRA, "Illegal Right Ascension - badra2 1x 0 0 -30 0 0 P 1 1 1"},
        {"baddec 1 0 0 -30 61 0 P 1 1 1", CONF__ILLDEC, "Illegal Declination - baddec 1 0 0 -30 61 0 P 1 1 1"},
        {"prio 1 0 0 -30 0 0 P 40000 1 1", CONF__FIELD, "Invalid priority - prio 1 0 0 -30 0 0 P 40000 1 1"},
        {std::string(80, 'n') + " 1 0 0 -30 0 0 P 1 1 1", CONF__FIELD, nullptr},
        {"long 1 0 0 -30 0 0 P 1 1 1 " + std::string(1100, 'c'), CONF__FIELD, "Line is longer than 1021 characters"},
    };
    for (const auto &c : cases) {
        Parse p(Header + "ok 10 0 0 -30 0 0 P 1 1 1\n" + c.line + "\n");
        EXPECT_EQ(p.status, c.status) << c.line.substr(0, 40);
        // The 80-character name case checks only the status, with no fixed message.
        if (c.report) {
            EXPECT_TRUE(p.reported(c.report)) << c.line.substr(0, 40);
        }
        EXPECT_TRUE(p.reported("Error was in line 6")) << c.line.substr(0, 40);
    }
    // A separate parse checks the general syntax report and the quoted start of the offending
    // line.
    Parse s(Header + "short 10 0 0 -30 0 0 P 1 1\n");
    EXPECT_TRUE(s.reported("Syntax error in input file line"));
    EXPECT_TRUE(s.reported("Line starts 'short 10 0 0 -30 0 0 P 1 1'"));
}

TEST(FieldParser, UnknownTypesAreReportedAndStillStored)
{
    Parse p(Header + "a 10 0 0 -30 0 0 Q 1 1 1\nb 10 0 0 -30 0 0 P 1 1 1\nc 10 0 0 -30 0 0 F9 1 1 1\n");
    // Unknown type words are reported and parsing goes on to the end. The final status is
    // CONF__INVTTYPE, and all three targets are stored.
    EXPECT_EQ(p.status, CONF__INVTTYPE);
    EXPECT_TRUE(p.reported("Invalid object type - 'Q' in 'a 10 0 0 -30 0 0 Q 1 1 1'"));
    EXPECT_TRUE(p.reported("Invalid object type - 'F9' in 'c 10 0 0 -30 0 0 F9 1 1 1'"));
    EXPECT_EQ(p.names(), (std::vector<std::string>{"c", "b", "a"}));
    // c is the head of the list. Its word F9 is stored as 'F', and it stays in the object list,
    // not the guide list.
    EXPECT_EQ(p.field.unallocObject->type, 'F');
}

TEST(FieldParser, CountingRewindsAndFiltersLikeTheSummary)
{
    gantry_test::Calls calls;
    auto inst = gantry_test::Make("Kestrel", &calls);
    std::string text = "a 10 0 0 -30 0 0 P 1 17.5 *\n# not a comment for counting\n"
                       "b 10 0 0 -30 0 0 S 1 17.5 *\ng 10 0 0 -30 0 0 F 1 17.5 *\n* comment\nshort line\n";
    FILE *f = fmemopen(const_cast<char *>(text.data()), text.size(), "r");
    StatusType st = 0;
    const float window[2] = {12, 16}, open[2] = {0, 0};
    // With the window 12 to 16, a and b at 17.5 are not counted, and neither is the "*" comment
    // line. The "#" line, g and the short line are counted.
    EXPECT_EQ(kestrelparseObjectCount(inst.get(), f, window, &st), 3);  // "#" line, g, short line
    // Counting rewinds the stream, so a later pass would start from the beginning.
    EXPECT_EQ(ftell(f), 0);
    EXPECT_EQ(kestrelparseObjectCount(inst.get(), f, open, &st), 5);
    st = CONF__FIELD;
    // A non-zero incoming status makes counting return 0.
    EXPECT_EQ(kestrelparseObjectCount(inst.get(), f, open, &st), 0);
    fclose(f);
}

}  // namespace

namespace {

TEST(FieldParser, MoreTargetsOfOneKindThanTheCountsHoldIsRefused)
{
    std::string text = Header;
    // Reserves space up front for the tens of thousands of appended lines.
    text.reserve(text.size() + 33000 * 40);
    for (int i = 0; i < FIELD_MAX_COUNT + 1; ++i)
        text += "s" + std::to_string(i) + " 10 0 0 -30 0 0 S * * *\n";
    text += "p1 10 0 0 -30 0 0 P * * *\n";
    Parse p(text);
    EXPECT_EQ(p.status, CONF__FIELD);
    EXPECT_TRUE(p.reported("More than 32767 targets of one kind"));
    // The failing line is the sky line one past FIELD_MAX_COUNT, after the 4 header lines. The P
    // line after it is never reached, and the sky count stops at the limit.
    EXPECT_TRUE(p.reported("Error was in line " + std::to_string(4 + FIELD_MAX_COUNT + 1)));
    EXPECT_EQ(p.field.fieldData.unallocSky, FIELD_MAX_COUNT);
}

}  // namespace

namespace {

// Every target type word of each instrument family, as a field file gives it.
TEST(FieldParser, TargetTypesOfEachInstrument)
{
    struct Case {
        const char *instrument;
        const char *word;
        char type;  // 0: unknown
        int guide, sky;
    } cases[] = {
        {"Kestrel", "P", 'P', 0, 0},  {"Kestrel", "p1", '1', 0, 0}, {"Kestrel", "PB", '2', 0, 0},
        {"Kestrel", "S", 'S', 0, 1},  {"Kestrel", "SA", 'B', 0, 1}, {"Kestrel", "S2", 'C', 0, 1},
        {"Kestrel", "F", 'F', 1, 0},  {"Kestrel", "F1", 0, 0, 0},   {"Kestrel", "M", 0, 0, 0},
        {"Egret", "M", 'P', 0, 0},    {"Egret", "U", 'U', 0, 0},    {"Egret", "I", 'I', 0, 0},
        {"Egret", "J", 'J', 0, 1},    {"Egret", "A", 'A', 0, 1},    {"Egret", "T", 'T', 0, 0},
        {"Egret", "G", 'G', 1, 0},    {"Egret", "F", 'F', 1, 0},    {"Egret", "P1", 0, 0, 0},
        {"Merlin", "P", 'P', 0, 0},   {"Merlin", "S", 'S', 0, 1},   {"Merlin", "F", 'F', 1, 0},
        {"Merlin", "P1", 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The Egret header omits UTDATE and EQUINOX: the date comes from the clock, and any
        // equinox other than J2000 is refused.
        std::string header = std::string(c.instrument) == "Egret" ? "LABEL x\nCENTRE 1 0 0 -30 0 0\n" : Header;
        Parse p(header + "t 1 0 0 -30 0 0 " + c.word + " 5 15 1\n", c.instrument);
        // A guide row is looked up in the guide list, every other row in the object list.
        const objectType *o = c.guide ? p.field.unallocGuide : p.field.unallocObject;
        std::string what = std::string(c.instrument) + " " + c.word;
        // A target is stored even for an unknown word, so the list is never empty here. Only the
        // status and the type differ.
        ASSERT_NE(o, nullptr) << what;
        if (c.type) {
            EXPECT_EQ(p.status, 0) << what;
            EXPECT_EQ(o->type, c.type) << what;
        } else {
            EXPECT_EQ(p.status, CONF__INVTTYPE) << what;
        }
        // Sky-type words raise unallocSky, and guide-type words raise unallocGui. Kestrel's SA and
        // S2 count as skies although they are stored as 'B' and 'C'.
        EXPECT_EQ(p.field.fieldData.unallocSky, c.sky) << what;
        EXPECT_EQ(p.field.fieldData.unallocGui, c.guide) << what;
    }
}

// The bundled sample fields parse completely, with the counts their
// generator was asked for.
TEST(FieldParser, BundledSampleFields)
{
    struct {
        const char *file, *instrument;
        int objects, guides, skies;
    } cases[] = {
        {"kestrel_sample.fld", "Kestrel", 400, 12, 40},
        {"kestrel_b1950.fld", "Kestrel", 150, 8, 20},
        {"egret_sample.fld", "Egret", 300, 6, 30},
        {"merlin_sample.fld", "Merlin", 1500, 20, 100},
    };
    for (const auto &c : cases) {
        // The sample files are found relative to TEST_DATA_DIR.
        std::string path = std::string(TEST_DATA_DIR) + "/../../data/fields/" + c.file;
        FILE *f = fopen(path.c_str(), "r");
        ASSERT_NE(f, nullptr) << path;
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        fclose(f);
        testing::internal::CaptureStdout();  // the B1950 notice
        Parse p(text, c.instrument);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(p.status, 0) << c.file;
        EXPECT_EQ(p.field.fieldData.unallocObj, c.objects) << c.file;
        EXPECT_EQ(p.field.fieldData.unallocGui, c.guides) << c.file;
        EXPECT_EQ(p.field.fieldData.unallocSky, c.skies) << c.file;
        // Each sample must set all four option flags, so its lines supply priority, magnitude and
        // programme numbers.
        EXPECT_EQ(p.options, FIELD_OPT_PRIORITY | FIELD_OPT_MAGNITUDE | FIELD_OPT_PID | FIELD_OPT_TARGETS)
            << c.file;
    }
}

}  // namespace
