// Status fields, the facility registry and MessGetMsg.
#include "woe.h"

#include <cstdio>
#include <cstring>

namespace {

MessFacType *MessFacilities = nullptr;  // head of the registry, newest first
// Default flags used when MessGetMsg is given 0. The value 15 sets all four MESS_M bits, so the
// facility, severity, identifier and text all appear.
int MessDefFlags = 15;

// Indexed by the three severity bits: 0 gives 'W', 1 'S', 2 'E', 3 'I', 4 'F', and 5 to 7 each
// give 'X'.
const char SeverityChars[] = "WSEIFXXX";

const MessFacType *Mess__find(int facnum)
{
    // Facility 0 is never searched for, so a record with facnum 0 can never be found.
    if (facnum == 0) return nullptr;
    for (const MessFacType *f = MessFacilities; f; f = f->next)
        if (f->facnum == facnum) return f;
    return nullptr;
}

// Appends 'piece' (with its separator when something precedes it) to the
// composed message, bounded by the buffer capacity.
void Mess__append(char *buffer, int buflen, bool &first, const char *sep, const char *piece)
{
    if (buflen <= 0) return;
    size_t used = strlen(buffer);
    size_t room = static_cast<size_t>(buflen) - 1;
    // The first piece written always starts with "&", whatever separator it was given; later
    // pieces use their own separator.
    const char *lead = first ? "&" : sep;
    first = false;
    for (const char *parts[2] = {lead, piece}, **p = parts; p < parts + 2; ++p) {
        // Copying stops after buflen-1 characters, so a short buffer holds a cut-off message
        // instead of overrunning.
        for (const char *c = *p; *c && used < room; ++c) buffer[used++] = *c;
    }
    buffer[used] = '\0';
}

}  // namespace

int MessFacility(StatusType code) { return (static_cast<uint32_t>(code) >> 16) & 0x7FF; }
int MessNumber(StatusType code) { return (static_cast<uint32_t>(code) >> 3) & 0xFFF; }
int MessSeverity(StatusType code) { return static_cast<uint32_t>(code) & 7; }
int MessStatusToSysExit(StatusType code) { return MessSeverity(code); }

void MessPutFacility(MessFacType *facility)
{
    // A record whose number is already registered is ignored. This also keeps the same record from
    // being linked in a second time.
    if (!facility || Mess__find(facility->facnum)) return;
    facility->next = MessFacilities;
    MessFacilities = facility;
}

int MessFacilityKnown(int facnum) { return Mess__find(facnum) ? 1 : 0; }

void MessPutFlags(int flags) { MessDefFlags = flags ? flags : 15; }

int MessGetMsg(StatusType code, int flags, int buflen, char *buffer)
{
    if (buflen > 0 && buffer) buffer[0] = '\0';
    if (!buffer) buflen = 0;
    if (flags == 0) flags = MessDefFlags;

    // For code 0 this picks 'W', because its severity bits are 0; the OK branch below replaces it
    // with 'S'.
    char sevText[2] = {SeverityChars[MessSeverity(code)], '\0'};
    char numText[40];
    snprintf(numText, sizeof numText, "Message Number %08X", static_cast<uint32_t>(code));

    const char *facName;
    const char *ident;
    const char *text;
    int found = 0;
    if (code == 0) {
        facName = "ALL";
        sevText[0] = 'S';
        ident = "OK";
        text = "Status OK";
        found = 1;
    } else if (const MessFacType *fac = Mess__find(MessFacility(code))) {
        facName = fac->facname;
        ident = "NOMSG";
        text = numText;
        // The scan stops at the number-0 end marker. Severity bits are not compared, so codes that
        // differ only in severity find the same entry.
        for (const MessTabType *e = fac->mestable; e && e->number != 0; ++e) {
            if (e->number == MessNumber(code)) {
                ident = e->name;
                text = e->text;
                found = 1;
                break;
            }
        }
    } else {
        facName = "NONAME";
        ident = "NOMSG";
        text = numText;
    }

    // With flags 15 and CONF__MALLOC, this produces "&CONF-E-MALLOC, Error getting memory".
    bool first = true;
    if (flags & MESS_M_FACILITY) Mess__append(buffer, buflen, first, "", facName);
    if (flags & MESS_M_SEVERITY) Mess__append(buffer, buflen, first, "-", sevText);
    if (flags & MESS_M_IDENT) Mess__append(buffer, buflen, first, "-", ident);
    if (flags & MESS_M_TEXT) Mess__append(buffer, buflen, first, ", ", text);
    return found;
}
