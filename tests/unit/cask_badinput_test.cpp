// damaged, truncated and crafted buffers and files.  Each gives a
// Cask status, leaves the buffer exactly as it was and leaves nothing behind.
#include "cask_test_util.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Fixture helpers build exports, load the golden files and overwrite single words or halves of
// words in host order, so each test can damage one field of a known layout and check how it is
// refused.
class CaskBadInput : public CaskTest {
protected:
    // Import and access of buf must both fail with 'want' and change nothing.
    void ExpectRefused(const std::vector<uint8_t> &buf, StatusType want, const char *what)
    {
        // Counts are taken before either call. Any identifier, buffer or item that a refused
        // import or access creates and keeps shows up as a difference in the checks at the end.
        const int32_t ids = CaskLiveIds(), bufs = CaskLiveBuffers();
        const int64_t items = CaskLiveItems();
        StatusType s = 0;
        CaskIdType id = 0;
        CaskImportBuffer(buf.data(), buf.size(), &id, &s);
        EXPECT_EQ(s, want) << what << " (import)";
        EXPECT_EQ(id, 0) << what;
        // Access works on a separate copy. Comparing that copy with buf afterwards shows whether a
        // refused access rewrote any byte of the memory it was given.
        std::vector<uint8_t> copy = buf;
        // Resetting s keeps the import's status from passing the access check.
        s = 0;
        CaskAccessBuffer(copy.data(), copy.size(), &id, &s);
        EXPECT_EQ(s, want) << what << " (access)";
        EXPECT_EQ(id, 0) << what;
        EXPECT_EQ(copy, buf) << what << ": buffer changed";
        EXPECT_EQ(CaskLiveIds(), ids) << what;
        EXPECT_EQ(CaskLiveBuffers(), bufs) << what;
        EXPECT_EQ(CaskLiveItems(), items) << what;
    }
    static std::vector<uint8_t> Golden(bool local = true)
    {
        // local asks for the file in this machine's order and false for the other order. For
        // example, on a little-endian host Golden(false) compares true with false, so le is false
        // and golden_be.cask is read.
        bool le = Cask__LittleEndian() == local;
        return CaskReadBytes(CaskDataPath(le ? "golden_le.cask" : "golden_be.cask"));
    }
    // A word in the buffer's own (local) order.
    static void Set32(std::vector<uint8_t> &b, size_t w, uint32_t v) { memcpy(b.data() + 4 * w, &v, 4); }
    // Reads word w at byte 4*w in host order. memcpy makes the read legal at any alignment of the
    // vector's data.
    static uint32_t Get32(const std::vector<uint8_t> &b, size_t w)
    {
        uint32_t v;
        memcpy(&v, b.data() + 4 * w, 4);
        return v;
    }
    // Addresses a byte, not a word, so it can reach 16-bit fields in the upper half of a word,
    // such as the component count at byte 4*4+2 of the record at word 4.
    static void Set16(std::vector<uint8_t> &b, size_t byte, int16_t v) { memcpy(b.data() + byte, &v, 2); }

    // Export of a small local tree: top { a INT[2] = {1,2}; s { } }.
    // Records: top at 4 (5+2+1 = 8 words), a at 12 (6+1+1 = 8), s at 20
    // (5+0+1 = 6); data at 26 (2 words).
    static std::vector<uint8_t> Small()
    {
        StatusType s = 0;
        CaskIdType top = 0, a = 0, st = 0;
        CaskCreate("top", 0, nullptr, &top, &s);
        uint32_t two = 2;
        // a has one dimension of 2 INT elements. CaskPut writes 8 bytes from offset 0, which are
        // both 4-byte values.
        CaskNew(top, "a", 0, nullptr, CASK_INT, 1, &two, &a, &s);
        int32_t v[2] = {1, 2};
        CaskPut(a, 8, 0, v, &s);
        CaskNew(top, "s", 0, nullptr, CASK_STRUCT, 0, nullptr, &st, &s);
        // The export is taken before top is deleted and all three identifiers are released, so the
        // returned bytes are all that remains of the tree.
        std::vector<uint8_t> b = CaskExportBytes(top);
        CaskDelete(top, &s);
        for (CaskIdType x : {top, a, st}) CaskFreeId(x, &s);
        EXPECT_EQ(s, 0);
        // 4 header words + 8 + 8 + 6 record words + 2 data words = 28 words, which is 112 bytes.
        EXPECT_EQ(b.size(), 4u * 28);
        return b;
    }
};

TEST_F(CaskBadInput, HeaderFaults)
{
    std::vector<uint8_t> g = Small();
    std::vector<uint8_t> b = g;
    // Word 0 is the order mark, written as all ones or all zeros in the deep-nesting test. Both 1
    // and 0x00FF00FF are neither.
    Set32(b, 0, 1);
    ExpectRefused(b, CASK__NOTCASK, "word 0 = 1");
    b = g;
    Set32(b, 0, 0x00FF00FF);
    ExpectRefused(b, CASK__NOTCASK, "word 0 mixed");
    // 12 bytes cannot hold the four header words. Like the empty buffer, this gives NOTCASK rather
    // than a length error.
    ExpectRefused(std::vector<uint8_t>(g.begin(), g.begin() + 12), CASK__NOTCASK, "12 bytes");
    ExpectRefused(std::vector<uint8_t>(), CASK__NOTCASK, "empty");
    b = g;
    Set32(b, 2, 99);
    // The deep-nesting test shows that version 100 is accepted, so both neighbours are refused.
    ExpectRefused(b, CASK__VERSION, "version 99");
    b = g;
    Set32(b, 2, 101);
    ExpectRefused(b, CASK__VERSION, "version 101");
    // Truncated at every length: the length word is longer than the buffer.
    for (size_t n = 16; n < g.size(); n++)
        ExpectRefused(std::vector<uint8_t>(g.begin(), g.begin() + long(n)), CASK__TOOLONG,
                      ("truncated to " + std::to_string(n)).c_str());
    b = g;
    // 0xFFFFFFFC is a whole number of words, so only the comparison with the real size can reject
    // it.
    Set32(b, 1, 0xFFFFFFFCu);
    ExpectRefused(b, CASK__TOOLONG, "length word 4 GiB");
    b = g;
    // 110 bytes is within the buffer but not a multiple of 4, so the structure check refuses it
    // and the size check does not.
    Set32(b, 1, uint32_t(g.size() - 2));
    ExpectRefused(b, CASK__INVSTRUCTURE, "length not whole words");
    b = g;
    // 36 bytes is the 16-byte header plus 5 words, which ends inside the 8-word top record.
    Set32(b, 1, 36);
    ExpectRefused(b, CASK__INVSTRUCTURE, "length below one record");
    b = g;
    // 108 bytes is 27 words, which cuts off the second data word at word 27.
    Set32(b, 1, uint32_t(g.size() - 4));
    ExpectRefused(b, CASK__INVSTRUCTURE, "length cuts the data");
    // A longer buffer than the length word says is fine.
    std::vector<uint8_t> longer = g;
    // The 100 junk bytes after the stated length must be ignored. Only the length word decides
    // what is read.
    longer.resize(g.size() + 100, 0xEE);
    StatusType s = 0;
    CaskIdType id = 0;
    CaskAccessBuffer(longer.data(), longer.size(), &id, &s);
    EXPECT_EQ(s, 0);
    Free(id);
}

TEST_F(CaskBadInput, StructureFaults)
{
    const std::vector<uint8_t> g = Small();
    std::vector<uint8_t> b;
    struct Case {
        const char *what;
        void (*damage)(std::vector<uint8_t> &);
    };
    // Word map used by these cases: top at 4 (type byte 16, component count at bytes 18–19, name
    // words 5–8, components at words 9 and 10, extra at word 11); a at 12 (name 13–16, data
    // position 17, dimension 18, extra 19); s at 20 (extra at word 25). Word 10 normally holds 20.
    const Case cases[] = {
        {"component position 0", [](std::vector<uint8_t> &b) { Set32(b, 9, 0); }},
        {"component position 3 (header)", [](std::vector<uint8_t> &b) { Set32(b, 9, 3); }},
        {"component past the end", [](std::vector<uint8_t> &b) { Set32(b, 9, 1000000); }},
        {"component on its parent (cycle)", [](std::vector<uint8_t> &b) { Set32(b, 10, 4); }},
        {"both components one record", [](std::vector<uint8_t> &b) { Set32(b, 10, 12); }},
        {"component inside another record", [](std::vector<uint8_t> &b) { Set32(b, 10, 14); }},
        {"component on the data", [](std::vector<uint8_t> &b) { Set32(b, 10, 26); }},
        {"negative component count", [](std::vector<uint8_t> &b) { Set16(b, 4 * 4 + 2, -1); }},
        {"component count too large", [](std::vector<uint8_t> &b) { Set16(b, 4 * 4 + 2, 32767); }},
        {"unknown type code", [](std::vector<uint8_t> &b) { b[4 * 12] = 13; }},
        {"type code 200", [](std::vector<uint8_t> &b) { b[4 * 12] = 200; }},
        {"eight dimensions", [](std::vector<uint8_t> &b) { Set16(b, 4 * 12 + 2, 8); }},
        {"negative dimensions", [](std::vector<uint8_t> &b) { Set16(b, 4 * 12 + 2, -3); }},
        {"data past the end", [](std::vector<uint8_t> &b) { Set32(b, 18, 3); }},
        {"data position in the header", [](std::vector<uint8_t> &b) { Set32(b, 17, 1); }},
        {"data on a record", [](std::vector<uint8_t> &b) { Set32(b, 17, 20); }},
        {"data position past the end", [](std::vector<uint8_t> &b) { Set32(b, 17, 0xFFFFFFF0u); }},
        {"extra length 129", [](std::vector<uint8_t> &b) { Set16(b, 4 * 11, 129); }},
        {"extra length -1", [](std::vector<uint8_t> &b) { Set16(b, 4 * 11, -1); }},
        {"extra running past the end", [](std::vector<uint8_t> &b) { Set16(b, 4 * 25, 128); }},
        {"name without NUL", [](std::vector<uint8_t> &b) { memset(b.data() + 4 * 13, 'x', 16); }},
        {"structure array of 0 dims", [](std::vector<uint8_t> &b) { b[4 * 20] = 10; }},
    };
    for (const Case &c : cases) {
        // Each case starts from an undamaged copy, so every case tests a single fault.
        b = g;
        c.damage(b);
        ExpectRefused(b, CASK__INVSTRUCTURE, c.what);
    }
}

TEST_F(CaskBadInput, DimensionFaults)
{
    // A structure array whose element is a primitive, dims that overflow.
    StatusType s = 0;
    CaskIdType top = 0, arr = 0, p = 0;
    CaskCreate("top", 0, nullptr, &top, &s);
    uint32_t two = 2;
    // arr is a structure array of two elements. p holds two doubles, so CaskPut writes 16 bytes.
    CaskNew(top, "arr", 0, nullptr, CASK_STRUCT, 1, &two, &arr, &s);
    CaskNew(top, "p", 0, nullptr, CASK_DOUBLE, 1, &two, &p, &s);
    double v[2] = {1, 2};
    CaskPut(p, 16, 0, v, &s);
    std::vector<uint8_t> g = CaskExportBytes(top);
    // top at 4 (8 words), arr at 12 (5+1+2+1 = 9), elements at 21 and 27
    // (6 words each), p at 33 (6+1+1 = 8).
    ASSERT_EQ(Get32(g, 9), 12u);
    ASSERT_EQ(Get32(g, 10), 33u);
    std::vector<uint8_t> b = g;
    // Word 18 normally names an element record at 21. Pointing it at p's record makes an array
    // element a primitive.
    Set32(b, 12 + 6, 33);  // element 1 is the primitive
    ExpectRefused(b, CASK__INVSTRUCTURE, "element not a structure");
    b = g;
    // Word 17 is arr's single dimension. 0xFFFFFFFF elements cannot fit the two element slots or
    // the buffer.
    Set32(b, 12 + 5, 0xFFFFFFFFu);  // array of 4 G elements
    ExpectRefused(b, CASK__INVSTRUCTURE, "array dims huge");
    b = g;
    // p at 33 has type word 33, name 34–37, data position 38 and dimension 39. 0x40000000 doubles
    // at 8 bytes each is 2^33 bytes, which is past both the buffer and 32 bits.
    Set32(b, 33 + 6, 0x40000000u);  // primitive of 8 GiB
    ExpectRefused(b, CASK__INVSTRUCTURE, "primitive dims huge");
    b = g;
    // p's record spans words 33–40. Seven dimension words from word 39 would reach word 45, past
    // the end of the record.
    Set16(b, 4 * 33 + 2, 7);  // seven dims reading the extra word and beyond
    ExpectRefused(b, CASK__INVSTRUCTURE, "dims running into the next record");
    for (CaskIdType x : {arr, p}) Free(x);
    Drop(top);
}

TEST_F(CaskBadInput, EverySingleByteDamage)
{
    // Every byte of both golden files set to a few values: import and access
    // either succeed or give a status; nothing is left behind.
    for (bool local : {true, false}) {
        const std::vector<uint8_t> g = Golden(local);
        ASSERT_FALSE(g.empty());
        int refused = 0, accepted = 0;
        for (size_t i = 0; i < g.size(); i++) {
            // Zero, all ones, the low bit flipped, and only the top bit set. Values equal to the
            // original byte are skipped, so each trial is a real change.
            for (uint8_t v : {uint8_t(0), uint8_t(0xFF), uint8_t(g[i] ^ 0x01), uint8_t(0x80)}) {
                if (v == g[i]) continue;
                std::vector<uint8_t> b = g;
                b[i] = v;
                StatusType s = 0;
                CaskIdType id = 0;
                CaskImportBuffer(b.data(), b.size(), &id, &s);
                if (s == 0) {
                    accepted++;
                    // Re-exporting walks the whole imported tree, so damage that import let
                    // through still has to survive a full traversal.
                    std::vector<uint8_t> again = CaskExportBytes(id);
                    Drop(id);
                } else {
                    refused++;
                }
                std::vector<uint8_t> c = b;
                StatusType t = 0;
                CaskAccessBuffer(c.data(), c.size(), &id, &t);
                // Both entry points must agree on accepting or refusing the same bytes.
                EXPECT_EQ(t == 0, s == 0) << i;
                if (t == 0) {
                    uint64_t n = 0;
                    CaskSize(id, &n, &t);
                    CaskIdType cp = 0;
                    CaskCopy(id, &cp, &t);
                    EXPECT_EQ(t, 0);
                    Drop(cp);
                    Free(id);
                } else {
                    // A refused access must leave its copy byte-for-byte unchanged.
                    EXPECT_EQ(c, b) << i;
                }
            }
        }
        // Both counts must be nonzero for each file, so the test sees bytes that are validated as
        // well as bytes that are accepted.
        EXPECT_GT(refused, 0);
        EXPECT_GT(accepted, 0);
    }
}

TEST_F(CaskBadInput, DeepNestingWithoutRecursion)
{
    // 200,000 nested structures, made by hand: each record 5 + 1 + 1 words.
    const uint32_t N = 200000;
    // The last record has no component: 6 words.
    std::vector<uint8_t> b(16 + size_t(N) * 28 - 4, 0);
    // The order mark is written in host order: all ones on a little-endian host, zero otherwise.
    Set32(b, 0, Cask__LittleEndian() ? 0xFFFFFFFFu : 0);
    Set32(b, 1, uint32_t(b.size()));
    Set32(b, 2, 100);
    Set32(b, 3, uint32_t(b.size()));
    for (uint32_t k = 0; k < N; k++) {
        // Record k starts at word 4 + 7k, for example 4, 11, 18. Its name is at word p+1, its one
        // component slot at p+5, and its zeroed extra word at p+6.
        size_t p = 4 + size_t(k) * 7;
        b[4 * p] = 0;
        Set16(b, 4 * p + 2, k + 1 < N ? 1 : 0);
        b[4 * p + 4] = 'n';
        // Each record's slot points at the next record, seven words on. The last record has no
        // slot.
        if (k + 1 < N) Set32(b, p + 5, uint32_t(p + 7));
    }
    StatusType s = 0;
    CaskIdType im = 0;
    CaskImportBuffer(b.data(), b.size(), &im, &s);
    ASSERT_EQ(s, 0);
    // A byte-identical re-export shows that import kept all 200,000 levels.
    EXPECT_EQ(CaskExportBytes(im), b);
    CaskIdType cp = 0;
    CaskCopy(im, &cp, &s);
    uint64_t n = 0;
    CaskSize(cp, &n, &s);
    EXPECT_EQ(n, b.size());
    std::vector<uint8_t> img(8);
    // The chain holds no primitive data, so the reported byte count is 0.
    CaskGet(cp, 8, 0, img.data(), &n, &s);  // no primitives
    EXPECT_EQ(n, 0u);
    Drop(cp);
    Drop(im);
    CaskIdType acc = 0;
    CaskAccessBuffer(b.data(), b.size(), &acc, &s);
    EXPECT_EQ(s, 0);
    Free(acc);
    // A chain whose last link points back at the first: a cycle.
    size_t last = 4 + size_t(N - 1) * 7;
    // Four more bytes make room for the last record's new slot. The appended zero word becomes its
    // extra word, and the length word grows to match.
    b.resize(b.size() + 4, 0);
    Set32(b, 1, uint32_t(b.size()));
    Set16(b, 4 * last + 2, 1);
    // The new slot points at the first record, at word 4, which closes a cycle 200,000 records
    // long.
    Set32(b, last + 5, 4);
    ExpectRefused(b, CASK__INVSTRUCTURE, "long cycle");
}

TEST_F(CaskBadInput, UncheckedFormsAndDoubleAccess)
{
    // The forms without a length read the header first.
    std::vector<uint8_t> b = Small();
    // 7 is not an order mark, so import refuses from the header alone, without being given a
    // length.
    Set32(b, 0, 7);
    StatusType s = 0;
    CaskIdType id = 0;
    CaskImport(b.data(), &id, &s);
    EXPECT_EQ(s, CASK__NOTCASK);
    b = Small();
    // A length word of 8 is shorter than the 16-byte header itself.
    Set32(b, 1, 8);
    s = 0;
    CaskAccess(b.data(), &id, &s);
    EXPECT_EQ(s, CASK__INVSTRUCTURE);
    s = 0;
    CaskImport(nullptr, &id, &s);
    EXPECT_EQ(s, CASK__NOTCASK);
    // A buffer (or a part of one) accessed twice is refused: a release
    // through one access must not leave the other one dangling.
    b = Small();
    s = 0;
    CaskAccess(b.data(), &id, &s);
    ASSERT_EQ(s, 0);
    CaskIdType again = 0;
    // The same memory is still held by the first access, so a second access gives EXTERN.
    CaskAccess(b.data(), &again, &s);
    EXPECT_EQ(s, CASK__EXTERN);
    s = 0;
    CaskAccessEnd(id, &s);
    // Once the first access is ended, the same memory can be accessed again.
    CaskAccess(b.data(), &again, &s);  // after the end of the first: fine
    EXPECT_EQ(s, 0);
    Free(again);
    Free(id);
    // A structure array whose dimensions multiply to 0 has one element, and
    // keeps it through export and import.
    CaskIdType top = 0, arr = 0, el = 0;
    CaskCreate("t", 0, nullptr, &top, &s);
    uint32_t zero = 0, one = 1;
    CaskNew(top, "arr", 0, nullptr, CASK_STRUCT, 1, &zero, &arr, &s);
    // The dimension is 0, yet index 1 reaches the single element that the comment above describes.
    CaskCell(arr, 1, &one, &el, &s);
    EXPECT_EQ(s, 0);
    std::vector<uint8_t> e = CaskExportBytes(top);
    CaskIdType im = 0;
    CaskImportBuffer(e.data(), e.size(), &im, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(CaskExportBytes(im), e);
    for (CaskIdType x : {arr, el}) Free(x);
    Drop(im);
    Drop(top);
}

TEST_F(CaskBadInput, StaleIdentifiersAfterDeletion)
{
    StatusType s = 0;
    CaskIdType top = 0, sub = 0, leaf = 0;
    CaskCreate("top", 0, nullptr, &top, &s);
    CaskNew(top, "sub", 0, nullptr, CASK_STRUCT, 0, nullptr, &sub, &s);
    CaskNew(sub, "leaf", 0, nullptr, CASK_INT, 0, nullptr, &leaf, &s);
    // Deleting top removes sub and leaf with it. Their identifiers remain in the test's variables.
    CaskDelete(top, &s);
    // New items reuse the memory and handles: the old identifiers must
    // still not reach them.
    std::vector<CaskIdType> fresh;
    // Fifty new items give reuse of memory and handles a chance to line up with the stale
    // identifiers.
    for (int k = 0; k < 50; k++) {
        CaskIdType t = 0;
        CaskCreate("fresh", 0, nullptr, &t, &s);
        fresh.push_back(t);
    }
    // Each operation must refuse each stale identifier with BADID. This includes using one as the
    // item passed to Insert.
    for (CaskIdType x : {top, sub, leaf}) {
        StatusType t = 0;
        int32_t v = 5;
        CaskPut(x, 4, 0, &v, &t);
        EXPECT_EQ(t, CASK__BADID);
        t = 0;
        CaskIdType y = 0;
        CaskNew(x, "n", 0, nullptr, CASK_INT, 0, nullptr, &y, &t);
        EXPECT_EQ(t, CASK__BADID);
        t = 0;
        CaskDelete(x, &t);
        EXPECT_EQ(t, CASK__BADID);
        t = 0;
        CaskInsert(fresh[0], x, &t);
        EXPECT_EQ(t, CASK__BADID);
        t = 0;
        uint64_t n;
        CaskSize(x, &n, &t);
        EXPECT_EQ(t, CASK__BADID);
        Free(x);
    }
    for (CaskIdType x : fresh) Drop(x);
}

TEST_F(CaskBadInput, ReadFaults)
{
    std::string dir = testing::TempDir();
    StatusType s = 0;
    CaskIdType id = 0;
    CaskRead((dir + "no_such_file.cask").c_str(), &id, &s);
    EXPECT_EQ(s, CASK__FOPEN);
    // An empty vector writes nothing, which leaves a zero-length file.
    auto writeFile = [&](const std::string &name, const std::vector<uint8_t> &b) {
        std::string p = dir + name;
        FILE *f = fopen(p.c_str(), "wb");
        if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
        fclose(f);
        return p;
    };
    std::vector<uint8_t> g = Golden();
    struct {
        const char *name;
        std::vector<uint8_t> bytes;
        StatusType want;
    } cases[] = {
        {"empty.cask", {}, CASK__FREAD},
        {"short.cask", {0, 0, 0, 0, 1}, CASK__FREAD},
        {"trunc.cask", std::vector<uint8_t>(g.begin(), g.begin() + 500), CASK__FREAD},
        {"notcask.cask", std::vector<uint8_t>(40, 1), CASK__NOTCASK},
        {"header.cask", std::vector<uint8_t>(g.begin(), g.begin() + 16), CASK__FREAD},
    };
    for (auto &c : cases) {
        std::string p = writeFile(c.name, c.bytes);
        s = 0;
        id = 0;
        CaskRead(p.c_str(), &id, &s);
        EXPECT_EQ(s, c.want) << c.name;
        EXPECT_EQ(id, 0) << c.name;
        remove(p.c_str());
    }
    std::vector<uint8_t> v = g;
    Set32(v, 2, 99);
    std::string p = writeFile("v99.cask", v);
    s = 0;
    CaskRead(p.c_str(), &id, &s);
    EXPECT_EQ(s, CASK__VERSION);
    remove(p.c_str());
    v = g;
    // The exact status for a directory is not pinned down. Any failure passes.
    Set32(v, 9, 4);  // a cycle
    p = writeFile("cycle.cask", v);
    s = 0;
    CaskRead(p.c_str(), &id, &s);
    EXPECT_EQ(s, CASK__INVSTRUCTURE);
    remove(p.c_str());
    // A directory cannot be read.
    s = 0;
    CaskRead(dir.c_str(), &id, &s);
    EXPECT_NE(s, 0);
}

// Returns every entry, including . and .., sorted so that two listings compare equal regardless of
// readdir order. If the directory cannot be opened, it returns an empty vector.
std::vector<std::string> Listing(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent *e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CaskBadInput, FailedWriteKeepsTheOldFile)
{
    std::string dir = testing::TempDir() + "cask_write_test/";
    mkdir(dir.c_str(), 0777);
    std::string path = dir + "keep.cask";
    StatusType s = 0;
    CaskIdType small = 0;
    CaskCreate("small", 0, nullptr, &small, &s);
    CaskWrite(small, path.c_str(), &s);
    ASSERT_EQ(s, 0);
    std::vector<uint8_t> before = CaskReadBytes(path);
    // 40 bytes is the 16-byte header plus one 6-word record with no components (5+0+1).
    ASSERT_EQ(before.size(), 40u);
    std::vector<std::string> files = Listing(dir);
    // A large item whose write fails part-way (file size limit).
    CaskIdType big = 0, d = 0;
    CaskCreate("big", 0, nullptr, &big, &s);
    // 2^20 doubles is 8 MiB of data, far above the 64 KiB limit set below.
    uint32_t n = 1 << 20;
    CaskNew(big, "d", 0, nullptr, CASK_DOUBLE, 1, &n, &d, &s);
    void *ptr = nullptr;
    CaskPointer(d, &ptr, nullptr, &s);
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit lim = old;
    lim.rlim_cur = 64 * 1024;
    // SIGXFSZ is ignored so that exceeding the limit makes the write call fail with an error
    // instead of ending the process.
    auto oldsig = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &lim);
    CaskWrite(big, path.c_str(), &s);
    // The limit and the signal handler are restored right after the write, so the checks and later
    // tests run without them.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldsig);
    EXPECT_EQ(s, CASK__FWRITE);
    EXPECT_EQ(CaskReadBytes(path), before);
    // Matching listings show that no temporary file from the failed write remains.
    EXPECT_EQ(Listing(dir), files) << "temporary file left behind";
    // A target that cannot be replaced (a folder).
    std::string sub = dir + "folder";
    mkdir(sub.c_str(), 0777);
    files = Listing(dir);
    s = 0;
    // The target is a directory, which the write cannot replace. The listing must stay the same.
    CaskWrite(small, sub.c_str(), &s);
    EXPECT_EQ(s, CASK__FWRITE);
    EXPECT_EQ(Listing(dir), files);
    // A folder that does not exist.
    s = 0;
    CaskWrite(small, (dir + "nope/x.cask").c_str(), &s);
    EXPECT_EQ(s, CASK__FOPEN);
    // And a good write replaces the file.
    s = 0;
    CaskWrite(big, path.c_str(), &s);
    EXPECT_EQ(s, 0);
    // Header, big's 7-word record, d's 8-word record and 8 MiB of doubles, plus one more word.
    EXPECT_EQ(CaskReadBytes(path).size(), 16u + 4 * (7 + 8) + 8 * (1u << 20) + 4);
    Free(d);
    Drop(big);
    Drop(small);
    remove(path.c_str());
    rmdir(sub.c_str());
    rmdir(dir.c_str());
}

TEST_F(CaskBadInput, ExportsCarryNoStrayMemory)
{
    // Every byte of an export is written by the exporter: two exports into
    // buffers filled with different junk are identical, also with undefined
    // items, grown items, odd extra lengths and names.
    StatusType s = 0;
    CaskIdType top = 0, a = 0, u = 0, c = 0;
    // A 5-byte extra on top and a 1-byte extra on a give lengths that do not fill whole words, so
    // padding bytes must also be written.
    CaskCreate("t", 5, "abcde", &top, &s);
    uint32_t three = 3, seven = 7;
    CaskNew(top, "a", 1, "z", CASK_SHORT, 1, &three, &a, &s);
    int16_t v[3] = {1, 2, 3};
    CaskPut(a, 6, 0, v, &s);
    // Growing a from 3 to 7 shorts adds four elements that must read back as zero. u is never
    // written, and c has one of its three chars set.
    CaskResize(a, 1, &seven, &s);
    CaskNew(top, "u", 0, nullptr, CASK_DOUBLE, 1, &three, &u, &s);
    CaskNew(top, "c", 0, nullptr, CASK_CHAR, 1, &three, &c, &s);
    CaskPut(c, 1, 0, "q", &s);
    for (bool defined : {false, true}) {
        uint64_t n = 0;
        if (defined)
            CaskSizeDefined(top, &n, &s);
        else
            CaskSize(top, &n, &s);
        // x is filled with 0xAA and y with 0x55. Any byte the exporter skipped would keep its junk
        // and make the two differ.
        std::vector<uint8_t> x(n, 0xAA), y(n, 0x55);
        if (defined) {
            CaskExportDefined(top, n, x.data(), &s);
            CaskExportDefined(top, n, y.data(), &s);
        } else {
            CaskExport(top, n, x.data(), &s);
            CaskExport(top, n, y.data(), &s);
        }
        EXPECT_EQ(x, y) << defined;
    }
    int16_t out[7];
    CaskGet(a, sizeof out, 0, out, nullptr, &s);
    for (int k = 3; k < 7; k++) EXPECT_EQ(out[k], 0);
    EXPECT_EQ(s, 0);
    for (CaskIdType x : {a, u, c}) Free(x);
    Drop(top);
}

TEST_F(CaskBadInput, AccessAndImportMemoryExhaustion)
{
    // The foreign-order file is used so the access path must handle byte order as well.
    std::vector<uint8_t> g = Golden(false);  // the foreign order: swapping too
    // Rounds with k = 1, 2, ... inject an allocation failure at a later point each time, until
    // access succeeds. Every failed round must report NOMEM and leave b equal to g.
    for (long k = 1; k < 200; k++) {
        std::vector<uint8_t> b = g;
        StatusType s = 0;
        CaskIdType id = 0;
        Cask__FailAllocAfter(k);
        CaskAccessBuffer(b.data(), b.size(), &id, &s);
        // Failure injection is switched off right after the call, so cleanup and checks allocate
        // normally.
        Cask__FailAllocAfter(0);
        if (s == 0) {
            Free(id);
            break;
        }
        EXPECT_EQ(s, CASK__NOMEM);
        EXPECT_EQ(b, g) << "changed by a failed access, k = " << k;
    }
    // Import gets the same treatment. Each failed round must leave the item count where it
    // started.
    for (long k = 1; k < 400; k++) {
        StatusType s = 0;
        CaskIdType id = 0;
        Cask__FailAllocAfter(k);
        CaskImportBuffer(g.data(), g.size(), &id, &s);
        Cask__FailAllocAfter(0);
        EXPECT_EQ(CaskLiveBuffers(), bufs0);
        if (s == 0) {
            Drop(id);
            break;
        }
        EXPECT_EQ(s, CASK__NOMEM);
        EXPECT_EQ(CaskLiveItems(), items0);
    }
    // CaskRead: the buffer itself cannot be had.
    StatusType s = 0;
    CaskIdType id = 0;
    // The first allocation fails, which is the one for the read buffer itself.
    Cask__FailAllocAfter(1);
    CaskRead(CaskDataPath("golden_le.cask").c_str(), &id, &s);
    Cask__FailAllocAfter(0);
    EXPECT_EQ(s, CASK__NOMEM);
}

}  // namespace
