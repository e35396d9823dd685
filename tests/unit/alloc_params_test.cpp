// Parameters of every type: the integer range without margin (compared as
// longs), the 0.5 % margin of real ones, logical and choice values, text
// bounded on reading, and the method's parameters after the engine's four.
#include "alloc_test_util.h"

using namespace alloc_test;

namespace {

// Radians per degree; the instrument and the method info give the pivot angle limit in radians, so
// the accepted 10 degrees is checked as 10 * DEG.
constexpr double DEG = 6.28318530718 / 360.0;
// Parameters are looked up by this whole label, range and "(expert)" included, and refusal reports
// quote it unchanged.
const char *const FIB = "Fibre clearance (60 to 6000 microns) (expert)";
const char *const PIV = "Max non-radial pivot angle (0.00 to 17.19 degrees) (expert)";

}  // namespace

TEST(AllocParams, EngineIntegerAndRealParameters)
{
    Reports reports;
    Engine e;
    struct Case {
        const char *name, *value;
        StatusType status;
        const char *got;     // GetParameter afterwards
        const char *report;  // the report of a refusal
    } cases[] = {
        {FIB, "60", 0, "60", nullptr},
        {FIB, " 6000 ", 0, "6000", nullptr},
        {FIB, "59", CONFIG__PARM_OUT_RANGE, "6000",
         "Parameter 'Fibre clearance (60 to 6000 microns) (expert)' must be between 60 and 6000. 59 is invalid."},
        {FIB, "6001", CONFIG__PARM_OUT_RANGE, "6000", nullptr},
        // 2^32 + 100 would be 100 if cut to an int.
        {FIB, "4294967396", CONFIG__PARM_OUT_RANGE, "6000",
         "Parameter 'Fibre clearance (60 to 6000 microns) (expert)' must be between 60 and 6000. 4294967396 is invalid."},
        {FIB, "99999999999999999999", CONFIG__PARM_OUT_RANGE, "6000", nullptr},
        {FIB, "120.5", CONFIG__INVAL_PARM_VALUE, "6000",
         "'120.5' is not a valid value for integer parameter 'Fibre clearance (60 to 6000 microns) (expert)'"},
        {FIB, "", CONFIG__INVAL_PARM_VALUE, "6000", nullptr},
        {FIB, "100", 0, "100", nullptr},
        // Up to 0.5 % of the upper limit (17.188734) outside the limits.
        {PIV, "17.27", 0, "17.270000", nullptr},
        {PIV, "-0.08", 0, "-0.080000", nullptr},
        {PIV, "17.28", CONFIG__PARM_OUT_RANGE, "-0.080000",
         "Parameter 'Max non-radial pivot angle (0.00 to 17.19 degrees) (expert)' must be between 0.000000 and 17.188734. 17.280000 is invalid."},
        {PIV, "-0.09", CONFIG__PARM_OUT_RANGE, "-0.080000", nullptr},
        {PIV, "nan", CONFIG__INVAL_PARM_VALUE, "-0.080000",
         "'nan' is not a valid value for parameter 'Max non-radial pivot angle (0.00 to 17.19 degrees) (expert)'"},
        {PIV, "inf", CONFIG__INVAL_PARM_VALUE, "-0.080000", nullptr},
        {PIV, "12x", CONFIG__INVAL_PARM_VALUE, "-0.080000", nullptr},
        {PIV, "10", 0, "10.000000", nullptr},
    };
    // reports.take() empties the collected reports, so each case sees only the texts its own call
    // produced.
    for (const Case &c : cases) {
        StatusType s = 0;
        ConfigSetParameter(c.name, c.value, &s);
        EXPECT_EQ(s, c.status) << c.value;
        const auto texts = reports.take();
        if (c.report) {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), c.report);
        }
        // The read-back buffer of 100 holds the longest value here, a real written with six
        // decimals.
        s = 0;
        char buf[100];
        ConfigGetParameter(c.name, buf, sizeof buf, &s);
        EXPECT_STREQ(buf, c.got) << c.value;
    }
    // Accepted values are the working limits: in the methods' record, and
    // in the instrument while an engine operation asks it.
    struct Seen {
        GantryType inst;
        uint32_t fib = 0;
        double piv = 0;
        // Called from ConfigFieldCheck; it reads the instrument's working limits while the engine
        // operation is under way and returns 0.
        static int Fn(void *arg, char, const char *, int, int, int, int32_t, int32_t, double, double)
        {
            auto *s = static_cast<Seen *>(arg);
            s->fib = GantryGetFibClear(s->inst);
            s->piv = GantryGetMaxPivAng(s->inst);
            return 0;
        }
    } seen{e.inst()};
    // An empty configuration is enough: the expectations below need Fn to have run at least once
    // during the check.
    CaskIdType c = Config({}, {});
    StatusType s = 0;
    ConfigSetTargets(nullptr, c, 0, nullptr, nullptr, &s);
    ConfigFieldCheck(Seen::Fn, &seen, 0, &s);
    Delete(c);
    // Inside the operation the instrument holds the accepted 100 and 10 degrees; afterwards it
    // reports 60 again, and only the method info keeps the set values.
    EXPECT_EQ(seen.fib, 100u);
    EXPECT_NEAR(seen.piv, 10 * DEG, 1e-12);
    EXPECT_EQ(GantryGetFibClear(e.inst()), 60u);
    const CONFIG_MethodInfo *info = ConfigGetMethodInfo();
    EXPECT_EQ(info->FibreClear(info), 100u);
    EXPECT_NEAR(info->MaxPivAngle(info), 10 * DEG, 1e-12);
}

TEST(AllocParams, LogicalChoiceAndTextEntries)
{
    Reports reports;
    static const char *const choices[] = {"near", "far"};
    // A logical entry takes "T" or "F" only; other words such as "yes" are refused.
    CONFIG_ParamEntry flag{"Flag", 'L', {0, 0}, 0, nullptr, {0, nullptr, 0.0}, {}};
    // A choice entry with two allowed values, starting at the first; the integer field records the
    // chosen index.
    CONFIG_ParamEntry choice{"Choice", 'C', {0, 0}, 2, choices, {0, choices[0], 0.0}, {}};
    // Type 'C' with no choice list takes any text, the empty string included.
    CONFIG_ParamEntry text{"Text", 'C', {0, 0}, 0, nullptr, {0, nullptr, 0.0}, {}};
    struct Case {
        CONFIG_ParamEntry *p;
        const char *value;
        StatusType status;
        const char *got;
        const char *report;
    } cases[] = {
        {&flag, "T", 0, "T", nullptr},
        {&flag, "yes", CONFIG__INVAL_PARM_VALUE, "T", "'Flag' is a logical parameter and cannot be set to 'yes'"},
        {&flag, "F", 0, "F", nullptr},
        {&choice, "far", 0, "far", nullptr},
        {&choice, "middle", CONFIG__INVAL_PARM_VALUE, "far", "'middle' is not one of the possible values for 'Choice'"},
        {&text, "hello there", 0, "hello there", nullptr},
        {&text, "", 0, "", nullptr},
    };
    for (const Case &c : cases) {
        StatusType s = 0;
        ConfigParamSet(c.p, c.value, &s);
        EXPECT_EQ(s, c.status) << c.value;
        const auto texts = reports.take();
        if (c.report) {
            ASSERT_FALSE(texts.empty());
            EXPECT_EQ(texts.back(), c.report);
        }
        char buf[100];
        ConfigParamGet(c.p, buf, sizeof buf);
        EXPECT_STREQ(buf, c.got) << c.value;
    }
    // "far" is the second choice, so its index is 1.
    EXPECT_EQ(choice.Value.IntegerValue, 1);
    StatusType s = 0;
    ConfigParamSet(&text, "truncated", &s);
    // A four-byte buffer holds three characters and the terminator, so "truncated" reads back as
    // "tru".
    char small[4];
    ConfigParamGet(&text, small, sizeof small);
    EXPECT_STREQ(small, "tru");
    // The search compares names exactly, case included, and returns the table index or -1.
    const CONFIG_ParamEntry table[] = {flag, choice};
    EXPECT_EQ(ConfigParamFind(table, 2, "Choice"), 1);
    EXPECT_EQ(ConfigParamFind(table, 2, "choice"), -1);
}

TEST(AllocParams, MethodParametersFollowTheEngines)
{
    Reports reports;
    Engine e;
    TestMethod m;
    m.Register();
    // The engine's four parameters plus the one registered by TestMethod give five.
    EXPECT_EQ(ConfigNumberParameters(), 5);
    const char *name = nullptr;
    char type = 0;
    double limits[2];
    int n = 0;
    const char *const *values = nullptr;
    StatusType s = 0;
    // Numbers start at 1, so the fifth parameter is the method's first, "Target selection" with
    // three choices.
    ConfigParameterDetails(5, &name, &type, limits, &n, &values, &s);
    ASSERT_EQ(s, 0);
    EXPECT_STREQ(name, "Target selection");
    EXPECT_EQ(n, 3);
    // 0 and -3 are below the range and 6 is past the last of five; each one is refused.
    for (int bad : {0, -3, 6}) {
        s = 0;
        ConfigParameterDetails(bad, &name, &type, limits, &n, &values, &s);
        EXPECT_EQ(s, CONFIG__INVAL_PARM_NO) << bad;
    }
    // The earliest report left is the one for 0, the first bad number tried.
    EXPECT_EQ(reports.take().front(), "'0' is not a valid parameter number");
    s = 0;
    // A name the engine does not know is passed on to the method, which records the name and value
    // pair.
    ConfigSetParameter("Unknown one", "7", &s);
    EXPECT_EQ(m.setParams, (std::vector<std::pair<std::string, std::string>>{{"Unknown one", "7"}}));
    char buf[100];
    // The method answers reads of names it is given, writing "m:" before the name.
    ConfigGetParameter("Other", buf, sizeof buf, &s);
    EXPECT_STREQ(buf, "m:Other");
}
