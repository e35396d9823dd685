// The listing writers: sexagesimal fields that carry, the field-file
// listing of a structure that lacks the optional components, the equinox
// line by the instrument's type rules, and a damaged list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "field/field.h"
#include "gantry_test_instrument.h"
#include "output/output.h"

namespace {

// Each case gives hours, minutes, whole seconds and thousandths of a second after rounding to the
// millisecond. For example, 59.9994s rounds to 59.999 and stays, but 59.9996s rounds to 60.000 and
// carries through the minutes into the hour.
TEST(ListingFields, RightAscensionWrapsAndCarries)
{
    // Twenty-four hours span 2 pi radians, so an hour is pi/12 and a second of time is hour/3600.
    const double hour = M_PI / 12.0, second = hour / 3600.0;
    const struct {
        double ra;
        int h, m, s, f;
    } cases[] = {
        {10.5 * hour, 10, 30, 0, 0},
        {2 * M_PI - 1e-12, 0, 0, 0, 0},          // rounds to 24h: the same as 0h
        {-hour, 23, 0, 0, 0},                    // negative: brought into 0-24h
        {hour - 0.0004 * second, 1, 0, 0, 0},   // 59.9996s carries into the hour
        {3 * hour + 59.9994 * second, 3, 0, 59, 999},
    };
    for (const auto &c : cases) {
        StatusType st = 0;
        // The -1 seeds show any field that the routine leaves unwritten.
        int f[4] = {-1, -1, -1, -1};
        ConfRaFields(c.ra, f, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ((std::vector<int>{f[0], f[1], f[2], f[3]}), (std::vector<int>{c.h, c.m, c.s, c.f}))
            << c.ra;
    }
}

// Each case gives degrees, arcminutes, whole arcseconds and hundredths, with the sign kept apart.
// This lets -0.001" give '-' with every field zero. For example, 3599.999" rounds to 60.00", which
// carries to 60' and then to 1 degree.
TEST(ListingFields, DeclinationCarriesAndKeepsItsSign)
{
    const double arcsec = M_PI / 648000.0;
    const struct {
        double dec;
        char sign;
        int d, m, s, f;
    } cases[] = {
        {-(30 * 3600 + 59.996) * arcsec, '-', 30, 1, 0, 0},  // 59.996" carries into the minute
        {(3599.999) * arcsec, '+', 1, 0, 0, 0},               // and on into the degree
        {-0.001 * arcsec, '-', 0, 0, 0, 0},
        {(45 * 3600 + 12 * 60 + 7.25) * arcsec, '+', 45, 12, 7, 25},
    };
    for (const auto &c : cases) {
        StatusType st = 0;
        // Seeded with '?' so a sign that is never written shows up.
        char sign = '?';
        int f[4] = {-1, -1, -1, -1};
        ConfDecFields(c.dec, &sign, f, &st);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(sign, c.sign) << c.dec;
        EXPECT_EQ((std::vector<int>{f[0], f[1], f[2], f[3]}), (std::vector<int>{c.d, c.m, c.s, c.f}))
            << c.dec;
    }
}

TEST(ListingFields, PositionsThatAreNoNumberAreRefused)
{
    int f[4];
    char sign;
    StatusType st = 0;
    WoeLevel level;
    // A NaN right ascension, an infinite declination and a declination of 4 radians (beyond pi/2)
    // each end with their own status. WoeAnnul clears each one so the next call starts at zero.
    ConfRaFields(NAN, f, &st);
    EXPECT_EQ(st, CONF__ILLRA);
    WoeAnnul(&st);
    ConfDecFields(INFINITY, &sign, f, &st);
    EXPECT_EQ(st, CONF__ILLDEC);
    WoeAnnul(&st);
    ConfDecFields(4.0, &sign, f, &st);  // beyond the poles
    EXPECT_EQ(st, CONF__ILLDEC);
    WoeAnnul(&st);
}

// Builds a heap target with fixed priority, magnitude, pId and position, linked in front of next.
// This is why every listed row shares one position. SetUp hands the chains to kestrelfreeField
// with the field once it has been converted.
objectType *target(const char *name, char type, objectType *next)
{
    auto *o = new objectType();
    snprintf(o->name, sizeof o->name, "%s", name);
    snprintf(o->comment, sizeof o->comment, "comment of %s", name);
    o->type = type;
    o->ra = 1.0;
    o->dec = -0.5;
    o->priority = 7;
    o->magnitude = 17.25;
    o->pId = 3;
    o->wlenIndex = -1;
    o->next = next;
    return o;
}

// A configuration straight from the field (no "objects", no "allocated"
// flags), two program objects, a sky and a guide star.
class Listing : public ::testing::Test {
protected:
    // Records the live identifier count for TearDown and builds a field with sky1, B and A in
    // chain order plus one guide. It converts the field to a Cask structure and then strips the
    // optional items. wlen[0]=0.5 and wlen[2]=0.65 come out as WLEN1 5000.00 and WLEN3 6500.00,
    // and the unset entries produce no line.
    void SetUp() override
    {
        live = CaskLiveIds();
        kestrelfieldType f{};
        f.unallocObject = target("sky1", 'S', target("B", 'P', target("A", '1', nullptr)));
        f.unallocGuide = target("g1", 'F', nullptr);
        f.fieldData.unallocObj = 2;
        f.fieldData.unallocSky = 1;
        f.fieldData.unallocGui = 1;
        snprintf(f.fieldData.label, sizeof f.fieldData.label, "Unit field");
        f.fieldData.cenRa = 2.0;
        f.fieldData.cenDec = -0.6;
        f.fieldData.configMjd = 61000.25;
        wavelensType w{};
        w.wlen[0] = 0.5;
        w.wlen[2] = 0.65;
        StatusType st = 0;
        kestrelconvertToCask("unit_field", &f,
                             FIELD_OPT_PRIORITY | FIELD_OPT_MAGNITUDE | FIELD_OPT_PID |
                                 FIELD_OPT_TARGETS,
                             &w, &top, &st);
        kestrelfreeField(&f);
        ASSERT_EQ(st, 0);
        // The optional components may be absent.
        for (const char *list : {"unallocObject", "unallocGuide"})
            for (const char *item : {"spectrograph", "wlenIndex", "allocated"}) remove(list, item);
    }
    // Deleting the structure and freeing its top identifier must bring the live count back to the
    // value SetUp recorded. Any identifier left unfreed by the listing writer or by remove fails
    // this check.
    void TearDown() override
    {
        StatusType st = 0;
        CaskDelete(top, &st);
        CaskFreeId(top, &st);
        EXPECT_EQ(CaskLiveIds(), live) << "identifiers leaked";
    }
    // Deletes an item only when both lookups succeeded. It then annuls the status so that a
    // missing item is not an error. It frees whichever identifiers were obtained, item before
    // list, even after a failure.
    void remove(const char *list, const char *item)
    {
        StatusType st = 0;
        WoeLevel level;
        CaskIdType l = 0, i = 0;
        CaskFind(top, list, &l, &st);
        CaskFind(l, item, &i, &st);
        if (!st) CaskDelete(i, &st);
        WoeAnnul(&st);
        if (i) CaskFreeId(i, &st);
        if (l) CaskFreeId(l, &st);
        WoeAnnul(&st);
    }
    // Writes the listing into a memory stream. data and size are read only after fclose, which
    // makes them final. The status is left for the caller, and the text holds whatever was written
    // before any error.
    std::string listing(const char *instrument, const char *mode, StatusType *st)
    {
        gantry_test::Calls calls;
        gantry_test::InstrumentPtr inst = gantry_test::Make(instrument, &calls);
        char *data = nullptr;
        size_t size = 0;
        FILE *out = open_memstream(&data, &size);
        ConfWriteListing(top, inst.get(), mode, out, st);
        fclose(out);
        std::string text(data, size);
        free(data);
        return text;
    }
    CaskIdType top = 0;
    int32_t live = 0;
};

// The three lines that every listing of this field begins with.
const char *const Header = "LABEL Unit field\n"
                           "UTDATE 2025 11 21\n"
                           "CENTRE 07 38 21.974  -34 22 38.88\n";
const char *const Wavelengths = "WLEN1 5000.00\nWLEN3 6500.00\n";
// Type '1' is listed as "P1". Each row carries the target's position, type, priority, magnitude,
// pId and comment, in the chain's order.
const char *const Free = "*\n*  Unallocated Objects\n*\n"
                         "*        Name        R.A.         Dec\n"
                         "        sky1 03 49 10.987  -28 38 52.40 S 7  17.25 3 comment of sky1\n"
                         "           B 03 49 10.987  -28 38 52.40 P 7  17.25 3 comment of B\n"
                         "           A 03 49 10.987  -28 38 52.40 P1 7  17.25 3 comment of A\n"
                         "*\n*  Fiducial Stars\n*\n"
                         "*        Name        R.A.         Dec\n"
                         "          g1 03 49 10.987  -28 38 52.40 F 7  17.25 3 comment of g1\n";

TEST_F(Listing, ListsEveryEntryOfListsWithoutOptionalComponents)
{
    StatusType st = 0;
    // Kestrel's type rules add an EQUINOX line between the header and the wavelengths.
    EXPECT_EQ(listing("Kestrel", "obj", &st),
              std::string(Header) + "EQUINOX 2000.0\n" + Wavelengths + Free);
    EXPECT_EQ(st, 0);
    // No allocations yet: an empty allocation section.
    EXPECT_EQ(listing("Kestrel", "alloc", &st), std::string(Header) + "EQUINOX 2000.0\n" +
                                                    Wavelengths +
                                                    "*\n*  Fibre Allocations\n*\n"
                                                    "*Fibre        Name        R.A.         Dec\n");
    EXPECT_EQ(st, 0);
}

TEST_F(Listing, NoEquinoxLineUnderTheEgretTypeRules)
{
    StatusType st = 0;
    // Under Egret's rules no EQUINOX line is written, and "header only" stops after the
    // wavelengths.
    const std::string text = listing("Egret", "header only", &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(text, std::string(Header) + Wavelengths);
}

TEST_F(Listing, ADamagedListEndsTheListingWithAnError)
{
    // A comment item shorter than the list: the entries it lacks cannot be read.
    StatusType st = 0;
    CaskIdType list = 0, comment = 0;
    CaskFind(top, "unallocObject", &list, &st);
    CaskFind(list, "comment", &comment, &st);
    const uint32_t dims[2] = {80, 1};
    // Resizing the comment item to a second dimension of 1 leaves a single comment for a list of
    // three entries.
    CaskResize(comment, 2, dims, &st);
    // Both identifiers are freed before listing so that TearDown's leak count still matches.
    CaskFreeId(comment, &st);
    CaskFreeId(list, &st);
    ASSERT_EQ(st, 0);
    WoeLevel level;
    const std::string text = listing("Kestrel", "obj", &st);
    // Entry 0 is read and written before entry 1 fails with CASK__INDEXERR, so sky1's line
    // survives and nothing after it is written.
    EXPECT_EQ(st, CASK__INDEXERR);
    WoeAnnul(&st);
    // The first entry was listed; the listing stops at the second.
    EXPECT_NE(text.find("comment of sky1\n"), std::string::npos);
    EXPECT_EQ(text.find(" B "), std::string::npos);
    EXPECT_EQ(text.find("Fiducial"), std::string::npos);
}

}  // namespace

// The listing of reasons: counts per keyword in order of first appearance,
// the columns in order, and a tab or line break inside a name or text
// turned to a blank so that the columns and lines stay whole.
TEST(WhyListing, CountsColumnsAndUnsafeCharacters)
{
    // Entries with the flag set are listed as fibre lines, and the rest as target lines. Counts
    // come per kind and then per keyword in order of first appearance, so "taken" (2) comes before
    // "reach" (1). The tab in "obj\t03" and the line break in the first text come out as blanks.
    std::vector<ConfWhyEntry> entries(4);
    entries[0] = {false, 3, "unallocObject", "obj\t03", 7, "taken", "Fibre 2 could take it\nbut"};
    entries[1] = {false, 0, "unallocGuide", "g0", 9, "reach", "Out of reach"};
    entries[2] = {false, 5, "unallocObject", "obj05", 1, "taken", "Fibres 4, 5 ..."};
    entries[3] = {true, 12, "", "", 0, "broken", "The fibre is broken"};
    char *data = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&data, &size);
    StatusType st = 0;
    ConfWriteWhyListing(out, "Title", entries, &st);
    fclose(out);
    const std::string text(data, size);
    free(data);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(text,
              "# Title\n"
              "# targets 3\n"
              "# targets taken 2\n"
              "# targets reach 1\n"
              "# fibres 1\n"
              "# fibres broken 1\n"
              "target\tobj 03\tunallocObject\t3\t7\ttaken\tFibre 2 could take it but\n"
              "target\tg0\tunallocGuide\t0\t9\treach\tOut of reach\n"
              "target\tobj05\tunallocObject\t5\t1\ttaken\tFibres 4, 5 ...\n"
              "fibre\t12\tbroken\tThe fibre is broken\n");
}
