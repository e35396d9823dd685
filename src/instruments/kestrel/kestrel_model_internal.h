// Helpers shared by the Kestrel model files (not part of the public header).
#ifndef INSTRUMENTS_KESTREL_KESTREL_MODEL_INTERNAL_H
#define INSTRUMENTS_KESTREL_KESTREL_MODEL_INTERNAL_H

#include <cmath>

#include "instruments/kestrel/kestrel_model.h"

// The determinant b f - c e of the plate -> positioner transform.
inline double Kestrel__linDet(const double c[6]) { return c[1] * c[5] - c[2] * c[4]; }

// A transform whose determinant is zero, not a number, or lost in the
// rounding of its two products cannot be inverted to any useful accuracy.
inline bool Kestrel__linSingular(const double c[6])
{
    const double det = Kestrel__linDet(c);
    const double size = std::fabs(c[1] * c[5]) + std::fabs(c[2] * c[4]);
    return !(std::fabs(det) > 1e-12 * size) || !std::isfinite(det);
}

// A coordinate pair (microns) that a caller may round to 32-bit integers.
inline bool Kestrel__posUsable(double x, double y)
{
    return std::fabs(x) <= KESTREL_POS_LIMIT && std::fabs(y) <= KESTREL_POS_LIMIT;
}

#endif
