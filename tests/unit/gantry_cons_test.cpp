// Instrument constants: the file search and its reports, the synthetic
// Petrel plate, the Egret status-file conversion, the pivot-type rules and
// the Egret lookup cache.  Fixtures are built through the Cask API and
// written into temporary folders.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gantry/gantry_internal.h"
#include "instruments/kestrel/kestrel.h"
#include "instruments/merlin/merlin.h"
#include "instruments/osprey/egret.h"
#include "gantry_test_instrument.h"

using namespace gantry_test;
namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------------------
// Cask helpers.

CaskIdType NewStruct(CaskIdType parent, const char *name)
{
    // Creates an empty structure component under parent and returns its identifier, which the
    // caller must release with FreeId. A failed creation is recorded with EXPECT_EQ, so the test
    // goes on and the structure's name appears in the failure message.
    CaskIdType id = 0;
    StatusType s = 0;
    CaskNew(parent, name, 0, nullptr, CASK_STRUCT, 0, nullptr, &id, &s);
    EXPECT_EQ(s, 0) << name;
    return id;
}

// Releases an identifier and discards the status. Helpers can call it even after the item behind
// the identifier was deleted, as Write does after CaskDelete, without failing the test.
void FreeId(CaskIdType id)
{
    StatusType s = 0;
    CaskFreeId(id, &s);
}

// Writes v as a one-dimensional array of v.size() elements of Cask type code. The byte count is
// v.size() * sizeof(T), so T must match the element size of code; four int32_t values, for
// example, put 16 bytes. One status variable is passed to CaskNew and CaskPut and checked once
// after both.
template <typename T>
void PutArray(CaskIdType parent, const char *name, CaskCodeType code, const std::vector<T> &v)
{
    CaskIdType id = 0;
    StatusType s = 0;
    uint32_t n = static_cast<uint32_t>(v.size());
    CaskNew(parent, name, 0, nullptr, code, 1, &n, &id, &s);
    CaskPut(id, v.size() * sizeof(T), 0, v.data(), &s);
    EXPECT_EQ(s, 0) << name;
    FreeId(id);
}

// Writes a scalar integer: zero dimensions and no dimension array, with 4 bytes put from value.
void PutInt(CaskIdType parent, const char *name, int32_t value)
{
    CaskIdType id = 0;
    StatusType s = 0;
    CaskNew(parent, name, 0, nullptr, CASK_INT, 0, nullptr, &id, &s);
    CaskPut(id, 4, 0, &value, &s);
    EXPECT_EQ(s, 0) << name;
    FreeId(id);
}

// The numbers of the array parent/name (any numeric type).
std::vector<double> Values(CaskIdType parent, const char *name)
{
    // Every Cask call here shares one status, and the bytes are read only when it is still zero
    // after CaskFind and CaskInfo. A missing item therefore gives an empty vector, which then
    // fails the caller's comparison.
    CaskIdType id = 0;
    StatusType s = 0;
    CaskFind(parent, name, &id, &s);
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[7] = {};
    CaskInfo(id, nullptr, &code, &ndims, dims, &s);
    std::vector<double> out;
    if (s == 0) {
        // A scalar (ndims 0) counts as one element. For arrays only dims[0] is used, so a
        // 264-pivot array yields 264 values.
        uint32_t n = ndims ? dims[0] : 1;
        std::vector<unsigned char> raw(n * CaskTypeSize(code));
        CaskGet(id, raw.size(), 0, raw.data(), nullptr, &s);
        for (uint32_t k = 0; k < n; ++k) {
            const unsigned char *p = raw.data() + k * CaskTypeSize(code);
            // Only CASK_INT, CASK_USHORT and CASK_DOUBLE are converted to double. Arrays of any
            // other code give back an empty vector.
            if (code == CASK_INT) out.push_back(*reinterpret_cast<const int32_t *>(p));
            if (code == CASK_USHORT) out.push_back(*reinterpret_cast<const uint16_t *>(p));
            if (code == CASK_DOUBLE) out.push_back(*reinterpret_cast<const double *>(p));
        }
    }
    FreeId(id);
    return out;
}

// Lists a structure's component names in stored order by indexing from 1 until CaskIndex returns a
// nonzero status. The tests use it to check both which items a conversion produced and the order
// they are in.
std::vector<std::string> Components(CaskIdType parent)
{
    std::vector<std::string> names;
    for (int32_t i = 1;; ++i) {
        CaskIdType id = 0;
        StatusType s = 0;
        CaskIndex(parent, i, &id, &s);
        if (s) break;
        char name[CASK_NAME_SIZE];
        CaskInfo(id, name, nullptr, nullptr, nullptr, &s);
        names.push_back(name);
        FreeId(id);
    }
    return names;
}

// Returns the identifier that GantryConFieldId gives for plate number 'field' of a constants
// structure. The caller frees it with FreeId.
CaskIdType Field(CaskIdType cons, unsigned field)
{
    CaskIdType id = 0;
    StatusType s = 0;
    GantryConFieldId(cons, field, &id, &s);
    EXPECT_EQ(s, 0) << field;
    return id;
}

// Creates the file's parent directories, writes top to path, then deletes the in-memory structure
// and frees its identifier so no fixture outlives its file. ASSERT_EQ returns only from this
// helper, not from the calling test.
void Write(CaskIdType top, const std::string &path)
{
    StatusType s = 0;
    fs::create_directories(fs::path(path).parent_path());
    CaskWrite(top, path.c_str(), &s);
    ASSERT_EQ(s, 0) << path;
    CaskDelete(top, &s);
    FreeId(top);
}

// One Kestrel plate of n pivots: pivot i at (1000 i + base, -1000 i), all in
// use, with the grasp positions.
void KestrelPlate(CaskIdType cons, const char *name, int n, int base)
{
    // Pivot, park and grasp positions are all equal. For base 7 and i = 2, x is 2007, y is -2000
    // and tPark is 0.2. Every pivot has maxExt 280000.
    CaskIdType f = NewStruct(cons, name);
    std::vector<int32_t> x(n), y(n);
    std::vector<double> t(n);
    for (int i = 0; i < n; ++i) {
        x[i] = 1000 * i + base;
        y[i] = -1000 * i;
        t[i] = 0.1 * i;
    }
    for (const char *item : {"xPiv", "xPark", "graspX"}) PutArray(f, item, CASK_INT, x);
    for (const char *item : {"yPiv", "yPark", "graspY"}) PutArray(f, item, CASK_INT, y);
    PutArray(f, "tPark", CASK_DOUBLE, t);
    PutArray(f, "inUse", CASK_USHORT, std::vector<uint16_t>(n, 1));
    PutArray(f, "maxExt", CASK_INT, std::vector<int32_t>(n, 280000));
    FreeId(f);
}

// field0 and field1 differ only by the x base (0 and 7). The default of 4 pivots lets a test tell
// this file apart from a 3-pivot copy.
void WriteKestrel(const std::string &path, int n = 4)
{
    CaskIdType top = 0;
    StatusType s = 0;
    CaskCreate("KestrelCons", 0, nullptr, &top, &s);
    KestrelPlate(top, "field0", n, 0);
    KestrelPlate(top, "field1", n, 7);
    Write(top, path);
}

// ---------------------------------------------------------------------------
// Report capture and the fixture.

std::vector<std::string> Reports;

// Report handler given to WoeStart. It appends the text of every flushed message to Reports and
// ignores the other arguments.
void Capture(void *, uint32_t count, const WoeMessageType *messages, StatusType *)
{
    for (uint32_t i = 0; i < count; ++i) Reports.emplace_back(messages[i].message);
}

// Path callback for GantryConsAccess. It stores the path of the file that was opened into the
// std::string that arg points to.
void RecordPath(void *arg, const char *path, StatusType *)
{
    *static_cast<std::string *>(arg) = path;
}

// Each test gets a fresh temporary directory, its own capture of reports and a snapshot of Cask's
// live identifier, item and buffer counts. The tests compare those counts again at the end to find
// leaks.
class GantryCons : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array, not a
        // string literal.
        char tmpl[] = "/tmp/gantry_cons_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        Reports.clear();
        StatusType s = 0;
        // Reports is cleared before the handler is installed, so a test sees only messages flushed
        // during that test.
        WoeStart(Capture, nullptr, nullptr, nullptr, &s);
        // The counts are taken after setup, so ExpectNothingLeft measures only what the test body
        // creates and releases.
        liveIds = CaskLiveIds();
        liveItems = CaskLiveItems();
        liveBuffers = CaskLiveBuffers();
    }
    void TearDown() override
    {
        StatusType s = 0;
        // Report handling is stopped before the directory is removed, whether or not the test
        // passed.
        WoeStop(&s);
        fs::remove_all(dir);
    }
    // Every identifier, item and file buffer made during the test is gone.
    void ExpectNothingLeft()
    {
        EXPECT_EQ(CaskLiveIds(), liveIds);
        EXPECT_EQ(CaskLiveItems(), liveItems);
        EXPECT_EQ(CaskLiveBuffers(), liveBuffers);
    }
    // Opens the constants of an instrument whose AccessCons is 'access'.
    void Open(decltype(GantryCollisionChecksType::AccessCons) access, const char *over,
              const char *fallback, CaskIdType *cons, StatusType *status)
    {
        // Each call builds a new "Test" instrument whose routines are the defaults except
        // AccessCons. The instrument is released when inst goes out of scope. WoeFlush pushes any
        // pending reports to Capture, so the caller can inspect Reports right away.
        GantryCollisionChecksType r = Routines();
        r.AccessCons = access;
        InstrumentPtr inst = Make("Test", &calls, r);
        reported.clear();
        GantryConsAccess(inst.get(), over, fallback, RecordPath, &reported, cons, status);
        StatusType s = 0;
        WoeFlush(&s);
    }

    std::string dir, reported;
    Calls calls;
    int32_t liveIds = 0;
    int64_t liveItems = 0;
    int32_t liveBuffers = 0;
};

// ---------------------------------------------------------------------------
// Search order.

TEST_F(GantryCons, SearchOrderAndReports)
{
    // The search also tries this built-in directory. A real file there would be found and would
    // change the expected paths and reports, so the test is skipped.
    if (access("/instsoft/Kestrel/positioner/Kestrelconstants400.cask", F_OK) == 0)
        GTEST_SKIP() << "a built-in constants file exists on this machine";
    const std::string user = dir + "/user", exe = dir + "/exe", none = dir + "/none";
    const std::string file = "/Kestrelconstants400.cask";
    // The executable's copy has 4 pivots per plate and the user's has 3. The pivot count of field0
    // shows which file was opened.
    WriteKestrel(exe + file);
    WriteKestrel(user + file, 3);
    {
        // A whole Cask header of a format version this system does not read.
        fs::create_directories(dir + "/bad");
        // The file holds only four int32_t values (16 bytes). It is expected to be found and then
        // refused with CASK__VERSION.
        std::ofstream bad(dir + "/bad" + file, std::ios::binary);
        const int32_t header[4] = {-1, 16, 99, 0};  // order flag, length, version, -
        bad.write(reinterpret_cast<const char *>(header), sizeof header);
    }
    const std::string noFile = "Failed to open Kestrel constants file \"Kestrelconstants400.cask\"";
    // over and fallback are passed as directories, with "-" meaning a null pointer. The two
    // not-found cases show the order of the search: the user directory, then the built-in
    // directory, then the fallback. A null fallback is not listed among the tried directories.
    // When a later directory holds the file, the earlier misses produce no reports at all.
    struct {
        std::string over, fallback;
        StatusType status;
        std::string path;  // where it was found
        std::vector<std::string> reports;
    } cases[] = {
        {user, exe, 0, user + file, {}},
        {user + "/", exe, 0, user + file, {}},  // a directory given with its "/"
        {none, exe + "/", 0, exe + file, {}},
        {none, exe, 0, exe + file, {}},
        {"", exe, 0, exe + file, {}},
        {"-", exe, 0, exe + file, {}},  // "-": no user directory (null)
        {none, "-", CASK__FOPEN, "",
         {noFile, "   Tried looking in \"" + none + "\"",
          "   Tried looking in \"/instsoft/Kestrel/positioner\""}},
        {none, none, CASK__FOPEN, "",
         {noFile, "   Tried looking in \"" + none + "\"",
          "   Tried looking in \"/instsoft/Kestrel/positioner\"",
          "   Tried looking in \"" + none + "\""}},
        {dir + "/bad", exe, CASK__VERSION, "",
         {noFile, "General failure, status code " + [] {
              // Formats CASK__VERSION as lowercase hexadecimal without a prefix, as it appears in
              // the "General failure, status code" report.
              char hex[16];
              snprintf(hex, sizeof hex, "%lx", static_cast<unsigned long>(CASK__VERSION));
              return std::string(hex);
          }()}},
    };
    for (auto &c : cases) {
        Reports.clear();
        // cons starts at -1 so the test can see that a failed open writes 0 to it.
        CaskIdType cons = -1;
        StatusType status = 0;
        Open(AccessCons400, c.over == "-" ? nullptr : c.over.c_str(),
             c.fallback == "-" ? nullptr : c.fallback.c_str(), &cons, &status);
        EXPECT_EQ(status, c.status) << c.over;
        EXPECT_EQ(reported, c.path) << c.over;
        EXPECT_EQ(Reports, c.reports) << c.over;
        // After WoeFlush no reports may still be waiting.
        EXPECT_EQ(WoeCount(), 0);
        if (status == 0) {
            // The user's file has 3 pivots, the executable's 4.
            CaskIdType f0 = Field(cons, 0);
            EXPECT_EQ(Values(f0, "xPiv").size(), c.path == user + file ? 3u : 4u);
            FreeId(f0);
        } else {
            EXPECT_EQ(cons, 0);
        }
        status = 0;
        // GantryConFree is called in both outcomes, including with cons 0 after a failure. Its
        // status is reset first so the call is judged on its own, and no identifiers may be left
        // behind.
        GantryConFree(cons, &status);
    }
    ExpectNothingLeft();
}

TEST_F(GantryCons, MerlinFileAndMissingRoutines)
{
    // The Merlin file uses the Kestrel layout. Only its file name and its directory matter to the
    // search.
    WriteKestrel(dir + "/Merlinconstants.cask");
    CaskIdType cons = 0;
    StatusType status = 0;
    Open(AccessConsMerlin, dir.c_str(), nullptr, &cons, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(reported, dir + "/Merlinconstants.cask");
    GantryConFree(cons, &status);

    Reports.clear();
    // With no file in dir/x the open fails with CASK__FOPEN. Only the first report and the third
    // (the built-in Merlin directory) are checked.
    Open(AccessConsMerlin, (dir + "/x").c_str(), nullptr, &cons, &status);
    EXPECT_EQ(status, CASK__FOPEN);
    ASSERT_GE(Reports.size(), 3u);
    EXPECT_EQ(Reports[0], "Failed to open Merlin constants file \"Merlinconstants.cask\"");
    EXPECT_EQ(Reports[2], "   Tried looking in \"/home/Merlinrobot/positioner\"");

    // An instrument without constants routines.
    InstrumentPtr bare = Make("Test", &calls);
    status = 0;
    // cons is preset to 5 to show that a failed access still writes 0 to it.
    cons = 5;
    GantryConsAccess(bare.get(), dir.c_str(), nullptr, nullptr, nullptr, &cons, &status);
    EXPECT_EQ(status, GANTRY__NOCONS);
    EXPECT_EQ(cons, 0);
    status = 0;
    // spec, n and name are preset to other values. The checks show that each call without routines
    // overwrites them: spec 1 and an empty name from WhichSpec, and 0 and null from SpecInfo.
    unsigned spec = 0, n = 9;
    const char *name = "x";
    const char *const *names = nullptr;
    GantryConWhichSpec(bare.get(), 0, 0, 3, &spec, &name, &status);
    EXPECT_EQ(status, GANTRY__NOWHICHSPEC);
    EXPECT_EQ(spec, 1u);
    EXPECT_STREQ(name, "");
    status = 0;
    GantryConSpecInfo(bare.get(), &n, &names, &status);
    EXPECT_EQ(status, GANTRY__NOWHICHSPEC);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(names, nullptr);
    ExpectNothingLeft();
}

// ---------------------------------------------------------------------------
// Petrel.

TEST_F(GantryCons, PetrelAveragesTheTwoPlates)
{
    // The plates are built by hand so the expected averages can be traced. For xPiv, (3 + -4) / 2
    // = -0.5 becomes 0, (-3 + 0) / 2 = -1.5 becomes -1, and (7 + 8) / 2 = 7.5 becomes 7. The last
    // pair sums to 4294967292, beyond int32_t, yet averages to 2147483646.
    CaskIdType top = 0;
    StatusType s = 0;
    CaskCreate("KestrelCons", 0, nullptr, &top, &s);
    const std::vector<int32_t> x0 = {3, -3, 7, 2147483647}, x1 = {-4, 0, 8, 2147483645};
    for (int f = 0; f < 2; ++f) {
        CaskIdType plate = NewStruct(top, f ? "field1" : "field0");
        PutArray(plate, "xPiv", CASK_INT, f ? x1 : x0);
        for (const char *item : {"yPiv", "xPark", "yPark", "graspX", "graspY"})
            PutArray(plate, item, CASK_INT, std::vector<int32_t>{10, 20, 30, -41 - f});
        // tPark differs only at the second pivot: 1.0 on field0 and 2.0 on field1, which average
        // to 1.5.
        PutArray(plate, "tPark", CASK_DOUBLE, std::vector<double>{0.5, 1.0 + f, 0, 0});
        // The expected averaged inUse, {0, 1, 0, 0}, marks a pivot in use only where both plates
        // mark it in use.
        PutArray(plate, "inUse", CASK_USHORT,
                 f ? std::vector<uint16_t>{0, 1, 1, 0} : std::vector<uint16_t>{1, 1, 0, 0});
        PutArray(plate, "maxExt", CASK_INT, std::vector<int32_t>(4, 1));
        FreeId(plate);
    }
    Write(top, dir + "/Kestrelconstants400.cask");

    CaskIdType cons = 0;
    StatusType status = 0;
    // Through the handle, pivots 2147 m from the centre are a damaged file.
    Open(AccessConsPetrel, dir.c_str(), nullptr, &cons, &status);
    EXPECT_EQ(status, CASK__INVITEM);
    EXPECT_EQ(cons, 0u);
    // The family's own routine averages them all the same, without overflow.
    status = 0;
    reported.clear();
    // Calling the family routine directly with a null instrument skips the range check that failed
    // above, so the same file opens with status 0.
    AccessConsPetrel(nullptr, dir.c_str(), nullptr, RecordPath, &reported, &cons, &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(reported, dir + "/Kestrelconstants400.cask");
    // Plate index 2 is the averaged plate. It holds the eight listed items in this order, with no
    // maxExt.
    CaskIdType f2 = Field(cons, 2);
    EXPECT_EQ(Components(f2), (std::vector<std::string>{"inUse", "xPiv", "yPiv", "xPark",
                                                        "yPark", "graspX", "graspY", "tPark"}));
    // {1, 1, 0, 0} on field0 and {0, 1, 1, 0} on field1 give {0, 1, 0, 0}.
    EXPECT_EQ(Values(f2, "inUse"), (std::vector<double>{0, 1, 0, 0}));
    // Halved sums truncated toward zero, without 32-bit overflow.
    EXPECT_EQ(Values(f2, "xPiv"), (std::vector<double>{0, -1, 7, 2147483646}));
    EXPECT_EQ(Values(f2, "graspY"), (std::vector<double>{10, 20, 30, -41}));
    EXPECT_EQ(Values(f2, "tPark"), (std::vector<double>{0.5, 1.5, 0, 0}));
    FreeId(f2);
    CaskIdType f1 = Field(cons, 1);  // the real plates stay as they were
    EXPECT_EQ(Values(f1, "xPiv"), (std::vector<double>{-4, 0, 8, 2147483645}));
    FreeId(f1);
    status = 0;
    GantryConFree(cons, &status);
    ExpectNothingLeft();
}

// Each case writes a file whose field0 has 4 pivots and whose field1 differs in one way. Exactly
// one report must come back, and it must contain the expected text.
TEST_F(GantryCons, MalformedPetrelFileIsRefused)
{
    struct {
        const char *what;
        int n1;             // pivots of field1 (field0 has 4)
        bool dropGrasp;     // field1 without "graspX"
        StatusType status;
        const char *report;
    } cases[] = {
        {"shorter field1", 3, false, CASK__INVSTRUCTURE,
         "\"inUse\" of \"field1\" is not a one-dimensional array of 4 elements"},
        {"missing grasp", 4, true, CASK__NOITEM, "no item \"graspX\" in \"field1\""},
    };
    for (auto &c : cases) {
        CaskIdType top = 0;
        StatusType s = 0;
        CaskCreate("KestrelCons", 0, nullptr, &top, &s);
        KestrelPlate(top, "field0", 4, 0);
        KestrelPlate(top, "field1", c.n1, 0);
        // graspX is removed from field1 after the plate is built and before the file is written.
        // Both identifiers are freed so the leak check still balances.
        if (c.dropGrasp) {
            CaskIdType f1 = 0, g = 0;
            CaskFind(top, "field1", &f1, &s);
            CaskFind(f1, "graspX", &g, &s);
            CaskDelete(g, &s);
            FreeId(g);
            FreeId(f1);
        }
        Write(top, dir + "/Kestrelconstants400.cask");
        Reports.clear();
        // cons is preset to 7 so the test sees the failed open write 0 to it.
        CaskIdType cons = 7;
        StatusType status = 0;
        Open(AccessConsPetrel, dir.c_str(), nullptr, &cons, &status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(cons, 0) << c.what;
        ASSERT_EQ(Reports.size(), 1u) << c.what;
        EXPECT_NE(Reports[0].find(c.report), std::string::npos) << Reports[0];
    }
    ExpectNothingLeft();
}

// ---------------------------------------------------------------------------
// Egret.

struct EgretFile {
    // By default all 265 fibres are in use on both plates and every fibre on plate 2 has type code
    // 2. plate1InUseCount shortens plate 1's inUse, typeAsDouble stores plate 2's types as
    // doubles, and withPlate1 false leaves Plate1_Data out.
    std::vector<uint16_t> inUse1 = std::vector<uint16_t>(265, 1);
    std::vector<uint16_t> inUse2 = std::vector<uint16_t>(265, 1);
    std::vector<int32_t> type2 = std::vector<int32_t>(265, 2);  // Nettle
    uint32_t plate1InUseCount = 265;
    bool typeAsDouble = false;
    bool withPlate1 = true;
};

// Builds an "InsStatus" structure with UPDATE_TIME 123456 and up to two plates. Element k has x =
// 10 k, y = -10 k and tPark = 0.01 k. Plate 1's types are always 6, while plate 2's come from
// e.type2 and plate 2 also gets fibreName and retractor items.
void WriteEgret(const std::string &path, const EgretFile &e)
{
    CaskIdType top = 0;
    StatusType s = 0;
    CaskCreate("InsStatus", 0, nullptr, &top, &s);
    PutInt(top, "UPDATE_TIME", 123456);
    for (int p = 1; p <= 2; ++p) {
        if (p == 1 && !e.withPlate1) continue;
        CaskIdType plate = NewStruct(top, p == 1 ? "Plate1_Data" : "Plate2_Data");
        std::vector<int32_t> x(265), y(265);
        std::vector<double> t(265);
        for (int k = 0; k < 265; ++k) {
            x[k] = 10 * k;
            y[k] = -10 * k;
            t[k] = 0.01 * k;
        }
        PutArray(plate, "xPiv", CASK_INT, x);
        PutArray(plate, "yPiv", CASK_INT, y);
        PutArray(plate, "xPark", CASK_INT, x);
        PutArray(plate, "yPark", CASK_INT, y);
        PutArray(plate, "tPark", CASK_DOUBLE, t);
        if (p == 1) {
            // Only the first plate1InUseCount flags are written, so a count of 264 gives a
            // one-element-short array.
            std::vector<uint16_t> in(e.inUse1.begin(), e.inUse1.begin() + e.plate1InUseCount);
            PutArray(plate, "inUse", CASK_USHORT, in);
            PutArray(plate, "type", CASK_INT, std::vector<int32_t>(265, 6));
        } else {
            PutArray(plate, "inUse", CASK_USHORT, e.inUse2);
            if (e.typeAsDouble)
                PutArray(plate, "type", CASK_DOUBLE, std::vector<double>(e.type2.begin(),
                                                                           e.type2.end()));
            else
                PutArray(plate, "type", CASK_INT, e.type2);
            PutArray(plate, "fibreName", CASK_CHAR, std::vector<char>(265 * 4, 'a'));
            PutInt(plate, "retractor", 5);
        }
        FreeId(plate);
    }
    Write(top, path);
}

TEST_F(GantryCons, EgretStatusFileIsConverted)
{
    EgretFile e;
    // Fibres 10 to 17 get type code 8, eight in all. The count matters: with three such fibres the
    // code stays 8.
    for (int k = 10; k <= 17; ++k) e.type2[k] = 8;  // eight Quill fibres
    e.type2[20] = 4;                                // IFU sky, out of use on plate 1
    e.inUse1[20] = 0;
    e.type2[21] = 5;                                // Lantern sky, out of use on plate 1
    e.inUse1[21] = 0;
    e.type2[22] = 5;                                // Lantern sky, out of use on plate 2
    e.inUse2[22] = 0;
    e.inUse1[23] = 0;                               // Nettle, out of use on plate 1
    e.type2[30] = 0;
    e.type2[31] = 42;
    e.type2[264] = 6;
    // The file sits in config, next to the bin directory that is given as the search directory. It
    // is found through the relative name ../config.
    WriteEgret(dir + "/config/ploverInsStatus.cask", e);
    fs::create_directories(dir + "/bin");

    GantryCollisionChecksType r = Routines();
    r.AccessCons = AccessConsEgret;
    r.WhichSpec = WhichSpecEgret;
    r.ReleaseCons = EgretReleaseCons;
    InstrumentPtr egret = Make("Egret", &calls, r);
    // The test runs once with a trailing "/" and once without. Both must give the same reported
    // path, with no doubled separator.
    for (std::string over : {dir + "/bin", dir + "/bin/"}) {
        CaskIdType cons = 0;
        StatusType status = 0;
        GantryConsAccess(egret.get(), over.c_str(), nullptr, RecordPath, &reported, &cons,
                         &status);
        ASSERT_EQ(status, 0) << over;
        EXPECT_EQ(reported, dir + "/bin/../config/ploverInsStatus.cask");
        // The converted top level keeps only UPDATE_TIME and a single plate, field0. fibreName,
        // retractor and the plate-1 items are not among field0's components.
        EXPECT_EQ(Components(cons), (std::vector<std::string>{"UPDATE_TIME", "field0"}));
        CaskIdType f0 = Field(cons, 0);
        EXPECT_EQ(Components(f0), (std::vector<std::string>{"xPiv", "yPiv", "xPark", "yPark",
                                                            "tPark", "inUse", "type",
                                                            "UPDATE_TIME"}));
        std::vector<double> x = Values(f0, "xPiv"), in = Values(f0, "inUse"),
                            type = Values(f0, "type"), t = Values(f0, "tPark");
        // The 265 file elements become 264 pivots, with file element 0 dropped.
        ASSERT_EQ(x.size(), 264u);
        ASSERT_EQ(type.size(), 264u);
        EXPECT_EQ(x[0], 10);  // element k of the file is fibre k + 1 here
        EXPECT_EQ(x[263], 2640);
        EXPECT_DOUBLE_EQ(t[263], 2.64);
        // With pivot p being file element p, in use follows plate 1's flag: fibres 20 and 23 are
        // out. The exception is Lantern sky, which takes plate 2's flag, so fibre 21 stays in use
        // and fibre 22 is out.
        EXPECT_EQ(in[19], 0);  // fibre 20
        EXPECT_EQ(in[20], 1);  // fibre 21: Lantern sky keeps plate 2's flag
        EXPECT_EQ(in[21], 0);  // fibre 22
        EXPECT_EQ(in[22], 0);  // fibre 23
        EXPECT_EQ(in[23], 1);
        // Quill fibres get codes from their position among the Quill fibres. Fibre 13 becomes 87
        // and fibre 17 becomes 88, while fibre 14 keeps code 8.
        EXPECT_EQ(type[12], 87);  // fibre 13, the 4th Quill
        EXPECT_EQ(type[16], 88);  // fibre 17, the 8th
        EXPECT_EQ(type[13], 8);
        EXPECT_EQ(Values(f0, "UPDATE_TIME"), (std::vector<double>{123456}));
        FreeId(f0);

        struct {
            unsigned pivot, spec;
            const char *name;
        } specs[] = {{1, 3, "NETTLE"},  {10, 4, "QUILL"},   {13, 7, "QUILL_7"},
                     {17, 8, "QUILL_8"}, {20, 2, "IFU_SKY"}, {21, 5, "LANTERN"},
                     {30, 9, "Unused"},  {264, 0, "GUIDE"}};
        // Each pivot's spectrograph number and name are looked up from the converted type codes.
        // Type 2 gives 3 NETTLE, type 4 gives 2 IFU_SKY, type 0 gives 9 Unused and type 6 gives 0
        // GUIDE.
        for (auto &c : specs) {
            unsigned spec = 99;
            const char *name = nullptr;
            GantryConWhichSpec(egret.get(), cons, 0, c.pivot, &spec, &name, &status);
            EXPECT_EQ(status, 0);
            EXPECT_EQ(spec, c.spec) << c.pivot;
            EXPECT_STREQ(name, c.name) << c.pivot;
        }
        unsigned spec = 0;
        const char *name = nullptr;
        // CaptureStdout is a gtest internal facility. The message for an unknown type code is
        // printed to standard output, not sent as a report.
        testing::internal::CaptureStdout();
        GantryConWhichSpec(egret.get(), cons, 0, 31, &spec, &name, &status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Unknown fibre type, 42\n");
        EXPECT_EQ(spec, 10u);
        EXPECT_STREQ(name, "Unknown");
        // Pivots are numbered 1 to 264, so 0 and 265 fall outside the converted arrays.
        for (unsigned pivot : {0u, 265u}) {
            status = 0;
            GantryConWhichSpec(egret.get(), cons, 0, pivot, &spec, &name, &status);
            EXPECT_EQ(status, CASK__INDEXERR) << pivot;
        }
        status = 0;
        // The conversion produced only field0, so plate 1 is not found.
        GantryConWhichSpec(egret.get(), cons, 1, 1, &spec, &name, &status);
        EXPECT_EQ(status, CASK__NOITEM);  // one plate only
        status = 0;
        GantryConFree(cons, &status);
    }
    ExpectNothingLeft();
}

TEST_F(GantryCons, EgretWithThreeQuillFibresKeepsTheirCode)
{
    EgretFile e;
    for (int k = 100; k <= 102; ++k) e.type2[k] = 8;
    WriteEgret(dir + "/config/ploverInsStatus.cask", e);
    fs::create_directories(dir + "/bin");
    CaskIdType cons = 0;
    StatusType status = 0;
    // The directory is passed as the fallback here, with a null user directory, so the search
    // finds the status file through the fallback.
    Open(AccessConsEgret, nullptr, (dir + "/bin").c_str(), &cons, &status);
    ASSERT_EQ(status, 0);
    CaskIdType f0 = Field(cons, 0);
    std::vector<double> type = Values(f0, "type");
    // With three Quill fibres all three keep code 8 and none is renumbered to 87.
    EXPECT_EQ(std::count(type.begin(), type.end(), 8), 3);
    EXPECT_EQ(std::count(type.begin(), type.end(), 87), 0);
    FreeId(f0);
    GantryConFree(cons, &status);
    ExpectNothingLeft();
}

TEST_F(GantryCons, MalformedEgretFileIsRefused)
{
    fs::create_directories(dir + "/bin");
    const std::string path = dir + "/config/ploverInsStatus.cask";
    struct {
        const char *what;
        EgretFile file;
        StatusType status;
        const char *report;
    } cases[] = {
        {"short plate 1 flags", [] { EgretFile e; e.plate1InUseCount = 264; return e; }(),
         CASK__INVSTRUCTURE,
         "\"inUse\" of \"Plate1_Data\" is not a one-dimensional array of 265 elements"},
        {"floating type codes", [] { EgretFile e; e.typeAsDouble = true; return e; }(),
         CASK__TYPE, "\"type\" of \"Plate2_Data\" is not of an integer type"},
        {"no plate 1", [] { EgretFile e; e.withPlate1 = false; return e; }(), CASK__NOITEM,
         "no \"Plate1_Data\""},
    };
    // Every case overwrites the same file. Each must fail with its own status, set cons to 0 and
    // leave exactly one report containing the expected text.
    for (auto &c : cases) {
        WriteEgret(path, c.file);
        Reports.clear();
        // cons is preset to 3 to show that each failed open writes 0 to it.
        CaskIdType cons = 3;
        StatusType status = 0;
        Open(AccessConsEgret, (dir + "/bin").c_str(), nullptr, &cons, &status);
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(cons, 0) << c.what;
        ASSERT_EQ(Reports.size(), 1u) << c.what;
        EXPECT_NE(Reports[0].find(c.report), std::string::npos) << Reports[0];
    }

    // No file anywhere: only the given directories are named.
    Reports.clear();
    CaskIdType cons = 0;
    StatusType status = 0;
    // Without the file the report names the relative file name and lists only the given directory,
    // with no built-in directory.
    Open(AccessConsEgret, (dir + "/none").c_str(), nullptr, &cons, &status);
    EXPECT_EQ(status, CASK__FOPEN);
    EXPECT_EQ(Reports, (std::vector<std::string>{
                           "Failed to open Osprey instrument status file "
                           "\"../config/ploverInsStatus.cask\"",
                           "   Tried looking in \"" + dir + "/none\""}));
    ExpectNothingLeft();
}

// ---------------------------------------------------------------------------
// Pivot-type rules.

TEST_F(GantryCons, PivotTypeRulesAtTheirBoundaries)
{
    using Rule = decltype(GantryCollisionChecksType::WhichSpec);
    // Each case pairs a rule with a pivot on one side of a boundary. For WhichSpec400, for
    // example, pivots 10 and 11 fall on either side of a change from Spect 2 to Spect 1, and
    // pivots 100 and 400 are guides. Constants 0 is passed, so these rules decide from the pivot
    // number alone.
    struct {
        Rule rule;
        unsigned pivot, spec;
        const char *name;
    } cases[] = {
        {WhichSpec400, 1, 2, "Spect 2"},   {WhichSpec400, 10, 2, "Spect 2"},
        {WhichSpec400, 11, 1, "Spect 1"},  {WhichSpec400, 20, 1, "Spect 1"},
        {WhichSpec400, 21, 2, "Spect 2"},  {WhichSpec400, 90, 2, "Spect 2"},
        {WhichSpec400, 91, 1, "Spect 1"},  {WhichSpec400, 99, 1, "Spect 1"},
        {WhichSpec400, 100, 0, "Guide"},   {WhichSpec400, 101, 2, "Spect 2"},
        {WhichSpec400, 111, 1, "Spect 1"}, {WhichSpec400, 400, 0, "Guide"},
        {WhichSpec404, 1, 2, "Spect 2"},   {WhichSpec404, 10, 2, "Spect 2"},
        {WhichSpec404, 11, 1, "Spect 1"},  {WhichSpec404, 100, 1, "Spect 1"},
        {WhichSpec404, 101, 0, "Guide"},   {WhichSpec404, 102, 2, "Spect 2"},
        {WhichSpec404, 112, 1, "Spect 1"}, {WhichSpec404, 202, 0, "Guide"},
        {WhichSpec404, 303, 0, "Guide"},   {WhichSpec404, 404, 0, "Guide"},
        {WhichSpecPetrel, 49, 1, "Petrel"}, {WhichSpecPetrel, 50, 0, "Guide"},
        {WhichSpecPetrel, 51, 1, "Petrel"}, {WhichSpecPetrel, 400, 0, "Guide"},
        {WhichSpecPetrel, 450, 1, "Petrel"}, {WhichSpecPetrel, 0, 1, "Petrel"},
        {WhichSpecMerlin, 27, 1, "Merlin"}, {WhichSpecMerlin, 28, 0, "GUIDE"},
        {WhichSpecMerlin, 70, 0, "GUIDE"},  {WhichSpecMerlin, 105, 0, "GUIDE"},
        {WhichSpecMerlin, 147, 0, "GUIDE"}, {WhichSpecMerlin, 148, 1, "Merlin"},
    };
    for (auto &c : cases) {
        GantryCollisionChecksType r = Routines();
        r.WhichSpec = c.rule;
        // A new instrument is made for each case, with only WhichSpec replaced, so no case is
        // affected by an earlier one.
        InstrumentPtr inst = Make("Test", &calls, r);
        unsigned spec = 99;
        const char *name = nullptr;
        StatusType status = 0;
        GantryConWhichSpec(inst.get(), 0, 0, c.pivot, &spec, &name, &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(spec, c.spec) << c.pivot;
        EXPECT_STREQ(name, c.name) << c.pivot;
    }
}

// ---------------------------------------------------------------------------
// Egret lookup cache.

// A one-plate Egret constants structure built in memory whose every pivot
// has the given type code on plate 0 and code + 1 on plate 1.
CaskIdType EgretConstants(int32_t code)
{
    // Each plate holds only a 10-element "type" array: code on field0 and code + 1 on field1. The
    // identifier is returned undeleted, and the caller must free or delete it.
    CaskIdType top = 0;
    StatusType s = 0;
    CaskCreate("cons", 0, nullptr, &top, &s);
    for (int f = 0; f < 2; ++f) {
        CaskIdType plate = NewStruct(top, f ? "field1" : "field0");
        PutArray(plate, "type", CASK_INT, std::vector<int32_t>(10, code + f));
        FreeId(plate);
    }
    return top;
}

TEST_F(GantryCons, EgretCacheNeverServesReleasedConstants)
{
    // ReleaseCons is not set on this instrument's routines, so the release routine is called by
    // hand at the end of the test.
    GantryCollisionChecksType r = Routines();
    r.WhichSpec = WhichSpecEgret;
    InstrumentPtr egret = Make("Egret", &calls, r);
    // Always asks about pivot 5. spec starts at 99, so a call that fails without writing shows up
    // as 99.
    auto which = [&](CaskIdType cons, unsigned field, StatusType *status) {
        unsigned spec = 99;
        const char *name = nullptr;
        GantryConWhichSpec(egret.get(), cons, field, 5, &spec, &name, status);
        return spec;
    };
    StatusType status = 0;
    CaskIdType a = EgretConstants(2);  // Nettle; IFU (code 3) on plate 1
    // Code 2 on plate 0 gives 3 and code 3 on plate 1 gives 1. Asking for plate 0 again after
    // plate 1 gives 3 again, so a lookup for one plate does not replace the answer for the other.
    EXPECT_EQ(which(a, 0, &status), 3u);
    EXPECT_EQ(which(a, 1, &status), 1u);
    EXPECT_EQ(which(a, 0, &status), 3u);
    GantryConFree(a, &status);

    // New constants may reuse the identifier: they are read afresh.
    CaskIdType b = EgretConstants(5);  // Lantern sky
    // b may carry the same identifier as the freed a. The answer, 5 from code 5, shows the types
    // were read from b and not from a's earlier answers.
    EXPECT_EQ(which(b, 0, &status), 5u);
    EXPECT_EQ(status, 0);

    // Constants deleted behind the layer's back: a clear status, no read.
    StatusType s = 0;
    // Deleting b's contents without GantryConFree leaves its identifier live. The lookup must then
    // fail with CASK__BADID and leave spec unchanged.
    CaskDelete(b, &s);
    EXPECT_EQ(which(b, 0, &status), 99u);
    EXPECT_EQ(status, CASK__BADID);
    FreeId(b);
    // The release routine is called directly with a null instrument before the live counts are
    // compared.
    EgretReleaseCons(nullptr, 0);
    ExpectNothingLeft();
}

}  // namespace
