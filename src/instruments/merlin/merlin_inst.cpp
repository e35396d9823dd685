// Merlin as an instrument object: its parameter record and routines table
// and the button drawing.
#include <cstdio>

#include "instruments/merlin/merlin.h"
#include "instruments/merlin/merlin_model.h"
#include "instruments/osprey/egret.h"
#include "instruments/osprey/osprey_draw.h"
#include "instruments/osprey/osprey_slots.h"

// Fills a collision-routines table and an instrument parameter record on the stack and hands both,
// with the Merlin model table, to GantryInit; the result is GantryInit's, and MerlinInit takes
// zero as failure.
int merlinGantryFullInit(GantryType *instrument)
{
    // Value-initialised with {} so that any routine slot not assigned below stays null.
    GantryCollisionChecksType routines{};
    // The Merlin pair tests reach the table through the ospreyButFibSlot, ospreyButButSlot and
    // ospreyFidButSlot templates instantiated on them, while the forbidden-position test goes in
    // directly.
    routines.ColButFib = ospreyButFibSlot<merlinColButFib>;
    routines.ColButBut = ospreyButButSlot<merlinColButBut>;
    routines.ColFidBut = ospreyFidButSlot<merlinColFidBut>;
    routines.ColInvPos = merlinColInvPos;
    routines.GetVirPiv = EgretGetVirPiv;  // the button position, as for Osprey buttons
    routines.AccessCons = AccessConsMerlin;
    routines.WhichSpec = WhichSpecMerlin;
    routines.DrawButFib = merlinDrawButFib;

    GantryInstParamsType params{};
    params.ButtonClear = 115;
    params.FibreClear = 515;
    params.FidClear = 1415;
    params.FieldRad = 152500;
    params.FieldRadIncPark = 164250;
    params.Extension = 189250;
    params.MaxPivAngle = 0.3926;  // 22.5 degrees
    params.MaxFibAngle = 0.0;
    params.FibAngleVar = 0;
    params.MaxSize = 17500;
    params.NumFields = 2;
    params.NumPivots = 154;
    params.NumFids = 12;
    params.NumSpec = 2;
    params.ParkMayCollide = 1;
    // snprintf with "%s" cuts the name to the field's size and always ends it with a terminating
    // null.
    std::snprintf(params.Telescope, sizeof params.Telescope, "%s", "Stratus");
    std::snprintf(params.Instrument, sizeof params.Instrument, "%s", "Merlin");
    params.SpecNames = MerlinSpecNames;
    params.TypeRules = GANTRY_RULES_MERLIN;
    return GantryInit(nullptr, 1, &routines, &params, &MerlinModelRoutines, instrument);
}

GantryType MerlinInit()
{
    GantryType instrument = nullptr;
    // A zero result from the full init gives null; otherwise the handle GantryInit wrote into
    // instrument.
    if (!merlinGantryFullInit(&instrument)) return nullptr;
    return instrument;
}

void merlinDrawButFib(void *, double, double zoom, GantryCvtRoutineType CvtX,
                      GantryCvtRoutineType CvtY, void *CvtData, double X, double Y, double Theta,
                      int, unsigned ButGrapLen, double *FibX, double *FibY, char *ButGraphic1,
                      char *ButGraphic2, StatusType *status)
{
    // The tail's edges meet the disc at sqrt(2500^2 - 318^2).
    static const OspreyButtonOutline Outline = {
        MERLIN_BUTTON_RADIUS,
        {{-318.0f, 2479.6926f}, {-318.0f, 15000.0f}, {318.0f, 15000.0f}, {318.0f, 2479.6926f}}};
    // The client data, scaling and Type arguments are unused; the outline, with the Merlin graphic
    // length, goes to the shared Osprey drawing routine along with the caller's conversion
    // routines, buffers and status.
    ospreyDrawButton(Outline, MERLIN_UTIL__GRAPSTRLEN, zoom, CvtX, CvtY, CvtData, X, Y, Theta,
                     ButGrapLen, FibX, FibY, ButGraphic1, ButGraphic2, status);
}
