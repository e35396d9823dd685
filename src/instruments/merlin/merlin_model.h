// Merlin telescope and plate model (the Stratus Schmidt telescope):
// apparent RA/Dec <-> field-plate position <-> positioner position.
//
// Sky -> plate: apparent --slaAopqk--> observed azimuth and zenith distance
// (refraction at the observation wavelength; the field centre at the centre
// wavelength) --the mount rotation--> mount hour angle and declination
// --slaDs2tp about the centre's--> tangent plane --Schmidt barrel distortion
// (slaPcd, -1/3)--> times the plate scale (MERLIN_PLATE_SCALE).  The mount
// rotation turns the horizon frame into the equatorial frame of the site's
// latitude, misaligned by MA (azimuth) and ME (elevation).  The positioner
// frame is the plate mirrored in x.
//
// Units: angles in radians, model parameters in arcseconds, plate and
// positioner positions in microns, wavelengths in micrometres, temperature
// in kelvin, pressure in millibars, humidity 0-1.
//
// Every operation takes its status last and does nothing when it is already
// set; failures set a MERLIN_UTIL status and report nothing further.
#ifndef INSTRUMENTS_MERLIN_MERLIN_MODEL_H
#define INSTRUMENTS_MERLIN_MERLIN_MODEL_H

#include "gantry/gantry.h"

// Microns on the plate per radian on the tangent plane.
constexpr double MERLIN_PLATE_SCALE = 3072300.0;
// Field centres and targets further than this from the zenith are refused.
constexpr double MERLIN_ZD_LIMIT = 1.2217304763960306;  // 70 degrees

// xp = a + b x + c y, yp = d + e x + f y (coeffs a..f); invCoeffs the inverse.
struct MerlinLinType {
    double coeffs[6];
    double invCoeffs[6];
};

struct MerlinXyType {
    double cenAoprms[14];  // apparent-to-observed parameters, centre wavelength
    double obsAoprms[14];  // the same at the observation wavelength
    double rot[3][3];      // observed (horizon) to mount rotation
    double cenLambda;      // micrometres
    double obsLambda;
};

struct MerlinModelType {
    GantryModelType model;
    MerlinLinType linpars;
    MerlinXyType xypars;
};

// The model routines table (parameters "MA", "ME", "NP", "CH"), for
// GantryInit.
extern const GantryModelRoutinesType MerlinModelRoutines;

// merlinMountRotation: the observed-to-mount rotation for a site latitude
// phi and the misalignments MA, ME (arcseconds).
void merlinMountRotation(double phi, double ma, double me, double rot[3][3]);

// The eight routines of the table.  Access reads no file (the same model
// serves both plates); it calloc's the record, which Free releases.
void MerlinposTransAccess(void *clientData, const char *dirOverride, const char *dirFallback,
                          GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                          GantryModelType **model, StatusType *status);
void MerlinposFree(GantryModelType *model, StatusType *status);
void MerlinposCvtInit(GantryModelType *model, double mjd, double dut, double temp, double press,
                      double humid, double cenWave, double obsWave, const double *params,
                      StatusType *status);
void MerlinposRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                    double mjd, double *x, double *y, StatusType *status);
void MerlinposXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                     StatusType *status);
void MerlinposXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                    double mjd, double *ra, double *dec, StatusType *status);
void MerlinposPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                     StatusType *status);
void MerlinposQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                            double *zob, double *hob, double *dob, double *rob,
                            StatusType *status);

#endif
