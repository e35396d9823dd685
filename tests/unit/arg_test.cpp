// Arg structures: conversions with their ranges and messages, the typed
// put/get routines, text forms, the line listing and item checks.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "cask_tools_test_util.h"

namespace {

// Each test gets a fresh structure from ArgNew in SetUp and loses it in TearDown. Both calls must
// leave the status at zero, so a test that leaves the structure unusable shows up in the fixture
// as well.
class Arg : public CaskToolsTest {
protected:
    void SetUp() override
    {
        CaskToolsTest::SetUp();
        StatusType s = 0;
        ArgNew(&args, &s);
        ASSERT_EQ(s, 0);
    }
    void TearDown() override
    {
        StatusType s = 0;
        // EXPECT rather than ASSERT here, because an ASSERT failure would return before
        // CaskToolsTest::TearDown runs.
        ArgDelete(args, &s);
        EXPECT_EQ(s, 0);
        CaskToolsTest::TearDown();
    }
    // The text form of a component, through ArgGetString.
    std::string Text(const char *name, uint64_t room = 200)
    {
        // The buffer is filled with 'x' instead of zeros, so a result written without its
        // terminator cannot pass as a short correct string.
        std::vector<char> buf(room, 'x');
        StatusType s = 0;
        ArgGetString(args, name, room, buf.data(), &s);
        EXPECT_EQ(s, 0) << name;
        // The std::string is built up to the first NUL, so only the text part of the room is
        // returned.
        return buf.data();
    }
    // Zero until SetUp stores the id written by ArgNew.
    CaskIdType args = 0;
};

// Text converted to each Cask type: value or message.
TEST_F(Arg, TextToNumbers)
{
    // Integer targets truncate toward zero ("-12.9" gives -12) and take hex and octal prefixes
    // ("0x10" is 16, "010" is 8). Byte and char reject -128 but accept -127, and "-0" passes as
    // unsigned. A range message shows the number re-printed ("1e40" appears as "1e+40"), not the
    // input text.
    struct Case {
        const char *text;
        int32_t type;
        double value;         // expected when message is null
        const char *message;  // expected report
    } cases[] = {
        {"12.5", CASK_DOUBLE, 12.5, nullptr},
        {" 12.5 ", CASK_FLOAT, 12.5, nullptr},
        {"12.5", CASK_INT, 12, nullptr},
        {"-12.9", CASK_INT, -12, nullptr},
        {"0x10", CASK_INT, 16, nullptr},
        {"010", CASK_INT, 8, nullptr},
        {"1e3", CASK_SHORT, 1000, nullptr},
        {"65", CASK_CHAR, 65, nullptr},
        {"-127", CASK_BYTE, -127, nullptr},
        {"4294967295", CASK_UINT, 4294967295.0, nullptr},
        {"5000000000", CASK_I64, 5000000000.0, nullptr},
        {"-0", CASK_UINT, 0, nullptr},
        {"12abc", CASK_INT, 0, "ArgCvt cannot convert \"12abc\" to Integer"},
        {"A", CASK_CHAR, 0, "ArgCvt cannot convert \"A\" to Integer"},
        {"", CASK_INT, 0, "ArgCvt cannot convert \"\" to Integer"},
        {"  ", CASK_DOUBLE, 0, "ArgCvt cannot convert \"  \" to Real"},
        {"abc", CASK_DOUBLE, 0, "ArgCvt cannot convert \"abc\" to Real"},
        {"1e999", CASK_DOUBLE, 0, "ArgCvt range error converting \"1e999\" to Real"},
        {"3000000000", CASK_INT, 0, "ArgCvt range error converting \"3000000000\" to Integer"},
        {"1e19", CASK_I64, 0, "ArgCvt range error converting \"1e19\" to Integer"},
        {"nan", CASK_INT, 0, "ArgCvt range error converting \"nan\" to Integer"},
        {"-1", CASK_UINT, 0, "ArgCvt range error converting \"-1\" to Unsigned Integer"},
        {"-0.5", CASK_UBYTE, 0, "ArgCvt range error converting \"-0.5\" to Unsigned Integer"},
        {"x1", CASK_UINT, 0, "ArgCvt cannot convert \"x1\" to Unsigned Integer"},
        {"300", CASK_BYTE, 0, "ArgCvt range error converting \"300\" to Byte"},
        {"-128", CASK_CHAR, 0, "ArgCvt range error converting \"-128\" to Byte"},
        {"256", CASK_UBYTE, 0, "ArgCvt range error converting \"256\" to Unsigned Byte"},
        {"65536", CASK_USHORT, 0, "ArgCvt range error converting \"65536\" to Unsigned Short"},
        {"-32768", CASK_SHORT, 0, "ArgCvt range error converting \"-32768\" to Short"},
        {"1e40", CASK_FLOAT, 0, "ArgCvt range error converting \"1e+40\" to float"},
    };
    for (const Case &c : cases) {
        // Eight zeroed bytes hold the widest targets, double and I64, and leave unused high bytes
        // known.
        unsigned char out[8] = {};
        StatusType s = 0;
        ArgCvt(c.text, ARG_STRING, c.type, out, sizeof out, &s);
        // Reports are taken on every case, so a message from one case cannot be counted against
        // the next.
        std::vector<std::string> reports = Reports();
        if (c.message) {
            EXPECT_EQ(s, ARG__CNVERR) << c.text;
            EXPECT_EQ(reports, std::vector<std::string>{c.message}) << c.text;
            continue;
        }
        // On an unexpected failure the first report is printed next to the text, to show why the
        // conversion failed.
        ASSERT_EQ(s, 0) << c.text << " " << (reports.empty() ? "" : reports[0]);
        double got = 0;
        // The destination bytes are read back at the target type's own width with memcpy, which
        // avoids alignment problems. CHAR is read as signed 8-bit, matching its Byte range in the
        // cases above.
        switch (c.type) {
        case CASK_CHAR:
        case CASK_BYTE: got = static_cast<int8_t>(out[0]); break;
        case CASK_UBYTE: got = out[0]; break;
        case CASK_SHORT: { int16_t x; memcpy(&x, out, 2); got = x; break; }
        case CASK_INT: { int32_t x; memcpy(&x, out, 4); got = x; break; }
        case CASK_UINT: { uint32_t x; memcpy(&x, out, 4); got = x; break; }
        case CASK_I64: { int64_t x; memcpy(&x, out, 8); got = static_cast<double>(x); break; }
        case CASK_FLOAT: { float x; memcpy(&x, out, 4); got = x; break; }
        case CASK_DOUBLE: memcpy(&got, out, 8); break;
        }
        // Exact comparison works because every expected value is exactly representable as a
        // double.
        EXPECT_EQ(got, c.value) << c.text;
    }
}

// Doubles print with 15 significant digits (1/3 gives 0.333333333333333), ARG_STRING_SHORT with
// 10, and floats with 6. A CHAR prints as its number, so 'A' gives "65".
TEST_F(Arg, NumbersToText)
{
    struct Case {
        int32_t type;
        int32_t dest;
        std::vector<unsigned char> raw;
        const char *text;
    };
    // Copies the raw bytes of v, whatever its type, so each case supplies its source exactly as
    // ArgCvt reads it.
    auto bytes = [](auto v) {
        std::vector<unsigned char> b(sizeof v);
        memcpy(b.data(), &v, sizeof v);
        return b;
    };
    const Case cases[] = {
        {CASK_DOUBLE, ARG_STRING, bytes(0.1), "0.1"},
        {CASK_DOUBLE, ARG_STRING, bytes(1.0 / 3), "0.333333333333333"},
        {CASK_DOUBLE, ARG_STRING_SHORT, bytes(1.0 / 3), "0.3333333333"},
        {CASK_FLOAT, ARG_STRING, bytes(1.0f / 3), "0.333333"},
        {CASK_CHAR, ARG_STRING, bytes('A'), "65"},
        {CASK_UBYTE, ARG_STRING, bytes(uint8_t(200)), "200"},
        {CASK_SHORT, ARG_STRING, bytes(int16_t(-300)), "-300"},
        {CASK_UINT, ARG_STRING, bytes(uint32_t(4000000000u)), "4000000000"},
        {CASK_INT, ARG_STRING, bytes(int32_t(-7)), "-7"},
        {CASK_I64, ARG_STRING, bytes(INT64_MIN), "-9223372036854775808"},
        {CASK_UI64, ARG_STRING, bytes(UINT64_MAX), "18446744073709551615"},
    };
    for (const Case &c : cases) {
        char out[40];
        StatusType s = 0;
        ArgCvt(c.raw.data(), c.type, c.dest, out, sizeof out, &s);
        EXPECT_EQ(s, 0) << c.text;
        EXPECT_STREQ(out, c.text);
    }
    // Too small: what fits stays, terminated.
    char small[4];
    StatusType s = 0;
    double d = 123456.0;
    // "123456" needs 7 bytes but only 4 are given. The first 3 characters stay with a NUL after
    // them, the status becomes ARG__CNVERR, and one report is made.
    ArgCvt(&d, CASK_DOUBLE, ARG_STRING, small, sizeof small, &s);
    EXPECT_EQ(s, ARG__CNVERR);
    EXPECT_STREQ(small, "123");
    EXPECT_EQ(Reports(), std::vector<std::string>{
                             "ArgCvt error converting to string, destination length too small"});
    s = 0;
    // Text-to-text is cut the same way, keeping "abc" of "abcdef". Its report is taken but not
    // checked.
    ArgCvt("abcdef", ARG_STRING, ARG_STRING, small, sizeof small, &s);
    EXPECT_EQ(s, ARG__CNVERR);
    EXPECT_STREQ(small, "abc");
    Reports();
}

// Range checks apply between numeric types as well as from text: bit 63 set as UI64 cannot become
// I64, and a negative double cannot become UI64. Conversions that only lose precision succeed,
// such as -2.9 to SHORT or UINT64_MAX to DOUBLE.
TEST_F(Arg, NumbersBetweenClasses)
{
    struct Case {
        int32_t from;
        std::vector<unsigned char> raw;
        int32_t to;
        const char *message;  // or null: succeeds
    };
    auto bytes = [](auto v) {
        std::vector<unsigned char> b(sizeof v);
        memcpy(b.data(), &v, sizeof v);
        return b;
    };
    const Case cases[] = {
        {CASK_UI64, bytes(uint64_t(1) << 63), CASK_I64,
         "ArgCvt range error converting \"9223372036854775808\" to Integer"},
        {CASK_INT, bytes(int32_t(-1)), CASK_UINT,
         "ArgCvt range error converting \"-1\" to Unsigned Integer"},
        {CASK_DOUBLE, bytes(-1.0), CASK_UI64,
         "ArgCvt range error converting \"-1\" to Unsigned Integer"},
        {CASK_DOUBLE, bytes(1e20), CASK_INT,
         "ArgCvt range error converting \"1e+20\" to Integer"},
        {CASK_DOUBLE, bytes(double(NAN)), CASK_I64, "ArgCvt range error converting \"NaN\" to Integer"},
        {CASK_DOUBLE, bytes(1e39), CASK_FLOAT, "ArgCvt range error converting \"1e+39\" to float"},
        {CASK_INT, bytes(int32_t(128)), CASK_BYTE, "ArgCvt range error converting \"128\" to Byte"},
        {CASK_UINT, bytes(uint32_t(70000)), CASK_SHORT,
         "ArgCvt range error converting \"70000\" to Short"},
        {CASK_DOUBLE, bytes(-2.9), CASK_SHORT, nullptr},
        {CASK_I64, bytes(int64_t(5)), CASK_UBYTE, nullptr},
        {CASK_UI64, bytes(UINT64_MAX), CASK_DOUBLE, nullptr},
    };
    for (const Case &c : cases) {
        unsigned char out[8];
        StatusType s = 0;
        ArgCvt(c.raw.data(), c.from, c.to, out, sizeof out, &s);
        std::vector<std::string> r = Reports();
        if (c.message) {
            EXPECT_EQ(s, ARG__CNVERR) << c.message;
            EXPECT_EQ(r, std::vector<std::string>{c.message});
        } else {
            EXPECT_EQ(s, 0);
            EXPECT_TRUE(r.empty());
        }
    }
    // Int keeps the low 32 bits of a value it cannot hold.
    int32_t i = 0;
    StatusType s = 0;
    // 4294967297 is 2^32 + 1, so the low 32 bits give 1 with status 0. Compare 1e20 above, which
    // is reported as a range error.
    double d = 4294967297.0;
    ArgCvt(&d, CASK_DOUBLE, CASK_INT, &i, sizeof i, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(i, 1);
    // Unknown codes, and a destination too small for its type.
    int16_t small = 0;
    // A 2-byte destination for an INT is refused with a "destination length too small" report.
    ArgCvt(&i, CASK_INT, CASK_INT, &small, sizeof small, &s);
    ArgCvt(&i, 10, CASK_INT, &i, sizeof i, &s);  // not reached: status already set
    EXPECT_EQ(s, ARG__CNVERR);
    // The status is reset before each following call so that call actually runs. Each of the three
    // calls adds exactly one report.
    s = 0;
    ArgCvt(&i, 10, CASK_INT, &i, sizeof i, &s);
    EXPECT_EQ(s, ARG__CNVERR);
    s = 0;
    ArgCvt(&i, CASK_INT, CASK_STRUCT, &i, sizeof i, &s);
    EXPECT_EQ(s, ARG__CNVERR);
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "ArgCvt error converting \"1\", destination length too small",
                             "ArgCvt unknown source type code = \"10\"",
                             "ArgCvt unknown destination type code = \"0\""}));
}

// Converting "1e999" fails with a range error, yet errno must come back as the caller left it.
TEST_F(Arg, ConversionKeepsErrno)
{
    errno = 1234;
    int32_t i = 0;
    StatusType s = 0;
    ArgCvt("1e999", ARG_STRING, CASK_INT, &i, sizeof i, &s);
    EXPECT_EQ(errno, 1234);
    Reports();
}

TEST_F(Arg, PutGetRoundTripsAndTypeKeeping)
{
    StatusType s = 0;
    ArgPuti(args, "i", -5, &s);
    ArgPutd(args, "d", 0.1, &s);
    ArgPutc(args, "c", 'A', &s);
    ArgPutu64(args, "u64", UINT64_MAX, &s);
    ArgPutString(args, "t", "12.5", &s);
    ASSERT_EQ(s, 0);
    int32_t i = 0;
    double d = 0;
    char c = 0;
    uint64_t u64 = 0;
    ArgGeti(args, "i", &i, &s);
    ArgGetd(args, "d", &d, &s);
    ArgGetc(args, "c", &c, &s);
    ArgGetu64(args, "u64", &u64, &s);
    ASSERT_EQ(s, 0);
    EXPECT_EQ(i, -5);
    // Exact equality: 0.1 goes in and comes out as the same double.
    EXPECT_EQ(d, 0.1);
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(u64, UINT64_MAX);
    EXPECT_EQ(Text("d"), "0.1");
    EXPECT_EQ(Text("c"), "65");
    // A text item can be read as a number: "12.5" gives 12.5 as a double and 12 as an int.
    ArgGetd(args, "t", &d, &s);
    ArgGeti(args, "t", &i, &s);
    EXPECT_EQ(d, 12.5);
    EXPECT_EQ(i, 12);

    // An existing item keeps its type: a double put into "i" is truncated.
    ArgPutd(args, "i", 7.9, &s);
    CaskIdType item = 0;
    ArgFind(args, "i", &item, &s);
    CaskCodeType code = 0;
    // Null pointers are passed for the outputs of CaskInfo that this check does not need.
    CaskInfo(item, nullptr, &code, nullptr, nullptr, &s);
    Free(item);
    EXPECT_EQ(code, CASK_INT);
    EXPECT_EQ(Text("i"), "7");

    // A number into a text item is written as text.
    ArgPuti(args, "t", 42, &s);
    EXPECT_EQ(Text("t"), "42");
    // The status is checked only once, after the whole run of calls, so any one failing call shows
    // here.
    ASSERT_EQ(s, 0);
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Arg, ExistingByteItemChecksItsRange)
{
    StatusType s = 0;
    CaskIdType b = Make(args, "b", CASK_BYTE);
    Free(b);
    for (int32_t v : {300, -128}) {
        // The status is reset each time round, so both puts are tried and both are reported.
        s = 0;
        ArgPuti(args, "b", v, &s);
        EXPECT_EQ(s, ARG__CNVERR) << v;
    }
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "ArgCvt range error converting \"300\" to Byte",
                             "ArgCvt range error converting \"-128\" to Byte"}));
    s = 0;
    ArgPuti(args, "b", -127, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(Text("b"), "-127");
}

TEST_F(Arg, TextItemsResizeAndComeBackWhole)
{
    StatusType s = 0;
    // The item starts 10 characters long. Putting "abc" makes it 4, the 3 letters plus the
    // terminator.
    CaskIdType t = Make(args, "t", CASK_CHAR, {10});
    ArgPutString(args, "t", "abc", &s);
    uint32_t dims[CASK_MAX_DIMS];
    int32_t ndims = 0;
    CaskInfo(t, nullptr, nullptr, &ndims, dims, &s);
    Free(t);
    EXPECT_EQ(ndims, 1);
    EXPECT_EQ(dims[0], 4u);
    EXPECT_EQ(Text("t"), "abc");

    std::string long500(500, 'z');
    ArgPutString(args, "long", long500.c_str(), &s);
    // A 500-character text needs room 501 to come back whole.
    EXPECT_EQ(Text("long", 501), long500);
    // Too small a buffer: an error, and what fits.
    std::vector<char> buf(100);
    // With 100 bytes, 99 'z's come back with a terminator, and the status is set.
    ArgGetString(args, "long", buf.size(), buf.data(), &s);
    EXPECT_EQ(s, ARG__CNVERR);
    EXPECT_EQ(std::string(buf.data()), std::string(99, 'z'));
    Reports();
}

TEST_F(Arg, GetFailures)
{
    StatusType s = 0;
    int32_t i = 0;
    uint32_t u = 0;
    // A missing name gives CASK__NOITEM and a report naming the item.
    ArgGeti(args, "missing", &i, &s);
    EXPECT_EQ(s, CASK__NOITEM);
    EXPECT_EQ(Reports(), std::vector<std::string>{"Failed to find CASK item \"missing\""});

    s = 0;
    ArgPuti(args, "neg", -1, &s);
    // -1 stored as an int cannot be read as unsigned, so the get reports the range error.
    ArgGetu(args, "neg", &u, &s);
    EXPECT_EQ(s, ARG__CNVERR);
    EXPECT_EQ(Reports(), std::vector<std::string>{
                             "ArgCvt range error converting \"-1\" to Unsigned Integer"});

    Make(args, "undef", CASK_INT, {}, false);
    Make(args, "sub", CASK_STRUCT, {}, false);
    MakeWith<int32_t>(args, "arr", CASK_INT, {3}, {1, 2, 3});
    MakeWith<char>(args, "nonul", CASK_CHAR, {2}, {'a', 'b'});
    // An undefined item gives CASK__UNDEFINED. A structure, an int array and a char array with no
    // terminator all give ARG__NOTSCALAR.
    struct Case {
        const char *name;
        StatusType status;
    } cases[] = {{"undef", CASK__UNDEFINED},
                 {"sub", ARG__NOTSCALAR},
                 {"arr", ARG__NOTSCALAR},
                 {"nonul", ARG__NOTSCALAR}};
    for (const Case &c : cases) {
        s = 0;
        ArgGeti(args, c.name, &i, &s);
        EXPECT_EQ(s, c.status) << c.name;
    }
    // Nothing can be converted into a structure or an array item.
    s = 0;
    ArgPuti(args, "sub", 1, &s);
    EXPECT_EQ(s, ARG__NOTSCALAR);
    s = 0;
    ArgPuti(args, "arr", 1, &s);
    EXPECT_EQ(s, ARG__NOTSCALAR);
    // The not-scalar statuses above are returned without adding any report.
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Arg, ToStringOfArraysAndStructures)
{
    StatusType s = 0;
    MakeWith<int32_t>(args, "ints", CASK_INT, {3}, {1, 2, 3});
    MakeWith<double>(args, "d", CASK_DOUBLE, {}, {2.5});
    ArgPutString(args, "t", "abc", &s);
    CaskIdType ints = 0;
    ArgFind(args, "ints", &ints, &s);

    char buf[64];
    uint64_t p = 0;
    // An int array prints as its elements separated by spaces, and the position moves to the end
    // of the text: "1 2 3" leaves p at 5.
    ArgToString(ints, sizeof buf, &p, buf, &s);
    EXPECT_EQ(std::string(buf), "1 2 3");
    EXPECT_EQ(p, 5u);
    // Appending at the position; an array cut silently when full.
    p = 5;
    // Starting at position 5 with a room of 9 adds only "1" after the old text. The status stays 0
    // even though the array is cut short.
    ArgToString(ints, 9, &p, buf, &s);
    EXPECT_EQ(std::string(buf), "1 2 31");
    EXPECT_EQ(s, 0);
    Free(ints);

    p = 0;
    // In a structure each component's text is followed by a space, giving "1 2 3 2.5 abc ".
    ArgToString(args, sizeof buf, &p, buf, &s);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(std::string(buf), "1 2 3 2.5 abc ");

    // Position at or past the end: nothing written.
    p = 70;
    ArgToString(args, sizeof buf, &p, buf, &s);
    // A position past the room is brought back to the room size (64) instead of being used to
    // write.
    EXPECT_EQ(p, sizeof buf);

    // No room for the structure's next component.
    p = 0;
    // A room of 7 holds "1 2 3 " plus its NUL. The next component does not fit, which reports
    // "(struct)" and sets ARG__CNVERR.
    ArgToString(args, 7, &p, buf, &s);
    EXPECT_EQ(s, ARG__CNVERR);
    EXPECT_EQ(std::string(buf), "1 2 3 ");

    // A text that does not fit its buffer.
    s = 0;
    CaskIdType t = 0;
    ArgFind(args, "t", &t, &s);
    p = 0;
    // "abc" in 3 bytes keeps "ab" plus a NUL and reports "(char array 1)".
    ArgToString(t, 3, &p, buf, &s);
    EXPECT_EQ(s, ARG__CNVERR);
    EXPECT_STREQ(buf, "ab");
    Free(t);
    EXPECT_EQ(Reports(),
              (std::vector<std::string>{
                  "ArgToString error converting to string, destination length too small (struct)",
                  "ArgToString error converting to string, destination length too small (char "
                  "array 1)"}));

    // An empty structure has no text.
    s = 0;
    CaskIdType empty = Make(0, "e", CASK_STRUCT);
    p = 0;
    ArgToString(empty, sizeof buf, &p, buf, &s);
    // A structure with no components gives CASK__NOITEM rather than an empty string.
    EXPECT_EQ(s, CASK__NOITEM);
    Drop(empty);
}

// Collects the lines printed by ArgCaskList. With stopAfter set to N, the Nth line makes Printer
// set a status.
struct Printed {
    std::vector<std::string> lines;
    size_t stopAfter = 0;  // 0: never
};

// Called once per listed line with the client pointer passed to ArgCaskList. A status it sets ends
// the listing, and ArgCaskList returns that status.
void Printer(void *client, const char *line, StatusType *status)
{
    auto *p = static_cast<Printed *>(client);
    p->lines.emplace_back(line);
    if (p->stopAfter && p->lines.size() == p->stopAfter) *status = CASK__TCL_CMD;
}

TEST_F(Arg, CaskListLines)
{
    StatusType s = 0;
    ArgPuti(args, "n", 42, &s);
    ArgPutString(args, "label", "hello", &s);
    Make(args, "undef", CASK_DOUBLE, {}, false);
    MakeWith<int16_t>(args, "s", CASK_SHORT, {3}, {1, -2, 3});
    CaskIdType sa = Make(args, "sa", CASK_STRUCT, {2});
    // One subscript, 2, picks the second cell of the 2-element structure array, so the float is
    // placed in sa[2].
    uint32_t k = 2;
    CaskIdType e = 0;
    CaskCell(sa, 1, &k, &e, &s);
    MakeWith<float>(e, "f", CASK_FLOAT, {}, {1.5f});
    Free(e);
    Free(sa);
    ASSERT_EQ(s, 0);
    Printed out;
    // No line buffer is given here (size 0, null pointer), so no line is cut.
    ArgCaskList(args, 0, nullptr, Printer, &out, &s);
    EXPECT_EQ(s, 0);
    // Names sit in a padded column, and each structure level indents two more spaces. Dimensions
    // are bracketed, and a text shows its stored size: "hello" is [6] with its terminator. Arrays
    // appear in braces, structure-array cells as sa[1] and sa[2], and an undefined value as
    // "Undefined".
    EXPECT_EQ(out.lines, (std::vector<std::string>{
                             "ArgStructure         Struct ",
                             "  n                    Int     42 ",
                             "  label                Char   [6] \"hello\"",
                             "  undef                Double  Undefined ",
                             "  s                    Short  [3] { 1 -2 3 }",
                             "  sa                   Struct [2]",
                             "    sa[1]                Struct ",
                             "    sa[2]                Struct ",
                             "      f                    Float   1.5 ",
                         }));
    // The undefined value was shown, not reported.
    EXPECT_TRUE(Reports().empty());

    // A print routine that fails ends the listing with its status.
    Printed two;
    // Printer sets its status on the second line, so the listing stops after exactly two lines.
    two.stopAfter = 2;
    ArgCaskList(args, 0, nullptr, Printer, &two, &s);
    EXPECT_EQ(s, CASK__TCL_CMD);
    EXPECT_EQ(two.lines.size(), 2u);
}

TEST_F(Arg, CaskListCutsLongLines)
{
    StatusType s = 0;
    ArgPutString(args, "text", std::string(100, 'a').c_str(), &s);
    std::vector<int32_t> many(50, 12345);
    MakeWith<int32_t>(args, "ints", CASK_INT, {50}, many);
    Printed out;
    char line[60];
    // A 60-byte line buffer limits each line to 59 characters. The first line is the structure
    // heading, then the text, then the array.
    ArgCaskList(args, sizeof line, line, Printer, &out, &s);
    ASSERT_EQ(s, 0);
    ASSERT_EQ(out.lines.size(), 3u);
    const std::string &t = out.lines[1];
    EXPECT_EQ(t.size(), sizeof line - 1);
    // A cut text ends with "..." before its closing quote.
    EXPECT_EQ(t.substr(t.size() - 4), "...\"");
    const std::string &a = out.lines[2];
    EXPECT_LE(a.size(), sizeof line - 1);
    // A cut array ends with " ...}" after the last value that fit.
    EXPECT_EQ(a.substr(a.size() - 5), " ...}");
    EXPECT_EQ(a.substr(0, 39), "  ints                 Int    [50] { 12");
    EXPECT_TRUE(Reports().empty());
}

TEST_F(Arg, CheckItem)
{
    StatusType s = 0;
    CaskIdType ints = Make(args, "ints", CASK_INT, {3, 4});
    CaskIdType names = Make(args, "names", CASK_CHAR, {16, 5});
    // -1 in a dimension list matches any size at that place.
    const int32_t d34[] = {3, 4}, dAny4[] = {-1, 4}, d35[] = {3, 5}, d5[] = {5};
    // The status is not reset between these four checks, so all four must pass for it to stay 0.
    ArgCheckItem(ints, CASK_INT, 2, d34, &s);
    // ARG_CASK with -1 dimensions accepts any type and shape.
    ArgCheckItem(ints, ARG_CASK, -1, nullptr, &s);
    ArgCheckItem(ints, CASK_INT, 2, dAny4, &s);
    // ARG_STRING with the single dimension 5 accepts the 16 by 5 char array. The first dimension
    // is the text length and is not compared.
    ArgCheckItem(names, ARG_STRING, 1, d5, &s);
    EXPECT_EQ(s, 0);
    EXPECT_TRUE(Reports().empty());

    // One call reports every mismatch it finds: here both the wrong code and the wrong number of
    // dimensions.
    ArgCheckItem(ints, CASK_DOUBLE, 1, d35, &s);
    EXPECT_EQ(s, CASK__INVITEM);
    EXPECT_EQ(Reports(), (std::vector<std::string>{
                             "Expected CASK item code is CASK_DOUBLE, actual is CASK_INT",
                             "Expected CASK item to have 1 dimensions, but it had 2"}));
    s = 0;
    // d35 {3,5} against the actual {3,4} differs at index 1, and the message calls it dimension 1.
    ArgCheckItem(ints, CASK_INT, 2, d35, &s);
    EXPECT_EQ(s, CASK__INVITEM);
    EXPECT_EQ(Reports(), std::vector<std::string>{
                             "Expected CASK item dimension 1 to be 5 but it is 4"});
    s = 0;
    // Codes outside -2 to 12 give CASK__INVCODE and a report of the allowed range.
    ArgCheckItem(ints, -4, -1, nullptr, &s);
    EXPECT_EQ(s, CASK__INVCODE);
    EXPECT_EQ(Reports(), std::vector<std::string>{
                             "The CASK code of -4 is invalid, must be between -2 and 12"});
    Free(ints);
    Free(names);
}

TEST_F(Arg, ToStringOfADeepTree)
{
    // Deeper than recursion on the C stack would survive.
    CaskIdType top = Make(0, "d", CASK_STRUCT);
    // 100000 levels of nesting; "v" is then created in the level that Nest returned.
    CaskIdType at = Nest(top, 100000);
    MakeWith<int32_t>(at, "v", CASK_INT, {}, {7});
    Free(at);
    char buf[16];
    uint64_t p = 0;
    StatusType s = 0;
    ArgToString(top, sizeof buf, &p, buf, &s);
    EXPECT_EQ(s, 0);
    // The 16-byte buffer ends up holding "7" and 14 spaces, 15 characters plus the NUL, and the
    // status stays 0.
    EXPECT_EQ(std::string(buf), "7" + std::string(14, ' '));
    Drop(top);
}

}  // namespace
