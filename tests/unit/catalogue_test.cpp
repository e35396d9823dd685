// The FITS allocation table, read back with cfitsio column by column; the
// dates a table's header or options may give.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <fitsio.h>
#include <unistd.h>

#include "catalogue/catalogue.h"
#include "catalogue/catalogue_internal.h"

namespace {

std::string TempName(const char *tail)
{
    // The process id in the name keeps concurrent test runs from writing to the same file.
    return std::string("/tmp/catalogue_test_") + std::to_string(getpid()) + tail;
}

std::vector<CatAllocRow> Rows()
{
    // The rows include negative x, y and priority values, an 80-character target, and an RA just
    // under 360.
    std::vector<CatAllocRow> rows(3);
    rows[0] = {1, "Petrel", "obj00001", "program", 156.8145083, -30.4725111, -123456, 98765, 9,
               20.81};
    rows[1] = {57, "Guide", "guide003", "guide", 157.0, -29.5, 0, -1, 0, 0.0};
    rows[2] = {400, "Petrel", std::string(80, 'n'), "sky", 359.9999999, 89.9, 250000, -250000,
               -3, -1.5};
    return rows;
}

TEST(CatalogueFits, AllocationTableReadsBack)
{
    const std::string file = TempName("_alloc.fits");
    // Any leftover file is removed first, because the writer refuses to replace an existing one,
    // as the next test shows.
    remove(file.c_str());
    StatusType status = 0;
    const std::vector<CatAllocRow> rows = Rows();
    CatWriteAllocationFits(file.c_str(), "Sample field", rows, &status);
    ASSERT_EQ(status, 0);

    fitsfile *f = nullptr;
    int st = 0;
    // cfitsio skips every call once st is non-zero, so the single check below covers the open and
    // the move to the ALLOCATION table.
    fits_open_diskfile(&f, file.c_str(), READONLY, &st);
    fits_movnam_hdu(f, BINARY_TBL, const_cast<char *>("ALLOCATION"), 0, &st);
    ASSERT_EQ(st, 0);
    long n = 0;
    int ncols = 0;
    fits_get_num_rows(f, &n, &st);
    fits_get_num_cols(f, &ncols, &st);
    EXPECT_EQ(n, 3);
    // Ten columns: seven numeric and three strings.
    EXPECT_EQ(ncols, 10);
    char object[FLEN_VALUE] = "";
    fits_read_key(f, TSTRING, "OBJECT", object, nullptr, &st);
    EXPECT_STREQ(object, "Sample field");

    // Column names are matched with case taken into account. A missing column sets st, which the
    // check after the close catches.
    auto column = [&](const char *name) {
        int c = 0;
        fits_get_colnum(f, CASESEN, const_cast<char *>(name), &c, &st);
        return c;
    };
    std::vector<int> fibre(3), x(3), y(3), prio(3);
    std::vector<double> ra(3), dec(3), mag(3);
    fits_read_col(f, TINT, column("FIBRE"), 1, 1, 3, nullptr, fibre.data(), nullptr, &st);
    fits_read_col(f, TINT, column("X"), 1, 1, 3, nullptr, x.data(), nullptr, &st);
    fits_read_col(f, TINT, column("Y"), 1, 1, 3, nullptr, y.data(), nullptr, &st);
    fits_read_col(f, TINT, column("PRIORITY"), 1, 1, 3, nullptr, prio.data(), nullptr, &st);
    fits_read_col(f, TDOUBLE, column("RA"), 1, 1, 3, nullptr, ra.data(), nullptr, &st);
    fits_read_col(f, TDOUBLE, column("DEC"), 1, 1, 3, nullptr, dec.data(), nullptr, &st);
    fits_read_col(f, TDOUBLE, column("MAGNITUDE"), 1, 1, 3, nullptr, mag.data(), nullptr, &st);
    // buffers[column][row], with 81 bytes per cell: room for the 80-character target and its
    // terminator. fits_read_col_str takes one pointer per row, so p holds the three rows of one
    // column.
    char buffers[3][3][81] = {};
    for (int t = 0; t < 3; ++t) {
        const char *names[3] = {"FIBRE_TYPE", "TARGET", "KIND"};
        char *p[3] = {buffers[t][0], buffers[t][1], buffers[t][2]};
        fits_read_col_str(f, column(names[t]), 1, 1, 3, const_cast<char *>(""), p, nullptr, &st);
    }
    char unit[FLEN_VALUE] = "";
    fits_read_key(f, TSTRING, "TUNIT5", unit, nullptr, &st);
    fits_close_file(f, &st);
    // This one check covers every read above, since any failure would have stopped the calls that
    // followed it.
    ASSERT_EQ(st, 0);
    EXPECT_STREQ(unit, "deg");
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fibre[i], rows[i].fibre);
        EXPECT_EQ(x[i], rows[i].x);
        EXPECT_EQ(y[i], rows[i].y);
        EXPECT_EQ(prio[i], rows[i].priority);
        // The values are compared exactly, because the doubles must come back from the file
        // unchanged.
        EXPECT_EQ(ra[i], rows[i].ra);
        EXPECT_EQ(dec[i], rows[i].dec);
        EXPECT_EQ(mag[i], rows[i].magnitude);
        EXPECT_EQ(buffers[0][i], rows[i].fibreType);
        EXPECT_EQ(buffers[1][i], rows[i].target);
        EXPECT_EQ(buffers[2][i], rows[i].kind);
    }
    remove(file.c_str());
}

TEST(CatalogueFits, AnExistingFileIsNeitherOverwrittenNorRemoved)
{
    const std::string file = TempName("_exists.fits");
    FILE *f = fopen(file.c_str(), "w");
    fputs("keep me\n", f);
    fclose(f);
    StatusType status = 0;
    CatWriteAllocationFits(file.c_str(), "x", Rows(), &status);
    // The writer reports CONF__FIELD and must leave the existing file's contents untouched.
    EXPECT_EQ(status, CONF__FIELD);
    WoeAnnul(&status);
    f = fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char text[16] = "";
    fgets(text, sizeof text, f);
    fclose(f);
    EXPECT_STREQ(text, "keep me\n");
    remove(file.c_str());
}

TEST(CatalogueDate, FormsTheHeaderAndOptionsMayGive)
{
    struct Case {
        const char *text;
        bool ok;
        int y, m, d;
        // Times become fractions of a day. For example, 06:00:00 gives 6/24 = 0.25, and 18:00:30.5
        // gives (18 + 30.5/3600)/24 ≈ 0.750353.
        double fraction;  // < 0: no time given
    } cases[] = {
        {"2027-03-21", true, 2027, 3, 21, -1},
        {"  2027-3-1  ", true, 2027, 3, 1, -1},
        {"2027-03-21T12:00", true, 2027, 3, 21, 0.5},
        {"2027-03-21 06:00:00", true, 2027, 3, 21, 0.25},
        {"2027-03-21T18:00:30.5", true, 2027, 3, 21, (18 + 30.5 / 3600) / 24},
        {"2027 03 21", true, 2027, 3, 21, -1},
        {"2027 3 21.75", true, 2027, 3, 21, 0.75},
        {"2027 3 21.", true, 2027, 3, 21, -1},
        {"2027-03-21T24:00", false, 0, 0, 0, -1},
        {"2027-03-21T12:60", false, 0, 0, 0, -1},
        {"2027-03-21T12:30:60", false, 0, 0, 0, -1},
        {"2027-03-21T12:30:5", false, 0, 0, 0, -1},
        {"2027-03-21T1", false, 0, 0, 0, -1},
        {"2027-03-21 12:30x", false, 0, 0, 0, -1},
        {"20271-03-21", false, 0, 0, 0, -1},
        {"2027-003-21", false, 0, 0, 0, -1},
        {"2027-03", false, 0, 0, 0, -1},
        {"2027/03/21", false, 0, 0, 0, -1},
        {"", false, 0, 0, 0, -1},
    };
    for (const Case &c : cases) {
        int y = 0, m = 0, d = 0;
        // The outputs start at the opposite of what most cases expect, hasTime true and fraction
        // -1. The parser must set them itself rather than leave them as it found them.
        double fraction = -1;
        bool hasTime = true;
        const bool ok = Cat__date(c.text, &y, &m, &d, &fraction, &hasTime);
        EXPECT_EQ(ok, c.ok) << c.text;
        // Fields are checked only when both the parser and the case call the text valid; a
        // disagreement has already been reported above.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(y, c.y) << c.text;
        EXPECT_EQ(m, c.m) << c.text;
        EXPECT_EQ(d, c.d) << c.text;
        EXPECT_EQ(hasTime, c.fraction >= 0) << c.text;
        if (c.fraction >= 0) {
            EXPECT_NEAR(fraction, c.fraction, 1e-12) << c.text;
        }
    }
}

}  // namespace
