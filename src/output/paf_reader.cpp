// Reading a parameter (PAF) file back into a new configuration of the
// Egret instrument: the field, the unallocated targets (expert-mode "#!"
// blocks), the telescope guide stars and other guide objects, and the
// allocation of every fibre named in a reference-star or fibre block.
//
// Every failure is reported and gives status 1; the structure being built
// is then deleted, so a failed read leaves nothing behind.
#include "output.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "cask/safe_file.h"
#include "field/field.h"

namespace {

// Rebuilds a configuration structure from the text of a parameter file. Conf__pafLines splits the
// text into keyword lines and indexes them by keyword. Its typed look-ups turn values into
// numbers, whole numbers and radians, and report a missing or unreadable value as status 1.
// ConfReadPAFText counts the numbered blocks of each prefix and reads the field keywords. It then
// reads every block into a Conf__pafTarget, links the unallocated ones into lists for
// kestrelconvertToCask, and writes allocated blocks into the per-fibre "objects" arrays at their
// fibre index. The status is passed through every call, and on failure the half-built structure is
// deleted.
constexpr double HALF_PI = 1.5707963267948966;
// Upper bounds on the fibre groups and fibre combinations taken from the instrument; any beyond
// them are ignored.
constexpr unsigned MAX_GROUPS = 10;
constexpr unsigned MAX_COMBOS = 24;
// Every failure of this reader sets status 1. That value tells its own failures apart from those
// of the structure routines at the end of ConfReadPAFText.
constexpr StatusType PAF_FAILED = 1;

// Each pair gives the form used inside comments and the form used in PAF keyword names. A block's
// keywords such as B_V are turned back into comment text such as "(B-V=value)".
const char *const CommentKeywords[][2] = {
    {"BAND", "BAND"},   {"B-V", "B_V"}, {"V-R", "V_R"},           {"PM-RA", "PM_RA"},
    {"PM-DEC", "PM_DEC"}, {"SNR", "SNR"}, {"CATEGORY", "CATEGORY"}, {"DIAMETER", "DIAMETER"},
};

// Sets status 1 and reports the format with one string argument, the keyword or value that failed.
void Conf__fail(StatusType *status, const char *format, const std::string &text)
{
    *status = PAF_FAILED;
    WoeRep(0, status, format, text.c_str());
}

// The keyword lines of a file, with an index from keyword to lines so that
// a look-up does not scan the file.
class Conf__pafLines {
public:
    // Splits text into lines; keeps the keyword lines ("#!" lines too).
    void load(const char *text, size_t size, const char *fileName, StatusType *status);

    // The value of the first line holding 'keyword', searched from the line
    // after the last one found to the end and then from the start; null
    // when there is none.
    const char *find(const std::string &keyword)
    {
        auto it = index_.find(keyword);
        if (it == index_.end()) return nullptr;
        const std::vector<size_t> &at = it->second;
        // lower_bound needs each keyword's line numbers in ascending order, which holds because
        // load appends them as it goes.
        auto next = std::lower_bound(at.begin(), at.end(), current_);
        const size_t line = next != at.end() ? *next : at.front();
        current_ = line + 1;
        // The result points into the stored line, past its keyword and the blanks after it.
        return lines_[line].c_str() + values_[line];
    }
    // Unlike find, this does not move current_, so testing for optional keywords leaves the search
    // position alone.
    bool has(const std::string &keyword) const { return index_.count(keyword) != 0; }

    // Typed look-ups: nothing when the status is set; a missing keyword or
    // a value that does not read is reported and gives status 1.
    std::string text(const std::string &keyword, StatusType *status)
    {
        const char *v = value(keyword, status);
        if (!v) return "";
        // load removes a closing quote, so skipping the opening one leaves the bare text: a stored
        // "M31 becomes M31.
        return v[0] == '"' ? v + 1 : v;
    }
    double number(const std::string &keyword, StatusType *status);
    double ra(const std::string &keyword, StatusType *status);
    double dec(const std::string &keyword, StatusType *status);
    // A number that must be a whole one within [low, high].
    long whole(const std::string &keyword, long low, long high, StatusType *status);

private:
    // Every typed look-up passes through here. A set status skips the search, so a chain of reads
    // stops at the first failure without moving current_.
    const char *value(const std::string &keyword, StatusType *status)
    {
        if (*status) return nullptr;
        const char *v = find(keyword);
        if (!v) Conf__fail(status, "Unable to find keyword - %s", keyword);
        return v;
    }
    std::vector<std::string> lines_;
    std::vector<size_t> values_;  // where each line's value starts
    // Maps each keyword to the kept lines that hold it, in ascending order.
    std::unordered_map<std::string, std::vector<size_t>> index_;
    // The line after the last one found. It is shared by all keywords and only marks where the
    // next search starts.
    size_t current_ = 0;
};

void Conf__pafLines::load(const char *text, size_t size, const char *fileName,
                          StatusType *status)
{
    if (*status) return;
    size_t start = 0;
    // Lines are split at '\n' only and counted from 1 for the reports; a last line without a
    // newline is kept too.
    for (long number = 1; start < size; ++number) {
        const char *nl = static_cast<const char *>(memchr(text + start, '\n', size - start));
        const size_t end = nl ? static_cast<size_t>(nl - text) : size;
        std::string line(text + start, end - start);
        start = end + 1;
        // Longer lines are refused, not cut: a cut value would be read as
        // another value.
        if (line.size() > CONF_PAF_LINE_LEN) {
            *status = PAF_FAILED;
            WoeRep(0, status, "Line %ld of file %s is longer than %d characters", number,
                   fileName, static_cast<int>(CONF_PAF_LINE_LEN));
            return;
        }
        // A zero byte would end the C string that find hands out, so such a file is refused.
        if (line.find('\0') != std::string::npos) {
            *status = PAF_FAILED;
            WoeRep(0, status, "Line %ld of file %s holds a zero byte", number, fileName);
            return;
        }
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos) continue;
        // Blank lines and '#' comments are dropped. Only lines beginning with "#!" in the first
        // column are kept, and their "#!" is skipped when the keyword is taken.
        if (line[first] == '#' && line.compare(0, 2, "#!") != 0) continue;
        // One trailing ';' and then one closing '"' are removed, so INS.XOBJ1.NAME "M31"; keeps
        // the value "M31 with only its opening quote.
        if (!line.empty() && line.back() == ';') line.pop_back();
        if (!line.empty() && line.back() == '"') line.pop_back();
        const size_t from = line.compare(0, 2, "#!") == 0 ? 2 : 0;
        const size_t blank = line.find(' ', from);
        if (blank == std::string::npos) continue;  // no value: no look-up finds it
        // A keyword followed only by blanks gets an empty value at the end of the line.
        const size_t value = std::min(line.find_first_not_of(' ', blank), line.size());
        // These numbers index the kept lines, not the lines of the file.
        index_[line.substr(from, blank - from)].push_back(lines_.size());
        values_.push_back(value);
        lines_.push_back(std::move(line));
    }
}

double Conf__pafLines::number(const std::string &keyword, StatusType *status)
{
    const char *v = value(keyword, status);
    if (!v) return 0.0;
    char *end = nullptr;
    // strtod must take at least one character and give a finite value. Text after the number is
    // ignored, so "12.5abc" reads as 12.5.
    const double d = strtod(v, &end);
    if (end == v || !std::isfinite(d)) {
        Conf__fail(status, "Invalid number - %s", keyword + " " + v);
        return 0.0;
    }
    return d;
}

long Conf__pafLines::whole(const std::string &keyword, long low, long high, StatusType *status)
{
    const double d = number(keyword, status);
    if (*status) return 0;
    // The value must lie within range and have no fraction. Against the int16 range, 3.0 gives 3,
    // while 3.5 and 40000 are refused.
    if (d < static_cast<double>(low) || d > static_cast<double>(high) || d != std::trunc(d)) {
        char text[64];
        snprintf(text, sizeof text, " %g", d);
        Conf__fail(status, "Value out of range - %s", keyword + text);
        return 0;
    }
    return static_cast<long>(d);
}

// Reads 'width' decimal digits as a number; -1 when they are not digits.
int Conf__digits(const char *p, int width)
{
    // Example: "0723" with width 2 gives 7. Any non-digit, a sign included, gives -1.
    int n = 0;
    for (int i = 0; i < width; ++i) {
        if (p[i] < '0' || p[i] > '9') return -1;
        n = n * 10 + (p[i] - '0');
    }
    return n;
}

// Seconds of at most 'width' characters, finite and not negative.
bool Conf__seconds(const char *p, int width, double *sec)
{
    char field[8] = {};
    // At most width characters are copied into a zeroed buffer, so strtod cannot read past the
    // field. The first character must be a digit, which rules out signs and blanks.
    memcpy(field, p, strnlen(p, static_cast<size_t>(width)));
    char *end = nullptr;
    *sec = strtod(field, &end);
    return end != field && std::isfinite(*sec) && field[0] >= '0' && field[0] <= '9';
}

double Conf__pafLines::ra(const std::string &keyword, StatusType *status)
{
    const char *v = value(keyword, status);
    if (!v) return 0.0;
    double sec = 0.0, rad = 0.0;
    // j starts at 1, so a value that fails any test below is reported without calling slaDtf2r.
    int j = 1;
    // RA has the form HHMMSS.sss: "123456.78" gives 12h 34m 56.78s. At least four characters are
    // needed for the hours and minutes, and seconds take at most five.
    const int h = strlen(v) >= 4 ? Conf__digits(v, 2) : -1;
    const int m = h >= 0 ? Conf__digits(v + 2, 2) : -1;
    if (h >= 0 && h <= 23 && m >= 0 && Conf__seconds(v + 4, 5, &sec))
        slaDtf2r(h, m, sec, &rad, &j);
    if (j != 0) {
        Conf__fail(status, "Invalid Right Ascension - %s", v);
        return 0.0;
    }
    return rad;
}

double Conf__pafLines::dec(const std::string &keyword, StatusType *status)
{
    const char *v = value(keyword, status);
    if (!v) return 0.0;
    const char *p = v;
    // The sign is removed before the digits are read, so slaDaf2r sees only the magnitude:
    // "-452030.5" gives -(45° 20' 30.5"). Seconds take at most four characters.
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    double sec = 0.0, rad = 0.0;
    int j = 1;
    const int d = strlen(p) >= 4 ? Conf__digits(p, 2) : -1;
    const int m = d >= 0 ? Conf__digits(p + 2, 2) : -1;
    if (d >= 0 && d <= 90 && m >= 0 && Conf__seconds(p + 4, 4, &sec))
        slaDaf2r(d, m, sec, &rad, &j);
    // Degrees up to 90 pass the digit test, but the angle must not exceed π/2, so "903000" is
    // refused.
    if (j != 0 || rad > HALF_PI) {
        Conf__fail(status, "Invalid Declination - %s", v);
        return 0.0;
    }
    return negative ? -rad : rad;
}

// One target block as read.
struct Conf__pafTarget {
    // Filled as a list node; its next pointer is set later by Conf__link.
    objectType record = {};
    long fibre = -1;       // from 1, in allocated blocks
    double theta = 0.0;    // fibre angle, radians (reference fibres)
};

// Example: ("INS.XOBJ", 3, "RA") gives "INS.XOBJ3.RA".
std::string Conf__key(const char *prefix, int n, const char *item)
{
    return prefix + std::to_string(n) + "." + item;
}

// PAF_GetObjectData: block n of 'prefix'.  nFibres > 0 for allocated
// blocks: their FIBRE must name one of the instrument's fibres.
void Conf__readTarget(Conf__pafLines &file, GantryType inst, const char *prefix, int n,
                      long nFibres, Conf__pafTarget *t, StatusType *status)
{
    objectType &r = t->record;
    // wlenIndex stays -1: the wavelength index produced by the type encoding below is not stored.
    r.wlenIndex = -1;
    // Every read tests the status first, so after a missing keyword the rest return defaults and
    // only the first failure is reported.
    const std::string name = file.text(Conf__key(prefix, n, "NAME"), status);
    r.ra = file.ra(Conf__key(prefix, n, "RA"), status);
    r.dec = file.dec(Conf__key(prefix, n, "DEC"), status);
    const std::string type = file.text(Conf__key(prefix, n, "TYPE"), status);
    // PRIOR and PRGID must be whole numbers within the int16 range before the cast.
    r.priority = static_cast<int16_t>(
        file.whole(Conf__key(prefix, n, "PRIOR"), INT16_MIN, INT16_MAX, status));
    r.magnitude = file.number(Conf__key(prefix, n, "MAG"), status);
    r.pId = static_cast<int16_t>(
        file.whole(Conf__key(prefix, n, "PRGID"), INT16_MIN, INT16_MAX, status));
    std::string comment = file.text(Conf__key(prefix, n, "COMMENT"), status);
    if (nFibres > 0) {
        const std::string key = Conf__key(prefix, n, "FIBRE");
        const double f = file.number(key, status);
        // FIBRE must be a whole number from 1 to the number of park positions; fibre stays -1 when
        // any read failed.
        if (!*status && (f < 1 || f > static_cast<double>(nFibres) || f != std::trunc(f))) {
            *status = PAF_FAILED;
            WoeRep(0, status, "Fibre %g of %s is not one of the instrument's fibres (1 to %ld)",
                   f, key.c_str(), nFibres);
        }
        t->fibre = *status ? -1 : static_cast<long>(f);
        const std::string angle = Conf__key(prefix, n, "SKYANGLE");
        // SKYANGLE is optional. The stored angle is SKYANGLE less π/2, so a SKYANGLE of π gives
        // π/2.
        if (file.has(angle)) t->theta = file.number(angle, status) - HALF_PI;
    }
    if (*status) return;
    int16_t wlen = -1;
    // The type text must encode for the instrument; it sets the record's type code and
    // spectrograph.
    if (!GantryEncodeTargetType(inst, type.c_str(), &r.type, &r.spectrograph, &wlen)) {
        Conf__fail(status, "Unknown target type - %s", type);
        return;
    }
    std::string rebuilt;
    // Keywords present in the block are joined in table order and placed before the file's
    // comment: B_V 0.6 with COMMENT "x" gives "(B-V=0.6) x".
    for (const auto &k : CommentKeywords) {
        const std::string key = Conf__key(prefix, n, k[1]);
        if (!file.has(key)) continue;
        const std::string value = file.text(key, status);
        if (!rebuilt.empty()) rebuilt += ' ';
        rebuilt += std::string("(") + k[0] + "=" + value + ")";
    }
    if (!rebuilt.empty()) comment = comment.empty() ? rebuilt : rebuilt + " " + comment;
    // snprintf cuts names and comments that are longer than the record's fields.
    snprintf(r.name, sizeof r.name, "%s", name.c_str());
    snprintf(r.comment, sizeof r.comment, "%s", comment.c_str());
}

// The number of blocks "prefix n .NAME", n = 1, 2, ...
int Conf__countBlocks(const Conf__pafLines &file, const char *prefix, StatusType *status)
{
    int n = 0;
    // Counting runs from 1 up to the first missing NAME, so a gap ends it: with blocks 1, 2 and 4
    // the count is 2.
    while (!*status && file.has(Conf__key(prefix, n + 1, "NAME"))) {
        // Once the count passes FIELD_MAX_COUNT the status is set and the loop stops.
        if (++n > FIELD_MAX_COUNT) {
            *status = PAF_FAILED;
            WoeRep(0, status, "More than %d %s blocks", static_cast<int>(FIELD_MAX_COUNT), prefix);
        }
    }
    return n;
}

// Reads 'count' blocks of 'prefix' and appends them to 'targets'.
void Conf__readBlocks(Conf__pafLines &file, GantryType inst, const char *prefix, int count,
                      long nFibres, std::vector<Conf__pafTarget> *targets, StatusType *status)
{
    for (int n = 1; n <= count && !*status; ++n) {
        Conf__pafTarget t;
        Conf__readTarget(file, inst, prefix, n, nFibres, &t, status);
        // A block is appended even when its read failed; the caller tests the status before using
        // the vector.
        targets->push_back(t);
    }
}

// Links the records of 'targets' as a list.
objectType *Conf__link(std::vector<Conf__pafTarget> &targets)
{
    objectType *head = nullptr;
    // The list is built from the back so it keeps vector order. The nodes live inside the vector,
    // so the vector must not grow or be destroyed while the list is in use.
    for (auto t = targets.rbegin(); t != targets.rend(); ++t) {
        t->record.next = head;
        head = &t->record;
    }
    return head;
}

// Step 4 of reading: label and mode from "label.mode.time".
void Conf__splitName(GantryType inst, const std::string &name, char label[FIELD_TEXT_LEN],
                     int *mode)
{
    *mode = -1;
    // The last two dots split the name, so a label may itself hold dots: "NGC.1.AB.1200" gives the
    // label "NGC.1" and the mode text "AB".
    const size_t last = name.rfind('.');
    const size_t second = last == std::string::npos || last == 0 ? std::string::npos
                                                                 : name.rfind('.', last - 1);
    // Without two dots, or when the only dot comes first, the whole name becomes the label and
    // mode stays -1.
    if (second == std::string::npos) {
        snprintf(label, FIELD_TEXT_LEN, "%s", name.c_str());
        return;
    }
    snprintf(label, FIELD_TEXT_LEN, "%s", name.substr(0, second).c_str());
    const std::string text = name.substr(second + 1, last - second - 1);
    if (text.empty()) return;
    unsigned combos = 0;
    const char *names[MAX_COMBOS] = {}, *modes[MAX_COMBOS] = {};
    GantryFibreCombos(inst, MAX_COMBOS, &combos, names, modes);
    // The mode text must be a prefix of a combination's mode string: "AB" matches "ABC". The first
    // such combination wins, and an empty mode text returned earlier.
    for (unsigned c = 0; c < combos && c < MAX_COMBOS; ++c)
        if (modes[c] && strncmp(text.c_str(), modes[c], text.size()) == 0) {
            *mode = static_cast<int>(c);
            return;
        }
}

// A telescope guide star on a reference fibre is listed both among the
// potential guide stars and as allocated: its list entry is marked
// allocated, as in a configuration that keeps its allocated targets in the
// lists, so that the cross-references find it taken.  The "allocated" item
// is made only when some entry is.
void Conf__markAllocated(CaskIdType top, const char *listName,
                         const std::vector<Conf__pafTarget> &list,
                         const std::vector<Conf__pafTarget> &allocated, StatusType *status)
{
    if (*status) return;
    // flags[i] is 1 when entry i's name equals the name of any allocated block; the match is by
    // name alone.
    std::vector<char> flags(list.size(), 0);
    bool any = false;
    for (size_t i = 0; i < list.size(); ++i)
        for (const Conf__pafTarget &a : allocated)
            if (strcmp(a.record.name, list[i].record.name) == 0) {
                flags[i] = 1;
                any = true;
                break;
            }
    // With no match, the list gets no "allocated" item at all.
    if (!any) return;
    ConfIdHolder listId, item;
    ConfFindStruct(top, listName, &listId, status);
    const uint32_t n = static_cast<uint32_t>(flags.size());
    // A one-dimensional char array of n elements, written whole from element 0.
    CaskNew(listId.get(), "allocated", 0, nullptr, CASK_CHAR, 1, &n, item.out(), status);
    CaskPut(item.get(), n, 0, flags.data(), status);
}

}  // namespace

void ConfReadPAFText(const char *text, size_t size, const char *fileName, GantryType inst,
                     CaskIdType pivots, ConfPafResult *result, StatusType *status)
{
    *result = ConfPafResult();
    if (*status) return;
    Conf__pafLines file;
    // A load failure stops the read at the status test below. The fibre count is the length of the
    // plate's xPark list.
    file.load(text, size, fileName, status);
    ConfSpan<int32_t> xPark;
    ConfBindArray(pivots, "xPark", true, &xPark, status);
    if (*status) return;
    // nFibres is the upper bound for the FIBRE of every allocated block.
    const long nFibres = static_cast<long>(xPark.n);

    // The blocks and their kinds.
    kestrelfieldType field = {};
    fieldType &fd = field.fieldData;
    // Blocks are counted first, so the field's target counts are known before any block is read in
    // full.
    const int xobj = Conf__countBlocks(file, "INS.XOBJ", status);
    const int pgs = Conf__countBlocks(file, "TEL.PGS", status);
    const int xref = Conf__countBlocks(file, "INS.XREF", status);
    const int refs = Conf__countBlocks(file, "INS.REF", status);
    for (int n = 1; n <= xobj && !*status; ++n) {
        const std::string type = file.text(Conf__key("INS.XOBJ", n, "TYPE"), status);
        // INS.XOBJ blocks count as unallocated sky or as objects by the first character of their
        // type. An empty type gives its terminating NUL here.
        ++(GantryIsTargetSky(inst, type[0]) ? fd.unallocSky : fd.unallocObj);
    }
    unsigned groups = 0;
    const char *names[MAX_GROUPS] = {}, *abbrs[MAX_GROUPS] = {};
    GantryPAFTypes(inst, MAX_GROUPS, &groups, names, abbrs);
    // Only up to MAX_GROUPS groups are used. Each group's blocks take the prefix INS., then the
    // first letter of its abbreviation, then FIB: an abbreviation starting with 'A' gives
    // INS.AFIB.
    groups = std::min(groups, MAX_GROUPS);
    std::vector<std::string> groupPrefix(groups);
    std::vector<int> groupCount(groups, 0);
    int16_t allocSky = 0, allocObj = 0;
    for (unsigned g = 0; g < groups && !*status; ++g) {
        groupPrefix[g] = std::string("INS.") + abbrs[g][0] + "FIB";
        groupCount[g] = Conf__countBlocks(file, groupPrefix[g].c_str(), status);
        for (int n = 1; n <= groupCount[g] && !*status; ++n) {
            const std::string type = file.text(Conf__key(groupPrefix[g].c_str(), n, "TYPE"), status);
            // Allocated blocks whose type begins with 'S' count as sky; all others count as
            // objects.
            ++(type[0] == 'S' ? allocSky : allocObj);
        }
    }
    // Both the potential guide stars and the other guide objects count as unallocated guides.
    fd.unallocGui = static_cast<int16_t>(pgs + xref);

    // The field.
    fd.cenRa = file.ra("TEL.TARG.RA", status);
    fd.cenDec = file.dec("TEL.TARG.DEC", status);
    const std::string pafName = file.text("PAF.NAME", status);
    fd.configMjd = file.number("INS.TARG.MJD", status);
    fd.appEpoch = file.number("INS.TARG.APPEPOCH", status);
    fd.appRa = file.ra("INS.TARG.APPRA", status);
    fd.appDec = file.dec("INS.TARG.APPDEC", status);
    // The field keywords are required, and a missing one ends the read here.
    if (*status) return;
    Conf__splitName(inst, pafName, fd.label, &result->mode);
    // The program id and mode are fixed values, not read from the file.
    snprintf(fd.progId, sizeof fd.progId, " ");
    snprintf(fd.mode, sizeof fd.mode, "NORMAL");

    // The telescope guide star, when one was selected.
    bool guideSelected = false;
    double guideRa = 0.0, guideDec = 0.0;
    // TEL.GS.PPOS marks a selected guide star; its position is kept so it can be found among the
    // TEL.PGS blocks below.
    if (file.has("TEL.GS.PPOS")) {
        guideSelected = true;
        // The result's field cuts the probe position to three characters.
        snprintf(result->guidePosition, sizeof result->guidePosition, "%s",
                 file.text("TEL.GS.PPOS", status).c_str());
        guideRa = file.ra("TEL.GS.RA", status);
        guideDec = file.dec("TEL.GS.DEC", status);
    }

    // The lantern keywords are read only when INS.LNTN.USED begins with 'T'.
    if (file.has("INS.LNTN.USED") && file.text("INS.LNTN.USED", status)[0] == 'T') {
        result->lanternInUse = 1;
        snprintf(result->lanternScale, sizeof result->lanternScale, "%s",
                 file.text("INS.LNTN.SCALE", status).c_str());
        result->lanternAngle = file.number("INS.LNTN.ANGLE", status);
    }

    // The targets.
    std::vector<Conf__pafTarget> others, guides, allocated;
    Conf__readBlocks(file, inst, "INS.XOBJ", xobj, 0, &others, status);
    // Order matters: guides holds the TEL.PGS blocks first, so indexes below pgs in the search
    // that follows refer to them.
    Conf__readBlocks(file, inst, "TEL.PGS", pgs, 0, &guides, status);
    Conf__readBlocks(file, inst, "INS.XREF", xref, 0, &guides, status);
    Conf__readBlocks(file, inst, "INS.REF", refs, nFibres, &allocated, status);
    for (unsigned g = 0; g < groups; ++g)
        Conf__readBlocks(file, inst, groupPrefix[g].c_str(), groupCount[g], nFibres, &allocated,
                         status);
    if (*status) return;
    // The selected star is the first TEL.PGS block whose RA and Dec equal, as read, those of
    // TEL.GS; guideIndex stays 0 when none does.
    if (guideSelected)
        for (int n = 0; n < pgs; ++n)
            if (guides[n].record.ra == guideRa && guides[n].record.dec == guideDec) {
                result->guideIndex = n + 1;
                break;
            }

    // The lists point into the vectors, which stay unchanged until the conversion has run.
    field.unallocObject = Conf__link(others);
    field.unallocGuide = Conf__link(guides);
    const int16_t options =
        FIELD_OPT_PRIORITY | FIELD_OPT_MAGNITUDE | FIELD_OPT_PID | FIELD_OPT_TARGETS;
    ConfIdHolder top;
    kestrelconvertToCask("Osprey_field", &field, options, nullptr, top.out(), status);
    {
        ConfIdHolder fdId;
        ConfFindStruct(top.get(), "fieldData", &fdId, status);
        ArgPuts(fdId.get(), "allocSky", allocSky, status);
        // The allocation counts are stored after conversion; allocGui is the number of INS.REF
        // blocks.
        ArgPuts(fdId.get(), "allocGui", static_cast<int16_t>(refs), status);
        ArgPuts(fdId.get(), "allocObj", allocObj, status);
    }
    // This must follow the conversion, which creates the lists that receive the flags.
    Conf__markAllocated(top.get(), "unallocObject", others, allocated, status);
    Conf__markAllocated(top.get(), "unallocGuide", guides, allocated, status);
    // "objects" is built from the pivots with the instrument's unallocated type; the loop below
    // then fills the fibres named by allocated blocks.
    ConfMakeObjects(top.get(), pivots, GantryUnallocatedType(inst), status);
    ConfIdHolder objectsId;
    ConfListView objects;
    ConfFindStruct(top.get(), "objects", &objectsId, status);
    ConfBindList(objectsId.get(), "objects", &objects, status);
    for (const Conf__pafTarget &t : allocated) {
        if (*status) break;
        // Fibre n fills entry n - 1, so a later block for the same fibre overwrites an earlier
        // one.
        const size_t i = static_cast<size_t>(t.fibre - 1);
        if (i >= objects.n) {  // the plate has fewer pivots than its park list
            *status = PAF_FAILED;
            WoeRep(0, status, "Fibre %ld is not one of the instrument's fibres", t.fibre);
            break;
        }
        const objectType &r = t.record;
        objects.name.put(i, r.name);
        objects.comment.put(i, r.comment);
        objects.ra[i] = r.ra;
        objects.dec[i] = r.dec;
        // x and y are set to 0, and so are the four derivative arrays when they are present.
        objects.x[i] = objects.y[i] = 0;
        objects.type[i] = r.type;
        // Optional arrays are written only when they are bound.
        if (objects.spectrograph) objects.spectrograph[i] = r.spectrograph;
        if (objects.priority) objects.priority[i] = r.priority;
        if (objects.magnitude) objects.magnitude[i] = r.magnitude;
        if (objects.pId) objects.pId[i] = r.pId;
        if (objects.theta) objects.theta[i] = t.theta;
        for (const ConfSpan<double> *d : {&objects.dhdx, &objects.dddx, &objects.dhdy, &objects.dddy})
            if (*d) (*d)[i] = 0.0;
    }
    // The objects handle is let go before top is either deleted or handed over.
    objectsId.reset();
    if (*status) {
        if (top.get()) {
            // A separate status lets the delete run despite the failure and keeps its outcome out
            // of the report.
            StatusType ignore = 0;
            CaskDelete(top.get(), &ignore);
        }
        if (*status != PAF_FAILED) {
            // Reports of the structure's routines stay; the read failed.
            *status = PAF_FAILED;
            WoeRep(0, status, "Cannot build the configuration of file %s", fileName);
        }
        return;
    }
    // Only a complete read hands the structure over; on every failure result->top stays at its
    // reset value of 0.
    result->top = top.release();
}

void ConfReadPAF(const char *fileName, GantryType inst, CaskIdType pivots, ConfPafResult *result,
                 StatusType *status)
{
    *result = ConfPafResult();
    if (*status) return;
    FILE *f = CaskOpenRegularFile(fileName);
    if (!f) {
        *status = PAF_FAILED;
        WoeRep(0, status, "Cannot open file %s", fileName);
        return;
    }
    std::string text;
    char buffer[8192];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
    const bool failed = ferror(f) != 0;
    fclose(f);
    // A read error gets the same report as a failed open.
    if (failed) {
        *status = PAF_FAILED;
        WoeRep(0, status, "Cannot open file %s", fileName);
        return;
    }
    ConfReadPAFText(text.data(), text.size(), fileName, inst, pivots, result, status);
}
