// A small instrument of the tests' own for the instrument interface layer:
// round buttons of radius GT_BUTTON_RADIUS with the fibre leaving the centre
// (virtual pivot = button position) and straight fibres.  Its routines
// count their calls and record the clearances they were given, so that tests
// can see whether the bounding-box pre-test let a call through.
#ifndef GANTRY_TEST_INSTRUMENT_H
#define GANTRY_TEST_INSTRUMENT_H

#include <cmath>
#include <cstring>
#include <memory>

#include "gantry/gantry.h"

namespace gantry_test {

constexpr double GT_BUTTON_RADIUS = 1000.0;

struct Calls {
    int butFib = 0, butBut = 0, fidBut = 0, invPos = 0, virPiv = 0, draw = 0;
    int32_t lastClear = -1;        // clearance of the last collision call
    double lastClearSqrd = -1.0;   // and its square
    unsigned lastPlate = 0;
    double virPivOffset = 0.0;     // fibre leaves this far from the centre along the angle
};

// Distance of point (px, py) from the segment (x1, y1)-(x2, y2).
inline double SegmentDistance(double px, double py, double x1, double y1, double x2, double y2)
{
    double dx = x2 - x1, dy = y2 - y1;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - x1) * dx + (py - y1) * dy) / len2 : 0.0;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return std::hypot(px - (x1 + t * dx), py - (y1 + t * dy));
}

inline int ButFib(void *cd, double bx, double by, double, double fx, double fy, double px,
                  double py, int32_t clear, double clearSqrd)
{
    auto *c = static_cast<Calls *>(cd);
    ++c->butFib;
    c->lastClear = clear;
    c->lastClearSqrd = clearSqrd;
    return SegmentDistance(bx, by, fx, fy, px, py) <= GT_BUTTON_RADIUS + clear;
}

inline int ButBut(void *cd, double xa, double ya, double, double xb, double yb, double,
                  int32_t clear, double clearSqrd)
{
    auto *c = static_cast<Calls *>(cd);
    ++c->butBut;
    c->lastClear = clear;
    c->lastClearSqrd = clearSqrd;
    return std::hypot(xa - xb, ya - yb) <= 2 * GT_BUTTON_RADIUS + clear;
}

inline int FidBut(void *cd, int32_t bx, int32_t by, double, int32_t mx, int32_t my, int32_t tol,
                  double tolSqrd)
{
    auto *c = static_cast<Calls *>(cd);
    ++c->fidBut;
    c->lastClear = tol;
    c->lastClearSqrd = tolSqrd;
    return std::hypot(double(bx) - mx, double(by) - my) <= GT_BUTTON_RADIUS + tol;
}

// Plate 1 forbids the quadrant x > 0, y > 0.
inline int InvPos(void *cd, unsigned plate, int32_t x, int32_t y, double, int32_t clear,
                  double clearSqrd)
{
    auto *c = static_cast<Calls *>(cd);
    ++c->invPos;
    c->lastPlate = plate;
    c->lastClear = clear;
    c->lastClearSqrd = clearSqrd;
    return plate == 1 && x > 0 && y > 0;
}

inline void VirPiv(void *cd, double ox, double oy, double theta, double *vx, double *vy)
{
    auto *c = static_cast<Calls *>(cd);
    ++c->virPiv;
    *vx = ox - c->virPivOffset * std::sin(theta);
    *vy = oy + c->virPivOffset * std::cos(theta);
}

struct InstrumentDeleter {
    void operator()(Gantry___InstStruct *inst) const { GantryFree(inst); }
};
using InstrumentPtr = std::unique_ptr<Gantry___InstStruct, InstrumentDeleter>;

inline GantryCollisionChecksType Routines()
{
    GantryCollisionChecksType r{};
    r.ColButFib = ButFib;
    r.ColButBut = ButBut;
    r.ColFidBut = FidBut;
    r.GetVirPiv = VirPiv;
    return r;
}

// The rules family a test instrument standing in for a family follows (its
// init routine would set it): by the family's instrument name.
inline GantryTypeRulesType RulesOf(const char *name)
{
    if (strcmp(name, "Egret") == 0) return GANTRY_RULES_EGRET;
    if (strcmp(name, "Merlin") == 0) return GANTRY_RULES_MERLIN;
    if (strcmp(name, "Kestrel-Petrel") == 0) return GANTRY_RULES_PETREL;
    if (strncmp(name, "Kestrel", 7) == 0) return GANTRY_RULES_KESTREL;
    return GANTRY_RULES_OTHER;
}

// Parameters of the test instrument: clearances 100 (button), 50 (fibre),
// 200 (fiducial), button size 1000, so the box half-width is 1150.
inline GantryInstParamsType Params(const char *name)
{
    GantryInstParamsType p{};
    p.ButtonClear = 100;
    p.FibreClear = 50;
    p.FidClear = 200;
    p.FieldRad = 100000;
    p.FieldRadIncPark = 120000;
    p.Extension = 130000;
    p.MaxPivAngle = 0.3;
    p.MaxFibAngle = 0.2;
    p.FibAngleVar = 1;
    p.MaxSize = 1000;
    p.NumFields = 2;
    p.NumPivots = 10;
    p.NumFids = 3;
    p.NumSpec = 0;
    p.ParkMayCollide = 0;
    strncpy(p.Telescope, "Bench", sizeof p.Telescope - 1);
    strncpy(p.Instrument, name, sizeof p.Instrument - 1);
    p.SpecNames = nullptr;
    p.TypeRules = RulesOf(name);
    return p;
}

// The test instrument under the given name, with that family's rules.
inline InstrumentPtr Make(const char *name, Calls *calls,
                          const GantryCollisionChecksType &routines = Routines())
{
    GantryInstParamsType p = Params(name);
    GantryType inst = nullptr;
    GantryInit(calls, 1, &routines, &p, nullptr, &inst);
    return InstrumentPtr(inst);
}

}  // namespace gantry_test

#endif
