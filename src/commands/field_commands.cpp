// Loading and checking field data: classifying files, converting field
// files into configuration structures, counting targets, checking and
// upgrading loaded configurations, and the related file names.
#include "commands.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "alloc/alloc.h"
#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "cask/safe_file.h"
#include "field/field.h"


namespace {



// Deleter that lets FilePtr close the stream on every return path of the commands below, early
// error returns included.
struct FileCloser {
    void operator()(FILE *f) const
    {
        if (f) fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// One line of at most 255 characters (the rest of a longer line is passed
// over); NUL bytes are kept, so a binary file shows as one.
bool Conf__rawLine(FILE *f, std::string &line)
{
    // The line is rebuilt from empty on each call, so a caller may reuse one string across the
    // whole file.
    line.clear();
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n')
        if (line.size() < 255) line.push_back(static_cast<char>(c));
    // True while anything was read: an empty line ending in '\n' counts, and a last line with no
    // newline still counts if it has characters.
    return c != EOF || !line.empty();
}

// Classification by content; "" when the content decides nothing.
std::string Conf__classifyContent(FILE *f)
{
    // Only lines that reach the end of the loop body are counted, so blank, CR-only and '#'/'*'
    // comment lines do not use up the ten-line budget; a file of nothing but comments is read to
    // its end and gives "".
    std::string line;
    int counted = 0;
    while (counted < 10 && Conf__rawLine(f, line)) {
        size_t i = line.find_first_not_of(' ');
        // A line of only spaces, or one whose first non-space is '\r' (a CRLF blank line), is
        // treated as blank.
        if (i == std::string::npos || line[i] == '\r') continue;
        // A first non-space byte that isprint rejects, such as a NUL or another control byte,
        // marks the file as the binary CASK kind at once.
        if (!isprint(static_cast<unsigned char>(line[i]))) return "CASK";
        if (line[i] == '#' || line[i] == '*') continue;
        std::string rest = line.substr(i);
        // Upper-cased copy, so "label" and "Label" match the same way as "LABEL".
        for (char &c : rest) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        // compare on a shorter string compares only what exists, so a line of just "LAB" does not
        // match.
        if (rest.compare(0, 5, "LABEL") == 0) return "FLD";
        if (rest.compare(0, 13, "PAF.HDR.START") == 0) return "PAF";
        ++counted;
    }
    return "";
}

// ClassifyFile file
int ConfClassifyFile(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // ClassifyFile takes exactly one argument, the file name.
    if (argc != 2) return ConfError(interp, "wrong # args");
    const char *file = argv[1];
    std::string kind;
    // Content is tried first; the extension is used only when the content decides nothing or the
    // file cannot be opened.
    FilePtr f(CaskOpenRegularFile(file));
    if (f) {
        kind = Conf__classifyContent(f.get());
    } else {
        struct stat st;
        // A file that exists but cannot be opened is an error; one that does not exist falls
        // through to the extension test, so a missing "m31.paf" classifies as PAF.
        if (stat(file, &st) == 0) return ConfError(interp, std::string("Cannot Open file ") + file);
    }
    if (kind.empty()) {
        // The extension is everything from the last '.' and is compared case-sensitively: "x.FLD"
        // gives ".FLD" and so UNKNOWN.
        const char *dot = strrchr(file, '.');
        std::string ext = dot ? dot : "";
        if (ext == ".cask")
            kind = "CASK";
        else if (ext == ".paf" || ext == ".ins")
            kind = "PAF";
        else if (ext == ".fld")
            kind = "FLD";
        else
            kind = "UNKNOWN";
    }
    ConfResult(interp, kind);
    return TCL_OK;
}

// Reads the optional magnitude window words (single precision).
bool Conf__magWindow(Tcl_Interp *interp, int argc, const char *argv[], int first, float window[2])
{
    // With no window words both limits are 0.
    window[0] = window[1] = 0.0f;
    // Callers allow only argc == first (no window) or argc == first + 2, so two words are present
    // whenever this test fails.
    if (argc <= first) return true;
    for (int i = 0; i < 2; ++i) {
        double v = 0;
        // Each word must be a finite number; the interpreter result is left by ConfGetFiniteDouble
        // on failure, and the values are narrowed to float.
        if (!ConfGetFiniteDouble(interp, argv[first + i], &v)) return false;
        window[i] = static_cast<float>(v);
    }
    return true;
}

int Conf__convertFailure(Tcl_Interp *interp, const char *file, StatusType *status)
{
    // Adds a report naming the file, then turns the status into at most 80 characters of message
    // text for the Tcl error.
    WoeRep(0, status, "Error reading file '%s'", file);
    char msg[81];
    MessGetMsg(*status, 0, sizeof msg, msg);
    return ConfError(interp, std::string("Error Converting Ascii File\n") + msg);
}

// ConvertAscii file fracVar ?faint bright?
int ConfConvertAscii(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // File and fraction-variable name, optionally followed by the two window limits.
    if (argc != 3 && argc != 5) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    float window[2];
    if (!Conf__magWindow(interp, argc, argv, 3, window)) return TCL_ERROR;

    // Offset of local midnight at the selected telescope, used when field dates carry no fraction
    // of a day.
    const double uttime = ConfFieldTimeOfDay(inst);

    StatusType status = 0;
    wavelensType wlens;
    // The wavelength list is filled by the two parse calls and later written into the CASK
    // structure with the field.
    kestrelwlensInit(&wlens, &status);
    FilePtr f(CaskOpenRegularFile(argv[1]));
    if (!f) return ConfError(interp, std::string("Cannot Open file ") + argv[1]);

    kestrelfieldType field{};
    int16_t frac = 0, options = 0;
    int lines = 0;
    FieldParseContext context;
    // Reads the field header from the top of the file; the object parse below continues from where
    // this one stopped, so the order of the two calls matters.
    kestrelparseFieldData(inst, f.get(), &field.fieldData, uttime, &frac, &lines, &wlens, &context,
                          &status);

    // The lantern settings follow the header just parsed, before the objects are read.
    ConfLanternFromField(field.fieldData.lanternSpec, field.fieldData.posangle,
                         field.fieldData.scale);

    kestrelparseObjectData(inst, &wlens, &context, f.get(), &field, &options, window, &lines, &status);
    // The file is closed before the conversion, which needs only the in-memory field.
    f.reset();
    CaskIdType top = 0;
    // Builds a new CASK structure named "kestrel_field" and returns its id in top.
    kestrelconvertToCask("kestrel_field", &field, options, &wlens, &top, &status);
    // The field is freed before status is checked, so its memory goes on the failure path as well.
    kestrelfreeField(&field);
    // Status is checked once here, after every parse and conversion step.
    if (status) return Conf__convertFailure(interp, argv[1], &status);

    // The id becomes the result and the fraction flag goes to the named variable.
    return ConfNewFieldResult(interp, top, argv[2], frac);
}

}  // namespace

double ConfFieldTimeOfDay(GantryType inst)
{
    // Dates without a fraction are taken at local midnight of the site.
    char siteName[40];
    // w, p and h are longitude, latitude and height; only the longitude is used.
    double w = 0, p = 0, h = 0;
    // slaObs with -1 looks the telescope up by name and writes "?" as the name when the site is
    // unknown.
    slaObs(-1, GantryGetTelescope(inst), siteName, &w, &p, &h);
    // slaObs gives longitude west-positive in radians, so dividing by -2π gives the east longitude
    // as a fraction of a day: a site at 149 degrees east has w about -2.60 and gives about 0.414;
    // an unknown site gives 0.
    return strcmp(siteName, "?") == 0 ? 0.0 : w / -6.283186;
}

int ConfNewFieldResult(Tcl_Interp *interp, CaskIdType top, const char *fracVar, int fracDay)
{
    // With no variable name the flag is not stored; when setting it fails, Tcl's message stays in
    // the result.
    if (fracVar && !Tcl_SetVar(interp, fracVar, fracDay ? "1" : "0", TCL_LEAVE_ERR_MSG)) {
        StatusType ignore = 0;
        // The just-made structure is deleted and its id freed so a failed command leaves nothing
        // behind.
        CaskDelete(top, &ignore);
        CaskFreeId(top, &ignore);
        return TCL_ERROR;
    }
    // The result is the new structure's id in decimal.
    ConfResult(interp, std::to_string(top));
    return TCL_OK;
}

void ConfLanternFromField(int inUse, double posangle, const char *scale)
{
    // Read-modify-write: fields not set here keep their current values.
    ConfLanternData lantern = ConfCGetLanternData();
    lantern.inUse = inUse;
    // The stored offset is added to the field's position angle: posangle 1.5 with offset 0.25
    // gives 1.75.
    lantern.angle = posangle + lantern.offset;
    // snprintf copies scale truncated to the buffer and always terminated.
    snprintf(lantern.scale, sizeof lantern.scale, "%s", scale);
    ConfCSetLanternData(lantern);
}

namespace {

// CountAsciiObjects file ?faint bright?
int ConfCountAsciiObjects(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // File name, optionally followed by the two window limits.
    if (argc != 2 && argc != 4) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    float window[2];
    if (!Conf__magWindow(interp, argc, argv, 2, window)) return TCL_ERROR;
    StatusType status = 0;
    wavelensType wlens;
    kestrelwlensInit(&wlens, &status);
    FilePtr f(CaskOpenRegularFile(argv[1]));
    if (!f) return ConfError(interp, std::string("Cannot Open file ") + argv[1]);
    fieldType header{};
    int16_t frac = 0;
    int lines = 0;
    FieldParseContext context;
    // Parses the header only to move past it; a time of 0 is passed because no dates are converted
    // here, and the header is not used afterwards.
    kestrelparseFieldData(inst, f.get(), &header, 0.0, &frac, &lines, &wlens, &context, &status);
    // Counts the objects from the current file position, within the window.
    int count = kestrelparseObjectCount(inst, f.get(), window, &status);
    if (status) return Conf__convertFailure(interp, argv[1], &status);
    ConfResult(interp, std::to_string(count));
    return TCL_OK;
}


// CheckCask configId
int ConfCheckCask(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // CheckCask always answers with TCL_OK and a message for any mismatch; an empty message means
    // the configuration fits, and only a failure to read the structure is an error.
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":Wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType config = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    const char *instName = GantryGetInstName(inst);
    // Room for the longest message whole (the 404-fibre one runs past 300
    // characters; a 200-character buffer would cut it mid-sentence).
    char message[512] = "";
    StatusType status = 0;
    WoeLevel level;

    CaskIdType instData = 0;
    CaskFind(config, "instData", &instData, &status);
    // A configuration with no instData is accepted without instrument or plate checks.
    if (status == CASK__NOITEM) {
        WoeAnnul(&status);
    } else if (!status) {
        char fileInst[101] = "";
        int32_t filePlate = 0;
        ArgGetString(instData, "instrument", sizeof fileInst, fileInst, &status);
        ArgGeti(instData, "plate", &filePlate, &status);
        StatusType ignore = 0;
        // instData is released before its values are compared, so the early return below leaks no
        // id.
        CaskFreeId(instData, &ignore);
        // A different instrument ends the check at once with that message only.
        if (!status && strcmp(fileInst, instName) != 0) {
            WoeSPrintf(sizeof message, message,
                       "This Configuration file is for \"%s\" rather then \"%s\",you must "
                       "deallocate to proceed",
                       fileInst, instName);
            ConfResult(interp, message);
            return TCL_OK;
        }
        // A plate mismatch is only a warning kept in message, which starts with "-" and the file's
        // plate number before the text; the fibre-count check below may still replace it.
        if (!status && filePlate != ConfUserPlate(ConfApp.Sel.CurrentField))
            WoeSPrintf(sizeof message, message,
                       "-%d:This Configuration file is for plate %d, rather then plate %d. You "
                       "probably want to change plate or deallocate before proceeding (or you "
                       "can do so later).",
                       static_cast<int>(filePlate), static_cast<int>(filePlate),
                       ConfUserPlate(ConfApp.Sel.CurrentField));
    }

    CaskIdType objects = 0, ra = 0;
    CaskFind(config, "objects", &objects, &status);
    // The length of objects.ra is taken as the number of fibres in the file.
    CaskFind(objects, "ra", &ra, &status);
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(ra, nullptr, nullptr, &ndims, dims, &status);
    // ra must be one-dimensional, or its first dimension would not be the fibre count.
    if (!status && ndims != 1) {
        status = CASK__INVDIMS;
        WoeRep(0, &status, "Objects structure exists but error getting  ra item details ");
    }
    StatusType ignore = 0;
    // Ids are freed only when they were obtained, each with its own ignored status.
    if (ra) CaskFreeId(ra, &ignore);
    if (objects) CaskFreeId(objects, &ignore);
    if (status) {
        StatusType flush = 0;
        // Pending reports are flushed before the error result is built with code 201.
        WoeFlush(&flush);
        std::string prefix = std::string(argv[0]) + ":Bad status failure checking CASK structure\n";
        return ConfStatusError(interp, prefix.c_str(), status, 201);
    }
    const unsigned pivots = GantryGetNumPivots(inst);
    // Example: a file with 400 fibres on a 404-pivot instrument; if the record names 400 as
    // formerPivots with a layout message, that message is used, otherwise the generic one quoting
    // 400 and 404.
    if (dims[0] != pivots) {
        const InstrumentRecord &rec = ConfRecord();
        if (rec.formerPivots && dims[0] == rec.formerPivots && rec.formerLayoutMessage) {
            // Replaces any plate warning: the fibre count is the graver problem.
            WoeSPrintf(sizeof message, message, "%s", rec.formerLayoutMessage);
        } else {
            WoeSPrintf(sizeof message, message,
                       "This Configuration file is not appropiate for %s,\nit contains an existing "
                       "configuration with %d fibres. %s has %d fibres.  You may be able to "
                       "proceed by removing the allocation. ",
                       instName, static_cast<int>(dims[0]), instName, static_cast<int>(pivots));
        }
    }
    ConfResult(interp, message);
    return TCL_OK;
}

// Adds wlenIndex (every element -1, as long as 'ra') to 'parent' when it
// exists and lacks one.
void Conf__addWlenIndex(CaskIdType config, const char *name, StatusType *status)
{
    // Does nothing once status is set, so the calls can be chained with one status.
    if (*status) return;
    CaskIdType parent = 0, ra = 0, item = 0;
    {
        WoeLevel level;
        CaskFind(config, name, &parent, status);
        // A missing parent is not an error: there is nothing to add to.
        if (*status == CASK__NOITEM) {
            WoeAnnul(status);
            return;
        }
    }
    {
        WoeLevel level;
        CaskFind(parent, "wlenIndex", &item, status);
        // An existing wlenIndex is left as it is and nothing is created.
        if (!*status) {
            StatusType ignore = 0;
            CaskFreeId(item, &ignore);
            CaskFreeId(parent, &ignore);
            return;
        }
        WoeAnnul(status);
    }
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskFind(parent, "ra", &ra, status);
    // The new array takes its length from ra, which must be one-dimensional.
    CaskInfo(ra, nullptr, nullptr, &ndims, dims, status);
    if (!*status && ndims != 1) *status = CASK__INVDIMS;
    if (!*status) {
        std::vector<int16_t> minusOne(dims[0], -1);
        // A short array of ra's length: ra of 400 elements gives 400 elements of -1, written below
        // as 800 bytes.
        CaskNew(parent, "wlenIndex", 0, nullptr, CASK_SHORT, 1, dims, &item, status);
        // A zero-length ra gets an empty wlenIndex and no data write.
        if (dims[0] > 0) CaskPut(item, dims[0] * sizeof(int16_t), 0, minusOne.data(), status);
    }
    StatusType ignore = 0;
    if (item) CaskFreeId(item, &ignore);
    if (ra) CaskFreeId(ra, &ignore);
    if (parent) CaskFreeId(parent, &ignore);
}

// FixHistoricalCASK configId
int ConfFixHistoricalCASK(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Refused while busy, before the arguments are looked at.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc < 2) return ConfError(interp, std::string(argv[0]) + ":Wrong number of arguments");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType config = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    StatusType status = 0;

    // Runs only when the instrument record names a former unallocated type; the character is
    // replaced by the instrument's current one.
    if (const char former = ConfRecord().formerUnallocatedType) {
        // Older configurations marked unallocated fibres with another type.
        CaskIdType objects = 0, type = 0;
        CaskFind(config, "objects", &objects, &status);
        CaskFind(objects, "type", &type, &status);
        char types[201] = {};
        uint64_t got = 0;
        // At most 200 type bytes are read into a buffer one longer; got is how many came, and only
        // those are scanned and written back.
        CaskGet(type, 200, 0, types, &got, &status);
        bool changed = false;
        const char unalloc = GantryUnallocatedType(inst);
        for (uint64_t i = 0; i < got; ++i)
            if (types[i] == former) {
                types[i] = unalloc;
                changed = true;
            }
        // The array is written back only when at least one element changed.
        if (changed) CaskPut(type, got, 0, types, &status);
        StatusType ignore = 0;
        if (type) CaskFreeId(type, &ignore);
        if (objects) CaskFreeId(objects, &ignore);
    }

    CaskIdType fieldData = 0, wlens = 0;
    // Each later step runs only while status is still clear from the type pass.
    if (!status) {
        CaskFind(config, "fieldData", &fieldData, &status);
        if (status) fprintf(stderr, "Failed to find field in CASK structure\n");
    }
    if (!status) {
        WoeLevel level;
        CaskFind(fieldData, "wlens", &wlens, &status);
        // A structure without wlens gets an empty wavelength list and, in both object lists, a
        // wlenIndex of -1 for every entry.
        if (status == CASK__NOITEM) {
            WoeAnnul(&status);
            wavelensType none = {};
            kestrelwlensToCask(&none, fieldData, &status);
            // Conf__addWlenIndex returns at once if the wavelength write failed, and skips a list
            // that is absent.
            Conf__addWlenIndex(config, "objects", &status);
            Conf__addWlenIndex(config, "unallocObject", &status);
        }
    }
    StatusType ignore = 0;
    if (wlens) CaskFreeId(wlens, &ignore);
    if (fieldData) CaskFreeId(fieldData, &ignore);
    if (status) {
        char msg[81];
        // The status becomes at most 80 characters of message text.
        MessGetMsg(status, 0, sizeof msg, msg);
        return ConfError(interp, std::string("Error Fixing Historical CASK issues\n") + msg);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// CaskFileName name (and the five others; the extension is the client data)
int ConfFileName(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) return ConfError(interp, std::string(argv[0]) + ":wrong # args");
    // The extension comes from the command table below, so one handler serves six commands.
    const char *ext = static_cast<const char *>(clientData);
    std::string name = argv[1];
    // The extension is cut only within the last path component, so a
    // directory such as "run.2" never loses part of the path.
    size_t slash = name.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.rfind('.');
    // dot > start also keeps a leading dot: ".hidden" becomes ".hidden.cask". Examples: "m31.fld"
    // gives "m31.cask" (or "m31_new.cask" for NewCaskFileName); "run.2/obs" keeps its path and
    // gives "run.2/obs.cask".
    if (dot != std::string::npos && dot > start) name.erase(dot);
    ConfResult(interp, name + ext);
    return TCL_OK;
}

// SetImportFile ?file?
int ConfSetImportFile(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    // Refused while busy, so the import file never changes under a running operation.
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    // Kept for every engine state Initialise builds later, and given to the
    // one in force now.
    ConfApp.Modes.ImportFile = argc > 1 ? argv[1] : "";
    // Only a selected instrument has an engine to pass it to.
    if (ConfApp.Sel.Instrument)
        ConfigSetImportFile(&ConfApp.Sel.Engine, ConfApp.Modes.ImportFile.c_str());
    Tcl_ResetResult(interp);
    return TCL_OK;
}

// Each row is a command name, its handler and the client data handed to it; only the six file-name
// rows pass data, the extension.
const ConfCommandDef FieldCommands[] = {
    {"ClassifyFile", ConfClassifyFile, nullptr},
    {"ConvertAscii", ConfConvertAscii, nullptr},
    {"CountAsciiObjects", ConfCountAsciiObjects, nullptr},
    {"CheckCask", ConfCheckCask, nullptr},
    {"FixHistoricalCASK", ConfFixHistoricalCASK, nullptr},
    {"SetImportFile", ConfSetImportFile, nullptr},
    {"CaskFileName", ConfFileName, const_cast<char *>(".cask")},
    {"NewCaskFileName", ConfFileName, const_cast<char *>("_new.cask")},
    {"AsciiFileName", ConfFileName, const_cast<char *>(".fld")},
    {"ImportFileName", ConfFileName, const_cast<char *>(".imp")},
    {"DSSFileName", ConfFileName, const_cast<char *>(".dss")},
    {"ListFileName", ConfFileName, const_cast<char *>(".lis")},
};
// Registers every row of the table.
CONF_REGISTER_COMMANDS(FieldCommands);

}  // namespace
