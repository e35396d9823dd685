// Internal declarations of the instrument interface layer: the instrument
// object itself, the bounding boxes and the shared helpers of the folder.
#ifndef GANTRY_GANTRY_INTERNAL_H
#define GANTRY_GANTRY_INTERNAL_H

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "gantry/gantry.h"

// Which family of type-code rules an instrument follows, decided once from
// its name by GantryInit.
enum class Gantry__Kind {
    Other,    // any name not below (rules of "other instruments")
    Kestrel,  // Kestrel proper: a name beginning "Kestrel" but not Petrel
    Petrel,   // "Kestrel-Petrel"
    Egret,    // "Egret"
    Merlin    // "Merlin"
};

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

    Gantry__Kind kind;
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

// ---------------------------------------------------------------------------
// Constants files.

enum { GANTRY_PATH_SIZE = 1024 };  // room for a file path, NUL included

// Owns one Cask identifier and releases it (not its item) at scope end.
struct Gantry__IdHolder {
    CaskIdType id = 0;
    Gantry__IdHolder() = default;
    Gantry__IdHolder(const Gantry__IdHolder &) = delete;
    Gantry__IdHolder &operator=(const Gantry__IdHolder &) = delete;
    ~Gantry__IdHolder()
    {
        StatusType ignore = 0;
        if (id) CaskFreeId(id, &ignore);
    }
};

// Reads the Cask file 'file' from the first of dirs[0..ndirs-1] (null
// entries skipped) that has it, going on only while the failure is
// CASK__FOPEN or CASK__FREAD; the reports of the failed attempts are
// discarded.  what names the file in the reports ("Kestrel constants
// file").  dirJoin: true joins as "dir/file" always, false as the status
// file is joined ("dir" ending in "/" takes the name directly, an empty dir
// gives the name alone).  On success id is the file's identifier (release
// with GantryConFree) and path the path read.
void Gantry__readFromDirs(const char *what, const char *file, const char *const dirs[],
                          int ndirs, bool dirJoin, CaskIdType *id, char path[GANTRY_PATH_SIZE],
                          StatusType *status);

// Reads the one-dimensional numeric array 'name' of the structure parent
// (called parentName in reports; where names the file) into values.
// wantInt refuses floating types (CASK__TYPE); count, when not 0, is the
// element count required (CASK__INVSTRUCTURE otherwise).  A missing item
// gives CASK__NOITEM.  itemId and code (may be null) return the item's
// identifier (owned by the caller) and type.
void Gantry__readArray(CaskIdType parent, const char *parentName, const char *name,
                       bool wantInt, uint32_t count, const char *where,
                       std::vector<double> &values, Gantry__IdHolder *itemId,
                       CaskCodeType *code, StatusType *status);

// A new identifier (in id) for the component 'name' of parent; a missing
// one gives CASK__NOITEM and the report "<where>: no "<name>"".
void Gantry__findPart(CaskIdType parent, const char *name, const char *where,
                      Gantry__IdHolder *id, StatusType *status);

// Writes one integer element (index from 0) of an integer primitive.
void Gantry__putInt(CaskIdType id, CaskCodeType code, uint32_t index, int64_t value,
                    StatusType *status);

// Releases a constants structure built here (internal) or read from a file
// (external) and its identifier; 0: nothing.
void Gantry__releaseConstants(CaskIdType id);

// Drops the Egret fibre-type cache when it belongs to these constants (any
// constants when details is 0), releasing the identifier it holds.
void Gantry__dropTypeCache(GantryCaskIdType details);

#endif
