// Merlin (two plates of 154 fibres on the Stratus Schmidt telescope): its
// instrument object and record, its collision tests and button drawing, its
// constants file and pivot-type rule.  The telescope model is in
// merlin_model.h; the geometry primitives are the Osprey ones
// (instruments/osprey/osprey_geometry.h) with Merlin's own sizes.
//
// A Merlin button is a disc of radius MERLIN_BUTTON_RADIUS with a narrow
// rigid tail, MERLIN_TAIL_WIDTH wide, along the fibre direction (theta +
// pi/2) reaching MERLIN_TAIL_LENGTH from its centre.  The fibre leaves from
// the button position itself and runs to a spring-loaded retractor whose
// effective pivot moves in towards the plate centre as the fibre is drawn
// out (merlinAdjustPivot).  Units: plate microns, radians.
#ifndef INSTRUMENTS_MERLIN_MERLIN_H
#define INSTRUMENTS_MERLIN_MERLIN_H

#include "gantry/gantry.h"
#include "instruments/instrument.h"

extern const InstrumentRecord MerlinRecord;

constexpr double MERLIN_BUTTON_RADIUS = 2500.0;
constexpr double MERLIN_TAIL_LENGTH = 15000.0;
constexpr double MERLIN_TAIL_WIDTH = 636.0;
// The central disc no button may touch (radius, microns).
constexpr double MERLIN_CENTRE_HOLE = 510.0;

// The retractor: the fibre length with no spring extension, and the radius
// inside which an adjusted pivot end is moved.
constexpr double MERLIN_FIBRE_FREE_LENGTH = 132500.0;
constexpr double MERLIN_RETRACTOR_RADIUS = 164250.0;

// merlinGantryFullInit: builds the Merlin instrument object.  Returns
// GantryInit's result (1 on success, 0 with the reason on standard error).
int merlinGantryFullInit(GantryType *instrument);
// The record's init routine: the handle, or null when GantryInit failed.
GantryType MerlinInit();

// merlinAdjustPivot: the pivot end (*pivX, *pivY) of a fibre whose button end
// is (fvpX, fvpY), moved along its own direction from the plate centre to
// the retractor's effective pivot radius when that lies inside
// MERLIN_RETRACTOR_RADIUS.  Returns false (the pivot untouched) when the
// input or the result is not finite.
bool merlinAdjustPivot(double fvpX, double fvpY, double *pivX, double *pivY);

// The collision tests: 1 collision (or a forbidden position), 0 clear.  A
// non-finite input is a collision.
//
// merlinColButFib: the button at (butX, butY) against the fibre from its
// button end (fvpX, fvpY) to its pivot (pivX, pivY), adjusted first; only the
// disc (grown by fibreClear) is tested, not the tail.
int merlinColButFib(double butX, double butY, double theta, double fvpX, double fvpY,
                    double pivX, double pivY, int32_t fibreClear);
// merlinColButBut: buttons a and b with buttClear between them.
int merlinColButBut(double butXa, double butYa, double thetaa, double butXb, double butYb,
                    double thetab, int32_t buttClear);
// merlinColFidBut: the button against the fiducial mark (markx, marky) kept
// fidClear (+ 450 of the mark's own size) clear.
int merlinColFidBut(double butx, double buty, double theta, double markx, double marky,
                    int32_t fidClear);
// merlinColInvPos: the button circle of radius butClear may not touch the
// central disc of radius MERLIN_CENTRE_HOLE.  plate, theta and the square
// are not used.
int merlinColInvPos(void *clientData, unsigned plate, int32_t butx, int32_t buty, double theta,
                    int32_t butClear, double butClearSqrd);
// merlinDrawButFib: the Osprey-style drawing with Merlin's sizes; a text
// that does not fit ButGrapLen sets MERLIN_UTIL__GRAPSTRLEN.
void merlinDrawButFib(void *clientData, double scaling, double zoom, GantryCvtRoutineType CvtX,
                      GantryCvtRoutineType CvtY, void *CvtData, double X, double Y, double Theta,
                      int Type, unsigned ButGrapLen, double *FibX, double *FibY,
                      char *ButGraphic1, char *ButGraphic2, StatusType *status);

// The constants file "Merlinconstants.cask" with plates "field0" and
// "field1".
constexpr const char MERLIN_CONSTANTS_FILE[] = "Merlinconstants.cask";

// AccessConsMerlin: "Merlinconstants.cask" from dirOverride (when not null),
// then "/home/Merlinrobot/positioner", then dirFallback (when not null); only
// a failure to open or read the file goes on to the next place.  A malformed
// file gives a Cask status with a report naming the item.
void AccessConsMerlin(void *clientData, const char *dirOverride, const char *dirFallback,
                      GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                      StatusType *status);

// WhichSpecMerlin: pivots 28, 70, 105 and 147 (from 1) are guide fibres
// (0, "GUIDE"), every other is 1, "Merlin".
void WhichSpecMerlin(void *clientData, unsigned field, unsigned pivot,
                     GantryCaskIdType Constants, unsigned *spec, const char **SpecName,
                     StatusType *status);

// The names of fibre types 0 and 1.
extern const char *const MerlinSpecNames[2];

// Writes the Merlin installation data (its constants file) into dir.  The
// telescope model reads no file.
void MerlinWriteData(const char *dir, StatusType *status);

#endif
