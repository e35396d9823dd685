// Sexagesimal fields of an angle for the models' reports ("+12:34:56.78").
#ifndef ASTRO_SEXAGESIMAL_H
#define ASTRO_SEXAGESIMAL_H

#include <cmath>

#include "astro/sla.h"

struct AstroSexagesimal {
    char sign;
    int f[4];  // hours or degrees, minutes, seconds, hundredths
};

// Hours (hours true) or degrees, with 2 decimals.  An angle that cannot be
// split into integer fields (not finite, or absurdly large) shows as
// "?00:00:00.0".
inline AstroSexagesimal AstroReportFields(double angle, bool hours)
{
    AstroSexagesimal s = {'?', {0, 0, 0, 0}};
    if (!(std::fabs(angle) <= 1.0e6)) return s;
    if (hours)
        slaDr2tf(2, angle, &s.sign, s.f);
    else
        slaDr2af(2, angle, &s.sign, s.f);
    return s;
}

#endif
