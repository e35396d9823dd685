// Internal declarations of the instrument interface layer: the instrument
// object itself, the bounding boxes and the shared helpers of the folder.
#ifndef GANTRY_GANTRY_INTERNAL_H
#define GANTRY_GANTRY_INTERNAL_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gantry/gantry.h"
#include "gantry/gantry_files.h"

// The instrument object.  The first fields are the record every instrument
// shares; the rest own the strings that the copied tables point to, so that
// nothing in the object refers to the caller's (often stack) records.
struct Gantry___InstStruct {
    int version;                        // interface version of the implementation (1)
    int hasModel;                       // 1 when model routines were given
    void *clientData;                   // first argument of every instrument routine
    double butTolSqrd;                  // ButtonClear^2, microns^2
    double fidTolSqrd;                  // FidClear^2
    double fibreTolSqrd;                // FibreClear^2
    double fieldRadSqrd;                // FieldRad^2
    double extenSqrd;                   // Extension^2
    uint32_t maxButSize;                // ButtonClear + FibreClear + MaxSize (saturating)
    GantryCollisionChecksType routines;
    GantryInstParamsType params;        // SpecNames points into specNamePtrs
    GantryModelRoutinesType model;      // name tables point into the vectors below

    std::vector<std::string> specNameStore;
    std::vector<const char *> specNamePtrs;
    std::vector<std::string> paramNameStore, paramDescrStore;
    std::vector<const char *> paramNamePtrs, paramDescrPtrs;
    std::vector<double> paramDefaultStore;
};
typedef Gantry___InstStruct Gantry___InstType;

// A box in plate microns: low and high x, low and high y.  64-bit so that a
// coordinate near the 32-bit limits plus or minus maxButSize cannot wrap.
struct BoundingBox {
    int64_t X1, X2, Y1, Y2;
};

// Coordinates are clamped to +-2^52 microns before boxes are built: far
// beyond any plate, exactly representable, and safe to widen by a 32-bit
// size.  A NaN coordinate gives a box over the whole plane, so that it
// overlaps everything and the exact test (not the pre-test) decides.
constexpr int64_t GANTRY_COORD_LIMIT = int64_t(1) << 52;

inline int64_t Gantry__truncCoord(double v)
{
    if (v >= double(GANTRY_COORD_LIMIT)) return GANTRY_COORD_LIMIT;
    if (v <= -double(GANTRY_COORD_LIMIT)) return -GANTRY_COORD_LIMIT;
    return static_cast<int64_t>(v);  // truncation toward zero
}

inline BoundingBox Gantry__wholePlane()
{
    return {-2 * GANTRY_COORD_LIMIT, 2 * GANTRY_COORD_LIMIT, -2 * GANTRY_COORD_LIMIT,
            2 * GANTRY_COORD_LIMIT};
}

// Box of a button at (x, y): the position +- size.
inline BoundingBox Gantry__buttonBox(int64_t x, int64_t y, uint32_t size)
{
    return {x - size, x + size, y - size, y + size};
}
inline BoundingBox Gantry__buttonBox(double x, double y, uint32_t size)
{
    if (std::isnan(x) || std::isnan(y)) return Gantry__wholePlane();
    return Gantry__buttonBox(Gantry__truncCoord(x), Gantry__truncCoord(y), size);
}

// Box of a fibre segment (x1, y1)-(x2, y2), enlarged by size on every side.
inline BoundingBox Gantry__fibreBox(int64_t x1, int64_t y1, int64_t x2, int64_t y2,
                                    uint32_t size)
{
    return {(x1 < x2 ? x1 : x2) - size, (x1 < x2 ? x2 : x1) + size,
            (y1 < y2 ? y1 : y2) - size, (y1 < y2 ? y2 : y1) + size};
}
inline BoundingBox Gantry__fibreBox(double x1, double y1, double x2, double y2, uint32_t size)
{
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
        return Gantry__wholePlane();
    return Gantry__fibreBox(Gantry__truncCoord(x1), Gantry__truncCoord(y1),
                            Gantry__truncCoord(x2), Gantry__truncCoord(y2), size);
}

// Boxes that only touch overlap.
inline bool Gantry__boxesOverlap(const BoundingBox &a, const BoundingBox &b)
{
    return !(a.X2 < b.X1 || b.X2 < a.X1 || a.Y2 < b.Y1 || b.Y2 < a.Y1);
}

// Generic segment tests (no instrument routine), exposed for their tests.
// Fibre a runs from its end (xa, ya) to its pivot; 1 = the fibres cross.
int Gantry__fibreCollision(double xapiv, double yapiv, double xa, double ya, double xbpiv,
                           double ybpiv, double xb, double yb);
// Fibre segment end1-end2 against a fiducial mark with a clearance.
int Gantry__fiducialFibreCollision(int32_t end1x, int32_t end1y, int32_t end2x, int32_t end2y,
                                   int32_t markx, int32_t marky, uint32_t tolerance,
                                   double tolSqrd);

#endif
