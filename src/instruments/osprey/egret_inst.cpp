// Egret as an instrument object: its parameter record and routines table,
// its instrument record, the virtual pivot and the button drawing.
#include <cstring>

#include "instruments/osprey/egret.h"
#include "instruments/osprey/egret_model.h"
#include "instruments/osprey/osprey_draw.h"
#include "instruments/osprey/osprey_slots.h"

namespace {

// strncpy leaves no terminator when the name fills the field, so the last byte is always set to
// '\0'; a name of GANTRY_NAME_SIZE characters or more is cut to GANTRY_NAME_SIZE - 1.
void Egret__setName(char (&field)[GANTRY_NAME_SIZE], const char *name)
{
    std::strncpy(field, name, GANTRY_NAME_SIZE);
    field[GANTRY_NAME_SIZE - 1] = '\0';
}

// The site's usual weather is drier and at lower pressure; the Osprey
// display keeps a wider margin.
const InstrumentWeather EgretWeather = {0.2, 742.0};

}  // namespace

// Fills a routines table and a parameter record on the stack and passes both, with the model
// routines table fpcolMdlRoutines, to GantryInit for one field. The three collision checks are the
// shared base checks wrapped by the Osprey slot templates; the other routines are Egret's own. The
// result of GantryInit is returned as is, and EgretInit takes zero as failure.
int fpcolGantryInit(GantryType *instrument)
{
    GantryCollisionChecksType routines{};
    routines.ColButFib = ospreyButFibSlot<fpcolBaseColButFib>;
    routines.ColButBut = ospreyButButSlot<fpcolBaseColButBut>;
    routines.ColFidBut = ospreyFidButSlot<fpcolBaseColFidBut>;
    routines.ColInvPos = EgretColInvPos;
    routines.GetVirPiv = EgretGetVirPiv;
    routines.AccessCons = AccessConsEgret;
    routines.WhichSpec = WhichSpecEgret;
    routines.DrawButFib = EgretDrawButFib;
    routines.ReleaseCons = EgretReleaseCons;

    // Value-initialised, so every field not set below starts at zero.
    GantryInstParamsType params{};
    params.ButtonClear = 160;
    params.FibreClear = OSPREY_FIBRE_CLEAR;
    params.FidClear = 3460;
    params.FieldRad = 433000;
    params.FieldRadIncPark = 460000;
    params.Extension = 462000;
    // 26 x pi / 180 = 0.45378561 radians.
    params.MaxPivAngle = 0.45378561;  // 26 degrees
    params.MaxFibAngle = 0.0;
    params.FibAngleVar = 0;
    params.MaxSize = 28000;
    params.NumFields = 1;
    params.NumPivots = 264;
    params.NumFids = 21;
    params.NumSpec = 9;
    params.ParkMayCollide = 1;
    Egret__setName(params.Telescope, "Condor2");
    Egret__setName(params.Instrument, "Egret");
    params.SpecNames = EgretSpecNames;
    params.TypeRules = GANTRY_RULES_EGRET;
    return GantryInit(nullptr, 1, &routines, &params, &fpcolMdlRoutines, instrument);
}

// Gives null when fpcolGantryInit returns zero, otherwise the instrument it filled in.
GantryType EgretInit()
{
    GantryType instrument = nullptr;
    if (!fpcolGantryInit(&instrument)) return nullptr;
    return instrument;
}

// Ties the instrument's names to EgretInit for creating it and to EgretWriteData for generating
// its data files, with EgretWeather as its usual weather.
const InstrumentRecord EgretRecord = {
    "Egret",
    "egret",
    EgretInit,
    "https://example.org/egret/configure-tool",
    "https://example.org/egret/configure-tool",
    0,   // first plate
    60,  // display margin, pixels
    &EgretWeather,
    0,
    nullptr,
    0,
    EgretWriteData,
};

// The virtual pivot is the origin itself; the unnamed fourth argument is ignored, so the result
// never depends on it.
void EgretGetVirPiv(void *, double OriginX, double OriginY, double, double *VirtPivX,
                    double *VirtPivY)
{
    *VirtPivX = OriginX;
    *VirtPivY = OriginY;
}

// The tail is a strip 3000 wide running out to 25000 along +y; the points (+-1500, 2598.0762) lie
// 3000 from the button centre.
void EgretDrawButFib(void *, double, double zoom, GantryCvtRoutineType CvtX,
                     GantryCvtRoutineType CvtY, void *CvtData, double X, double Y, double Theta,
                     int, unsigned ButGrapLen, double *FibX, double *FibY, char *ButGraphic1,
                     char *ButGraphic2, StatusType *status)
{
    // The tail's edges meet the disc at 1500 sqrt(3).
    static const OspreyButtonOutline Outline = {
        OSPREY_BUTTON_RADIUS,
        {{-1500.0f, 2598.0762f}, {-1500.0f, 25000.0f}, {1500.0f, 25000.0f}, {1500.0f, 2598.0762f}}};
    // The drawing, the fibre end FibX/FibY and both graphic strings all come from
    // ospreyDrawButton; the unnamed double and int arguments are ignored.
    ospreyDrawButton(Outline, 1, zoom, CvtX, CvtY, CvtData, X, Y, Theta, ButGrapLen, FibX, FibY,
                     ButGraphic1, ButGraphic2, status);
}
