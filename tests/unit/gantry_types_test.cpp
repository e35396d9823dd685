// Target and fibre type codes: encoding and decoding, compatibility,
// criteria, display strings and colours, combinations and wavelengths.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gantry_test_instrument.h"

using namespace gantry_test;

namespace {

// The high bit of a target type marks it as disabled; Off sets it on any type character.
const char DISABLED = static_cast<char>(0x80);
char Off(char c) { return static_cast<char>(c | DISABLED); }

// One test instrument per rule family; the rules key on the name only.
class GantryTypes : public ::testing::Test {
protected:
    // RulesOf picks the rule family by name alone. "Kestrel-old-404" falls under the Kestrel
    // prefix, and "Kestrel-Petrel" is matched before that prefix.
    void SetUp() override
    {
        for (const char *name : {"Kestrel", "Kestrel-old-404", "Kestrel-Petrel", "Egret",
                                 "Merlin"})
            inst[name] = Make(name, &calls);
        // The wavelength state is process-wide: start every test from the
        // initial state.
        GantryType any = I("Kestrel");
        // These three setters are called once, through one instrument, to put the wavelength state
        // back before each test, since the fixture treats that state as shared by all instruments.
        GantrySetFibreCombo(any, 0);
        GantrySetWavelengthCombo(any, 0);
        GantrySetObsWavelength(any, 0.6);
    }
    // at() throws for a name not built in SetUp, so a misspelt instrument name fails loudly.
    GantryType I(const std::string &name) { return inst.at(name).get(); }

    Calls calls;
    std::map<std::string, InstrumentPtr> inst;
};

// For Kestrel-Petrel a "-wN" or "_wN" suffix gives wlen N - 1: w3 gives 2, w1 gives 0, w9 gives 8.
// w0, an uppercase W, another letter, a missing digit or a suffix without its separator are all
// refused. Every other case leaves wlen at -1.
TEST_F(GantryTypes, EncodeTargetType)
{
    struct {
        const char *inst;
        const char *text;
        int known;
        char type;
        int wlen;
    } cases[] = {
        {"Kestrel", "p", 1, 'P', -1},
        {"Kestrel", "s", 1, 'S', -1},
        {"Kestrel", "P1", 1, '1', -1},
        {"Kestrel", "PA", 1, '1', -1},
        {"Kestrel", "pb", 1, '2', -1},
        {"Kestrel", "S2", 1, 'C', -1},
        {"Kestrel", "Sa", 1, 'B', -1},
        {"Kestrel", "S-", 1, 'S', -1},
        {"Kestrel", "F_", 1, 'F', -1},
        {"Kestrel", "F", 1, 'F', -1},
        {"Kestrel", "F1", 0, 0, -1},
        {"Kestrel", "FB", 0, 0, -1},
        {"Kestrel", "P3", 0, 0, -1},
        {"Kestrel", "M", 0, 0, -1},
        {"Kestrel", "G", 0, 0, -1},
        {"Kestrel", "", 0, 0, -1},
        {"Kestrel", nullptr, 0, 0, -1},
        {"Kestrel", "P-w1", 0, 0, -1},  // only Petrel takes a suffix
        {"Kestrel-old-404", "P2", 1, '2', -1},
        {"Kestrel-Petrel", "S_w3", 1, 'S', 2},
        {"Kestrel-Petrel", "P2-w1", 1, '2', 0},
        {"Kestrel-Petrel", "P-w9", 1, 'P', 8},
        {"Kestrel-Petrel", "P-w12", 1, 'P', 0},  // nothing after the digit is read
        {"Kestrel-Petrel", "P-w0", 0, 0, -1},
        {"Kestrel-Petrel", "P-W1", 0, 0, -1},
        {"Kestrel-Petrel", "P-x1", 0, 0, -1},
        {"Kestrel-Petrel", "P-w", 0, 0, -1},
        {"Kestrel-Petrel", "P1w1", 0, 0, -1},
        {"Merlin", "P", 1, 'P', -1},
        {"Merlin", "P1", 0, 0, -1},
        {"Merlin", "S-", 1, 'S', -1},
        {"Egret", "M", 1, 'P', -1},
        {"Egret", "m", 1, 'P', -1},
        {"Egret", "g", 1, 'G', -1},
        {"Egret", "U", 1, 'U', -1},
        {"Egret", "I", 1, 'I', -1},
        {"Egret", "J", 1, 'J', -1},
        {"Egret", "A", 1, 'A', -1},
        {"Egret", "T", 1, 'T', -1},
        {"Egret", "X", 0, 0, -1},
        {"Egret", "P1", 0, 0, -1},
        {"Egret", "S-w1", 0, 0, -1},
    };
    for (auto &c : cases) {
        // The outputs start at sentinels, so the expectations show that type is written even on
        // failure (0), spect is always 0, and wlen is always written.
        char type = 'Q', spect = 'Q';
        int16_t wlen = 77;
        std::string what = std::string(c.inst) + " " + (c.text ? c.text : "(null)");
        EXPECT_EQ(GantryEncodeTargetType(I(c.inst), c.text, &type, &spect, &wlen), c.known)
            << what;
        EXPECT_EQ(type, c.type) << what;
        EXPECT_EQ(spect, 0) << what;
        EXPECT_EQ(wlen, c.wlen) << what;
    }
}

// wlen N appends "_w" with N + 1: 2 gives "_w3", 0 gives "_w1", 4 gives "_w5". spect is appended
// only when spectKnown is set. An unknown type gives " " and an empty text.
TEST_F(GantryTypes, DecodeTargetType)
{
    struct {
        const char *inst;
        char type, spect;
        int spectKnown, wlen;
        int known;
        const char *string, *text;
    } cases[] = {
        {"Kestrel", 'P', 0, 0, 2, 1, "P_w3", "Program object"},
        {"Kestrel", '1', 'A', 1, -1, 1, "1A", "Program object (1) (A)"},
        {"Kestrel", 'C', 'B', 1, 0, 1, "CB_w1", "Sky (2) (B)"},
        {"Kestrel", 'S', ' ', 1, -1, 1, "S", "Sky"},
        {"Kestrel", 'S', 'A', 0, -1, 1, "S", "Sky"},  // spect ignored when not known
        {"Kestrel", 'S', 'Z', 1, -1, 0, " ", ""},
        {"Kestrel", 'U', 0, 0, -1, 0, " ", ""},
        {"Kestrel", Off('F'), 0, 0, -1, 1, "F", "Guide star"},
        {"Merlin", '2', 0, 0, -1, 1, "2", "Program object (2)"},
        {"Egret", 'P', 0, 0, -1, 1, "M", "Nettle target"},
        {"Egret", Off('P'), 0, 0, -1, 1, "M", "Nettle target (obscured) "},
        {"Egret", 'M', 0, 0, -1, 1, "M", "Nettle target"},
        {"Egret", 'G', 0, 0, -1, 1, "G", "Condor guide star"},
        {"Egret", 'X', 0, 0, -1, 1, "X", "Unallocated"},
        {"Egret", 'J', 'A', 1, -1, 1, "J", "IFU sky target"},
        {"Egret", 'A', 0, 0, 4, 1, "A_w5", "Lantern sky target"},
        {"Egret", '1', 0, 0, -1, 0, " ", ""},
    };
    // The row's expected string stands in the failure message to identify the case.
    for (auto &c : cases) {
        char string[GANTRY_TYPE_STRING_SIZE], text[GANTRY_TYPE_TEXT_SIZE];
        std::string what = std::string(c.inst) + " " + c.string;
        EXPECT_EQ(GantryDecodeTargetType(I(c.inst), c.type, c.spect, c.spectKnown,
                                         static_cast<int16_t>(c.wlen), string, sizeof string,
                                         text, sizeof text),
                  c.known)
            << what;
        EXPECT_STREQ(string, c.string) << what;
        EXPECT_STREQ(text, c.text) << what;
    }

    // Small buffers are cut, never overrun.
    char string[3] = "..", text[6] = ".....";
    EXPECT_EQ(GantryDecodeTargetType(I("Egret"), Off('P'), 0, 0, 2, string, sizeof string, text,
                                     sizeof text),
              1);
    EXPECT_STREQ(string, "M_");
    EXPECT_STREQ(text, "Nettl");
}

// Guide, telescope-guide and sky predicates, with the disabled flag set and clear. The flag does
// not change the answer in any row, while 'A' and 'J' count as sky only under Egret.
TEST_F(GantryTypes, TargetPredicates)
{
    GantryType k = I("Kestrel"), e = I("Egret");
    struct {
        GantryType inst;
        char type;
        int guide, telGuide, sky;
    } cases[] = {
        {k, 'F', 1, 0, 0},       {k, Off('F'), 1, 0, 0}, {k, 'G', 1, 1, 0},
        {e, Off('G'), 1, 1, 0},  {k, 'S', 0, 0, 1},      {k, 'B', 0, 0, 1},
        {k, Off('C'), 0, 0, 1},  {k, 'A', 0, 0, 0},      {k, 'J', 0, 0, 0},
        {e, 'A', 0, 0, 1},       {e, Off('J'), 0, 0, 1}, {e, 'P', 0, 0, 0},
    };
    for (auto &c : cases) {
        EXPECT_EQ(GantryIsTargetGuide(c.inst, c.type), c.guide) << int(c.type);
        EXPECT_EQ(GantryIsTargetTelGuide(c.inst, c.type), c.telGuide) << int(c.type);
        EXPECT_EQ(GantryIsTargetSky(c.inst, c.type), c.sky) << int(c.type);
    }
    // The unallocated type depends on the family: 'X' for Egret, 'U' for Merlin.
    EXPECT_EQ(GantryUnallocatedType(e), 'X');
    EXPECT_EQ(GantryUnallocatedType(I("Merlin")), 'U');
    EXPECT_EQ(GantryDisabledTargetType(e, 'U'), Off('U'));
    EXPECT_EQ(GantryEnabledTargetType(e, Off('U')), 'U');
    EXPECT_EQ(GantryEnabledTargetType(e, 'U'), 'U');
    char type = 0, spect = 'x';
    // The sky target type is 'S' with spect cleared to 0.
    GantryTargetSkyType(k, &type, &spect);
    EXPECT_EQ(type, 'S');
    EXPECT_EQ(spect, 0);
}

// For Egret, types 0 to 2 report a fibre length of 445000. The other rows report 130000, the test
// instrument's Extension, and type 0x82 does the same under Egret.
TEST_F(GantryTypes, FibreTypes)
{
    GantryType k = I("Kestrel"), e = I("Egret"), m = I("Merlin");
    struct {
        GantryType inst;
        int type;
        const char *text;
        int sharesSky, exists;
        uint32_t length;
    } cases[] = {
        {k, 0, "Guide", 0, 1, 130000},          {k, 2, "Spectrograph", 1, 1, 130000},
        {k, 0x80, "Guide", 0, 1, 130000},       {m, 0x81, "Spectrograph", 1, 1, 130000},
        {e, 0, "Guide", 0, 1, 445000},          {e, 1, "IFU", 0, 1, 445000},
        {e, 2, "IFU sky", 0, 1, 445000},        {e, 3, "Nettle", 1, 1, 130000},
        {e, 4, "Quill", 1, 1, 130000},          {e, 7, "Quill", 1, 1, 130000},
        {e, 8, "Quill", 1, 1, 130000},          {e, 5, "Lantern sky", 0, 1, 130000},
        {e, 6, "Test", 1, 1, 130000},           {e, 9, "None-existent", 1, 0, 130000},
        {e, 0x89, "None-existent", 1, 0, 130000}, {e, 10, "Unknown", 1, 1, 130000},
        {e, 0x82, "IFU sky", 0, 1, 130000},     // a broken fibre is not "exactly 2"
    };
    for (auto &c : cases) {
        EXPECT_STREQ(GantryGetPivotText(c.inst, c.type), c.text) << c.type;
        EXPECT_EQ(GantryPivotSharesSky(c.inst, c.type), c.sharesSky) << c.type;
        EXPECT_EQ(GantryFibreReallyExists(c.inst, c.type), c.exists) << c.type;
        EXPECT_EQ(GantryGetFibreLength(c.inst, c.type), c.length) << c.type;
    }
    // Under Egret, types 4, 7 and 8 match one another, even with the 0x80 flag on one side. Under
    // Kestrel, 4 and 8 do not match, while 0x81 matches 1.
    EXPECT_EQ(GantryPivotTypeMatch(e, 4, 8), 1);
    EXPECT_EQ(GantryPivotTypeMatch(e, 0x87, 4), 1);
    EXPECT_EQ(GantryPivotTypeMatch(e, 4, 5), 0);
    EXPECT_EQ(GantryPivotTypeMatch(k, 4, 8), 0);
    EXPECT_EQ(GantryPivotTypeMatch(k, 0x81, 1), 1);
    // Marking type 2 as broken sets the 0x80 bit, giving 0x82, which GantryIsFibreBroken then
    // reports.
    EXPECT_EQ(GantryBrokenFibreType(k, 2), 0x82);
    EXPECT_EQ(GantryIsFibreBroken(k, 0x82), 1);
    EXPECT_EQ(GantryIsFibreBroken(k, 2), 0);
    EXPECT_EQ(GantryIsFibreGuide(k, 0), 1);
    EXPECT_EQ(GantryIsFibreGuide(k, 0x80), 0);  // the flag is not removed here
}

// allowed[p] lists the target letters that pivot type p accepts. A disabled target or a pivot with
// the 0x80 bit set is never compatible, and pivot types 9 and -1 fall outside the table.
TEST_F(GantryTypes, EgretCompatibilityMatrix)
{
    // Targets each pivot type may take, per row of the positioner's table.
    const char *allowed[9] = {"F", "IT", "STJ", "SPT", "SUT", "STA", "SPUITAJ", "SUT", "SUT"};
    GantryType e = I("Egret");
    for (int pivot = 0; pivot < 9; ++pivot)
        for (char t : std::string("FSPGUITAJXB")) {
            int want = strchr(allowed[pivot], t) != nullptr;
            EXPECT_EQ(GantryTargetPivotCompatible(e, t, 0, pivot), want) << pivot << t;
            EXPECT_EQ(GantryTargetPivotCompatible(e, Off(t), 0, pivot), 0) << pivot << t;
            EXPECT_EQ(GantryTargetPivotCompatible(e, t, 0, pivot | 0x80), 0) << pivot << t;
        }
    EXPECT_EQ(GantryTargetPivotCompatible(e, 'S', 0, 9), 0);
    EXPECT_EQ(GantryTargetPivotCompatible(e, 'S', 0, -1), 0);
}

// Spectrograph 'A' is passed in every case. A disabled guide target 'F' still fits pivot 0 under
// Kestrel, unlike the Egret rule above.
TEST_F(GantryTypes, KestrelCompatibility)
{
    GantryType k = I("Kestrel");
    struct {
        char target;
        int pivot, want;
    } cases[] = {
        {'F', 0, 1}, {'F', 1, 0}, {'P', 0, 0}, {'P', 1, 1}, {'P', 2, 1}, {'S', 2, 1},
        {'1', 1, 1}, {'1', 2, 0}, {'B', 0, 0}, {'2', 2, 1}, {'C', 1, 0}, {Off('F'), 0, 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(GantryTargetPivotCompatible(k, c.target, 'A', c.pivot), c.want)
            << c.target << c.pivot;
}

// The order of types in the result is part of the expectation. max caps how many may be written:
// with room for 3, the Egret 'U' list keeps 4 and 6 and leaves out 7 and 8.
TEST_F(GantryTypes, CompatiblePivotTypes)
{
    struct {
        const char *inst;
        char target;
        unsigned max;
        std::vector<int> want;
    } cases[] = {
        {"Egret", 'U', 8, {4, 7, 8, 6}},
        {"Egret", 'U', 4, {4, 7, 8, 6}},
        {"Egret", 'U', 3, {4, 6}},  // 7 and 8 need room to spare
        {"Egret", 'U', 1, {4}},
        {"Egret", 'S', 10, {2, 3, 4, 7, 8, 5, 6}},
        {"Egret", 'F', 10, {0}},
        {"Egret", 'G', 10, {}},
        {"Egret", Off('U'), 10, {}},
        {"Egret", 'Q', 10, {}},
        {"Kestrel", 'P', 8, {1, 2}},
        {"Kestrel", 'P', 1, {}},
        {"Kestrel", 'B', 8, {1}},
        {"Kestrel", '2', 8, {2}},
        {"Kestrel", 'F', 8, {0}},
        {"Kestrel", 'F', 0, {}},
        {"Kestrel-old-404", 'S', 2, {1, 2}},
        {"Kestrel-Petrel", 'P', 8, {1}},
        {"Merlin", 'S', 8, {1}},
        {"Merlin", Off('F'), 8, {0}},
    };
    for (auto &c : cases) {
        // The array is prefilled with -99 and n with 99, so the check after the call shows both
        // the count and that the slot past it was left alone.
        int types[12];
        for (int &t : types) t = -99;
        unsigned n = 99;
        GantryCompatiblePivotTypes(I(c.inst), c.max, c.target, 0, &n, types);
        std::string what = std::string(c.inst) + " " + c.target + " " + std::to_string(c.max);
        EXPECT_EQ(std::vector<int>(types, types + n), c.want) << what;
        EXPECT_EQ(types[n], -99) << what;  // nothing written past the count
    }
}

// Each family's criteria list is checked for length and its first and last names.
// GantryTargetCriteriaMet is then tried with flag arrays of all, none, or only the first flag set,
// and with shorter counts.
TEST_F(GantryTypes, Criteria)
{
    struct {
        const char *inst;
        unsigned count;
        const char *first, *last;
    } names[] = {{"Egret", 9, "Disabled", "Condor guider"},
                 {"Kestrel", 7, "Guide", "Spect 2"},
                 {"Kestrel-Petrel", 3, "Guide", "Petrel"},
                 {"Merlin", 3, "Guide", "Merlin"}};
    for (auto &c : names) {
        unsigned n = 0;
        const char *const *list = nullptr;
        GantryTargetCriteria(I(c.inst), &n, &list);
        ASSERT_EQ(n, c.count) << c.inst;
        EXPECT_STREQ(list[0], c.first);
        EXPECT_STREQ(list[n - 1], c.last);
    }

    const int all[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const int none[9] = {};
    // Only the first flag, Egret's "Disabled" criterion, is set. With it, a disabled 'I' scores 1,
    // against 2 when every flag is set and 0 when none is.
    const int onlyDisabled[9] = {1};
    struct {
        const char *inst;
        const int *flags;
        unsigned n;
        char target;
        int met;
    } cases[] = {
        {"Egret", all, 9, 'I', 1},
        {"Egret", all, 9, Off('I'), 2},
        {"Egret", onlyDisabled, 9, Off('I'), 1},
        {"Egret", none, 9, Off('I'), 0},
        {"Egret", all, 9, 'G', 1},
        {"Egret", all, 8, 'G', 0},  // criterion 8 not offered
        {"Egret", all, 9, 'X', 0},
        {"Egret", all, 0, Off('S'), 0},
        {"Kestrel", all, 7, 'B', 1},
        {"Kestrel", all, 2, 'B', 0},  // flags past the count are not read
        {"Kestrel", all, 7, '2', 1},
        {"Kestrel", none, 7, 'P', 0},
        {"Kestrel-Petrel", all, 3, 'P', 1},
        {"Kestrel-Petrel", all, 3, '1', 0},
        {"Merlin", all, 3, Off('F'), 1},
    };
    for (auto &c : cases)
        EXPECT_EQ(GantryTargetCriteriaMet(I(c.inst), c.flags, c.n, c.target, 0, 0), c.met)
            << c.inst << " " << int(c.target) << " " << c.n;
}

// With 0.01 pixel per micron and offset 500, the target at (12000, -6000) maps to 12000 * 0.01 +
// 500 = 620 and 6000 * 0.01 + 500 = 560. Every expected shape is centred half a pixel beyond, at
// (620.5, 560.5). The grey argument only changes the outline colour.
TEST_F(GantryTypes, DrawTarget)
{
    // Test instrument: FieldRadIncPark 120000; radius 1200 gives 0.01 pixel
    // per micron.  Target at (12000, -6000), offset 500, zoom 1.
    struct {
        const char *inst;
        char type;
        int32_t x, y;
        float zoom, tscale;
        int offset;
        int16_t grey;
        const char *want;
    } cases[] = {
        {"Kestrel", 'P', 12000, -6000, 1, 1, 500, 0,
         "oval 590.500000 590.500000 650.500000 530.500000"},
        {"Kestrel", Off('1'), 12000, -6000, 1, 1, 500, 1,
         "oval 590.500000 590.500000 650.500000 530.500000"},
        {"Kestrel", 'S', 12000, -6000, 1, 1, 500, 0,
         "poly 590.500000 560.500000 620.500000 530.500000 650.500000 560.500000 620.500000 "
         "590.500000 -outline DeepSkyBlue"},
        {"Egret", 'J', 12000, -6000, 1, 1, 500, 1,
         "poly 590.500000 560.500000 620.500000 530.500000 650.500000 560.500000 620.500000 "
         "590.500000 -outline grey60"},
        {"Kestrel", 'F', 12000, -6000, 1, 1, 500, 1,
         "rect 578.500000 602.500000 662.500000 518.500000 -outline grey40"},
        {"Kestrel", 'F', 12000, -6000, 1, 1, 500, 0,
         "rect 578.500000 602.500000 662.500000 518.500000 -outline maroon"},
        {"Egret", 'G', 0, 0, 2, 0.5f, 0, 0,
         "oval -28.500000 29.500000 29.500000 -28.500000 -outline blue -width 2"},
        {"Egret", 'G', 0, 0, 2, 0.5f, 0, 1,
         "oval -28.500000 29.500000 29.500000 -28.500000 -outline grey20 -width 2"},
        {"Egret", 'T', 0, 0, 2, 0.5f, 0, 0, "oval -14.500000 15.500000 15.500000 -14.500000"},
    };
    for (auto &c : cases) {
        char out[GANTRY_DRAW_TARGET_SIZE];
        // The result is 1 when the drawing command fits the buffer.
        EXPECT_EQ(GantryDrawTarget(I(c.inst), c.type, 0, c.x, c.y, c.zoom, c.tscale, 1200,
                                   c.offset, c.grey, out, sizeof out),
                  1);
        EXPECT_STREQ(out, c.want);
    }
    char small[10];
    // A 10-byte buffer holds "oval -29." (nine characters and the terminator), and the result is 0
    // because the command was cut.
    EXPECT_EQ(GantryDrawTarget(I("Kestrel"), 'P', 0, 0, 0, 1, 1, 1200, 0, 0, small, sizeof small),
              0);
    EXPECT_STREQ(small, "oval -29.");
}

// Each row is run twice, with the grey argument 0 and then 1, against the colour and the grey
// shade. The combination argument changes the answer for some Egret types, and an unknown
// combination 99 falls back to "Gray".
TEST_F(GantryTypes, FibreColour)
{
    GantryType k = I("Kestrel"), e = I("Egret"), m = I("Merlin");
    struct {
        GantryType inst;
        int type, combo;
        const char *colour, *grey;
    } cases[] = {
        {k, 0x80, -1, "Red", "Red"},        {k, 0, 2, "Green", "grey95"},
        {k, 1, -1, "LightBlue", "grey80"},  {m, 2, -1, "Yellow", "grey55"},
        {e, 0x83, -1, "Gray", "grey95"},    {e, 0x83, 1, "Gray", "grey95"},
        {e, 0, -1, "Green", "grey70"},      {e, 1, -1, "Orange", "grey50"},
        {e, 3, -1, "LightBlue", "grey40"},  {e, 8, -1, "Wheat", "grey80"},
        {e, 6, -1, "Pink", "grey10"},       {e, 9, -1, "Gray", "grey90"},
        {e, 10, -1, "Gray", "grey95"},      {e, 0, 1, "Green", "grey90"},
        {e, 1, 1, "Red", "grey55"},         {e, 2, 1, "LightBlue", "grey75"},
        {e, 3, 1, "Gray", "grey95"},        {e, 4, 6, "LightBlue", "grey75"},
        {e, 4, 99, "Gray", "grey95"},
    };
    for (auto &c : cases) {
        char colour[20];
        GantryFibreColour(c.inst, c.type, c.combo, 0, colour, sizeof colour);
        EXPECT_STREQ(colour, c.colour) << c.type << " " << c.combo;
        GantryFibreColour(c.inst, c.type, c.combo, 1, colour, sizeof colour);
        EXPECT_STREQ(colour, c.grey) << c.type << " " << c.combo;
    }
    // A size of 4 gives "Lig" plus the terminator. A size of 0 writes nothing, so the earlier text
    // remains.
    char cut[8] = "xxxxxxx";
    GantryFibreColour(k, 1, -1, 0, cut, 4);
    EXPECT_STREQ(cut, "Lig");
    GantryFibreColour(k, 1, -1, 0, cut, 0);
    EXPECT_STREQ(cut, "Lig");  // no room: nothing written
}

TEST_F(GantryTypes, ExchangeCodesAndCombinations)
{
    GantryType e = I("Egret"), k = I("Kestrel");
    const char *names[3] = {}, *abbrs[3] = {};
    unsigned n = 0;
    GantryPAFTypes(e, 3, &n, names, abbrs);
    EXPECT_EQ(n, 3u);
    EXPECT_STREQ(names[2], "LANTERN");
    EXPECT_STREQ(abbrs[0], "OKPI");
    const char *one[1] = {}, *oneAbbr[1] = {};
    GantryPAFTypes(e, 1, &n, one, oneAbbr);
    // n reports the full count of 3 even though only one slot was offered and filled.
    EXPECT_EQ(n, 3u);  // the full count, one entry written
    EXPECT_STREQ(one[0], "OKAPI");
    GantryPAFTypes(k, 3, &n, names, abbrs);
    EXPECT_EQ(n, 0u);

    struct {
        GantryType inst;
        bool paf;  // PAF group instead of a fibre combination
        int id;
        std::vector<int> want;
    } codes[] = {
        {e, true, 0, {3, 1, 2, 6}},    {e, true, 1, {4, 7, 8}},  {e, true, 2, {5}},
        {e, true, 3, {}},              {k, true, 0, {}},         {e, false, 7, {1, 2, 4, 7, 8, 0}},
        {e, false, 11, {5, 4, 7, 0}},  {e, false, 12, {}},       {k, false, 0, {0, 1, 2}},
        {k, false, 6, {0, 2}},         {I("Kestrel-Petrel"), false, 0, {0, 1}},
        {I("Kestrel-Petrel"), false, 3, {}},  {I("Merlin"), false, 2, {1}},
        {k, false, -1, {}},
    };
    // For each row, out receives the fibre codes of one PAF group or one fibre combination, in the
    // expected order. Unknown ids, including -1, give an empty list.
    for (auto &c : codes) {
        int out[8];
        unsigned count = 99;
        if (c.paf)
            GantryPAFFibreCodes(c.inst, c.id, 8, &count, out);
        else
            GantryComboFibreCodes(c.inst, c.id, 8, &count, out);
        EXPECT_EQ(std::vector<int>(out, out + count), c.want) << c.paf << " " << c.id;
    }
    // With room for 2, combination 7 writes its first two codes, reports all 6, and leaves the
    // third slot at -5.
    int two[3] = {-5, -5, -5};
    GantryComboFibreCodes(e, 7, 2, &n, two);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(two[1], 2);
    EXPECT_EQ(two[2], -5);

    struct {
        const char *inst;
        unsigned count;
        int last;
        const char *lastName, *lastMode;
    } combos[] = {{"Egret", 12, 11, "Lantern sky + Quill + calibration",
                   "COLTNSIM/COM/LTN/7+1FIB"},
                  {"Kestrel", 7, 6, "Spectrograph 2 + guide fibres", ""},
                  {"Kestrel-Petrel", 3, 2, "Spectrograph fibres only", ""},
                  {"Merlin", 3, 2, "Spectrograph fibres only", ""}};
    for (auto &c : combos) {
        const char *cn[12] = {}, *mn[12] = {};
        GantryFibreCombos(I(c.inst), 12, &n, cn, mn);
        EXPECT_EQ(n, c.count) << c.inst;
        EXPECT_STREQ(cn[c.last], c.lastName) << c.inst;
        EXPECT_STREQ(mn[c.last], c.lastMode) << c.inst;
    }
}

// The first name is always the observing wavelength set in SetUp, 0.6 micron, printed as
// "600.000000 nm". The number and last name of the choices follow the fibre combination for Egret;
// for Kestrel combinations 0 and 7 give the same three.
TEST_F(GantryTypes, WavelengthCombos)
{
    GantryType e = I("Egret"), k = I("Kestrel");
    struct {
        GantryType inst;
        int fibreCombo;
        unsigned count;
        const char *last;
    } cases[] = {{k, 0, 3, "1000nm"},  {k, 7, 3, "1000nm"},  {e, 0, 3, "1000nm"},
                 {e, 3, 4, "860nm"},   {e, 5, 4, "860nm"},   {e, 6, 7, "1000nm + Quill=860nm"},
                 {e, 11, 7, "1000nm + Quill=860nm"}};
    for (auto &c : cases) {
        GantrySetFibreCombo(c.inst, c.fibreCombo);
        const char *names[8] = {};
        unsigned n = 0;
        GantryWavelengthCombos(c.inst, 8, &n, names);
        EXPECT_EQ(n, c.count) << c.fibreCombo;
        EXPECT_STREQ(names[0], "600.000000 nm");
        EXPECT_STREQ(names[n - 1], c.last) << c.fibreCombo;
    }
    // After setting 0.4861 micron, the first entry reads "486.100000 nm".
    GantrySetObsWavelength(k, 0.4861);
    const char *names[1] = {};
    unsigned n = 0;
    GantryWavelengthCombos(k, 1, &n, names);
    EXPECT_STREQ(names[0], "486.100000 nm");
}

TEST_F(GantryTypes, FibreAndPointingWavelengths)
{
    struct {
        const char *inst;
        int fibreCombo, waveCombo;
        char target;
        double want;
    } cases[] = {
        {"Kestrel", 0, 0, 'P', 0.5},      {"Kestrel", 0, 0, '2', 0.7},
        {"Kestrel-Petrel", 0, 0, '2', 0.5}, {"Kestrel", 0, 1, 'P', 0.3},
        {"Kestrel", 0, 2, 'S', 1.0},      {"Kestrel", 0, 9, 'P', 0.0},
        {"Kestrel", 0, 0, 'G', 0.65},     {"Kestrel", 0, 2, 'F', 0.6},
        {"Egret", 0, 2, Off('F'), 0.73},  {"Egret", 0, 0, 'P', 0.5},
        {"Egret", 0, 1, 'P', 0.3},        {"Egret", 0, 2, 'U', 1.0},
        {"Egret", 0, 3, 'P', 0.0},        {"Egret", 4, 0, 'U', 0.5},
        {"Egret", 4, 2, 'U', 0.58},       {"Egret", 4, 3, 'P', 0.86},
        {"Egret", 4, 4, 'U', 0.0},        {"Egret", 8, 2, 'U', 0.58},
        {"Egret", 8, 2, 'P', 0.3},        {"Egret", 8, 6, Off('U'), 0.86},
        {"Egret", 8, 5, 'S', 1.0},        {"Egret", 8, 7, 'U', 0.0},
        {"Egret", 8, 0, 'U', 0.5},
    };
    // The two observing wavelengths are set afresh for every row, before the combinations, so each
    // expectation is independent of the rows before it. Under Kestrel, '2' targets take the second
    // wavelength 0.7, but under Kestrel-Petrel they take 0.5, and an unknown wavelength
    // combination 9 gives 0.0.
    for (auto &c : cases) {
        GantryType inst = I(c.inst);
        GantrySetObsWavelength(inst, 0.5);
        GantrySetObsWavelength2(inst, 0.7);
        GantrySetFibreCombo(inst, c.fibreCombo);
        GantrySetWavelengthCombo(inst, c.waveCombo);
        EXPECT_DOUBLE_EQ(GantryGetFibreWavelength(inst, c.target), c.want)
            << c.inst << " " << c.fibreCombo << " " << c.waveCombo << " " << c.target;
    }

    struct {
        const char *inst;
        int fibreCombo;
        double obs, want;
    } pointing[] = {
        {"Egret", 3, 0.52, 0.52},   {"Egret", 5, 0.5199, 0.5199}, {"Egret", 4, 0.8601, 0.8601},
        {"Egret", 4, 0.8602, 0.58}, {"Egret", 4, 0.6, 0.58},      {"Egret", 6, 0.6, 0.6},
        {"Kestrel", 4, 0.6, 0.6},
    };
    // With Egret combination 4 the pointing wavelength follows the observing one up to 0.8601,
    // while 0.8602 and 0.6 both give 0.58. The other combinations shown, and Kestrel, return the
    // observing wavelength unchanged.
    for (auto &c : pointing) {
        GantryType inst = I(c.inst);
        GantrySetFibreCombo(inst, c.fibreCombo);
        GantrySetObsWavelength(inst, c.obs);
        EXPECT_DOUBLE_EQ(GantryGetPointingWavelength(inst), c.want) << c.obs;
    }
}

// Kestrel leaves the parameters alone. Egret writes the angle 0.25 into params[0] when the second
// argument is 0, and 0 when it is 1, without touching params[1].
TEST_F(GantryTypes, PositionAngleOnlyForEgret)
{
    double params[2] = {9, 9};
    GantrySetPositionAngle(I("Kestrel"), 0, 0.25, params);
    EXPECT_EQ(params[0], 9);
    GantrySetPositionAngle(I("Egret"), 0, 0.25, params);
    EXPECT_EQ(params[0], 0.25);
    GantrySetPositionAngle(I("Egret"), 1, 0.25, params);
    EXPECT_EQ(params[0], 0.0);
    EXPECT_EQ(params[1], 9);
}

}  // namespace
