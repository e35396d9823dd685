// Parameter (PAF) files for the observing system of the Egret instrument:
// the field, the telescope and instrument set-up, the telescope guide star,
// the reference stars on the guide fibres and every allocated fibre.
//
// Syntax: keyword, blanks, value and ";" per line; texts in double quotes;
// "#" lines are comments, except "#!" lines, which the observing system
// ignores and our reader takes (informative values, expert-mode lists).
// RA is written hhmmss.ss and Dec [-]ddmmss.s, both truncated.
#include "output.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "field/field.h"

namespace {

constexpr double HALF_PI = 1.5707963267948966;
constexpr unsigned MAX_GROUPS = 10;  // fibre-type groups named in the file
constexpr unsigned MAX_CODES = 32;   // fibre types of one group

// Bits of a target block's flags.
enum { PAF_NO_PRIORITY = 1 };

// A position as written: "hhmmss.ss" and "[-]ddmmss.s".
struct Conf__pafPosition {
    char ra[64];
    char dec[64];
};

void Conf__pafFormat(double ra, double dec, Conf__pafPosition *p, StatusType *status)
{
    // ConfRaFields and ConfDecFields split the angles into hours or degrees, minutes, seconds and
    // a fourth fraction field; the sign of the declination comes back separately in sign, so d
    // holds only magnitudes.
    int r[4] = {}, d[4] = {};
    char sign = '+';
    ConfRaFields(ra, r, status);  // 24h after rounding is 0h
    ConfDecFields(dec, &sign, d, status);
    if (*status) return;
    const int tenths = d[3] / 10;
    // A declination that reads as zero carries no sign: "-000000.0" would
    // read back as +0 and be written without it the next time.
    const bool negative = sign == '-' && (d[0] || d[1] || d[2] || tenths);
    // The fourth field is divided by 10 and the remainder dropped, so the fraction is cut to one
    // fewer digit instead of rounded, giving the truncated RA and Dec that the file format asks
    // for.
    snprintf(p->ra, sizeof p->ra, "%2.2d%2.2d%2.2d.%2.2d", r[0], r[1], r[2], r[3] / 10);
    snprintf(p->dec, sizeof p->dec, "%s%2.2d%2.2d%2.2d.%1.1d", negative ? "-" : "", d[0], d[1],
             d[2], tenths);
}

// The time as "YYYY-MM-DDThh:mm:ss" (UTC).
std::string Conf__pafTime(time_t t)
{
    struct tm u = {};
    // If gmtime_r cannot convert the time, the epoch text is written in its place, so callers
    // always get a string of the same length and layout.
    if (!gmtime_r(&t, &u)) return "1970-01-01T00:00:00";
    char text[64];
    snprintf(text, sizeof text, "%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d", u.tm_year + 1900,
             u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec);
    return text;
}

// A text of the file: one line, so that no value can open a keyword line
// of its own.
bool Conf__oneLine(std::string_view text, long entry, StatusType *status)
{
    // When the status is already bad this returns false without reporting, so a chain of these
    // checks stops at the first failure.
    if (*status) return false;
    if (text.find_first_of("\r\n") == std::string_view::npos) return true;
    *status = CONF__FIELD;
    WoeRep(0, status, "Target %ld: a name or comment of several lines cannot be written", entry);
    return false;
}

// The writer's state: the setup, the file and the instrument's codes.
struct Conf__pafWriter {
    // Held by reference, so the setup must outlive the writer.
    const ConfPafSetup &setup;
    FILE *out;
    GantryType inst;
    // The target type code meaning "no target"; an objects entry with this type has an unallocated
    // fibre.
    char unallocated;

    // One target block (entry i of ids) with the prefix of every line.
    void target(long i, const ConfTargetIds &ids, const char *prefix, long fibre, int flags,
                StatusType *status) const;
    // The fibre type (from 0) of fibre i (from 0).
    int fibreType(long i, StatusType *status) const
    {
        unsigned spec = 0;
        const char *name = nullptr;
        // Gantry numbers fibres from 1, hence i + 1; only the spectrograph or type number is kept
        // and the name is ignored.
        GantryConWhichSpec(inst, setup.constants, setup.plate, static_cast<unsigned>(i + 1),
                           &spec, &name, status);
        return static_cast<int>(spec);
    }
};

void Conf__pafWriter::target(long i, const ConfTargetIds &ids, const char *prefix, long fibre,
                             int flags, StatusType *status) const
{
    if (*status) return;
    const uint64_t k = static_cast<uint64_t>(i);
    // Every parallel array must reach entry i, and the spectrograph array only when it is present;
    // a short array sets CASK__INDEXERR before anything of this block is written.
    if (i < 0 || k >= ids.n || k >= ids.dec.n || k >= ids.name.n || k >= ids.type.n ||
        k >= ids.priority.n || k >= ids.magnitude.n || k >= ids.pId.n || k >= ids.comment.n ||
        (ids.spectrograph && k >= ids.spectrograph.n)) {
        *status = CASK__INDEXERR;
        WoeRep(0, status, "Error getting array items of entry %ld", i + 1);
        return;
    }
    Conf__pafPosition p;
    Conf__pafFormat(ids.ra[i], ids.dec[i], &p, status);
    const std::string name(ids.name.at(i)), comment(ids.comment.at(i));
    // A name or comment containing a line break is refused with CONF__FIELD, so no output line can
    // be split into a new keyword.
    if (!Conf__oneLine(name, i + 1, status) || !Conf__oneLine(comment, i + 1, status)) return;
    char string[GANTRY_TYPE_STRING_SIZE] = "", text[GANTRY_TYPE_TEXT_SIZE] = "";
    const char spect = ids.spectrograph ? ids.spectrograph[i] : 0;
    GantryDecodeTargetType(inst, ids.type[i], spect, 1, -1, string, sizeof string, text,
                           sizeof text);
    fprintf(out, "%sNAME            \"%s\";\n", prefix, name.c_str());
    fprintf(out, "%sRA              %s;\n", prefix, p.ra);
    fprintf(out, "%sDEC             %s;\n", prefix, p.dec);
    fprintf(out, "%sTYPE            \"%s\";\n", prefix, string);
    // PAF_NO_PRIORITY drops the PRIOR line; the selected telescope guide star block uses it.
    if (!(flags & PAF_NO_PRIORITY)) fprintf(out, "%sPRIOR           %d;\n", prefix, ids.priority[i]);
    fprintf(out, "%sMAG             %f;\n", prefix, ids.magnitude[i]);
    fprintf(out, "%sPRGID           %d;\n", prefix, ids.pId[i]);
    // A negative fibre, as passed for guide and unallocated targets, leaves out the FIBRE line.
    if (fibre >= 0) fprintf(out, "%sFIBRE           %ld;\n", prefix, fibre);
    char keyword[CONF_KEYWORD_LEN], value[CONF_KEYVALUE_LEN];
    const char *rest = comment.c_str(), *next = rest;
    // ConfParseComment takes keyword/value pairs from the front of the comment one at a time and
    // sets next past each pair; rest ends at the first text it cannot parse, which becomes the
    // plain comment. Empty values and a bare pair of quotes are not written.
    while (ConfParseComment(rest, keyword, value, &next)) {
        if (value[0] && strcmp(value, "\"\"") != 0)
            fprintf(out, "%s%s        %s;\n", prefix, keyword, value);
        rest = next;
    }
    // The separators between the keyword values and the plain comment are
    // not part of it: kept, each write and read would add one.
    if (rest != comment.c_str()) rest += strspn(rest, " ,;");
    fprintf(out, "%sCOMMENT         \"%s\";\n", prefix, rest);
}

struct Conf__list {
    ConfIdHolder id;
    ConfTargetIds ids;
    // True when entry i is still free.  A configuration that is not
    // compressed keeps its allocated targets in the lists, marked in
    // "allocated": they are on a fibre, not unallocated.
    bool free(uint32_t i) const
    {
        // With no allocated array every entry is free; entries past the end of that array count as
        // free too.
        return !ids.allocated || i >= ids.allocated.n || !ids.allocated[i];
    }
};

void Conf__findList(CaskIdType top, const char *name, Conf__list *list, StatusType *status)
{
    ConfFindStruct(top, name, &list->id, status);
    ConfGetIds(list->id.get(), &list->ids, status);
}

// The instrument status file's stamp, or 0 when the plate has none.
time_t Conf__statusStamp(CaskIdType details)
{
    // A missing details structure or item, or a failed read below, all give 0, which Conf__pafTime
    // writes as the epoch time.
    if (!details || !ConfHasItem(details, "UPDATE_TIME")) return 0;
    int32_t stamp = 0;
    // A local status is used and annulled on failure, so a bad stamp never sets the caller's
    // status.
    StatusType s = 0;
    WoeLevel level;
    ArgGeti(details, "UPDATE_TIME", &stamp, &s);
    if (s) {
        WoeAnnul(&s);
        return 0;
    }
    return static_cast<time_t>(stamp);
}

}  // namespace

void ConfPafFieldName(const char *label, char *name, size_t size)
{
    // The name is truncated to size - 1 characters and every character outside 0-9, a-z and A-Z
    // becomes "_"; for example "NGC 253/a" becomes "NGC_253_a". An empty label gives an empty
    // name.
    if (!size) return;
    size_t n = 0;
    for (; label[n] && n + 1 < size; ++n) {
        const unsigned char c = static_cast<unsigned char>(label[n]);
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        name[n] = alnum ? static_cast<char>(c) : '_';
    }
    name[n] = '\0';
}

std::string ConfPafModeField(const char *mode, int index)
{
    const char *p = mode;
    // Skips index slashes; for mode "A/B/C" index 1 gives "B", index 0 gives "A", and index 3 runs
    // out of slashes and gives "".
    for (int f = 0; f < index; ++f) {
        p = strchr(p, '/');
        if (!p) return "";
        ++p;
    }
    // strcspn stops at the next slash or the end, so the last field needs no trailing slash.
    return std::string(p, strcspn(p, "/"));
}

void ConfWritePAF(CaskIdType top, const ConfPafSetup &setup, const ConfPafRequest &request,
                  FILE *out, StatusType *status)
{
    if (*status) return;
    GantryType inst = setup.inst;
    // The writer is const; the unallocated type code is looked up once here and compared against
    // every objects entry below.
    const Conf__pafWriter w{setup, out, inst, GantryUnallocatedType(inst)};

    ConfIdHolder fd;
    ConfFindStruct(top, "fieldData", &fd, status);
    char label[FIELD_TEXT_LEN] = "";
    double appRa = 0, appDec = 0, appEpoch = 0, mjd = 0, cenRa = 0, cenDec = 0;
    int16_t unallocObj = 0, unallocSky = 0;
    ArgGetString(fd.get(), "label", sizeof label, label, status);
    ArgGets(fd.get(), "unallocObj", &unallocObj, status);
    ArgGets(fd.get(), "unallocSky", &unallocSky, status);
    ArgGetd(fd.get(), "appRa", &appRa, status);
    ArgGetd(fd.get(), "appDec", &appDec, status);
    ArgGetd(fd.get(), "appEpoch", &appEpoch, status);
    ArgGetd(fd.get(), "configMjd", &mjd, status);
    ArgGetd(fd.get(), "cenRa", &cenRa, status);
    ArgGetd(fd.get(), "cenDec", &cenDec, status);
    Conf__pafPosition centre, apparent;
    Conf__pafFormat(cenRa, cenDec, &centre, status);
    Conf__pafFormat(appRa, appDec, &apparent, status);
    // Any failure reading the field data returns before a single line is written.
    if (*status) return;

    char field[FIELD_TEXT_LEN];
    ConfPafFieldName(label, field, sizeof field);
    const std::string created = Conf__pafTime(setup.fileTime);
    // created has the form YYYY-MM-DDThh:mm:ss, so offsets 11, 14 and 17 pick hours, minutes and
    // seconds; a file made at 21:05:09 gets the tag "210509".
    const std::string tag = created.substr(11, 2) + created.substr(14, 2) + created.substr(17, 2);
    const std::string fileMode = ConfPafModeField(request.mode, 0);

    fputs("#\n# This file has been generated by the Plover program.\n#\n"
          "# Do NOT attempt to edit it by hand.\n"
          "# Modified files will almost certainly be rejected\n# by the observing system.\n\n",
          out);
    fputs("# PAF Header;\nPAF.HDR.START;\nPAF.TYPE          \"Paramfile\";\n", out);
    // ID and NAME share the form field.mode.tag, built from the cleaned label, the first mode
    // field and the creation time.
    fprintf(out, "PAF.ID            \"%s.%s.%s\";\n", field, fileMode.c_str(), tag.c_str());
    fprintf(out, "PAF.NAME          \"%s.%s.%s\";\n", field, fileMode.c_str(), tag.c_str());
    fprintf(out,
            "PAF.DESC          \"Output from Plover\";\nPAF.CRTE.NAME     \"Plover\";\n"
            "PAF.CRTE.DAYTIM   \"%s\";\n",
            created.c_str());
    fputs("PAF.LCHG.NAME     \"\";\nPAF.LCHG.DAYTIM   \"\";\nPAF.CHCK.NAME     \"\";\n"
          "PAF.CHCK.DAYTIM   \"\";\nPAF.CHCK.CHECKSUM \"\";\nPAF.HDR.END;\n\n",
          out);
    fputs("TPL.FILE.DIRNAME  \"$INS_ROOT/SYSTEM/MISC\";\n\n", out);
    // %.32s writes at most 32 characters of the version.
    fprintf(out, "#Primary Keywords\nINS.EQUINOX       2000.0;\nINS.OSS.VER       \"%.32s\";\n",
            setup.version);
    if (setup.lanternInUse)
        fprintf(out, "INS.LNTN.USED     T;\nINS.LNTN.ANGLE    %f;\nINS.LNTN.SCALE    \"%s\";\n",
                setup.lanternAngle, setup.lanternScale);
    else
        fputs("INS.LNTN.USED     F;\n", out);
    fputc('\n', out);

    fprintf(out, "#Telescope Category\nTEL.TARG.NAME     \"%s\";\n", field);
    fprintf(out, "TEL.TARG.RA       %s;\nTEL.TARG.DEC      %s;\n", centre.ra, centre.dec);
    fprintf(out, "INS.TARG.RA       %s;\nINS.TARG.DEC      %s;\n", centre.ra, centre.dec);
    fprintf(out, "#!INS.TARG.APPRA  %s;\n#!INS.TARG.APPDEC %s;\n", apparent.ra, apparent.dec);
    fprintf(out, "#!INS.TARG.MJD    %f;\n#!INS.TARG.APPEPOCH  %f;\n", mjd, appEpoch);
    fprintf(out, "\n#Instrument status file time stamp\nINS.STAT.SFSTAMP  \"%s\";\n",
            Conf__pafTime(Conf__statusStamp(setup.plateDetails)).c_str());
    fprintf(out, "INS.MODE          \"%s\";\n", ConfPafModeField(request.mode, 1).c_str());
    const std::string okapi = ConfPafModeField(request.mode, 2);
    const std::string quill = ConfPafModeField(request.mode, 3);
    // An empty mode field or one starting with "-" leaves out the matching keyword; "/3" sits
    // after "/2" in the mode string.
    if (!okapi.empty() && okapi[0] != '-')
        fprintf(out, "INS.OKAPI.MODE    \"%s\";\n", okapi.c_str());
    if (!quill.empty() && quill[0] != '-')
        fprintf(out, "INS.QUILL.SLIT     \"%s\";\n", quill.c_str());

    Conf__list guides, others, objects;
    Conf__findList(top, "unallocGuide", &guides, status);
    Conf__findList(top, "unallocObject", &others, status);
    Conf__findList(top, "objects", &objects, status);
    ConfSpan<double> theta;
    ConfBindArray(objects.id.get(), "theta", true, &theta, status);
    // A failure finding the three lists or the theta array stops here, after the header and
    // telescope lines have been written.
    if (*status) return;
    const ConfTargetIds &g = guides.ids, &u = others.ids, &o = objects.ids;
    char prefix[64];

    if (request.guideSelected > 0) {
        fputs("\n# Selected Instrument Guide Star\n", out);
        // Only the first telescope guide star whose name equals the requested one is written; with
        // no match no block follows the heading.
        for (uint32_t i = 0; i < g.n && !*status; ++i) {
            if (i >= g.type.n || i >= g.name.n) break;
            if (!GantryIsTargetTelGuide(inst, g.type[i]) || g.name.at(i) != request.guideName)
                continue;
            w.target(i, g, "TEL.GS.", -1, PAF_NO_PRIORITY, status);
            fprintf(out, "TEL.GS.PPOS            \"%s\";\n", request.guidePosition);
            break;
        }
    }

    fputs("\n# Instrument Potential Guide Stars\n", out);
    int n = 0, facbXobj = 0;
    // The guides list holds both telescope guide stars and reference stars; the free ones of the
    // second kind are counted as reference stars that no fibre took.
    for (uint32_t i = 0; i < g.n && !*status; ++i) {
        if (i >= g.type.n) break;
        if (!GantryIsTargetTelGuide(inst, g.type[i])) {
            if (guides.free(i)) ++facbXobj;
            continue;
        }
        snprintf(prefix, sizeof prefix, "TEL.PGS%d.", ++n);
        w.target(i, g, prefix, -1, 0, status);
    }
    // The setup wavelength is written multiplied by 10000.
    fprintf(out, "TEL.PCC.WLEN           %f;\n", setup.wavelength * 10000.0);

    // Fibres of the objects list: allocated when their target type is not
    // the unallocated one.
    auto allocated = [&](uint32_t i) { return i < o.type.n && o.type[i] != w.unallocated; };
    // Called only after allocated(i) has checked i against o.type.n, so the index stays in range.
    auto sky = [&](uint32_t i) { return GantryIsTargetSky(inst, o.type[i]) != 0; };

    fputs("\n# FACBs - Allocated Reference Stars\n", out);
    int usedObjects = 0, usedSky = 0, unused = 0;
    n = 0;
    for (uint32_t i = 0; i < o.n && !*status; ++i) {
        // Walks every fibre of the objects list and keeps the guide fibres; a fibre whose target
        // type is the unallocated one is counted as idle in unused.
        const int type = w.fibreType(i, status);
        if (*status || !GantryIsFibreGuide(inst, type)) continue;
        if (!allocated(i)) {
            ++unused;
            continue;
        }
        // The conditional picks which counter to increment, so each allocated guide fibre counts
        // once as sky or object.
        ++(sky(i) ? usedSky : usedObjects);
        snprintf(prefix, sizeof prefix, "INS.REF%d.", ++n);
        w.target(i, o, prefix, i + 1, 0, status);
        if (!*status && i < theta.n)
            fprintf(out, "%sSKYANGLE        %f;\n", prefix, slaDranrm(theta[i] + HALF_PI));
    }
    fprintf(out,
            "\n# FACB Fibre counts\nINS.FACB.USED.OBJECTS %d;\nINS.FACB.USED.SKY     %d;\n"
            "INS.FACB.XOBJ         %d;\nINS.FACB.XUSE         %d;\n",
            usedObjects, usedSky, facbXobj, unused);

    unsigned groups = 0;
    const char *names[MAX_GROUPS] = {}, *abbrs[MAX_GROUPS] = {};
    GantryPAFTypes(inst, MAX_GROUPS, &groups, names, abbrs);
    // GantryPAFTypes may report more groups than fit the arrays; only the first MAX_GROUPS are
    // used.
    if (groups > MAX_GROUPS) groups = MAX_GROUPS;
    std::vector<int> used(groups, 0);
    // The unallocated targets: those not marked allocated, or in a
    // compressed list the first unallocObj + unallocSky.
    const long candidates =
        u.allocated ? static_cast<long>(u.n) : static_cast<long>(unallocObj) + unallocSky;
    for (unsigned grp = 0; grp < groups && !*status; ++grp) {
        unsigned count = 0;
        int codes[MAX_CODES] = {};
        GantryPAFFibreCodes(inst, static_cast<int>(grp), MAX_CODES, &count, codes);
        if (count > MAX_CODES) count = MAX_CODES;
        auto inGroup = [&](int type) {
            for (unsigned c = 0; c < count; ++c)
                if (codes[c] == type) return true;
            return false;
        };
        // The first letter of the group's abbreviation names its fibre lines, as
        // INS.<letter>FIB<n>.
        const char letter = abbrs[grp][0];
        fprintf(out, "\n# %s Allocated Fibres\n", names[grp]);
        int objs = 0, skies = 0, idle = 0;
        n = 0;
        for (uint32_t i = 0; i < o.n && !*status; ++i) {
            const int type = w.fibreType(i, status);
            if (*status || !inGroup(type)) continue;
            if (!allocated(i)) {
                ++idle;
                continue;
            }
            ++(sky(i) ? skies : objs);
            snprintf(prefix, sizeof prefix, "INS.%cFIB%d.", letter, ++n);
            w.target(i, o, prefix, i + 1, 0, status);
        }
        // The unallocated targets that a fibre of the group could take.
        int xobj = 0;
        // Bounded by the candidate count, the list length and its type array alike.
        for (long i = 0; i < candidates && static_cast<uint64_t>(i) < u.n && i < u.type.n; ++i) {
            if (!others.free(static_cast<uint32_t>(i))) continue;
            // The enabled type decides whether the target is sky, but the compatibility test below
            // gets the raw type code.
            const char t = GantryEnabledTargetType(inst, u.type[i]);
            const char spect = u.spectrograph && static_cast<uint64_t>(i) < u.spectrograph.n
                                   ? u.spectrograph[i] : 0;
            if (GantryIsTargetSky(inst, t)) continue;
            // A target matching several codes of the group is still counted once.
            for (unsigned c = 0; c < count; ++c)
                if (GantryTargetPivotCompatible(inst, u.type[i], spect, codes[c])) {
                    ++xobj;
                    break;
                }
        }
        // Allocated object and sky fibres of the group are stored for the NUMFIB total below.
        used[grp] = objs + skies;
        fprintf(out,
                "\n# %s Fibre counts\nINS.%s.USED.OBJECTS %d;\nINS.%s.USED.SKY     %d;\n"
                "INS.%s.XOBJ         %d;\nINS.%s.XUSE         %d;\n",
                names[grp], abbrs[grp], objs, abbrs[grp], skies, abbrs[grp], xobj, abbrs[grp],
                idle);
    }
    // After a failure in any group the totals and the unallocated lists are not written.
    if (*status) return;

    fputs("\n# TOTAL number of fibres in the configuration\n# INS.PCC.NUMFIB =\n", out);
    int total = 0;
    for (unsigned grp = 0; grp < groups; ++grp) {
        // Writes the sum as comment lines with " +" after every group but the last; two groups A
        // and B give "INS.A.USED.OBJECTS + INS.A.USED.SKY +" and then the line for B with no
        // trailing plus.
        fprintf(out, "#   INS.%s.USED.OBJECTS + INS.%s.USED.SKY%s\n", abbrs[grp], abbrs[grp],
                grp + 1 < groups ? " +" : "");
        total += used[grp];
    }
    fprintf(out, "INS.PCC.NUMFIB         %d;\n\n", total);

    if (request.expert) {
        fputs("# Unallocated target objects\n", out);
        n = 0;
        // The "#!" prefix keeps these blocks out of the observing system's reading while this
        // program's reader still takes them.
        for (uint32_t i = 0; i < u.n && !*status; ++i) {
            if (!others.free(i)) continue;
            snprintf(prefix, sizeof prefix, "#!INS.XOBJ%d.", ++n);
            w.target(i, u, prefix, -1, 0, status);
        }
    }
    int skyEntries = 0;
    // Counts every free sky entry of the list, not only the candidates scanned per group above.
    for (uint32_t i = 0; i < u.n && i < u.type.n; ++i)
        if (others.free(i) && GantryIsTargetSky(inst, u.type[i])) ++skyEntries;
    fprintf(out, "\nINS.SKY.XOBJ        %d;\n", skyEntries);
    if (request.expert) {
        fputs("\n# Unallocated guide objects\n", out);
        n = 0;
        for (uint32_t i = 0; i < g.n && i < g.type.n && !*status; ++i) {
            // Lists reference stars only: guide types that are not telescope guide stars.
            if (!guides.free(i) || !GantryIsTargetGuide(inst, g.type[i]) ||
                GantryIsTargetTelGuide(inst, g.type[i]))
                continue;
            snprintf(prefix, sizeof prefix, "#!INS.XREF%d.", ++n);
            w.target(i, g, prefix, -1, 0, status);
        }
    }
}
