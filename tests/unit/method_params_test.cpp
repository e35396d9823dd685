// The default method's registration and parameters: names, defaults by the
// instrument's pivot count, the matching of choice values, integer limits
// without margin, the import file name.
#include <gtest/gtest.h>

#include <string>

#include "method_test_util.h"

using namespace method_test;

namespace {

// Get returns a parameter's current text from ConfigGetParameter; the buffer starts as "?", so a
// call that writes nothing shows up as "?", and a nonzero status fails the test with the
// parameter's name.
std::string Get(const char *name)
{
    char buf[128] = "?";
    StatusType s = 0;
    ConfigGetParameter(name, buf, sizeof buf, &s);
    EXPECT_EQ(s, 0) << name;
    return buf;
}

// Holds what ConfigParameterDetails reports for one parameter number: its type letter ('I'
// integer, 'C' choice), its lower and upper limits, and numValues, which is the count of choices
// for a 'C' parameter (9 for "Target selection").
struct Details {
    std::string name;
    char type;
    double lo, hi;
    int numValues;
};

// The outputs start as null name and limits of -1, and d{} zeroes type and numValues, so an output
// the call leaves untouched shows as an empty name or -1 rather than stray memory.
Details Param5(int number)
{
    Details d{};
    const char *name = nullptr;
    double limits[2] = {-1, -1};
    const char *const *values = nullptr;
    StatusType s = 0;
    ConfigParameterDetails(number, &name, &d.type, limits, &d.numValues, &values, &s);
    EXPECT_EQ(s, 0);
    d.name = name ? name : "";
    d.lo = limits[0];
    d.hi = limits[1];
    return d;
}

}  // namespace

// Thirteen parameters in all; the integer limits and defaults follow the pivot count: with 250
// pivots, fibre numbers run 0 to 249, sky fibres 1 to 250, and the highest sky fibre defaults to
// 250 itself.
TEST(MethodParams, RegisteredFirstWithNineParametersAndDefaultsByPivotCount)
{
    Reports reports;
    {
        MethodEngine e(250);
        char name[CONFIG_METHOD_NAME_LEN];
        StatusType s = 0;
        ConfigGetMethodName(0, sizeof name, name, &s);
        EXPECT_STREQ(name, "Quenda Default Scheme");
        EXPECT_EQ(ConfigNumberParameters(), 13);
        EXPECT_EQ(Get("Target selection"), "by hardest target");
        EXPECT_EQ(Get("Tentative deallocation"), "if fibres are unallocated");
        EXPECT_EQ(Get("Fibre Uncrossing"), "never");
        EXPECT_EQ(Get("Fibre Swapping"), "swap at end of iterative algorithm");
        const struct {
            int number;
            const char *name;
            double lo, hi;
            const char *value;
        } integers[] = {{9, "Number of fibres to leave for sky (obsolete)", 0, 249, "0"},
                        {10, "Fibre to recover (expert)", 0, 249, "1"},
                        {11, "Priority for Bonus Targets (expert)", 0, 9, "4"},
                        {12, "Lowest Fibre for sky (expert)", 1, 250, "1"},
                        {13, "Highest Fibre for sky (expert)", 1, 250, "250"}};
        // Each integer parameter is looked up both by number and by name, so a test passes only if
        // ConfigParameterDetails and ConfigGetParameter refer to the same entry.
        for (const auto &c : integers) {
            const Details d = Param5(c.number);
            EXPECT_EQ(d.name, c.name);
            EXPECT_EQ(d.type, 'I');
            EXPECT_EQ(d.lo, c.lo) << c.name;
            EXPECT_EQ(d.hi, c.hi) << c.name;
            EXPECT_EQ(Get(c.name), c.value);
        }
        const Details selection = Param5(5);
        EXPECT_EQ(selection.name, "Target selection");
        EXPECT_EQ(selection.type, 'C');
        EXPECT_EQ(selection.numValues, 9);
    }
    {
        // At 400 pivots the choice defaults differ from those at 250, and the highest sky fibre
        // follows the count to 400.
        MethodEngine e(400);
        EXPECT_EQ(Get("Target selection"), "iterative target allocation");
        EXPECT_EQ(Get("Tentative deallocation"), "never");
        EXPECT_EQ(Get("Fibre Uncrossing"), "when allocation completed");
        EXPECT_EQ(Get("Highest Fibre for sky (expert)"), "400");
    }
    // Reports are collected across both engines; none are expected, so neither set-up nor reading
    // a parameter produces report text.
    EXPECT_TRUE(reports.take().empty());
}

// A choice marked "(expert)" matches a value that begins with its text up
// to the mark, blank included; any other matches a leading part of it.
TEST(MethodParams, ChoiceValuesMatchByTheirLeadingText)
{
    Reports reports;
    MethodEngine e;
    const struct {
        const char *value;
        const char *stored;  // null: refused
    } cases[] = {
        {"by furthest target (expert)", "by furthest target (expert)"},
        {"by furthest target ", "by furthest target (expert)"},
        {"by furthest target and more", "by furthest target (expert)"},
        {"by furthest target", nullptr},           // the blank before the mark is required
        {"by", "by most crowded target"},
        {"", "by most crowded target"},
        {"iterative", "iterative target allocation"},
        {"by hardest target", "by hardest target"},
        {"by hardest target!", nullptr},  // longer than the choice
        {"only", "only allocate sky"},
        {"import ascii allocation table ", "import ascii allocation table (expert)"},
        {"import with", nullptr},
        {"Iterative", nullptr},
    };
    // Resetting to "by straightest target" before every case lets a refused value be seen to leave
    // the stored one unchanged; for example, "by furthest target" stops short of the blank before
    // "(expert)" and is refused, while "by furthest target " matches.
    for (const auto &c : cases) {
        Param("Target selection", "by straightest target");
        StatusType s = 0;
        ConfigSetParameter("Target selection", c.value, &s);
        // take() empties the collected reports, so each case sees only the text its own call
        // produced.
        const auto texts = reports.take();
        if (c.stored) {
            EXPECT_EQ(s, 0) << c.value;
            EXPECT_EQ(Get("Target selection"), c.stored) << c.value;
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(s, CONFIG__INVAL_PARM_VALUE) << c.value;
            EXPECT_EQ(Get("Target selection"), "by straightest target") << c.value;
            ASSERT_EQ(texts.size(), 1u);
            EXPECT_EQ(texts[0], std::string("'") + c.value +
                                    "' is not one of the possible values for 'Target selection'");
        }
    }
}

// Integer limits are inclusive with no margin: 9 and 0 pass for the bonus priority while 10 and -1
// fail, and surrounding blanks are accepted while trailing letters or an empty value are not.
TEST(MethodParams, IntegersWithinTheirLimitsExactly)
{
    Reports reports;
    MethodEngine e(250);
    const char *bonus = "Priority for Bonus Targets (expert)";
    const char *highest = "Highest Fibre for sky (expert)";
    const struct {
        const char *name, *value;
        StatusType status;
        const char *text;
    } cases[] = {
        {bonus, "9", 0, nullptr},
        {bonus, "0", 0, nullptr},
        {bonus, " 7 ", 0, nullptr},
        {bonus, "10", CONFIG__PARM_OUT_RANGE,
         "Parameter 'Priority for Bonus Targets (expert)' must be between 0 and 9. 10 is invalid."},
        {bonus, "-1", CONFIG__PARM_OUT_RANGE,
         "Parameter 'Priority for Bonus Targets (expert)' must be between 0 and 9. -1 is invalid."},
        {bonus, "4x", CONFIG__INVAL_PARM_VALUE,
         "'4x' is not a valid value for integer parameter 'Priority for Bonus Targets (expert)'"},
        {bonus, "", CONFIG__INVAL_PARM_VALUE,
         "'' is not a valid value for integer parameter 'Priority for Bonus Targets (expert)'"},
        {highest, "250", 0, nullptr},
        {highest, "251", CONFIG__PARM_OUT_RANGE,
         "Parameter 'Highest Fibre for sky (expert)' must be between 1 and 250. 251 is invalid."},
        {highest, "99999999999999999999", CONFIG__PARM_OUT_RANGE, nullptr},
    };
    for (const auto &c : cases) {
        // Captured before the call so that a refused value can be shown to leave the stored one as
        // it was.
        const std::string before = Get(c.name);
        StatusType s = 0;
        ConfigSetParameter(c.name, c.value, &s);
        EXPECT_EQ(s, c.status) << c.value;
        const auto texts = reports.take();
        if (c.status == 0) {
            // Compared as integers because the value may be stored in another form than it was
            // given: " 7 " read back gives 7.
            EXPECT_EQ(std::stoi(Get(c.name)), std::stoi(c.value));
            EXPECT_TRUE(texts.empty());
        } else {
            EXPECT_EQ(Get(c.name), before) << "left unchanged";
            ASSERT_EQ(texts.size(), 1u);
            // The twenty-digit value has no expected text; only its status and the presence of
            // exactly one report are checked.
            if (c.text) {
                EXPECT_EQ(texts[0], c.text);
            }
        }
    }
    StatusType s = 0;
    ConfigSetParameter("Fibre swapping", "never", &s);  // names match exactly
    EXPECT_EQ(s, CONFIG__INVAL_PARM_NAME);
    EXPECT_EQ(reports.take(),
              std::vector<std::string>{"'Fibre swapping' is not a recognised parameter name"});

    // The method's own numbering: 1 to 9 only.
    CONFIG_MethodInfo *info = const_cast<CONFIG_MethodInfo *>(ConfigGetMethodInfo());
    const char *name = nullptr;
    char type = 0;
    double limits[2];
    int n = 0;
    const char *const *values = nullptr;
    s = 0;
    // The method's own details call refuses number 10, although ConfigParameterDetails above
    // accepted 10 to 13, so the two calls number parameters differently.
    ConfigMethodParamDetails(info, 10, &name, &type, limits, &n, &values, &s);
    EXPECT_EQ(s, CONFIG__INVAL_PARM_NO);
    EXPECT_EQ(reports.take(), std::vector<std::string>{
                                  "Attempt to get details about non-existent method-specific parameter"});
}

TEST(MethodParams, ImportFileNameIsBounded)
{
    MethodEngine e;
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    const std::string longName(400, 'f');
    // A 400-character name is stored cut to its first 279 characters.
    ConfigSetImportFile(longName.c_str());
    EXPECT_EQ(std::string(ConfigMethod__state(info)->ImportFile), longName.substr(0, 279));
    ConfigSetImportFile(nullptr);  // no name: the stored one stays
    // A length of 279 shows that the null call left the earlier, shortened name in place.
    EXPECT_EQ(strlen(ConfigMethod__state(info)->ImportFile), 279u);
}
