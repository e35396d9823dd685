// Egret as an instrument object: its parameter record and routines table,
// its instrument record, the virtual pivot and the button drawing.
#include <cmath>
#include <cstring>

#include "instruments/osprey/egret.h"
#include "instruments/osprey/egret_model.h"

namespace {

// Routine-table adapters: the tests take no client data and only the
// clearance (not its square).
int Egret__ColButFib(void *, double butX, double butY, double theta, double fvpX, double fvpY,
                     double pivX, double pivY, int32_t fibreClear, double)
{
    return fpcolBaseColButFib(butX, butY, theta, fvpX, fvpY, pivX, pivY, fibreClear);
}

int Egret__ColButBut(void *, double butXa, double butYa, double thetaa, double butXb,
                     double butYb, double thetab, int32_t buttClear, double)
{
    return fpcolBaseColButBut(butXa, butYa, thetaa, butXb, butYb, thetab, buttClear);
}

int Egret__ColFidBut(void *, int32_t butx, int32_t buty, double theta, int32_t markx,
                     int32_t marky, int32_t fidClear, double)
{
    return fpcolBaseColFidBut(butx, buty, theta, markx, marky, fidClear);
}

void Egret__setName(char (&field)[GANTRY_NAME_SIZE], const char *name)
{
    std::strncpy(field, name, GANTRY_NAME_SIZE);
    field[GANTRY_NAME_SIZE - 1] = '\0';
}

// The site's usual weather is drier and at lower pressure; the Osprey
// display keeps a wider margin.
const InstrumentWeather EgretWeather = {0.2, 742.0};

}  // namespace

int fpcolGantryInit(GantryType *instrument)
{
    GantryCollisionChecksType routines{};
    routines.ColButFib = Egret__ColButFib;
    routines.ColButBut = Egret__ColButBut;
    routines.ColFidBut = Egret__ColFidBut;
    routines.ColInvPos = EgretColInvPos;
    routines.GetVirPiv = EgretGetVirPiv;
    routines.AccessCons = AccessConsEgret;
    routines.WhichSpec = WhichSpecEgret;
    routines.DrawButFib = EgretDrawButFib;
    routines.ReleaseCons = EgretReleaseCons;

    GantryInstParamsType params{};
    params.ButtonClear = 160;
    params.FibreClear = OSPREY_FIBRE_CLEAR;
    params.FidClear = 3460;
    params.FieldRad = 433000;
    params.FieldRadIncPark = 460000;
    params.Extension = 462000;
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

GantryType EgretInit()
{
    GantryType instrument = nullptr;
    if (!fpcolGantryInit(&instrument)) return nullptr;
    return instrument;
}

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

void EgretGetVirPiv(void *, double OriginX, double OriginY, double, double *VirtPivX,
                    double *VirtPivY)
{
    *VirtPivX = OriginX;
    *VirtPivY = OriginY;
}

void EgretDrawButFib(void *, double, double zoom, GantryCvtRoutineType CvtX,
                     GantryCvtRoutineType CvtY, void *CvtData, double X, double Y, double Theta,
                     int, unsigned ButGrapLen, double *FibX, double *FibY, char *ButGraphic1,
                     char *ButGraphic2, StatusType *status)
{
    if (*status) return;
    const double r = OSPREY_BUTTON_RADIUS;
    char text[200];
    int len = WoeSPrintf(sizeof text, text, "oval %f %f %f %f", double(CvtX(CvtData, X - r, zoom)),
                         double(CvtY(CvtData, Y - r, zoom)), double(CvtX(CvtData, X + r, zoom)),
                         double(CvtY(CvtData, Y + r, zoom)));
    if (len < 0 || !ButGraphic1 || unsigned(len) + 1 >= ButGrapLen) {
        *status = 1;
        return;
    }
    std::memcpy(ButGraphic1, text, unsigned(len) + 1);

    // The tail in the button's frame (y along the fibre): its edges meet the
    // disc at 1500 sqrt(3).
    static const float Tail[4][2] = {
        {-1500.0f, 2598.0762f}, {-1500.0f, 25000.0f}, {1500.0f, 25000.0f}, {1500.0f, 2598.0762f}};
    const float c = float(std::cos(Theta)), s = float(std::sin(Theta));
    const float xb = float(X), yb = float(Y);
    double dx[4], dy[4];
    for (int i = 0; i < 4; ++i) {
        const float x = Tail[i][0], y = Tail[i][1];
        dx[i] = CvtX(CvtData, xb + c * x - s * y, zoom);
        dy[i] = CvtY(CvtData, yb + c * y + s * x, zoom);
    }
    if (FibX) *FibX = (dx[1] + dx[2]) / 2.0;
    if (FibY) *FibY = (dy[1] + dy[2]) / 2.0;
    len = WoeSPrintf(sizeof text, text, "polygon %f %f %f %f %f %f %f %f", dx[0], dy[0], dx[1],
                     dy[1], dx[2], dy[2], dx[3], dy[3]);
    if (len < 0 || !ButGraphic2 || unsigned(len) + 1 >= ButGrapLen) {
        *status = 1;
        return;
    }
    std::memcpy(ButGraphic2, text, unsigned(len) + 1);
}
