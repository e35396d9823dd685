// Collision tests through the instrument handle.
//
// Every call into an instrument's (exact and slow) collision geometry sits
// behind a bounding-box test: only overlapping boxes reach it.  The generic
// fibre/fibre crossing and fibre/fiducial tests need no instrument routine.
#include <cmath>

#include "gantry/gantry_internal.h"

// Fibre crossing test.  Fibre a is turned into a frame with its end at the
// origin and its pivot on the positive x axis at distance sa; fibre b's two
// ends are rotated into the same frame.  Returns 1 when the fibres cross.
//  Notes: 1. A fibre b wholly behind a's end or wholly beyond a's pivot does
//            not collide, even when it crosses the extension of line a.
//         2. Degenerate cases are decided as collisions, never by a NaN
//            comparison: a fibre a of zero (or non-finite) length, a fibre b
//            collinear with a that reaches the segment's span, any
//            non-finite crossing abscissa.
int Gantry__fibreCollision(double xapiv, double yapiv, double xa, double ya, double xbpiv,
                           double ybpiv, double xb, double yb)
{
    double dxa = xapiv - xa;
    double dya = yapiv - ya;
    double sa = std::sqrt(dxa * dxa + dya * dya);
    if (!(sa > 0.0) || !std::isfinite(sa)) return 1;
    double cosa = dxa / sa;
    double sina = dya / sa;

    double px = xb - xa, py = yb - ya;
    double xBr = px * cosa + py * sina;
    double yBr = py * cosa - px * sina;
    px = xbpiv - xa;
    py = ybpiv - ya;
    double xBPr = px * cosa + py * sina;
    double yBPr = py * cosa - px * sina;

    if (yBr * yBPr > 0.0) return 0;            // both on one side of line a
    if (xBr > sa && xBPr > sa) return 0;       // both beyond a's pivot
    if (xBr > 0.0 && xBPr > 0.0) return 1;     // straddles line a within its span
    if (xBr < 0.0 && xBPr < 0.0) return 0;     // both behind a's end

    // One end at or behind a's end, the other at or ahead of it (or a NaN).
    // Collinear (both across distances 0): b covers a's end, a contact.
    if (yBPr == yBr) return 1;
    double m = (xBPr - xBr) / (yBPr - yBr);
    double xCross = xBr - yBr * m;
    if (!std::isfinite(xCross)) return 1;
    return xCross > 0.0 && xCross < sa;
}

// Fibre segment end1-end2 against a fiducial mark.  Squared distances in
// doubles: 32-bit differences squared overflow 32-bit integers.
int Gantry__fiducialFibreCollision(int32_t end1x, int32_t end1y, int32_t end2x, int32_t end2y,
                                   int32_t markx, int32_t marky, uint32_t tolerance,
                                   double tolSqrd)
{
    double ex = double(end1x) - end2x, ey = double(end1y) - end2y;
    double a = ex * ex + ey * ey;
    double bx = double(end1x) - markx, by = double(end1y) - marky;
    double b = bx * bx + by * by;
    double cx = double(end2x) - markx, cy = double(end2y) - marky;
    double c = cx * cx + cy * cy;
    // The mark lies beyond one end of the fibre (by more than the clearance).
    if (a + tolSqrd <= b || a + tolSqrd <= c) return 0;

    double dist;
    if (end1x == end2x) {
        dist = std::fabs(double(markx) - end2x);
    } else {
        double m = (double(end2y) - end1y) / (double(end2x) - end1x);
        double icept = end2y - end2x * m;
        dist = std::fabs(markx * m - marky + icept) / std::sqrt(m * m + 1.0);
    }
    return dist <= double(tolerance);
}

int GantryColButFib(GantryType instrument, double butX, double butY, double theta, double fvpX,
                    double fvpY, double pivX, double pivY)
{
    uint32_t size = instrument->maxButSize;
    if (!Gantry__boxesOverlap(Gantry__buttonBox(butX, butY, size),
                              Gantry__fibreBox(fvpX, fvpY, pivX, pivY, size)))
        return 0;
    return instrument->routines.ColButFib(instrument->clientData, butX, butY, theta, fvpX, fvpY,
                                          pivX, pivY,
                                          static_cast<int32_t>(instrument->params.FibreClear),
                                          instrument->fibreTolSqrd);
}

int GantryColButBut(GantryType instrument, double butXa, double butYa, double thetaa,
                    double butXb, double butYb, double thetab)
{
    uint32_t size = instrument->maxButSize;
    if (!Gantry__boxesOverlap(Gantry__buttonBox(butXa, butYa, size),
                              Gantry__buttonBox(butXb, butYb, size)))
        return 0;
    return instrument->routines.ColButBut(instrument->clientData, butXa, butYa, thetaa, butXb,
                                          butYb, thetab,
                                          static_cast<int32_t>(instrument->params.ButtonClear),
                                          instrument->butTolSqrd);
}

int GantryColFibFib(GantryType instrument, double xapiv, double yapiv, double xa, double ya,
                    double xbpiv, double ybpiv, double xb, double yb)
{
    uint32_t size = instrument->maxButSize;
    if (!Gantry__boxesOverlap(Gantry__fibreBox(xapiv, yapiv, xa, ya, size),
                              Gantry__fibreBox(xbpiv, ybpiv, xb, yb, size)))
        return 0;
    return Gantry__fibreCollision(xapiv, yapiv, xa, ya, xbpiv, ybpiv, xb, yb);
}

int GantryColFiducial(GantryType instrument, int32_t butx, int32_t buty, double theta,
                      int32_t end1x, int32_t end1y, int32_t end2x, int32_t end2y, int32_t markx,
                      int32_t marky)
{
    const GantryInstParamsType &p = instrument->params;
    if (Gantry__fiducialFibreCollision(end1x, end1y, end2x, end2y, markx, marky, p.FidClear,
                                       instrument->fidTolSqrd))
        return 1;
    return instrument->routines.ColFidBut(instrument->clientData, butx, buty, theta, markx,
                                          marky, static_cast<int32_t>(p.FidClear),
                                          instrument->fidTolSqrd);
}

int GantryColInvPos(GantryType instrument, unsigned plate, int32_t butx, int32_t buty,
                    double theta)
{
    if (!instrument->routines.ColInvPos) return 0;
    return instrument->routines.ColInvPos(instrument->clientData, plate, butx, buty, theta,
                                          static_cast<int32_t>(instrument->params.ButtonClear),
                                          instrument->butTolSqrd);
}

void GantryGetVirtPiv(GantryType instrument, double OriginX, double OriginY, double Theta,
                      double *VirtPivX, double *VirtPivY)
{
    instrument->routines.GetVirPiv(instrument->clientData, OriginX, OriginY, Theta, VirtPivX,
                                   VirtPivY);
}

namespace {

// Truncation toward zero of a virtual pivot coordinate; false when it is not
// a finite number within the 32-bit range.
bool Gantry__toInt32(double v, int32_t *out)
{
    if (!(v > -2147483649.0 && v < 2147483648.0)) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

}  // namespace

int GantryCollision1(GantryType instrument, int32_t butXa, int32_t butYa, double thetaa,
                     int32_t pivXa, int32_t pivYa, int32_t butXb, int32_t butYb, double thetab,
                     int32_t pivXb, int32_t pivYb)
{
    double vxa = 0, vya = 0, vxb = 0, vyb = 0;
    GantryGetVirtPiv(instrument, butXa, butYa, thetaa, &vxa, &vya);
    GantryGetVirtPiv(instrument, butXb, butYb, thetab, &vxb, &vyb);
    int32_t fibXa, fibYa, fibXb, fibYb;
    if (!Gantry__toInt32(vxa, &fibXa) || !Gantry__toInt32(vya, &fibYa) ||
        !Gantry__toInt32(vxb, &fibXb) || !Gantry__toInt32(vyb, &fibYb))
        return 2;  // the fibre's course is unknown: never call it clear
    return GantryCollision2(instrument, butXa, butYa, thetaa, fibXa, fibYa, pivXa, pivYa, butXb,
                            butYb, thetab, fibXb, fibYb, pivXb, pivYb);
}

int GantryCollision2(GantryType instrument, int32_t butXa, int32_t butYa, double thetaa,
                     int32_t fibXa, int32_t fibYa, int32_t pivXa, int32_t pivYa, int32_t butXb,
                     int32_t butYb, double thetab, int32_t fibXb, int32_t fibYb, int32_t pivXb,
                     int32_t pivYb)
{
    const uint32_t size = instrument->maxButSize;
    const BoundingBox fibA = Gantry__fibreBox(int64_t(pivXa), int64_t(pivYa), int64_t(fibXa),
                                              int64_t(fibYa), size);
    const BoundingBox fibB = Gantry__fibreBox(int64_t(pivXb), int64_t(pivYb), int64_t(fibXb),
                                              int64_t(fibYb), size);
    const BoundingBox butA = Gantry__buttonBox(int64_t(butXa), int64_t(butYa), size);
    const BoundingBox butB = Gantry__buttonBox(int64_t(butXb), int64_t(butYb), size);
    const GantryCollisionChecksType &r = instrument->routines;
    void *cd = instrument->clientData;
    const int32_t butClear = static_cast<int32_t>(instrument->params.ButtonClear);
    const int32_t fibClear = static_cast<int32_t>(instrument->params.FibreClear);

    if (Gantry__boxesOverlap(butA, butB) &&
        r.ColButBut(cd, butXa, butYa, thetaa, butXb, butYb, thetab, butClear,
                    instrument->butTolSqrd))
        return 2;
    if (Gantry__boxesOverlap(butA, fibB) &&
        r.ColButFib(cd, butXa, butYa, thetaa, fibXb, fibYb, pivXb, pivYb, fibClear,
                    instrument->fibreTolSqrd))
        return 2;
    if (Gantry__boxesOverlap(butB, fibA) &&
        r.ColButFib(cd, butXb, butYb, thetab, fibXa, fibYa, pivXa, pivYa, fibClear,
                    instrument->fibreTolSqrd))
        return 3;
    return 0;
}
