// Path and name lookup, array fill, type names and the listing.
#include <cstring>
#include <string>
#include <vector>

#include "cask/cask_tools_internal.h"
#include "cask_tools_test_util.h"

namespace {

std::string ListingOf(CaskIdType id, StatusType *status)
{
    char *text = nullptr;
    size_t len = 0;
    // open_memstream grows text as the listing is written, but text and len are only final after
    // fclose, which is why the string is built after the close and the buffer is then released
    // with free.
    FILE *f = open_memstream(&text, &len);
    Cask__ListTo(f, id, status);
    fclose(f);
    std::string s(text, len);
    free(text);
    return s;
}

// A trailing newline adds no empty last element, because the loop stops once at reaches the end:
// "a\nb\n" gives {"a", "b"}, while "a\n\nb" gives {"a", "", "b"}.
std::vector<std::string> Lines(const std::string &s)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < s.size()) {
        size_t nl = s.find('\n', at);
        if (nl == std::string::npos) nl = s.size();
        v.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return v;
}

// Only top's identifier is kept. The identifiers of the items built below it are released as soon
// as they are made, while the items stay in the tree until TearDown deletes top with everything
// under it.
class CaskPath : public CaskToolsTest {
protected:
    // top: objects { ra[5], dec[5] }, sa[2,3] { c = linear element number }
    void SetUp() override
    {
        CaskToolsTest::SetUp();
        top = Make(0, "top", CASK_STRUCT);
        CaskIdType objects = Make(top, "objects", CASK_STRUCT);
        Make(objects, "ra", CASK_DOUBLE, {5}, false);
        Make(objects, "dec", CASK_DOUBLE, {5}, false);
        Free(objects);
        // sa is a 2 by 3 array of structures with six elements. Elements are numbered first index
        // fastest, so [i,j] is element i + 2(j-1).
        CaskIdType sa = Make(top, "sa", CASK_STRUCT, {2, 3});
        // Each element is reached by one linear index k, and its "c" is given the value k. Later
        // tests read that value back to tell which element a lookup reached.
        for (uint32_t k = 1; k <= 6; ++k) {
            StatusType s = 0;
            CaskIdType e = 0, c = 0;
            CaskCell(sa, 1, &k, &e, &s);
            CaskNew(e, "c", 0, nullptr, CASK_INT, 0, nullptr, &c, &s);
            int32_t v = static_cast<int32_t>(k);
            // Writes 4 bytes at offset 0, the size of the int32_t item.
            CaskPut(c, 4, 0, &v, &s);
            // The same s passes through all four calls. A call entered with a bad status does
            // nothing and leaves it as it is, so this one check covers the whole chain.
            ASSERT_EQ(s, 0);
            Free(c);
            Free(e);
        }
        Free(sa);
    }
    void TearDown() override
    {
        Drop(top);
        CaskToolsTest::TearDown();
    }
    CaskIdType top = 0;
};

// The second argument picks the form: 0 gives the short name, 1 and 2 give the constant's name. An
// out-of-range code gives "invalid type" in the short form and "CASK_INVALID" in the other.
TEST(CaskTypeToStr, ShortAndConstantNames)
{
    EXPECT_STREQ(CaskTypeToStr(CASK_STRUCT, 0), "Struct");
    EXPECT_STREQ(CaskTypeToStr(CASK_UINT, 0), "UInt");
    EXPECT_STREQ(CaskTypeToStr(CASK_UI64, 0), "Uint64");
    EXPECT_STREQ(CaskTypeToStr(CASK_I64, 1), "CASK_I64");
    EXPECT_STREQ(CaskTypeToStr(CASK_DOUBLE, 2), "CASK_DOUBLE");
    EXPECT_STREQ(CaskTypeToStr(10, 0), "invalid type");
    EXPECT_STREQ(CaskTypeToStr(-1, 1), "CASK_INVALID");
}

// Index arithmetic from the fixture: [2,3] is 2 + 2·2 = element 6 and [1,2] is 1 + 2·1 = element
// 3. A path ending at an element yields an item named after its array, "sa".
TEST_F(CaskPath, FindsItemsAndElements)
{
    struct Case {
        const char *path;
        const char *name;
        int32_t c;  // value of an element's "c", or 0
    } cases[] = {
        {"objects.ra", "ra", 0},
        {"objects.dec", "dec", 0},
        {"sa[2,3].c", "c", 6},
        {"sa[1,2].c", "c", 3},  // first index fastest
        {"sa[4].c", "c", 4},    // one linear index
        {"sa[1,1]", "sa", 0},
    };
    for (const Case &t : cases) {
        StatusType s = 0;
        CaskIdType id = 0;
        CaskFindByPath(top, t.path, &id, &s);
        ASSERT_EQ(s, 0) << t.path;
        char name[CASK_NAME_SIZE];
        // Outputs that are not needed are passed as nullptr.
        CaskInfo(id, name, nullptr, nullptr, nullptr, &s);
        EXPECT_STREQ(name, t.name) << t.path;
        if (t.c) {
            int32_t v = 0;
            CaskGet(id, 4, 0, &v, nullptr, &s);
            EXPECT_EQ(v, t.c) << t.path;
        }
        // Each successful lookup hands out a new identifier. Leaving it unreleased would fail
        // TearDown's count of live identifiers.
        Free(id);
    }
}

// Every bad path must set the status and leave the output alone, shown by the -5 sentinel. Any
// identifiers taken while walking the path must also be given back, so the live count stays
// unchanged case after case.
TEST_F(CaskPath, RefusesBadPathsAndReleasesEverything)
{
    struct Case {
        const char *path;
        StatusType status;
    } cases[] = {
        {"", CASK__NOITEM},
        {"objects.nosuch", CASK__NOITEM},
        {"objects..ra", CASK__NOITEM},
        {"objects.", CASK__NOITEM},
        {"aNameOfSixteenCh", CASK__NOITEM},
        {"sa[0]", CASK__INDEXERR},
        {"sa[3,1]", CASK__INDEXERR},
        {"sa[7]", CASK__INDEXERR},
        {"sa[-1]", CASK__INDEXERR},
        {"sa[]", CASK__INDEXERR},
        {"sa[1,2", CASK__INDEXERR},
        {"sa[1]x", CASK__INDEXERR},
        {"sa[1,2,3,4,5,6,7,8]", CASK__INDEXERR},
        {"sa[4294967297]", CASK__INDEXERR},
        {"sa[1,a]", CASK__INDEXERR},
        {"objects[1]", CASK__NOTARRAY},
        {"objects.ra[1]", CASK__NOTARRAY},
        {"objects.ra.x", CASK__NOTSTRUCT},
        {"sa.c", CASK__NOTSTRUCT},
    };
    // The rejected index forms cover: zero; 3 beyond the first dimension of 2; 7 beyond the 6
    // elements; a negative index; an empty bracket; an unclosed bracket; trailing text; eight
    // indices; a value too large for 32 bits; and a non-digit. Indexing a structure or a scalar
    // gives NOTARRAY. Naming a component of a primitive, or of an array without an index, gives
    // NOTSTRUCT.
    int32_t ids = CaskLiveIds();
    for (const Case &t : cases) {
        StatusType s = 0;
        CaskIdType id = -5;
        CaskFindByPath(top, t.path, &id, &s);
        EXPECT_EQ(s, t.status) << t.path;
        EXPECT_EQ(id, -5) << t.path;
        EXPECT_EQ(CaskLiveIds(), ids) << t.path;
    }
    // Entered with a status already bad, the lookup does nothing: the status and id come back
    // unchanged.
    StatusType s = CASK__NOMEM;
    CaskIdType id = 0;
    CaskFindByPath(top, "objects.ra", &id, &s);
    EXPECT_EQ(s, CASK__NOMEM);
    EXPECT_EQ(id, 0);
}

TEST_F(CaskPath, FindByNameDepthFirstWithSkip)
{
    // "c" exists once in each of the six elements, in linear order.
    for (int32_t skip = 0; skip < 6; ++skip) {
        StatusType s = 0;
        CaskIdType id = 0;
        int32_t n = skip;
        // n is the number of matches to skip and comes back 0 on success. The search is depth
        // first, so skip k lands on linear element k+1, whose "c" holds k+1.
        CaskFindByName(top, "c", &n, &id, &s);
        ASSERT_EQ(s, 0);
        EXPECT_EQ(n, 0);
        int32_t v = 0;
        CaskGet(id, 4, 0, &v, nullptr, &s);
        EXPECT_EQ(v, skip + 1);
        Free(id);
    }
    StatusType s = 0;
    CaskIdType id = 0;
    int32_t n = 6;
    // Six matches exist, so asking to skip all six finds nothing.
    CaskFindByName(top, "c", &n, &id, &s);
    EXPECT_EQ(s, CASK__NOITEM);
    s = 0;
    // A null skip count takes the first match.
    CaskFindByName(top, "dec", nullptr, &id, &s);
    ASSERT_EQ(s, 0);
    Free(id);
    s = 0;
    CaskFindByName(top, "top", nullptr, &id, &s);  // the start is not a candidate
    EXPECT_EQ(s, CASK__NOITEM);
}

TEST_F(CaskPath, FindByNameIsNotLimitedByDepth)
{
    // Far deeper than any recursion on the C stack would survive.
    const int depth = 100000;
    CaskIdType deep = Make(0, "d", CASK_STRUCT);
    // Nest leaves only the innermost identifier live. It is released at once; the chain stays
    // reachable from deep, which Drop removes whole.
    CaskIdType at = Nest(deep, depth);
    Make(at, "leaf", CASK_INT, {}, false);
    Free(at);
    StatusType s = 0;
    CaskIdType id = 0;
    CaskFindByName(deep, "leaf", nullptr, &id, &s);
    EXPECT_EQ(s, 0);
    // On failure id is not an identifier, so it is released only when the search succeeded.
    if (!s) Free(id);
    Drop(deep);
}

TEST_F(CaskPath, FillArrayMakesIndependentCopies)
{
    CaskIdType arr = Make(0, "arr", CASK_STRUCT, {2, 2});
    CaskIdType model = Make(0, "model", CASK_STRUCT);
    MakeWith<int32_t>(model, "v", CASK_INT, {}, {7});
    // The "v" of every element, in linear order.
    auto values = [arr]() {
        std::vector<int32_t> got;
        StatusType s = 0;
        for (uint32_t k = 1; k <= 4; ++k) {
            CaskIdType e = 0, v = 0;
            int32_t x = 0;
            CaskCell(arr, 1, &k, &e, &s);
            CaskFindByPath(e, "v", &v, &s);
            CaskGet(v, 4, 0, &x, nullptr, &s);
            got.push_back(s ? -1 : x);
            Free(v);
            Free(e);
        }
        return got;
    };
    StatusType s = 0;
    CaskFillArray(arr, model, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(values(), (std::vector<int32_t>{7, 7, 7, 7}));

    // Change element 2's value: the others keep theirs.
    uint32_t two = 2;
    CaskIdType e2 = 0, v = 0;
    CaskCell(arr, 1, &two, &e2, &s);
    CaskFindByPath(e2, "v", &v, &s);
    // Only position 2 of the listing becomes 9, proving the four copies share no data.
    Put<int32_t>(v, {9});
    Free(v);
    EXPECT_EQ(values(), (std::vector<int32_t>{7, 9, 7, 7}));

    // Filling from one of the array's own elements.
    CaskFillArray(arr, e2, &s);
    Free(e2);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(values(), (std::vector<int32_t>{9, 9, 9, 9}));

    // Refusals: array a primitive or a plain structure, element not a
    // plain structure.
    CaskIdType prim = Make(0, "p", CASK_INT, {3});
    // The refusals cover a primitive array (NOTSTRUCT), a single structure used as the array
    // (NOTARRAY), and an element that is a primitive or an array of structures (NOTSTRUCT).
    struct Case {
        CaskIdType array, element;
        StatusType status;
    } cases[] = {{prim, model, CASK__NOTSTRUCT},
                 {model, model, CASK__NOTARRAY},
                 {arr, prim, CASK__NOTSTRUCT},
                 {arr, arr, CASK__NOTSTRUCT}};
    for (const Case &c : cases) {
        s = 0;
        CaskFillArray(c.array, c.element, &s);
        EXPECT_EQ(s, c.status);
    }
    // Refused fills must leave every element unchanged.
    EXPECT_EQ(values(), (std::vector<int32_t>{9, 9, 9, 9}));
    Drop(prim);
    Drop(model);
    Drop(arr);
}

TEST_F(CaskPath, ListingFormat)
{
    StatusType s = 0;
    CaskIdType cfg = 0;
    // The text "hello" given here, 6 bytes with its terminator, is listed on its own line in
    // brackets under the structure.
    CaskNew(0, "cfg", 6, "hello", CASK_STRUCT, 0, nullptr, &cfg, &s);
    MakeWith<int32_t>(cfg, "n", CASK_INT, {}, {42});
    MakeWith<double>(cfg, "x", CASK_DOUBLE, {}, {0.1});
    MakeWith<char>(cfg, "label", CASK_CHAR, {6}, {'a', 'b', 'c', 'd', 'e', '\0'});
    Make(cfg, "u", CASK_FLOAT, {3}, false);
    MakeWith<float>(cfg, "f", CASK_FLOAT, {2}, {1.5f, -2.0f});
    MakeWith<uint16_t>(cfg, "us", CASK_USHORT, {3}, {1, 2, 65535});
    MakeWith<int64_t>(cfg, "big", CASK_I64, {}, {-5000000000LL});
    CaskIdType sa = Make(cfg, "sa", CASK_STRUCT, {2});
    for (uint32_t k = 1; k <= 2; ++k) {
        CaskIdType e = 0;
        CaskCell(sa, 1, &k, &e, &s);
        MakeWith<int16_t>(e, "v", CASK_SHORT, {}, {-3});
        Free(e);
    }
    Free(sa);
    MakeWith<char>(cfg, "c", CASK_CHAR, {}, {'Q'});
    ASSERT_EQ(s, 0);
    std::string out = ListingOf(cfg, &s);
    EXPECT_EQ(s, 0);
    // Names sit in a 21-character field after two spaces of indent per level, and type names in a
    // 7-character field. Dimensions follow in brackets, then the value. Character arrays are
    // quoted, an array never written reads "Undefined", and each element of a structure array is
    // listed as name[index] with its own contents indented one more level.
    EXPECT_EQ(out,
              "cfg                  Struct\n"
              "[hello]\n"
              "  n                    Int    42\n"
              "  x                    Double 0.1\n"
              "  label                Char   [6] \"abcde\"\n"
              "  u                    Float  [3] Undefined\n"
              "  f                    Float  [2] { 1.5, -2}\n"
              "  us                   Ushort [3] {1,2,65535}\n"
              "  big                  Int64  -5000000000\n"
              "  sa                   Struct [2]\n"
              "    sa[1]                Struct\n"
              "      v                    Short  -3\n"
              "    sa[2]                Struct\n"
              "      v                    Short  -3\n"
              "  c                    Char   \"Q\"\n");
    Drop(cfg);
}

TEST_F(CaskPath, ListingCutsAtItsColumns)
{
    StatusType s = 0;
    CaskIdType top = Make(0, "t", CASK_STRUCT);
    std::vector<int32_t> values(100);
    for (int i = 0; i < 100; ++i) values[i] = 1000 + i;
    CaskIdType arr = Make(top, "arr", CASK_INT, {100});
    Put(arr, values);
    CaskIdType text = Make(top, "text", CASK_CHAR, {101});
    std::vector<char> chars(101, 'a');
    chars[100] = '\0';
    Put(text, chars);
    std::string out = ListingOf(top, &s);
    ASSERT_EQ(s, 0);
    std::vector<std::string> lines = Lines(out);
    ASSERT_EQ(lines.size(), 3u);

    // The array: elements while they end at or before column 74, then "...}".
    const std::string &a = lines[1];
    ASSERT_GE(a.size(), 4u);
    EXPECT_EQ(a.substr(a.size() - 4), "...}");
    std::string shown = a.substr(0, a.size() - 4);
    EXPECT_LE(shown.size(), 74u);
    size_t brace = shown.find('{');
    int written = 0;
    // The number of elements written is one more than the number of commas after the brace.
    for (size_t i = brace + 1; i < shown.size(); ++i) written += shown[i] == ',';
    ++written;
    // Adding a comma and the next value's digits to what was shown would pass column 74, so no
    // element that still fit was dropped. Each value here has 4 digits.
    EXPECT_GT(shown.size() + 1 + std::to_string(values[written]).size(), 74u);
    EXPECT_EQ(shown.substr(brace + 1, 9), "1000,1001");

    // The text: cut so that its characters end at column 73.
    const std::string &t = lines[2];
    // 37 characters: 2 of indent, 21 of name field, 7 of type, "[101] " and the opening quote.
    EXPECT_EQ(t.substr(0, 37), "  text                 Char   [101] \"");
    size_t quote = t.find('"');
    size_t dots = t.find("...\"");
    ASSERT_NE(dots, std::string::npos);
    // The "..." starts at index 73, so the last character shown is at column 73.
    EXPECT_EQ(dots, 73u);
    // What is shown is an unaltered prefix of the text.
    EXPECT_EQ(t.substr(quote + 1, dots - quote - 1), std::string(dots - quote - 1, 'a'));

    Free(arr);
    Free(text);
    Drop(top);
}

TEST_F(CaskPath, ListingStartsDeepTextsOnTheirOwnLine)
{
    StatusType s = 0;
    CaskIdType top = Make(0, "t", CASK_STRUCT);
    CaskIdType at = Nest(top, 25);
    CaskIdType text = Make(at, "s", CASK_CHAR, {4});
    Put<char>(text, {'a', 'b', 'c', '\0'});
    Free(text);
    Free(at);
    std::string out = ListingOf(top, &s);
    EXPECT_EQ(s, 0);
    // Only the end of the output is compared. At this depth the quoted text follows on the next
    // line after one space, instead of after the dimensions.
    std::string tail = std::string(50, ' ') + "s                    Char   [4]\n \"abc\"\n";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    Drop(top);
}

TEST_F(CaskPath, ListingNamesElementsFirstIndexFastest)
{
    StatusType s = 0;
    CaskIdType arr = Make(0, "g", CASK_STRUCT, {2, 2});
    std::vector<std::string> lines = Lines(ListingOf(arr, &s));
    EXPECT_EQ(s, 0);
    // A 2 by 2 array lists [1,1], [2,1], [1,2], [2,2]. An element with no components has just its
    // own line.
    EXPECT_EQ(lines, (std::vector<std::string>{"g                    Struct [2,2]",
                                                "  g[1,1]               Struct",
                                                "  g[2,1]               Struct",
                                                "  g[1,2]               Struct",
                                                "  g[2,2]               Struct"}));
    Drop(arr);
}

TEST_F(CaskPath, ListingOfABadIdentifierFails)
{
    StatusType s = 0;
    // With a bad identifier the status becomes BADID and nothing at all is written to the stream.
    std::string out = ListingOf(999999, &s);
    EXPECT_EQ(s, CASK__BADID);
    EXPECT_EQ(out, "");
}

}  // namespace
