// Egret telescope and plate model (the Osprey positioner on "Condor2"):
// apparent RA/Dec <-> field-plate position <-> positioner position.
//
// Sky -> plate: apparent --slaAopqk--> observed place (refraction at the
// observation wavelength; the field centre at the centre wavelength)
// --slaDs2tp about the observed centre--> tangent plane, rotated by the
// position angle --radial polynomial with chromatic terms (a pincushion
// model when the polynomial strays more than 5 mm from it)--> plate.
// Plate -> sky inverts the pincushion model only.  A six-coefficient affine
// transform, adjusted by a rotation and a non-perpendicularity, maps plate
// positions to the positions the positioner drives to.
//
// Units: angles in radians, plate and positioner positions in microns,
// wavelengths in micrometres (nanometres inside the polynomial), temperature
// in kelvin, pressure in millibars, humidity 0-1, the model's rotation and
// non-perpendicularity in degrees.
//
// Every operation takes its status last, does nothing when it is already
// set, and on failure sets it, reports through WoeRep and leaves its outputs
// as they were.  Single-threaded.
#ifndef INSTRUMENTS_OSPREY_EGRET_MODEL_H
#define INSTRUMENTS_OSPREY_EGRET_MODEL_H

#include <cstdint>

#include "gantry/gantry.h"
#include "woe/woe.h"

// Status codes of the Osprey model (the facility has no message table; the
// text goes with the report).
constexpr StatusType FPCOLMDL__NOFILE = MessCode(OSPREY__FACNUM, 3);     // status file not found
constexpr StatusType FPCOLMDL__NPARAMS = MessCode(OSPREY__FACNUM, 4);    // model vector too short
constexpr StatusType FPCOLMDL__MALLOC = MessCode(OSPREY__FACNUM, 5);     // memory exhausted
constexpr StatusType FPCOLMDL__SITE = MessCode(OSPREY__FACNUM, 6);       // site unknown
constexpr StatusType FPCOLMDL__ILLRA = MessCode(OSPREY__FACNUM, 7);
constexpr StatusType FPCOLMDL__ILLDEC = MessCode(OSPREY__FACNUM, 8);
constexpr StatusType FPCOLMDL__TP1 = MessCode(OSPREY__FACNUM, 9);        // slaDs2tp status 1
constexpr StatusType FPCOLMDL__TP2 = MessCode(OSPREY__FACNUM, 10);       // status 2
constexpr StatusType FPCOLMDL__TP3 = MessCode(OSPREY__FACNUM, 11);       // status 3
constexpr StatusType FPCOLMDL__TPUNKN = MessCode(OSPREY__FACNUM, 12);    // any other status
constexpr StatusType FPCOLMDL__ZD = MessCode(OSPREY__FACNUM, 13);        // centre too low
constexpr StatusType FPCOLMDL__ILLTEMP = MessCode(OSPREY__FACNUM, 14);
constexpr StatusType FPCOLMDL__ILLPRES = MessCode(OSPREY__FACNUM, 15);
constexpr StatusType FPCOLMDL__ILLHUMI = MessCode(OSPREY__FACNUM, 16);
constexpr StatusType FPCOLMDL__ILLWAVE = MessCode(OSPREY__FACNUM, 17);
constexpr StatusType FPCOLMDL__ZEROSCALE = MessCode(OSPREY__FACNUM, 18);

// The status file and its model vector.
constexpr const char FPCOLMDL_STATUS_FILE[] = "../config/fpInsStatus.cask";
constexpr const char FPCOLMDL_ITEM[] = "telModel";
constexpr int FPCOLMDL_NPARAMS = 20;

// Plate results beyond this (microns) are returned as (limit, limit).
constexpr double FPCOLMDL_CLAMP = 1000000.0;

struct fpcolMdlDistType {
    double dist[10];  // distortion coefficients; dist[0..4] are used
};

// xp = a + b x + c y, yp = d + e x + f y (coeffs a..f); invCoeffs the
// inverse of the affine part; rotation and nonperp in degrees.
struct fpcolMdlLinType {
    double coeffs[6];
    double invCoeffs[6];
    double rotation;
    double scale;
    double nonperp;
};

struct fpcolMdlXYType {
    double cenAoprms[14];  // apparent-to-observed parameters, centre wavelength
    double obsAoprms[14];  // the same at the observation wavelength
    double cenLambda;      // micrometres; 0 until a preparation succeeds
    double obsLambda;
    double ypa;            // position angle, radians
};

struct fpcolMdlModelType {
    GantryModelType model;
    fpcolMdlDistType distpars;
    fpcolMdlLinType linpars;
    fpcolMdlXYType xypars;
    uint32_t fieldplate;
};

// The model routines table (one parameter, "LANTERN_POS"), for GantryInit.
extern const GantryModelRoutinesType fpcolMdlRoutines;

// fpcolMdlCreate: a model record from the 20-value model vector (count
//  values at v) for plate 'plate'.  Refused: fewer than 20 values
//  (FPCOLMDL__NPARAMS), a value that is not finite or a linear part that
//  cannot be inverted (CASK__INVITEM, reported with the element).  The
//  record is calloc'ed; release it with fpcolMdlFree.
void fpcolMdlCreate(const double *v, int count, unsigned plate, fpcolMdlModelType **model,
                    StatusType *status);

// The eight routines of the table.  Access reads "Plate%d_Data"/"telModel"
// of FPCOLMDL_STATUS_FILE (plate 0 counts as 1) from dirOverride, the name
// alone, then dirFallback.
void fpcolMdlTransAccess(void *clientData, const char *dirOverride, const char *dirFallback,
                         GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                         GantryModelType **model, StatusType *status);
void fpcolMdlFree(GantryModelType *model, StatusType *status);
void fpcolMdlCvtInit(GantryModelType *model, double mjd, double dut, double temp, double press,
                     double humid, double cenWave, double obsWave, const double *params,
                     StatusType *status);
void fpcolMdlRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                   double mjd, double *x, double *y, StatusType *status);
void fpcolMdlXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                    StatusType *status);
void fpcolMdlXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                   double mjd, double *ra, double *dec, StatusType *status);
void fpcolMdlPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                    StatusType *status);
void fpcolMdlQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                           double *zob, double *hob, double *dob, double *rob,
                           StatusType *status);

#endif
