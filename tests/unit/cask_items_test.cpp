// items, identifiers, navigation and tree changes.
#include "cask_test_util.h"

#include <cstring>

namespace {

class CaskItems : public CaskTest {};

CaskIdType NewTop(const char *name = "top")
{
    StatusType s = 0;
    CaskIdType id = 0;
    CaskCreate(name, 0, nullptr, &id, &s);
    EXPECT_EQ(s, 0);
    return id;
}

CaskIdType NewComp(CaskIdType parent, const char *name, CaskCodeType code, int nd = 0,
                   const uint32_t *dims = nullptr)
{
    StatusType s = 0;
    CaskIdType id = 0;
    CaskNew(parent, name, 0, nullptr, code, nd, dims, &id, &s);
    EXPECT_EQ(s, 0) << name;
    return id;
}

// Names of up to 15 characters are accepted and 16 are refused with LONGNAME; extra data of up to
// 128 bytes is stored and read back, while 129 or a negative length gives EXTRA.
TEST_F(CaskItems, NameAndExtraLimits)
{
    CaskIdType top = NewTop();
    StatusType s = 0;
    CaskIdType id = 0;
    // Exactly 15 characters, the longest name accepted.
    CaskNew(top, "abcdefghijklmno", 0, nullptr, CASK_INT, 0, nullptr, &id, &s);  // 15
    EXPECT_EQ(s, 0);
    Free(id);
    s = 0;
    CaskNew(top, "abcdefghijklmnop", 0, nullptr, CASK_INT, 0, nullptr, &id, &s);  // 16
    EXPECT_EQ(s, CASK__LONGNAME);
    // One buffer of 129 bytes, all 7, serves both the 128-byte limit and one byte past it.
    std::vector<uint8_t> extra(129, 7);
    s = 0;
    CaskNew(top, "e", 128, extra.data(), CASK_INT, 0, nullptr, &id, &s);
    EXPECT_EQ(s, 0);
    char back[200];
    int32_t n = 0;
    // The buffer of 200 is larger than the extra data, so n reports the stored length, 128, not
    // the buffer size.
    CaskGetExtra(id, 200, back, &n, &s);
    EXPECT_EQ(n, 128);
    EXPECT_EQ(memcmp(back, extra.data(), 128), 0);
    Free(id);
    s = 0;
    CaskNew(top, "e", 129, extra.data(), CASK_INT, 0, nullptr, &id, &s);
    EXPECT_EQ(s, CASK__EXTRA);
    s = 0;
    CaskNew(top, "e", -1, extra.data(), CASK_INT, 0, nullptr, &id, &s);
    EXPECT_EQ(s, CASK__EXTRA);
    Drop(top);
}

// Codes 10, 13 and -1 are refused with INVCODE, a dimension count of 8 or of -1 with INVDIMS, and
// every other code from 0 to 12 is accepted.
TEST_F(CaskItems, TypeCodesAndDims)
{
    CaskIdType top = NewTop();
    StatusType s;
    CaskIdType id = 0;
    // 10 lies inside the range of valid codes, 13 just past the last one and -1 below the first.
    for (CaskCodeType bad : {10, 13, -1}) {
        s = 0;
        CaskNew(top, "x", 0, nullptr, bad, 0, nullptr, &id, &s);
        EXPECT_EQ(s, CASK__INVCODE) << bad;
    }
    // Eight dimensions, one more than the seven that the size-7 dims arrays elsewhere can hold.
    uint32_t dims[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    s = 0;
    CaskNew(top, "x", 0, nullptr, CASK_INT, 8, dims, &id, &s);
    EXPECT_EQ(s, CASK__INVDIMS);
    s = 0;
    CaskNew(top, "x", 0, nullptr, CASK_INT, -1, dims, &id, &s);
    EXPECT_EQ(s, CASK__INVDIMS);
    // The checks come in a fixed order: the name before the code before the dims.
    s = 0;
    // Every argument is bad here: a 17-character name, 200 bytes of extra, code 10 and 9
    // dimensions. Only the first check's status may appear.
    CaskNew(top, "abcdefghijklmnopq", 200, dims, 10, 9, dims, &id, &s);
    EXPECT_EQ(s, CASK__LONGNAME);
    s = 0;
    CaskNew(top, "x", 200, dims, 10, 9, dims, &id, &s);
    EXPECT_EQ(s, CASK__EXTRA);
    s = 0;
    CaskNew(top, "x", 0, nullptr, 10, 9, dims, &id, &s);
    EXPECT_EQ(s, CASK__INVCODE);
    // Every valid code is accepted and reported back.
    for (CaskCodeType c : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12}) {
        CaskIdType cid = NewComp(top, "v", c);
        CaskCodeType got = -5;
        int32_t nd = -1;
        s = 0;
        // A null dims pointer is allowed when only the code and the dimension count are wanted.
        CaskInfo(cid, nullptr, &got, &nd, nullptr, &s);
        EXPECT_EQ(got, c);
        EXPECT_EQ(nd, 0);
        Free(cid);
    }
    Drop(top);
}

// Element counts and byte sizes whose product would overflow are refused with TOOLONG rather than
// wrapping.
TEST_F(CaskItems, OverflowingSizesAreRefused)
{
    CaskIdType top = NewTop();
    StatusType s = 0;
    CaskIdType id = 0;
    // Seven dimensions of 2^32-1 each. Their product is far beyond 64 bits, so the check must
    // catch the overflow and not the wrapped value.
    uint32_t seven[7] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                         0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    CaskNew(top, "big", 0, nullptr, CASK_DOUBLE, 7, seven, &id, &s);
    EXPECT_EQ(s, CASK__TOOLONG);
    s = 0;
    CaskNew(top, "big", 0, nullptr, CASK_STRUCT, 7, seven, &id, &s);
    // A structure array has no data buffer, yet its element count alone is still refused.
    EXPECT_EQ(s, CASK__TOOLONG);
    // 2^16 x 2^16 doubles: 32 GiB, past the limit.
    uint32_t two[2] = {65536, 65536};
    s = 0;
    CaskNew(top, "big", 0, nullptr, CASK_DOUBLE, 2, two, &id, &s);
    EXPECT_EQ(s, CASK__TOOLONG);
    // A zero dimension makes any product 0: accepted.
    uint32_t z[3] = {0xFFFFFFFFu, 0, 0xFFFFFFFFu};
    s = 0;
    CaskNew(top, "zero", 0, nullptr, CASK_DOUBLE, 3, z, &id, &s);
    EXPECT_EQ(s, 0);
    Free(id);
    // Resize past the limit is refused and leaves the item as it was.
    uint32_t one = 4;
    id = NewComp(top, "r", CASK_INT, 1, &one);
    s = 0;
    CaskResize(id, 7, seven, &s);
    EXPECT_EQ(s, CASK__TOOLONG);
    int32_t nd = 0;
    uint32_t d[7] = {};
    s = 0;
    CaskInfo(id, nullptr, nullptr, &nd, d, &s);
    EXPECT_EQ(nd, 1);
    EXPECT_EQ(d[0], 4u);
    Free(id);
    Drop(top);
}

// Identifiers taken when each of 45 components was created still reach their own values after all
// the later appends, and the 1-based index order matches the order of creation.
TEST_F(CaskItems, TwentyFirstComponentKeepsIdentifiers)
{
    CaskIdType top = NewTop();
    std::vector<CaskIdType> ids;
    for (int i = 0; i < 45; i++) {
        char name[16];
        snprintf(name, sizeof name, "c%d", i);
        ids.push_back(NewComp(top, name, CASK_INT));
        StatusType s = 0;
        int32_t v = i * 10;
        // Component i holds i*10, so each later read shows which component an identifier reaches.
        CaskPut(ids.back(), 4, 0, &v, &s);
        EXPECT_EQ(s, 0);
    }
    for (int i = 0; i < 45; i++) {
        StatusType s = 0;
        int32_t v = -1;
        CaskGet(ids[size_t(i)], 4, 0, &v, nullptr, &s);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(v, i * 10);
        CaskIdType byindex = 0;
        // Component indices are 1-based, so component i is at index i + 1.
        CaskIndex(top, i + 1, &byindex, &s);
        char name[16];
        CaskInfo(byindex, name, nullptr, nullptr, nullptr, &s);
        EXPECT_EQ(s, 0);
        EXPECT_EQ(std::string(name), "c" + std::to_string(i));
        Free(byindex);
    }
    StatusType s = 0;
    CaskIdType f = 0;
    CaskFind(top, "c20", &f, &s);
    EXPECT_EQ(s, 0);
    int32_t v = 0;
    CaskGet(f, 4, 0, &v, nullptr, &s);
    // c20 was written with 20*10.
    EXPECT_EQ(v, 200);
    Free(f);
    for (CaskIdType id : ids) Free(id);
    Drop(top);
}

// Covers the index range, duplicate names, case sensitivity and structure calls on a primitive.
TEST_F(CaskItems, IndexFindAndNotStruct)
{
    CaskIdType top = NewTop();
    CaskIdType a = NewComp(top, "a", CASK_INT);
    CaskIdType b = NewComp(top, "b", CASK_INT);
    // A second "a", with a different code, so the code tells which of the two Find returned.
    CaskIdType a2 = NewComp(top, "a", CASK_DOUBLE);
    StatusType s = 0;
    CaskIdType id = 0;
    // There are three components, so only indices 1 to 3 are valid. Both 0 and 4 give NOITEM.
    CaskIndex(top, 0, &id, &s);
    EXPECT_EQ(s, CASK__NOITEM);
    s = 0;
    CaskIndex(top, 4, &id, &s);
    EXPECT_EQ(s, CASK__NOITEM);
    s = 0;
    CaskFind(top, "a", &id, &s);  // the first of that name
    CaskCodeType code = 0;
    CaskInfo(id, nullptr, &code, nullptr, nullptr, &s);
    EXPECT_EQ(code, CASK_INT);
    Free(id);
    s = 0;
    CaskFind(top, "A", &id, &s);  // case-sensitive
    EXPECT_EQ(s, CASK__NOITEM);
    s = 0;
    // A name longer than the 15-character limit is not an error of its own here: it simply matches
    // nothing.
    CaskFind(top, "abcdefghijklmnopqrstu", &id, &s);
    EXPECT_EQ(s, CASK__NOITEM);
    s = 0;
    // a is a primitive INT, so Find, Index and New on it give NOTSTRUCT.
    CaskFind(a, "x", &id, &s);
    EXPECT_EQ(s, CASK__NOTSTRUCT);
    s = 0;
    CaskIndex(a, 1, &id, &s);
    EXPECT_EQ(s, CASK__NOTSTRUCT);
    s = 0;
    CaskNew(a, "x", 0, nullptr, CASK_INT, 0, nullptr, &id, &s);
    EXPECT_EQ(s, CASK__NOTSTRUCT);
    // A status already set: nothing is done.
    s = CASK__NOMEM;
    // A marker value shows that the output is left untouched when the call is skipped.
    id = 77;
    CaskFind(top, "a", &id, &s);
    EXPECT_EQ(s, CASK__NOMEM);
    EXPECT_EQ(id, 77);
    Free(a);
    Free(b);
    Free(a2);
    Drop(top);
}

// A 3 x 4 structure array addressed both by (i, j) and by a single position, with the first index
// running fastest.
TEST_F(CaskItems, CellOfThreeByFour)
{
    CaskIdType top = NewTop();
    uint32_t dims[2] = {3, 4};
    CaskIdType arr = NewComp(top, "arr", CASK_STRUCT, 2, dims);
    StatusType s = 0;
    CaskCodeType code = -1;
    int32_t nd = 0;
    uint32_t d[7];
    char name[16];
    CaskInfo(arr, name, &code, &nd, d, &s);
    EXPECT_EQ(code, CASK_STRUCT);
    EXPECT_EQ(nd, 2);
    EXPECT_EQ(d[0], 3u);
    EXPECT_EQ(d[1], 4u);
    // Mark each element through its (i, j) identifier.
    for (uint32_t j = 1; j <= 4; j++)
        for (uint32_t i = 1; i <= 3; i++) {
            uint32_t ix[2] = {i, j};
            CaskIdType e = 0;
            CaskCell(arr, 2, ix, &e, &s);
            ASSERT_EQ(s, 0);
            CaskInfo(e, name, &code, &nd, nullptr, &s);
            EXPECT_EQ(std::string(name), "arr");  // elements carry the array's name
            EXPECT_EQ(nd, 0);
            CaskIdType v = NewComp(e, "v", CASK_INT);
            int32_t val = int32_t(i * 10 + j);
            CaskPut(v, 4, 0, &val, &s);
            // Freeing the identifiers of v and e leaves the component in the element. Only the
            // handles go.
            Free(v);
            Free(e);
        }
    // Position 12 is the last element: (4-1)*3 + 3 = 12, the same cell as (3, 4), so both reads
    // give 34.
    uint32_t single = 12, pair[2] = {3, 4};
    CaskIdType e1 = 0, e2 = 0;
    CaskCell(arr, 1, &single, &e1, &s);
    CaskCell(arr, 2, pair, &e2, &s);
    ASSERT_EQ(s, 0);
    int32_t v1 = 0, v2 = 0;
    CaskIdType c1 = 0, c2 = 0;
    CaskFind(e1, "v", &c1, &s);
    CaskFind(e2, "v", &c2, &s);
    CaskGet(c1, 4, 0, &v1, nullptr, &s);
    CaskGet(c2, 4, 0, &v2, nullptr, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(v1, 34);
    EXPECT_EQ(v2, 34);
    // Position 5 with the first index fastest is (2, 2).
    uint32_t five = 5;
    CaskIdType e5 = 0, c5 = 0;
    CaskCell(arr, 1, &five, &e5, &s);
    CaskFind(e5, "v", &c5, &s);
    CaskGet(c5, 4, 0, &v1, nullptr, &s);
    EXPECT_EQ(v1, 22);
    for (CaskIdType x : {e1, e2, c1, c2, e5, c5}) Free(x);
    // 13 is past the 12 elements, 0 is below the 1-based range and 4 is past the first extent of
    // 3.
    uint32_t thirteen = 13, zero_one[2] = {0, 1}, four_one[2] = {4, 1};
    CaskIdType e = 0;
    s = 0;
    CaskCell(arr, 1, &thirteen, &e, &s);
    EXPECT_EQ(s, CASK__INDEXERR);
    s = 0;
    CaskCell(arr, 2, zero_one, &e, &s);
    EXPECT_EQ(s, CASK__INDEXERR);
    s = 0;
    CaskCell(arr, 2, four_one, &e, &s);
    EXPECT_EQ(s, CASK__INDEXERR);
    uint32_t three[3] = {1, 1, 1};
    s = 0;
    // Three indices for a two-dimensional array are also an INDEXERR.
    CaskCell(arr, 3, three, &e, &s);
    EXPECT_EQ(s, CASK__INDEXERR);
    s = 0;
    // top is a scalar structure, so cell access is NOTARRAY.
    CaskCell(top, 1, &single, &e, &s);
    EXPECT_EQ(s, CASK__NOTARRAY);
    Free(arr);
    Drop(top);
}

// Delete removes the item but leaves its identifiers held: using them gives BADID until they are
// freed. Released slots are handed out lowest first.
TEST_F(CaskItems, DeleteInvalidatesAndIdsAreLowestFree)
{
    CaskIdType top = NewTop();
    CaskIdType c = NewComp(top, "c", CASK_INT);
    CaskIdType sub = NewComp(top, "sub", CASK_STRUCT);
    CaskIdType deep = NewComp(sub, "deep", CASK_INT);
    StatusType s = 0;
    CaskDelete(c, &s);
    EXPECT_EQ(s, 0);
    // n only serves as a 4-byte target for the CaskGet calls below.
    int32_t n = 0;
    CaskInfo(c, nullptr, nullptr, nullptr, nullptr, &s);
    EXPECT_EQ(s, CASK__BADID);
    // The component list closed up.
    s = 0;
    CaskIdType first = 0;
    // "sub" was the second component and is now the first.
    CaskIndex(top, 1, &first, &s);
    char name[16];
    CaskInfo(first, name, nullptr, nullptr, nullptr, &s);
    EXPECT_EQ(std::string(name), "sub");
    Free(first);
    // Deleting an ancestor invalidates identifiers of what lay beneath it.
    s = 0;
    // Deleting top also invalidates sub and deep, which lay beneath it.
    CaskDelete(top, &s);
    EXPECT_EQ(s, 0);
    for (CaskIdType x : {top, sub, deep}) {
        s = 0;
        CaskGet(x, 4, 0, &n, nullptr, &s);
        EXPECT_EQ(s, CASK__BADID);
        s = 0;
        CaskRename(x, "zz", &s);
        EXPECT_EQ(s, CASK__BADID);
    }
    // The identifiers are still held: release them, lowest-free first again.
    for (CaskIdType x : {c, top, sub, deep}) Free(x);
    s = 0;
    CaskFreeId(c, &s);  // twice
    EXPECT_EQ(s, CASK__BADID);
    // After the four slots are released, the next new item takes the lowest of them.
    CaskIdType lowest = std::min(std::min(c, top), std::min(sub, deep));
    CaskIdType again = NewTop("again");
    EXPECT_EQ(again, lowest);
    Drop(again);
}

TEST_F(CaskItems, ForgedIdentifiers)
{
    StatusType s;
    CaskIdType hi = 0;
    s = 0;
    // hi is the highest identifier handed out so far, so hi + 1 has never been issued.
    CaskGetIdInfo(&hi, nullptr, nullptr, &s);
    // Zero, negatives, the most negative int, one past the highest and the largest int: every
    // entry point must answer BADID for each of them.
    for (CaskIdType bad : {0, -1, -2147483647 - 1, hi + 1, 2147483647}) {
        s = 0;
        CaskInfo(bad, nullptr, nullptr, nullptr, nullptr, &s);
        EXPECT_EQ(s, CASK__BADID) << bad;
        s = 0;
        CaskFreeId(bad, &s);
        EXPECT_EQ(s, CASK__BADID) << bad;
        s = 0;
        CaskDelete(bad, &s);
        EXPECT_EQ(s, CASK__BADID) << bad;
        s = 0;
        CaskReadFree(bad, &s);
        EXPECT_EQ(s, CASK__BADID) << bad;
    }
}

TEST_F(CaskItems, LowestFreeIdentifierFirst)
{
    std::vector<CaskIdType> ids;
    for (int i = 0; i < 10; i++) ids.push_back(NewTop());
    CaskIdType hi = 0;
    StatusType s = 0;
    CaskGetIdInfo(&hi, nullptr, nullptr, &s);
    // The ten identifiers are checked to be consecutive only when the tenth is the highest, since
    // free slots left lower down would break the run.
    if (ids[9] == hi) {
        for (int i = 1; i < 10; i++) EXPECT_EQ(ids[size_t(i)], ids[0] + i);
    }
    // Release 7, 3, 5: new identifiers come back as 3, 5, 7.
    for (int k : {7, 3, 5}) Drop(ids[size_t(k)]);
    CaskIdType failed = 0;
    // A failed Find writes 0 and uses no slot. The loop below depends on this, since slot 3 must
    // still be the lowest free one.
    CaskFind(ids[0], "nothing", &failed, &s);  // a failure hands out nothing
    EXPECT_EQ(s, CASK__NOITEM);
    EXPECT_EQ(failed, 0);
    // Released in the order 7, 3, 5, the slots come back in ascending order, 3, 5, 7.
    for (int k : {3, 5, 7}) {
        CaskIdType id = NewTop("again");
        EXPECT_EQ(id, ids[size_t(k)]);
    }
    for (CaskIdType id : ids) Drop(id);
}

// Rules for removing items from a tree and putting them into another one.
TEST_F(CaskItems, DeleteExtractInsertRules)
{
    CaskIdType top = NewTop();
    uint32_t two = 2;
    CaskIdType arr = NewComp(top, "arr", CASK_STRUCT, 1, &two);
    StatusType s = 0;
    CaskIdType el = 0;
    uint32_t one = 1;
    // An element of a structure array cannot be deleted or extracted on its own: ILLDEL.
    CaskCell(arr, 1, &one, &el, &s);
    CaskDelete(el, &s);
    EXPECT_EQ(s, CASK__ILLDEL);
    s = 0;
    CaskExtract(el, &s);
    EXPECT_EQ(s, CASK__ILLDEL);
    // Extract makes a top-level item; insert puts it back at the end.
    CaskIdType a = NewComp(top, "a", CASK_INT);
    s = 0;
    // a still has top as its parent, and only top-level items can be inserted, so the status is
    // NOTTOP.
    CaskInsert(top, a, &s);
    EXPECT_EQ(s, CASK__NOTTOP);
    s = 0;
    CaskExtract(a, &s);
    EXPECT_EQ(s, 0);
    CaskExtract(a, &s);  // top-level: nothing
    EXPECT_EQ(s, 0);
    CaskIdType other = NewTop("other");
    // Insert appends a as the last component of other.
    CaskInsert(other, a, &s);
    EXPECT_EQ(s, 0);
    CaskIdType found = 0;
    CaskFind(other, "a", &found, &s);
    EXPECT_EQ(s, 0);
    Free(found);
    s = 0;
    // A primitive cannot receive components: NOTSTRUCT.
    CaskInsert(a, other, &s);
    EXPECT_EQ(s, CASK__NOTSTRUCT);
    // Inserting a tree into itself is refused.
    s = 0;
    CaskIdType inner = NewComp(other, "inner", CASK_STRUCT);
    // inner lies inside other, so putting other under inner, or under itself, would make a cycle:
    // INVSTRUCTURE.
    CaskInsert(inner, other, &s);
    EXPECT_EQ(s, CASK__INVSTRUCTURE);
    s = 0;
    CaskInsert(other, other, &s);
    EXPECT_EQ(s, CASK__INVSTRUCTURE);
    // Insert into a structure array element works.
    s = 0;
    // inner is extracted first so that it is top-level again, then it goes into the array element
    // el.
    CaskExtract(inner, &s);
    CaskInsert(el, inner, &s);
    EXPECT_EQ(s, 0);
    Free(inner);
    Free(el);
    Free(a);
    Free(arr);
    Drop(other);
    Drop(top);
}

// InsertCell puts a top-level structure into one cell of an array and deletes the element that was
// there.
TEST_F(CaskItems, InsertCellReplacesAndDeletesOld)
{
    CaskIdType top = NewTop();
    uint32_t dims[2] = {2, 2};
    CaskIdType arr = NewComp(top, "arr", CASK_STRUCT, 2, dims);
    StatusType s = 0;
    uint32_t ix[2] = {2, 1};
    CaskIdType old = 0;
    // old is the element at (2, 1) before it is replaced.
    CaskCell(arr, 2, ix, &old, &s);
    CaskIdType repl = NewTop("repl");
    CaskIdType v = NewComp(repl, "v", CASK_INT);
    CaskInsertCell(arr, 2, ix, repl, &s);
    EXPECT_EQ(s, 0);
    CaskInfo(old, nullptr, nullptr, nullptr, nullptr, &s);
    EXPECT_EQ(s, CASK__BADID);
    s = 0;
    uint32_t two = 2;
    CaskIdType now = 0;
    // In a 2 x 2 array, position 2 is (2, 1). The cell now carries the inserted structure's own
    // name, unlike elements made by the array, which carry the array's name.
    CaskCell(arr, 1, &two, &now, &s);
    char name[16];
    CaskInfo(now, name, nullptr, nullptr, nullptr, &s);
    EXPECT_EQ(std::string(name), "repl");
    // The same structure again: it now has a parent.
    CaskInsertCell(arr, 1, &two, repl, &s);
    EXPECT_EQ(s, CASK__NOTTOP);
    s = 0;
    CaskIdType prim = NewTop("p");
    CaskIdType pi = NewComp(prim, "i", CASK_INT);
    // pi is top-level after the extract but is an INT, and only structures fit a cell: NOTSTRUCT.
    CaskExtract(pi, &s);
    CaskInsertCell(arr, 1, &two, pi, &s);
    EXPECT_EQ(s, CASK__NOTSTRUCT);
    s = 0;
    uint32_t nine = 9;
    // The array has 4 cells, so position 9 is out of range.
    CaskInsertCell(arr, 1, &nine, prim, &s);
    EXPECT_EQ(s, CASK__INDEXERR);
    s = 0;
    CaskInsertCell(top, 1, &two, prim, &s);
    EXPECT_EQ(s, CASK__NOTARRAY);
    // An array inside the structure that would be inserted: refused.
    s = 0;
    CaskIdType holder = NewTop("holder");
    CaskIdType harr = NewComp(holder, "harr", CASK_STRUCT, 1, &two);
    // holder contains harr, so putting holder into a cell of harr would place holder inside
    // itself.
    CaskInsertCell(harr, 1, &two, holder, &s);
    EXPECT_EQ(s, CASK__INVSTRUCTURE);
    s = 0;
    Free(harr);
    Drop(holder);
    Drop(pi);
    Drop(prim);
    for (CaskIdType x : {old, now, v, repl, arr}) Free(x);
    Drop(top);
}

// Shrinking a structure array drops the trailing elements. Growing it makes new elements that
// carry the array's name and extra data.
TEST_F(CaskItems, ResizeStructureArray)
{
    CaskIdType top = NewTop();
    uint32_t five = 5;
    const char extra[] = "ex";
    StatusType s = 0;
    CaskIdType arr = 0;
    // The extra data is 3 bytes, "ex" plus its terminating NUL, so the read back below can be
    // compared as a C string.
    CaskNew(top, "arr", 3, extra, CASK_STRUCT, 1, &five, &arr, &s);
    ASSERT_EQ(s, 0);
    std::vector<CaskIdType> el;
    for (uint32_t i = 1; i <= 5; i++) {
        CaskIdType e = 0;
        CaskCell(arr, 1, &i, &e, &s);
        el.push_back(e);
    }
    uint32_t three = 3;
    // Shrinking from 5 to 3 invalidates the identifiers of elements 4 and 5. Those of elements 1
    // to 3 stay valid.
    CaskResize(arr, 1, &three, &s);
    EXPECT_EQ(s, 0);
    for (int i = 0; i < 5; i++) {
        StatusType t = 0;
        CaskInfo(el[size_t(i)], nullptr, nullptr, nullptr, nullptr, &t);
        EXPECT_EQ(t, i < 3 ? 0 : CASK__BADID) << i;
    }
    uint32_t four = 4;
    CaskIdType e = 0;
    CaskCell(arr, 1, &four, &e, &s);
    EXPECT_EQ(s, CASK__INDEXERR);
    s = 0;
    // Element 5, re-created by the resize back to 5, gets the array's name "arr" and its 3 bytes
    // of extra.
    CaskResize(arr, 1, &five, &s);
    EXPECT_EQ(s, 0);
    CaskCell(arr, 1, &five, &e, &s);
    EXPECT_EQ(s, 0);
    char name[16], ex[10];
    int32_t n = 0;
    CaskInfo(e, name, nullptr, nullptr, nullptr, &s);
    CaskGetExtra(e, 10, ex, &n, &s);
    EXPECT_EQ(std::string(name), "arr");
    EXPECT_EQ(n, 3);
    EXPECT_STREQ(ex, "ex");
    Free(e);
    s = 0;
    // A structure array cannot be resized to zero dimensions: INVDIMS. The scalar top gives
    // NOTARR, a code other than the NOTARRAY used by Cell.
    CaskResize(arr, 0, nullptr, &s);
    EXPECT_EQ(s, CASK__INVDIMS);
    s = 0;
    CaskResize(top, 1, &five, &s);
    EXPECT_EQ(s, CASK__NOTARR);
    for (CaskIdType x : el) Free(x);
    Free(arr);
    Drop(top);
}

TEST_F(CaskItems, CopyIsDeepAndIndependent)
{
    CaskIdType top = NewTop();
    CaskIdType d = NewComp(top, "d", CASK_DOUBLE);
    uint32_t two = 2;
    CaskIdType arr = NewComp(top, "arr", CASK_STRUCT, 1, &two);
    CaskIdType u = NewComp(top, "u", CASK_INT);  // undefined
    StatusType s = 0;
    double x = 2.5;
    CaskPut(d, 8, 0, &x, &s);
    CaskPutExtra(top, 3, "abc", &s);
    CaskIdType cp = 0;
    // The copy is taken while d holds 2.5. d is then set to 9.0, and the copy still reads 2.5, so
    // no data is shared.
    CaskCopy(top, &cp, &s);
    ASSERT_EQ(s, 0);
    x = 9.0;
    CaskPut(d, 8, 0, &x, &s);
    CaskIdType cd = 0, cu = 0, carr = 0;
    CaskFind(cp, "d", &cd, &s);
    CaskFind(cp, "u", &cu, &s);
    CaskFind(cp, "arr", &carr, &s);
    double y = 0;
    CaskGet(cd, 8, 0, &y, nullptr, &s);
    EXPECT_EQ(y, 2.5);
    // An undefined value stays undefined in the copy, and the array keeps its one dimension of 2.
    EXPECT_EQ(CaskIsDefined(cu, &s), 0);
    int32_t nd = 0;
    uint32_t dims[7];
    CaskInfo(carr, nullptr, nullptr, &nd, dims, &s);
    EXPECT_EQ(nd, 1);
    EXPECT_EQ(dims[0], 2u);
    char ex[4];
    int32_t n = 0;
    // The copy of top also has top's 3 bytes of extra.
    CaskGetExtra(cp, 4, ex, &n, &s);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(memcmp(ex, "abc", 3), 0);
    EXPECT_EQ(s, 0);
    for (CaskIdType z : {cd, cu, carr, d, arr, u}) Free(z);
    Drop(cp);
    Drop(top);
}

TEST_F(CaskItems, RenameInfoFlushWatch)
{
    CaskIdType top = NewTop();
    StatusType s = 0;
    CaskRename(top, "renamed", &s);
    char name[16];
    CaskInfo(top, name, nullptr, nullptr, nullptr, &s);
    EXPECT_STREQ(name, "renamed");
    // 16 characters is one more than the limit.
    CaskRename(top, "0123456789abcdef", &s);
    EXPECT_EQ(s, CASK__LONGNAME);
    s = 0;
    CaskFlush(top, &s);
    EXPECT_EQ(s, 0);
    // Watch: the routine sees the release.
    struct Seen {
        CaskIdType id = 0;
        int n = 0;
    } seen;
    CaskIdType c = NewComp(top, "c", CASK_INT);
    CaskWatchRoutineType oldr = nullptr;
    CaskIdType oldid = -1;
    // Watches c, with &seen as the client data. A lambda without captures converts to the
    // routine's function pointer type. oldid reports 0, so no identifier was watched before.
    CaskSetWatch(
        c,
        [](CaskIdType id, void *cd, int event) {
            auto *p = static_cast<Seen *>(cd);
            p->id = id;
            p->n++;
            // The release is reported as event 0.
            EXPECT_EQ(event, 0);
        },
        &seen, &oldid, &oldr, nullptr, &s);
    EXPECT_EQ(oldid, 0);
    Free(c);
    EXPECT_EQ(seen.id, c);
    EXPECT_EQ(seen.n, 1);
    // Identifier 0 turns the watch off. oldid returns c, the identifier watched until now.
    CaskSetWatch(0, nullptr, nullptr, &oldid, nullptr, nullptr, &s);
    EXPECT_EQ(oldid, c);
    // Without a routine a line goes to standard output.
    CaskIdType c2 = NewComp(top, "c2", CASK_INT);
    // With no routine, the release of c2 prints one line in a fixed format, captured here from
    // standard output.
    CaskSetWatch(c2, nullptr, nullptr, nullptr, nullptr, nullptr, &s);
    testing::internal::CaptureStdout();
    Free(c2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "CaskFreeId:Watch Event on ID " + std::to_string(c2) + "\n");
    // The watch is turned off so that later releases are not reported.
    CaskSetWatch(0, nullptr, nullptr, nullptr, nullptr, nullptr, &s);
    Drop(top);
}

// SetI64(hi, lo) gives hi*2^32 + lo with hi signed. For example, (-2, 5) gives -8589934592 + 5 =
// -8589934587, and (-1, 0xFFFFFFFF) gives -1.
TEST_F(CaskItems, SixtyFourBitHelpers)
{
    EXPECT_EQ(CaskSetI64(-1, 0xFFFFFFFFu), -1);
    EXPECT_EQ(CaskSetI64(1, 2), (int64_t(1) << 32) + 2);
    EXPECT_EQ(CaskSetI64(-2, 5), -2 * 4294967296LL + 5);
    EXPECT_EQ(CaskSetUI64(0xFFFFFFFFu, 0xFFFFFFFFu), ~uint64_t(0));
    for (int64_t v : {int64_t(0), int64_t(-1), int64_t(-5000000000LL), INT64_MIN, INT64_MAX,
                      int64_t(123456789012345LL)}) {
        int32_t hi;
        uint32_t lo;
        // GetI64 splits v so that hi*2^32 + lo equals v again, which holds for INT64_MIN and
        // INT64_MAX too.
        CaskGetI64(v, &hi, &lo);
        EXPECT_EQ(int64_t(hi) * 4294967296LL + int64_t(lo), v) << v;
        EXPECT_EQ(CaskSetI64(hi, lo), v);
    }
    uint32_t hi, lo;
    // The unsigned split gives the upper and the lower 32 bits.
    CaskGetUI64(0x123456789ABCDEF0ull, &hi, &lo);
    EXPECT_EQ(hi, 0x12345678u);
    EXPECT_EQ(lo, 0x9ABCDEF0u);
    EXPECT_EQ(CaskSetUI64(hi, lo), 0x123456789ABCDEF0ull);
}

TEST_F(CaskItems, IdentifierTableState)
{
    StatusType s = 0;
    CaskIdType hi0 = 0;
    int32_t size0 = 0, free0 = 0;
    // The three outputs are the highest identifier, the table size and the number of free slots.
    CaskGetIdInfo(&hi0, &size0, &free0, &s);
    CaskIdType top = NewTop();
    CaskIdType hi1 = 0;
    int32_t size1 = 0, free1 = 0;
    CaskGetIdInfo(&hi1, &size1, &free1, &s);
    // The table grows in whole steps and always has room past the highest identifier. A new item
    // uses up a free slot if one exists, or else raises the highest identifier by one.
    EXPECT_EQ(size1 % CASK_ID_TABLE_STEP, 0);
    EXPECT_GT(size1, hi1);
    if (free0 > 0) {
        EXPECT_EQ(free1, free0 - 1);
    } else {
        EXPECT_EQ(hi1, hi0 + 1);
    }
    EXPECT_EQ(CaskLiveIds(), ids0 + 1);
    Drop(top);
}

// All 100,000 identifiers refer to the same component, since each Find hands out a new one.
TEST_F(CaskItems, ManyLiveIdentifiers)
{
    // 100,000 live identifiers, then release every other one and take them
    // back: lowest first, and not quadratic (this would take minutes).
    const int N = 100000;
    CaskIdType top = NewTop();
    std::vector<CaskIdType> ids(N);
    StatusType s = 0;
    CaskIdType c = NewComp(top, "c", CASK_INT);
    for (int i = 0; i < N; i++) {
        CaskFind(top, "c", &ids[size_t(i)], &s);
        ASSERT_EQ(s, 0);
    }
    // The even slots are released from the top down, yet reuse below must still come back in
    // ascending order.
    for (int i = N - 2; i >= 0; i -= 2) Free(ids[size_t(i)]);
    CaskIdType prev = 0;
    for (int i = 0; i < N; i += 2) {
        CaskFind(top, "c", &ids[size_t(i)], &s);
        // Each new identifier is larger than the previous one, which shows that the lowest free
        // slot is taken each time.
        EXPECT_GT(ids[size_t(i)], prev);
        prev = ids[size_t(i)];
    }
    for (CaskIdType id : ids) Free(id);
    Free(c);
    Drop(top);
}

// Each identifier is freed at once, so only the 100,000 components remain and the identifier table
// stays small.
TEST_F(CaskItems, AppendManyComponents)
{
    const int N = 100000;
    CaskIdType top = NewTop();
    StatusType s = 0;
    for (int i = 0; i < N; i++) {
        CaskIdType id = 0;
        CaskNew(top, "c", 0, nullptr, CASK_INT, 0, nullptr, &id, &s);
        CaskFreeId(id, &s);
    }
    ASSERT_EQ(s, 0);
    CaskIdType last = 0;
    CaskIndex(top, N, &last, &s);
    EXPECT_EQ(s, 0);
    Free(last);
    // Too many components for the export format.
    uint64_t n = 0;
    CaskSize(top, &n, &s);
    EXPECT_EQ(s, CASK__TOOLONG);
    Drop(top);
}

TEST_F(CaskItems, MemoryExhaustionIsAStatus)
{
    CaskIdType top = NewTop();
    uint32_t many = 100;
    // Fail each allocation of these operations in turn: each reports NOMEM
    // (or succeeds) and leaves nothing behind.
    for (long k = 1; k < 400; k++) {
        int64_t items = CaskLiveItems();
        int32_t ids = CaskLiveIds();
        StatusType s = 0;
        CaskIdType id = 0;
        // k chooses the allocation that fails. Resetting to 0 right after the call keeps the
        // test's own calls unaffected.
        Cask__FailAllocAfter(k);
        CaskNew(top, "arr", 0, nullptr, CASK_STRUCT, 1, &many, &id, &s);
        Cask__FailAllocAfter(0);
        // Once k is past every allocation CaskNew makes, the call succeeds. Component 1 of top is
        // that new array, which is deleted before the loop ends.
        if (s == 0) {
            Free(id);
            CaskIdType last = 0;
            CaskIndex(top, 1, &last, &s);
            CaskDelete(last, &s);
            Free(last);
            EXPECT_EQ(s, 0);
            break;
        }
        EXPECT_EQ(s, CASK__NOMEM);
        // The item and identifier counts are back where they were, so any partial work was undone.
        EXPECT_EQ(CaskLiveItems(), items);
        EXPECT_EQ(CaskLiveIds(), ids);
    }
    // Copy of a tree with data.
    CaskIdType d = NewComp(top, "d", CASK_DOUBLE, 1, &many);
    StatusType s = 0;
    void *p = nullptr;
    // CaskPointer gives d a data buffer, so the copy below has 100 doubles to duplicate as well.
    CaskPointer(d, &p, nullptr, &s);
    uint32_t three = 3;
    CaskIdType arr = NewComp(top, "arr", CASK_STRUCT, 1, &three);
    for (long k = 1; k < 100; k++) {
        int64_t items = CaskLiveItems();
        s = 0;
        CaskIdType cp = 0;
        Cask__FailAllocAfter(k);
        CaskCopy(top, &cp, &s);
        Cask__FailAllocAfter(0);
        if (s == 0) {
            Drop(cp);
            break;
        }
        EXPECT_EQ(s, CASK__NOMEM);
        EXPECT_EQ(CaskLiveItems(), items);
    }
    // Resize of a structure array: unchanged on failure.
    uint32_t fifty = 50;
    // Growing to 50 elements. On each failure the array must still have its 3 elements.
    for (long k = 1; k < 100; k++) {
        s = 0;
        Cask__FailAllocAfter(k);
        CaskResize(arr, 1, &fifty, &s);
        Cask__FailAllocAfter(0);
        int32_t nd = 0;
        uint32_t dims[7];
        StatusType t = 0;
        CaskInfo(arr, nullptr, nullptr, &nd, dims, &t);
        if (s == 0) {
            EXPECT_EQ(dims[0], 50u);
            break;
        }
        EXPECT_EQ(s, CASK__NOMEM);
        EXPECT_EQ(dims[0], 3u);
    }
    // A data buffer that cannot be had (scalars keep theirs in the item).
    CaskIdType u = NewComp(top, "u", CASK_INT, 1, &many);
    s = 0;
    // The first allocation of CaskPointer, the 400-byte buffer, fails. The status is NOMEM and u
    // stays undefined.
    Cask__FailAllocAfter(1);
    CaskPointer(u, &p, nullptr, &s);
    Cask__FailAllocAfter(0);
    EXPECT_EQ(s, CASK__NOMEM);
    s = 0;
    EXPECT_EQ(CaskIsDefined(u, &s), 0);
    for (CaskIdType x : {d, arr, u}) Free(x);
    Drop(top);
}

}  // namespace
