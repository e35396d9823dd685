// Kestrel model files: reading the distortion and linear coefficients and
// opening a plate's model (KestrelModelAccess).
//
// The files are installation data read from outside the program: every
// item is checked for presence, type, shape and a finite value, and a
// coefficient set that cannot be used (a zero plate scale, a singular
// plate -> positioner transform) is refused here rather than turning into
// NaN positions later.
#include <cmath>
#include <cstdlib>

#include "cask/cask.h"
#include "gantry/gantry_files.h"
#include "instruments/kestrel/kestrel_model.h"
#include "instruments/kestrel/kestrel_model_internal.h"

namespace {

// Room for a joined directory and file name, NUL included.
const int PATH_SIZE = GANTRY_PATH_SIZE;

// Releases one identifier at the end of a scope.
class Kestrel__Id {
public:
    Kestrel__Id() = default;
    ~Kestrel__Id()
    {
        StatusType ignore = 0;
        if (id_) CaskFreeId(id_, &ignore);
    }
    Kestrel__Id(const Kestrel__Id &) = delete;
    Kestrel__Id &operator=(const Kestrel__Id &) = delete;
    CaskIdType *out() { return &id_; }
    CaskIdType get() const { return id_; }

protected:
    CaskIdType id_ = 0;
};

// A file read with CaskRead: its buffer and its identifier are released at
// the end of the scope.
class Kestrel__File : public Kestrel__Id {
public:
    ~Kestrel__File()
    {
        StatusType ignore = 0;
        if (id_) CaskReadFree(id_, &ignore);
    }
};

// Reads 'count' doubles from the item 'name' of the file's top structure:
// a scalar when count is 1, else the first count elements of an array.
void Kestrel__readDoubles(CaskIdType top, const char *fileName, const char *name, int count,
                          double *out, StatusType *status)
{
    if (*status) return;
    Kestrel__Id item;
    CaskFind(top, name, item.out(), status);
    if (*status) {
        WoeRep(0, status, "Kestrel model file \"%s\" has no item \"%s\"", fileName, name);
        return;
    }
    CaskCodeType code = -1;
    int32_t ndims = -1;
    uint32_t dims[CASK_MAX_DIMS];
    CaskInfo(item.get(), nullptr, &code, &ndims, dims, status);
    if (*status) return;
    const bool scalar = count == 1;
    if (code != CASK_DOUBLE || (scalar ? ndims != 0 : ndims < 1)) {
        *status = CASK__INVITEM;
        if (scalar)
            WoeRep(0, status, "Item \"%s\" of Kestrel model file \"%s\" is not a scalar double",
                   name, fileName);
        else
            WoeRep(0, status, "Item \"%s\" of Kestrel model file \"%s\" is not an array of doubles",
                   name, fileName);
        return;
    }
    const uint64_t want = uint64_t(count) * sizeof(double);
    uint64_t got = 0;
    CaskGet(item.get(), want, 0, out, &got, status);
    if (*status == CASK__UNDEFINED) {
        WoeRep(0, status, "Item \"%s\" of Kestrel model file \"%s\" has no value", name,
               fileName);
        return;
    }
    if (*status) return;
    if (got != want) {
        *status = CASK__INVITEM;
        WoeRep(0, status, "Item \"%s\" of Kestrel model file \"%s\" has fewer than %d values",
               name, fileName, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (std::isfinite(out[i])) continue;
        *status = CASK__INVITEM;
        if (scalar)
            WoeRep(0, status, "Item \"%s\" of Kestrel model file \"%s\" is not a finite number",
                   name, fileName);
        else
            WoeRep(0, status,
                   "Element %d of item \"%s\" of Kestrel model file \"%s\" is not a finite number",
                   i + 1, name, fileName);
        return;
    }
}

bool Kestrel__openFailure(StatusType s) { return s == CASK__FOPEN || s == CASK__FREAD; }

// Reads the pair from one directory into the record.  A name too long for
// the path buffer cannot be opened, like a missing file: the search goes on.
void Kestrel__readPair(const char *dir, const char *distName, const char *linName,
                       KestrelModelType *rec, char *distPath, char *linPath, StatusType *status)
{
    if (*status) return;
    if (!Gantry__joinPath(dir, distName, true, distPath) ||
        !Gantry__joinPath(dir, linName, true, linPath)) {
        *status = CASK__FOPEN;
        return;
    }
    KestrelGetDist(distPath, &rec->dist, status);
    KestrelGetLin(linPath, &rec->linpars, status);
}

}  // namespace

void KestrelGetDist(const char *fileName, KestrelDistType *dist, StatusType *status)
{
    if (*status) return;
    Kestrel__File file;
    CaskRead(fileName, file.out(), status);
    if (*status) return;
    KestrelDistType d;
    Kestrel__readDoubles(file.get(), fileName, "a", 1, &d.a, status);
    Kestrel__readDoubles(file.get(), fileName, "b", 1, &d.b, status);
    Kestrel__readDoubles(file.get(), fileName, "c", 1, &d.c, status);
    Kestrel__readDoubles(file.get(), fileName, "d", 1, &d.d, status);
    Kestrel__readDoubles(file.get(), fileName, "x0", 1, &d.x0, status);
    Kestrel__readDoubles(file.get(), fileName, "y0", 1, &d.y0, status);
    if (*status) return;
    // Every conversion divides by the plate scale.
    if (d.a == 0.0) {
        *status = KESTRELXY__ILLSCALE;
        WoeRep(0, status, "Kestrel model file \"%s\" gives a plate scale \"a\" of zero",
               fileName);
        return;
    }
    *dist = d;
}

void KestrelGetLin(const char *fileName, KestrelLinType *lin, StatusType *status)
{
    if (*status) return;
    Kestrel__File file;
    CaskRead(fileName, file.out(), status);
    if (*status) return;
    KestrelLinType l;
    Kestrel__readDoubles(file.get(), fileName, "coeffs", 6, l.coeffs, status);
    if (*status) return;
    if (Kestrel__linSingular(l.coeffs)) {
        *status = KESTRELXY__ILLSCALE;
        WoeRep(0, status,
               "Kestrel model file \"%s\" gives a singular plate to positioner transform (b*f - c*e = %g)",
               fileName, Kestrel__linDet(l.coeffs));
        return;
    }
    l.extraScale = 1.0;
    l.extraRotation = 0.0;
    l.extraNonPerp = 0.0;
    *lin = l;
}

void KestrelModelAccess(void * /*clientData*/, const char *dirOverride, const char *dirFallback,
                        GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                        GantryModelType **model, StatusType *status)
{
    if (*status) return;
    *model = nullptr;
    auto *rec = static_cast<KestrelModelType *>(std::calloc(1, sizeof(KestrelModelType)));
    if (!rec) {
        *status = CASK__NOMEM;
        WoeRep(0, status, "No memory for the Kestrel telescope model");
        return;
    }
    const char *distName = field == 0 ? KESTREL_DIST_FILE0 : KESTREL_DIST_FILE1;
    const char *linName = field == 0 ? KESTREL_LIN_FILE0 : KESTREL_LIN_FILE1;

    // The places in search order; a place that failed to open or read is
    // forgotten (with its reports) while another remains.
    const char *places[3];
    int n = 0;
    if (dirOverride) places[n++] = dirOverride;
    places[n++] = KESTREL_MODEL_DIR;
    if (dirFallback) places[n++] = dirFallback;

    char distPath[PATH_SIZE] = "", linPath[PATH_SIZE] = "";
    for (int i = 0; i < n; ++i) {
        WoeLevel level;
        Kestrel__readPair(places[i], distName, linName, rec, distPath, linPath, status);
        if (!Kestrel__openFailure(*status) || i + 1 == n) break;
        WoeAnnul(status);
    }

    if (Kestrel__openFailure(*status)) {
        WoeRep(0, status, "Failed to open Kestrel telescope model files \"%s\" and \"%s\"",
               distName, linName);
        for (int i = 0; i < n; ++i) WoeRep(0, status, "   Tried looking in \"%s\"", places[i]);
    } else if (*status) {
        WoeRep(0, status, "Failed to open Kestrel telescope model files file \"%s\" and \"%s\"",
               distName, linName);
        WoeRep(0, status, "General failure, status code %lx", static_cast<long>(*status));
    } else if (RptRoutine) {
        RptRoutine(RptArg, distPath, status);
        if (!*status) RptRoutine(RptArg, linPath, status);
    }
    if (*status) {
        std::free(rec);
        return;
    }
    *model = &rec->model;
}
