// Kestrel coordinate model: apparent RA/Dec <-> field-plate position <->
// positioner position for the Kestrel positioner on the equatorially mounted
// telescope at the site "Cirrus".
//
// A sky position is carried from apparent to observed place (refraction
// included), turned into the mount's own equatorial frame, projected onto
// the tangent plane about the field centre and scaled to microns by a radial
// polynomial whose coefficients depend on wavelength.  A separate affine
// transform maps plate positions to the positions the positioner drives to.
//
// Units: angles in radians, plate and positioner positions in microns,
// times as MJD (UTC), dut in seconds (UT1 - UTC), temperature in kelvin,
// pressure in millibars, relative humidity 0-1, wavelengths in micrometres
// (ångström only in files).
//
// Every operation with a StatusType takes it last, does nothing when it is
// already non-zero, sets it on failure and then leaves its outputs as they
// were.  Single-threaded.
//
// The instrument code hands KestrelModelRoutines to GantryInit; the model
// record is a plain calloc'ed block (the table's Free slot is null).
#ifndef INSTRUMENTS_KESTREL_KESTREL_MODEL_H
#define INSTRUMENTS_KESTREL_KESTREL_MODEL_H

#include "gantry/gantry.h"
#include "woe/woe.h"

// Radial distortion about the field centre.  a is the plate scale (microns
// per radian of tangent-plane distance), b, c, d the r^3, r^5, r^7 terms
// (microns per radian^3, ^5, ^7); x0, y0 the offset of the distortion
// centre (microns).  a, b and c gain wavelength terms (KestrelDistXy).
struct KestrelDistType {
    double a, b, c, d;
    double x0, y0;
};

// Plate -> positioner affine transform: xp = a + b x + c y, yp = d + e x + f y
// (coeffs[0..5] = a .. f; a, d in microns, the rest dimensionless).  The
// extra terms are set to 1, 0, 0 when a file is read and are not used.
struct KestrelLinType {
    double coeffs[6];
    double extraScale;
    double extraRotation;
    double extraNonPerp;
};

// Conversion state prepared by KestrelXyInit.
struct KestrelXyType {
    double cenAoprms[14];  // apparent-to-observed parameters, pointing wavelength
    double obsAoprms[14];  // the same at the observation wavelength
    double rot[3][3];      // observed (horizon) frame -> mount frame
    double reserved1, reserved2;
    KestrelDistType dist;  // copy of the distortion coefficients
    double reserved3, reserved4, reserved5, reserved6;
    double cenLambda;      // pointing wavelength, micrometres
    double obsLambda;      // observation wavelength, micrometres
};

// The model object of one opened plate: the common header, then the model
// data.  Allocated by KestrelModelAccess with std::calloc.
struct KestrelModelType {
    GantryModelType model;
    KestrelDistType dist;
    KestrelLinType linpars;
    KestrelXyType xypars;
};

// The model routines table with the six telescope pointing terms (MA, ME,
// NP, CH, HF, ZGT) as the model parameters.  For GantryInit.
extern const GantryModelRoutinesType KestrelModelRoutines;

// Model file names; plate 0 has its own pair, every other plate (1 and the
// synthetic Petrel plate 2) uses pair 1.
constexpr const char KESTREL_DIST_FILE0[] = "Kestreldistortion0.cask";
constexpr const char KESTREL_LIN_FILE0[] = "Kestrellinear0.cask";
constexpr const char KESTREL_DIST_FILE1[] = "Kestreldistortion1.cask";
constexpr const char KESTREL_LIN_FILE1[] = "Kestrellinear1.cask";
// Installed model directory, searched between dirOverride and dirFallback.
constexpr const char KESTREL_MODEL_DIR[] = "/instsoft/Kestrel/config";

// Largest plate or positioner coordinate a conversion hands out, microns.
// Anything beyond (2 km) is no position on a plate, and keeping results
// inside it lets callers round them to 32-bit integers safely.
constexpr double KESTREL_POS_LIMIT = 2.0e9;

// ---------------------------------------------------------------------------
// The routines of the table (thin wrappers over the operations below).

// KestrelModelAccess: opens the model files of plate 'field' (from 0) and
//  creates the model object.  The pair is read from dirOverride (when not
//  null), else - or when that failed to open or read (CASK__FOPEN,
//  CASK__FREAD) - from KESTREL_MODEL_DIR, else likewise from dirFallback
//  (when not null).  Any other failure stops the search.  RptRoutine (may
//  be null) gets the distortion file's path and then the linear file's.
//  On failure *model is null and the failure is reported.
void KestrelModelAccess(void *clientData, const char *dirOverride, const char *dirFallback,
                        GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                        GantryModelType **model, StatusType *status);
// KestrelModelCvtInit: KestrelXyInit with the model's distortion; params
//  are the six pointing terms (may be null: they take no part).
void KestrelModelCvtInit(GantryModelType *model, double mjd, double dut, double temp,
                         double pres, double humid, double cenWave, double obsWave,
                         const double *params, StatusType *status);
void KestrelModelRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                       double mjd, double *x, double *y, StatusType *status);
void KestrelModelXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                       double mjd, double *ra, double *dec, StatusType *status);
void KestrelModelXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                        StatusType *status);
void KestrelModelPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                        StatusType *status);
// KestrelModelQuickAppToObs: observed azimuth, zenith distance, hour angle,
//  declination and RA of an apparent place at the observation wavelength
//  and the sidereal time of the last conversion (or CvtInit).
void KestrelModelQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                               double *zob, double *hob, double *dob, double *rob,
                               StatusType *status);

// ---------------------------------------------------------------------------
// Model files.

// KestrelGetDist: reads the distortion file (a structure of the scalar
//  CASK_DOUBLE items "a", "b", "c", "d", "x0", "y0").
// KestrelGetLin: reads the linear file (a CASK_DOUBLE array "coeffs" of at
//  least 6 elements) and sets the extra terms to 1, 0, 0.
//  Statuses: those of CaskRead (CASK__FOPEN, CASK__FREAD, CASK__NOTCASK, ...);
//   CASK__NOITEM (an item missing), CASK__INVITEM (wrong type or shape, or
//   a value that is not finite), CASK__UNDEFINED (an item without a value),
//   KESTRELXY__ILLSCALE (a plate scale a of 0, or a singular linear
//   transform).  Every failure but the file's own CaskRead failure is
//   reported with the file and item.  *dist / *lin change only on success.
void KestrelGetDist(const char *fileName, KestrelDistType *dist, StatusType *status);
void KestrelGetLin(const char *fileName, KestrelLinType *lin, StatusType *status);

// ---------------------------------------------------------------------------
// Conversions.

// KestrelXyInit: prepares xypars for a time, weather and wavelengths.
//  Given: mjd (UTC), dut (s), temp (K, 250-330), pres (mbar, 200-1000),
//   humid (0-1; 0 is taken as 0.1), cenWave and obsWave (micrometres,
//   0.3-1.0), the pointing terms ma .. zgt and adc_a, adc_b (accepted, not
//   used), dist (the distortion coefficients).
//  Statuses, checked in this order: KESTRELXY__ILLTEMP, __ILLPRES,
//   __ILLHUMI, __ILLWAVE (centre, then observation), __ILLMJD (mjd not a
//   calendar date, or dut not finite), __ILLSCALE (the plate scale at
//   either wavelength is 0 or a coefficient is not finite).  A value that is
//   not a number is outside every range.
//  On failure xypars is marked unprepared: every conversion refuses it
//  (KESTRELXY__ILLWAVE) until a KestrelXyInit succeeds.
void KestrelXyInit(double mjd, double dut, double temp, double pres, double humid,
                   double cenWave, double obsWave, double ma, double me, double np, double ch,
                   double hf, double zgt, double adc_a, double adc_b,
                   const KestrelDistType *dist, KestrelXyType *xypars, StatusType *status);

// KestrelRd2xy: apparent (ra, dec) with the field centre at apparent
//  (cra, cdec), at mjd (UTC) -> plate (x, y), microns.
//  Updates the sidereal time in xypars for mjd.
//  Statuses: KESTRELXY__ILLRA / __ILLDEC (RA outside 0..2pi, Dec outside
//   -pi..pi, or not a number; all four are checked and reported),
//   __ILLWAVE (xypars not prepared), __ILLMJD, __ZDERR (field centre more
//   than 70 degrees from the zenith without refraction, or the target more
//   than 70 degrees with it), __SLA_ERR_1 .. 3, __SLA_ERR_UNKN (tangent
//   plane projection), __SLA_ERR_1 also for a plate position beyond
//   KESTREL_POS_LIMIT.
void KestrelRd2xy(KestrelXyType *xypars, double cra, double cdec, double ra, double dec,
                  double mjd, double *x, double *y, StatusType *status);

// KestrelXy2rd: the inverse of KestrelRd2xy: plate (x, y) -> apparent
//  (ra, dec), ra in 0..2pi.
//  Statuses: KESTRELXY__ILLRA / __ILLDEC (a centre coordinate not finite),
//   __ILLWAVE (not prepared), __ILLMJD, __ZDERR (field centre),
//   __SLA_ERR_1 (x or y not finite or beyond KESTREL_POS_LIMIT),
//   __ILLSCALE (the distortion cannot be inverted at (x, y)).
void KestrelXy2rd(KestrelXyType *xypars, double cra, double cdec, double x, double y,
                  double mjd, double *ra, double *dec, StatusType *status);

// KestrelXy2pos: plate (x, y) -> positioner (xp, yp), microns.
// KestrelPos2xy: its exact inverse.
//  Statuses: KESTRELXY__SLA_ERR_1 (an input or result not finite or beyond
//   KESTREL_POS_LIMIT), KESTRELXY__ILLSCALE (singular transform).
void KestrelXy2pos(const KestrelLinType *lin, double x, double y, double *xp, double *yp,
                   StatusType *status);
void KestrelPos2xy(const KestrelLinType *lin, double xp, double yp, double *x, double *y,
                   StatusType *status);

// KestrelDistXy: tangent-plane (xi, eta) (radians) -> plate (x, y)
//  (microns) at wavelength lambda (micrometres).
void KestrelDistXy(const KestrelDistType *dist, double lambda, double xi, double eta, double *x,
                   double *y);
// KestrelDistXyInv: its inverse, by fixed-point iteration to convergence.
//  Statuses: KESTRELXY__ILLSCALE when the iteration does not converge or
//   leaves the finite numbers (the distortion folds over at that radius).
void KestrelDistXyInv(const KestrelDistType *dist, double lambda, double x, double y,
                      double *xi, double *eta, StatusType *status);

#endif
