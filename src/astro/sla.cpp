// The SLALIB-interface positional-astronomy operations over the PAL library.
//
// Most routines pass straight through to their pal counterpart.  The
// exceptions, each marked where it happens:
//   slaObs    the system's own three-row site table (palObs has another
//             signature and table);
//   slaCldj   PAL returns the statuses negated (-1, -2, -3) and accepts
//             years back to -4799: mapped to SLALIB's 1, 2, 3 and -4699;
//   slaDjcl, slaDjcal  SLALIB rejects dates before 4701 BC March 1 with -1;
//             slaDjcal also rounds the date as a whole before splitting off
//             the fraction (PAL can return a fraction of 100 hundredths);
//   slaCd2tf, slaDbjin, slaKbj  absent from PAL: written from SLALIB's
//             published behaviour.
// PAL's prototypes take input arrays through non-const pointers; the adapter
// hands it local copies so that nothing here needs a const_cast.
#include "astro/sla.h"

#include <star/pal.h>

#include <cctype>
#include <cmath>
#include <cstring>

namespace {

// The sites the instruments use: longitudes west positive.
struct Site {
    const char *id;
    const char *name;
    double w, p, h;
};
const Site kSites[] = {
    {"Cirrus", "Cirrus", -2.601694005700279, -0.54588730888542, 1164.0},
    {"Stratus", "Stratus", -2.601766194457396, -0.5458410576602422, 1145.0},
    {"Condor2", "Condor2", 1.2287644199290926, -0.4297944308240319, 2635.43},
};
const int kNumSites = static_cast<int>(sizeof kSites / sizeof kSites[0]);

enum { OBS_ID_LEN = 11, OBS_NAME_LEN = 40 };  // buffer sizes incl. NUL

void copyBounded(char *dst, const char *src, size_t cap)
{
    if (dst == nullptr || cap == 0) return;
    size_t n = std::strlen(src);
    if (n >= cap) n = cap - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

const Site *findSite(int n, const char *c)
{
    if (n >= 1) return n <= kNumSites ? &kSites[n - 1] : nullptr;
    if (c == nullptr) return nullptr;
    for (const Site &s : kSites)
        if (std::strcmp(c, s.id) == 0) return &s;
    return nullptr;
}

void reportSite(const Site *s, char *name, double *w, double *p, double *h)
{
    if (s == nullptr) {
        copyBounded(name, "?", OBS_NAME_LEN);
        return;
    }
    copyBounded(name, s->name, OBS_NAME_LEN);
    if (w != nullptr) *w = s->w;
    if (p != nullptr) *p = s->p;
    if (h != nullptr) *h = s->h;
}

void copy21(const double in[21], double out[21]) { std::memcpy(out, in, 21 * sizeof(double)); }
void copy33(const double in[3][3], double out[3][3]) { std::memcpy(out, in, 9 * sizeof(double)); }

// SLALIB's range of calendar conversions: after 4701 BC March 1, MJD < 1e9.
bool mjdAcceptable(double djm) { return djm > -2395520.0 && djm < 1.0e9; }

}  // namespace

// --- site ---------------------------------------------------------------------

void slaObs(int n, char *c, char *name, double *w, double *p, double *h)
{
    const Site *s = findSite(n, c);
    if (s != nullptr && n >= 1) copyBounded(c, s->id, OBS_ID_LEN);
    reportSite(s, name, w, p, h);
}

void slaObs(int n, const char *c, char *name, double *w, double *p, double *h)
{
    reportSite(findSite(n, c), name, w, p, h);
}

// --- mean and apparent place --------------------------------------------------

void slaMappa(double eq, double date, double amprms[21]) { palMappa(eq, date, amprms); }

void slaMapqk(double rm, double dm, double pr, double pd, double px, double rv,
              const double amprms[21], double *ra, double *da)
{
    double a[21];
    copy21(amprms, a);
    palMapqk(rm, dm, pr, pd, px, rv, a, ra, da);
}

void slaMapqkz(double rm, double dm, const double amprms[21], double *ra, double *da)
{
    double a[21];
    copy21(amprms, a);
    palMapqkz(rm, dm, a, ra, da);
}

void slaMap(double rm, double dm, double pr, double pd, double px, double rv, double eq,
            double date, double *ra, double *da)
{
    palMap(rm, dm, pr, pd, px, rv, eq, date, ra, da);
}

void slaAmpqk(double ra, double da, const double amprms[21], double *rm, double *dm)
{
    double a[21];
    copy21(amprms, a);
    palAmpqk(ra, da, a, rm, dm);
}

// --- apparent and observed place ----------------------------------------------

void slaAoppa(double date, double dut, double elongm, double phim, double hm, double xp,
              double yp, double tdk, double pmb, double rh, double wl, double tlr,
              double aoprms[14])
{
    palAoppa(date, dut, elongm, phim, hm, xp, yp, tdk, pmb, rh, wl, tlr, aoprms);
}

void slaAoppat(double date, double aoprms[14]) { palAoppat(date, aoprms); }

void slaAopqk(double rap, double dap, const double aoprms[14], double *aob, double *zob,
              double *hob, double *dob, double *rob)
{
    palAopqk(rap, dap, aoprms, aob, zob, hob, dob, rob);
}

void slaOapqk(const char *type, double ob1, double ob2, const double aoprms[14], double *rap,
              double *dap)
{
    palOapqk(type, ob1, ob2, aoprms, rap, dap);
}

// --- catalogue conversion -----------------------------------------------------

void slaFk45z(double r1950, double d1950, double bepoch, double *r2000, double *d2000)
{
    palFk45z(r1950, d1950, bepoch, r2000, d2000);
}

void slaPreces(const char *sys, double ep0, double ep1, double *ra, double *dc)
{
    // palPreces reads three characters: hand it a padded copy so that a
    // short text is never read past its end.
    char s[4] = {' ', ' ', ' ', '\0'};
    for (int i = 0; i < 3 && sys != nullptr && sys[i] != '\0'; ++i) s[i] = sys[i];
    palPreces(s, ep0, ep1, ra, dc);
}

void slaSubet(double rc, double dc, double eq, double *rm, double *dm)
{
    palSubet(rc, dc, eq, rm, dm);
}

void slaAddet(double rm, double dm, double eq, double *rc, double *dc)
{
    palAddet(rm, dm, eq, rc, dc);
}

// --- tangent plane, vectors, distortion ---------------------------------------

void slaDs2tp(double ra, double dec, double raz, double decz, double *xi, double *eta, int *j)
{
    palDs2tp(ra, dec, raz, decz, xi, eta, j);
}

void slaDtp2s(double xi, double eta, double raz, double decz, double *ra, double *dec)
{
    palDtp2s(xi, eta, raz, decz, ra, dec);
}

void slaDcs2c(double a, double b, double v[3]) { palDcs2c(a, b, v); }

void slaDcc2s(const double v[3], double *a, double *b)
{
    double t[3] = {v[0], v[1], v[2]};
    palDcc2s(t, a, b);
}

void slaDmxv(const double dm[3][3], const double va[3], double vb[3])
{
    double m[3][3];
    copy33(dm, m);
    double a[3] = {va[0], va[1], va[2]};  // va and vb may be one array
    palDmxv(m, a, vb);
}

void slaDimxv(const double dm[3][3], const double va[3], double vb[3])
{
    double m[3][3];
    copy33(dm, m);
    double a[3] = {va[0], va[1], va[2]};
    palDimxv(m, a, vb);
}

void slaPcd(double disco, double *x, double *y) { palPcd(disco, x, y); }

void slaUnpcd(double disco, double *x, double *y) { palUnpcd(disco, x, y); }

// --- time ---------------------------------------------------------------------

void slaCldj(int iy, int im, int id, double *djm, int *j)
{
    // SLALIB's status values and year limit (PAL: negated values, -4799).
    if (iy < -4699) {
        *j = 1;
        return;
    }
    int s = 0;
    palCldj(iy, im, id, djm, &s);
    *j = s < 0 ? -s : s;
}

void slaDjcl(double djm, int *iy, int *im, int *id, double *fd, int *j)
{
    if (!mjdAcceptable(djm)) {  // SLALIB's range; PAL goes further back
        *j = -1;
        return;
    }
    palDjcl(djm, iy, im, id, fd, j);
    if (*j != 0) *j = -1;
}

void slaDjcal(int ndp, double djm, int iymdf[4], int *j)
{
    // SLALIB's algorithm: round the whole date to units of 10^-ndp day (half
    // away from zero), split off the fraction, convert the day (so the
    // fraction never reaches a whole day).
    if (!mjdAcceptable(djm)) {
        *j = -1;
        return;
    }
    double fd = std::pow(10.0, static_cast<double>(ndp > 0 ? ndp : 0));
    double df = std::round(djm * fd);
    double f = std::fmod(df, fd);
    if (f < 0.0) f += fd;
    double d = (df - f) / fd;
    int iy, im, id, s;
    double frac;
    palDjcl(d, &iy, &im, &id, &frac, &s);  // d is a whole MJD: frac is 0
    if (s != 0) {
        *j = -1;
        return;
    }
    iymdf[0] = iy;
    iymdf[1] = im;
    iymdf[2] = id;
    iymdf[3] = static_cast<int>(std::round(f));
    *j = 0;
}

double slaGmst(double ut1) { return palGmst(ut1); }

double slaEqeqx(double date) { return palEqeqx(date); }

// --- angles and text ----------------------------------------------------------

void slaDr2tf(int ndp, double angle, char *sign, int ihmsf[4]) { palDr2tf(ndp, angle, sign, ihmsf); }

void slaDr2af(int ndp, double angle, char *sign, int idmsf[4]) { palDr2af(ndp, angle, sign, idmsf); }

void slaDd2tf(int ndp, double days, char *sign, int ihmsf[4]) { palDd2tf(ndp, days, sign, ihmsf); }

// Absent from PAL.  SLALIB: the single-precision interval, widened, through
// the double-precision routine.
void slaCd2tf(int ndp, float days, char *sign, int ihmsf[4])
{
    palDd2tf(ndp, static_cast<double>(days), sign, ihmsf);
}

void slaDtf2r(int ihour, int imin, double sec, double *rad, int *j)
{
    palDtf2r(ihour, imin, sec, rad, j);
}

void slaDaf2r(int ideg, int iamin, double asec, double *rad, int *j)
{
    palDaf2r(ideg, iamin, asec, rad, j);
}

double slaDrange(double angle) { return palDrange(angle); }

double slaDranrm(double angle) { return palDranrm(angle); }

void slaIntin(const char *string, int *nstrt, long *ireslt, int *jflag)
{
    palIntin(string, nstrt, ireslt, jflag);
}

// Absent from PAL.  SLALIB's behaviour: decode as slaDfltin; when the field
// (after leading blanks) starts with B/b or J/j followed by a valid non-null
// number, accept it and report the letter in jf2.  Otherwise the letter is a
// null field: jf1 1, jf2 0, nstrt left on the letter, result unchanged.
void slaDbjin(const char *string, int *nstrt, double *dreslt, int *jf1, int *jf2)
{
    *jf2 = 0;
    int len = static_cast<int>(std::strlen(string));
    int np = *nstrt;  // 1-based
    int k = np;
    while (k >= 1 && k <= len && (string[k - 1] == ' ' || string[k - 1] == '\t')) ++k;
    char c = (k >= 1 && k <= len) ? static_cast<char>(std::toupper(
                                        static_cast<unsigned char>(string[k - 1])))
                                  : '\0';
    if (c == 'B' || c == 'J') {
        int nb = k + 1;
        double value = *dreslt;
        int jb = 1;
        palDfltin(string, &nb, &value, &jb);
        if (jb <= 0) {
            *nstrt = nb;
            *dreslt = value;
            *jf1 = jb;
            *jf2 = (c == 'B') ? 1 : 2;
        } else {
            *nstrt = k;
            *jf1 = 1;
        }
        return;
    }
    palDfltin(string, nstrt, dreslt, jf1);
}

// Absent from PAL.  SLALIB's rule: an explicit prefix wins; with none, epochs
// before 1984.0 are Besselian, later ones Julian.
void slaKbj(int jb, double e, char *k, int *j)
{
    *j = 0;
    if (jb == 1) {
        *k = 'B';
    } else if (jb == 2) {
        *k = 'J';
    } else if (jb == 0) {
        *k = (e < 1984.0) ? 'B' : 'J';
    } else {
        *k = ' ';
        *j = 1;
    }
}
