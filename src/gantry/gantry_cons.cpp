// Instrument constants: the generic operations through the instrument
// handle and the file search and array helpers shared by every instrument
// family.  Each family's own constants files and pivot-type rules are in its
// folder under instruments/.
#include <cmath>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "gantry/gantry_internal.h"

namespace {

// Only a failure to open or read a file lets the directory search go on to the next directory; any
// other status ends the search.
bool Gantry__openFailure(StatusType s) { return s == CASK__FOPEN || s == CASK__FREAD; }

}  // namespace

// ===========================================================================
// Shared helpers.

bool Gantry__joinPath(const char *dir, const char *file, bool dirJoin,
                      char path[GANTRY_PATH_SIZE])
{
    // A directory given with its "/" (the executable's always is) takes the
    // name directly: no "dir//file" in the reports.
    size_t n = strlen(dir);
    const char *fmt = "%s/%s";
    // For example, with file "a.sds", both "dir/" and "dir" give "dir/a.sds". An empty directory
    // gives the bare "a.sds" only when dirJoin is false; with dirJoin true it gives "/a.sds".
    if ((!dirJoin && n == 0) || (n > 0 && dir[n - 1] == '/')) fmt = "%s%s";
    // A negative result from WoeSPrintf is reported as a path that could not be built.
    return WoeSPrintf(GANTRY_PATH_SIZE, path, fmt, dir, file) >= 0;
}

// Tries each non-null directory in order and stops at the first one that reads the file, or at the
// first failure that is not an open or read failure. On any failure *id is zeroed and the reasons
// are reported under the caller's status.
void Gantry__readFromDirs(const char *what, const char *file, const char *const dirs[],
                          int ndirs, bool dirJoin, CaskIdType *id, char path[GANTRY_PATH_SIZE],
                          StatusType *status)
{
    // Like every helper here, does nothing when called with a bad status already set.
    if (*status) return;
    *id = 0;
    path[0] = '\0';
    bool tried = false;
    {
        WoeLevel level;  // failed attempts are discarded inside it
        for (int i = 0; i < ndirs; ++i) {
            if (!dirs[i]) continue;
            // A status of 0 from the previous attempt is not an open failure either, so a
            // successful read also ends the loop here.
            if (tried) {
                if (!Gantry__openFailure(*status)) break;
                // The previous open failure is annulled so that only the last attempt's status
                // survives the level.
                WoeAnnul(status);
            }
            tried = true;
            if (Gantry__joinPath(dirs[i], file, dirJoin, path))
                CaskRead(path, id, status);
            else
                *status = CASK__FOPEN;  // a path too long for the buffer cannot be opened
        }
        // When every directory entry is null, nothing was tried; this is reported as an open
        // failure and lists no directories.
        if (!tried) *status = CASK__FOPEN;
    }
    if (*status == 0) return;
    *id = 0;
    WoeRep(0, status, "Failed to open %s \"%s\"", what, file);
    // An open failure at this point means every non-null directory was tried, so each one is
    // listed. Any other failure is shown as its raw status code in hexadecimal.
    if (Gantry__openFailure(*status)) {
        for (int i = 0; i < ndirs; ++i)
            if (dirs[i]) WoeRep(0, status, "   Tried looking in \"%s\"", dirs[i]);
    } else {
        WoeRep(0, status, "General failure, status code %lx",
               static_cast<unsigned long>(static_cast<uint32_t>(*status)));
    }
}

// Finds item name under parent, checks that it is a one-dimensional numeric array of count
// elements (any length when count is 0), and converts each element to double. values is only
// changed once the data has been read. On success the found identifier is swapped into *itemId
// when one is given.
void Gantry__readArray(CaskIdType parent, const char *parentName, const char *name,
                       bool wantInt, uint32_t count, const char *where,
                       std::vector<double> &values, Gantry__IdHolder *itemId,
                       CaskCodeType *code, StatusType *status)
{
    if (*status) return;
    Gantry__IdHolder item;
    CaskFind(parent, name, &item.id, status);
    if (*status) {
        WoeRep(0, status, "%s: no item \"%s\" in \"%s\"", where, name, parentName);
        return;
    }
    CaskCodeType c = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(item.id, nullptr, &c, &ndims, dims, status);
    if (*status) return;
    // The element size in bytes is used as the stride through the raw buffer below.
    int size = CaskTypeSize(c);
    if (c == CASK_STRUCT || ndims != 1 || (count && dims[0] != count)) {
        *status = CASK__INVSTRUCTURE;
        if (count)
            WoeRep(0, status,
                   "%s: \"%s\" of \"%s\" is not a one-dimensional array of %lu elements", where,
                   name, parentName, static_cast<unsigned long>(count));
        else
            WoeRep(0, status, "%s: \"%s\" of \"%s\" is not a one-dimensional array", where,
                   name, parentName);
        return;
    }
    bool isFloat = c == CASK_FLOAT || c == CASK_DOUBLE;
    // Characters and 64-bit integers are always refused; floating types are refused only when
    // wantInt asks for integers.
    if (c == CASK_CHAR || c == CASK_I64 || c == CASK_UI64 || (wantInt && isFloat)) {
        *status = CASK__TYPE;
        WoeRep(0, status, "%s: \"%s\" of \"%s\" is not of %s type", where, name, parentName,
               wantInt ? "an integer" : "a numeric");
        return;
    }
    try {
        // A zero-length array gives an empty buffer and an empty values.
        std::vector<unsigned char> raw(static_cast<size_t>(dims[0]) * size);
        uint64_t got = 0;
        CaskGet(item.id, raw.size(), 0, raw.data(), &got, status);
        if (*status) {
            WoeRep(0, status, "%s: \"%s\" of \"%s\" has no data", where, name, parentName);
            return;
        }
        values.resize(dims[0]);
        for (uint32_t k = 0; k < dims[0]; ++k) {
            // Each element is copied out with memcpy, in the machine's byte order, so the buffer's
            // alignment never matters.
            const unsigned char *p = raw.data() + static_cast<size_t>(k) * size;
            switch (c) {
            case CASK_UBYTE: values[k] = *p; break;
            case CASK_BYTE: values[k] = static_cast<int8_t>(*p); break;
            case CASK_USHORT: { uint16_t v; memcpy(&v, p, 2); values[k] = v; break; }
            case CASK_SHORT: { int16_t v; memcpy(&v, p, 2); values[k] = v; break; }
            case CASK_UINT: { uint32_t v; memcpy(&v, p, 4); values[k] = v; break; }
            case CASK_INT: { int32_t v; memcpy(&v, p, 4); values[k] = v; break; }
            case CASK_FLOAT: { float v; memcpy(&v, p, 4); values[k] = v; break; }
            // Any code that reaches the default case is read as an 8-byte double.
            default: { double v; memcpy(&v, p, 8); values[k] = v; break; }
            }
        }
    } catch (const std::bad_alloc &) {
        *status = CASK__NOMEM;
        return;
    }
    if (code) *code = c;
    if (itemId) std::swap(itemId->id, item.id);
}

void Gantry__findPart(CaskIdType parent, const char *name, const char *where,
                      Gantry__IdHolder *id, StatusType *status)
{
    if (*status) return;
    CaskFind(parent, name, &id->id, status);
    if (*status) WoeRep(0, status, "%s: no \"%s\"", where, name);
}

// Stores value truncated to the element width: 300 written into a CASK_UBYTE element stores 44.
// Any code other than the six integer codes sets CASK__TYPE and writes nothing.
void Gantry__putInt(CaskIdType id, CaskCodeType code, uint32_t index, int64_t value,
                    StatusType *status)
{
    if (*status) return;
    unsigned char buf[8];
    int size = CaskTypeSize(code);
    switch (code) {
    case CASK_UBYTE:
    case CASK_BYTE: buf[0] = static_cast<unsigned char>(value); break;
    case CASK_USHORT:
    case CASK_SHORT: { uint16_t v = static_cast<uint16_t>(value); memcpy(buf, &v, 2); break; }
    case CASK_UINT:
    case CASK_INT: { uint32_t v = static_cast<uint32_t>(value); memcpy(buf, &v, 4); break; }
    default: *status = CASK__TYPE; return;
    }
    CaskPut(id, static_cast<uint64_t>(size), index, buf, status);
}

// A zero identifier is ignored. Errors are kept in a local status and dropped, so this works even
// while the caller's status is bad, and the identifier is freed in every case.
void Gantry__releaseConstants(CaskIdType id)
{
    if (!id) return;
    StatusType s = 0;
    int external = 0;
    CaskIsExternal(id, &external, &s);
    if (s == 0) {
        if (external)
            CaskAccessEnd(id, &s);  // releases the buffer CaskRead made
        else
            CaskDelete(id, &s);
    }
    s = 0;
    CaskFreeId(id, &s);
}

void Gantry__editableCopy(CaskIdType fileId, const char *where, Gantry__ConsEditType edit,
                          CaskIdType *id, StatusType *status)
{
    *id = 0;
    CaskIdType copy = 0;
    CaskCopy(fileId, &copy, status);
    // The original is released whether or not the copy succeeded, so fileId must not be used after
    // this call.
    Gantry__releaseConstants(fileId);
    edit(copy, where, status);
    // When the edit fails, the copy is released and *id stays 0.
    if (*status) {
        Gantry__releaseConstants(copy);
        return;
    }
    *id = copy;
}

// Pivot and park positions (microns) and park angles of every plate of a
// constants file just read: a value that is not a number, or a position
// farther from the plate centre than twice the plate's radius including the
// park area, is a damaged file.  Items a family does not have, or keeps in
// another form, are not looked at here.
static void Gantry__checkPlates(GantryType instrument, CaskIdType cons, StatusType *status)
{
    if (*status) return;
    // For example, a radius including the park area of 250000 microns gives a limit of 500000.
    const double limit = 2.0 * GantryGetFieldRadiusIncPark(instrument);
    static const char *const items[] = {"xPiv", "yPiv", "xPark", "yPark", "tPark"};
    // The loop over plates stops as soon as a check sets the status.
    for (unsigned f = 0; f < GantryGetNumFields(instrument) && !*status; ++f) {
        char field[CASK_NAME_SIZE];
        WoeSPrintf(sizeof field, field, "field%u", f);
        Gantry__IdHolder plate;
        {
            WoeLevel level;
            CaskFind(cons, field, &plate.id, status);
            // A plate the file lacks is skipped without a report.
            if (*status) {
                WoeAnnul(status);
                continue;
            }
        }
        for (const char *name : items) {
            Gantry__IdHolder item;
            CaskCodeType code = 0;
            int32_t ndims = 0;
            uint32_t dims[CASK_MAX_DIMS] = {};
            {
                WoeLevel level;
                CaskFind(plate.id, name, &item.id, status);
                CaskInfo(item.id, nullptr, &code, &ndims, dims, status);
                // Items that are missing, structures, text, or not one-dimensional are skipped,
                // and their status is annulled.
                if (*status || code == CASK_STRUCT || code == CASK_CHAR || ndims != 1) {
                    WoeAnnul(status);
                    continue;
                }
            }
            std::vector<double> v;
            Gantry__readArray(plate.id, field, name, false, 0, "constants file", v, nullptr,
                              nullptr, status);
            if (*status) return;
            // Park angles are only required to be finite; the distance limit applies to positions
            // alone.
            const bool angle = strcmp(name, "tPark") == 0;
            for (size_t i = 0; i < v.size(); ++i) {
                if (std::isfinite(v[i]) && (angle || std::fabs(v[i]) <= limit)) continue;
                *status = CASK__INVITEM;
                if (!std::isfinite(v[i]))
                    WoeRep(0, status,
                           "Element %lu of item \"%s\" of \"%s\" in the constants file is not a "
                           "finite number",
                           static_cast<unsigned long>(i + 1), name, field);
                else
                    WoeRep(0, status,
                           "Element %lu of item \"%s\" of \"%s\" in the constants file lies "
                           "outside the plate (%.0f microns)",
                           static_cast<unsigned long>(i + 1), name, field, v[i]);
                return;
            }
        }
    }
}

// ===========================================================================
// Operations through the instrument handle.

namespace {

// The instrument routine each set of open constants goes back to when it is
// released, by constants identifier.
struct Gantry__ReleaseHook {
    // Set to 0 when a newer opening reuses the same identifier, so that entry never matches again.
    GantryCaskIdType details;
    void (*routine)(void *clientData, GantryCaskIdType details);
    void *clientData;
};
// Holds one entry for each open set of constants whose family has a release routine.
std::vector<Gantry__ReleaseHook> ReleaseHooks;

}  // namespace

void GantryConsAccess(GantryType instrument, const char *dirOverride, const char *dirFallback,
                      GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *details,
                      StatusType *status)
{
    if (*status) return;
    *details = 0;
    // A family without an AccessCons routine cannot open constants at all.
    if (!instrument->routines.AccessCons) {
        *status = GANTRY__NOCONS;
        return;
    }
    instrument->routines.AccessCons(instrument->clientData, dirOverride, dirFallback, RptRoutine,
                                    RptArg, details, status);
    if (!*status) {
        Gantry__checkPlates(instrument, *details, status);
        // Constants that fail the plate check are released, so the caller receives no identifier
        // and has nothing to free.
        if (*status) Gantry__releaseConstants(*details);
    }
    if (*status) {
        *details = 0;
        return;
    }
    // Without a family release routine no hook is recorded, and GantryConFree only releases the
    // constants.
    if (!instrument->routines.ReleaseCons) return;
    // An identifier released behind this layer's back may come again: the
    // newest opening decides.
    for (auto &h : ReleaseHooks)
        if (h.details == *details) h.details = 0;
    // If the hook cannot be stored, both the family routine and the constants are released at
    // once, so no open set is ever left without its hook.
    try {
        ReleaseHooks.push_back({*details, instrument->routines.ReleaseCons,
                                instrument->clientData});
    } catch (const std::bad_alloc &) {
        instrument->routines.ReleaseCons(instrument->clientData, *details);
        Gantry__releaseConstants(*details);
        *details = 0;
        *status = CASK__NOMEM;
    }
}

void GantryConFree(GantryCaskIdType details, StatusType *status)
{
    if (*status || !details) return;
    for (size_t i = 0; i < ReleaseHooks.size(); ++i) {
        if (ReleaseHooks[i].details != details) continue;
        // The hook is copied before erase, which invalidates the element. The entry is gone before
        // the routine runs.
        Gantry__ReleaseHook hook = ReleaseHooks[i];
        ReleaseHooks.erase(ReleaseHooks.begin() + static_cast<std::ptrdiff_t>(i));
        hook.routine(hook.clientData, details);
        break;
    }
    // Runs whether or not a hook matched, so constants opened by a family without ReleaseCons are
    // still released.
    Gantry__releaseConstants(details);
}

void GantryConFieldId(GantryCaskIdType details, unsigned field, GantryCaskIdType *id,
                      StatusType *status)
{
    if (*status) return;
    char name[CASK_NAME_SIZE];
    // Plate 2, for example, is looked up as "field2".
    if (WoeSPrintf(sizeof name, name, "field%u", field) < 0) {
        *status = CASK__NOITEM;  // no plate number that long exists
        return;
    }
    CaskFind(details, name, id, status);
}

void GantryConWhichSpec(GantryType instrument, GantryCaskIdType details, unsigned field,
                        unsigned pivot, unsigned *spec, const char **SpecName,
                        StatusType *status)
{
    if (*status) return;
    // Without a WhichSpec routine the caller still gets spectrograph 1 and an empty name, together
    // with GANTRY__NOWHICHSPEC.
    if (!instrument->routines.WhichSpec) {
        *spec = 1;
        *SpecName = "";
        *status = GANTRY__NOWHICHSPEC;
        return;
    }
    instrument->routines.WhichSpec(instrument->clientData, field, pivot, details, spec, SpecName,
                                   status);
}

void GantryConSpecInfo(GantryType instrument, unsigned *NumberSpec,
                       const char *const **SpecNames, StatusType *status)
{
    if (*status) return;
    // The spectrograph table is only given out when the family can also say which spectrograph a
    // pivot feeds.
    if (!instrument->routines.WhichSpec) {
        *NumberSpec = 0;
        *SpecNames = nullptr;
        *status = GANTRY__NOWHICHSPEC;
        return;
    }
    *NumberSpec = instrument->params.NumSpec;
    *SpecNames = instrument->params.SpecNames;
}

void Gantry__accessConsFile(const char *family, const char *file, const char *builtin,
                            const char *dirOverride, const char *dirFallback,
                            GantryRptRoutineType RptRoutine, void *RptArg, CaskIdType *id,
                            char path[GANTRY_PATH_SIZE], StatusType *status)
{
    *id = 0;
    if (*status) return;
    char local[GANTRY_PATH_SIZE];
    // A caller that does not want the path may pass null; the local buffer then takes it.
    if (!path) path = local;
    char what[64];
    WoeSPrintf(sizeof what, what, "%s constants file", family);
    // Search order is the override directory first, then the built-in one, then the fallback, with
    // null entries skipped.
    const char *dirs[3] = {dirOverride, builtin, dirFallback};
    Gantry__readFromDirs(what, file, dirs, 3, true, id, path, status);
    if (*status) return;
    // The report routine is told which path was opened. If it sets a bad status, the constants it
    // was told about are released again.
    if (RptRoutine) RptRoutine(RptArg, path, status);
    if (*status) {
        Gantry__releaseConstants(*id);
        *id = 0;
    }
}
