// golden files made by hand from the format rules
// (tests/data/cask/make_golden.py), in both byte orders, and VAX data.
#include "cask_test_util.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

class CaskGolden : public CaskTest {};

// Reads component 'name' of 'parent' as n values of type T.
template <class T>
std::vector<T> Values(CaskIdType parent, const char *name, size_t n, StatusType *s)
{
    std::vector<T> v(n);
    CaskIdType id = 0;
    CaskFind(parent, name, &id, s);
    uint64_t got = 0;
    CaskGet(id, n * sizeof(T), 0, v.data(), &got, s);
    EXPECT_EQ(got, n * sizeof(T)) << name;
    StatusType t = 0;
    CaskFreeId(id, &t);
    return v;
}

void ExpectInfo(CaskIdType parent, const char *name, CaskCodeType code,
                std::vector<uint32_t> dims)
{
    StatusType s = 0;
    CaskIdType id = 0;
    CaskFind(parent, name, &id, &s);
    CaskCodeType c = -1;
    int32_t nd = -1;
    uint32_t d[7] = {};
    CaskInfo(id, nullptr, &c, &nd, d, &s);
    EXPECT_EQ(s, 0) << name;
    EXPECT_EQ(c, code) << name;
    EXPECT_EQ(size_t(nd), dims.size()) << name;
    for (size_t k = 0; k < dims.size(); k++) EXPECT_EQ(d[k], dims[k]) << name;
    CaskFreeId(id, &s);
}

// Every value of the golden tree (make_golden.py, golden_tree()).
void ExpectGoldenValues(CaskIdType top)
{
    StatusType s = 0;
    char name[16];
    CaskInfo(top, name, nullptr, nullptr, nullptr, &s);
    EXPECT_STREQ(name, "Golden");
    char ex[200];
    int32_t n = 0;
    CaskGetExtra(top, sizeof ex, ex, &n, &s);
    EXPECT_EQ(std::string(ex, size_t(n)), "top extra");

    ExpectInfo(top, "text", CASK_CHAR, {5});
    std::vector<char> text = Values<char>(top, "text", 5, &s);
    EXPECT_EQ(std::string(text.begin(), text.end()), "hello");
    EXPECT_EQ(Values<uint8_t>(top, "ub", 1, &s)[0], 200);
    EXPECT_EQ(Values<int8_t>(top, "b", 3, &s), (std::vector<int8_t>{-1, 0, 127}));
    EXPECT_EQ(Values<uint16_t>(top, "us", 1, &s)[0], 65535);
    EXPECT_EQ(Values<int16_t>(top, "s", 2, &s), (std::vector<int16_t>{-2, 300}));
    EXPECT_EQ(Values<uint32_t>(top, "ui", 1, &s)[0], 4000000000u);
    ExpectInfo(top, "i", CASK_INT, {2, 2});
    EXPECT_EQ(Values<int32_t>(top, "i", 4, &s), (std::vector<int32_t>{1, -2, 3, -4}));
    EXPECT_EQ(Values<float>(top, "f", 1, &s)[0], 1.5f);
    EXPECT_EQ(Values<double>(top, "d", 3, &s), (std::vector<double>{0.1, -2.5, 1e300}));
    EXPECT_EQ(Values<int64_t>(top, "i64", 1, &s)[0], -5000000000LL);
    EXPECT_EQ(Values<uint64_t>(top, "u64", 2, &s), (std::vector<uint64_t>{(1ull << 63) + 1, 7}));
    EXPECT_EQ(Values<float>(top, "fl", 3, &s), (std::vector<float>{0.0f, -1.0f, 3.25f}));
    EXPECT_EQ(s, 0);

    CaskIdType und = 0;
    CaskFind(top, "undef", &und, &s);
    EXPECT_EQ(CaskIsDefined(und, &s), 0);
    CaskFreeId(und, &s);

    ExpectInfo(top, "arr", CASK_STRUCT, {2});
    CaskIdType arr = 0;
    CaskFind(top, "arr", &arr, &s);
    for (uint32_t k = 1; k <= 2; k++) {
        CaskIdType e = 0;
        CaskCell(arr, 1, &k, &e, &s);
        CaskInfo(e, name, nullptr, nullptr, nullptr, &s);
        EXPECT_STREQ(name, "arr");
        CaskGetExtra(e, sizeof ex, ex, &n, &s);
        EXPECT_EQ(std::string(ex, size_t(n)), "elem");
        EXPECT_EQ(Values<double>(e, "x", 1, &s)[0], 1.25 * k);
        if (k == 2) {
            EXPECT_EQ(Values<int16_t>(e, "y", 1, &s)[0], 7);
        }
        CaskFreeId(e, &s);
    }
    CaskFreeId(arr, &s);
    CaskIdType sub = 0, empty = 0;
    CaskFind(top, "sub", &sub, &s);
    CaskGetExtra(sub, sizeof ex, ex, &n, &s);
    EXPECT_EQ(n, 128);
    for (int k = 0; k < 128 && k < n; k++) EXPECT_EQ(uint8_t(ex[k]), k);
    CaskFind(sub, "empty", &empty, &s);
    CaskIdType none = 0;
    StatusType t = 0;
    CaskIndex(empty, 1, &none, &t);
    EXPECT_EQ(t, CASK__NOITEM);
    CaskFreeId(empty, &s);
    CaskFreeId(sub, &s);
    EXPECT_EQ(s, 0);
}

TEST_F(CaskGolden, FilesExist)
{
    EXPECT_EQ(CaskReadBytes(CaskDataPath("golden_le.cask")).size(), 1036u);
    EXPECT_EQ(CaskReadBytes(CaskDataPath("golden_be.cask")).size(), 1036u);
}

// The golden file of this machine's byte order: import, values, re-export
// byte for byte.  The other one: import, values, and (once every value has
// been read, so converted to local) re-export equal to this machine's file.
TEST_F(CaskGolden, ImportBothOrders)
{
    std::vector<uint8_t> le = CaskReadBytes(CaskDataPath("golden_le.cask"));
    std::vector<uint8_t> be = CaskReadBytes(CaskDataPath("golden_be.cask"));
    const std::vector<uint8_t> &local = Cask__LittleEndian() ? le : be;
    const std::vector<uint8_t> &foreign = Cask__LittleEndian() ? be : le;
    StatusType s = 0;
    CaskIdType a = 0;
    CaskImportBuffer(local.data(), local.size(), &a, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(CaskExportBytes(a), local);  // untouched
    ExpectGoldenValues(a);
    EXPECT_EQ(CaskExportBytes(a), local);  // after reading
    Drop(a);

    CaskIdType b = 0;
    CaskImportBuffer(foreign.data(), foreign.size(), &b, &s);
    ASSERT_EQ(s, 0);
    // Before any access the data keeps its recorded format: a re-import of
    // that export still gives the same values.
    std::vector<uint8_t> mixed = CaskExportBytes(b);
    CaskIdType b2 = 0;
    CaskImport(mixed.data(), &b2, &s);
    ExpectGoldenValues(b2);
    Drop(b2);
    ExpectGoldenValues(b);
    EXPECT_EQ(CaskExportBytes(b), local);
    Drop(b);
}

TEST_F(CaskGolden, AccessBothOrders)
{
    for (const char *file : {"golden_le.cask", "golden_be.cask"}) {
        std::vector<uint8_t> buf = CaskReadBytes(CaskDataPath(file));
        std::vector<uint8_t> local =
            CaskReadBytes(CaskDataPath(Cask__LittleEndian() ? "golden_le.cask" : "golden_be.cask"));
        StatusType s = 0;
        CaskIdType a = 0;
        CaskAccessBuffer(buf.data(), buf.size(), &a, &s);
        ASSERT_EQ(s, 0) << file;
        uint32_t w0;
        memcpy(&w0, buf.data(), 4);
        EXPECT_EQ(w0, Cask__LittleEndian() ? 0xFFFFFFFFu : 0u) << file;
        ExpectGoldenValues(a);
        // Every item converted: the buffer is now this machine's golden file.
        EXPECT_EQ(buf, local) << file;
        EXPECT_EQ(CaskExportBytes(a), local) << file;
        Free(a);
    }
}

TEST_F(CaskGolden, ReadBothOrders)
{
    for (const char *file : {"golden_le.cask", "golden_be.cask"}) {
        StatusType s = 0;
        CaskIdType a = 0;
        CaskRead(CaskDataPath(file).c_str(), &a, &s);
        ASSERT_EQ(s, 0) << file;
        ExpectGoldenValues(a);
        CaskReadFree(a, &s);
        Free(a);
    }
}

TEST_F(CaskGolden, VaxFormats)
{
    StatusType s = 0;
    CaskIdType v = 0;
    CaskRead(CaskDataPath("vax.cask").c_str(), &v, &s);
    ASSERT_EQ(s, 0);
    // VAX F: 24-bit significands like IEEE single; 1e38 has the largest VAX
    // exponent (255), whose IEEE reading would be an infinity.
    std::vector<float> f = Values<float>(v, "f", 7, &s);
    std::vector<float> fw = {1.0f, -2.5f, 3.140625f, 0.0f, 1e38f, -1e-37f, 0.1f};
    for (size_t k = 0; k < fw.size(); k++) EXPECT_EQ(f[k], fw[k]) << "F " << k;
    // VAX D: 55-bit fractions, the last three bits dropped.
    std::vector<double> d = Values<double>(v, "d", 6, &s);
    std::vector<double> dw = {1.0, -0.1, 123456789.125, 0.0, 1e-30, 1.7e38};
    for (size_t k = 0; k < dw.size(); k++) EXPECT_EQ(d[k], dw[k]) << "D " << k;
    // VAX G: 8.9e307 has the largest VAX exponent (2047).
    std::vector<double> g = Values<double>(v, "g", 7, &s);
    std::vector<double> gw = {1.0, -2.5, 1e300, 1e-300, M_PI, 0.0, 8.9e307};
    for (size_t k = 0; k < gw.size(); k++) EXPECT_EQ(g[k], gw[k]) << "G " << k;
    // All bits set: the most negative finite value.
    EXPECT_EQ(Values<float>(v, "fones", 1, &s)[0], -FLT_MAX);
    EXPECT_EQ(Values<double>(v, "dones", 1, &s)[0], -DBL_MAX);
    EXPECT_EQ(s, 0);
    // Converted once, in place: the format codes are now local.
    CaskIdType fi = 0;
    CaskFind(v, "g", &fi, &s);
    Cask__Ref r;
    ASSERT_TRUE(Cask__Resolve(fi, &r, &s));
    EXPECT_EQ(r.base[4 * r.pos + 1], Cask__LocalFormat(CASK_DOUBLE));
    Free(fi);
    CaskReadFree(v, &s);
    Free(v);
}

TEST_F(CaskGolden, VaxSingleValues)
{
    // Hand-encoded: 1.0 in VAX F is 0x4080 0x0000 (exponent 129, fraction 0).
    const uint8_t one[4] = {0x80, 0x40, 0x00, 0x00};
    EXPECT_EQ(Cask__VaxF(one), 1.0f);
    const uint8_t zero_exp[4] = {0x00, 0x80, 0x12, 0x34};  // sign set, exponent 0
    EXPECT_EQ(Cask__VaxF(zero_exp), 0.0f);
    // -0.5 in VAX D: sign, exponent 128: 0xC000 0 0 0.
    const uint8_t half[8] = {0x00, 0xC0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Cask__VaxD(half), -0.5);
    // 1.0 in VAX G: exponent 1025: 0x4010 0 0 0.
    const uint8_t gone[8] = {0x10, 0x40, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Cask__VaxG(gone), 1.0);
    // An IEEE conversion leaves one-byte types and unknown formats alone.
    uint8_t bytes[2] = {1, 2};
    EXPECT_EQ(Cask__convert(CASK_CHAR, 1, bytes, 2), 1);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(Cask__convert(CASK_INT, 7, bytes, 0), 7);
}

}  // namespace
