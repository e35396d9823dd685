// Positional astronomy operations with the SLALIB interface.
//
// Names, argument orders, units and status codes are SLALIB's: angles in
// radians, dates as Modified Julian Dates (JD - 2400000.5), epochs in years.
// The operations are a thin adapter over the installed PAL library (the same
// routines under the prefix "pal"); where PAL has no routine (slaCd2tf,
// slaDbjin, slaKbj), returns other status values (slaCldj) or rejects fewer
// dates (slaDjcl, slaDjcal) the adapter follows SLALIB's published
// behaviour itself.  PAL follows current IAU models, so precession-nutation
// results may differ from the historical SLALIB by a few milliarcseconds.
//
// Inputs that SLALIB takes through non-const pointers are const here; the
// arrays are never written.
//
// Two conventions to keep apart:
//   - slaObs gives longitudes WEST positive;
//   - slaAoppa (and so slaAopqk/slaOapqk) takes the longitude EAST positive:
//     pass the negated slaObs longitude.
#ifndef ASTRO_SLA_H
#define ASTRO_SLA_H

// ---------------------------------------------------------------------------
// Site.

// slaObs: parameters of an observing station.
//   n     int     station number (1..3) or, when n < 1, look up by c
//   c     char*   given (n < 1): identifier, case-sensitive, e.g. "Cirrus";
//                 returned (n >= 1): the station's identifier (the buffer
//                 must hold 11 characters: 10 + NUL, as in SLALIB)
//   name  char*   returned: station name, at most 39 characters + NUL (the
//                 buffer must hold 40); "?" when the station is unknown
//   w     double* returned: longitude (radians, WEST positive)
//   p     double* returned: geodetic latitude (radians, north positive)
//   h     double* returned: height above sea level (metres)
// Notes: 1. Only the system's three sites are known ("Cirrus", "Stratus",
//           "Condor2").  2. For an unknown station w, p, h are not changed.
//        3. Null c (with n < 1) or null outputs are tolerated: unknown / not
//           written.
void slaObs(int n, char *c, char *name, double *w, double *p, double *h);
// The same lookup with a constant identifier (n >= 1 then returns no id).
void slaObs(int n, const char *c, char *name, double *w, double *p, double *h);

// ---------------------------------------------------------------------------
// Mean and apparent place.  amprms: the 21 star-independent parameters.

// slaMappa: star-independent mean-to-apparent parameters.
//   eq      double  epoch of the mean equinox (Julian years, e.g. 2000.0)
//   date    double  TDB as MJD (TT or UT are close enough for this system)
//   amprms  double[21] returned parameters
void slaMappa(double eq, double date, double amprms[21]);

// slaMapqk: mean to geocentric apparent place, quick, with proper motion.
//   rm, dm  mean RA, Dec (radians)       pr, pd  proper motions (radians per
//   Julian year, RA as dRA/dt)           px  parallax (arcsec)
//   rv      radial velocity (km/s, + receding)
//   amprms  from slaMappa                ra, da  apparent RA, Dec (radians)
void slaMapqk(double rm, double dm, double pr, double pd, double px, double rv,
              const double amprms[21], double *ra, double *da);

// slaMapqkz: as slaMapqk with no proper motion, parallax or radial velocity.
void slaMapqkz(double rm, double dm, const double amprms[21], double *ra, double *da);

// slaMap: mean to apparent in one call (slaMappa then slaMapqk).
//   eq epoch of the mean equinox (Julian years), date TDB (MJD).
void slaMap(double rm, double dm, double pr, double pd, double px, double rv, double eq,
            double date, double *ra, double *da);

// slaAmpqk: apparent to mean place, quick (inverse of slaMapqkz).
//   ra, da  apparent RA, Dec (radians); rm, dm  mean RA, Dec (radians).
void slaAmpqk(double ra, double da, const double amprms[21], double *rm, double *dm);

// ---------------------------------------------------------------------------
// Apparent and observed place.  aoprms: the 14 star-independent parameters
// (index 6 is the pressure, 13 the local apparent sidereal time).

// slaAoppa: apparent-to-observed parameters.
//   date    UTC as MJD             dut  UT1 - UTC (seconds)
//   elongm  longitude (radians, EAST positive: minus the slaObs value)
//   phim    geodetic latitude (radians)     hm  height (metres)
//   xp, yp  polar motion (radians)          tdk  ambient temperature (K)
//   pmb     pressure (millibar; 0 means no refraction)
//   rh      relative humidity (0-1)         wl  wavelength (micrometres)
//   tlr     tropospheric lapse rate (K per metre, e.g. 0.0065)
void slaAoppa(double date, double dut, double elongm, double phim, double hm, double xp,
              double yp, double tdk, double pmb, double rh, double wl, double tlr,
              double aoprms[14]);

// slaAoppat: recompute the sidereal time in aoprms for a new UTC date (MJD).
void slaAoppat(double date, double aoprms[14]);

// slaAopqk: apparent to observed place, quick.
//   rap, dap  geocentric apparent RA, Dec (radians)
//   aob  observed azimuth (radians, N = 0, E = 90 degrees)
//   zob  observed zenith distance   hob  observed hour angle
//   dob  observed declination       rob  observed RA (all radians)
void slaAopqk(double rap, double dap, const double aoprms[14], double *aob, double *zob,
              double *hob, double *dob, double *rob);

// slaOapqk: observed to apparent place, quick.
//   type  "R" (ob1, ob2 = RA, Dec), "H" (hour angle, Dec) or "A" (azimuth,
//         zenith distance); only the first character counts, either case
//   rap, dap  geocentric apparent RA, Dec (radians)
void slaOapqk(const char *type, double ob1, double ob2, const double aoprms[14], double *rap,
              double *dap);

// ---------------------------------------------------------------------------
// Catalogue conversion.

// slaFk45z: FK4 B1950.0 place at Besselian epoch bepoch to FK5 J2000.0,
// assuming zero proper motion in FK5 (radians; bepoch in Besselian years).
void slaFk45z(double r1950, double d1950, double bepoch, double *r2000, double *d2000);

// slaPreces: precess a mean place between equinoxes.
//   sys  "FK4" (Newcomb, Besselian epochs) or "FK5" (IAU 1976, Julian)
//   ep0, ep1  starting and ending epochs (years)
//   ra, dc    given and returned RA, Dec (radians); an unknown sys sets
//             both to -99.0 (SLALIB's error value)
void slaPreces(const char *sys, double ep0, double ep1, double *ra, double *dc);

// slaSubet: remove the E-terms of aberration from a catalogue place
// (rc, dc) for Besselian equinox eq, giving (rm, dm) (radians).
void slaSubet(double rc, double dc, double eq, double *rm, double *dm);

// slaAddet: add the E-terms of aberration for Besselian equinox eq.
void slaAddet(double rm, double dm, double eq, double *rc, double *dc);

// ---------------------------------------------------------------------------
// Tangent plane, vectors, distortion.

// slaDs2tp: spherical to tangent-plane (gnomonic) projection.
//   ra, dec    star (radians)          raz, decz  tangent point (radians)
//   xi, eta    returned standard coordinates (radians)
//   j  0 = OK, 1 = star too far from axis, 2 = antistar on tangent plane,
//      3 = antistar too far from axis (xi, eta are computed in every case)
void slaDs2tp(double ra, double dec, double raz, double decz, double *xi, double *eta, int *j);

// slaDtp2s: tangent plane to spherical (inverse of slaDs2tp); ra in 0..2pi.
void slaDtp2s(double xi, double eta, double raz, double decz, double *ra, double *dec);

// slaDcs2c: spherical (a, b) to unit Cartesian vector v.
void slaDcs2c(double a, double b, double v[3]);

// slaDcc2s: Cartesian vector to spherical; a in -pi..pi, b in -pi/2..pi/2;
// the null vector gives 0, 0.
void slaDcc2s(const double v[3], double *a, double *b);

// slaDmxv: vb = dm * va.   slaDimxv: vb = transpose(dm) * va.
// va and vb may be the same array.
void slaDmxv(const double dm[3][3], const double va[3], double vb[3]);
void slaDimxv(const double dm[3][3], const double va[3], double vb[3]);

// slaPcd: apply pincushion/barrel distortion to tangent-plane (x, y):
// x, y *= 1 + disco * (x*x + y*y).  slaUnpcd: its inverse.
void slaPcd(double disco, double *x, double *y);
void slaUnpcd(double disco, double *x, double *y);

// ---------------------------------------------------------------------------
// Time.

// slaCldj: Gregorian calendar date to MJD (0h).
//   j  0 = OK; 1 = bad year (before -4699; MJD not computed);
//      2 = bad month (MJD not computed); 3 = bad day (MJD computed)
void slaCldj(int iy, int im, int id, double *djm, int *j);

// slaDjcl: MJD to Gregorian year, month, day and fraction of day.
//   j  0 = OK, -1 = unacceptable date (before 4701 BC March 1 or MJD >= 1e9)
void slaDjcl(double djm, int *iy, int *im, int *id, double *fd, int *j);

// slaDjcal: MJD to Gregorian date for formatted output.
//   ndp  number of decimal places of days in the fraction
//   iymdf  year, month, day, fraction in units of 10^-ndp day (the date is
//          rounded as a whole first, so 51544.999999 with ndp 2 is day 2)
//   j  0 = OK, -1 = unacceptable date
void slaDjcal(int ndp, double djm, int iymdf[4], int *j);

// slaGmst: Greenwich mean sidereal time (radians, 0..2pi) from UT1 as MJD.
double slaGmst(double ut1);

// slaEqeqx: equation of the equinoxes (radians) for TDB as MJD.
double slaEqeqx(double date);

// ---------------------------------------------------------------------------
// Angles and text.  ihmsf / idmsf: hours (degrees), minutes, seconds and the
// fraction in units of 10^-ndp; sign is '+' or '-'.

// slaDr2tf: radians to hours, minutes, seconds.
void slaDr2tf(int ndp, double angle, char *sign, int ihmsf[4]);
// slaDr2af: radians to degrees, arcminutes, arcseconds.
void slaDr2af(int ndp, double angle, char *sign, int idmsf[4]);
// slaDd2tf: interval in days to hours, minutes, seconds.
void slaDd2tf(int ndp, double days, char *sign, int ihmsf[4]);
// slaCd2tf: as slaDd2tf for a single-precision interval (days).
void slaCd2tf(int ndp, float days, char *sign, int ihmsf[4]);

// slaDtf2r: hours, minutes, seconds to radians.
//   j  0 = OK, 1 = ihour outside 0-23, 2 = imin outside 0-59,
//      3 = sec outside 0-59.999...  (the lowest failing field wins)
void slaDtf2r(int ihour, int imin, double sec, double *rad, int *j);
// slaDaf2r: degrees, arcminutes, arcseconds to radians.
//   j  0 = OK, 1 = ideg outside 0-359, 2 = iamin outside 0-59,
//      3 = asec outside 0-59.999...
void slaDaf2r(int ideg, int iamin, double asec, double *rad, int *j);

// slaDrange: angle normalised to -pi <= a < pi.
double slaDrange(double angle);
// slaDranrm: angle normalised to 0 <= a < 2pi.
double slaDranrm(double angle);

// slaIntin: decode a free-format integer.
//   string  text;  nstrt  1-based index of the field, returned advanced to
//   the next field;  ireslt  result (unchanged for a null field)
//   jflag  -1 = OK and negative (also "-0"), 0 = OK, 1 = null field,
//          2 = error
void slaIntin(const char *string, int *nstrt, long *ireslt, int *jflag);

// slaDbjin: decode a free-format double that may carry a "B" or "J" prefix
// (either case), e.g. "B1950" or "J2000.0".
//   nstrt, dreslt  as slaIntin; jf1  the number's status as slaIntin's
//   jflag;  jf2  0 = no prefix, 1 = "B", 2 = "J"
//   A letter not followed by a valid number gives jf1 1, jf2 0 and leaves
//   nstrt on the letter.
void slaDbjin(const char *string, int *nstrt, double *dreslt, int *jf1, int *jf2);

// slaKbj: choose the epoch prefix "B" or "J".
//   jb  slaDbjin's jf2 (0 none, 1 B, 2 J);  e  the epoch (years)
//   k   returned 'B' or 'J' (with jb 0: 'B' before 1984.0, else 'J')
//   j   0 = OK, 1 = illegal jb (k is then ' ')
void slaKbj(int jb, double e, char *k, int *j);

#endif
