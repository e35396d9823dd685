// The configuration structure: building it from parsed targets, the pivot
// part, the cross-reference items, element access and the wavelength table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "field/field.h"

namespace {

// Allocates one target and links it in front of next, so nested calls build a list whose head is
// the outermost call. Every target gets dec -0.5, priority 7, magnitude 17.25, pId 3 and wlenIndex
// -1, and only name, type and ra vary. snprintf cuts the name and comment to their buffers.
objectType *target(const char *name, char type, objectType *next, double ra = 1.0)
{
    auto *o = new objectType();
    snprintf(o->name, sizeof o->name, "%s", name);
    snprintf(o->comment, sizeof o->comment, "comment of %s", name);
    o->type = type;
    o->ra = ra;
    o->dec = -0.5;
    o->priority = 7;
    o->magnitude = 17.25;
    o->pId = 3;
    o->wlenIndex = -1;
    o->spectrograph = 0;
    o->next = next;
    return o;
}

// Three program objects A, B, C in file order (so listed C, B, A), one sky,
// one guide.
struct Field {
    // Value-initialised, so both list heads and all counts start at zero before the constructor
    // fills them.
    kestrelfieldType f{};
    Field()
    {
        // sky1 is the outermost call, so the object list reads sky1, C, B, A. Index 0 is the sky
        // and index 3 is A, which the first test checks.
        f.unallocObject = target("sky1", 'S', target("C", 'P', target("B", 'P', target("A", 'P', nullptr))));
        f.unallocGuide = target("g1", 'F', nullptr);
        // The counts must agree with the list lengths: 3 programme targets plus 1 sky make the 4
        // nodes of unallocObject. The refusal test shows that a mismatch stops the conversion.
        f.fieldData.unallocObj = 3;
        f.fieldData.unallocSky = 1;
        f.fieldData.unallocGui = 1;
        snprintf(f.fieldData.label, sizeof f.fieldData.label, "Test field");
        snprintf(f.fieldData.progId, sizeof f.fieldData.progId, " ");
        snprintf(f.fieldData.mode, sizeof f.fieldData.mode, "NORMAL");
        f.fieldData.cenRa = 2.0;
        f.fieldData.cenDec = -0.6;
        f.fieldData.configMjd = 61000.25;
    }
    ~Field() { kestrelfreeField(&f); }
};

// Reads element index of a text item into a FIELD_TEXT_LEN buffer. The returned string stops at
// the first zero byte. A failing read is recorded against the item name, and the test goes on.
std::string text(CaskIdType s, const char *item, long index)
{
    StatusType st = 0;
    char buf[FIELD_TEXT_LEN];
    ConfArrayGetString(s, item, index, buf, &st);
    EXPECT_EQ(st, 0) << item;
    return buf;
}

// Returns a child identifier that the caller must pass to CaskFreeId, usually through release.
// Otherwise the fixture's live-identifier check fails in TearDown.
CaskIdType find(CaskIdType parent, const char *name)
{
    StatusType st = 0;
    CaskIdType id = 0;
    CaskFind(parent, name, &id, &st);
    EXPECT_EQ(st, 0) << name;
    return id;
}

// Frees the identifier at once, so presence probes never raise the live count. Lookup status is
// ignored: a missing item just gives false.
bool has(CaskIdType parent, const char *name)
{
    StatusType st = 0;
    CaskIdType id = 0;
    CaskFind(parent, name, &id, &st);
    if (id) CaskFreeId(id, &st);
    return id != 0;
}

void release(std::initializer_list<CaskIdType> ids)
{
    // Each identifier is freed with its own zeroed status, independent of the status left by
    // earlier frees.
    for (CaskIdType id : ids) {
        StatusType st = 0;
        CaskFreeId(id, &st);
    }
}

// SetUp records the number of live identifiers and TearDown compares against it. Every identifier
// a test obtains, including its nested finds, must be released before the test ends.
class ConfigStructure : public ::testing::Test {
protected:
    void SetUp() override { liveBefore = CaskLiveIds(); }
    void TearDown() override
    {
        StatusType st = 0;
        // top stays zero when conversion fails, so there is nothing to delete. Otherwise the
        // structure is deleted first and then its identifier is freed.
        if (top) {
            CaskDelete(top, &st);
            CaskFreeId(top, &st);
        }
        EXPECT_EQ(CaskLiveIds(), liveBefore) << "identifiers leaked";
    }
    // By default priority, magnitude and target items are requested, but not programme numbers.
    // Wavelength slots 0 and 2 hold 0.5 and 0.65, which the listing test later prints as WLEN1
    // 5000.00 and WLEN3 6500.00.
    void build(int16_t options = FIELD_OPT_PRIORITY | FIELD_OPT_MAGNITUDE | FIELD_OPT_TARGETS)
    {
        StatusType st = 0;
        wavelensType w{};
        w.wlen[0] = 0.5;
        w.wlen[2] = 0.65;
        kestrelconvertToCask("kestrel_field", &field.f, options, &w, &top, &st);
        ASSERT_EQ(st, 0);
        ASSERT_NE(top, 0);
    }
    Field field;
    CaskIdType top = 0;
    int32_t liveBefore = 0;
};

TEST_F(ConfigStructure, TargetsAreStoredInListOrderWithOptionalItems)
{
    build();
    CaskIdType obj = find(top, "unallocObject"), gui = find(top, "unallocGuide"),
               fd = find(top, "fieldData");
    EXPECT_EQ(text(obj, "name", 0), "sky1");
    EXPECT_EQ(text(obj, "name", 1), "C");
    EXPECT_EQ(text(obj, "name", 3), "A");
    EXPECT_EQ(text(obj, "comment", 2), "comment of B");
    EXPECT_EQ(text(gui, "name", 0), "g1");
    StatusType st = 0;
    char type = 0;
    int16_t prio = 0;
    ConfArrayGetc(obj, "type", 0, &type, &st);
    ConfArrayGets(obj, "priority", 3, &prio, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(type, 'S');
    EXPECT_EQ(prio, 7);
    // Magnitude is present because FIELD_OPT_MAGNITUDE is set. pId is absent even though every
    // target carries pId 3, because FIELD_OPT_PID is not among the options.
    EXPECT_TRUE(has(obj, "magnitude"));
    EXPECT_FALSE(has(obj, "pId")) << "no programme numbers were given";
    EXPECT_TRUE(has(obj, "spectrograph"));
    EXPECT_TRUE(has(obj, "wlenIndex"));
    // The guide list gets neither spectrograph nor wlenIndex, but it does carry dddy, unlike the
    // object list's item set.
    EXPECT_FALSE(has(gui, "spectrograph"));
    EXPECT_FALSE(has(gui, "wlenIndex"));
    EXPECT_TRUE(has(gui, "dddy"));

    // Whole text buffers: zero bytes after the label.
    CaskIdType label = find(fd, "label");
    // Filled with 'Z' so that any byte CaskGet leaves unwritten stays non-zero and is caught by
    // the loop below.
    char raw[FIELD_TEXT_LEN];
    memset(raw, 'Z', sizeof raw);
    CaskGet(label, sizeof raw, 0, raw, nullptr, &st);
    EXPECT_STREQ(raw, "Test field");
    // Every byte after the label text up to FIELD_TEXT_LEN must be zero.
    for (size_t i = strlen("Test field"); i < sizeof raw; ++i) ASSERT_EQ(raw[i], '\0');
    release({obj, gui, fd, label});
}

TEST_F(ConfigStructure, EmptyFieldGivesZeroLengthArraysWithoutComments)
{
    // Empties both lists before conversion and zeroes the counts to match. Otherwise the length
    // check would refuse the field.
    kestrelfreeField(&field.f);
    field.f.fieldData.unallocObj = field.f.fieldData.unallocSky = field.f.fieldData.unallocGui = 0;
    // Options 0 asks for no optional items, so comment and priority must be absent. ra still
    // exists as a one-dimensional array of length 0.
    build(0);
    CaskIdType obj = find(top, "unallocObject"), ra = find(obj, "ra");
    StatusType st = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS];
    CaskInfo(ra, nullptr, nullptr, &ndims, dims, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(ndims, 1);
    EXPECT_EQ(dims[0], 0u);
    EXPECT_FALSE(has(obj, "comment"));
    EXPECT_FALSE(has(obj, "priority"));
    release({obj, ra});
}

TEST_F(ConfigStructure, ListLengthDifferentFromCountsIsRefusedAndNothingRemains)
{
    // The counts now claim 5 programme targets plus 1 sky, while the list holds 4 nodes. A null
    // wavelength table is passed as well.
    field.f.fieldData.unallocObj = 5;
    // The live item count is taken before conversion. The refused conversion must leave no items
    // behind and must keep top at 0, so TearDown deletes nothing.
    int64_t items = CaskLiveItems();
    StatusType st = 0;
    kestrelconvertToCask("kestrel_field", &field.f, 0, nullptr, &top, &st);
    EXPECT_EQ(st, CONF__TRAVERR);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(CaskLiveItems(), items);
}

// A plate's details with three pivots.
CaskIdType makePivots()
{
    // Builds a separate structure holding three-element arrays xPark, yPark and tPark. The caller
    // owns p and must delete it and free its identifier.
    StatusType st = 0;
    CaskIdType p = 0, id = 0;
    CaskCreate("field0", 0, nullptr, &p, &st);
    uint32_t three = 3;
    int32_t xs[3] = {100, 200, 300}, ys[3] = {-1, -2, -3};
    double ts[3] = {0.1, 0.2, 0.3};
    // Each array identifier is freed straight after its write, so only p stays live.
    CaskNew(p, "xPark", 0, nullptr, CASK_INT, 1, &three, &id, &st);
    CaskPut(id, sizeof xs, 0, xs, &st);
    CaskFreeId(id, &st);
    CaskNew(p, "yPark", 0, nullptr, CASK_INT, 1, &three, &id, &st);
    CaskPut(id, sizeof ys, 0, ys, &st);
    CaskFreeId(id, &st);
    CaskNew(p, "tPark", 0, nullptr, CASK_DOUBLE, 1, &three, &id, &st);
    CaskPut(id, sizeof ts, 0, ts, &st);
    CaskFreeId(id, &st);
    // Only the final status is checked after the whole run of create, new and put calls.
    EXPECT_EQ(st, 0);
    return p;
}

TEST_F(ConfigStructure, PivotsParkedOnceAndIndexItemsAdded)
{
    build();
    CaskIdType pivots = makePivots();
    StatusType st = 0;
    // Builds an objects item from the three pivots with type 'U'. The checks below show the
    // element values: x[2] is 300 from xPark, theta[1] is 0.2 from tPark, priority is 1, wlenIndex
    // is -1 and the name is "Parked".
    ConfMakeObjects(top, pivots, 'U', &st);
    ASSERT_EQ(st, 0);
    CaskIdType obj = find(top, "objects");
    int32_t x = 0;
    double theta = 0;
    char type = 0;
    int16_t prio = 0, wlen = 0;
    ConfArrayGeti(obj, "x", 2, &x, &st);
    ConfArrayGetd(obj, "theta", 1, &theta, &st);
    ConfArrayGetc(obj, "type", 0, &type, &st);
    ConfArrayGets(obj, "priority", 0, &prio, &st);
    ConfArrayGets(obj, "wlenIndex", 0, &wlen, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(x, 300);
    EXPECT_DOUBLE_EQ(theta, 0.2);
    EXPECT_EQ(type, 'U');
    EXPECT_EQ(prio, 1);
    EXPECT_EQ(wlen, -1);
    EXPECT_EQ(text(obj, "name", 1), "Parked");

    // A second call leaves the first objects untouched.
    ConfArrayPutString(obj, "name", 1, "Changed", &st);
    // The name of element 1 was just changed. A second build with type 'X' keeps "Changed", so an
    // existing objects item is not rebuilt.
    ConfMakeObjects(top, pivots, 'X', &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(text(obj, "name", 1), "Changed");

    // Adds an index item to objects, where element 2 reads -1, and an allocated flag to
    // unallocGuide, where element 0 reads 0. The flag starts at 1 below, so reading 0 shows a real
    // read.
    ConfMakeIndexItems(top, &st);
    ASSERT_EQ(st, 0);
    int16_t index = 0;
    char allocated = 1;
    CaskIdType gui = find(top, "unallocGuide");
    ConfArrayGets(obj, "index", 2, &index, &st);
    ConfArrayGetc(gui, "allocated", 0, &allocated, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(allocated, 0);
    release({obj, gui});
    CaskDelete(pivots, &st);
    CaskFreeId(pivots, &st);
}

TEST_F(ConfigStructure, ElementAccessChecksTypeAndRange)
{
    build();
    CaskIdType obj = find(top, "unallocObject");
    // Each case is tried as a read and then as a write. priority has 4 elements, so both 4 and -1
    // are out of range. ra is a double, so a 16-bit access gives a type error.
    struct {
        const char *item;
        long index;
        StatusType want;
    } cases[] = {
        {"priority", 4, CASK__INDEXERR},
        {"priority", -1, CASK__INDEXERR},
        {"ra", 0, CASK__TYPE},  // a double read as a 16-bit integer
        {"nosuch", 0, CASK__NOITEM},
    };
    for (const auto &c : cases) {
        StatusType st = 0;
        int16_t v = 99;
        ConfArrayGets(obj, c.item, c.index, &v, &st);
        EXPECT_EQ(st, c.want) << c.item << " " << c.index;
        // st is reset inline, so the write's status is judged apart from the read's.
        ConfArrayPuts(obj, c.item, c.index, 5, &(st = 0));
        EXPECT_EQ(st, c.want) << c.item << " " << c.index;
    }
    release({obj});
}

TEST_F(ConfigStructure, CopyAndResizeEveryItem)
{
    build();
    CaskIdType obj = find(top, "unallocObject");
    StatusType st = 0;
    // Grows every item from 4 to 6 elements, then copies element 1 (target C) into element 5
    // across all items, including text and magnitude.
    ConfResizeAllItems(obj, 6, &st);
    ConfCopyAllItems(obj, 1, 5, &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(text(obj, "name", 5), "C");
    EXPECT_EQ(text(obj, "comment", 5), "comment of C");
    double mag = 0;
    ConfArrayGetd(obj, "magnitude", 5, &mag, &st);
    EXPECT_DOUBLE_EQ(mag, 17.25);
    // Element 4 was added by the resize and was never copied to, so its name is empty.
    EXPECT_EQ(text(obj, "name", 4), "") << "grown elements are zero";
    // With 6 elements the valid indices are 0 to 5, so destination 6 is out of range.
    ConfCopyAllItems(obj, 1, 6, &st);
    EXPECT_EQ(st, CASK__INDEXERR);
    release({obj});
}

TEST_F(ConfigStructure, WavelengthTableToListingAndBack)
{
    build();
    CaskIdType fd = find(top, "fieldData");
    StatusType st = 0;
    wavelensType w;
    kestrelwlensFromCask(fd, &w, &st);
    ASSERT_EQ(st, 0);
    EXPECT_DOUBLE_EQ(w.wlen[2], 0.65);
    char buf[200] = {};
    // The listing is written into buf through a memory stream. fclose flushes it, so buf is
    // complete before the comparison.
    FILE *f = fmemopen(buf, sizeof buf, "w");
    kestrelwlensCaskToListingHeader(fd, f, &st);
    fclose(f);
    // Only the filled slots appear, named from 1 and scaled by 10000. For example, slot 0 holds
    // 0.5 and prints as WLEN1 5000.00, and slot 1 holds zero and is skipped.
    EXPECT_STREQ(buf, "WLEN1 5000.00\nWLEN3 6500.00\n");

    // A structure without the item gives an empty table, no error.
    CaskIdType gui = find(top, "unallocGuide");
    // w still holds the table read from fieldData. The checks show that every slot is cleared when
    // the item is absent.
    kestrelwlensFromCask(gui, &w, &st);
    EXPECT_EQ(st, 0);
    for (double v : w.wlen) EXPECT_EQ(v, 0.0);
    release({fd, gui});
}

TEST_F(ConfigStructure, ChangeMjdMovesTheApparentPlace)
{
    build();
    CaskIdType fd = find(top, "fieldData");
    StatusType st = 0;
    // Moves the configuration date from 61000.25 to 61400.0 and recomputes the apparent place.
    // appRa is compared against the stored centre of 2.0.
    ChangeMjd(fd, 61400.0, &st);
    ASSERT_EQ(st, 0);
    CaskIdType ara = find(fd, "appRa"), cfg = find(fd, "configMjd");
    double a = 0, mjd = 0;
    CaskGet(ara, 8, 0, &a, nullptr, &st);
    CaskGet(cfg, 8, 0, &mjd, nullptr, &st);
    EXPECT_DOUBLE_EQ(mjd, 61400.0);
    // Precession over ~27 years moves RA by tens of arcseconds, not degrees.
    double diff = std::fabs(a - 2.0);
    // The bounds are in radians: 1e-5 is about 2 arcseconds and 1e-2 is about 34 arcminutes.
    EXPECT_GT(diff, 1e-5);
    EXPECT_LT(diff, 1e-2);
    release({fd, ara, cfg});
}

}  // namespace
