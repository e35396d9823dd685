// Configuration access: the state of one fibre, the details and drawing of
// one target or button, colours and type tests; and the identifiers that
// StartUpdate caches for GetButton.
//
// Every identifier is checked on use: a configuration deleted since
// StartUpdate gives an error from the Cask layer, never a stale read.
#include "commands.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "field/field.h"

namespace {



// Reports are flushed to the script; the result is the command's line and
// the status's message.
int Conf__statusFailure(Tcl_Interp *interp, const char *prefix, StatusType status)
{
    // The flush gets a separate status, so a failed flush leaves the command's status untouched
    // for the message built from it.
    StatusType flush = 0;
    WoeFlush(&flush);
    return ConfStatusError(interp, prefix, status, 101);
}

CaskIdType Conf__id(const char *text) { return static_cast<CaskIdType>(ConfLenientInt(text)); }

// Checks a pivot number (from 1) against the instrument's pivots; 'low' is
// the lowest number allowed (1, or 0 where 0 means "no pivot").
bool Conf__pivotOk(Tcl_Interp *interp, GantryType inst, long pivot, long low)
{
    // A pivot passes when low <= pivot <= number of pivots; with 400 pivots and low 1, both 0 and
    // 401 fail with the message below, while low 0 lets 0 through for callers that read it as
    // none.
    const long n = static_cast<long>(GantryGetNumPivots(inst));
    if (pivot >= low && pivot <= n) return true;
    char buf[120];
    snprintf(buf, sizeof buf, "Illegal Pivot Number %ld\nMust be between %ld and %d", pivot, low,
             static_cast<int>(n));
    ConfError(interp, buf);
    return false;
}

// Optional items: their absence reads as the default.
bool Conf__has(CaskIdType parent, const char *name)
{
    StatusType st = 0;
    CaskIdType id = 0;
    WoeLevel level;
    // The lookup uses its own status, annulled below, so a missing item is never an error for the
    // caller; the identifier is freed at once because only its existence is wanted.
    CaskFind(parent, name, &id, &st);
    if (id) CaskFreeId(id, &st);
    WoeAnnul(&st);
    return id != 0;
}

// The fibre type (from 0) of a pivot (from 0) of the current plate, with
// its description.
int Conf__whichSpec(GantryType inst, long pivot, const char **description, StatusType *status)
{
    unsigned spec = 0;
    const char *name = "";
    // The Gantry call numbers pivots from 1, hence pivot + 1; a null description comes back as "".
    GantryConWhichSpec(inst, ConfApp.Sel.InstConstDetails, ConfApp.Sel.CurrentField,
                       static_cast<unsigned>(pivot + 1), &spec, &name, status);
    if (description) *description = name ? name : "";
    return static_cast<int>(spec);
}

// 'word' as one element of a list: unchanged unless it holds braces,
// backslashes or other characters a list gives meaning to.
std::string Conf__listElement(const char *word)
{
    int flags = TCL_DONT_QUOTE_HASH;  // never the first element of its list
    const int size = Tcl_ScanElement(word, &flags);
    // Tcl_ScanElement gives an upper bound on the length, so the buffer is that plus one for the
    // terminator, then cut to the count Tcl_ConvertElement wrote.
    std::string out(static_cast<size_t>(size) + 1, '\0');
    out.resize(static_cast<size_t>(Tcl_ConvertElement(word, &out[0], flags | TCL_DONT_QUOTE_HASH)));
    return out;
}

// GetFibre configId pivot
int ConfGetFibre(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    // The pivot is checked counting from 1, then used from 0 (p) for every array element read
    // below.
    long pivot = ConfLenientInt(argv[2]);
    if (!Conf__pivotOk(interp, inst, pivot, 1)) return TCL_ERROR;
    const long p = pivot - 1;
    StatusType status = 0;
    CaskIdType objects = 0;
    CaskFind(Conf__id(argv[1]), "objects", &objects, &status);
    int32_t x = 0, y = 0, xPiv = 0, yPiv = 0, xPark = 0, yPark = 0;
    double theta = 0;
    char type = 0;
    int16_t priority = 0;
    char name[FIELD_TEXT_LEN] = "";
    // All reads share one status, which is tested once, after objects has been freed.
    ConfArrayGeti(objects, "x", p, &x, &status);
    ConfArrayGeti(objects, "y", p, &y, &status);
    ConfArrayGetd(objects, "theta", p, &theta, &status);
    ConfArrayGetc(objects, "type", p, &type, &status);
    ConfArrayGets(objects, "priority", p, &priority, &status);
    ConfArrayGetString(objects, "name", p, name, &status);
    // Pivot and park positions come from the field details cached in ConfApp.Sel, not from an
    // argument.
    const CaskIdType pivots = ConfApp.Sel.InstFieldDetails;
    ConfArrayGeti(pivots, "xPiv", p, &xPiv, &status);
    ConfArrayGeti(pivots, "yPiv", p, &yPiv, &status);
    ConfArrayGeti(pivots, "xPark", p, &xPark, &status);
    ConfArrayGeti(pivots, "yPark", p, &yPark, &status);
    const char *description = "";
    int spec = Conf__whichSpec(inst, p, &description, &status);
    // Freed before the status test, so both the error and the success paths release it.
    if (objects) {
        StatusType ignore = 0;
        CaskFreeId(objects, &ignore);
    }
    if (status) return Conf__statusFailure(interp, "Error Getting Fibre Data\n", status);

    // One word each: blanks in the description become "_".
    char descr[64];
    // The copy holds 63 characters, so a longer description is cut; for example "Fibre type A"
    // becomes "Fibre_type_A".
    snprintf(descr, sizeof descr, "%s", description);
    for (char *c = descr; *c; ++c)
        if (*c == ' ') *c = '_';
    // A fibre of the unallocated type shows priority 0 and an empty name, whatever the arrays
    // hold.
    const bool parked = type == GantryUnallocatedType(inst);
    if (parked) priority = 0;
    // Names are one word in field files; a name with a blank or an empty
    // one would break the thirteen-word line, so it is shown as "".  Any
    // other name, and the description, go in as list elements: a name such
    // as "{abc" or "abc\" must not break the line as a list.
    std::string nameWord =
        parked || !name[0] || strchr(name, ' ') ? "\"\"" : Conf__listElement(name);
    std::string descrWord = descr[0] ? Conf__listElement(descr) : "\"\"";
    // The use word is 1 only when spec indexes UseFibreType and that entry is set; a negative or
    // too large spec reads as not in use.
    const int use = spec >= 0 && static_cast<size_t>(spec) < ConfApp.Sel.UseFibreType.size()
                        ? ConfApp.Sel.UseFibreType[static_cast<size_t>(spec)]
                        : 0;
    char line[400];
    // Thirteen words: x y theta type spec priority name description use xPiv yPiv xPark yPark.
    snprintf(line, sizeof line, "%d %d %f %c %d %d %s %s %d %d %d %d %d", x, y, theta, type, spec,
             priority, nameWord.c_str(), descrWord.c_str(), use ? 1 : 0, xPiv, yPiv, xPark,
             yPark);
    ConfResult(interp, line);
    return TCL_OK;
}

// SetFibre configId argId
int ConfSetFibre(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 3) return ConfError(interp, "wrong # args");
    // before stays -1 unless a probe identifier could be made and deleted; its number is the
    // baseline for the count printed at the end.
    long before = -1;
    {
        StatusType s = 0;
        CaskIdType probe = 0;
        ArgNew(&probe, &s);
        if (!s) {
            before = probe;
            ArgDelete(probe, &s);
        }
    }
    StatusType status = 0;
    const CaskIdType arg = Conf__id(argv[2]);
    int32_t pivot = 0, x = 0, y = 0;
    double theta = 0;
    // The pivot in the argument structure counts from 1, so element pivot - 1 is written.
    ArgGeti(arg, "pivot", &pivot, &status);
    ArgGeti(arg, "x", &x, &status);
    ArgGeti(arg, "y", &y, &status);
    ArgGetd(arg, "theta", &theta, &status);
    CaskIdType objects = 0;
    CaskFind(Conf__id(argv[1]), "objects", &objects, &status);
    // This writes xf and yf, the items GetObject reads when a structure has no x.
    ConfArrayPuti(objects, "xf", pivot - 1, x, &status);
    ConfArrayPuti(objects, "yf", pivot - 1, y, &status);
    ConfArrayPutd(objects, "theta", pivot - 1, theta, &status);
    if (objects) {
        StatusType ignore = 0;
        CaskFreeId(objects, &ignore);
    }
    {
        // The identifier-leak line of this routine.
        StatusType s = 0;
        CaskIdType probe = 0;
        ArgNew(&probe, &s);
        // The difference between the identifier numbers handed out before and after the update is
        // printed as a count; this check only prints and never changes the command's result.
        if (s || before < 0)
            fprintf(stderr, "%s:Error checking for CASK leak\n", "ConfSetFibre");
        else if (probe != before)
            fprintf(stderr, "### %s:Leaked %ld Cask id's\a\n", "ConfSetFibre",
                    static_cast<long>(probe - before));
        else
            fprintf(stderr, "### %s:Leaked NO Cask id's\n", "ConfSetFibre");
        if (!s) ArgDelete(probe, &s);
    }
    if (status) return Conf__statusFailure(interp, "Error Setting Fibre Data\n", status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// SetButtonAngle configId pivotsId pivot angle|radial
int ConfSetButtonAngle(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 5) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    long pivot = ConfLenientInt(argv[3]);
    if (!Conf__pivotOk(interp, inst, pivot, 1)) return TCL_ERROR;
    const long p = pivot - 1;
    StatusType status = 0;
    CaskIdType objects = 0;
    CaskFind(Conf__id(argv[1]), "objects", &objects, &status);
    double angle = 0;
    // radial points the button from the fibre towards its pivot: angle = atan2(yPiv - y, xPiv - x)
    // - pi/2, normalised to 0..2pi; a pivot straight above the fibre (xPiv = x, yPiv > y) gives
    // pi/2 - pi/2 = 0.
    if (strcmp(argv[4], "radial") == 0) {
        int32_t x = 0, y = 0, xPiv = 0, yPiv = 0;
        ConfArrayGeti(objects, "x", p, &x, &status);
        ConfArrayGeti(objects, "y", p, &y, &status);
        ConfArrayGeti(Conf__id(argv[2]), "xPiv", p, &xPiv, &status);
        ConfArrayGeti(Conf__id(argv[2]), "yPiv", p, &yPiv, &status);
        angle = slaDranrm(std::atan2(static_cast<double>(yPiv) - y, static_cast<double>(xPiv) - x) -
                          3.14159265358979323846 / 2.0);
    } else if (!ConfGetFiniteDouble(interp, argv[4], &angle)) {
        if (objects) CaskFreeId(objects, &status);
        return TCL_ERROR;
    }
    ConfArrayPutd(objects, "theta", p, angle, &status);
    if (objects) {
        StatusType ignore = 0;
        CaskFreeId(objects, &ignore);
    }
    if (status) return Conf__statusFailure(interp, "Error Setting Button Angle\n", status);
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// GetObjectData structId index nameVar raVar decVar typeVar spectVar prioVar
//   magVar pidVar commentVar textVar xVar yVar allocVar
int ConfGetObjectData(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Sixteen words: the command, the structure, the index and thirteen variable names, set in the
    // order of values below.
    if (argc != 16) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType s = Conf__id(argv[1]);
    const long i = ConfLenientInt(argv[2]);
    StatusType status = 0;
    // The defaults stand for items the structure lacks: "No comment" for the comment and -1 for
    // wlen.
    char name[FIELD_TEXT_LEN] = "", comment[FIELD_TEXT_LEN] = "No comment";
    double ra = 0, dec = 0, mag = 0;
    char type = 0, spect = 0, alloc = 0;
    int16_t prio = 0, pid = 0, wlen = -1;
    int32_t x = 0, y = 0;
    ConfArrayGetString(s, "name", i, name, &status);
    ConfArrayGetd(s, "ra", i, &ra, &status);
    ConfArrayGetd(s, "dec", i, &dec, &status);
    ConfArrayGetc(s, "type", i, &type, &status);
    // Whether a spectrograph item exists is passed to the decoder, so a missing one is told apart
    // from spectrograph 0.
    const bool spectKnown = Conf__has(s, "spectrograph");
    if (spectKnown) ConfArrayGetc(s, "spectrograph", i, &spect, &status);
    if (Conf__has(s, "priority")) ConfArrayGets(s, "priority", i, &prio, &status);
    if (Conf__has(s, "magnitude")) ConfArrayGetd(s, "magnitude", i, &mag, &status);
    if (Conf__has(s, "pId")) ConfArrayGets(s, "pId", i, &pid, &status);
    if (Conf__has(s, "comment")) ConfArrayGetString(s, "comment", i, comment, &status);
    if (Conf__has(s, "wlenIndex")) ConfArrayGets(s, "wlenIndex", i, &wlen, &status);
    if (Conf__has(s, "x")) ConfArrayGeti(s, "x", i, &x, &status);
    if (Conf__has(s, "y")) ConfArrayGeti(s, "y", i, &y, &status);
    if (Conf__has(s, "allocated")) ConfArrayGetc(s, "allocated", i, &alloc, &status);
    if (status) return Conf__statusFailure(interp, "Error Getting Object Data\n", status);

    char code[GANTRY_TYPE_STRING_SIZE], text[GANTRY_TYPE_TEXT_SIZE];
    // The decoded text is what fills textVar.
    GantryDecodeTargetType(inst, type, spect, spectKnown ? 1 : 0, wlen, code, sizeof code, text,
                           sizeof text);
    char buf[9][64];
    snprintf(buf[0], sizeof buf[0], "%10f", ra);
    snprintf(buf[1], sizeof buf[1], "%10f", dec);
    snprintf(buf[2], sizeof buf[2], "%c", type);
    snprintf(buf[3], sizeof buf[3], "%d", static_cast<int>(spect));
    snprintf(buf[4], sizeof buf[4], "%d", static_cast<int>(prio));
    snprintf(buf[5], sizeof buf[5], "%.2f", mag);
    snprintf(buf[6], sizeof buf[6], "%d", static_cast<int>(pid));
    snprintf(buf[7], sizeof buf[7], "%d", static_cast<int>(x));
    snprintf(buf[8], sizeof buf[8], "%d", static_cast<int>(y));
    char allocText[8];
    snprintf(allocText, sizeof allocText, "%d", static_cast<int>(alloc));
    // The order follows argv[3] to argv[15]: name ra dec type spectrograph priority magnitude pId
    // comment text x y allocated.
    const char *values[13] = {name,    buf[0], buf[1], buf[2], buf[3], buf[4],  buf[5],
                              buf[6], comment, text,   buf[7], buf[8], allocText};
    // The loop stops at the first variable Tcl refuses, leaving the earlier ones set and the Tcl
    // message as the result.
    for (int k = 0; k < 13; ++k)
        if (!Tcl_SetVar(interp, argv[3 + k], values[k], TCL_LEAVE_ERR_MSG)) return TCL_ERROR;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// GetAllocEntries structId
int ConfGetAllocEntries(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return ConfError(interp, "wrong # args");
    StatusType status = 0;
    CaskIdType type = 0;
    CaskFind(Conf__id(argv[1]), "type", &type, &status);
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    // The entry count is the length of the one-dimensional type array; any other number of
    // dimensions gives CASK__INVDIMS.
    CaskInfo(type, nullptr, nullptr, &ndims, dims, &status);
    if (type) {
        StatusType ignore = 0;
        CaskFreeId(type, &ignore);
    }
    if (!status && ndims != 1) status = CASK__INVDIMS;
    if (status) return Conf__statusFailure(interp, "Error Getting number of entries\n", status);
    Tcl_SetObjResult(interp, Tcl_NewLongObj(static_cast<long>(dims[0])));
    return TCL_OK;
}

// GetObject structId index zoom ?scale?
int ConfGetObject(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 4 && argc != 5) return ConfError(interp, "wrong # args");
    // The selected instrument is read directly here, so a missing one gives its own message.
    if (!ConfApp.Sel.Instrument || !ConfApp.Sel.Instrument->Info)
        return ConfError(interp, "No instrument specified");
    GantryType inst = ConfApp.Sel.Instrument->Info;
    double zoom = 1.0, scale = 1.0;
    if (!ConfGetFiniteDouble(interp, argv[3], &zoom) || !ConfZoomOk(interp, argv[0], zoom))
        return TCL_ERROR;
    if (argc == 5 && !ConfGetFiniteDouble(interp, argv[4], &scale)) return TCL_ERROR;
    const CaskIdType s = Conf__id(argv[1]);
    const long i = ConfLenientInt(argv[2]);
    StatusType status = 0;
    char type = 0, spect = 0, alloc = 0;
    int32_t x = 0, y = 0;
    ConfArrayGetc(s, "type", i, &type, &status);
    if (Conf__has(s, "allocated")) ConfArrayGetc(s, "allocated", i, &alloc, &status);
    if (Conf__has(s, "spectrograph")) ConfArrayGetc(s, "spectrograph", i, &spect, &status);
    // A structure with an x item is read from x and y, any other from xf and yf, the items
    // SetFibre writes.
    const bool plain = Conf__has(s, "x");
    ConfArrayGeti(s, plain ? "x" : "xf", i, &x, &status);
    ConfArrayGeti(s, plain ? "y" : "yf", i, &y, &status);
    if (status) return Conf__statusFailure(interp, "Error Getting Fibre Data\n", status);
    // An allocated flag of 1 or the unallocated type gives the word unused instead of drawing
    // arguments.
    if (alloc == 1 || type == GantryUnallocatedType(inst)) {
        ConfResult(interp, "unused");
        return TCL_OK;
    }
    char args[GANTRY_DRAW_TARGET_SIZE];
    GantryDrawTarget(inst, type, spect, x, y, static_cast<float>(zoom), static_cast<float>(scale),
                     static_cast<int>(ConfApp.Display.MimicCircleRadius),
                     static_cast<int>(ConfApp.Display.MimicCircleOffset), ConfApp.Display.useGrey, args,
                     sizeof args);
    ConfResult(interp, args);
    return TCL_OK;
}

// Identifiers cached by StartUpdate for GetButton.
struct UpdateCache {
    // Zero means not cached; StartUpdate sets all ten or, on failure, clears all ten.
    CaskIdType objects = 0, xPiv = 0, yPiv = 0, xPark = 0, yPark = 0, tPark = 0;
    CaskIdType x = 0, y = 0, theta = 0, type = 0;
};
// One cache shared by every call: each StartUpdate replaces the identifiers GetButton reads,
// whatever configuration came before.
UpdateCache Cache;

// StartUpdate configId pivotsId
int ConfStartUpdate(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return ConfError(interp, "wrong # args");
    const CaskIdType config = Conf__id(argv[1]), pivots = Conf__id(argv[2]);
    StatusType status = 0;
    // Each entry names its parent by pointer, so x, y, theta and type read Cache.objects only
    // after the first entry has set it; the objects entry must stay first.
    struct Entry {
        CaskIdType *id;
        const CaskIdType *parent;
        const char *name;
    } entries[] = {
        {&Cache.objects, &config, "objects"}, {&Cache.xPiv, &pivots, "xPiv"},
        {&Cache.yPiv, &pivots, "yPiv"},       {&Cache.xPark, &pivots, "xPark"},
        {&Cache.yPark, &pivots, "yPark"},     {&Cache.tPark, &pivots, "tPark"},
        {&Cache.x, &Cache.objects, "x"},      {&Cache.y, &Cache.objects, "y"},
        {&Cache.theta, &Cache.objects, "theta"}, {&Cache.type, &Cache.objects, "type"},
    };
    // The loop stops at the first failure, leaving the later identifiers as they were, which the
    // block below clears.
    for (const Entry &e : entries) {
        FreeAndFind(*e.parent, e.name, e.id, &status);
        if (status) break;
    }
    if (status) {
        // Nothing half-cached stays in use.
        for (const Entry &e : entries) {
            StatusType ignore = 0;
            if (*e.id) CaskFreeId(*e.id, &ignore);
            *e.id = 0;
        }
        return Conf__statusFailure(interp, "Error Starting Update\n", status);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// GetButton configId pivotsId pivot index zoom graphic1Var graphic2Var
int ConfGetButton(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 8) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    long pivot = ConfLenientInt(argv[3]);
    if (!Conf__pivotOk(interp, inst, pivot, 1)) return TCL_ERROR;
    const long index = ConfLenientInt(argv[4]);
    double zoom = 1.0;
    if (!ConfGetFiniteDouble(interp, argv[5], &zoom) || !ConfZoomOk(interp, argv[0], zoom))
        return TCL_ERROR;
    StatusType status = 0;
    // Without a StartUpdate, or after a failed one, Cache.objects is 0 and the status set here
    // makes every read below do nothing.
    if (!Cache.objects) {
        status = CASK__BADID;
        WoeRep(0, &status, "StartUpdate has not been called for this configuration");
    }
    // Element reads through the cached identifiers: a deleted configuration
    // answers CASK__BADID here.
    auto get = [&](CaskIdType id, long element, void *out, uint64_t size) {
        // Once status is set, later reads do nothing, so the first failure is the one reported.
        if (status) return;
        uint64_t got = 0;
        CaskGet(id, size, static_cast<uint64_t>(element), out, &got, &status);
        // A read that returns fewer bytes than asked, such as an element past the end, counts as
        // an index error.
        if (!status && got != size) status = CASK__INDEXERR;
    };
    int32_t xPiv = 0, yPiv = 0, x = 0, y = 0;
    double theta = 0;
    get(Cache.xPiv, pivot - 1, &xPiv, sizeof xPiv);
    get(Cache.yPiv, pivot - 1, &yPiv, sizeof yPiv);
    get(Cache.x, index, &x, sizeof x);
    get(Cache.y, index, &y, sizeof y);
    get(Cache.theta, index, &theta, sizeof theta);
    // Pivot arrays are read at pivot - 1 and fibre arrays at index, which need not match; the
    // fibre type is asked for only when every read worked.
    const int spec = status ? 0 : Conf__whichSpec(inst, pivot - 1, nullptr, &status);
    if (status) return Conf__statusFailure(interp, "Error Getting Fibre Data\n", status);

    // Each drawing string gets 500 characters, and c_str stops at the first terminator the drawing
    // call leaves.
    const unsigned len = 500;
    std::string g1(len, '\0'), g2(len, '\0');
    double fibX = 0, fibY = 0;
    GantryDrawButFib(inst, ConfDisplayScale(), zoom, ConfCvtX, ConfCvtY, nullptr, x, y, theta, spec,
                     len, &fibX, &fibY, &g1[0], &g2[0], &status);
    if (status) return Conf__statusFailure(interp, "Error Drawing Button\n", status);
    if (!Tcl_SetVar(interp, argv[6], g1.c_str(), TCL_LEAVE_ERR_MSG) ||
        !Tcl_SetVar(interp, argv[7], g2.c_str(), TCL_LEAVE_ERR_MSG))
        return TCL_ERROR;
    char buf[160];
    // The result is the pivot position and the fibre end from GantryDrawButFib, both in display
    // coordinates at this zoom.
    snprintf(buf, sizeof buf, "%f %f %f %f", static_cast<double>(ConfCvtX(nullptr, xPiv, zoom)),
             static_cast<double>(ConfCvtY(nullptr, yPiv, zoom)), fibX, fibY);
    ConfResult(interp, buf);
    return TCL_OK;
}

// The fibre type of the pivot named by argv[2] ("configId pivot ..."), for
// the commands where pivot 0 means none: 1 with *spec set, 0 for pivot 0
// (empty result set), -1 on error (result set).
int Conf__pivotSpec(Tcl_Interp *interp, int argc, int wantArgc, const char *argv[], int *spec)
{
    // The comma expressions set the Tcl error, then return -1.
    if (argc != wantArgc) return ConfError(interp, "Wrong # args"), -1;
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return -1;
    long pivot = ConfLenientInt(argv[2]);
    if (!Conf__pivotOk(interp, inst, pivot, 0)) return -1;
    // Pivot 0 means no fibre: the result is empty and nothing is looked up.
    if (pivot == 0) {
        Tcl_ResetResult(interp);
        return 0;
    }
    StatusType status = 0;
    *spec = Conf__whichSpec(inst, pivot - 1, nullptr, &status);
    if (status) return Conf__statusFailure(interp, "Error Getting Fibre Data\n", status), -1;
    return 1;
}

// GetType configId pivot combination
int ConfGetType(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    int spec = 0;
    int got = Conf__pivotSpec(interp, argc, 4, argv, &spec);
    // A got of 0 (pivot 0) ends with TCL_OK and the empty result; -1 ends with TCL_ERROR.
    if (got <= 0) return got < 0 ? TCL_ERROR : TCL_OK;
    // A fibre type outside UseFibreType, or one not in use, is drawn "Blank".
    if (spec < 0 || static_cast<size_t>(spec) >= ConfApp.Sel.UseFibreType.size() ||
        !ConfApp.Sel.UseFibreType[static_cast<size_t>(spec)]) {
        ConfResult(interp, "Blank");
        return TCL_OK;
    }
    char colour[32];
    // argv[3] is passed through as the combination that selects the colour.
    GantryFibreColour(ConfApp.Sel.Instrument->Info, spec, static_cast<int>(ConfLenientInt(argv[3])),
                      ConfApp.Display.useGrey, colour, sizeof colour);
    ConfResult(interp, colour);
    return TCL_OK;
}

// ReallyExists configId pivot
int ConfReallyExists(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    int spec = 0;
    int got = Conf__pivotSpec(interp, argc, 3, argv, &spec);
    if (got <= 0) return got < 0 ? TCL_ERROR : TCL_OK;
    ConfResult(interp, GantryFibreReallyExists(ConfApp.Sel.Instrument->Info, spec) ? "1" : "0");
    return TCL_OK;
}

// UnallocatedType
int ConfUnallocatedType(ClientData, Tcl_Interp *interp, int, const char *argv[])
{
    // argc is not checked; only argv[0] is read.
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    // The result is a one-character string holding the instrument's unallocated type code.
    char t[2] = {GantryUnallocatedType(inst), '\0'};
    ConfResult(interp, t);
    return TCL_OK;
}

// These values are carried as the clientData of the three TypeIs commands.
enum TypeTest { IS_SKY, IS_GUIDE, IS_TEL_GUIDE };

// TypeIsSky type / TypeIsGuide type / TypeIsTelGuide type
int TypeIs(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    // Only the first character is tested; an empty word gives '\0'.
    const char type = argv[1][0];
    int r = 0;
    // clientData holds the TypeTest value set in the table below.
    switch (static_cast<TypeTest>(reinterpret_cast<intptr_t>(clientData))) {
    case IS_SKY: r = GantryIsTargetSky(inst, type); break;
    case IS_GUIDE: r = GantryIsTargetGuide(inst, type); break;
    case IS_TEL_GUIDE: r = GantryIsTargetTelGuide(inst, type); break;
    }
    ConfResult(interp, r ? "1" : "0");
    return TCL_OK;
}

// Each entry gives a name, a handler and a clientData; only the TypeIs entries use clientData.
const ConfCommandDef AccessCommands[] = {
    {"GetFibre", ConfGetFibre, nullptr},
    {"SetFibre", ConfSetFibre, nullptr},
    {"SetButtonAngle", ConfSetButtonAngle, nullptr},
    {"GetObjectData", ConfGetObjectData, nullptr},
    {"GetAllocEntries", ConfGetAllocEntries, nullptr},
    {"GetObject", ConfGetObject, nullptr},
    {"GetButton", ConfGetButton, nullptr},
    {"GetType", ConfGetType, nullptr},
    {"ReallyExists", ConfReallyExists, nullptr},
    {"UnallocatedType", ConfUnallocatedType, nullptr},
    {"TypeIsSky", TypeIs, reinterpret_cast<ClientData>(IS_SKY)},
    {"TypeIsGuide", TypeIs, reinterpret_cast<ClientData>(IS_GUIDE)},
    {"TypeIsTelGuide", TypeIs, reinterpret_cast<ClientData>(IS_TEL_GUIDE)},
    {"StartUpdate", ConfStartUpdate, nullptr},
};
CONF_REGISTER_COMMANDS(AccessCommands);

}  // namespace
