// Keyword values in target comments, and proper motions taken from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/output.h"

namespace {

// Calls ConfParseComment repeatedly, starting each call at the position the previous call reported
// through next, and collects "key=value" strings until a call returns zero. When rest is given, it
// receives the text from the last reported position onward.
std::vector<std::string> parseAll(const char *comment, std::string *rest = nullptr)
{
    std::vector<std::string> out;
    // The parser is not given any buffer sizes, so the key and value arrays are sized exactly by
    // the library's length constants.
    char key[CONF_KEYWORD_LEN], value[CONF_KEYVALUE_LEN];
    const char *p = comment, *next = nullptr;
    while (ConfParseComment(p, key, value, &next)) {
        out.push_back(std::string(key) + "=" + value);
        p = next;
    }
    if (rest) *rest = next;
    return out;
}

TEST(ConfParseComment, LeadingKeywordValuesOnly)
{
    std::string rest;
    // The keyword is padded to eight characters and "-" becomes "_". Text values are quoted and
    // numbers are not. Parsing stops at "star", so the later (SNR=5) is never read and rest keeps
    // the leading blank.
    EXPECT_EQ(parseAll("(BAND=V) (PM-RA=0.012) star (SNR=5)", &rest),
              (std::vector<std::string>{"BAND    =\"V\"", "PM_RA   =0.012"}));
    EXPECT_EQ(rest, " star (SNR=5)");
    // Leading semicolons and commas are skipped, and the blank after "=" is dropped from the
    // number.
    EXPECT_EQ(parseAll(";,(B-V)= 0.6,(CATEGORY=qso)"),
              (std::vector<std::string>{"B_V     =0.6", "CATEGORY=\"qso\""}));
    EXPECT_TRUE(parseAll("plain comment").empty());
    // An unknown keyword or a group with no "=" gives nothing, the same as plain or empty text.
    EXPECT_TRUE(parseAll("(NOTAKEY=1)").empty());
    EXPECT_TRUE(parseAll("(BAND 1)").empty());
    EXPECT_TRUE(parseAll("").empty());
}

TEST(ConfParseComment, LongValuesAreBounded)
{
    // The 500-character value is far longer than the value buffer can hold.
    std::string comment = "(CATEGORY=" + std::string(500, 'q') + ")";
    char key[CONF_KEYWORD_LEN], value[CONF_KEYVALUE_LEN];
    const char *next = nullptr;
    ASSERT_EQ(ConfParseComment(comment.c_str(), key, value, &next), 1);
    std::string v = value;
    // The value is cut to CONF_KEYVALUE_LEN - 1 characters but keeps both quotes, and next still
    // moves past the whole group to the end.
    EXPECT_EQ(v.size(), static_cast<size_t>(CONF_KEYVALUE_LEN - 1));
    EXPECT_EQ(v.front(), '"');
    EXPECT_EQ(v.back(), '"');
    EXPECT_EQ(*next, '\0');
}

TEST(ConfGetProperMotions, ArcsecondsPerYearToRadians)
{
    // Converts arcseconds per year to radians, with 648000 arcseconds to pi. For example,
    // PM-RA=0.5 gives 0.5 * k.
    const double k = 3.14159265359 / 648000.0;
    double ra = 1, dec = 1;
    EXPECT_EQ(ConfGetProperMotions("(PM-RA=0.5) (PM-DEC=-1.5) x", &ra, &dec), 1);
    EXPECT_DOUBLE_EQ(ra, 0.5 * k);
    EXPECT_DOUBLE_EQ(dec, -1.5 * k);
    // ra still holds 0.5 * k from the call before, so this checks that a missing PM-RA resets it
    // to zero rather than leaving it alone.
    EXPECT_EQ(ConfGetProperMotions("(PM-DEC=2)", &ra, &dec), 1);
    EXPECT_EQ(ra, 0.0);
    EXPECT_DOUBLE_EQ(dec, 2 * k);
    EXPECT_EQ(ConfGetProperMotions("(BAND=V) no motion", &ra, &dec), 0);
    // PM-RA only counts inside the leading keyword groups; text before them hides any later group.
    EXPECT_EQ(ConfGetProperMotions("star PM-RA later (PM-RA=1)", &ra, &dec), 0)
        << "keyword values must start the comment";
}

}  // namespace
