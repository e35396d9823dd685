// The three Kestrel variants as instrument objects: their parameter records
// and routines tables, their instrument records, the virtual pivot and the
// button drawing.  All three share the coordinate model's table
// (KestrelModelRoutines).
//
// One set-up step fills everything with the values of "Kestrel"; the 404 and
// Petrel variants then change the fields in which they differ.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instruments/kestrel/kestrel.h"
#include "instruments/kestrel/kestrel_model.h"

namespace {

const char *const Kestrel__SpecNames[] = {"Guide", "Spect 1", "Spect 2"};
const char *const Kestrel__PetrelSpecNames[] = {"Guide", "Petrel"};

// Routine-table adapters: the tests themselves take no client data and only
// the clearance (not its square) that they use.
int Kestrel__ColButFib(void *, double butX, double butY, double theta, double fvpX, double fvpY,
                       double pivX, double pivY, int32_t fibreClear, double)
{
    return kestrelcollisionButFib(butX, butY, theta, fvpX, fvpY, pivX, pivY, fibreClear);
}

int Kestrel__ColButBut(void *, double butXa, double butYa, double thetaa, double butXb,
                       double butYb, double thetab, int32_t buttClear, double)
{
    return kestrelcollisionButBut(butXa, butYa, thetaa, butXb, butYb, thetab, buttClear);
}

int Kestrel__ColFidBut(void *, int32_t butx, int32_t buty, double theta, int32_t markx,
                       int32_t marky, int32_t, double fidTolSqrd)
{
    return kestrelcollisionMarkBut(butx, buty, theta, markx, marky, fidTolSqrd);
}

// Kestrel plates have no forbidden button positions.
int Kestrel__ColInvPos(void *, unsigned, int32_t, int32_t, double, int32_t, double) { return 0; }

// A name into one of the 20-character fields, the last character NUL.
void Kestrel__setName(char (&field)[GANTRY_NAME_SIZE], const char *name)
{
    std::strncpy(field, name, GANTRY_NAME_SIZE);
    field[GANTRY_NAME_SIZE - 1] = '\0';
}

// The routines table and parameter record of "Kestrel".
void Kestrel__setUp(GantryCollisionChecksType *routines, GantryInstParamsType *params)
{
    *routines = GantryCollisionChecksType{};
    routines->ColButFib = Kestrel__ColButFib;
    routines->ColButBut = Kestrel__ColButBut;
    routines->ColFidBut = Kestrel__ColFidBut;
    routines->ColInvPos = Kestrel__ColInvPos;
    routines->GetVirPiv = KestrelGetVirPiv;
    routines->AccessCons = AccessCons400;
    routines->WhichSpec = WhichSpec400;
    routines->DrawButFib = KestrelDrawButFib;

    *params = GantryInstParamsType{};
    params->ButtonClear = 400;
    params->FibreClear = 400;
    params->FidClear = 1000;
    params->FieldRad = 253000;
    params->FieldRadIncPark = 285000;
    params->Extension = 283000;
    params->MaxPivAngle = 0.25;   // 14.3 degrees
    params->MaxFibAngle = 0.189;  // 10.8 degrees
    params->FibAngleVar = 1;
    params->MaxSize = 9700;
    params->NumFields = 2;
    params->NumPivots = 400;
    params->NumFids = 21;
    params->NumSpec = 3;
    params->ParkMayCollide = 0;
    Kestrel__setName(params->Telescope, "Cirrus");
    Kestrel__setName(params->Instrument, "Kestrel");
    params->SpecNames = Kestrel__SpecNames;
    params->TypeRules = GANTRY_RULES_KESTREL;
}

GantryType Kestrel__init(KestrelVariantType variant)
{
    GantryType instrument = nullptr;
    KestrelGantryInit(variant, &instrument);
    return instrument;
}

}  // namespace

int KestrelGantryInit(KestrelVariantType variant, GantryType *instrument)
{
    GantryCollisionChecksType routines;
    GantryInstParamsType params;
    Kestrel__setUp(&routines, &params);

    switch (variant) {
    case KESTREL_VARIANT_400:
        break;
    case KESTREL_VARIANT_404:
        params.NumPivots = 404;
        Kestrel__setName(params.Instrument, "Kestrel-old-404");
        routines.AccessCons = AccessCons404;
        routines.WhichSpec = WhichSpec404;
        break;
    case KESTREL_VARIANT_PETREL:
        params.NumFields = 3;
        params.NumSpec = 2;
        params.SpecNames = Kestrel__PetrelSpecNames;
        Kestrel__setName(params.Instrument, "Kestrel-Petrel");
        params.TypeRules = GANTRY_RULES_PETREL;
        routines.AccessCons = AccessConsPetrel;
        routines.WhichSpec = WhichSpecPetrel;
        break;
    default:
        std::fprintf(stderr, "KestrelGantryInit:Unknown Kestrel variant %d\n", int(variant));
        if (instrument) *instrument = nullptr;
        return 0;
    }
    return GantryInit(nullptr, 1, &routines, &params, &KestrelModelRoutines, instrument);
}

GantryType KestrelInit400() { return Kestrel__init(KESTREL_VARIANT_400); }
GantryType KestrelInit404() { return Kestrel__init(KESTREL_VARIANT_404); }
GantryType KestrelInitPetrel() { return Kestrel__init(KESTREL_VARIANT_PETREL); }

// ---------------------------------------------------------------------------
// Instrument records.  A configuration of the old 404-fibre plate opened
// with "Kestrel" gets its own message: the layout changed, not the file.

const InstrumentRecord KestrelPetrelRecord = {
    "Kestrel-Petrel", "kestrel", KestrelInitPetrel, "https://example.org/kestrel/config-files",
    "https://example.org/petrel/documentation", 0, 0, nullptr, 0, nullptr, 0, KestrelWriteData};

const InstrumentRecord KestrelRecord = {
    "Kestrel", "kestrel", KestrelInit400, "https://example.org/kestrel/config-files",
    "https://example.org/kestrel/documentation", 0, 0, nullptr, 404,
    "This Configuration file was created for the 404 fibre Kestrel.  Kestrel now has 400 "
    "fibres after a plate redesign in prepration for Petrel. You can only proceed by removing "
    "the allocation. You can view 404 fibre allocations using the \"Kestrel-old-404\" "
    "instrument when starting configure",
    0, KestrelWriteData};

const InstrumentRecord Kestrel404Record = {
    "Kestrel-old-404", "kestrel", KestrelInit404, "https://example.org/kestrel/config-files",
    "https://example.org/kestrel/documentation", 0, 0, nullptr, 0, nullptr, 0, KestrelWriteData};

// ---------------------------------------------------------------------------
// Virtual pivot and drawing.

void KestrelGetVirPiv(void *, double OriginX, double OriginY, double Theta, double *VirtPivX,
                      double *VirtPivY)
{
    *VirtPivX = OriginX - KESTREL_FIBRE_END * std::sin(Theta);
    *VirtPivY = OriginY + KESTREL_FIBRE_END * std::cos(Theta);
}

void KestrelDrawButFib(void *, double, double zoom, GantryCvtRoutineType CvtX,
                       GantryCvtRoutineType CvtY, void *CvtData, double X, double Y,
                       double Theta, int, unsigned ButGrapLen, double *FibX, double *FibY,
                       char *ButGraphic1, char *, StatusType *status)
{
    if (*status) return;

    // The outline in the button's frame (x across, y along the fibre, fibre
    // end at y = KESTREL_FIBRE_END), corner by corner round the polygon: up
    // the -x side of head, body and tail, down the +x side.
    constexpr KestrelButtonPart H = KESTREL_HEAD, B = KESTREL_BODY, T = KESTREL_TAIL;
    static_assert(H.along2 == B.along1 && B.along2 == T.along1 && T.along2 == KESTREL_FIBRE_END,
                  "the head, body and tail follow one another along the button");
    static const float Outline[12][2] = {
        {float(-H.halfWidth), float(H.along1)}, {float(-H.halfWidth), float(H.along2)},
        {float(-B.halfWidth), float(B.along1)}, {float(-B.halfWidth), float(B.along2)},
        {float(-T.halfWidth), float(T.along1)}, {float(-T.halfWidth), float(T.along2)},
        {float(T.halfWidth), float(T.along2)},  {float(T.halfWidth), float(T.along1)},
        {float(B.halfWidth), float(B.along2)},  {float(B.halfWidth), float(B.along1)},
        {float(H.halfWidth), float(H.along2)},  {float(H.halfWidth), float(H.along1)}};
    // The two corners at the fibre end.
    constexpr int FibreCorner1 = 5, FibreCorner2 = 6;

    // Single precision, as the display has always been drawn.
    const float cosT = float(std::cos(Theta));
    const float sinT = float(std::sin(Theta));
    const float xb = float(X), yb = float(Y);
    double dispX[12], dispY[12];
    for (int i = 0; i < 12; ++i) {
        float x = Outline[i][0], y = Outline[i][1];
        float px = x * cosT - y * sinT + xb;
        float py = y * cosT + x * sinT + yb;
        dispX[i] = CvtX(CvtData, px, zoom);
        dispY[i] = CvtY(CvtData, py, zoom);
    }
    if (FibX) *FibX = (dispX[FibreCorner1] + dispX[FibreCorner2]) / 2.0;
    if (FibY) *FibY = (dispY[FibreCorner1] + dispY[FibreCorner2]) / 2.0;

    // 12 pairs of 32-bit pixel values need at most 464 characters.
    constexpr int TextSize = 500;
    char text[TextSize];
    int len = WoeSPrintf(TextSize, text, "polygon ");
    for (int i = 0; i < 12 && len >= 0; ++i) {
        int n = WoeSPrintf(TextSize - len, text + len, "%f %f ", dispX[i], dispY[i]);
        len = n < 0 ? -1 : len + n;
    }
    // The text must leave a spare character in the caller's buffer.
    if (len < 0 || !ButGraphic1 || unsigned(len) + 1 >= ButGrapLen) {
        if (ButGraphic1 && ButGrapLen > 0) ButGraphic1[0] = '\0';
        *status = KESTRELXY__SPRINTF;
        return;
    }
    std::memcpy(ButGraphic1, text, unsigned(len) + 1);
}
