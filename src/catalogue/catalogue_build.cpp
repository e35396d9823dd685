// From a table to the configuration structure: the columns found by their
// usual names (or a map), the field header from the options or the
// keywords, every row checked and stored as a field-file target, then the
// structure built by the field subsystem.  The first fault ends the import
// with a report naming its row and column; nothing is kept.
#include "catalogue_internal.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "astro/sla.h"
#include "cask/safe_file.h"
#include "field/field.h"
#include "gantry/gantry.h"

namespace {

// Each role indexes cols[] and a row of RoleNames; R_COUNT is the number of roles.
enum Role { R_NAME, R_RA, R_DEC, R_TYPE, R_PRIORITY, R_MAGNITUDE, R_PID, R_PMRA, R_PMDEC,
            R_COMMENT, R_COUNT };

// Each role's name in a column map, then the column names it is found by
// (compared in lower case without blanks, '_', '-' or '.'), first match wins.
const char *const RoleNames[R_COUNT][12] = {
    {"name", "name", "id", "target", "targetname", "targetid", "object", "objname", "objectname",
     "sourceid", "designation", nullptr},
    {"ra", "ra", "radeg", "raj2000", "raicrs", "ra2000", "alpha", "alphaj2000", "rightascension",
     nullptr},
    {"dec", "dec", "decdeg", "decj2000", "de", "dej2000", "deicrs", "decicrs", "dec2000", "delta",
     "declination", nullptr},
    {"type", "type", "targettype", "objtype", "objecttype", "class", "kind", nullptr},
    {"priority", "priority", "prio", "pri", "rank", nullptr},
    {"magnitude", "magnitude", "mag", "vmag", "rmag", "gmag", nullptr},
    {"pid", "pid", "programid", "progid", "program", "programme", "programmeid", "prog", nullptr},
    {"pmra", "pmra", "pmracosdec", "pmalpha", nullptr},
    {"pmdec", "pmdec", "pmde", "pmdelta", nullptr},
    {"comment", "comment", "comments", "note", "notes", "remark", "remarks", "description",
     nullptr},
};

// Keeps only letters and digits, in lower case. For example, "RA_J2000" becomes "raj2000". Every
// other character is dropped, not only blanks and '_', '-' or '.'.
std::string Cat__key(const std::string &name)
{
    std::string k;
    for (char c : name)
        if (isalnum(static_cast<unsigned char>(c)))
            k.push_back(static_cast<char>(tolower(static_cast<unsigned char>(c))));
    return k;
}

// Trims blanks and tabs only; a text of nothing else becomes empty.
std::string Cat__trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Sets the status, reports the text, and returns false so callers can write return Cat__fail(...).
bool Cat__fail(StatusType code, StatusType *status, const std::string &text)
{
    *status = code;
    WoeRep(WOE_M_NOFMT, status, text.c_str());
    return false;
}

// The column of each role (-1 when absent): the map's first, then the
// usual names.
bool Cat__findColumns(const CatSource &src, const std::string &map, int cols[R_COUNT],
                      StatusType *status)
{
    for (int r = 0; r < R_COUNT; ++r) cols[r] = -1;
    // Looks for an exact column name first, then a match on Cat__key. A wanted name whose key is
    // empty never matches by key.
    auto lookup = [&](const std::string &wanted) {
        for (size_t i = 0; i < src.columns.size(); ++i)
            if (src.columns[i] == wanted) return static_cast<int>(i);
        for (size_t i = 0; i < src.columns.size(); ++i)
            if (Cat__key(src.columns[i]) == Cat__key(wanted) && !Cat__key(wanted).empty())
                return static_cast<int>(i);
        return -1;
    };
    size_t start = 0;
    // Reads comma-separated entries. For example, "name=ID, ra = RAJ2000" maps name to ID and ra
    // to RAJ2000. Empty entries such as those in "a,,b" are skipped.
    while (start < map.size()) {
        size_t comma = map.find(',', start);
        std::string entry = Cat__trim(map.substr(start, comma == std::string::npos ? comma
                                                                                    : comma - start));
        start = comma == std::string::npos ? map.size() : comma + 1;
        if (entry.empty()) continue;
        size_t eq = entry.find('=');
        std::string role = eq == std::string::npos ? entry : Cat__trim(entry.substr(0, eq));
        std::string column = eq == std::string::npos ? "" : Cat__trim(entry.substr(eq + 1));
        // The role must equal a role name exactly, lower case included.
        int r = 0;
        while (r < R_COUNT && role != RoleNames[r][0]) ++r;
        // An entry without '=' has an empty column, so it is refused along with unknown roles.
        if (r == R_COUNT || column.empty())
            return Cat__fail(CONF__FIELD, status,
                             "Column map: \"" + entry + "\" is not ROLE=COLUMN with a role of name, "
                             "ra, dec, type, priority, magnitude, pid, pmra, pmdec or comment");
        // A later entry for the same role replaces an earlier one.
        cols[r] = lookup(column);
        if (cols[r] < 0)
            return Cat__fail(CONF__FIELD, status,
                             "Column map: the table has no column \"" + column + "\" (for " +
                                 role + ")");
    }
    // Roles the map left unset are searched alias by alias, each alias over all columns. With
    // columns "RA_deg" then "RA", the first alias "ra" matches "RA" (key "ra") although "RA_deg"
    // comes first.
    for (int r = 0; r < R_COUNT; ++r) {
        for (int a = 1; cols[r] < 0 && RoleNames[r][a]; ++a)
            for (size_t i = 0; i < src.columns.size() && cols[r] < 0; ++i)
                if (Cat__key(src.columns[i]) == RoleNames[r][a]) cols[r] = static_cast<int>(i);
    }
    // Only name, ra and dec are required. The message lists their aliases and the map syntax.
    for (int r : {R_NAME, R_RA, R_DEC}) {
        if (cols[r] >= 0) continue;
        std::string names;
        for (int a = 1; RoleNames[r][a]; ++a) names += std::string(a > 1 ? ", " : "") + RoleNames[r][a];
        return Cat__fail(CONF__FIELD, status,
                         std::string("No ") + RoleNames[r][0] + " column (looked for " + names +
                             "); name it with a column map, " + RoleNames[r][0] + "=COLUMN");
    }
    return true;
}

// strtod must consume the whole text, and an out-of-range value setting ERANGE is refused. strtod
// also accepts forms such as "inf" and "nan", which is why callers test isfinite.
bool Cat__number(const std::string &text, double *value)
{
    if (text.empty()) return false;
    errno = 0;
    char *end = nullptr;
    *value = strtod(text.c_str(), &end);
    return errno != ERANGE && *end == '\0';
}

// Sexagesimal "A:B:C" or "A B C" into its three parts and a sign.
bool Cat__sexagesimal(const std::string &text, bool *negative, long *a, long *b, double *c)
{
    // The sign is recorded and stripped, and colons become blanks, so "-12:30:15" and "-12 30 15"
    // read alike.
    std::string t = Cat__trim(text);
    *negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) t = t.substr(1);
    for (char &ch : t)
        if (ch == ':') ch = ' ';
    char rest[2];
    double s = 0.0;
    // Exactly three fields are required; the %1s catches any trailing word.
    if (sscanf(t.c_str(), "%ld %ld %lf %1s", a, b, &s, rest) != 3) return false;
    // After the sign only digits, points and blanks may remain, so "1e1:2:3" or a second sign is
    // refused.
    if (t.find_first_not_of("0123456789. ") != std::string::npos) return false;
    *c = s == 60.0 ? 59.9999999 : s;
    return *a >= 0 && *a < 1000 && *b >= 0 && *b < 1000;
}

// An RA cell: degrees (0 to 360), or hours:minutes:seconds.  Radians.
bool Cat__ra(const std::string &text, double *ra, std::string *why)
{
    bool neg;
    long h, m;
    double s;
    // A colon or blank marks sexagesimal hours. j starts at 1, so a parse failure or a minus sign
    // is refused; slaDtf2r sets j to 0 only when the hours, minutes and seconds are in range.
    if (text.find_first_of(": ", 0) != std::string::npos) {
        int j = 1;
        if (Cat__sexagesimal(text, &neg, &h, &m, &s) && !neg)
            slaDtf2r(static_cast<int>(h), static_cast<int>(m), s, ra, &j);
        if (j != 0) *why = "is not a right ascension (hours:minutes:seconds, hours 0 to 23)";
        return j == 0;
    }
    double deg;
    if (!Cat__number(text, &deg)) {
        *why = "is not a number";
        return false;
    }
    if (!std::isfinite(deg)) {
        *why = "is not a finite number";
        return false;
    }
    if (deg < 0.0 || deg >= 360.0) {
        *why = "is out of range (0 to 360 degrees)";
        return false;
    }
    *ra = deg * (M_PI / 180.0);
    return true;
}

// A Dec cell: degrees (-90 to 90), or degrees:minutes:seconds with a sign.
bool Cat__dec(const std::string &text, double *dec, std::string *why)
{
    bool neg;
    long d, m;
    double s;
    if (text.find_first_of(": ", 0) != std::string::npos) {
        int j = 1;
        // Degrees above 90 are refused before conversion. The total is then checked, so "90:00:01"
        // is refused although each part is in range.
        if (Cat__sexagesimal(text, &neg, &d, &m, &s) && d <= 90)
            slaDaf2r(static_cast<int>(d), static_cast<int>(m), s, dec, &j);
        if (j == 0 && std::fabs(*dec) > M_PI / 2 + 1e-12) j = 1;
        if (j != 0) {
            *why = "is not a declination (degrees:minutes:seconds, -90 to 90)";
            return false;
        }
        // The parts are magnitudes, so the sign is applied after conversion.
        if (neg) *dec = -*dec;
        return true;
    }
    double deg;
    if (!Cat__number(text, &deg)) {
        *why = "is not a number";
        return false;
    }
    if (!std::isfinite(deg)) {
        *why = "is not a finite number";
        return false;
    }
    if (deg < -90.0 || deg > 90.0) {
        *why = "is out of range (-90 to 90 degrees)";
        return false;
    }
    *dec = deg * (M_PI / 180.0);
    return true;
}

// A whole number cell of the 16-bit range.
bool Cat__short(const std::string &text, int16_t *value, std::string *why)
{
    double v;
    if (!Cat__number(text, &v)) {
        *why = "is not a number";
        return false;
    }
    // Requires a whole number: "3.0" gives 3 and "1e3" gives 1000, while "3.5" is refused.
    if (!std::isfinite(v) || v != std::floor(v) || v < INT16_MIN || v > INT16_MAX) {
        *why = "is not a whole number from -32768 to 32767";
        return false;
    }
    *value = static_cast<int16_t>(v);
    return true;
}

// Returns the first keyword of that name with a non-empty value, so an empty one does not hide a
// later duplicate.
const std::string *Cat__keyword(const CatSource &src, const char *name)
{
    for (const auto &k : src.keywords)
        if (k.first == name && !k.second.empty()) return &k.second;
    return nullptr;
}

// "RA DEC" (each degrees or sexagesimal) or six words.
bool Cat__centre(const std::string &text, double *ra, double *dec, std::string *why)
{
    std::vector<std::string> w;
    std::string cur;
    // Blanks, commas and tabs separate words; the appended blank flushes the last word.
    for (char c : text + " ") {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!cur.empty()) w.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    // Six words become two sexagesimal texts: "10 20 30 -5 6 7" gives "10:20:30" and "-5:6:7".
    if (w.size() == 6) {
        w = {w[0] + ":" + w[1] + ":" + w[2], w[3] + ":" + w[4] + ":" + w[5]};
    }
    if (w.size() != 2) {
        *why = "is not RA and Dec (degrees, or h:m:s and d:m:s)";
        return false;
    }
    // Dec is read only if RA succeeded, so why holds the first failure.
    return Cat__ra(w[0], ra, why) && Cat__dec(w[1], dec, why);
}

// Reads minDigits to maxDigits decimal digits at text[*i] into *v; false
// when fewer, or when more follow (the field is longer than allowed).
bool Cat__digits(const std::string &text, size_t *i, size_t minDigits, size_t maxDigits, int *v)
{
    const size_t start = *i;
    int n = 0;
    // Stops at maxDigits. The next test then refuses a longer run, so a year "20245" fails instead
    // of being read as 2024.
    while (*i < text.size() && *i - start < maxDigits && isdigit(static_cast<unsigned char>(text[*i])))
        n = n * 10 + (text[(*i)++] - '0');
    if (*i - start < minDigits) return false;
    if (*i < text.size() && isdigit(static_cast<unsigned char>(text[*i]))) return false;
    *v = n;
    return true;
}

void Cat__blanks(const std::string &text, size_t *i)
{
    while (*i < text.size() && isspace(static_cast<unsigned char>(text[*i]))) ++*i;
}

// ".ddd" at text[*i] (the point already seen) as a fraction; false when no
// digit follows the point.
bool Cat__decimals(const std::string &text, size_t *i, double *fraction)
{
    double f = 0.0, scale = 0.1;
    const size_t start = *i;
    // Example: ".25" gives 0.2 + 0.05 = 0.25. With no digit, fraction is 0 and the function
    // returns false.
    for (; *i < text.size() && isdigit(static_cast<unsigned char>(text[*i])); ++*i, scale /= 10)
        f += (text[*i] - '0') * scale;
    *fraction = f;
    return *i > start;
}

}  // namespace

// Reads "YYYY-MM-DD" with an optional time, or "YYYY MM DD[.fff]". Example: "2024-03-05T22:30"
// gives 2024, 3, 5 and fraction (22 + 30/60)/24 = 0.9375 with hasTime. Month and day ranges are
// left to slaCldj in the caller.
bool Cat__date(const std::string &text, int *y, int *m, int *d, double *fraction, bool *hasTime)
{
    size_t i = 0;
    *hasTime = false;
    Cat__blanks(text, &i);
    if (!Cat__digits(text, &i, 1, 4, y)) return false;
    if (i < text.size() && text[i] == '-') {
        ++i;
        if (!Cat__digits(text, &i, 1, 2, m) || i >= text.size() || text[i] != '-') return false;
        ++i;
        if (!Cat__digits(text, &i, 1, 2, d)) return false;
        // An optional time after "T" or one blank: HH:MM[:SS[.sss]].
        const size_t dateEnd = i;
        int h = 0, mi = 0, si = 0;
        // The comma operators step past the 'T' or blank and the colon before reading. Hours take
        // one or two digits and minutes exactly two.
        if (i < text.size() && (text[i] == 'T' || text[i] == ' ') &&
            (++i, Cat__digits(text, &i, 1, 2, &h)) && i < text.size() && text[i] == ':' &&
            (++i, Cat__digits(text, &i, 2, 2, &mi))) {
            double s = 0.0;
            if (i < text.size() && text[i] == ':') {
                ++i;
                if (!Cat__digits(text, &i, 2, 2, &si)) return false;
                s = si;
                double part = 0.0;
                if (i < text.size() && text[i] == '.') {
                    ++i;
                    // Digits after the point are optional, so "22:30:15." reads as 15 seconds.
                    Cat__decimals(text, &i, &part);
                }
                s += part;
            }
            // Sixty seconds, 60 minutes or 24 hours are refused.
            if (h > 23 || mi > 59 || s >= 60.0) return false;
            *fraction = (h + mi / 60.0 + s / 3600.0) / 24.0;
            *hasTime = true;
        } else {
            i = dateEnd;
        }
        Cat__blanks(text, &i);
        return i == text.size();
    }
    // "YYYY MM DD[.fff]".
    if (i >= text.size() || !isspace(static_cast<unsigned char>(text[i]))) return false;
    Cat__blanks(text, &i);
    if (!Cat__digits(text, &i, 1, 2, m)) return false;
    if (i >= text.size() || !isspace(static_cast<unsigned char>(text[i]))) return false;
    Cat__blanks(text, &i);
    if (!Cat__digits(text, &i, 1, 2, d)) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        double part = 0.0;
        // A point with no digits leaves hasTime false, so the caller uses uttime.
        if (Cat__decimals(text, &i, &part)) {
            *fraction = part;
            *hasTime = true;
        }
    }
    Cat__blanks(text, &i);
    return i == text.size();
}

namespace {

// Accepts printable ASCII and any byte with the top bit set, so UTF-8 text passes; control
// characters are refused.
bool Cat__printable(const std::string &text)
{
    for (char c : text)
        if (!isprint(static_cast<unsigned char>(c)) && !(static_cast<unsigned char>(c) & 0x80))
            return false;
    return true;
}

// The header: label, date, equinox, centre.  *pmYears: years from the
// positions' epoch to the configured date (for proper motions).
bool Cat__header(GantryType inst, const CatSource &src, const CatOptions &opt,
                 const char *fileName, double uttime, fieldType *fd, FieldParseContext *ctx,
                 int16_t *fracDay, double *pmYears, StatusType *status)
{
    kestrelinitFieldHeader(fd);
    const bool egret = GantryGetTypeRules(inst) == GANTRY_RULES_EGRET;
    // An option wins over the keywords, which are tried in order. *from records the source for
    // messages, such as "keyword DATE-OBS".
    auto pick = [&](const std::string &given, std::initializer_list<const char *> keys,
                    std::string *from) -> const std::string * {
        if (!given.empty()) {
            *from = "option";
            return &given;
        }
        for (const char *k : keys)
            if (const std::string *v = Cat__keyword(src, k)) {
                *from = std::string("keyword ") + k;
                return v;
            }
        return nullptr;
    };
    std::string from;

    std::string label;
    if (const std::string *l = pick(opt.label, {"OBJECT", "LABEL", "FIELD"}, &from)) {
        label = *l;
    } else {
        // With no label given, the file name without its directories is used.
        const char *slash = strrchr(fileName, '/');
        label = slash ? slash + 1 : fileName;
    }
    // The label must fit fd->label with its terminator and hold no control character.
    if (label.size() >= FIELD_TEXT_LEN || !Cat__printable(label))
        return Cat__fail(CONF__FIELD, status,
                         "The label must be one line of at most 79 characters");
    snprintf(fd->label, sizeof fd->label, "%s", label.c_str());

    int y = 0, m = 0, d = 0;
    double fraction = uttime;
    bool hasTime = false;
    if (const std::string *date = pick(opt.date, {"DATE-OBS", "UTDATE"}, &from)) {
        int j = 1;
        double mjd = 0.0;
        // j stays 1 when Cat__date refuses the text. Otherwise slaCldj sets it to 0 only for a
        // valid calendar date, so "2024-02-30" is refused here.
        if (Cat__date(*date, &y, &m, &d, &fraction, &hasTime)) slaCldj(y, m, d, &mjd, &j);
        if (j != 0)
            return Cat__fail(CONF__UTDATE, status,
                             "Illegal UT date - \"" + *date + "\" (" + from +
                                 "): give YYYY-MM-DD with an optional HH:MM:SS");
        // A date with its own time uses that fraction; otherwise uttime is used. The configuration
        // and apparent-place epochs get the same MJD.
        fd->configMjd = fd->appEpoch = mjd + (hasTime ? fraction : uttime);
    } else if (egret) {
        // As for an Egret field file without a date: today, at 0h UT.
        kestreltoday(&fd->configMjd, &fd->appEpoch);
    } else {
        // Only Egret rules allow a missing date.
        return Cat__fail(CONF__UTDATE, status,
                         "No date for the field: give one (-date) or the DATE-OBS keyword");
    }
    *fracDay = hasTime ? 1 : 0;

    // With no option and no EQUINOX keyword, J2000 is decoded.
    static const std::string j2000 = "J2000";
    const std::string *equinox = pick(opt.equinox, {"EQUINOX"}, &from);
    if (!equinox) equinox = &j2000;
    std::string where = "\"" + *equinox + "\"";
    // kestreldecodeEquinox reports its own failure; where is the quoted text it can cite.
    kestreldecodeEquinox(inst, equinox->c_str(), where.c_str(), ctx, status);
    if (*status) return false;

    std::string why;
    // A centre given as an option replaces the RA_CENT and DEC_CENT keywords entirely.
    if (!opt.centre.empty()) {
        if (!Cat__centre(opt.centre, &fd->cenRa, &fd->cenDec, &why))
            return Cat__fail(CONF__CENTRE, status, "Illegal Centre - \"" + opt.centre + "\" " + why);
    } else {
        const std::string *ra = Cat__keyword(src, "RA_CENT");
        const std::string *dec = Cat__keyword(src, "DEC_CENT");
        if (!ra || !dec)
            return Cat__fail(CONF__CENTRE, status,
                             "No field centre: give one (-centre) or the RA_CENT and DEC_CENT "
                             "keywords");
        if (!Cat__ra(*ra, &fd->cenRa, &why))
            return Cat__fail(CONF__CENTRE, status,
                             "Illegal Centre Right Ascension - keyword RA_CENT \"" + *ra + "\" " + why);
        if (!Cat__dec(*dec, &fd->cenDec, &why))
            return Cat__fail(CONF__CENTRE, status,
                             "Illegal Centre Declination - keyword DEC_CENT \"" + *dec + "\" " + why);
    }

    // *pmYears is the Julian years from J2000.0 (MJD 51544.5) to the date, less the epoch minus
    // 2000. Example: MJD 55197.0 with epoch 2000 gives 10 years. A leading J is dropped, so
    // "J2015.5" reads 2015.5.
    double epoch = 2000.0;
    if (const std::string *e = pick(opt.epoch, {"EPOCH"}, &from)) {
        std::string t = Cat__trim(*e);
        if (!t.empty() && (t[0] == 'J' || t[0] == 'j')) t = t.substr(1);
        if (!Cat__number(t, &epoch) || !std::isfinite(epoch) || epoch < 1000 || epoch > 3000)
            return Cat__fail(CONF__FIELD, status,
                             "Illegal epoch - \"" + *e + "\" (" + from + "): give years, as J2000.0");
    }
    *pmYears = 2000.0 + (fd->configMjd - 51544.5) / 365.25 - epoch;
    kestrelcompleteFieldHeader(fd, ctx);
    return true;
}

}  // namespace

// Finds the columns, builds the header, then stores each row as a target; the structure is
// converted only after every row passed. The first failure returns with the status set and *topId
// 0.
void CatBuild(GantryType inst, CatSource *src, const CatOptions &opt, const char *fileName,
              double uttime, int16_t *fracDay, CaskIdType *topId, StatusType *status)
{
    *topId = 0;
    if (*status) return;
    int cols[R_COUNT];
    if (!Cat__findColumns(*src, opt.columns, cols, status)) return;
    std::vector<int> wanted;
    for (int c : cols)
        if (c >= 0) wanted.push_back(c);
    // The source is given the indices of the columns any role uses.
    src->use(wanted);

    kestrelfieldType field{};
    FieldParseContext ctx;
    double pmYears = 0.0;
    if (!Cat__header(inst, *src, opt, fileName, uttime, &field.fieldData, &ctx, fracDay, &pmYears,
                     status))
        return;

    // Frees the field on every return from here on, whether a row failed or the conversion ran.
    struct Guard {
        kestrelfieldType *f;
        ~Guard() { kestrelfreeField(f); }
    } guard{&field};

    int16_t options = 0;
    std::unordered_map<std::string, long> names;
    std::vector<std::string> cells;
    std::string where, name, comment, typeWord, why;
    long row = 0;
    // Reports the row, the column and the first 60 characters of the value. It returns void, so
    // return bad(...) ends CatBuild.
    auto bad = [&](int role, const std::string &value, const std::string &reason) {
        Cat__fail(CONF__FIELD, status,
                  where + ", column \"" + src->columns[cols[role]] + "\": \"" + value.substr(0, 60) +
                      "\" " + reason);
    };
    // Roles with no column read as an empty cell, so an absent column behaves like empty cells.
    auto cell = [&](int role) -> const std::string & {
        static const std::string none;
        return cols[role] >= 0 ? cells[cols[role]] : none;
    };
    // next returns false at the end of the table or on a failure; a failure is caught after the
    // loop.
    while (src->next(&cells, &where, status)) {
        // Blanks around a value are no part of it (a quoted cell keeps them).
        for (int c : wanted) {
            // Only cells of used columns are trimmed, and only when an edge is blank or a tab.
            std::string &t = cells[c];
            if (!t.empty() && (t.front() == ' ' || t.back() == ' ' || t.front() == '\t' ||
                               t.back() == '\t'))
                t = Cat__trim(t);
        }
        // The row is counted before it is checked, so the row past CAT_MAX_ROWS is refused.
        if (++row > CAT_MAX_ROWS) {
            Cat__fail(CONF__FIELD, status,
                      "More rows than a configuration holds (" + std::to_string(CAT_MAX_ROWS) + ")");
            return;
        }
        FieldTargetValues v;
        // A name is one word: blanks inside it become '_'.
        name = Cat__trim(cell(R_NAME));
        if (name.empty()) return bad(R_NAME, name, "is no name: every target needs one");
        if (!Cat__printable(name)) return bad(R_NAME, name, "holds a control character");
        // "Alpha Cen" becomes "Alpha_Cen". Uniqueness is checked after this, so "A B" and "A_B"
        // collide.
        for (char &c : name)
            if (c == ' ' || c == '\t') c = '_';
        if (name.size() >= FIELD_TEXT_LEN)
            return bad(R_NAME, name, "is longer than 79 characters");
        // emplace keeps the first row number, which the duplicate's message names.
        auto seen = names.emplace(name, row);
        if (!seen.second)
            return bad(R_NAME, name,
                       "is also the name of row " + std::to_string(seen.first->second) +
                           ": names must be unique");
        if (cell(R_RA).empty()) return bad(R_RA, "", "is empty: every target needs a position");
        if (!Cat__ra(cell(R_RA), &v.ra, &why)) return bad(R_RA, cell(R_RA), why);
        if (cell(R_DEC).empty()) return bad(R_DEC, "", "is empty: every target needs a position");
        if (!Cat__dec(cell(R_DEC), &v.dec, &why)) return bad(R_DEC, cell(R_DEC), why);

        double pm[2] = {0.0, 0.0};
        for (int r : {R_PMRA, R_PMDEC}) {
            const std::string &t = cell(r);
            if (t.empty()) continue;
            double &p = pm[r == R_PMRA ? 0 : 1];
            if (!Cat__number(t, &p)) return bad(r, t, "is not a number");
            if (!std::isfinite(p) || std::fabs(p) > 1e5)
                return bad(r, t, "is not a proper motion (mas/yr, at most 100000)");
        }
        // With no proper motion the position is stored as read.
        if (pm[0] != 0.0 || pm[1] != 0.0) {
            // mas/yr (the RA one times cos Dec) over the years to the date.
            const double k = pmYears * M_PI / (180.0 * 3.6e6);
            const double c = std::cos(v.dec);
            v.dec += pm[1] * k;
            if (std::fabs(c) > 1e-9) v.ra += pm[0] * k / c;
            v.ra = std::fmod(v.ra, 2 * M_PI);
            if (v.ra < 0) v.ra += 2 * M_PI;
        }

        typeWord = Cat__trim(cell(R_TYPE));
        // An empty type means a program target, and the three long words map to their letters. Any
        // other word goes on to kestrelstoreTarget, which may refuse it with CONF__INVTTYPE.
        if (typeWord.empty()) typeWord = "P";
        std::string lower = typeWord;
        for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        if (lower == "program" || lower == "programme") typeWord = "P";
        else if (lower == "guide") typeWord = "F";
        else if (lower == "sky") typeWord = "S";

        // Priority, pid and magnitude are optional; the have flags tell kestrelstoreTarget which
        // were given.
        if (!cell(R_PRIORITY).empty()) {
            if (!Cat__short(cell(R_PRIORITY), &v.priority, &why))
                return bad(R_PRIORITY, cell(R_PRIORITY), why);
            v.havePriority = true;
        }
        if (!cell(R_PID).empty()) {
            if (!Cat__short(cell(R_PID), &v.pId, &why)) return bad(R_PID, cell(R_PID), why);
            v.havePid = true;
        }
        if (!cell(R_MAGNITUDE).empty()) {
            const std::string &t = cell(R_MAGNITUDE);
            if (!Cat__number(t, &v.magnitude)) return bad(R_MAGNITUDE, t, "is not a number");
            if (!std::isfinite(v.magnitude)) return bad(R_MAGNITUDE, t, "is not a finite number");
            // The limits are FIELD_MAG_BRIGHTEST and FIELD_MAG_FAINTEST, which the message gives
            // as -30 and 50.
            if (v.magnitude < FIELD_MAG_BRIGHTEST || v.magnitude > FIELD_MAG_FAINTEST)
                return bad(R_MAGNITUDE, t, "is out of range (-30 to 50)");
            v.haveMagnitude = true;
        }
        // Comments keep one line: any other character becomes a blank.
        comment = Cat__trim(cell(R_COMMENT));
        // A comment is cleaned rather than refused: control characters become blanks.
        for (char &c : comment)
            if (!isprint(static_cast<unsigned char>(c)) && !(static_cast<unsigned char>(c) & 0x80))
                c = ' ';
        // v holds pointers into name, typeWord and comment, which must not change until
        // kestrelstoreTarget returns.
        v.name = name.c_str();
        v.typeWord = typeWord.c_str();
        v.comment = comment.c_str();
        // When there is a type column, the location names it so that a type-word failure points at
        // that cell.
        std::string at = cols[R_TYPE] >= 0
                             ? where + ", column \"" + src->columns[cols[R_TYPE]] + "\""
                             : where;
        kestrelstoreTarget(inst, &ctx, &v, at.c_str(), &field, &options, status);
        if (*status) {
            // Other failures get the row added as a second report; a type-word failure already
            // carries the location.
            if (*status != CONF__INVTTYPE) WoeRep(0, status, "At the table's %s", where.c_str());
            return;
        }
    }
    // A failure while reading the table ends the build here.
    if (*status) return;
    wavelensType wlens;
    kestrelwlensInit(&wlens, status);
    // The built structure's identifier goes to *topId, and the guard then frees the field.
    kestrelconvertToCask("kestrel_field", &field, options, &wlens, topId, status);
}

// The format is judged by the file's content. A FITS table is opened by name; a CSV table is
// opened through CaskOpenRegularFile, so a directory, device or FIFO is refused.
void CatImport(GantryType inst, const char *file, const CatOptions &options, double uttime,
               int16_t *fracDay, CaskIdType *topId, StatusType *status)
{
    *topId = 0;
    if (*status) return;
    std::unique_ptr<CatSource> src;
    FILE *f = nullptr;
    if (CatFormatOf(file) == CAT_FORMAT_FITS) {
        src = CatOpenFits(file, status);
    } else {
        f = CaskOpenRegularFile(file);
        if (!f) {
            *status = CONF__FIELD;
            WoeRep(0, status, "Cannot open %s: not a readable file", file);
            return;
        }
        src = CatOpenCsv(f, status);
    }
    // The build runs only if the source opened without failure.
    if (!*status) CatBuild(inst, src.get(), options, file, uttime, fracDay, topId, status);
    // The source is destroyed before f is closed, since the CSV source was given f to read.
    src.reset();
    if (f) fclose(f);
}
