// Egret (the Osprey positioner on "Condor2"): its instrument object and
// record, the Osprey collision tests, the button drawing, its status file
// converted to constants and the fibre-type lookup with its cache.  The
// telescope and plate model is in egret_model.h, the geometry primitives in
// osprey_geometry.h.
//
// An Osprey button is a disc of radius OSPREY_BUTTON_RADIUS at the button
// position with a straight rigid tail, OSPREY_TAIL_WIDTH wide, that leaves
// it in the fibre direction (theta + pi/2) and reaches OSPREY_TAIL_LENGTH
// from its centre.  The fibre leaves from the button position itself (the
// virtual pivot is the button position) and is taken as OSPREY_FIBRE_WIDTH
// wide.  Units: plate microns, radians.
#ifndef INSTRUMENTS_OSPREY_EGRET_H
#define INSTRUMENTS_OSPREY_EGRET_H

#include "gantry/gantry.h"
#include "instruments/instrument.h"

extern const InstrumentRecord EgretRecord;

// The names of fibre types 0 to 8.
extern const char *const EgretSpecNames[9];

constexpr double OSPREY_BUTTON_RADIUS = 3000.0;
constexpr double OSPREY_TAIL_LENGTH = 25000.0;
constexpr double OSPREY_TAIL_WIDTH = 3000.0;
constexpr double OSPREY_FIBRE_WIDTH = 3000.0;
// The fibre clearance the tail shape is drawn for; a larger clearance
// lengthens and widens the tail by the excess.
constexpr int32_t OSPREY_FIBRE_CLEAR = 2560;

// fpcolGantryInit: builds the Egret instrument object.  Returns GantryInit's
// result (1 on success, 0 on failure with the reason on standard error).
int fpcolGantryInit(GantryType *instrument);
// The record's init routine: the handle, or null when GantryInit failed.
GantryType EgretInit();

// The collision tests: 1 collision (or a forbidden position), 0 clear.  A
// non-finite input, or a fibre whose two ends coincide, is a collision.
//
// fpcolBaseColButFib: the button at (butX, butY) with angle theta against
// the fibre from its button end (fvpX, fvpY) to its pivot (pivX, pivY).  A
// button end further from the plate centre than the pivot prints
// "Warning - pivot and fibre ends swapped" and is tested the other way round.
int fpcolBaseColButFib(double butX, double butY, double theta, double fvpX, double fvpY,
                       double pivX, double pivY, int32_t fibreClear);
// fpcolBaseColButBut: buttons a and b with buttClear between them.
int fpcolBaseColButBut(double butXa, double butYa, double thetaa, double butXb, double butYb,
                       double thetab, int32_t buttClear);
// fpcolBaseColFidBut: the button against the fiducial mark (markx, marky)
// kept fidClear (+ 450 of the mark's own size) clear.
int fpcolBaseColFidBut(double butx, double buty, double theta, double markx, double marky,
                       int32_t fidClear);
// fpcolBaseColInvPos: the button circle of radius tolerance at (butx, buty)
// may not touch the central 14000-micron disc; a guide fibre (type 0) must
// also keep clear of the central 50000 and stay within 380001 - 2 tolerance,
// an IFU fibre (type 1) clear of 15000 and within 433001 - 2 tolerance.  Any
// other type (or -1: not known) is checked against the central disc only.
// plate and tolSqrd are not used.
int fpcolBaseColInvPos(unsigned plate, int fibreType, int32_t butx, int32_t buty, double theta,
                       int32_t tolerance, double tolSqrd);

// The routines-table slots (clientData unused).  The forbidden-position slot
// gets no fibre type, so it applies the test of a fibre of unknown type.
int EgretColInvPos(void *clientData, unsigned plate, int32_t butx, int32_t buty, double theta,
                   int32_t butClear, double butClearSqrd);
void EgretGetVirPiv(void *clientData, double OriginX, double OriginY, double Theta,
                    double *VirtPivX, double *VirtPivY);
// EgretDrawButFib: "oval x1 y1 x2 y2" of the disc into ButGraphic1 and
// "polygon ..." of the tail's four corners into ButGraphic2; FibX, FibY the
// display point of the tail's far end.  A text that needs ButGrapLen
// characters or more sets the status to 1 (ButGraphic1 keeps the oval when
// only the polygon was too long).
void EgretDrawButFib(void *clientData, double scaling, double zoom, GantryCvtRoutineType CvtX,
                     GantryCvtRoutineType CvtY, void *CvtData, double X, double Y, double Theta,
                     int Type, unsigned ButGrapLen, double *FibX, double *FibY,
                     char *ButGraphic1, char *ButGraphic2, StatusType *status);

// Writes the Egret installation data (the two Osprey status files) into
// dir/../config, where their "../config/" names find them when dir is the
// executable's folder (or CONFIG_FILES).
void EgretWriteData(const char *dir, StatusType *status);

// AccessConsEgret: the positioner status file "../config/ploverInsStatus.cask"
// in dirOverride, then dirFallback, converted to a one-plate constants
// structure ("field0" with the 264 fibres of the status file's plate 2).  A
// malformed file gives a Cask status (CASK__INVSTRUCTURE, CASK__TYPE or
// CASK__NOITEM) with a report naming the item.
void AccessConsEgret(void *clientData, const char *dirOverride, const char *dirFallback,
                     GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                     StatusType *status);

// WhichSpecEgret: the fibre type of a pivot (from 1) from "field%d"/"type" of
// the constants: 9 ("Unused") for code 0, 10 ("Unknown") for an unknown
// code; a pivot outside the "type" array gives CASK__INDEXERR.  The "type"
// array of the last plate looked at is cached.
void WhichSpecEgret(void *clientData, unsigned field, unsigned pivot, GantryCaskIdType Constants,
                    unsigned *spec, const char **SpecName, StatusType *status);

// EgretReleaseCons: the ReleaseCons routine.  Drops the lookup cache when it
// belongs to these constants (any constants when details is 0), releasing
// the identifier it holds.
void EgretReleaseCons(void *clientData, GantryCaskIdType details);

#endif
