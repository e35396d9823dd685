// Gantry: the instrument interface layer.
//
// The instrument-independent parts of the system (the command layer and the
// allocation engine) reach a fibre positioner only through an instrument
// handle (GantryType) built by GantryInit from a table of routines and a
// parameter record that the instrument's own code fills in.  Through the
// handle they get the geometric limits and clearances, the collision tests
// (each behind a cheap bounding-box pre-test), the instrument constants
// (pivots, parks, fibres in use, fibre types), the telescope model, and the
// target and fibre type codes whose meaning depends on the instrument.
//
// Units: plate positions in microns in the field-plate frame (plate centre at
// 0,0); angles in radians; wavelengths in micrometres.
//
// Conventions: operations with a StatusType argument take it last, do
// nothing when it is already non-zero and set it on failure.  Collision
// tests, accessors and type-code operations cannot fail and take none.
// Collision results are 0 for "no collision" and non-zero for a collision.
//
// Single-threaded: the wavelength state (and any cache an instrument keeps
// of its constants) is process-wide.
//
// Everything here is common to every instrument; what belongs to one
// instrument family (its routines, constants files and pivot-type rules)
// lives in its own folder under instruments/.
#ifndef GANTRY_GANTRY_H
#define GANTRY_GANTRY_H

#include <cstddef>
#include <cstdint>

#include "cask/cask.h"
#include "woe/woe.h"

// ---------------------------------------------------------------------------
// Types.

// The instrument object is opaque outside this folder.  The same two
// declarations appear in the application shell's header.
struct Gantry___InstStruct;
typedef Gantry___InstStruct *GantryType;

// Identifier of a Cask item (instrument constants and their parts).
typedef CaskIdType GantryCaskIdType;

// Size of the Telescope and Instrument names, including their NUL.
enum { GANTRY_NAME_SIZE = 20 };

// Called with the full path of every constants or model file that was read.
typedef void (*GantryRptRoutineType)(void *RptArg, const char *fileName, StatusType *status);

// Converts a plate coordinate (microns) to a display coordinate (pixels) at
// the given zoom; one routine serves x and another y.
typedef int (*GantryCvtRoutineType)(void *data, double microns, double zoom);

// Which family of target-type, fibre-type and field-file rules an instrument
// follows.  Set by the instrument's own init routine in its parameter
// record: nothing here looks at the instrument's name.
enum GantryTypeRulesType {
    GANTRY_RULES_OTHER = 0,  // the rules of "other instruments"
    GANTRY_RULES_KESTREL,    // Kestrel proper (the 400 and old 404 fibre plates)
    GANTRY_RULES_PETREL,     // Kestrel with the Petrel plate
    GANTRY_RULES_EGRET,
    GANTRY_RULES_MERLIN
};

// The routines table an instrument hands to GantryInit.  Every routine gets
// the clientData given to GantryInit first.  Collision routines return 1 for
// a collision (or a forbidden position) and 0 otherwise.
struct GantryCollisionChecksType {
    // Does the button at (butX, butY) with angle theta touch the fibre that
    // runs from its virtual pivot (fvpX, fvpY) to its pivot (pivX, pivY)?
    // Required.
    int (*ColButFib)(void *clientData, double butX, double butY, double theta, double fvpX,
                     double fvpY, double pivX, double pivY, int32_t fibreClear,
                     double fibreClearSqrd);
    // Do two buttons touch?  Required.
    int (*ColButBut)(void *clientData, double butXa, double butYa, double thetaa, double butXb,
                     double butYb, double thetab, int32_t buttClear, double buttClearSqrd);
    // Does a button cover the fiducial mark at (markx, marky)?  Required.
    int (*ColFidBut)(void *clientData, int32_t butx, int32_t buty, double theta, int32_t markx,
                     int32_t marky, int32_t fidTol, double fidTolSqrd);
    // Is the button position forbidden on this plate (screws, holes)?  May be
    // null: no position is forbidden.
    int (*ColInvPos)(void *clientData, unsigned plate, int32_t butx, int32_t buty, double theta,
                     int32_t butClear, double butClearSqrd);
    // The point where the fibre leaves a button placed at the origin with
    // angle Theta.  Required.
    void (*GetVirPiv)(void *clientData, double OriginX, double OriginY, double Theta,
                      double *VirtPivX, double *VirtPivY);
    // Opens the instrument constants (see GantryConsAccess).  May be null.
    void (*AccessCons)(void *clientData, const char *dirOverride, const char *dirFallback,
                       GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                       StatusType *status);
    // Fibre type of a pivot (pivot counts from 1) and its name (a constant
    // string).  May be null.
    void (*WhichSpec)(void *clientData, unsigned field, unsigned pivot,
                      GantryCaskIdType Constants, unsigned *spec, const char **SpecName,
                      StatusType *status);
    // Canvas drawing of a button and the display point its fibre is drawn
    // from.  ButGraphic1/2 have room for ButGrapLen characters each.  May be
    // null.
    void (*DrawButFib)(void *clientData, double scaling, double zoom, GantryCvtRoutineType CvtX,
                       GantryCvtRoutineType CvtY, void *CvtData, double X, double Y,
                       double Theta, int Type, unsigned ButGrapLen, double *FibX, double *FibY,
                       char *ButGraphic1, char *ButGraphic2, StatusType *status);
    // Called by GantryConFree with constants this instrument's AccessCons
    // opened, before they are released: drops whatever the instrument keeps
    // that refers to them (a lookup cache, say).  May be null.
    void (*ReleaseCons)(void *clientData, GantryCaskIdType details);
};

// The parameter record an instrument hands to GantryInit (lengths in
// microns, angles in radians).  GantryInit copies it, including the
// SpecNames strings, so the caller may build it on its stack.
struct GantryInstParamsType {
    uint32_t ButtonClear;      // clearance kept around a button
    uint32_t FibreClear;       // clearance kept around a fibre
    uint32_t FidClear;         // clearance kept around a fiducial mark
    uint32_t FieldRad;         // radius of the usable field
    uint32_t FieldRadIncPark;  // radius including the park positions (display scale)
    uint32_t Extension;        // maximum fibre extension from its pivot
    double MaxPivAngle;        // maximum angle between fibre and pivot direction
    double MaxFibAngle;        // maximum angle between fibre and button direction
    int FibAngleVar;           // 1: MaxFibAngle may change at run time; 0 forces it to 0
    uint32_t MaxSize;          // largest extent of a button from its reference point
    unsigned NumFields;        // field plates
    unsigned NumPivots;        // pivots (fibres) per plate
    unsigned NumFids;          // fiducial marks per plate
    unsigned NumSpec;          // fibre types known to WhichSpec
    unsigned ParkMayCollide;   // non-zero: parked fibres take part in collision tests
    char Telescope[GANTRY_NAME_SIZE];   // telescope (and site) name
    char Instrument[GANTRY_NAME_SIZE];  // instrument name, for display and files
    const char *const *SpecNames;       // NumSpec fibre-type names, indexed by type
    GantryTypeRulesType TypeRules;      // the rules family (0: "other instruments")
};

// ---------------------------------------------------------------------------
// Telescope model.

struct GantryModelStruct;
typedef GantryModelStruct GantryModelType;

// The model routines of an instrument.  Every routine but Access gets the
// model object first.  RA, Dec, hour angle, azimuth, zenith distance in
// radians; plate and positioner positions in microns; times MJD (UTC); dut
// in seconds (UT1 - UTC); wavelengths in microns; temperature, pressure and
// humidity as the instrument's CvtInit expects them.
struct GantryModelRoutinesType {
    // Opens the model of one plate (from 0) and creates the model object: a
    // record that begins with a GantryModelType header.  When Free is null,
    // the record must come from std::malloc/calloc (GantryModelFree then
    // releases it with std::free).
    void (*Access)(void *clientData, const char *dirOverride, const char *dirFallback,
                   GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                   GantryModelType **model, StatusType *status);
    // Releases a model object.  May be null.
    void (*Free)(GantryModelType *model, StatusType *status);
    // Prepares the conversions for a time, weather and wavelengths; params
    // are the NumParams current model parameters.
    void (*CvtInit)(GantryModelType *model, double mjd, double dut, double temp, double pres,
                    double humid, double cenWave, double obsWave, const double *params,
                    StatusType *status);
    // Apparent (ra, dec) with the field centre at apparent (cra, cdec) ->
    // plate (x, y).
    void (*Rd2Xy)(GantryModelType *model, double cra, double cdec, double ra, double dec,
                  double mjd, double *x, double *y, StatusType *status);
    // Plate (x, y) -> positioner (xp, yp).
    void (*Xy2Pos)(GantryModelType *model, double x, double y, double *xp, double *yp,
                   StatusType *status);
    // Plate (x, y) -> apparent (ra, dec).
    void (*Xy2Rd)(GantryModelType *model, double cra, double cdec, double x, double y,
                  double mjd, double *ra, double *dec, StatusType *status);
    // Positioner (xp, yp) -> plate (x, y).
    void (*Pos2Xy)(GantryModelType *model, double xp, double yp, double *x, double *y,
                   StatusType *status);
    // Apparent (ra, dec) -> observed azimuth, zenith distance, hour angle,
    // declination and RA with the conversion prepared by CvtInit.
    void (*QuickAppToObs)(GantryModelType *model, double ra, double dec, double *aob,
                          double *zob, double *hob, double *dob, double *rob,
                          StatusType *status);
    unsigned NumParams;               // adjustable model parameters
    const char *const *ParamNames;    // NumParams short names
    const char *const *ParamDescrs;   // NumParams descriptions
    const double *ParamDefaults;      // NumParams default values
};

// The header of every model object.  The name tables of 'routines' point
// into the instrument object, so a model must be released before its
// instrument (instruments normally live for the whole run).
struct GantryModelStruct {
    GantryModelRoutinesType routines;
    char Telescope[GANTRY_NAME_SIZE];
};

// ===========================================================================
// Instrument object.

// GantryInit: builds an instrument object.
//  Given:  clientData     passed unchanged to every instrument routine
//          version        interface version of the caller (1)
//          routines       routines table (required slots: ColButFib,
//                         ColButBut, ColFidBut, GetVirPiv)
//          params         parameter record
//          modelRoutines  model routines, or null for none
//  Returned: instrument   the handle (null on failure)
//  Returns 1 on success, 0 on failure; the reason goes to standard error.
//  Notes: 1. The routines, parameters and model tables are copied, with the
//            SpecNames and model parameter tables and their strings (a null
//            name becomes ""); Telescope and Instrument are cut to 19
//            characters.
//         2. FibAngleVar 0 forces MaxFibAngle to 0.
int GantryInit(void *clientData, int version, const GantryCollisionChecksType *routines,
               const GantryInstParamsType *params, const GantryModelRoutinesType *modelRoutines,
               GantryType *instrument);

// GantryFree: releases an instrument object (null: nothing).  Models opened
// through it must be released first.
void GantryFree(GantryType instrument);

// Limits and counts: the stored values.
double GantryGetMaxPivAng(GantryType instrument);
double GantryGetMaxFibAng(GantryType instrument);
int GantryGetFibAngVar(GantryType instrument);
uint32_t GantryGetMaxButSize(GantryType instrument);  // ButtonClear + FibreClear + MaxSize
uint32_t GantryGetMaxExtension(GantryType instrument);
uint32_t GantryGetFieldRadius(GantryType instrument);
uint32_t GantryGetFieldRadiusIncPark(GantryType instrument);
uint32_t GantryGetButClear(GantryType instrument);
uint32_t GantryGetFibClear(GantryType instrument);
uint32_t GantryGetFidClear(GantryType instrument);
unsigned GantryGetNumFields(GantryType instrument);
unsigned GantryGetNumPivots(GantryType instrument);
unsigned GantryGetNumFiducials(GantryType instrument);
const char *GantryGetTelescope(GantryType instrument);
const char *GantryGetInstName(GantryType instrument);
GantryTypeRulesType GantryGetTypeRules(GantryType instrument);
int GantryParkMayCollide(GantryType instrument);

// Setters: keep the squared clearances and GantryGetMaxButSize in step.
// GantrySetMaxFibAng changes nothing when the instrument's FibAngleVar is 0.
void GantrySetButClear(GantryType instrument, uint32_t value);
void GantrySetFibClear(GantryType instrument, uint32_t value);
void GantrySetFidClear(GantryType instrument, uint32_t value);
void GantrySetMaxPivAng(GantryType instrument, double value);
void GantrySetMaxFibAng(GantryType instrument, double value);

// Predicates: 1 within the limit (boundary included), 0 outside.
// GantryOnField: x^2 + y^2 <= FieldRad^2.  GantryExtensionCheck1: length <=
// Extension.  GantryExtensionCheck2: deltaX^2 + deltaY^2 <= Extension^2.
// All computed in doubles; a NaN argument is outside.
int GantryOnField(GantryType instrument, int32_t x, int32_t y);
int GantryExtensionCheck1(GantryType instrument, double length);
int GantryExtensionCheck2(GantryType instrument, double deltaX, double deltaY);

// ---------------------------------------------------------------------------
// Collision tests (0 = no collision).  Every call to an instrument routine
// is behind a bounding-box test: a button box is the button position
// +- GantryGetMaxButSize, a fibre box spans the fibre's two ends enlarged by
// the same; boxes that only touch overlap.  Non-finite coordinates never
// pass the box test as "apart".

// Button against fibre (virtual pivot fvp to pivot piv).
int GantryColButFib(GantryType instrument, double butX, double butY, double theta, double fvpX,
                    double fvpY, double pivX, double pivY);
// Button against button.
int GantryColButBut(GantryType instrument, double butXa, double butYa, double thetaa,
                    double butXb, double butYb, double thetab);
// Fibre a (pivot to end) against fibre b, as straight segments without
// clearance.  Degenerate cases (a zero-length fibre a, collinear fibres that
// meet, non-finite input) count as a collision.
int GantryColFibFib(GantryType instrument, double xapiv, double yapiv, double xa, double ya,
                    double xbpiv, double ybpiv, double xb, double yb);
// Fibre segment end1-end2 and the button against a fiducial mark.
int GantryColFiducial(GantryType instrument, int32_t butx, int32_t buty, double theta,
                      int32_t end1x, int32_t end1y, int32_t end2x, int32_t end2y, int32_t markx,
                      int32_t marky);
// Button position forbidden on the plate; 0 without a ColInvPos routine.
int GantryColInvPos(GantryType instrument, unsigned plate, int32_t butx, int32_t buty,
                    double theta);
// Full test between fibre a and fibre b, each given by button position,
// button angle and pivot: GantryCollision2 with the virtual pivots of the
// buttons truncated to integers.  A virtual pivot that is not a finite
// number within the 32-bit range counts as a collision (2).
int GantryCollision1(GantryType instrument, int32_t butXa, int32_t butYa, double thetaa,
                     int32_t pivXa, int32_t pivYa, int32_t butXb, int32_t butYb, double thetab,
                     int32_t pivXb, int32_t pivYb);
// The same with the virtual pivots (fibX, fibY) known.  Returns 2 when the
// buttons touch or button A touches fibre B, 3 when only button B touches
// fibre A, else 0.  Fibre crossings are not part of it.
int GantryCollision2(GantryType instrument, int32_t butXa, int32_t butYa, double thetaa,
                     int32_t fibXa, int32_t fibYa, int32_t pivXa, int32_t pivYa, int32_t butXb,
                     int32_t butYb, double thetab, int32_t fibXb, int32_t fibYb, int32_t pivXb,
                     int32_t pivYb);
// The instrument's virtual pivot of a button at the origin with angle Theta.
void GantryGetVirtPiv(GantryType instrument, double OriginX, double OriginY, double Theta,
                      double *VirtPivX, double *VirtPivY);

// GantryDrawButFib: the instrument's button drawing.  ButGraphic1 and
// ButGraphic2 have room for ButGrapLen characters each (both are made empty
// first when ButGrapLen is non-zero).  Status GANTRY__NODRAW when the
// instrument has no drawing routine.
void GantryDrawButFib(GantryType instrument, double scaling, double zoom,
                      GantryCvtRoutineType CvtX, GantryCvtRoutineType CvtY, void *CvtData,
                      double X, double Y, double Theta, int Type, unsigned ButGrapLen,
                      double *FibX, double *FibY, char *ButGraphic1, char *ButGraphic2,
                      StatusType *status);

// ===========================================================================
// Instrument constants: a Cask structure with one structure per field plate,
// "field0", "field1", ..., each holding per-pivot arrays ("xPiv", "yPiv",
// "xPark", "yPark" CASK_INT microns; "tPark" CASK_DOUBLE radians; "inUse"
// 16-bit flags; optional "maxExt"; Egret "type" and "UPDATE_TIME").

// GantryConsAccess: opens the constants through the instrument's AccessCons.
//  dirOverride is the user's configuration-files directory (null: none),
//  dirFallback the executable's directory (null: none); RptRoutine (may be
//  null) gets the path of the file read.  details is the identifier of the
//  constants (0 on failure).  GANTRY__NOCONS without an AccessCons routine.
void GantryConsAccess(GantryType instrument, const char *dirOverride, const char *dirFallback,
                      GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *details,
                      StatusType *status);
// GantryConFree: releases the constants (the file's buffer or the built
// structure) and their identifier; details 0: nothing.  Constants opened by
// GantryConsAccess first go to the ReleaseCons routine of the instrument
// that opened them.
void GantryConFree(GantryCaskIdType details, StatusType *status);
// GantryConFieldId: a new identifier for "field%d" (field from 0); the
// caller releases it with CaskFreeId.  A missing plate gives CASK__NOITEM.
void GantryConFieldId(GantryCaskIdType details, unsigned field, GantryCaskIdType *id,
                      StatusType *status);
// GantryConWhichSpec: fibre type of a pivot (from 1) and its name.  Without a
// WhichSpec routine: spec 1, SpecName "" and GANTRY__NOWHICHSPEC.
void GantryConWhichSpec(GantryType instrument, GantryCaskIdType details, unsigned field,
                        unsigned pivot, unsigned *spec, const char **SpecName,
                        StatusType *status);
// GantryConSpecInfo: the number of fibre types and their names (owned by the
// instrument).  Without a WhichSpec routine: 0, null and GANTRY__NOWHICHSPEC.
void GantryConSpecInfo(GantryType instrument, unsigned *NumberSpec,
                       const char *const **SpecNames, StatusType *status);

// ===========================================================================
// Telescope model.  All but GantryModelAccess call the model's own routine
// of the same name with the arguments unchanged.

// GantryModelAccess: opens the model of plate 'field' (from 0).
//  GANTRY__NOMODEL when the instrument has no model routines (model null);
//  GANTRY__MODELINITERR when Access succeeded without producing a model.
//  On success the model's header holds the instrument's model table and
//  telescope name.
void GantryModelAccess(GantryType instrument, const char *dirOverride, const char *dirFallback,
                       GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                       GantryModelType **model, StatusType *status);
// GantryModelFree: the model's Free routine, or std::free of the record.
// A null model: nothing.
void GantryModelFree(GantryModelType *model, StatusType *status);
void GantryModelCvtInit(GantryModelType *model, double mjd, double dut, double temp, double pres,
                        double humid, double cenWave, double obsWave, const double *params,
                        StatusType *status);
void GantryModelRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                      double mjd, double *x, double *y, StatusType *status);
void GantryModelXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                      double mjd, double *ra, double *dec, StatusType *status);
void GantryModelXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                       StatusType *status);
void GantryModelPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                       StatusType *status);
void GantryModelQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                              double *zob, double *hob, double *dob, double *rob,
                              StatusType *status);
const char *GantryModelGetTelescope(GantryModelType *model);
void GantryModelParams(GantryModelType *model, unsigned *NumberParams,
                       const char *const **ParamNames, const char *const **ParamDescrs,
                       const double **ParamDefaults, StatusType *status);

// ===========================================================================
// Target and fibre type codes.
//
// A target type is one character; the bit 0x80 marks a disabled target and
// is removed before every test unless noted.  A pivot (fibre) type is the
// number WhichSpec gives; the bit 0x80 marks a broken fibre.  The rules
// depend on the instrument's TypeRules (GantryGetTypeRules).

enum {
    GANTRY_TYPE_FLAG = 0x80,         // disabled target / broken fibre
    GANTRY_TYPE_STRING_SIZE = 16,    // room for GantryDecodeTargetType's string
    GANTRY_TYPE_TEXT_SIZE = 64,      // room for its text
    GANTRY_DRAW_TARGET_SIZE = 256,   // room for GantryDrawTarget's arguments
    GANTRY_WAVE_TEXT_SIZE = 64       // the current-wavelength text
};

// GantryEncodeTargetType: parses the type field of a field or PAF file.
//  Returned: type     the type character (0 when unknown)
//            spect    always 0
//            wlenIndex  wavelength index 0-8 of a Petrel "-wN" suffix, else -1
//  Returns 1 when the type is known.  text may be null.
int GantryEncodeTargetType(GantryType instrument, const char *text, char *type, char *spect,
                           int16_t *wlenIndex);
// GantryDecodeTargetType: the short code as written in files (string) and
// its description (text), each bounded by its size (at most size-1
// characters and a NUL; GANTRY_TYPE_STRING_SIZE and GANTRY_TYPE_TEXT_SIZE
// always suffice).  Returns 1 when the type is known.
int GantryDecodeTargetType(GantryType instrument, char type, char spect, int spectKnown,
                           int16_t wlenIndex, char *string, size_t stringSize, char *text,
                           size_t textSize);
int GantryIsTargetGuide(GantryType instrument, char type);     // "F" or "G"
int GantryIsTargetTelGuide(GantryType instrument, char type);  // "G"
int GantryIsTargetSky(GantryType instrument, char type);  // "B" "C" "S"; Egret also "A" "J"
// The codes of a sky position added by the user: "S" and 0.
void GantryTargetSkyType(GantryType instrument, char *type, char *spect);
char GantryDisabledTargetType(GantryType instrument, char type);  // high bit set
char GantryEnabledTargetType(GantryType instrument, char type);   // high bit cleared
char GantryUnallocatedType(GantryType instrument);                 // Egret "X", others "U"

const char *GantryGetPivotText(GantryType instrument, int pivotType);
int GantryPivotTypeMatch(GantryType instrument, int typeA, int typeB);
int GantryPivotSharesSky(GantryType instrument, int pivotType);
int GantryBrokenFibreType(GantryType instrument, int pivotType);
int GantryIsFibreBroken(GantryType instrument, int pivotType);
int GantryIsFibreGuide(GantryType instrument, int pivotType);  // exactly 0 (flag kept)
int GantryFibreReallyExists(GantryType instrument, int pivotType);
// Microns: GantryGetMaxExtension, or 445000 for Egret pivot types 0, 1, 2.
uint32_t GantryGetFibreLength(GantryType instrument, int pivotType);

int GantryTargetPivotCompatible(GantryType instrument, char targetType, char targetSpect,
                                int pivotType);
// Lists the pivot types that can take the target (at most maxPivTypes);
// numPivTypes is the number written.
void GantryCompatiblePivotTypes(GantryType instrument, unsigned maxPivTypes, char targetType,
                                char targetSpect, unsigned *numPivTypes, int pivTypes[]);

// The names of the target selection criteria (constant strings).
void GantryTargetCriteria(GantryType instrument, unsigned *numCriteria,
                          const char *const **criteria);
// The number of set criteria (flags[i] non-zero, i < numCriteria) that the
// target meets.
int GantryTargetCriteriaMet(GantryType instrument, const int flags[], unsigned numCriteria,
                            char targetType, char targetSpect, int spectKnown);

// GantryDrawTarget: the canvas item that marks a target at plate (x, y), in
// display pixels with scale radius / FieldRadIncPark, zoom and offset (the y
// axis flipped).  Writes at most argumentsSize-1 characters and a NUL;
// returns 1 when the whole text fitted (GANTRY_DRAW_TARGET_SIZE suffices for
// any finite input), else 0.
int GantryDrawTarget(GantryType instrument, char targetType, char targetSpect, int32_t x,
                     int32_t y, float zoom, float tscale, int radius, int offset, int16_t useGrey,
                     char *arguments, size_t argumentsSize);
// GantryFibreColour: the colour name of a fibre, at most nChar-1 characters
// and a NUL (nothing when nChar is 0).  fibreCombo < 0: no combination.
void GantryFibreColour(GantryType instrument, int fibreType, int fibreCombo, int16_t useGrey,
                       char *colour, size_t nChar);

// Egret exchange codes.  The list operations write entry k only when the
// maximum is greater than k and report the full count.
void GantryPAFTypes(GantryType instrument, unsigned maxTypes, unsigned *numTypes,
                    const char *typeNames[], const char *abbrNames[]);
void GantryPAFFibreCodes(GantryType instrument, int PAFType, unsigned maxTypeCodes,
                         unsigned *numTypeCodes, int TypeCodes[]);
void GantryFibreCombos(GantryType instrument, unsigned maxCombos, unsigned *numCombos,
                       const char *comboNames[], const char *modeNames[]);
void GantryComboFibreCodes(GantryType instrument, int comboId, unsigned maxTypeCodes,
                           unsigned *numTypeCodes, int TypeCodes[]);
void GantrySetFibreCombo(GantryType instrument, int id);

// Wavelengths (microns).  The state is process-wide and shared by all
// instruments: fibre combination 0, wavelength combination 0, observation
// wavelengths 0.6 and 0.6, telescope-guider wavelength 0.65 at start.
void GantrySetObsWavelength(GantryType instrument, double w);   // both
void GantrySetObsWavelength2(GantryType instrument, double w);  // the second
void GantrySetWavelengthCombo(GantryType instrument, int id);
// Entry 0 is "%f nm" of the observation wavelength in a process-wide buffer
// rewritten on every call; the others are constants.
void GantryWavelengthCombos(GantryType instrument, unsigned maxCombos, unsigned *numCombos,
                            const char *comboNames[]);
double GantryGetFibreWavelength(GantryType instrument, char targetType);
double GantryGetPointingWavelength(GantryType instrument);
// Egret: params[0] = 0 when useDefault, else posangle (radians); other
// instruments: nothing.
void GantrySetPositionAngle(GantryType instrument, int useDefault, double posangle,
                            double *params);

#endif
