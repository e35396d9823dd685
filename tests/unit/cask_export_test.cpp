// sizes, export, import, access in place, round trips.
#include "cask_test_util.h"

#include <algorithm>
#include <cstring>

namespace {

// Fixture that adds nothing to CaskTest.
class CaskExportT : public CaskTest {};

// Reads the 32-bit word at index w of an export image in host byte order, from byte offset 4 × w.
uint32_t Word(const std::vector<uint8_t> &b, size_t w)
{
    uint32_t x;
    memcpy(&x, b.data() + 4 * w, 4);
    return x;
}

// Creates an item under parent, with a parent of 0 used below for each tree's top; the extra text
// is stored by its strlen length, without the terminating NUL.
CaskIdType Make(CaskIdType parent, const char *name, CaskCodeType code, int nd = 0,
                const uint32_t *dims = nullptr, const char *extra = nullptr)
{
    StatusType s = 0;
    CaskIdType id = 0;
    CaskNew(parent, name, extra ? int32_t(strlen(extra)) : 0, extra, code, nd, dims, &id, &s);
    EXPECT_EQ(s, 0) << name;
    return id;
}

template <class T>
void PutAll(CaskIdType id, const std::vector<T> &v)
{
    StatusType s = 0;
    CaskPut(id, v.size() * sizeof(T), 0, v.data(), &s);
    EXPECT_EQ(s, 0);
}

// A tree with every type code, structure arrays, extra data and an
// undefined item.
CaskIdType BuildTree()
{
    CaskIdType top = Make(0, "Tree", CASK_STRUCT, 0, nullptr, "top extra");
    std::vector<CaskIdType> ids;
    uint32_t five = 5, three = 3, two = 2, d2[2] = {2, 3};
    ids.push_back(Make(top, "c", CASK_CHAR, 1, &five, "x"));
    PutAll<char>(ids.back(), {'h', 'e', 'l', 'l', 'o'});
    ids.push_back(Make(top, "ub", CASK_UBYTE));
    PutAll<uint8_t>(ids.back(), {200});
    ids.push_back(Make(top, "b", CASK_BYTE, 1, &three));
    PutAll<int8_t>(ids.back(), {-1, 0, 127});
    ids.push_back(Make(top, "us", CASK_USHORT));
    PutAll<uint16_t>(ids.back(), {65535});
    ids.push_back(Make(top, "s", CASK_SHORT, 1, &two));
    PutAll<int16_t>(ids.back(), {-2, 300});
    ids.push_back(Make(top, "ui", CASK_UINT));
    PutAll<uint32_t>(ids.back(), {4000000000u});
    ids.push_back(Make(top, "i", CASK_INT, 2, d2));
    PutAll<int32_t>(ids.back(), {1, -2, 3, -4, 5, -6});
    ids.push_back(Make(top, "f", CASK_FLOAT));
    PutAll<float>(ids.back(), {1.5f});
    ids.push_back(Make(top, "d", CASK_DOUBLE, 1, &three));
    PutAll<double>(ids.back(), {0.1, -2.5, 1e300});
    ids.push_back(Make(top, "i64", CASK_I64));
    PutAll<int64_t>(ids.back(), {-5000000000LL});
    ids.push_back(Make(top, "u64", CASK_UI64, 1, &two));
    PutAll<uint64_t>(ids.back(), {(1ull << 63) + 1, 7});
    ids.push_back(Make(top, "undef", CASK_INT, 1, &two));
    // Cells of arr are addressed below by one linear index from 1 to 6; only even cells get a y,
    // so the cells differ in shape.
    CaskIdType arr = Make(top, "arr", CASK_STRUCT, 2, d2, "elem");
    StatusType s = 0;
    for (uint32_t k = 1; k <= 6; k++) {
        CaskIdType e = 0;
        CaskCell(arr, 1, &k, &e, &s);
        CaskIdType x = Make(e, "x", CASK_DOUBLE);
        PutAll<double>(x, {k * 1.25});
        if (k % 2 == 0) {
            CaskIdType y = Make(e, "y", CASK_SHORT);
            PutAll<int16_t>(y, {int16_t(k)});
            ids.push_back(y);
        }
        ids.push_back(x);
        ids.push_back(e);
    }
    ids.push_back(arr);
    CaskIdType sub = Make(top, "sub", CASK_STRUCT);
    std::string full(128, 'q');
    // 128 bytes, the largest extra the data tests accept.
    CaskPutExtra(sub, 128, full.data(), &s);
    ids.push_back(Make(sub, "empty", CASK_STRUCT));
    ids.push_back(sub);
    EXPECT_EQ(s, 0);
    // Every identifier except top is released; the items stay in the tree and are reached through
    // top.
    for (CaskIdType id : ids) CaskFreeId(id, &s);
    return top;
}

TEST_F(CaskExportT, EmptyStructureIs40Bytes)
{
    StatusType s = 0;
    CaskIdType top = 0;
    CaskCreate("e", 0, nullptr, &top, &s);
    uint64_t n = 0;
    CaskSize(top, &n, &s);
    // An empty top-level structure exports to 40 bytes: a 16-byte header of four words and a
    // 6-word record (5 + 0 + 1, in the counting used in the next test).
    EXPECT_EQ(n, 40u);
    std::vector<uint8_t> b = CaskExportBytes(top);
    ASSERT_EQ(b.size(), 40u);
    // Word 0 depends on the host byte order: all ones on little-endian hosts and zero otherwise.
    // Words 1 and 3 both hold the total length of 40.
    EXPECT_EQ(Word(b, 0), Cask__LittleEndian() ? 0xFFFFFFFFu : 0u);
    EXPECT_EQ(Word(b, 1), 40u);
    EXPECT_EQ(Word(b, 2), 100u);
    EXPECT_EQ(Word(b, 3), 40u);
    EXPECT_EQ(b[16], 0);
    // One byte too short.
    std::vector<uint8_t> small(39);
    // Export needs room for the whole image, so 39 bytes gives CASK__TOOLONG.
    CaskExport(top, 39, small.data(), &s);
    EXPECT_EQ(s, CASK__TOOLONG);
    Drop(top);
}

TEST_F(CaskExportT, ScalarDoubleTakesTwelveBytesAtEvenWord)
{
    StatusType s = 0;
    CaskIdType top = Make(0, "t", CASK_STRUCT);
    CaskIdType d = Make(top, "d", CASK_DOUBLE);
    PutAll<double>(d, {3.5});
    std::vector<uint8_t> b = CaskExportBytes(top);
    // Records: top 5 + 1 + 1 = 7 words, double 6 + 0 + 1 = 7 words.
    ASSERT_EQ(b.size(), 16u + 4 * 14 + 12);
    // The 4 header words plus top's 7 record words put the double's record at word 11; word 5 of
    // that record holds the data position in words.
    uint32_t dp = Word(b, 4 + 7 + 5);
    EXPECT_EQ(dp % 2, 0u);
    EXPECT_EQ(dp, 18u);  // words 4..17 are records: 18 is even, pad after
    double v;
    memcpy(&v, b.data() + 4 * dp, 8);
    EXPECT_EQ(v, 3.5);
    // The 12 data bytes are the 8-byte value followed by a zero pad word.
    EXPECT_EQ(Word(b, dp + 2), 0u);
    // With one more odd-sized record the pad word comes first.
    CaskIdType c = Make(top, "c", CASK_CHAR);
    PutAll<char>(c, {'z'});
    Free(c);
    std::vector<uint8_t> b2 = CaskExportBytes(top);
    // top now has two children, so its record is 8 words and the double's record starts at word
    // 12; its data position must still be even.
    uint32_t dp2 = Word(b2, 4 + 8 + 5);
    EXPECT_EQ(dp2 % 2, 0u);
    EXPECT_EQ(s, 0);
    Free(d);
    Drop(top);
}

TEST_F(CaskExportT, UndefinedStaysUndefined)
{
    StatusType s = 0;
    CaskIdType top = Make(0, "t", CASK_STRUCT);
    uint32_t four = 4;
    CaskIdType u = Make(top, "u", CASK_INT, 1, &four);
    std::vector<uint8_t> b = CaskExportBytes(top);
    // An undefined item's data position is 0 and no data follows its record, so the image is 7
    // words for top plus 8 for u.
    EXPECT_EQ(Word(b, 4 + 7 + 5), 0u);
    EXPECT_EQ(b.size(), 16u + 4 * (7 + 8));
    CaskIdType im = 0;
    CaskImportBuffer(b.data(), b.size(), &im, &s);
    ASSERT_EQ(s, 0);
    CaskIdType iu = 0;
    CaskFind(im, "u", &iu, &s);
    EXPECT_EQ(CaskIsDefined(iu, &s), 0);
    // Export with room for undefined data: then writable in place.
    uint64_t n = 0;
    // The defined-size variant also counts room for undefined data, here 4 ints × 4 = 16 bytes.
    CaskSizeDefined(top, &n, &s);
    EXPECT_EQ(n, b.size() + 16);
    std::vector<uint8_t> bd = CaskExportBytes(top, true);
    ASSERT_EQ(bd.size(), n);
    // With that room the data position is set, so in-place access sees u as defined and accepts
    // writes into the buffer.
    EXPECT_NE(Word(bd, 4 + 7 + 5), 0u);
    CaskIdType acc = 0, au = 0;
    CaskAccessBuffer(bd.data(), bd.size(), &acc, &s);
    CaskFind(acc, "u", &au, &s);
    EXPECT_EQ(CaskIsDefined(au, &s), 1);
    int32_t in[4] = {1, 2, 3, 4}, out[4] = {};
    CaskPut(au, sizeof in, 0, in, &s);
    CaskGet(au, sizeof out, 0, out, nullptr, &s);
    EXPECT_EQ(memcmp(in, out, sizeof in), 0);
    EXPECT_EQ(s, 0);
    // An undefined external item has no room for data.
    CaskIdType eu = 0;
    std::vector<uint8_t> b3 = b;
    CaskIdType acc3 = 0;
    CaskAccessBuffer(b3.data(), b3.size(), &acc3, &s);
    CaskFind(acc3, "u", &eu, &s);
    // The plain export has no room for u's data, so put and pointer on the accessed item fail with
    // CASK__EXTERN.
    CaskPut(eu, sizeof in, 0, in, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    void *p = nullptr;
    CaskPointer(eu, &p, nullptr, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    for (CaskIdType x : {iu, au, acc, eu, acc3}) Free(x);
    Free(u);
    Drop(im);
    Drop(top);
}

TEST_F(CaskExportT, RoundTripIsByteIdentical)
{
    StatusType s = 0;
    CaskIdType top = BuildTree();
    std::vector<uint8_t> a = CaskExportBytes(top);
    CaskIdType im = 0;
    CaskImportBuffer(a.data(), a.size(), &im, &s);
    ASSERT_EQ(s, 0);
    std::vector<uint8_t> b = CaskExportBytes(im);
    // Exporting the imported tree must reproduce the original export byte for byte.
    EXPECT_EQ(a, b);
    // Through access in place too, and of the copy of an external item.
    std::vector<uint8_t> c = a;
    CaskIdType acc = 0;
    CaskAccessBuffer(c.data(), c.size(), &acc, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(CaskExportBytes(acc), a);
    CaskIdType cp = 0;
    CaskCopy(acc, &cp, &s);
    // A copy of an externally accessed tree exports the same image as its source.
    EXPECT_EQ(CaskExportBytes(cp), a);
    // A sub-item of an accessed buffer exports like the same internal one.
    CaskIdType esub = 0, isub = 0;
    CaskFind(acc, "arr", &esub, &s);
    CaskFind(top, "arr", &isub, &s);
    // The sub-item's export and size are checked against the same sub-item of the internal tree.
    EXPECT_EQ(CaskExportBytes(esub), CaskExportBytes(isub));
    uint64_t n1 = 0, n2 = 0;
    CaskSize(esub, &n1, &s);
    CaskSize(isub, &n2, &s);
    EXPECT_EQ(n1, n2);
    EXPECT_EQ(s, 0);
    for (CaskIdType x : {esub, isub, acc}) Free(x);
    Drop(cp);
    Drop(im);
    Drop(top);
}

TEST_F(CaskExportT, AccessOperations)
{
    StatusType s = 0;
    CaskIdType top = BuildTree();
    std::vector<uint8_t> a = CaskExportBytes(top);
    // The tree is dropped before access, so acc depends only on vector a, which must outlive it.
    Drop(top);
    CaskIdType acc = 0;
    CaskAccessBuffer(a.data(), a.size(), &acc, &s);
    ASSERT_EQ(s, 0);
    int ext = 0;
    CaskIsExternal(acc, &ext, &s);
    EXPECT_EQ(ext, 1);
    void *addr = nullptr;
    CaskExternInfo(acc, &addr, &s);
    // The external address is the start of the buffer passed to CaskAccessBuffer.
    EXPECT_EQ(addr, a.data());
    // Navigation and data.
    CaskIdType d = 0, i = 0, arr = 0, el = 0, y = 0;
    CaskFind(acc, "d", &d, &s);
    double dv[3];
    CaskGet(d, sizeof dv, 0, dv, nullptr, &s);
    EXPECT_EQ(dv[2], 1e300);
    // Children count from 1 in creation order (c, ub, b, us, s, ui, i), so index 7 is i.
    CaskIndex(acc, 7, &i, &s);
    char name[16];
    CaskCodeType code = 0;
    int32_t nd = 0;
    uint32_t dims[7];
    CaskInfo(i, name, &code, &nd, dims, &s);
    EXPECT_STREQ(name, "i");
    EXPECT_EQ(code, CASK_INT);
    EXPECT_EQ(nd, 2);
    EXPECT_EQ(dims[1], 3u);
    CaskFind(acc, "arr", &arr, &s);
    uint32_t ix[2] = {2, 3};
    // Index (2, 3) is the last cell of the 2 × 3 array, linear cell 6, to which BuildTree gave y =
    // 6.
    CaskCell(arr, 2, ix, &el, &s);
    CaskFind(el, "y", &y, &s);
    int16_t yv = 0;
    CaskGet(y, 2, 0, &yv, nullptr, &s);
    EXPECT_EQ(yv, 6);
    // Writes go into the buffer.
    double nv = -8.0;
    // The write at element 1 lands in bytes 8 to 15 of d's data inside buffer a, as the pointer
    // checks below confirm.
    CaskPut(d, 8, 1, &nv, &s);
    void *p = nullptr;
    uint64_t len = 0;
    CaskPointer(d, &p, &len, &s);
    EXPECT_EQ(len, 24u);
    EXPECT_GE(static_cast<uint8_t *>(p), a.data());
    EXPECT_LT(static_cast<uint8_t *>(p), a.data() + a.size());
    double got;
    memcpy(&got, static_cast<uint8_t *>(p) + 8, 8);
    EXPECT_EQ(got, -8.0);
    // Extra information: not longer than what is there.
    char ex[20];
    int32_t n = 0;
    CaskGetExtra(acc, 20, ex, &n, &s);
    // top's extra data is the 9 bytes of "top extra".
    EXPECT_EQ(n, 9);
    CaskPutExtra(acc, 3, "abc", &s);
    CaskGetExtra(acc, 20, ex, &n, &s);
    EXPECT_EQ(n, 3);
    // After the extra shrinks to 3 bytes, 9 bytes no longer fit, because extra data in an accessed
    // buffer can't grow past its current length.
    CaskPutExtra(acc, 9, "123456789", &s);
    EXPECT_EQ(s, CASK__EXTRA);
    s = 0;
    // Renaming works in place, and the new name is found afterwards.
    CaskRename(i, "newname", &s);
    CaskIdType again = 0;
    CaskFind(acc, "newname", &again, &s);
    EXPECT_EQ(s, 0);
    // Operations that change the tree are refused.
    CaskIdType x = 0;
    s = 0;
    CaskNew(acc, "n", 0, nullptr, CASK_INT, 0, nullptr, &x, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    CaskDelete(d, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    CaskExtract(d, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    uint32_t one = 1;
    CaskResize(d, 1, &one, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    CaskIdType t = 0;
    CaskCreate("t", 0, nullptr, &t, &s);
    CaskInsert(acc, t, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    CaskInsertCell(arr, 1, &one, t, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    // ExternInfo on an internal tree is refused with the same status.
    CaskExternInfo(t, &addr, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    Drop(t);
    // Ending access invalidates every identifier into the buffer.
    CaskAccessEnd(acc, &s);
    EXPECT_EQ(s, 0);
    for (CaskIdType z : {acc, d, i, arr, el, y, again}) {
        StatusType t2 = 0;
        CaskInfo(z, nullptr, nullptr, nullptr, nullptr, &t2);
        EXPECT_EQ(t2, CASK__BADID);
        // Each identifier is still released after it has become invalid.
        Free(z);
    }
}

TEST_F(CaskExportT, ForeignByteOrderAccessAndImport)
{
    // Build an export in the other byte order by hand from a local one.
    StatusType s = 0;
    CaskIdType top = Make(0, "t", CASK_STRUCT, 0, nullptr, "xy");
    uint32_t three = 3;
    CaskIdType i = Make(top, "i", CASK_INT, 1, &three);
    PutAll<int32_t>(i, {1, -2, 70000});
    CaskIdType d = Make(top, "d", CASK_DOUBLE);
    PutAll<double>(d, {0.75});
    std::vector<uint8_t> loc = CaskExportBytes(top);
    std::vector<uint8_t> f = loc;
    // sw32 reverses one 32-bit word of f and sw16 swaps the two bytes of a 16-bit field at a byte
    // offset; together they turn the local image into the other byte order field by field.
    auto sw32 = [&](size_t w) {
        uint32_t x;
        memcpy(&x, f.data() + 4 * w, 4);
        x = __builtin_bswap32(x);
        memcpy(f.data() + 4 * w, &x, 4);
    };
    auto sw16 = [&](size_t byte) { std::swap(f[byte], f[byte + 1]); };
    // Header words 1 to 3 are swapped, and word 0 is set to the other byte order's marker.
    for (size_t w = 1; w <= 3; w++) sw32(w);
    f[0] = f[1] = f[2] = f[3] = uint8_t(Cask__LittleEndian() ? 0 : 0xFF);
    // top: 5 + 2 + 1 words at 4; i at 12: 6 + 1 + 1; d at 20: 6 + 0 + 1.
    sw16(4 * 4 + 2);
    sw32(9);
    sw32(10);
    sw16(4 * 11);
    sw16(4 * 12 + 2);
    sw32(17);
    sw32(18);
    sw16(4 * 19);
    sw16(4 * 20 + 2);
    sw32(25);
    sw16(4 * 26);
    // ip and dp, the data positions of i and d, are read from the local copy because f's words 17
    // and 25 are already swapped.
    uint32_t ip, dp;
    memcpy(&ip, loc.data() + 4 * 17, 4);
    memcpy(&dp, loc.data() + 4 * 25, 4);
    // i's three ints are swapped one word each, while d's 8 bytes are reversed as a single value.
    for (size_t k = 0; k < 3; k++) sw32(ip + k);
    std::reverse(f.begin() + 4 * dp, f.begin() + 4 * dp + 8);
    // Byte 1 of the first word of the i and d records is overwritten with a format derived from
    // the local one, which marks that data as foreign.
    f[4 * 12 + 1] = uint8_t(1 - Cask__LocalFormat(CASK_INT));
    f[4 * 20 + 1] = uint8_t(2 - Cask__LocalFormat(CASK_DOUBLE));
    // Import: the values come back, converted on first access.
    CaskIdType im = 0, ii = 0;
    CaskImportBuffer(f.data(), f.size(), &im, &s);
    ASSERT_EQ(s, 0);
    CaskFind(im, "i", &ii, &s);
    int32_t iv[3];
    // Import keeps the foreign data and converts it on the first get.
    CaskGet(ii, sizeof iv, 0, iv, nullptr, &s);
    EXPECT_EQ(iv[2], 70000);
    EXPECT_EQ(iv[1], -2);
    // Access: records swapped in place, word 0 now local.
    std::vector<uint8_t> g = f;
    CaskIdType acc = 0, ad = 0;
    CaskAccessBuffer(g.data(), g.size(), &acc, &s);
    ASSERT_EQ(s, 0);
    // Access converts the records in place in g, so word 0 now carries the local marker.
    EXPECT_EQ(Word(g, 0), Cask__LittleEndian() ? 0xFFFFFFFFu : 0u);
    CaskFind(acc, "d", &ad, &s);
    double dv = 0;
    CaskGet(ad, 8, 0, &dv, nullptr, &s);
    EXPECT_EQ(dv, 0.75);
    // Reading d converted its data in place, and its format byte in g is now the local one.
    EXPECT_EQ(g[4 * 20 + 1], Cask__LocalFormat(CASK_DOUBLE));
    char ex[4];
    int32_t n = 0;
    CaskGetExtra(acc, 4, ex, &n, &s);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(s, 0);
    for (CaskIdType x : {ii, acc, ad, i, d}) Free(x);
    Drop(im);
    Drop(top);
}

TEST_F(CaskExportT, ReadFreeInvalidatesIdentifiers)
{
    StatusType s = 0;
    CaskIdType top = BuildTree();
    // The file goes under the test temp directory and is removed at the end.
    std::string path = testing::TempDir() + "cask_readfree.cask";
    CaskWrite(top, path.c_str(), &s);
    ASSERT_EQ(s, 0);
    CaskIdType rd = 0, d = 0, sub = 0;
    CaskRead(path.c_str(), &rd, &s);
    ASSERT_EQ(s, 0);
    // Reading adds one live buffer on top of bufs0.
    EXPECT_EQ(CaskLiveBuffers(), bufs0 + 1);
    CaskFind(rd, "d", &d, &s);
    CaskFind(rd, "sub", &sub, &s);
    // ReadFree through another identifier does nothing.
    CaskReadFree(d, &s);
    EXPECT_EQ(CaskLiveBuffers(), bufs0 + 1);
    // Only the identifier returned by CaskRead releases the buffer.
    CaskReadFree(rd, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(CaskLiveBuffers(), bufs0);
    double v;
    // Once the buffer is released, every identifier into it, whether top or not, fails with
    // CASK__BADID for get, copy and ReadFree alike.
    for (CaskIdType x : {rd, d, sub}) {
        StatusType t = 0;
        CaskGet(x, 8, 0, &v, nullptr, &t);
        EXPECT_EQ(t, CASK__BADID);
        t = 0;
        CaskIdType cp = 0;
        CaskCopy(x, &cp, &t);
        EXPECT_EQ(t, CASK__BADID);
        t = 0;
        CaskReadFree(x, &t);
        EXPECT_EQ(t, CASK__BADID);
    }
    for (CaskIdType x : {rd, d, sub}) Free(x);
    // Releasing every identifier of a read buffer without ReadFree releases
    // the buffer too (nothing could reach it any more).
    CaskRead(path.c_str(), &rd, &s);
    CaskFind(rd, "d", &d, &s);
    // d still reaches the buffer, so freeing rd alone keeps the buffer alive and d stays readable.
    Free(rd);
    EXPECT_EQ(CaskLiveBuffers(), bufs0 + 1);
    CaskGet(d, 8, 0, &v, nullptr, &s);
    EXPECT_EQ(s, 0);
    Free(d);
    // Freeing the last identifier releases the buffer.
    EXPECT_EQ(CaskLiveBuffers(), bufs0);
    Drop(top);
    remove(path.c_str());
}

}  // namespace
