// Kestrel: the three variants of the Kestrel robotic positioner as
// instrument objects ("Kestrel", 400 fibres on each of two plates;
// "Kestrel-old-404", the older 404-fibre layout; "Kestrel-Petrel", the 400
// fibres with a third, synthetic plate), and the exact collision geometry of
// their buttons.
//
// A Kestrel fibre runs from a fixed pivot at the plate edge to a magnetic
// button.  The button has a reference point (the position the robot places),
// an angle Theta and a fixed outline; the fibre leaves the button at its
// virtual pivot, KESTREL_FIBRE_END microns from the reference point in the
// direction (-sin Theta, cos Theta), that is towards the pivot.
//
// Units: plate microns (plate centre at 0,0), angles in radians.
// Everything here is single-threaded and keeps no state of its own.
#ifndef INSTRUMENTS_KESTREL_KESTREL_H
#define INSTRUMENTS_KESTREL_KESTREL_H

#include <cstdint>

#include "gantry/gantry.h"
#include "instruments/instrument.h"

// ---------------------------------------------------------------------------
// Button outline.  In the button's own frame "along" is the coordinate on the
// button axis (direction Theta + pi/2 on the plate, towards the fibre end)
// and "across" the coordinate perpendicular to it.  The outline is the union
// of three rectangles, each an extent along the axis and a half-width across.

struct KestrelButtonPart {
    double along1, along2;  // extent along the axis, microns (along1 < along2)
    double halfWidth;       // half-width across the axis, microns
};
constexpr KestrelButtonPart KESTREL_HEAD = {-600.0, 1100.0, 600.0};
constexpr KestrelButtonPart KESTREL_BODY = {1100.0, 5100.0, 1000.0};
constexpr KestrelButtonPart KESTREL_TAIL = {5100.0, 9100.0, 300.0};
// The rectangle that holds the whole outline: the quick first test.
constexpr KestrelButtonPart KESTREL_WHOLE = {-600.0, 9100.0, 1000.0};
// Where the fibre leaves the button (the end of the tail), microns along.
constexpr double KESTREL_FIBRE_END = 9100.0;

// ---------------------------------------------------------------------------
// The instruments.

enum KestrelVariantType {
    KESTREL_VARIANT_400,    // "Kestrel"
    KESTREL_VARIANT_404,    // "Kestrel-old-404"
    KESTREL_VARIANT_PETREL  // "Kestrel-Petrel"
};

// KestrelGantryInit: builds the instrument object of one variant.
//  Given:    variant     which of the three
//  Returned: instrument  the handle (null on failure)
//  Returns GantryInit's result: 1 on success, 0 on failure (the reason is on
//  standard error).
//  Notes: 1. The parameter record and routines table are built on the stack
//            and copied by GantryInit.
//         2. The model table is the coordinate model's KestrelModelRoutines.
int KestrelGantryInit(KestrelVariantType variant, GantryType *instrument);

// The init routines of the three records: each builds its variant and
// returns the handle (null when GantryInit failed).
GantryType KestrelInit400();
GantryType KestrelInit404();
GantryType KestrelInitPetrel();

// Writes the Kestrel installation data into dir (the writer of the three
// records): "Kestrelconstants400.cask", "Kestrelconstants.cask" and the
// distortion and linear model files of plates 0 and 1.
void KestrelWriteData(const char *dir, StatusType *status);

// The instrument records of the three variants.
extern const InstrumentRecord KestrelRecord;       // "Kestrel"
extern const InstrumentRecord Kestrel404Record;    // "Kestrel-old-404"
extern const InstrumentRecord KestrelPetrelRecord; // "Kestrel-Petrel"

// ---------------------------------------------------------------------------
// Collision geometry.  Each test first rejects on distance alone (no
// trigonometry), then on the whole-button rectangle, and only then looks at
// the parts; the early rejections never change a result.  Results: 1
// collision, 0 clear.  A degenerate or non-finite input (a NaN coordinate or
// angle, a fibre whose virtual pivot and pivot coincide) is a collision:
// nothing is ever placed on the strength of a NaN comparison.

// kestrelcollisionButFib: does the button at (butX, butY) with angle theta
// touch the fibre that runs from its virtual pivot (fvpX, fvpY) through its
// pivot (pivX, pivY) and on past the pivot?
//  fibreClear  clearance kept around the fibre, microns; 112.5 (half the
//              fibre's own width) is added to it.
//  Notes: 1. The fibre has no extent behind its virtual pivot: a button
//            wholly behind it is clear even when it covers the line's
//            backward extension.
int kestrelcollisionButFib(double butX, double butY, double theta, double fvpX, double fvpY,
                           double pivX, double pivY, int32_t fibreClear);

// kestrelcollisionButBut: do button a and button b touch, keeping buttClear
// microns between them (the clearance is counted once, not per button)?
// Symmetric in a and b.  The overlaps are strict: two buttons exactly
// buttClear apart do not touch.
int kestrelcollisionButBut(double butXa, double butYa, double thetaa, double butXb,
                           double butYb, double thetab, int32_t buttClear);

// kestrelcollisionMarkBut: does the button at (butx, buty) with angle theta
// cover the fiducial mark at (markx, marky)?
//  tolSqrd  the fiducial clearance squared, microns^2; the mark is taken as
//           a disc of radius sqrt(tolSqrd) + 100.  A negative or NaN value
//           counts as 0.
//  Notes: 1. Each part's bounds are strict below and inclusive above, so a
//            mark exactly on the widened outline counts on the +across /
//            +along side only.
//         2. A mark out of reach of the button's position is clear whatever
//            theta is (a NaN angle collides only within reach).
int kestrelcollisionMarkBut(int32_t butx, int32_t buty, double theta, int32_t markx,
                            int32_t marky, double tolSqrd);

// ---------------------------------------------------------------------------
// The routines-table slots (clientData unused).

// KestrelGetVirPiv: the virtual pivot of a button at (OriginX, OriginY) with
// angle Theta: the origin + KESTREL_FIBRE_END * (-sin Theta, cos Theta).
void KestrelGetVirPiv(void *clientData, double OriginX, double OriginY, double Theta,
                      double *VirtPivX, double *VirtPivY);

// KestrelDrawButFib: the canvas polygon of a button for the plate display.
//  Given:  CvtX, CvtY, CvtData  plate microns -> display pixels (required)
//          zoom                 passed to CvtX/CvtY
//          X, Y, Theta          the button (microns, radians)
//          ButGrapLen           room at ButGraphic1, characters with the NUL
//  Returned: FibX, FibY         display point the fibre is drawn from (the
//                               middle of the tail end)
//            ButGraphic1        "polygon x1 y1 x2 y2 ... " (12 corners, "%f")
//            ButGraphic2        untouched (the caller empties it)
//  Status KESTRELXY__SPRINTF when the text needs ButGrapLen - 1 characters
//  or more; ButGraphic1 is then empty (when ButGrapLen > 0).  scaling and
//  Type are not used.
void KestrelDrawButFib(void *clientData, double scaling, double zoom, GantryCvtRoutineType CvtX,
                       GantryCvtRoutineType CvtY, void *CvtData, double X, double Y,
                       double Theta, int Type, unsigned ButGrapLen, double *FibX, double *FibY,
                       char *ButGraphic1, char *ButGraphic2, StatusType *status);

// ---------------------------------------------------------------------------
// Constants (clientData unused).  The file is looked for in dirOverride
// (when not null), then in "/instsoft/Kestrel/positioner", then in
// dirFallback (when not null); only a failure to open or read the file goes
// on to the next place.  A malformed file gives a Cask status
// (CASK__INVSTRUCTURE, CASK__TYPE or CASK__NOITEM) with a report naming the
// item.
//   AccessCons400/AccessCons404: "Kestrelconstants400.cask" /
//     "Kestrelconstants.cask".
//   AccessConsPetrel: "Kestrelconstants400.cask", copied, with a synthetic
//     plate "field2" averaging "field0" and "field1".
void AccessCons400(void *clientData, const char *dirOverride, const char *dirFallback,
                   GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                   StatusType *status);
void AccessCons404(void *clientData, const char *dirOverride, const char *dirFallback,
                   GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                   StatusType *status);
void AccessConsPetrel(void *clientData, const char *dirOverride, const char *dirFallback,
                      GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                      StatusType *status);

// Pivot-type rules (pivot counts from 1), arithmetic on the pivot number.
void WhichSpec400(void *clientData, unsigned field, unsigned pivot, GantryCaskIdType Constants,
                  unsigned *spec, const char **SpecName, StatusType *status);
void WhichSpec404(void *clientData, unsigned field, unsigned pivot, GantryCaskIdType Constants,
                  unsigned *spec, const char **SpecName, StatusType *status);
void WhichSpecPetrel(void *clientData, unsigned field, unsigned pivot,
                     GantryCaskIdType Constants, unsigned *spec, const char **SpecName,
                     StatusType *status);

// The constants files (instrument installation data; the model files are
// named in kestrel_model.h).
constexpr const char KESTREL_CONSTANTS_400_FILE[] = "Kestrelconstants400.cask";  // and Petrel
constexpr const char KESTREL_CONSTANTS_404_FILE[] = "Kestrelconstants.cask";

#endif
