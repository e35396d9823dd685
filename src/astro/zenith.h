// The zenith distance of a place with refraction left out, for the models'
// checks that a field can be observed at all.
#ifndef ASTRO_ZENITH_H
#define ASTRO_ZENITH_H

#include <cstring>

#include "astro/sla.h"

// Observed zenith distance (radians) of the apparent place (ra, dec)
// (radians) with the apparent-to-observed parameters aoprms (14 elements,
// as slaAoppa makes them) but no refraction.  Setting the pressure alone to
// zero would not do: the quick conversion refracts with the two constants
// of elements 10 and 11 (the pressure counts only near the horizon), so all
// three are cleared in a copy.
inline double AstroUnrefractedZd(const double aoprms[14], double ra, double dec)
{
    double p[14];
    std::memcpy(p, aoprms, sizeof p);
    p[6] = 0.0;   // pressure
    p[10] = 0.0;  // refraction constant A
    p[11] = 0.0;  // refraction constant B
    double aob, zob, hob, dob, rob;
    slaAopqk(ra, dec, p, &aob, &zob, &hob, &dob, &rob);
    return zob;
}

#endif
