// Array items of Cask structures and the per-plate pivot and allocation
// tables built from the instrument constants.
#include <cstdio>
#include <cstring>
#include <new>

#include "alloc/alloc_internal.h"

void ConfigAccessItem(CaskIdType id, const char *name, int elementSize, const char *description,
                      int *count, void **data, CaskIdType *itemId, StatusType *status)
{
    // Does nothing when status is already set; on success *data points at the item's data area and
    // *count holds its element count.
    if (*status) return;
    CaskIdType item = 0;
    CaskFind(id, name, &item, status);
    if (*status) {
        WoeRep(0, status, "Error looking for '%s' array in structure %s", name, description);
        return;
    }
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(item, nullptr, nullptr, &ndims, dims, status);
    if (*status) {
        WoeRep(0, status, "Error getting size of '%s' array in structure %s", name, description);
    } else {
        const bool isName = strcmp(name, "name") == 0;
        // Only 1-D arrays are accepted, except that the name item may also be 2-D.
        if (ndims != 1 && !(isName && ndims == 2)) {
            *status = CONFIG__INVAL_DIMS;
            WoeRep(0, status, "Unexpected size for '%s' array in structure %s: ndim = %ld, dim = %ld",
                   name, description, static_cast<long>(ndims),
                   static_cast<long>(ndims > 0 ? dims[0] : 0));
        } else {
            // A zero *count is taken from the first dimension, clamped to INT32_MAX; a non-zero
            // count is kept and checked against the byte size below.
            if (*count == 0) *count = static_cast<int>(dims[0] > INT32_MAX ? INT32_MAX : dims[0]);
            // For the name item the given count must match one of the dimensions.
            if (isName && static_cast<uint32_t>(*count) != dims[0] &&
                (ndims < 2 || static_cast<uint32_t>(*count) != dims[1])) {
                *status = CONFIG__INVAL_SIZE;
                WoeRep(0, status, "Unexpected size for '%s' array in structure %s: expected %d, got %ld",
                       name, description, *count,
                       static_cast<long>(ndims == 2 ? dims[1] : dims[0]));
            }
        }
    }
    uint64_t bytes = 0;
    if (!*status && *count == 0) {
        // Nothing to reach: an empty item read from a file has no data area.
        *data = nullptr;
    } else if (!*status) {
        CaskPointer(item, data, &bytes, status);
        if (*status)
            WoeRep(0, status, "Error accessing '%s' array in structure %s", name, description);
    }
    if (!*status) {
        // The byte size must equal element size times count: 400 four-byte pivots need 1600 bytes,
        // so a different length or element type is refused.
        const uint64_t expected = static_cast<uint64_t>(elementSize) * static_cast<uint64_t>(*count);
        if (bytes != expected) {
            *status = CONFIG__INVAL_SIZE;
            WoeRep(0, status, "'%s' array in structure %s has %ld bytes: expected %ld", name,
                   description, static_cast<long>(bytes), static_cast<long>(expected));
        }
    }
    // The id is handed back only on success; otherwise it is released under a separate status, so
    // that a release error does not replace the first one.
    StatusType ignore = 0;
    if (itemId && !*status)
        *itemId = item;
    else if (item)
        CaskFreeId(item, &ignore);
}

namespace {

void Config__buildPlate(ConfigEngineStruct *e, CaskIdType constants, int field,
                        StatusType *status)
{
    CaskIdType fid = 0;
    GantryConFieldId(constants, static_cast<unsigned>(field), &fid, status);
    if (*status) {
        WoeRep(0, status, "Error seeking field %d structure in field constants structure", field);
        return;
    }
    char desc[64];
    // desc names the field in every error that ConfigAccessItem reports.
    snprintf(desc, sizeof desc, "field%d of the instrument constants", field);
    int n = 0;
    void *xPiv = nullptr, *yPiv = nullptr, *xPark = nullptr, *yPark = nullptr, *tPark = nullptr,
         *inUse = nullptr, *maxExt = nullptr;
    // The length of xPiv fixes the pivot count n for this plate; every later array is checked
    // against that n.
    ConfigAccessItem(fid, "xPiv", 4, desc, &n, &xPiv, nullptr, status);
    Config__Plate &plate = e->plates[field];
    if (!*status) {
        e->NumberPivots[field] = n;
        // Vector growth can throw, so bad_alloc is turned into CONFIG__NO_MEMORY and the status
        // chain carries on.
        try {
            plate.pivots.assign(static_cast<size_t>(n), CONFIG_PivotInfo{});
        } catch (const std::bad_alloc &) {
            *status = CONFIG__NO_MEMORY;
            WoeRep(0, status, "Unable to allocate pivot structure for %d field %d pivots (%ld bytes)",
                   field, n, static_cast<long>(sizeof(CONFIG_PivotInfo) * static_cast<size_t>(n)));
        }
    }
    if (!*status) {
        try {
            // Every pivot starts unallocated; broken ones are marked in the loop below.
            plate.alloc.assign(static_cast<size_t>(n), CONFIG_AllocInfo{0, 0, 0, 0.0, CONFIG_UNALLOCATED, 0});
        } catch (const std::bad_alloc &) {
            *status = CONFIG__NO_MEMORY;
            WoeRep(0, status, "Unable to allocate info structure for %d field %d pivots (%ld bytes)",
                   field, n, static_cast<long>(sizeof(CONFIG_AllocInfo) * static_cast<size_t>(n)));
        }
    }
    ConfigAccessItem(fid, "yPiv", 4, desc, &n, &yPiv, nullptr, status);
    ConfigAccessItem(fid, "xPark", 4, desc, &n, &xPark, nullptr, status);
    ConfigAccessItem(fid, "yPark", 4, desc, &n, &yPark, nullptr, status);
    // The park angles must be there and well formed; the pivot angle rule
    // gives the angle of a parked button instead.
    ConfigAccessItem(fid, "tPark", 8, desc, &n, &tPark, nullptr, status);
    ConfigAccessItem(fid, "inUse", 2, desc, &n, &inUse, nullptr, status);
    if (!*status) {
        // maxExt is optional: probing with a local status keeps its absence from being an error,
        // and the probe id is released before the real access.
        CaskIdType probe = 0;
        StatusType local = 0;
        CaskFind(fid, "maxExt", &probe, &local);
        if (!local) {
            CaskFreeId(probe, &local);
            ConfigAccessItem(fid, "maxExt", 4, desc, &n, &maxExt, nullptr, status);
        }
    }
    // Stops at the first error, including one from GantryConWhichSpec, which is given 1-based
    // pivot numbers.
    for (int i = 0; i < n && !*status; ++i) {
        CONFIG_PivotInfo &p = plate.pivots[static_cast<size_t>(i)];
        p.X = Config__at<int32_t>(xPiv, i);
        p.Y = Config__at<int32_t>(yPiv, i);
        p.ParkX = Config__at<int32_t>(xPark, i);
        p.ParkY = Config__at<int32_t>(yPark, i);
        p.Theta = ConfigThetaPiv(p.X, p.Y);
        p.AllowAllocChange = 1;
        unsigned spec = 0;
        const char *specName = nullptr;
        GantryConWhichSpec(e->inst, constants, static_cast<unsigned>(field),
                           static_cast<unsigned>(i + 1), &spec, &specName, status);
        p.FibreType = static_cast<int>(spec);
        const int64_t length = maxExt ? Config__at<int32_t>(maxExt, i)
                                      : static_cast<int64_t>(GantryGetFibreLength(e->inst, p.FibreType));
        // Maximum extension less 1000, never below zero: 250000 gives 249000 and 800 gives 0.
        p.FibreLength = static_cast<uint32_t>(length > 1000 ? length - 1000 : 0);
        // An inUse value of zero marks the fibre broken: its type comes from GantryBrokenFibreType
        // and its state becomes CONFIG_BROKEN.
        if (Config__at<int16_t>(inUse, i) == 0) {
            p.FibreType = GantryBrokenFibreType(e->inst, p.FibreType);
            plate.alloc[static_cast<size_t>(i)].State = CONFIG_BROKEN;
        }
    }
    // built is set only when every array was read; fid is released whatever happened.
    plate.built = !*status;
    StatusType ignore = 0;
    CaskFreeId(fid, &ignore);
}

}  // namespace

void Config__initPivots(ConfigEngineStruct *e, CaskIdType constants, StatusType *status)
{
    if (*status) return;
    const unsigned fields = GantryGetNumFields(e->inst);
    // Checked before any plate is touched, so that indexing plates by field stays within
    // CONFIG_MAX_FIELDS.
    if (fields > CONFIG_MAX_FIELDS) {
        *status = CONFIG__INVAL_DIMS;
        WoeRep(0, status, "The instrument has %d field plates: at most %d are supported",
               static_cast<int>(fields), static_cast<int>(CONFIG_MAX_FIELDS));
        return;
    }
    for (unsigned f = 0; f < fields && !*status; ++f)
        Config__buildPlate(e, constants, static_cast<int>(f), status);
    // After any failure every plate, including those already built, is emptied and its memory
    // returned, so no partial tables remain.
    if (*status)
        for (Config__Plate &p : e->plates) {
            p.pivots.clear();
            p.pivots.shrink_to_fit();
            p.alloc.clear();
            p.alloc.shrink_to_fit();
            p.built = false;
        }
}
