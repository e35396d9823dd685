// Text listings of a configuration: the field-file form (read back as a
// field file for a further configuration of the same field), a local
// catalogue for an image display tool, and a position list for extracting
// sky-survey images around each fibre.
#include "output.h"

#include <cmath>
#include <cstring>

#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "field/field.h"

namespace {

// Writes three text forms of a configuration structure onto a stream: a listing in field-file
// form, a tab-separated catalogue for an image display tool, and a position list for sky-survey
// image extraction. Each writer reads the header from "fieldData" through Conf__readHeader, or the
// per-fibre list "objects" through Conf__objects, which binds its arrays with ConfGetIds. Entries
// then pass through Conf__eachEntry, and every line writer first checks with Conf__entryOk that
// all bound arrays reach the entry. ConfRaFields and ConfDecFields turn positions into sexagesimal
// fields, and Conf__decode turns type codes into text. The status is tested before each step, so
// the first failure stops all later output; DEGREES_PER_RADIAN converts the catalogue's positions
// from radians.
constexpr double DEGREES_PER_RADIAN = 57.29577951308232;

// True when every array of the list holds entry i; otherwise
// CASK__INDEXERR, reported with the first array that is too short.
bool Conf__entryOk(const ConfTargetIds &ids, long i, StatusType *status)
{
    // A status that is already set is kept and the entry counts as unreadable, so callers can
    // chain this check after earlier steps.
    if (*status) return false;
    const uint64_t k = static_cast<uint64_t>(i);
    const char *shortOne = nullptr;
    // A negative index is caught before the cast value is compared and is reported against "ra".
    // The optional arrays are checked only when bound. Example: with ra and dec of 10 entries but
    // name of 9, i = 9 reports "name" for entry 10.
    if (i < 0 || k >= ids.ra.n) shortOne = "ra";
    else if (k >= ids.dec.n) shortOne = "dec";
    else if (k >= ids.name.n) shortOne = "name";
    else if (k >= ids.type.n) shortOne = "type";
    else if (k >= ids.priority.n) shortOne = "priority";
    else if (k >= ids.magnitude.n) shortOne = "magnitude";
    else if (k >= ids.pId.n) shortOne = "pId";
    else if (k >= ids.comment.n) shortOne = "comment";
    else if (ids.spectrograph && k >= ids.spectrograph.n) shortOne = "spectrograph";
    else if (ids.wlenIndex && k >= ids.wlenIndex.n) shortOne = "wlenIndex";
    if (!shortOne) return true;
    *status = CASK__INDEXERR;
    // Entries are reported counted from 1, as in the fibre numbers of the listings.
    WoeRep(0, status, "Error getting array item %s of entry %ld", shortOne, i + 1);
    return false;
}

// The sexagesimal fields of both coordinates of entry i.
struct Conf__position {
    // Hours, minutes, seconds and thousandths of a second.
    int ra[4];
    // '+' or '-', as set by ConfDecFields.
    char sign;
    // Degrees, arcminutes, arcseconds and hundredths.
    int dec[4];
};

// A failure in RA sets the status, so the Dec conversion then does nothing.
void Conf__fields(double ra, double dec, Conf__position *p, StatusType *status)
{
    ConfRaFields(ra, p->ra, status);
    ConfDecFields(dec, &p->sign, p->dec, status);
}

void Conf__putPosition(FILE *out, const Conf__position &p)
{
    // Fixed-width output, with two blanks between RA and Dec. Example: RA fields {3,7,5,42} with
    // '-' and Dec {45,2,7,50} print as "03 07 05.042  -45 02 07.50".
    fprintf(out, "%2.2d %2.2d %2.2d.%3.3d  %c%2.2d %2.2d %2.2d.%2.2d", p.ra[0], p.ra[1],
            p.ra[2], p.ra[3], p.sign, p.dec[0], p.dec[1], p.dec[2], p.dec[3]);
}

// The header fields of fieldData: label, date and the field centre.
struct Conf__header {
    // Copied with a size bound from the "label" item, then cut at its first line break.
    char label[FIELD_TEXT_LEN] = "";
    int year = 0, month = 0, day = 0;
    Conf__position centre = {};
};

// All four items are read before the status is tested: the first failure stands, and the later
// reads do nothing.
void Conf__readHeader(CaskIdType top, Conf__header *h, StatusType *status)
{
    if (*status) return;
    ConfIdHolder fd;
    ConfFindStruct(top, "fieldData", &fd, status);
    double mjd = 0.0, cenRa = 0.0, cenDec = 0.0;
    ArgGetString(fd.get(), "label", sizeof h->label, h->label, status);
    ArgGetd(fd.get(), "configMjd", &mjd, status);
    ArgGetd(fd.get(), "cenRa", &cenRa, status);
    ArgGetd(fd.get(), "cenDec", &cenDec, status);
    if (*status) return;
    // Only the first line of a label: a listing line per header keyword.
    h->label[strcspn(h->label, "\r\n")] = '\0';
    double frac = 0.0;
    int j = 0;
    // slaDjcl turns the MJD into a Gregorian year, month and day; a non-zero j means it refused
    // the value. Non-finite input is tested as well, so such a value never reaches the header.
    slaDjcl(mjd, &h->year, &h->month, &h->day, &frac, &j);
    if (j != 0 || !std::isfinite(mjd)) {
        *status = CONF__UTDATE;
        WoeRep(0, status, "The configuration's date (MJD %g) is not a calendar date", mjd);
        return;
    }
    Conf__fields(cenRa, cenDec, &h->centre, status);
}

// Every entry of a list through 'line'; stops at the first failure.
template <class Line>
void Conf__eachEntry(const ConfTargetIds &ids, StatusType *status, Line line)
{
    // i counts in 32 bits like n and is widened to long for the line writers, which take signed
    // indexes.
    for (uint32_t i = 0; i < ids.n && !*status; ++i) line(static_cast<long>(i));
}

void Conf__heading(FILE *out, const char *title)
{
    // Writes three lines, such as "*", "*  Fibre Allocations" and "*"; the leading '*' makes them
    // comment lines.
    fprintf(out, "*\n*  %s\n*\n", title);
}

// True when a field file's type field 'string' reads back as type code 'type'.
bool Conf__readsBack(GantryType inst, const char *string, char type)
{
    // spect and wlen are thrown away: only the re-encoded type code is compared with the enabled
    // form of the entry's type.
    char code = 0, spect = 0;
    int16_t wlen = -1;
    return GantryEncodeTargetType(inst, string, &code, &spect, &wlen) &&
           code == GantryEnabledTargetType(inst, type);
}

// The type string and description of entry i.  The short code of a
// spectrograph's program object or sky ("1", "B") is no type a field file
// takes: the listing spells it as the field file does ("P1", "S1"), so that
// it reads back as the same type.
void Conf__decode(GantryType inst, const ConfTargetIds &ids, long i, bool withWlen,
                  char string[GANTRY_TYPE_STRING_SIZE], char text[GANTRY_TYPE_TEXT_SIZE])
{
    // The optional arrays default to 0 and -1 when absent. With withWlen false the wavelength
    // index is left out of the decoded text.
    const char spect = ids.spectrograph ? ids.spectrograph[i] : 0;
    const int16_t wlen = withWlen && ids.wlenIndex ? ids.wlenIndex[i] : -1;
    const char type = ids.type[i];
    // A string that fails to decode, or that already reads back as the same type, is left as
    // decoded.
    if (!GantryDecodeTargetType(inst, type, spect, 1, wlen, string, GANTRY_TYPE_STRING_SIZE,
                                text, GANTRY_TYPE_TEXT_SIZE) ||
        Conf__readsBack(inst, string, type))
        return;
    // Only the first character is matched, and the rest of the decoded string is kept. Example:
    // "B" becomes "S1", and "1" followed by more text becomes "P1" followed by that text.
    static const char *const Spelled[][2] = {{"1", "P1"}, {"2", "P2"}, {"B", "S1"}, {"C", "S2"}};
    for (const auto &s : Spelled) {
        if (string[0] != s[0][0]) continue;
        char spelled[GANTRY_TYPE_STRING_SIZE];
        snprintf(spelled, sizeof spelled, "%s%s", s[1], string + 1);
        // The respelled string replaces the decoded one only when it reads back as the entry's
        // type. Either way, the search ends at the first row whose short code matches.
        if (Conf__readsBack(inst, spelled, type)) memcpy(string, spelled, sizeof spelled);
        return;
    }
}

// The allocations: the per-pivot list "objects", empty when the
// configuration has none yet (no fibre allocated).
void Conf__objects(CaskIdType top, ConfIdHolder *objects, ConfTargetIds *ids, StatusType *status)
{
    *ids = ConfTargetIds();
    // ids is reset before the status test, so a caller that ignores the status sees zero entries
    // and no stale ones.
    if (*status) return;
    {
        // The lookup runs inside its own reporting level, so the CASK__NOITEM of a configuration
        // without allocations can be annulled. That leaves the status clear and ids empty.
        WoeLevel level;
        CaskFind(top, "objects", objects->out(), status);
        if (*status == CASK__NOITEM) {
            WoeAnnul(status);
            return;
        }
    }
    if (*status) {
        // Any other lookup failure gets a context report added.
        WoeRep(0, status, "Error finding objects structure");
        return;
    }
    ConfGetIds(objects->get(), ids, status);
}

}  // namespace

// The boolean argument marks the arrays the list must have; "spectrograph", "wlenIndex" and
// "allocated" are optional.
void ConfGetIds(CaskIdType list, ConfTargetIds *ids, StatusType *status)
{
    *ids = ConfTargetIds();
    if (*status) return;
    ConfBindArray(list, "ra", true, &ids->ra, status);
    ConfBindArray(list, "dec", true, &ids->dec, status);
    ConfBindTexts(list, "name", true, &ids->name, status);
    ConfBindArray(list, "type", true, &ids->type, status);
    ConfBindArray(list, "spectrograph", false, &ids->spectrograph, status);
    ConfBindArray(list, "priority", true, &ids->priority, status);
    ConfBindArray(list, "magnitude", true, &ids->magnitude, status);
    ConfBindArray(list, "pId", true, &ids->pId, status);
    ConfBindTexts(list, "comment", true, &ids->comment, status);
    ConfBindArray(list, "wlenIndex", false, &ids->wlenIndex, status);
    ConfBindArray(list, "allocated", false, &ids->allocated, status);
    // Any failure resets ids, so a half-bound set of arrays is never returned. n comes from "ra"
    // alone, and entries beyond a shorter array are refused later by Conf__entryOk.
    if (*status) {
        *ids = ConfTargetIds();
        return;
    }
    ids->n = ids->ra.n;
}

void ConfRaFields(double ra, int fields[4], StatusType *status)
{
    if (*status) return;
    if (!std::isfinite(ra)) {
        *status = CONF__ILLRA;
        WoeRep(0, status, "Right ascension is not a number");
        return;
    }
    char sign = '+';
    // slaDranrm brings RA into 0 to 2π, and slaDr2tf splits it with three decimals of seconds; the
    // sign it returns is ignored. Example: 2π minus 1e-9 rad is about 23h59m59.99999s, which
    // rounds to 24 00 00.000 and is then shown as 00 00 00.000.
    slaDr2tf(3, slaDranrm(ra), &sign, fields);
    // Just under 24h rounds up to 24 00 00.000: the same place as 0h.
    if (fields[0] >= 24) fields[0] -= 24;
}

void ConfDecFields(double dec, char *sign, int fields[4], StatusType *status)
{
    if (*status) return;
    // A non-finite value is refused before slaDr2af splits the angle into sign, degrees,
    // arcminutes, arcseconds and hundredths.
    if (!std::isfinite(dec) || std::fabs(dec) > M_PI) {
        *status = CONF__ILLDEC;
        WoeRep(0, status, "Declination is not a number or beyond the poles");
        return;
    }
    slaDr2af(2, dec, sign, fields);
}

void ConfListLine(FILE *out, long i, const ConfTargetIds &ids, GantryType inst,
                  StatusType *status)
{
    // Nothing is written for an entry whose arrays are too short; the status then carries the
    // report.
    if (!Conf__entryOk(ids, i, status)) return;
    Conf__position p;
    Conf__fields(ids.ra[i], ids.dec[i], &p, status);
    if (*status) return;
    char string[GANTRY_TYPE_STRING_SIZE], text[GANTRY_TYPE_TEXT_SIZE];
    // The type string keeps the wavelength index in this form.
    Conf__decode(inst, ids, i, true, string, text);
    const std::string_view name = ids.name.at(i), comment = ids.comment.at(i);
    // Width 12 with a precision of the name's length right-aligns short names and prints longer
    // ones whole. The precision is needed because a string_view need not end in a NUL.
    fprintf(out, "%12.*s ", static_cast<int>(name.size()), name.data());
    Conf__putPosition(out, p);
    // The columns are the type string, priority, magnitude with two decimals in six columns,
    // program id, and the comment printed whole by its length.
    fprintf(out, " %s %d %6.2f %d %.*s\n", string, ids.priority[i], ids.magnitude[i], ids.pId[i],
            static_cast<int>(comment.size()), comment.data());
}

void ConfListDSSLine(bool skyOnly, FILE *out, long i, const ConfTargetIds &ids,
                     GantryType inst, StatusType *status)
{
    if (!Conf__entryOk(ids, i, status)) return;
    // With skyOnly, an entry that is not sky is skipped without output, but only after its arrays
    // have been checked.
    if (skyOnly && !GantryIsTargetSky(inst, ids.type[i])) return;
    Conf__position p;
    Conf__fields(ids.ra[i], ids.dec[i], &p, status);
    if (*status) return;
    // Fibre numbers count from 1 with at least three digits: i = 4 gives "S005", and i = 1233
    // gives "S1234".
    fprintf(out, "S%03ld ", i + 1);
    Conf__putPosition(out, p);
    // Every line ends with the same extraction box.
    fputs(" 2. 2.\n", out);
}

void ConfWriteListing(CaskIdType top, GantryType inst, const char *mode, FILE *out,
                      StatusType *status)
{
    Conf__header h;
    Conf__readHeader(top, &h, status);
    // Nothing is written unless the header reads, so a bad date or centre leaves the stream empty.
    if (*status) return;
    // UTDATE pads its fields to four, two and two digits; the centre uses the same fixed-width
    // form as the target lines.
    fprintf(out, "LABEL %s\nUTDATE %4.4d %2.2d %2.2d\nCENTRE ", h.label, h.year, h.month, h.day);
    Conf__putPosition(out, h.centre);
    fputc('\n', out);
    // The instruments whose field files take no equinox (their positions
    // are J2000 by definition) get none.
    if (GantryGetTypeRules(inst) != GANTRY_RULES_EGRET) fputs("EQUINOX 2000.0\n", out);
    {
        ConfIdHolder fd;
        // "fieldData" is looked up again and handed to kestrelwlensCaskToListingHeader with the
        // stream. A failure here stops every section below.
        ConfFindStruct(top, "fieldData", &fd, status);
        kestrelwlensCaskToListingHeader(fd.get(), out, status);
    }
    // Example: mode "all" sets both flags, "obj" sets only obj, and any other text sets neither,
    // which leaves only the header.
    const bool alloc = strcmp(mode, "alloc") == 0 || strcmp(mode, "all") == 0;
    const bool obj = strcmp(mode, "obj") == 0 || strcmp(mode, "all") == 0;
    ConfIdHolder objects;
    ConfTargetIds allocated;
    if (alloc || obj) {
        // Loaded once and used both by the allocation section and by the closing guide and sky
        // pass.
        Conf__objects(top, &objects, &allocated, status);
    }
    if (alloc && !*status) {
        Conf__heading(out, "Fibre Allocations");
        fprintf(out, "*%5s%12s%12s%12s\n", "Fibre", "Name", "R.A.", "Dec");
        Conf__eachEntry(allocated, status, [&](long i) {
            // Each allocation line starts with "*" and a four-wide fibre number, which turns the
            // whole target line into a comment. For example, "*   5 " comes before fibre 5's line.
            fprintf(out, "*%4ld ", i + 1);
            ConfListLine(out, i, allocated, inst, status);
        });
    }
    // Without "obj", the listing ends after the allocations.
    if (!obj || *status) return;
    const struct {
        const char *list, *title;
    } sections[] = {{"unallocObject", "Unallocated Objects"}, {"unallocGuide", "Fiducial Stars"}};
    for (const auto &s : sections) {
        ConfIdHolder list;
        ConfTargetIds ids;
        ConfFindStruct(top, s.list, &list, status);
        ConfGetIds(list.get(), &ids, status);
        // Both lists must exist: a missing one stops the listing before its heading is written.
        if (*status) return;
        Conf__heading(out, s.title);
        fprintf(out, "*%12s%12s%12s\n", "Name", "R.A.", "Dec");
        Conf__eachEntry(ids, status, [&](long i) {
            // Entries flagged in the optional "allocated" array are left out. The bounds test
            // covers an "allocated" array shorter than the list.
            if (ids.allocated && static_cast<uint32_t>(i) < ids.allocated.n && ids.allocated[i])
                return;
            ConfListLine(out, i, ids, inst, status);
        });
    }
    // Guide stars and sky positions stay free for the next configuration:
    // those allocated now are listed as targets too.
    Conf__eachEntry(allocated, status, [&](long i) {
        // The entry is checked here because type[i] is read before ConfListLine makes its own
        // check.
        if (!Conf__entryOk(allocated, i, status)) return;
        const char t = allocated.type[i];
        // These lines have no '*' prefix, so they stand as target lines of the listing.
        if (GantryIsTargetGuide(inst, t) || GantryIsTargetSky(inst, t))
            ConfListLine(out, i, allocated, inst, status);
    });
}

// Header and allocations are both read before anything is written, so a failure in either leaves
// the stream untouched.
void ConfWriteSkycat(CaskIdType top, GantryType inst, const char *fileName, FILE *out,
                     StatusType *status)
{
    Conf__header h;
    Conf__readHeader(top, &h, status);
    ConfIdHolder objects;
    ConfTargetIds ids;
    Conf__objects(top, &objects, &ids, status);
    if (*status) return;
    fprintf(out, "#LABEL %s\n#UTDATE %4.4d %2.2d %2.2d\n#CENTRE ", h.label, h.year, h.month,
            h.day);
    Conf__putPosition(out, h.centre);
    fputc('\n', out);
    fprintf(out,
            "# Skycat configuration information\nserv_type: local\n"
            "long_name: %s\nshort_name: %s\nurl: %s\n",
            fileName, fileName, fileName);
    // The symbol definition runs over three lines joined by trailing backslashes: a circle for
    // rows with Sky and Ref both 0, a square for Sky 1, and a diamond for Ref 1.
    fprintf(out, "%s%s\\\n", "symbol: {Sky Ref} {circle white {} {} {} ",
            "{$Sky==0 && $Ref==0}} {8 {}} ");
    fputs(": {Sky} {square white {} {} {} {$Sky==1}} {8 {}} \\\n", out);
    fputs(": {Ref} {diamond white {} {} {} {$Ref==1}} {8 {}}\n", out);
    fputs("# End Skycat configuration information\n", out);
    // The column names and their dashed underline; each data row below puts its values in the same
    // order, separated by tabs.
    fputs("ID\tRA\tDEC\tSky\tRef\tType\n--\t--\t---\t---\t---\t----\n", out);
    ConfIdHolder fd;
    double cenRa = 0.0, cenDec = 0.0;
    // The centre is read again in radians because Conf__header keeps only its sexagesimal fields.
    ConfFindStruct(top, "fieldData", &fd, status);
    ArgGetd(fd.get(), "cenRa", &cenRa, status);
    ArgGetd(fd.get(), "cenDec", &cenDec, status);
    if (*status) return;
    // Positions are written in degrees: a cenRa of π/2 rad prints as 90.000000. The centre's row
    // has Sky and Ref both 0.
    fprintf(out, "%s\t%f\t%f\t%d\t%d\t%s\n", "Field center", cenRa * DEGREES_PER_RADIAN,
            cenDec * DEGREES_PER_RADIAN, 0, 0, "Field center");
    // Entries of the instrument's unallocated type get no row.
    const char unallocated = GantryUnallocatedType(inst);
    Conf__eachEntry(ids, status, [&](long i) {
        if (!Conf__entryOk(ids, i, status)) return;
        const char t = ids.type[i];
        if (t == unallocated) return;
        char string[GANTRY_TYPE_STRING_SIZE], text[GANTRY_TYPE_TEXT_SIZE];
        // The description text, without the wavelength index, fills the Type column.
        Conf__decode(inst, ids, i, false, string, text);
        const int sky = GantryIsTargetSky(inst, t) ? 1 : 0;
        // Ref is 1 for a guide target that is not a telescope guide star; Sky is 1 for a sky
        // target.
        const int ref = GantryIsTargetGuide(inst, t) && !GantryIsTargetTelGuide(inst, t) ? 1 : 0;
        const std::string_view name = ids.name.at(i);
        fprintf(out, "%.*s\t%f\t%f\t%d\t%d\t%s\n", static_cast<int>(name.size()), name.data(),
                ids.ra[i] * DEGREES_PER_RADIAN, ids.dec[i] * DEGREES_PER_RADIAN, sky, ref, text);
    });
}

// Writes one line per entry of "objects". Entries of every type are written unless skyOnly is set,
// and a configuration without allocations gives an empty list.
void ConfWriteDSS(CaskIdType top, GantryType inst, bool skyOnly, FILE *out, StatusType *status)
{
    ConfIdHolder objects;
    ConfTargetIds ids;
    Conf__objects(top, &objects, &ids, status);
    Conf__eachEntry(ids, status, [&](long i) { ConfListDSSLine(skyOnly, out, i, ids, inst, status); });
}
