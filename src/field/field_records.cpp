// The parsed field's records: the wavelength table, equinox conversion and
// releasing the target lists.
#include "field.h"

#include <initializer_list>

#include "astro/sla.h"

void kestrelwlensInit(wavelensType *wlens, StatusType *status)
{
    if (*status) return;
    // Zeroes every slot, so a slot that kestrelwlensAdd never sets reads back as 0.0.
    for (double &w : wlens->wlen) w = 0.0;
}

void kestrelwlensAdd(int index, double wavelength, wavelensType *wlens, StatusType *status)
{
    if (*status) return;
    // The negated test rejects zero, negative and NaN wavelengths alike.
    if (index < 0 || index >= FIELD_NUM_WLENS || !(wavelength > 0.0)) {
        *status = CONF__SPECIAL;
        return;
    }
    wlens->wlen[index] = wavelength;
}

void kestrelwlensGet(const wavelensType *wlens, int index, double *wavelength, StatusType *status)
{
    if (*status) return;
    if (index < 0 || index >= FIELD_NUM_WLENS) {
        *status = CONF__SPECIAL;
        return;
    }
    *wavelength = wlens->wlen[index];
}

void kestreltoJ2000(double *ra, double *dec, char system, double equinox)
{
    // An FK5 ('J') position is precessed directly to 2000; any other system is treated as FK4.
    if (system == 'J') {
        slaPreces("FK5", equinox, 2000.0, ra, dec);
    } else {
        double r, d;
        // The E-terms are removed before precessing to B1950 and added back afterwards, then
        // slaFk45z converts to FK5 J2000.
        slaSubet(*ra, *dec, equinox, &r, &d);
        slaPreces("FK4", equinox, 1950.0, &r, &d);
        slaAddet(r, d, 1950.0, &r, &d);
        slaFk45z(r, d, 1950.0, ra, dec);
    }
}

void kestrelfreeField(kestrelfieldType *field)
{
    for (objectType **list : {&field->unallocGuide, &field->unallocObject}) {
        objectType *o = *list;
        while (o) {
            // The next pointer is read before the delete, because it cannot be read from a freed
            // node.
            objectType *next = o->next;
            delete o;
            o = next;
        }
        *list = nullptr;
    }
}
