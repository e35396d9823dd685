// The field-file parser: header keywords, target lines, the magnitude
// window, equinox conversion and the apparent place of the centre.
//
// Lines are read bounded (FIELD_LINE_LEN characters); a longer line, an
// over-long name or a number that does not fit its 16-bit field is refused
// with the line's number, never cut into something else.
#include "field.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include <tcl.h>

#include "astro/sla.h"
#include "gantry/gantry.h"

namespace {

// The default clock, wall-clock seconds; kestreltoday reads it only through Clock.
time_t Field__systemClock() { return time(nullptr); }
// The one clock shared by every caller in the process; kestrelSetClock replaces it, and a null
// argument puts this default back.
FieldClockType Clock = Field__systemClock;

bool Field__isEgret(GantryType instrument)
{
    return GantryGetTypeRules(instrument) == GANTRY_RULES_EGRET;
}

// Reads one line into 'line' (cleaned: every non-printing character, NUL
// included, becomes a blank; trailing blanks removed).  Returns 1 for a
// line, 0 at end of file, -1 for a line longer than FIELD_LINE_LEN (its
// rest is passed over, so the caller can report it and go on).
int Field__readLine(FILE *file, std::string &line)
{
    line.clear();
    // The first character is read before the loop so that end of file can be told apart from an
    // empty line; a last line with no newline still returns 1.
    int c = getc(file);
    if (c == EOF) return 0;
    for (; c != EOF && c != '\n'; c = getc(file)) {
        // The check comes before the push, so a line of exactly FIELD_LINE_LEN characters is kept
        // and the next character sets off the skip to the newline.
        if (line.size() >= FIELD_LINE_LEN) {
            while ((c = getc(file)) != EOF && c != '\n') {
            }
            return -1;
        }
        line.push_back(isprint(c) ? static_cast<char>(c) : ' ');
    }
    // Trimming also removes a trailing carriage return, which the loop has already turned into a
    // blank; a line of only blanks becomes empty.
    size_t len = line.find_last_not_of(' ');
    line.resize(len == std::string::npos ? 0 : len + 1);
    return 1;
}

bool Field__isComment(const std::string &line)
{
    // Only column one counts, since lines are not trimmed on the left: " *x" is not a comment.
    return !line.empty() && (line[0] == '*' || line[0] == '#');
}

std::vector<std::string> Field__words(const std::string &text)
{
    // Words are split on blanks only; runs of blanks give no empty words, and an empty or
    // all-blank text gives none.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        size_t j = i;
        while (j < text.size() && text[j] != ' ') ++j;
        words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

bool Field__toLong(const std::string &text, long *value)
{
    if (text.empty()) return false;
    // errno is cleared first because strtol sets it only on error, so an out-of-range value is
    // refused through ERANGE.
    errno = 0;
    char *end = nullptr;
    long v = strtol(text.c_str(), &end, 10);
    // The whole text must be the number: "12x" or "" is refused, never read as a prefix.
    if (errno || *end != '\0') return false;
    *value = v;
    return true;
}

bool Field__toDouble(const std::string &text, double *value)
{
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    double v = strtod(text.c_str(), &end);
    // isfinite also refuses "inf" and "nan", which strtod accepts.
    if (errno || *end != '\0' || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// Seconds of exactly 60 are taken as just under a minute.
double Field__seconds(double s) { return s == 60.0 ? 59.9999999 : s; }

// Hours, minutes, seconds of RA to radians; false when malformed or out of
// range (slaDtf2r's checks, hours 0-23).
bool Field__ra(const std::string &h, const std::string &m, const std::string &s, double *ra)
{
    long ih, im;
    double sec;
    if (!Field__toLong(h, &ih) || !Field__toLong(m, &im) || !Field__toDouble(s, &sec)) return false;
    // Hours are checked here and minutes only for the int cast; slaDtf2r's status j covers the
    // rest. For example "12 30 60" gives sec 59.9999999 and is accepted.
    if (ih < 0 || ih > 23 || im < INT_MIN || im > INT_MAX) return false;
    int j = 0;
    slaDtf2r(static_cast<int>(ih), static_cast<int>(im), Field__seconds(sec), ra, &j);
    return j == 0;
}

// Degrees (text with optional sign, "-00" negative too), minutes, seconds
// of Dec to radians.  limitDegrees: refuse beyond +-90.
bool Field__dec(const std::string &d, const std::string &m, const std::string &s, bool limitDegrees,
                double *dec)
{
    // The trailing blank gives slaIntin a terminator after the digits; the sign comes back in
    // jflag (negative when below zero), so "-00" is marked negative even though ideg is 0.
    std::string field = d + " ";
    int nstrt = 1;
    long ideg = 0;
    int jflag = 0;
    slaIntin(field.c_str(), &nstrt, &ideg, &jflag);
    if (jflag > 0) return false;
    // The degrees field must be the number alone.
    if (field.find_first_not_of(' ', static_cast<size_t>(nstrt - 1)) != std::string::npos)
        return false;
    long im;
    double sec;
    if (!Field__toLong(m, &im) || !Field__toDouble(s, &sec)) return false;
    // The magnitude is converted and the sign put back at the end, which keeps "-00 30 00" as
    // minus half a degree.
    long absDeg = std::labs(ideg);
    if (limitDegrees && absDeg > 90) return false;
    if (absDeg > INT_MAX || im < INT_MIN || im > INT_MAX) return false;
    int j = 0;
    slaDaf2r(static_cast<int>(absDeg), static_cast<int>(im), Field__seconds(sec), dec, &j);
    if (j != 0) return false;
    if (jflag < 0) *dec = -*dec;
    return true;
}

void Field__copyText(char *dest, size_t size, const std::string &text)
{
    // Always NUL-terminates and cuts to size - 1; callers that must not cut check the length
    // before calling.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(dest, text.data(), n);
    dest[n] = '\0';
}

void Field__notice(const char *text)
{
    // Notices go to the Tcl interpreter's standard output channel and are dropped when there is
    // none.
    if (Tcl_Channel out = Tcl_GetStdChannel(TCL_STDOUT)) {
        Tcl_WriteChars(out, text, -1);
        Tcl_Flush(out);
    }
}

// A header keyword: one of the fixed ones or anything beginning "WLEN".
bool Field__isHeaderKeyword(const std::string &upper)
{
    // The empty key (a blank line) counts as a header keyword so the header loop skips it. Any
    // word starting "WLEN", such as "WLENGTH", is routed to the WLEN branch and refused there.
    return upper.empty() || upper == "LABEL" || upper == "UTDATE" || upper == "EQUINOX" ||
           upper == "CENTRE" || upper == "LANTERN" || upper.compare(0, 4, "WLEN") == 0;
}

// The text after the keyword and its separating blanks.
std::string Field__rest(const std::string &line)
{
    // Skips the first word and the blanks after it; inner blanks stay. For example "LABEL  My
    // field" gives "My field"; a line of one word gives "".
    size_t i = line.find_first_not_of(' ');
    if (i == std::string::npos) return std::string();
    i = line.find(' ', i);
    if (i == std::string::npos) return std::string();
    i = line.find_first_not_of(' ', i);
    return i == std::string::npos ? std::string() : line.substr(i);
}

}  // namespace

void kestrelSetClock(FieldClockType clock) { Clock = clock ? clock : Field__systemClock; }

bool kestreltoday(double *configMjd, double *appEpoch)
{
    // j starts at 1 so that a failing localtime_r returns false; both outputs are still written,
    // with 0.
    time_t now = Clock();
    struct tm local;
    int j = 1;
    double mjd = 0.0;
    if (localtime_r(&now, &local))
        slaCldj(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, &mjd, &j);
    *configMjd = *appEpoch = mjd;
    return j == 0;
}

// The header keywords may come in any order; the centre is converted and its apparent place
// computed only at the end, once the equinox and date are both known.
void kestrelparseFieldData(GantryType instrument, FILE *file, fieldType *fd, double uttime,
                           int16_t *fracDayFlag, int *lineCount, wavelensType *wlens,
                           FieldParseContext *context, StatusType *status)
{
    if (*status) return;
    // For Egret no EQUINOX line is needed (haveEquinox starts true), and a missing UTDATE is
    // replaced by today.
    const bool egret = Field__isEgret(instrument);

    kestrelinitFieldHeader(fd);
    *fracDayFlag = 0;
    // A local context, copied to *context only on full success, so a failure leaves the caller's
    // context as it was.
    FieldParseContext ctx;

    bool haveLabel = false, haveDate = false, haveEquinox = egret, haveCentre = false;
    bool sawKeyword = false;
    int lineNo = 0;
    int endLine = 0;  // the line that ended the header (first target line, or the last)
    long targetStart = -1;
    std::string line;

    // Sets the status before reporting so that WoeRep has a status to report under; *lineCount is
    // set only on failure here.
    auto fail = [&](StatusType code) {
        *status = code;
        WoeRep(0, status, "Error was in line %d", lineNo);
        *lineCount = lineNo;
    };

    for (;;) {
        // The offset of the line about to be read, so that the first target line, already
        // consumed, can be sought back to for the target pass.
        long offset = ftell(file);
        int got = Field__readLine(file, line);
        if (got == 0) {
            // A complete header with no targets after it is a valid field.
            if (haveLabel && (haveDate || egret) && haveEquinox && haveCentre) {
                targetStart = offset;
                endLine = lineNo;
                break;
            }
            if (lineNo == 0)
                WoeRep(0, status, "The file is empty: not a field file");
            else
                WoeRep(0, status, "Error reading field details");
            fail(CONF__FIELD);
            return;
        }
        ++lineNo;
        if (got < 0) {
            WoeRep(0, status, "Line is longer than %d characters", FIELD_LINE_LEN);
            fail(CONF__FIELD);
            return;
        }
        if (Field__isComment(line)) continue;
        std::vector<std::string> words = Field__words(line);
        std::string key = words.empty() ? std::string() : words[0];
        for (char &c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        if (!Field__isHeaderKeyword(key)) {
            targetStart = offset;
            endLine = lineNo;
            // The first target line is not counted here: kestrelparseObjectData counts it again
            // when it reads it, so *lineCount stays a true line number.
            --lineNo;  // this line is the first target line
            break;
        }
        if (key.empty()) continue;
        sawKeyword = true;

        if (key == "LABEL") {
            std::string rest = Field__rest(line);
            // A label of 80 characters or more is refused rather than cut; at most 79 fit with the
            // NUL.
            if (rest.size() >= FIELD_TEXT_LEN) {
                WoeRep(0, status, "Label longer than %d characters", FIELD_TEXT_LEN - 1);
                fail(CONF__FIELD);
                return;
            }
            Field__copyText(fd->label, sizeof fd->label, rest);
            haveLabel = true;
        } else if (key == "UTDATE") {
            long y = 0, m = 0, d = 0;
            // Without a fraction in the day word, uttime supplies the time of day; a day such as
            // "15.25" gives d 15, frac 0.25 and sets *fracDayFlag.
            double frac = uttime;
            bool ok = words.size() >= 4 && Field__toLong(words[1], &y) && Field__toLong(words[2], &m);
            bool hasFraction = false;
            if (ok) {
                const std::string &day = words[3];
                size_t dot = day.find('.');
                if (dot == std::string::npos) {
                    ok = Field__toLong(day, &d);
                } else {
                    double dd;
                    // A negative fractional day is refused here; a negative whole day fails the d
                    // >= 0 guard below.
                    ok = Field__toDouble(day, &dd) && dd >= 0.0;
                    if (ok) {
                        d = static_cast<long>(std::floor(dd));
                        frac = dd - static_cast<double>(d);
                        hasFraction = true;
                    }
                }
            }
            double mjd = 0.0;
            // j starts at 1 so that a value outside the int range, which skips slaCldj, is
            // reported as an illegal date.
            int j = 1;
            if (ok && y > INT_MIN && y < INT_MAX && m > INT_MIN && m < INT_MAX && d >= 0 &&
                d < INT_MAX)
                slaCldj(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d), &mjd, &j);
            if (j != 0) {
                WoeRep(0, status, "Illegal UT date - %s", line.c_str());
                fail(CONF__UTDATE);
                return;
            }
            if (hasFraction) *fracDayFlag = 1;
            fd->configMjd = mjd + frac;
            fd->appEpoch = fd->configMjd;
            haveDate = true;
        } else if (key == "EQUINOX") {
            // The text after the keyword is decoded; the whole line names the source in the
            // report.
            kestreldecodeEquinox(instrument, Field__rest(line).c_str(), line.c_str(), &ctx, status);
            if (*status) {
                fail(*status);
                return;
            }
            haveEquinox = true;
        } else if (key == "CENTRE") {
            // At least seven words are needed; extra ones are ignored. Declination is limited to
            // plus or minus 90 degrees for the centre only.
            if (words.size() < 7 || !Field__ra(words[1], words[2], words[3], &fd->cenRa)) {
                WoeRep(0, status, "Illegal Centre Right Ascension - %s", line.c_str());
                fail(CONF__CENTRE);
                return;
            }
            if (!Field__dec(words[4], words[5], words[6], true, &fd->cenDec)) {
                WoeRep(0, status, "Illegal Centre Declination - %s", line.c_str());
                fail(CONF__CENTRE);
                return;
            }
            haveCentre = true;
        } else if (key == "LANTERN") {
            if (!egret) {
                WoeRep(0, status, "%s %s", "An LANTERN specification is only valid for a",
                       "EGRET configuration");
                fail(CONF__FIELD);
                return;
            }
            double angle = 0.0;
            if (words.size() >= 2) Field__toDouble(words[1], &angle);
            std::string scale = words.size() >= 3 ? words[2] : std::string();
            fd->posangle = angle;
            fd->lanternSpec = 1;
            // The scale must be exactly one of the two strings; a missing third word gives "" and
            // is refused.
            if (scale != "1:1.67" && scale != "1:1") {
                WoeRep(0, status, "%s is invalid. Scale must be '1:1.67' or '1:1'", scale.c_str());
                fail(CONF__FIELD);
                return;
            }
            Field__copyText(fd->scale, sizeof fd->scale, scale);
        } else {  // WLENn
            // Exactly "WLEN" and one digit 1 to 9, stored at index 0 to 8.
            if (key.size() != 5 || key[4] < '1' || key[4] > '9') {
                WoeRep(0, status,
                       "\"%s\" is invalid Specific Wavelength specifiction - must be \"WLEN1\" "
                       "to \"WLEN9\"",
                       words[0].c_str());
                fail(CONF__FIELD);
                return;
            }
            double angstrom = 0.0;
            if (words.size() < 2 || !Field__toDouble(words[1], &angstrom) || angstrom == 0.0) {
                WoeRep(0, status, "\"%s\" Wavelength specification value \"%s\" is invalid",
                       words[0].c_str(), line.c_str());
                fail(CONF__FIELD);
                return;
            }
            if (angstrom < 3000.0 || angstrom > 10000.0) {
                WoeRep(0, status,
                       "A wavelength value of %.1f (for %s) is outside the expected range of %d "
                       "to %d (angstroms)",
                       angstrom, words[0].c_str(), 3000, 10000);
                fail(CONF__FIELD);
                return;
            }
            // Angstroms to micrometres: 5000 gives 0.5.
            kestrelwlensAdd(key[4] - '1', angstrom / 10000.0, wlens, status);
        }
    }

    // The stream stands at the first target line.
    if (fseek(file, targetStart, SEEK_SET) != 0) {
        // The stream is put back at the start of the first target line, or at end of file when
        // there is none.
        WoeRep(0, status, "Error skipping field details");
        fail(CONF__FIELD);
        return;
    }
    *lineCount = lineNo;

    // Today is used only when the clock gives a date; otherwise haveDate stays false and the field
    // is refused below.
    if (egret && !haveDate) haveDate = kestreltoday(&fd->configMjd, &fd->appEpoch);
    if (!haveLabel || !haveDate || !haveEquinox || !haveCentre) {
        // The last header line; the first line when there was none.
        const int at = sawKeyword ? lineNo : endLine;
        *status = CONF__FIELD;
        if (!sawKeyword)
            WoeRep(0, status, "Not a field file: no field details before line %d", at);
        else
            WoeRep(0, status, "Not all field details supplied");
        WoeRep(0, status, "Error was in line %d", at);
        return;
    }
    // Done after all keywords so that a CENTRE line ahead of its EQUINOX line is still converted
    // by that equinox.
    kestrelcompleteFieldHeader(fd, &ctx);
    *context = ctx;
}

void kestrelinitFieldHeader(fieldType *fd)
{
    // Only the counts and texts are set; the centre, dates and apparent place are left for the
    // keywords and kestrelcompleteFieldHeader.
    fd->unallocObj = fd->unallocGui = fd->unallocSky = 0;
    Field__copyText(fd->mode, sizeof fd->mode, "NORMAL");
    Field__copyText(fd->progId, sizeof fd->progId, " ");
    Field__copyText(fd->scale, sizeof fd->scale, "1:1");
    fd->label[0] = '\0';
    fd->posangle = 0.0;
    fd->lanternSpec = 0;
}

void kestreldecodeEquinox(GantryType instrument, const char *text, const char *where,
                          FieldParseContext *context, StatusType *status)
{
    if (*status) return;
    // jf1 and j start as failures, so the checks below catch a text that slaDbjin or slaKbj never
    // accepted.
    int nstrt = 1, jf1 = 1, jf2 = 0, j = 1;
    double epoch = 0.0;
    char sys = ' ';
    slaDbjin(text, &nstrt, &epoch, &jf1, &jf2);
    if (jf1 == 0) slaKbj(jf2, epoch, &sys, &j);
    // An epoch that is not a number, or one so far off that the
    // conversion to J2000 gives none, would make every position NaN.
    double probeRa = 1.0, probeDec = 0.5;
    // A sample position is converted so that an epoch giving NaN is refused now, not after every
    // target has been converted.
    if (jf1 == 0 && j == 0 && std::isfinite(epoch)) kestreltoJ2000(&probeRa, &probeDec, sys, epoch);
    if (jf1 != 0 || j != 0 || !std::isfinite(epoch) || !std::isfinite(probeRa) ||
        !std::isfinite(probeDec)) {
        *status = CONF__EQUINOX;
        WoeRep(0, status, "Illegal Equinox - %s", where);
        return;
    }
    // Only J and exactly 2000.0 count as J2000; anything else turns on conversion of every
    // position.
    bool j2000 = sys == 'J' && epoch == 2000.0;
    if (Field__isEgret(instrument) && !j2000) {
        *status = CONF__EQUINOX;
        WoeRep(0, status, "EQUINOX, if specified, must be J2000 for EGRET");
        return;
    }
    context->equinox = epoch;
    context->system = sys;
    context->toJ2000 = !j2000;
    if (context->toJ2000) {
        char notice[120];
        // %f prints six decimals; the buffer is ample for any finite epoch.
        snprintf(notice, sizeof notice, "Equinox is %c%f\n", sys, epoch);
        Field__notice(notice);
        Field__notice("Positions will be converted to J2000");
    }
}

void kestrelcompleteFieldHeader(fieldType *fd, FieldParseContext *context)
{
    // The centre must be at J2000 before slaMappa, whose mean equinox is 2000.0; appEpoch must
    // already be set.
    if (context->toJ2000)
        kestreltoJ2000(&fd->cenRa, &fd->cenDec, context->system, context->equinox);
    slaMappa(2000.0, fd->appEpoch, context->amprms);
    slaMapqkz(fd->cenRa, fd->cenDec, context->amprms, &fd->appRa, &fd->appDec);
}

namespace {

// The twelve fields of a target line: eleven words, then the comment.
struct TargetFields {
    // From the parser's use: 0 name, 1 to 3 RA, 4 to 6 Dec, 7 type word, 8 priority, 9 magnitude,
    // 10 programme number.
    std::string f[11];
    std::string comment;
    int count = 0;
};

// Stops after eleven words; count below 11 means the line ended early. The comment keeps its inner
// blanks.
TargetFields Field__split(const std::string &line)
{
    TargetFields t;
    size_t i = 0;
    while (t.count < 11) {
        while (i < line.size() && line[i] == ' ') ++i;
        if (i >= line.size()) return t;
        size_t j = i;
        while (j < line.size() && line[j] != ' ') ++j;
        t.f[t.count++] = line.substr(i, j - i);
        i = j;
    }
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size()) t.comment = line.substr(i);
    return t;
}

// "*" marks an optional field as not given.
bool Field__given(const std::string &f) { return !f.empty() && f != "*"; }

}  // namespace

void kestrelparseObjectData(GantryType instrument, const wavelensType *,
                            const FieldParseContext *context, FILE *file, kestrelfieldType *field, int16_t *options, const float maglimits[2],
                            int *lineCount, StatusType *status)
{
    if (*status) return;
    // Any lists from an earlier parse are freed and the counts reset, so the result holds only
    // this file's targets.
    kestrelfreeField(field);
    field->fieldData.unallocObj = field->fieldData.unallocGui = field->fieldData.unallocSky = 0;
    // The window is active only when the two limits differ; a magnitude below maglimits[0] or
    // above maglimits[1] is outside it.
    const bool window = maglimits[0] != maglimits[1];
    std::string line;

    // *lineCount carries on from the header pass, so it is the file's line number.
    auto stop = [&](StatusType code) {
        *status = code;
        WoeRep(0, status, "Error was in line %d", *lineCount);
    };

    for (;;) {
        int got = Field__readLine(file, line);
        if (got == 0) break;
        ++*lineCount;
        if (got < 0) {
            WoeRep(0, status, "Line is longer than %d characters", FIELD_LINE_LEN);
            stop(CONF__FIELD);
            return;
        }
        if (Field__isComment(line) || line.find_first_not_of(' ') == std::string::npos) continue;

        TargetFields t = Field__split(line);
        if (t.count < 11) {
            WoeRep(0, status, "Syntax error in input file line");
            WoeRep(0, status, "Not all required fields provided, or some specified incorrectly");
            WoeRep(0, status, "Line starts '%.31s'", line.c_str());
            stop(CONF__FIELD);
            return;
        }

        double magnitude = 0.0;
        // The magnitude is validated before the window, so a malformed magnitude is an error even
        // for a target the window would drop.
        const bool haveMag = Field__given(t.f[9]);
        // A magnitude beyond any physical one (-30 to 50) is a damaged line.
        if (haveMag && (!Field__toDouble(t.f[9], &magnitude) || magnitude < FIELD_MAG_BRIGHTEST ||
                        magnitude > FIELD_MAG_FAINTEST)) {
            WoeRep(0, status, "Invalid magnitude - %s", line.c_str());
            stop(CONF__FIELD);
            return;
        }
        // A target with no magnitude is never dropped. One outside the window is kept only when
        // its type word encodes as guide or sky; an unknown type word is dropped without a report.
        if (window && haveMag && (magnitude < maglimits[0] || magnitude > maglimits[1])) {
            // Guide and sky targets are kept whatever their magnitude.
            char type = 0, spect = 0;
            int16_t wlenIndex = -1;
            if (!GantryEncodeTargetType(instrument, t.f[7].c_str(), &type, &spect, &wlenIndex) ||
                (!GantryIsTargetGuide(instrument, type) && !GantryIsTargetSky(instrument, type)))
                continue;
        }

        if (t.f[0].size() >= FIELD_TEXT_LEN) {
            WoeRep(0, status, "Target name longer than %d characters - %.40s...",
                   FIELD_TEXT_LEN - 1, t.f[0].c_str());
            stop(CONF__FIELD);
            return;
        }

        // v points into t's strings, which live until the end of this iteration;
        // kestrelstoreTarget copies what it keeps.
        FieldTargetValues v;
        if (!Field__ra(t.f[1], t.f[2], t.f[3], &v.ra)) {
            WoeRep(0, status, "Illegal Right Ascension - %s", line.c_str());
            stop(CONF__ILLRA);
            return;
        }
        if (!Field__dec(t.f[4], t.f[5], t.f[6], false, &v.dec)) {
            WoeRep(0, status, "Illegal Declination - %s", line.c_str());
            stop(CONF__ILLDEC);
            return;
        }

        long priority = 0, pid = 0;
        v.havePriority = Field__given(t.f[8]);
        v.havePid = Field__given(t.f[10]);
        if (v.havePriority && (!Field__toLong(t.f[8], &priority) || priority < INT16_MIN ||
                               priority > INT16_MAX)) {
            WoeRep(0, status, "Invalid priority - %s", line.c_str());
            stop(CONF__FIELD);
            return;
        }
        if (v.havePid && (!Field__toLong(t.f[10], &pid) || pid < INT16_MIN || pid > INT16_MAX)) {
            WoeRep(0, status, "Invalid programme number - %s", line.c_str());
            stop(CONF__FIELD);
            return;
        }
        v.name = t.f[0].c_str();
        v.typeWord = t.f[7].c_str();
        v.priority = static_cast<int16_t>(priority);
        v.pId = static_cast<int16_t>(pid);
        v.haveMagnitude = haveMag;
        v.magnitude = magnitude;
        v.comment = t.comment.c_str();

        // An unknown type is reported and the target still stored; the
        // parse goes on and ends with that status.
        StatusType one = 0;
        kestrelstoreTarget(instrument, context, &v, line.c_str(), field, options, &one);
        if (one == CONF__INVTTYPE) {
            *status = one;
        } else if (one) {
            stop(one);
            return;
        }
    }
    // The line reported here is the last one read, not the line with the bad type.
    if (*status) WoeRep(0, status, "Error was in line %d", *lineCount);
}

void kestrelstoreTarget(GantryType instrument, const FieldParseContext *context,
                        const FieldTargetValues *v, const char *where, kestrelfieldType *field,
                        int16_t *options, StatusType *status)
{
    if (*status) return;
    // Every refusal that stores nothing is made before the allocation, so failing here leaves the
    // lists and counts as they were.
    if (strlen(v->name) >= FIELD_TEXT_LEN) {
        *status = CONF__FIELD;
        WoeRep(0, status, "Target name longer than %d characters - %s", FIELD_TEXT_LEN - 1, where);
        return;
    }
    char type = 0, spect = 0;
    int16_t wlenIndex = -1;
    const bool known = GantryEncodeTargetType(instrument, v->typeWord, &type, &spect, &wlenIndex);
    const bool guide = known && GantryIsTargetGuide(instrument, type);
    const bool sky = known && GantryIsTargetSky(instrument, type);
    // Guide targets are counted in unallocGui, sky in unallocSky and all others, unknown types
    // included, in unallocObj.
    int16_t &count = guide ? field->fieldData.unallocGui
                           : (sky ? field->fieldData.unallocSky : field->fieldData.unallocObj);
    if (count >= FIELD_MAX_COUNT) {
        *status = CONF__FIELD;
        WoeRep(0, status, "More than %d targets of one kind", FIELD_MAX_COUNT);
        return;
    }
    // Value-initialised, so the guide derivatives and plate positions start at zero.
    objectType *o = new (std::nothrow) objectType();
    if (!o) {
        *status = CONF__MALLOC;
        WoeRep(0, status, "malloc error while parsing file");
        return;
    }
    if (!known) {
        // Stored with the type word's first character.
        *status = CONF__INVTTYPE;
        WoeRep(0, status, "Invalid object type - '%s' in '%s'", v->typeWord, where);
        // For an unknown word the record still gets its first character as type, no spectrograph
        // and no wavelength.
        type = v->typeWord[0];
        spect = 0;
        wlenIndex = -1;
    }
    o->ra = v->ra;
    o->dec = v->dec;
    if (context->toJ2000) kestreltoJ2000(&o->ra, &o->dec, context->system, context->equinox);
    o->x = o->y = 0;
    o->wlenIndex = wlenIndex;
    o->type = type;
    o->spectrograph = spect;
    Field__copyText(o->name, sizeof o->name, v->name);
    if (v->havePriority) *options |= FIELD_OPT_PRIORITY;
    if (v->haveMagnitude) *options |= FIELD_OPT_MAGNITUDE;
    if (v->havePid) *options |= FIELD_OPT_PID;
    o->priority = v->havePriority ? v->priority : 0;
    o->magnitude = v->haveMagnitude ? v->magnitude : 0.0;
    o->pId = v->havePid ? v->pId : 0;
    // An empty comment is stored as a single blank.
    Field__copyText(o->comment, sizeof o->comment, v->comment[0] ? v->comment : " ");
    *options |= FIELD_OPT_TARGETS;

    // Sky targets join the object list though counted apart. Adding at the head leaves each list
    // in the reverse of the order of arrival.
    objectType *&head = guide ? field->unallocGuide : field->unallocObject;
    o->next = head;
    head = o;
    ++count;
}

int kestrelparseObjectCount(GantryType instrument, FILE *file, const float maglimits[2],
                            StatusType *status)
{
    // Counts from the current position; after the rewind the header has to be parsed again before
    // the targets.
    if (*status) return 0;
    const bool window = maglimits[0] != maglimits[1];
    int count = 0;
    std::string line;
    for (;;) {
        int got = Field__readLine(file, line);
        if (got == 0) break;
        if (got < 0) {
            // An over-long line is counted as a target, and the parser refuses it later.
            ++count;  // counted like any other target line
            continue;
        }
        if (line.empty() || line[0] == '*' || line.find_first_not_of(' ') == std::string::npos)
            continue;
        TargetFields t = Field__split(line);
        // Only lines with a magnitude word and an active window can be left out; a magnitude that
        // does not parse is still counted.
        if (window && t.count >= 10 && Field__given(t.f[9])) {
            char type = 0, spect = 0;
            int16_t wlenIndex = -1;
            int known =
                GantryEncodeTargetType(instrument, t.f[7].c_str(), &type, &spect, &wlenIndex);
            double mag = 0.0;
            // Guide targets are counted whatever their magnitude.
            if (!(known && GantryIsTargetGuide(instrument, type)) &&
                Field__toDouble(t.f[9], &mag) && (mag < maglimits[0] || mag > maglimits[1]))
                continue;
        }
        ++count;
    }
    rewind(file);
    return count;
}
