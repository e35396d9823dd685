// The SLALIB-interface adapter (src/astro/sla.h).
//
// Reference values are computed here independently of PAL: calendar
// arithmetic by a separate day-count algorithm, sexagesimal fields by hand,
// the gnomonic projection, vector and matrix products from their formulas,
// sidereal time from the IAU 1982 expression, the equation of the equinoxes
// from the leading nutation terms, precession from the published Lieske
// (IAU 1976) and Newcomb/Andoyer angles, E-terms from the published FK4
// vector, FK4 to FK5 from the published J2000 position of the galactic pole.
// Tolerances reflect the model differences (PAL uses current IAU models).
#include "astro/sla.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double PI = 3.141592653589793238462643;
const double D2PI = 2.0 * PI;
const double DD2R = PI / 180.0;
const double AS2R = PI / 648000.0;  // arcseconds to radians
const double MAS = AS2R / 1000.0;   // one milliarcsecond in radians

// --- independent helpers ---------------------------------------------------

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's
// days_from_civil), and back.
long daysFromCivil(long y, long m, long d)
{
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}
void civilFromDays(long z, long &y, long &m, long &d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp + (mp < 10 ? 3 : -9);
    y = yoe + era * 400 + (m <= 2);
}
const long MJD_1970 = 40587;  // MJD of 1970-01-01

void s2c(double a, double b, double v[3])
{
    v[0] = std::cos(a) * std::cos(b);
    v[1] = std::sin(a) * std::cos(b);
    v[2] = std::sin(b);
}
void c2s(const double v[3], double &a, double &b)
{
    a = std::atan2(v[1], v[0]);
    b = std::atan2(v[2], std::hypot(v[0], v[1]));
}
// Angular separation (radians) of two places.
double sep(double a1, double b1, double a2, double b2)
{
    double u[3], v[3];
    s2c(a1, b1, u);
    s2c(a2, b2, v);
    double cx = u[1] * v[2] - u[2] * v[1], cy = u[2] * v[0] - u[0] * v[2],
           cz = u[0] * v[1] - u[1] * v[0];
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), u[0] * v[0] + u[1] * v[1] + u[2] * v[2]);
}
// Rotation matrices (frame rotations, as in the precession literature).
void rotZ(double t, double m[3][3])
{
    double c = std::cos(t), s = std::sin(t);
    double r[3][3] = {{c, s, 0}, {-s, c, 0}, {0, 0, 1}};
    std::memcpy(m, r, sizeof r);
}
void rotY(double t, double m[3][3])
{
    double c = std::cos(t), s = std::sin(t);
    double r[3][3] = {{c, 0, -s}, {0, 1, 0}, {s, 0, c}};
    std::memcpy(m, r, sizeof r);
}
void mul(const double a[3][3], const double b[3][3], double c[3][3])
{
    double t[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    std::memcpy(c, t, sizeof t);
}
// Precess (ra, dec) with the equatorial precession angles zeta, z, theta:
// P = Rz(-z) Ry(theta) Rz(-zeta).
void precessByAngles(double zeta, double z, double theta, double &ra, double &dec)
{
    double a[3][3], b[3][3], c[3][3], p[3][3];
    rotZ(-z, a);
    rotY(theta, b);
    rotZ(-zeta, c);
    mul(a, b, p);
    mul(p, c, p);
    double v[3], w[3];
    s2c(ra, dec, v);
    for (int i = 0; i < 3; ++i) w[i] = p[i][0] * v[0] + p[i][1] * v[1] + p[i][2] * v[2];
    c2s(w, ra, dec);
}
// IAU 1976 (Lieske 1977) precession from J2000.0 to Julian epoch ep.
void lieskeFromJ2000(double ep, double &ra, double &dec)
{
    double t = (ep - 2000.0) / 100.0;
    double zeta = (2306.2181 * t + 0.30188 * t * t + 0.017998 * t * t * t) * AS2R;
    double z = (2306.2181 * t + 1.09468 * t * t + 0.018203 * t * t * t) * AS2R;
    double theta = (2004.3109 * t - 0.42665 * t * t - 0.041833 * t * t * t) * AS2R;
    precessByAngles(zeta, z, theta, ra, dec);
}
// IAU 1982 Greenwich mean sidereal time (radians) of UT1 as MJD.
double gmst1982(double ut1)
{
    double day = std::floor(ut1);
    double t = (day - 51544.5) / 36525.0;
    double secs = 24110.54841 + t * (8640184.812866 + t * (0.093104 - t * 6.2e-6));
    secs += (ut1 - day) * 86400.0 * 1.002737909350795;
    double g = std::fmod(secs / 86400.0 * D2PI, D2PI);
    return g < 0 ? g + D2PI : g;
}
double wrapPi(double a)
{
    a = std::fmod(a, D2PI);
    if (a >= PI) a -= D2PI;
    if (a < -PI) a += D2PI;
    return a;
}

// --- site --------------------------------------------------------------------

TEST(AstroSla, ObsSiteTable)
{
    struct Row {
        const char *id;
        double w, p, h;
    };
    const Row rows[] = {
        {"Cirrus", -2.601694005700279, -0.54588730888542, 1164.0},
        {"Stratus", -2.601766194457396, -0.5458410576602422, 1145.0},
        {"Condor2", 1.2287644199290926, -0.4297944308240319, 2635.43},
    };
    for (int i = 0; i < 3; ++i) {
        char c[11];
        std::strcpy(c, rows[i].id);
        char name[40];
        double w = 0, p = 0, h = 0;
        slaObs(-1, c, name, &w, &p, &h);
        EXPECT_STRNE(name, "?") << rows[i].id;
        EXPECT_EQ(w, rows[i].w) << rows[i].id;
        EXPECT_EQ(p, rows[i].p) << rows[i].id;
        EXPECT_EQ(h, rows[i].h) << rows[i].id;

        // By number: the identifier is returned.
        char idOut[11] = "";
        w = p = h = 0;
        slaObs(i + 1, idOut, name, &w, &p, &h);
        EXPECT_STREQ(idOut, rows[i].id);
        EXPECT_EQ(w, rows[i].w);

        // Constant identifier (string literal callers).
        w = 0;
        slaObs(0, static_cast<const char *>(rows[i].id), name, &w, &p, &h);
        EXPECT_EQ(w, rows[i].w);
    }
    // West positive: Cirrus and Stratus are east of Greenwich (about 149 E),
    // Condor2 west (about 70 W); all three in the southern hemisphere.
    EXPECT_NEAR(rows[0].w / DD2R, -149.07, 0.01);
    EXPECT_NEAR(rows[2].w / DD2R, 70.40, 0.01);
}

TEST(AstroSla, ObsUnknownAndBounds)
{
    struct {
        char before[8];
        char name[40];
        char after[8];
    } g;
    std::memset(&g, 'Z', sizeof g);
    double w = 7, p = 8, h = 9;
    char c[16] = "NOSUCH";
    slaObs(-1, c, g.name, &w, &p, &h);
    EXPECT_STREQ(g.name, "?");
    EXPECT_EQ(w, 7);  // unchanged
    EXPECT_EQ(p, 8);
    EXPECT_EQ(h, 9);
    std::strcpy(c, "cirrus");  // identifiers are case-sensitive
    slaObs(-1, c, g.name, &w, &p, &h);
    EXPECT_STREQ(g.name, "?");
    slaObs(4, c, g.name, &w, &p, &h);  // beyond the table
    EXPECT_STREQ(g.name, "?");
    EXPECT_STREQ(c, "cirrus");  // not overwritten
    slaObs(-1, static_cast<char *>(nullptr), g.name, &w, &p, &h);
    EXPECT_STREQ(g.name, "?");
    EXPECT_EQ(std::string(g.before, 8), std::string(8, 'Z'));
    EXPECT_EQ(std::string(g.after, 8), std::string(8, 'Z'));
}

// --- calendar ----------------------------------------------------------------

TEST(AstroSla, CldjAgainstDayCount)
{
    struct Case {
        int y, m, d;
        int status;
    };
    const Case cases[] = {
        {2000, 1, 1, 0},   {1858, 11, 17, 0}, {1970, 1, 1, 0},   {2024, 2, 29, 0},
        {2000, 2, 29, 0},  {1900, 3, 1, 0},   {1600, 12, 31, 0}, {2099, 12, 31, 0},
        {-4699, 3, 1, 0},  {1, 1, 1, 0},      {2005, 1, 2, 0},
        // Bad day: status 3, MJD still computed (as the date rolled over).
        {1900, 2, 29, 3},  {2001, 2, 29, 3},  {2001, 4, 31, 3},  {2001, 1, 0, 3},
        {2001, 1, 32, 3},
    };
    for (const auto &c : cases) {
        double djm = -1e30;
        int j = -99;
        slaCldj(c.y, c.m, c.d, &djm, &j);
        EXPECT_EQ(j, c.status) << c.y << "-" << c.m << "-" << c.d;
        double want = static_cast<double>(daysFromCivil(c.y, c.m, c.d) + MJD_1970);
        EXPECT_EQ(djm, want) << c.y << "-" << c.m << "-" << c.d;
    }
    EXPECT_EQ(daysFromCivil(2000, 1, 1) + MJD_1970, 51544);  // the helper itself

    // Bad year and month: status 1 and 2, MJD not computed.
    struct Bad {
        int y, m, d, status;
    };
    const Bad bad[] = {{-4700, 1, 1, 1}, {-10000, 6, 1, 1}, {1999, 13, 1, 2}, {1999, 0, 1, 2},
                       {1999, -3, 1, 2}};
    for (const auto &b : bad) {
        double djm = 123.0;
        int j = -99;
        slaCldj(b.y, b.m, b.d, &djm, &j);
        EXPECT_EQ(j, b.status) << b.y << "-" << b.m;
        EXPECT_EQ(djm, 123.0);
    }
}

TEST(AstroSla, DjclAgainstDayCount)
{
    for (double mjd = -200000.25; mjd < 200000.0; mjd += 373.37) {
        int iy, im, id, j = -99;
        double fd = -1;
        slaDjcl(mjd, &iy, &im, &id, &fd, &j);
        ASSERT_EQ(j, 0) << mjd;
        long y, m, d;
        double day = std::floor(mjd);
        civilFromDays(static_cast<long>(day) - MJD_1970, y, m, d);
        EXPECT_EQ(iy, y) << mjd;
        EXPECT_EQ(im, m) << mjd;
        EXPECT_EQ(id, d) << mjd;
        EXPECT_NEAR(fd, mjd - day, 1e-9) << mjd;
    }
    int iy = 0, im = 0, id = 0, j = 0;
    double fd = 0;
    slaDjcl(51544.75, &iy, &im, &id, &fd, &j);
    EXPECT_EQ(iy, 2000);
    EXPECT_EQ(im, 1);
    EXPECT_EQ(id, 1);
    EXPECT_NEAR(fd, 0.75, 1e-12);
    // SLALIB rejects dates before 4701 BC March 1 (MJD -2395520) and from 1e9.
    slaDjcl(-2395520.0, &iy, &im, &id, &fd, &j);
    EXPECT_EQ(j, -1);
    slaDjcl(-2400000.6, &iy, &im, &id, &fd, &j);
    EXPECT_EQ(j, -1);
    slaDjcl(1.0e9, &iy, &im, &id, &fd, &j);
    EXPECT_EQ(j, -1);
}

TEST(AstroSla, DjcalRoundsTheWholeDate)
{
    struct Case {
        int ndp;
        double mjd;
        int y, m, d, f;
    };
    const Case cases[] = {
        {2, 51544.25, 2000, 1, 1, 25},
        {2, 51544.999999, 2000, 1, 2, 0},  // not "1 Jan + 100 hundredths"
        {0, 51544.6, 2000, 1, 2, 0},
        {0, 51544.4, 2000, 1, 1, 0},
        {4, 53372.123456, 2005, 1, 2, 1235},
        {2, -0.25, 1858, 11, 16, 75},
        {-1, 51544.3, 2000, 1, 1, 0},  // negative ndp counts as 0
    };
    for (const auto &c : cases) {
        int v[4] = {0, 0, 0, 0}, j = -99;
        slaDjcal(c.ndp, c.mjd, v, &j);
        EXPECT_EQ(j, 0) << c.mjd;
        EXPECT_EQ(v[0], c.y) << c.mjd;
        EXPECT_EQ(v[1], c.m) << c.mjd;
        EXPECT_EQ(v[2], c.d) << c.mjd;
        EXPECT_EQ(v[3], c.f) << c.mjd;
    }
    int v[4], j = 0;
    slaDjcal(2, -2400000.0, v, &j);
    EXPECT_EQ(j, -1);
}

// --- sexagesimal -------------------------------------------------------------

TEST(AstroSla, RadiansToFields)
{
    struct Case {
        int ndp;
        int sgn, a, b, c;
        double frac;  // fraction of the last unit, e.g. 0.789 seconds
        int want[4];
    };
    // Time: 12h 34m 56.789s, -0h 22m 55.099s (-0.1 rad), 23h 59m 59.9996s
    // (rounds up to 24 0 0 000: SLALIB does not wrap).
    const Case times[] = {
        {3, +1, 12, 34, 56, 0.789, {12, 34, 56, 789}},
        {2, +1, 12, 34, 56, 0.789, {12, 34, 56, 79}},
        {0, +1, 12, 34, 56, 0.789, {12, 34, 57, 0}},
        {3, +1, 23, 59, 59, 0.9996, {24, 0, 0, 0}},
        {3, -1, 5, 6, 7, 0.008, {5, 6, 7, 8}},
    };
    for (const auto &c : times) {
        double secs = c.a * 3600.0 + c.b * 60.0 + c.c + c.frac;
        double rad = c.sgn * secs / 86400.0 * D2PI;
        char sign = '?';
        int f[4];
        slaDr2tf(c.ndp, rad, &sign, f);
        EXPECT_EQ(sign, c.sgn < 0 ? '-' : '+');
        for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], c.want[k]) << "tf ndp " << c.ndp << " field " << k;
        // The same as a fraction of a day.
        slaDd2tf(c.ndp, c.sgn * secs / 86400.0, &sign, f);
        EXPECT_EQ(sign, c.sgn < 0 ? '-' : '+');
        for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], c.want[k]) << "dd2tf field " << k;
    }
    // -0.1 rad = -0.381971863... h = -(0h 22m 55.0987s).
    char sign;
    int f[4];
    slaDr2tf(2, -0.1, &sign, f);
    EXPECT_EQ(sign, '-');
    EXPECT_EQ(f[0], 0);
    EXPECT_EQ(f[1], 22);
    EXPECT_EQ(f[2], 55);
    EXPECT_EQ(f[3], 10);

    // Arc: -45d 12' 34.56", 1 radian = 57d 17' 44.806".
    const Case arcs[] = {
        {2, -1, 45, 12, 34, 0.56, {45, 12, 34, 56}},
        {1, -1, 45, 12, 34, 0.56, {45, 12, 34, 6}},
        {0, +1, 89, 59, 59, 0.6, {90, 0, 0, 0}},
    };
    for (const auto &c : arcs) {
        double as = c.a * 3600.0 + c.b * 60.0 + c.c + c.frac;
        slaDr2af(c.ndp, c.sgn * as * AS2R, &sign, f);
        EXPECT_EQ(sign, c.sgn < 0 ? '-' : '+');
        for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], c.want[k]) << "af ndp " << c.ndp << " field " << k;
    }
    slaDr2af(3, 1.0, &sign, f);
    EXPECT_EQ(sign, '+');
    EXPECT_EQ(f[0], 57);
    EXPECT_EQ(f[1], 17);
    EXPECT_EQ(f[2], 44);
    EXPECT_EQ(f[3], 806);  // 206264.806 arcsec
}

TEST(AstroSla, Cd2tfSinglePrecision)
{
    // 0.75 day = 18h exactly in single precision.
    char sign;
    int f[4];
    slaCd2tf(0, 0.75f, &sign, f);
    EXPECT_EQ(sign, '+');
    EXPECT_EQ(f[0], 18);
    EXPECT_EQ(f[1], 0);
    EXPECT_EQ(f[2], 0);
    // 0.123456 day = 10666.5984 s = 2h 57m 46.6s (ndp 1).
    slaCd2tf(1, 0.123456f, &sign, f);
    EXPECT_EQ(f[0], 2);
    EXPECT_EQ(f[1], 57);
    EXPECT_EQ(f[2], 46);
    EXPECT_EQ(f[3], 6);
    slaCd2tf(0, -0.5f, &sign, f);
    EXPECT_EQ(sign, '-');
    EXPECT_EQ(f[0], 12);
    // It is the double routine of the widened float: the float's own
    // rounding shows (0.1f is 0.100000001490116 day).
    float day = 0.1f;
    int g[4];
    slaCd2tf(4, day, &sign, f);
    slaDd2tf(4, static_cast<double>(day), &sign, g);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(f[k], g[k]);
    EXPECT_EQ(f[0], 2);
    EXPECT_EQ(f[1], 24);
    EXPECT_EQ(f[2], 0);
    EXPECT_EQ(f[3], 1);  // 8640.000128 s -> 2h 24m 0.0001s
}

TEST(AstroSla, FieldsToRadians)
{
    struct Case {
        int a, b;
        double c;
        int status;
    };
    const Case times[] = {
        {12, 34, 56.789, 0}, {0, 0, 0.0, 0},  {23, 59, 59.999, 0}, {24, 0, 0.0, 1},
        {-1, 0, 0.0, 1},     {12, 60, 0.0, 2}, {12, -1, 0.0, 2},   {12, 0, 60.0, 3},
        {12, 0, -0.1, 3},    {24, 60, 60.0, 1},  // the lowest failing field wins
        {12, 60, 60.0, 2},
    };
    for (const auto &c : times) {
        double rad = -1;
        int j = -99;
        slaDtf2r(c.a, c.b, c.c, &rad, &j);
        EXPECT_EQ(j, c.status) << c.a << " " << c.b << " " << c.c;
        if (c.status == 0) {
            EXPECT_NEAR(rad, (c.a * 3600.0 + c.b * 60.0 + c.c) / 86400.0 * D2PI, 1e-15);
        }
    }
    const Case arcs[] = {
        {45, 12, 34.56, 0}, {359, 59, 59.999, 0}, {0, 0, 0.0, 0},  {360, 0, 0.0, 1},
        {-1, 0, 0.0, 1},    {10, 60, 0.0, 2},     {10, 5, 60.0, 3}, {400, 60, 60.0, 1},
    };
    for (const auto &c : arcs) {
        double rad = -1;
        int j = -99;
        slaDaf2r(c.a, c.b, c.c, &rad, &j);
        EXPECT_EQ(j, c.status) << c.a << " " << c.b << " " << c.c;
        if (c.status == 0) {
            EXPECT_NEAR(rad, (c.a * 3600.0 + c.b * 60.0 + c.c) * AS2R, 1e-15);
        }
    }
}

TEST(AstroSla, AngleRanges)
{
    struct Case {
        double in, range, ranrm;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0},
        {1.0, 1.0, 1.0},
        {-1.0, -1.0, D2PI - 1.0},
        {1.5 * PI, -0.5 * PI, 1.5 * PI},
        {D2PI, 0.0, 0.0},
        {7.0, 7.0 - D2PI, 7.0 - D2PI},
        {-20.0, -20.0 + 3 * D2PI, -20.0 + 4 * D2PI},
    };
    for (const auto &c : cases) {
        EXPECT_NEAR(slaDrange(c.in), c.range, 1e-14) << c.in;
        EXPECT_NEAR(slaDranrm(c.in), c.ranrm, 1e-14) << c.in;
        EXPECT_LE(std::fabs(slaDrange(c.in)), PI);
        EXPECT_GE(slaDranrm(c.in), 0.0);
        EXPECT_LT(slaDranrm(c.in), D2PI);
    }
    // At exactly +-pi either end of the range is a right answer ("+/- pi"
    // in SLALIB's words; PAL keeps the sign).
    EXPECT_NEAR(std::fabs(slaDrange(PI)), PI, 1e-15);
    EXPECT_NEAR(std::fabs(slaDrange(-PI)), PI, 1e-15);
    EXPECT_NEAR(slaDranrm(PI), PI, 1e-15);
    EXPECT_NEAR(slaDranrm(-PI), PI, 1e-15);
}

// --- free-format decoding ------------------------------------------------------

TEST(AstroSla, Intin)
{
    struct Case {
        const char *text;
        int start;
        long value;  // expected result (the preset -99 when not decoded)
        int jflag;
        int next;
    };
    const Case cases[] = {
        {"-00 ", 1, 0, -1, 5},  // minus zero is seen: jflag -1
        {"-00", 1, 0, -1, 4},
        {"  +12 34", 1, 12, 0, 7},
        {"  +12 34", 7, 34, 0, 9},
        {"-7,8", 1, -7, -1, 4},
        {"-7,8", 4, 8, 0, 5},
        {"", 1, -99, 1, 1},
        {"   ", 1, -99, 1, 4},
    };
    for (const auto &c : cases) {
        int n = c.start, j = -99;
        long r = -99;
        slaIntin(c.text, &n, &r, &j);
        EXPECT_EQ(r, c.value) << "[" << c.text << "] from " << c.start;
        EXPECT_EQ(j, c.jflag) << "[" << c.text << "] from " << c.start;
        EXPECT_EQ(n, c.next) << "[" << c.text << "] from " << c.start;
    }
}

TEST(AstroSla, DbjinAndKbj)
{
    struct Case {
        const char *text;
        double value;
        int jf1, jf2, next;
    };
    const Case cases[] = {
        {"B1950", 1950.0, 0, 1, 6},
        {"J2000.0", 2000.0, 0, 2, 8},
        {"b1950.5 ", 1950.5, 0, 1, 9},
        {"  j2015.5", 2015.5, 0, 2, 10},
        {"1950.0", 1950.0, 0, 0, 7},
        {"2000", 2000.0, 0, 0, 5},
        {"J-5", -5.0, -1, 2, 4},
        {"B 1950", 1950.0, 0, 1, 7},
        {"B", -99.0, 1, 0, 1},  // letter without a number: null field
        {"Jx", -99.0, 1, 0, 1},
        {"", -99.0, 1, 0, 1},
    };
    for (const auto &c : cases) {
        int n = 1, j1 = -99, j2 = -99;
        double d = -99.0;
        slaDbjin(c.text, &n, &d, &j1, &j2);
        EXPECT_EQ(d, c.value) << "[" << c.text << "]";
        EXPECT_EQ(j1, c.jf1) << "[" << c.text << "]";
        EXPECT_EQ(j2, c.jf2) << "[" << c.text << "]";
        EXPECT_EQ(n, c.next) << "[" << c.text << "]";
    }
    // An unknown letter is no prefix: not decoded.
    int n = 1, j1 = -99, j2 = -99;
    double d = -99.0;
    slaDbjin("X1950", &n, &d, &j1, &j2);
    EXPECT_EQ(d, -99.0);
    EXPECT_EQ(j2, 0);
    EXPECT_GT(j1, 0);

    struct K {
        int jb;
        double e;
        char k;
        int j;
    };
    const K ks[] = {{1, 2000.0, 'B', 0}, {2, 1950.0, 'J', 0},    {0, 1950.0, 'B', 0},
                    {0, 1983.99, 'B', 0}, {0, 1984.0, 'J', 0},   {0, 2000.0, 'J', 0},
                    {3, 2000.0, ' ', 1},  {-1, 2000.0, ' ', 1}};
    for (const auto &k : ks) {
        char letter = '?';
        int j = -99;
        slaKbj(k.jb, k.e, &letter, &j);
        EXPECT_EQ(letter, k.k) << k.jb << " " << k.e;
        EXPECT_EQ(j, k.j) << k.jb << " " << k.e;
    }
}

// --- tangent plane, vectors, distortion --------------------------------------------

TEST(AstroSla, TangentPlaneAgainstGnomonicFormulas)
{
    struct Case {
        double ra, dec, raz, decz;
    };
    const Case cases[] = {
        {0.1, 0.2, 0.0, 0.0},       {1.3, -0.55, 1.31, -0.54}, {6.2, 0.5, 0.05, 0.52},  // across RA 0
        {3.0, 1.5, 2.0, 1.45},      {4.0, -1.2, 4.1, -1.1},    {2.0, 0.0, 2.0, 0.0},
        {0.7, -0.9, 0.6, -0.85},
    };
    for (const auto &c : cases) {
        double dra = c.ra - c.raz;
        double cosc = std::sin(c.decz) * std::sin(c.dec) + std::cos(c.decz) * std::cos(c.dec) * std::cos(dra);
        double xiWant = std::cos(c.dec) * std::sin(dra) / cosc;
        double etaWant = (std::cos(c.decz) * std::sin(c.dec) - std::sin(c.decz) * std::cos(c.dec) * std::cos(dra)) / cosc;
        double xi, eta;
        int j = -99;
        slaDs2tp(c.ra, c.dec, c.raz, c.decz, &xi, &eta, &j);
        EXPECT_EQ(j, 0);
        EXPECT_NEAR(xi, xiWant, 1e-13) << c.ra << " " << c.dec;
        EXPECT_NEAR(eta, etaWant, 1e-13) << c.ra << " " << c.dec;
        // And back.
        double ra, dec;
        slaDtp2s(xi, eta, c.raz, c.decz, &ra, &dec);
        EXPECT_NEAR(wrapPi(ra - c.ra), 0.0, 1e-12);
        EXPECT_NEAR(dec, c.dec, 1e-12);
        EXPECT_GE(ra, 0.0);
        EXPECT_LT(ra, D2PI);
    }
    // A point on the equator at RA atan(0.1) seen from (0, 0): xi = 0.1.
    double xi, eta;
    int j;
    slaDs2tp(std::atan(0.1), 0.0, 0.0, 0.0, &xi, &eta, &j);
    EXPECT_NEAR(xi, 0.1, 1e-15);
    EXPECT_NEAR(eta, 0.0, 1e-15);

    // Statuses: 90 degrees from the axis (1), just beyond (2), antipode (3).
    slaDs2tp(PI / 2, 0.0, 0.0, 0.0, &xi, &eta, &j);
    EXPECT_EQ(j, 1);
    slaDs2tp(PI / 2 + 1e-7, 0.0, 0.0, 0.0, &xi, &eta, &j);
    EXPECT_EQ(j, 2);
    slaDs2tp(PI, 0.0, 0.0, 0.0, &xi, &eta, &j);
    EXPECT_EQ(j, 3);
    slaDs2tp(0.0, -0.3, 0.0, 0.3 - PI / 2 + 0.1, &xi, &eta, &j);  // 60 deg: fine
    EXPECT_EQ(j, 0);
}

TEST(AstroSla, SphericalCartesian)
{
    struct Case {
        double a, b;
    };
    const Case cases[] = {{0.0, 0.0}, {PI / 2, 0.0}, {1.0, 0.5}, {-2.5, -1.2}, {3.0, 1.5}, {-0.1, 0.01}};
    for (const auto &c : cases) {
        double v[3];
        slaDcs2c(c.a, c.b, v);
        EXPECT_NEAR(v[0], std::cos(c.a) * std::cos(c.b), 1e-15);
        EXPECT_NEAR(v[1], std::sin(c.a) * std::cos(c.b), 1e-15);
        EXPECT_NEAR(v[2], std::sin(c.b), 1e-15);
        double a, b;
        slaDcc2s(v, &a, &b);
        EXPECT_NEAR(a, c.a, 1e-14);
        EXPECT_NEAR(b, c.b, 1e-14);
    }
    // Scaled vector, longitude beyond pi, null vector.
    const double v1[3] = {0.0, -3.0, 0.0};
    double a, b;
    slaDcc2s(v1, &a, &b);
    EXPECT_NEAR(a, -PI / 2, 1e-15);
    EXPECT_NEAR(b, 0.0, 1e-15);
    const double v0[3] = {0.0, 0.0, 0.0};
    slaDcc2s(v0, &a, &b);
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 0.0);
}

TEST(AstroSla, MatrixVectorProducts)
{
    double m[3][3], r1[3][3], r2[3][3];
    rotZ(0.3, r1);
    rotY(-0.7, r2);
    mul(r1, r2, m);
    const double va[3] = {0.2, -0.5, 0.84};
    double want[3], wantT[3];
    for (int i = 0; i < 3; ++i) {
        want[i] = m[i][0] * va[0] + m[i][1] * va[1] + m[i][2] * va[2];
        wantT[i] = m[0][i] * va[0] + m[1][i] * va[1] + m[2][i] * va[2];
    }
    double vb[3], vc[3];
    slaDmxv(m, va, vb);
    slaDimxv(m, va, vc);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(vb[i], want[i], 1e-15);
        EXPECT_NEAR(vc[i], wantT[i], 1e-15);
    }
    // The transpose undoes a rotation; in place (va == vb) works.
    double v[3] = {va[0], va[1], va[2]};
    slaDmxv(m, v, v);
    slaDimxv(m, v, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], va[i], 1e-15);
}

TEST(AstroSla, PincushionAndInverse)
{
    const double coeffs[] = {-1.0 / 3.0, 0.5, -20.0, 178.4};
    const double pts[][2] = {{0.0, 0.0}, {0.01, 0.0}, {-0.02, 0.015}, {0.03, -0.04}, {0.001, 0.002}};
    for (double k : coeffs) {
        for (const auto &p : pts) {
            double r2 = p[0] * p[0] + p[1] * p[1];
            if (std::fabs(k * r2) > 0.2) continue;  // far outside a plate
            double x = p[0], y = p[1];
            slaPcd(k, &x, &y);
            EXPECT_NEAR(x, p[0] * (1.0 + k * r2), 1e-16) << k;
            EXPECT_NEAR(y, p[1] * (1.0 + k * r2), 1e-16) << k;
            slaUnpcd(k, &x, &y);
            EXPECT_NEAR(x, p[0], 1e-14) << k << " " << p[0];
            EXPECT_NEAR(y, p[1], 1e-14) << k << " " << p[1];
        }
    }
}

// --- time ------------------------------------------------------------------------

TEST(AstroSla, SiderealTime)
{
    // PAL follows the IAU 2000/2006 expression, which differs from the IAU
    // 1982 one by 14.5 mas at J2000 (the constant 0.014506") plus the
    // precession-rate change (about 0.28" per century): under 0.1" here.
    // A UT/TT mix-up or a day-fraction slip would show as seconds of time.
    const double dates[] = {51544.5, 51544.0, 53372.25, 58849.9, 60676.123, 45000.6, 62502.0};
    for (double d : dates) {
        double g = slaGmst(d);
        EXPECT_GE(g, 0.0);
        EXPECT_LT(g, D2PI);
        EXPECT_NEAR(wrapPi(g - gmst1982(d)), 0.0, 100 * MAS) << "MJD " << d;
    }
    // At J2000.0 (MJD 51544.5) GMST is 18h 41m 50.548s.
    EXPECT_NEAR(slaGmst(51544.5), (18 * 3600 + 41 * 60 + 50.54841) / 86400.0 * D2PI, 20 * MAS);
}

TEST(AstroSla, EquationOfTheEquinoxes)
{
    // Leading nutation terms in longitude (arcsec) times cos(obliquity):
    // good to about 0.5 arcsec; the equation itself reaches about 17".
    const double dates[] = {51544.5, 53000.0, 55000.0, 56000.0, 57500.0, 59000.0, 60500.0, 62000.0};
    double biggest = 0;
    for (double d : dates) {
        double t = (d - 51544.5) / 36525.0;
        double om = (125.04452 - 1934.136261 * t) * DD2R;
        double l = (280.4665 + 36000.7698 * t) * DD2R;
        double lm = (218.3165 + 481267.8813 * t) * DD2R;
        double dpsi = -17.20 * std::sin(om) - 1.32 * std::sin(2 * l) - 0.23 * std::sin(2 * lm) +
                      0.21 * std::sin(2 * om);
        double eps = (23.439291 - 0.0130042 * t) * DD2R;
        double want = dpsi * std::cos(eps) * AS2R;
        double got = slaEqeqx(d);
        EXPECT_NEAR(got, want, 0.5 * AS2R) << "MJD " << d;
        biggest = std::max(biggest, std::fabs(got));
    }
    EXPECT_GT(biggest, 10 * AS2R);  // the comparison is not trivially small
}

// --- catalogue conversion -----------------------------------------------------------

TEST(AstroSla, Fk45zGalacticPole)
{
    // The north galactic pole is defined in FK4 B1950 at RA 12h 49m, Dec
    // +27.4 deg; its published FK5 J2000 position is RA 192.85948 deg,
    // Dec +27.12825 deg (Hipparcos catalogue, vol. 1, sect. 1.5.3).  That
    // derivation treats the FK4 frame's fictitious motion differently from
    // slaFk45z's zero-FK5-proper-motion assumption: about 0.2" apart.  Left
    // out, the E-terms alone would move the pole by 0.3", the equinox
    // correction by 0.5".
    double r2000, d2000;
    slaFk45z(192.25 * DD2R, 27.4 * DD2R, 1950.0, &r2000, &d2000);
    EXPECT_LT(sep(r2000, d2000, 192.85948 * DD2R, 27.12825 * DD2R), 0.3 * AS2R);
}

TEST(AstroSla, PrecessionFk5AndFk4)
{
    struct Case {
        double ra, dec, ep;
    };
    const Case cases[] = {{0.0, 0.0, 2050.0}, {1.2, -0.3, 1950.0}, {4.5, 1.1, 2025.5}, {3.0, -1.45, 1900.0}};
    for (const auto &c : cases) {
        // FK5 from J2000: Lieske's (IAU 1976) angles.  PAL precesses with
        // the IAU 2006 model including the 17 mas frame bias; the two
        // differ by up to 0.3" per century.
        double ra = c.ra, dec = c.dec;
        slaPreces("FK5", 2000.0, c.ep, &ra, &dec);
        double wr = c.ra, wd = c.dec;
        lieskeFromJ2000(c.ep, wr, wd);
        double centuries = std::fabs(c.ep - 2000.0) / 100.0;
        EXPECT_LT(sep(ra, dec, wr, wd), (0.3 * centuries + 0.03) * AS2R)
            << c.ra << " " << c.dec << " to " << c.ep;
        // ... while the precession itself is 50" a year.
        EXPECT_GT(sep(ra, dec, c.ra, c.dec), 40.0 * AS2R * centuries * 100.0 * std::cos(1.45));

        // FK4: Newcomb's precession in Andoyer's expressions (Explanatory
        // Supplement), tropical centuries from B1950; SLALIB and PAL use
        // Kinoshita's refit of the same theory, within 0.02" a century.
        double t0 = (1950.0 - 1900.0) / 100.0;
        double t = (c.ep - 1950.0) / 100.0;
        double zeta = ((2304.250 + 1.396 * t0) * t + 0.302 * t * t + 0.018 * t * t * t) * AS2R;
        double z = zeta + 0.791 * t * t * AS2R;
        double theta = ((2004.682 - 0.853 * t0) * t - 0.426 * t * t - 0.042 * t * t * t) * AS2R;
        ra = c.ra;
        dec = c.dec;
        slaPreces("FK4", 1950.0, c.ep, &ra, &dec);
        wr = c.ra;
        wd = c.dec;
        precessByAngles(zeta, z, theta, wr, wd);
 double fk4Centuries = std::fabs(c.ep - 1950.0) / 100.0;
        EXPECT_LT(sep(ra, dec, wr, wd), (20 * fk4Centuries + 1) * MAS) << "FK4 " << c.ra << " " << c.dec << " to " << c.ep;

        // Round trip.
        slaPreces("FK4", c.ep, 1950.0, &ra, &dec);
        EXPECT_LT(sep(ra, dec, c.ra, c.dec), 1e-9);
    }
    double ra = 1.0, dec = 0.5;
    slaPreces("XYZ", 1950.0, 2000.0, &ra, &dec);  // SLALIB's error value
    EXPECT_EQ(ra, -99.0);
    EXPECT_EQ(dec, -99.0);
    ra = 1.0;
    dec = 0.5;
    slaPreces("FK", 1950.0, 2000.0, &ra, &dec);  // short text: no read past it
    EXPECT_EQ(ra, -99.0);
}

TEST(AstroSla, ETerms)
{
    // The FK4 E-terms vector for B1950 (Standish 1982), radians.
    const double e[3] = {-1.62557e-6, -0.31919e-6, -0.13843e-6};
    const double places[][2] = {{0.0, 0.0}, {1.0, 0.5}, {3.5, -0.8}, {5.9, 1.3}};
    for (const auto &p : places) {
        double v[3];
        s2c(p[0], p[1], v);
        double ve = v[0] * e[0] + v[1] * e[1] + v[2] * e[2];
        double w[3];
        for (int i = 0; i < 3; ++i) w[i] = v[i] - e[i] + ve * v[i];  // remove E-terms
        double wantRa, wantDec;
        c2s(w, wantRa, wantDec);
        double rm, dm;
        slaSubet(p[0], p[1], 1950.0, &rm, &dm);
        EXPECT_LT(sep(rm, dm, wantRa, wantDec), 1 * MAS) << p[0] << " " << p[1];
        double shift = sep(rm, dm, p[0], p[1]);
        EXPECT_LT(shift, 0.35 * AS2R);  // the E-terms are at most 0.343"
        // And back.
        double rc, dc;
        slaAddet(rm, dm, 1950.0, &rc, &dc);
        EXPECT_LT(sep(rc, dc, p[0], p[1]), 1e-11);
    }
}

// --- mean and apparent place ---------------------------------------------------------

TEST(AstroSla, MeanToApparentAndBack)
{
    const double mjds[] = {51544.5, 53372.0, 57000.3, 60676.6};
    const double stars[][2] = {{0.0, 0.0}, {1.2, -0.5}, {3.3, 1.3}, {5.0, -1.45}, {2.6, 0.2}};
    for (double mjd : mjds) {
        double amprms[21];
        slaMappa(2000.0, mjd, amprms);
        double ep = 2000.0 + (mjd - 51544.5) / 365.25;
        for (const auto &s : stars) {
            double ra, da;
            slaMapqkz(s[0], s[1], amprms, &ra, &da);
            // Apparent place lies within aberration (20.5") plus nutation
            // (about 19") of the mean place precessed to the date.
            double pr = s[0], pd = s[1];
            lieskeFromJ2000(ep, pr, pd);
            EXPECT_LT(sep(ra, da, pr, pd), 45 * AS2R) << mjd;
            // Quick routine with no motion agrees with the zero-motion one.
            double ra2, da2;
            slaMapqk(s[0], s[1], 0.0, 0.0, 0.0, 0.0, amprms, &ra2, &da2);
            EXPECT_LT(sep(ra, da, ra2, da2), 1 * MAS);
            // slaMap is slaMappa + slaMapqk.
            double ra3, da3;
            slaMap(s[0], s[1], 0.0, 0.0, 0.0, 0.0, 2000.0, mjd, &ra3, &da3);
            EXPECT_LT(sep(ra2, da2, ra3, da3), 1e-12);
            // Back to the mean place within 1 mas.
            double rm, dm;
            slaAmpqk(ra, da, amprms, &rm, &dm);
            EXPECT_LT(sep(rm, dm, s[0], s[1]), 1 * MAS) << mjd << " " << s[0] << " " << s[1];
        }
    }
    // Proper motion: 1"/yr in Dec for 25 years moves the place by 25".
    double amprms[21];
    double mjd = 51544.5 + 25 * 365.25;
    slaMappa(2000.0, mjd, amprms);
    double ra0, da0, ra1, da1;
    slaMapqk(1.0, 0.3, 0.0, 0.0, 0.0, 0.0, amprms, &ra0, &da0);
    slaMapqk(1.0, 0.3, 0.0, 1.0 * AS2R, 0.0, 0.0, amprms, &ra1, &da1);
    EXPECT_NEAR(sep(ra0, da0, ra1, da1), 25.0 * AS2R, 5 * MAS);
}

// --- apparent and observed place --------------------------------------------------------

class AstroSlaObserved : public ::testing::Test {
protected:
    double w = 0, p = 0, h = 0;
    double mjd = 53372.55;  // 2005-01-02 13:12 UT
    double aoprms[14];
    double vacuum[14];
    void SetUp() override
    {
        char name[40];
        slaObs(-1, "Cirrus", name, &w, &p, &h);
        // East longitude for the apparent-to-observed routines.
        slaAoppa(mjd, 0.0, -w, p, h, 0.0, 0.0, 283.15, 1013.25, 0.5, 0.55, 0.0065, aoprms);
        // No refraction: pressure 0 given to slaAoppa (zeroing element 6
        // afterwards would not do: the refraction constants, elements 10
        // and 11, are already computed).
        slaAoppa(mjd, 0.0, -w, p, h, 0.0, 0.0, 283.15, 0.0, 0.5, 0.55, 0.0065, vacuum);
    }
    // Apparent places on a grid of hour angle and declination (radians).
    struct Place {
        double ha, dec, ra;
    };
    std::vector<Place> grid() const
    {
        std::vector<Place> out;
        for (double ha : {-1.2, -0.5, -0.3, 0.0, 0.4, 1.1})
            for (double dec : {-1.2, -0.9, -0.55, -0.2, 0.1})
                out.push_back({ha, dec, slaDranrm(aoprms[13] - ha)});
        return out;
    }
};

TEST_F(AstroSlaObserved, SiderealTimeUsesEastLongitude)
{
    // Local apparent sidereal time = GMST + east longitude + eq. of equinoxes.
    double last = gmst1982(mjd) - w + slaEqeqx(mjd);
    EXPECT_NEAR(wrapPi(aoprms[13] - last), 0.0, 1e-6);
    // slaAoppat for one hour later: one sidereal hour and a bit.
    double later[14];
    std::memcpy(later, aoprms, sizeof later);
    slaAoppat(mjd + 1.0 / 24.0, later);
    EXPECT_NEAR(wrapPi(later[13] - aoprms[13]), D2PI / 24.0 * 1.00273790935, 1e-7);
    EXPECT_EQ(later[6], aoprms[6]);
}

TEST_F(AstroSlaObserved, HorizonCoordinatesAgainstSphericalTrig)
{
    int checked = 0;
    for (const Place &g : grid()) {
        const double ha = g.ha, dec = g.dec, ra = g.ra;
        double cz = std::sin(p) * std::sin(dec) + std::cos(p) * std::cos(dec) * std::cos(ha);
        double z = std::acos(cz);
        if (z > 70 * DD2R || z < 5 * DD2R) continue;
        ++checked;
        double az = std::atan2(-std::cos(dec) * std::sin(ha),
                               std::cos(p) * std::sin(dec) - std::sin(p) * std::cos(dec) * std::cos(ha));
        double aob, zob, hob, dob, rob;
        // Without refraction: geometry plus diurnal aberration (< 0.33").
        slaAopqk(ra, dec, vacuum, &aob, &zob, &hob, &dob, &rob);
        EXPECT_NEAR(zob, z, 0.5 * AS2R) << ha << " " << dec;
        EXPECT_NEAR(wrapPi(aob - az) * std::sin(z), 0.0, 0.5 * AS2R) << ha << " " << dec;
        EXPECT_NEAR(wrapPi(hob - ha), 0.0, 0.5 * AS2R / std::cos(dec));
        // With refraction the star is raised by about 58.3" tan z at
        // 1013 mb and 10 C (visible light).
        slaAopqk(ra, dec, aoprms, &aob, &zob, &hob, &dob, &rob);
        double refraction = z - zob;
        EXPECT_NEAR(refraction, 58.3 * std::tan(z) * AS2R, 0.05 * 58.3 * std::tan(z) * AS2R + 1.0 * AS2R)
            << "z " << z / DD2R;
    }
    EXPECT_GE(checked, 10);
}

TEST_F(AstroSlaObserved, ObservedToApparentInvertsApparentToObserved)
{
    int checked = 0;
    for (const Place &g : grid()) {
        const double ha = g.ha, dec = g.dec, ra = g.ra;
        double aob, zob, hob, dob, rob;
        slaAopqk(ra, dec, aoprms, &aob, &zob, &hob, &dob, &rob);
        if (zob > 75 * DD2R) continue;
        ++checked;
        double r, d;
        slaOapqk("R", rob, dob, aoprms, &r, &d);
        EXPECT_LT(sep(r, d, ra, dec), 1 * MAS) << "R " << ha << " " << dec;
        slaOapqk("h", hob, dob, aoprms, &r, &d);
        EXPECT_LT(sep(r, d, ra, dec), 1 * MAS) << "H " << ha << " " << dec;
        slaOapqk("A", aob, zob, aoprms, &r, &d);
        EXPECT_LT(sep(r, d, ra, dec), 1 * MAS) << "A " << ha << " " << dec;
    }
    EXPECT_GE(checked, 10);
}

}  // namespace
