// WoeSPrintf / WoeVSPrintf: the bounded formatting engine.
//
// Most cases are table driven.  Where the engine deliberately differs from
// glibc's printf (rounding exact halves up, "Inf"/"NaN", the 39 digit
// precision cap, the dropped minus sign of values rounding to zero, %D/%O/%U,
// unknown conversions, "%p" of null) the expected text is written out here
// and the glibc result is noted in the comment.
#include "woe/woe.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

std::string fmtD(const char *fmt, double v)
{
    char buf[2048];
    int n = WoeSPrintf(sizeof buf, buf, fmt, v);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size())) << fmt;
    return buf;
}

std::string fmtI(const char *fmt, int v)
{
    char buf[512];
    int n = WoeSPrintf(sizeof buf, buf, fmt, v);
    EXPECT_EQ(n, static_cast<int>(std::string(buf).size())) << fmt;
    return buf;
}

std::string zeros(int n) { return std::string(static_cast<size_t>(n), '0'); }

struct DoubleCase {
    const char *fmt;
    double value;
    std::string expected;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// --- the documented examples ----------------------------------------------

TEST(WoePrintf, DocumentedExamples)
{
    char buf[64];
    EXPECT_EQ(WoeSPrintf(6, buf, "hello"), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(WoeSPrintf(6, buf, "hello!"), -1);
    EXPECT_STREQ(buf, "hello");

    EXPECT_EQ(fmtD("%5.1f", 2.25), "  2.3");  // glibc: "  2.2"
    EXPECT_EQ(fmtD("%.0f", 0.5), "1");        // glibc: "0"
    EXPECT_EQ(fmtD("%e", 12345.678), "1.234568e+04");
    EXPECT_EQ(fmtD("%.45f", 1.0), "1." + zeros(45));

    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%s", static_cast<const char *>(nullptr)), 6);
    EXPECT_STREQ(buf, "(null)");
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%y"), 1);
    EXPECT_STREQ(buf, "y");
    EXPECT_EQ(fmtD("%.2f", -0.001), "0.00");  // glibc: "-0.00"
}

// --- floating conversions ---------------------------------------------------

TEST(WoePrintf, FloatingTable)
{
    const std::vector<DoubleCase> cases = {
        // Ordinary conversions (the same as the standard ones).
        {"%f", 3.14159265358979, "3.141593"},
        {"%.3f", -2.0004, "-2.000"},
        {"%e", 0.0, "0.000000e+00"},
        {"%f", 0.0, "0.000000"},
        {"%g", 0.0, "0"},
        {"%#g", 0.0, "0.00000"},
        {"%E", 1.5e-10, "1.500000E-10"},
        {"%e", 1e100, "1.000000e+100"},
        {"%.3e", 5e-324, "4.941e-324"},
        {"%g", 0.0001, "0.0001"},
        {"%g", 0.00001, "1e-05"},
        {"%g", 123456.0, "123456"},
        {"%g", 1234567.0, "1.23457e+06"},
        {"%G", 1234567.0, "1.23457E+06"},
        {"%g", 100.0, "100"},
        {"%g", 0.5, "0.5"},
        {"%.0g", 7.0, "7"},
        {"%#g", 1.0, "1.00000"},
        {"%#.0f", 1.0, "1."},
        {"%#.0e", 1.0, "1.e+00"},
        {"%+.2e", 12.5, "+1.25e+01"},
        {"% f", 1.0, " 1.000000"},
        {"%+ f", 1.0, "+1.000000"},
        {"%12.4f", -3.5, "     -3.5000"},
        {"%-12.4f|", -3.5, "-3.5000     |"},
        {"%012.4f", -3.5, "-000003.5000"},
        {"%-012.4f|", 3.5, "3.5000      |"},
        {"%010.2e", 1234.5, "001.23e+03"},
        {"%Lf", 1.25, "1.250000"},  // "L" is accepted; the argument is a double
        // Carries that add a leading digit or raise the exponent.
        {"%.2f", 9.999, "10.00"},
        {"%.0f", 99.5, "100"},
        {"%.1e", 9.96, "1.0e+01"},
        {"%.3g", 999.9, "1e+03"},
        {"%g", 999999.5, "1e+06"},
        // glibc prints "1.e+03" here (it loses the kept zeros after the carry).
        {"%#.3g", 999.65625, "1.00e+03"},
        // Exact digits of the binary value.
        {"%.17g", 0.1, "0.10000000000000001"},
        {"%.17g", 1.0 / 3.0, "0.33333333333333331"},
        {"%.17g", 0.3, "0.29999999999999999"},
        {"%.17g", 1e23, "9.9999999999999992e+22"},
        {"%.17g", 5e-324, "4.9406564584124654e-324"},
        {"%.17g", DBL_MAX, "1.7976931348623157e+308"},
        {"%.17g", DBL_MIN, "2.2250738585072014e-308"},
        {"%.17g", 123456789.12345679, "123456789.12345679"},
        {"%.2f", 1.005, "1.00"},  // 1.00499999999999989...: no half to round
        {"%f", 1e22, "10000000000000000000000.000000"},
        {"%.0f", 1267650600228229401496703205376.0, "1267650600228229401496703205376"},
        {"%.0f", DBL_MAX,
         "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
         "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
         "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
         "168738177180919299881250404026184124858368"},
        // Exact halves round up (glibc rounds them to even).
        {"%.0f", 2.5, "3"},          // glibc: "2"
        {"%.0f", -2.5, "-3"},        // glibc: "-2"
        {"%.1f", 0.25, "0.3"},       // glibc: "0.2"
        {"%.2f", 0.125, "0.13"},     // glibc: "0.12"
        {"%.2f", 2590.625, "2590.63"},  // glibc: "2590.62"
        {"%g", 2590.625, "2590.63"},    // glibc: "2590.62"
        {"%.0e", 2.5, "3e+00"},         // glibc: "2e+00"
        {"%.1e", 0.125, "1.3e-01"},     // glibc: "1.2e-01"
        {"%.16e", 0.312641143798828125, "3.1264114379882813e-01"},  // glibc: ...812e-01
        {"%.0f", 1.5, "2"},
        {"%.0f", 0.49999999999999994, "0"},  // next digit is 4
        // Infinities and NaN.
        {"%f", kInf, "Inf"},        // glibc: "inf"
        {"%e", -kInf, "-Inf"},      // glibc: "-inf"
        {"%E", kInf, "Inf"},        // glibc: "INF"
        {"%G", kNaN, "NaN"},        // glibc: "NAN"
        {"%g", -kNaN, "NaN"},       // glibc: "-nan"
        {"%+f", kNaN, "NaN"},       // glibc: "+nan"
        {"%+f", kInf, "+Inf"},
        {"% e", kInf, " Inf"},
        {"%6f", kInf, "   Inf"},
        {"%-6g|", -kInf, "-Inf  |"},
        {"%06f", kInf, "   Inf"},  // zeros pad digits only
        {"%.2f", kNaN, "NaN"},
        // Negative values rounding to zero lose the sign.
        {"%.2f", -0.004, "0.00"},       // glibc: "-0.00"
        {"%.0f", -0.4, "0"},            // glibc: "-0"
        {"%.2f", -0.005, "-0.01"},      // -0.005000000000000000104...
        {"%+.2f", -0.001, "+0.00"},     // glibc: "-0.00"
        {"%f", -0.0, "0.000000"},       // glibc: "-0.000000"
        {"%e", -0.0, "0.000000e+00"},   // glibc: "-0.000000e+00"
        {"%g", -0.0, "0"},              // glibc: "-0"
        {"%06.1f", -0.01, "0000.0"},    // glibc: "-000.0"
        {"%f", -1e-300, "0.000000"},    // glibc: "-0.000000"
        {"%e", -1e-300, "-1.000000e-300"},
        // The precision cap: 39 digits, the rest added as zeros.
        {"%.45e", 1.0, "1." + zeros(45) + "e+00"},
        {"%.45g", 1.0, "1"},
        {"%#.45g", 1.0, "1." + zeros(44)},
        {"%.39f", 1.0 / 3.0, "0.333333333333333314829616256247390992939"},
        // glibc: "0.333333333333333314829616256247390992939472198486"
        {"%.48f", 1.0 / 3.0, "0.333333333333333314829616256247390992939" + zeros(9)},
        // glibc: "0.100000000000000005551115123125782702118158340454"
        {"%.48f", 0.1, "0.100000000000000005551115123125782702118" + zeros(9)},
        // 40 significant digits; the 41st is 5, so the 40th goes up.
        // glibc: "1.000000000000000055511151231257827021181583e-01"
        {"%.42e", 0.1, "1.000000000000000055511151231257827021182000e-01"},
        {"%#.42g", 0.1, "0.100000000000000005551115123125782702118000"},
        {"%.42g", 0.1, "0.100000000000000005551115123125782702118"},
        {"%60.45f|", 0.5, std::string(13, ' ') + "0.5" + zeros(44) + "|"},
    };
    for (const auto &c : cases) EXPECT_EQ(fmtD(c.fmt, c.value), c.expected) << c.fmt << " of " << c.value;
}

TEST(WoePrintf, StarWidthAndPrecision)
{
    char buf[64];
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%*.*f|", 8, 2, 3.14159), 9);
    EXPECT_STREQ(buf, "    3.14|");
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%*d|", -5, 42), 6);  // negative: left adjust
    EXPECT_STREQ(buf, "42   |");
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%.*f", -3, 1.0), 8);  // negative: no precision
    EXPECT_STREQ(buf, "1.000000");
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%.*s", 2, "abc"), 2);
    EXPECT_STREQ(buf, "ab");
}

// --- integer, character, text and pointer conversions ------------------------

TEST(WoePrintf, IntegerTable)
{
    struct Case {
        const char *fmt;
        int value;
        const char *expected;
    };
    const Case cases[] = {
        {"%d", 0, "0"},
        {"%d", -42, "-42"},
        {"%i", INT_MIN, "-2147483648"},
        {"%5d|", 42, "   42|"},
        {"%-5d|", 42, "42   |"},
        {"%05d", -42, "-0042"},
        {"%+d", 42, "+42"},
        {"% d", 42, " 42"},
        {"%+ d", 42, "+42"},
        {"%.4d", 42, "0042"},
        {"%08.4d", 42, "    0042"},  // "0" ignored with a precision
        {"%.0d", 0, ""},
        {"%x", 255, "ff"},
        {"%X", 255, "FF"},
        {"%#x", 255, "0xff"},
        {"%#X", 255, "0XFF"},
        {"%#x", 0, "0"},
        {"%#08x", 255, "0x0000ff"},
        {"%o", 8, "10"},
        {"%#o", 8, "010"},
        {"%#o", 0, "0"},
        {"%#.3o", 8, "010"},
        {"%u", -1, "4294967295"},
        {"%hd", 65537, "1"},
        {"%hd", 65535, "-1"},
        {"%hu", -1, "65535"},
        {"%hx", 0x12345, "2345"},
        {"%c", 'A', "A"},
        {"%3c|", 'A', "  A|"},
        {"%-3c|", 'A', "A  |"},
        {"%%", 0, "%"},
        {"%5%", 0, "%"},  // any other character stands for itself
        {"%q", 0, "q"},
        {"ab%", 0, "ab"},  // a "%" at the very end ends the output
    };
    for (const auto &c : cases) EXPECT_EQ(fmtI(c.fmt, c.value), c.expected) << c.fmt;
}

TEST(WoePrintf, LongConversions)
{
    char buf[128];
    // %D, %O, %U take long arguments (glibc has no %D/%O/%U).
    EXPECT_GT(WoeSPrintf(sizeof buf, buf, "%D %O %U", LONG_MIN, 8L, ULONG_MAX), 0);
    EXPECT_EQ(std::string(buf), std::to_string(LONG_MIN) + " 10 " + std::to_string(ULONG_MAX));
    EXPECT_GT(WoeSPrintf(sizeof buf, buf, "%ld|%lx|%lu", LONG_MAX, 0xABCDEF012345L, 12UL), 0);
    EXPECT_EQ(std::string(buf), std::to_string(LONG_MAX) + "|abcdef012345|12");
    EXPECT_GT(WoeSPrintf(sizeof buf, buf, "%lld %llu", -5LL, 7ULL), 0);
    EXPECT_STREQ(buf, "-5 7");
}

TEST(WoePrintf, TextAndPointer)
{
    char buf[128];
    const char *null = nullptr;
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "[%8s][%-8s][%.2s][%.0s]", "abc", "abc", "abc", "abc"), 26);
    EXPECT_STREQ(buf, "[     abc][abc     ][ab][]");
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%.3s", null), 3);
    EXPECT_STREQ(buf, "(nu");
    // Precision bounds the read: the text need not be terminated.
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%.3s", unterminated), 3);
    EXPECT_STREQ(buf, "xyz");

    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%p", static_cast<void *>(nullptr)), 3);
    EXPECT_STREQ(buf, "0x0");  // glibc: "(nil)"
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%p", reinterpret_cast<void *>(0xbeefUL)), 6);
    EXPECT_STREQ(buf, "0xbeef");
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "%8p|", reinterpret_cast<void *>(0xbeefUL)), 9);
    EXPECT_STREQ(buf, "  0xbeef|");
}

TEST(WoePrintf, CountConversion)
{
    char buf[64];
    int n = -1;
    short hn = -1;
    long ln = -1;
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "ab%ncd%hnef%ln", &n, &hn, &ln), 6);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(n, 2);
    EXPECT_EQ(hn, 4);
    EXPECT_EQ(ln, 6);
    // A null pointer stores nothing.
    EXPECT_EQ(WoeSPrintf(sizeof buf, buf, "x%ny", static_cast<int *>(nullptr)), 2);
    // After the output stopped nothing more is stored.
    n = -7;
    EXPECT_EQ(WoeSPrintf(4, buf, "abcdef%n", &n), -1);
    EXPECT_EQ(n, -7);
    EXPECT_STREQ(buf, "abc");
}

// --- bounds and failures -----------------------------------------------------

TEST(WoePrintf, Truncation)
{
    char buf[16];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(WoeSPrintf(4, buf, "%d", 123456), -1);
    EXPECT_STREQ(buf, "123");
    EXPECT_EQ(buf[4], 'Z');

    EXPECT_EQ(WoeSPrintf(4, buf, "%d", 123), 3);  // exactly fits
    EXPECT_STREQ(buf, "123");

    EXPECT_EQ(WoeSPrintf(6, buf, "ab%fcd", 1.0), -1);
    EXPECT_STREQ(buf, "ab1.0");

    // maxlen 1: only the terminator.
    buf[0] = 'Z';
    EXPECT_EQ(WoeSPrintf(1, buf, ""), 0);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(WoeSPrintf(1, buf, "x"), -1);
    EXPECT_STREQ(buf, "");
}

TEST(WoePrintf, BadArgumentsAndZeroLength)
{
    char buf[8];
    std::memset(buf, 'Z', sizeof buf);
    EXPECT_EQ(WoeSPrintf(0, buf, "abc"), -1);
    EXPECT_EQ(WoeSPrintf(0, buf, ""), -1);  // not even the terminator fits
    EXPECT_EQ(buf[0], 'Z');                 // maxlen 0 stores nothing
    EXPECT_EQ(WoeSPrintf(-1, buf, "abc"), -1);
    EXPECT_EQ(WoeSPrintf(INT_MIN, buf, "abc"), -1);
    EXPECT_EQ(buf[0], 'Z');
    EXPECT_EQ(WoeSPrintf(8, nullptr, "abc"), -1);
}

TEST(WoePrintf, HugeWidthAndPrecisionStayInBounds)
{
    // Canaries around the buffer catch any overrun.
    struct Guarded {
        char before[16];
        char buf[16];
        char after[16];
    } g;
    std::memset(&g, 'Z', sizeof g);
    const char *fmts[] = {"%100000d", "%-100000d", "%0100000d", "%.100000d", "%100000f",
                          "%.100000f", "%.100000e", "%#.100000g", "%100000s", "%100000c",
                          "%2147483647d", "%99999999999999999999d", "%.99999999999999999999f"};
    for (const char *f : fmts) {
        int r;
        if (f[std::strlen(f) - 1] == 'f' || f[std::strlen(f) - 1] == 'e' || f[std::strlen(f) - 1] == 'g')
            r = WoeSPrintf(sizeof g.buf, g.buf, f, 1.0);
        else if (f[std::strlen(f) - 1] == 's')
            r = WoeSPrintf(sizeof g.buf, g.buf, f, "abc");
        else
            r = WoeSPrintf(sizeof g.buf, g.buf, f, 7);
        EXPECT_EQ(r, -1) << f;
        EXPECT_EQ(std::strlen(g.buf), sizeof g.buf - 1) << f;
        EXPECT_EQ(std::string(g.before, 16), std::string(16, 'Z')) << f;
        EXPECT_EQ(std::string(g.after, 16), std::string(16, 'Z')) << f;
    }
    EXPECT_EQ(WoeSPrintf(sizeof g.buf, g.buf, "%*d", INT_MIN, 7), -1);

    // The same width in a buffer that holds it succeeds.
    std::vector<char> big(100001);
    EXPECT_EQ(WoeSPrintf(static_cast<int>(big.size()), big.data(), "%100000d", 7), 100000);
    EXPECT_EQ(big[99999], '7');
    EXPECT_EQ(big[0], ' ');
    EXPECT_EQ(WoeSPrintf(static_cast<int>(big.size()), big.data(), "%.99998f", 0.5), 100000);
    EXPECT_EQ(std::string(big.data(), 3), "0.5");
    EXPECT_EQ(big[99999], '0');
}

// The va_list entry point, as a wrapper would use it.
int viaV(char *buf, int len, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = WoeVSPrintf(len, buf, fmt, ap);
    va_end(ap);
    return n;
}

TEST(WoePrintf, VaListEntry)
{
    char buf[64];
    EXPECT_EQ(viaV(buf, sizeof buf, "%s=%d (%.1f)", "x", 3, 0.25), 9);
    EXPECT_STREQ(buf, "x=3 (0.3)");
}

// Exact digit generation over many values: %.17g must read back the same
// double (it is the exact value rounded to 17 digits).
TEST(WoePrintf, SeventeenDigitsRoundTrip)
{
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        double v;
        std::memcpy(&v, &x, sizeof v);
        if (!std::isfinite(v)) continue;
        char buf[64];
        ASSERT_GT(WoeSPrintf(sizeof buf, buf, "%.17g", v), 0);
        EXPECT_EQ(std::strtod(buf, nullptr), v) << buf;
    }
}

}  // namespace
