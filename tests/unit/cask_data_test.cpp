// data of primitives, packed structure images, lazy conversion.
#include "cask_test_util.h"

#include <cmath>
#include <cstring>

namespace {

// Fixture giving each test a fresh top-level structure. Components made with Comp hang under it
// unless another parent is given, and each test releases its own identifiers.
class CaskData : public CaskTest {
protected:
    CaskIdType top = 0;
    void SetUp() override
    {
        CaskTest::SetUp();
        StatusType s = 0;
        CaskCreate("top", 0, nullptr, &top, &s);
        ASSERT_EQ(s, 0);
    }
    void TearDown() override
    {
        Drop(top);
        CaskTest::TearDown();
    }
    // Creates a component with no extra data; a zero parent means the fixture's top. nd and dims
    // give the shape, 0 and null for a scalar, and the returned identifier is the caller's to
    // free.
    CaskIdType Comp(const char *name, CaskCodeType code, int nd = 0, const uint32_t *dims = nullptr,
                    CaskIdType parent = 0)
    {
        StatusType s = 0;
        CaskIdType id = 0;
        CaskNew(parent ? parent : top, name, 0, nullptr, code, nd, dims, &id, &s);
        EXPECT_EQ(s, 0);
        return id;
    }
};

TEST_F(CaskData, ScalarIntLengthsAndOffsets)
{
    CaskIdType i = Comp("i", CASK_INT);
    StatusType s = 0;
    int32_t v = 42;
    CaskPut(i, 4, 0, &v, &s);
    uint8_t buf[8] = {};
    uint64_t n = 99;
    // n reports the item's 4 bytes, not the 8-byte buffer size.
    CaskGet(i, 8, 0, buf, &n, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 4u);
    int32_t back;
    memcpy(&back, buf, 4);
    EXPECT_EQ(back, 42);
    // Offsets count elements, so offset 1 on a scalar is past its end: no bytes are read and no
    // error is raised.
    CaskGet(i, 8, 1, buf, &n, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 0u);
    Free(i);
}

TEST_F(CaskData, ArrayPutAtOffsetIsCut)
{
    uint32_t five = 5;
    CaskIdType a = Comp("a", CASK_SHORT, 1, &five);
    StatusType s = 0;
    int16_t in[4] = {1, 2, 3, 4};
    // Four shorts at element offset 3 of five: elements 3 and 4 receive 1 and 2, and the other two
    // values are dropped.
    CaskPut(a, sizeof in, 3, in, &s);  // only two elements fit
    int16_t out[5];
    uint64_t n = 0;
    CaskGet(a, sizeof out, 0, out, &n, &s);
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(out[0], 0);  // a new buffer is zero-filled
    EXPECT_EQ(out[3], 1);
    EXPECT_EQ(out[4], 2);
    // Offset 5 equals the element count, so the put writes nothing and reports no error.
    CaskPut(a, 2, 5, in, &s);  // at the end: nothing
    // Two elements starting at offset 2 make 4 bytes.
    CaskGet(a, 4, 2, out, &n, &s);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(s, 0);
    Free(a);
}

TEST_F(CaskData, UndefinedThenPointer)
{
    uint32_t three = 3;
    CaskIdType d = Comp("d", CASK_DOUBLE, 1, &three);
    StatusType s = 0;
    // A new primitive has no data until a put or a pointer request, so a read fails with
    // CASK__UNDEFINED and sets n to 0.
    EXPECT_EQ(CaskIsDefined(d, &s), 0);
    double out[3];
    uint64_t n = 7;
    CaskGet(d, sizeof out, 0, out, &n, &s);
    EXPECT_EQ(s, CASK__UNDEFINED);
    EXPECT_EQ(n, 0u);
    s = 0;
    void *p = nullptr;
    uint64_t len = 0;
    // Asking for the pointer defines the item with a zero-filled buffer of 3 × 8 = 24 bytes;
    // writes through it show up in later gets.
    CaskPointer(d, &p, &len, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(len, 24u);
    EXPECT_EQ(CaskIsDefined(d, &s), 1);
    double *dp = static_cast<double *>(p);
    EXPECT_EQ(dp[0], 0.0);
    dp[1] = 6.5;
    CaskGet(d, sizeof out, 0, out, &n, &s);
    EXPECT_EQ(out[1], 6.5);
    s = 0;
    // Pointer and definedness queries only apply to primitives; a structure gives CASK__NOTPRIM.
    CaskPointer(top, &p, &len, &s);
    EXPECT_EQ(s, CASK__NOTPRIM);
    s = 0;
    CaskIsDefined(top, &s);
    EXPECT_EQ(s, CASK__NOTPRIM);
    Free(d);
}

TEST_F(CaskData, ResizePrimitiveGrowsZeroFilled)
{
    uint32_t four = 4;
    CaskIdType a = Comp("a", CASK_INT, 1, &four);
    StatusType s = 0;
    int32_t in[4] = {1, 2, 3, 4};
    CaskPut(a, sizeof in, 0, in, &s);
    uint32_t two = 2;
    CaskResize(a, 1, &two, &s);  // shrinks: keeps its buffer
    uint32_t dims[2] = {3, 2};
    CaskResize(a, 2, dims, &s);  // grows again: the new part is zero
    int32_t out[6];
    uint64_t n = 0;
    CaskGet(a, sizeof out, 0, out, &n, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 24u);
    // After shrinking to 2 elements and growing to 3 × 2 = 6, only the first two values survive;
    // elements 2 and 3, which held 3 and 4, come back as zero.
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    for (int k = 2; k < 6; k++) EXPECT_EQ(out[k], 0) << k;
    // An undefined item stays undefined through a resize.
    CaskIdType u = Comp("u", CASK_INT);
    CaskResize(u, 1, &four, &s);
    EXPECT_EQ(CaskIsDefined(u, &s), 0);
    EXPECT_EQ(s, 0);
    Free(a);
    Free(u);
}

#pragma pack(push, 4)
// With pack(4), no member is aligned to more than 4 bytes: d sits at offset 4, i at 16, big at 28
// and f at 36, giving a 40-byte record that the structure image must match.
struct Packed {
    char c;
    double d;
    int16_t s;
    int32_t i[2];
    uint8_t u;
    int64_t big;
    float f;
};
#pragma pack(pop)

TEST_F(CaskData, PackedStructureImageMatchesNativeRecord)
{
    CaskIdType st = Comp("st", CASK_STRUCT);
    uint32_t two = 2;
    // Components are created in the same order as Packed's members, so the image lines up with the
    // record field for field.
    CaskIdType ids[] = {Comp("c", CASK_CHAR, 0, nullptr, st), Comp("d", CASK_DOUBLE, 0, nullptr, st),
                        Comp("s", CASK_SHORT, 0, nullptr, st), Comp("i", CASK_INT, 1, &two, st),
                        Comp("u", CASK_UBYTE, 0, nullptr, st), Comp("big", CASK_I64, 0, nullptr, st),
                        Comp("f", CASK_FLOAT, 0, nullptr, st)};
    Packed in{};
    in.c = 'x';
    in.d = -1.25;
    in.s = -7;
    in.i[0] = 100;
    in.i[1] = -200;
    in.u = 250;
    in.big = -5000000000LL;
    in.f = 0.5f;
    StatusType s = 0;
    CaskPut(st, sizeof in, 0, &in, &s);
    EXPECT_EQ(s, 0);
    double d = 0;
    // A primitive child reads back the value that was written through its parent's image.
    CaskGet(ids[1], 8, 0, &d, nullptr, &s);
    EXPECT_EQ(d, -1.25);
    Packed out{};
    uint64_t n = 0;
    CaskGet(st, sizeof out, 0, &out, &n, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, sizeof(Packed));
    EXPECT_EQ(memcmp(&in, &out, sizeof in), 0);
    // A short buffer: primitives past its end are skipped.
    uint8_t small[6] = {};
    CaskGet(st, sizeof small, 0, small, &n, &s);
    EXPECT_EQ(s, 0);
    // c fits at byte 0 but d, at bytes 4 to 11, does not; only c is checked, while n reports the
    // buffer's 6 bytes.
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(small[0], 'x');
    // An undefined primitive stops a read.
    CaskIdType und = Comp("z", CASK_INT, 0, nullptr, st);
    CaskGet(st, sizeof out, 0, &out, &n, &s);
    EXPECT_EQ(s, CASK__UNDEFINED);
    for (CaskIdType id : ids) Free(id);
    Free(und);
    Free(st);
}

TEST_F(CaskData, PackedImageOfStructureArray)
{
    uint32_t three = 3;
    // Each of the three cells gets a byte a and an int b. With b aligned to 4, an element image is
    // 8 bytes, so the array image is 24.
    CaskIdType arr = Comp("arr", CASK_STRUCT, 1, &three);
    StatusType s = 0;
    for (uint32_t k = 1; k <= 3; k++) {
        CaskIdType e = 0;
        // Cells are numbered from 1.
        CaskCell(arr, 1, &k, &e, &s);
        CaskIdType a = Comp("a", CASK_BYTE, 0, nullptr, e);
        CaskIdType b = Comp("b", CASK_INT, 0, nullptr, e);
        Free(a);
        Free(b);
        Free(e);
    }
    uint8_t in[24];
    for (int k = 0; k < 24; k++) in[k] = uint8_t(k);
    CaskPut(arr, sizeof in, 0, in, &s);
    uint8_t out[24] = {};
    uint64_t n = 0;
    CaskGet(arr, sizeof out, 0, out, &n, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(n, 24u);
    // Only byte 0 and bytes 4 to 7 of each element are compared; bytes 1 to 3 are padding between
    // a and b.
    for (int e = 0; e < 3; e++) {
        EXPECT_EQ(out[e * 8], in[e * 8]);
        EXPECT_EQ(memcmp(out + e * 8 + 4, in + e * 8 + 4, 4), 0);
    }
    Free(arr);
}

TEST_F(CaskData, WholeForeignPutIsReadable)
{
    // An item whose data is in the other byte order (as after import of a
    // foreign file): a whole put replaces it, a partial one converts first.
    uint32_t two = 2;
    CaskIdType a = Comp("a", CASK_INT, 1, &two);
    StatusType s = 0;
    int32_t in[2] = {0x01020304, 0x05060708};
    CaskPut(a, sizeof in, 0, in, &s);
    // Cask__Resolve exposes the item's internal buffer, whose data and format are changed directly
    // below.
    Cask__Ref r;
    ASSERT_TRUE(Cask__Resolve(a, &r, &s));
    // Make it foreign: swap the bytes and set the other format.
    for (int k = 0; k < 2; k++) {
        uint32_t x;
        memcpy(&x, r.b->data + 4 * k, 4);
        x = __builtin_bswap32(x);
        memcpy(r.b->data + 4 * k, &x, 4);
    }
    // Marks the buffer as holding the non-local format for CASK_INT, matching the swapped bytes.
    r.b->format = uint8_t(1 - Cask__LocalFormat(CASK_INT));
    int32_t one = 99;
    CaskPut(a, 4, 1, &one, &s);  // partial: element 0 is converted first
    int32_t out[2];
    CaskGet(a, sizeof out, 0, out, nullptr, &s);
    EXPECT_EQ(out[0], 0x01020304);
    EXPECT_EQ(out[1], 99);
    // The partial put left the buffer in local format, so it is marked foreign again before the
    // whole put.
    r.b->format = uint8_t(1 - Cask__LocalFormat(CASK_INT));
    CaskPut(a, sizeof in, 0, in, &s);  // whole: just replaced
    CaskGet(a, sizeof out, 0, out, nullptr, &s);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
    // After a whole put the format is the local one.
    EXPECT_EQ(r.b->format, Cask__LocalFormat(CASK_INT));
    EXPECT_EQ(s, 0);
    Free(a);
}

TEST_F(CaskData, ExtraInformation)
{
    StatusType s = 0;
    CaskIdType c = Comp("c", CASK_INT);
    const uint8_t bytes[5] = {0, 1, 2, 0, 4};  // arbitrary bytes, NULs too
    // Extra data is arbitrary bytes with an explicit length, so embedded NULs are kept.
    CaskPutExtra(c, 5, bytes, &s);
    uint8_t out[8] = {};
    int32_t n = 0;
    // A 3-byte request returns 3 bytes; an 8-byte request returns all 5 stored bytes.
    CaskGetExtra(c, 3, out, &n, &s);
    EXPECT_EQ(n, 3);
    CaskGetExtra(c, 8, out, &n, &s);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(memcmp(out, bytes, 5), 0);
    std::vector<uint8_t> big(129, 1);
    // 128 bytes is accepted and 129 gives CASK__EXTRA.
    CaskPutExtra(c, 129, big.data(), &s);
    EXPECT_EQ(s, CASK__EXTRA);
    s = 0;
    CaskPutExtra(c, 128, big.data(), &s);
    EXPECT_EQ(s, 0);
    Free(c);
}

}  // namespace
