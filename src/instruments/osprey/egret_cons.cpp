// Egret constants: the Osprey positioner's status file converted into the
// common one-plate constants layout, and the fibre-type lookup with its
// cache.
//
// The status file holds "Plate1_Data" and "Plate2_Data", each with per-fibre
// arrays of 265 elements whose element 0 is unused (fibres count from 1).
// The positioner works on plate 2; plate 1's flags only take fibres out of
// use.
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "gantry/gantry_files.h"
#include "instruments/osprey/egret.h"

namespace {

constexpr uint32_t EGRET_ELEMENTS = 265;  // per-fibre arrays of the status file
constexpr uint32_t EGRET_FIBRES = 264;
const char EGRET_STATUS_FILE[] = "../config/ploverInsStatus.cask";

// The per-fibre arrays the converted plate keeps (reduced to 264 elements).
const char *const EgretFibreItems[] = {"tPark", "xPiv", "yPiv", "xPark", "yPark", "type",
                                       "inUse"};

bool Egret__isFibreItem(const char *name)
{
    for (const char *item : EgretFibreItems)
        if (strcmp(name, item) == 0) return true;
    return false;
}

// Drops the first element of a one-dimensional array of 265 elements.
void Egret__dropFirstElement(CaskIdType id, CaskCodeType code, StatusType *status)
{
    if (*status) return;
    const size_t size = static_cast<size_t>(CaskTypeSize(code));
    try {
        std::vector<unsigned char> data(size * EGRET_ELEMENTS);
        uint64_t got = 0;
        CaskGet(id, data.size(), 0, data.data(), &got, status);
        uint32_t dims[1] = {EGRET_FIBRES};
        CaskResize(id, 1, dims, status);
        CaskPut(id, size * EGRET_FIBRES, 0, data.data() + size, status);
    } catch (const std::bad_alloc &) {
        *status = CASK__NOMEM;
    }
}

// The status file's update stamp: its top-level integer "UPDATE_TIME", 0
// when there is none.
int32_t Egret__updateTime(CaskIdType top, const char *where, StatusType *status)
{
    if (*status) return 0;
    Gantry__IdHolder item;
    CaskFind(top, "UPDATE_TIME", &item.id, status);
    if (*status == CASK__NOITEM) {
        *status = 0;
        return 0;
    }
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(item.id, nullptr, &code, &ndims, dims, status);
    if (*status) return 0;
    int size = CaskTypeSize(code);
    if (!(code == CASK_INT || code == CASK_UINT) || ndims > 1 || (ndims == 1 && dims[0] != 1)) {
        *status = CASK__TYPE;
        WoeRep(0, status, "%s: \"UPDATE_TIME\" is not a 4-byte integer", where);
        return 0;
    }
    int32_t value = 0;
    CaskGet(item.id, static_cast<uint64_t>(size), 0, &value, nullptr, status);
    return value;
}

// Checks every per-fibre array of the plate before anything is changed.
void Egret__checkFibreItems(CaskIdType plate, const char *where, StatusType *status)
{
    for (int32_t i = 1; *status == 0; ++i) {
        Gantry__IdHolder item;
        StatusType s = 0;
        CaskIndex(plate, i, &item.id, &s);
        if (s) break;  // past the last component
        char name[CASK_NAME_SIZE];
        CaskInfo(item.id, name, nullptr, nullptr, nullptr, status);
        if (*status || !Egret__isFibreItem(name)) continue;
        std::vector<double> values;
        Gantry__readArray(plate, "Plate2_Data", name, false, EGRET_ELEMENTS, where, values,
                          nullptr, nullptr, status);
    }
}

// Turns the copied status file into the constants layout (see the file
// comment); the copy is changed in place.
void Egret__convertStatus(CaskIdType cons, const char *where, StatusType *status)
{
    if (*status) return;
    Gantry__IdHolder plate1, plate2;
    Gantry__findPart(cons, "Plate1_Data", where, &plate1, status);
    Gantry__findPart(cons, "Plate2_Data", where, &plate2, status);
    std::vector<double> inUse1, inUse2, type2;
    Gantry__IdHolder inUse2Id, type2Id;
    CaskCodeType inUse2Code = 0, type2Code = 0;
    Gantry__readArray(plate1.id, "Plate1_Data", "inUse", true, EGRET_ELEMENTS, where, inUse1,
                      nullptr, nullptr, status);
    Gantry__readArray(plate2.id, "Plate2_Data", "inUse", true, EGRET_ELEMENTS, where, inUse2,
                      &inUse2Id, &inUse2Code, status);
    Gantry__readArray(plate2.id, "Plate2_Data", "type", true, EGRET_ELEMENTS, where, type2,
                      &type2Id, &type2Code, status);
    Egret__checkFibreItems(plate2.id, where, status);
    if (*status) return;

    // A fibre out of use on plate 1 is out of use, except the Lantern sky
    // fibres (code 5), whose flag plate 2 decides alone.
    for (uint32_t k = 1; k <= EGRET_FIBRES; ++k)
        if (inUse1[k] == 0 && type2[k] != 5 && inUse2[k] != 0)
            Gantry__putInt(inUse2Id.id, inUse2Code, k, 0, status);

    // The 4th and 8th Quill fibres (code 8) get their own codes.
    int quill = 0;
    for (uint32_t k = 1; k <= EGRET_FIBRES; ++k) {
        if (type2[k] != 8) continue;
        ++quill;
        if (quill == 4) Gantry__putInt(type2Id.id, type2Code, k, 87, status);
        if (quill == 8) Gantry__putInt(type2Id.id, type2Code, k, 88, status);
    }

    int32_t stamp = Egret__updateTime(cons, where, status);
    {
        Gantry__IdHolder old, stampId;
        StatusType s = 0;
        CaskFind(plate2.id, "UPDATE_TIME", &old.id, &s);  // one stamp only
        if (s == 0) CaskDelete(old.id, status);
        CaskNew(plate2.id, "UPDATE_TIME", 0, nullptr, CASK_INT, 0, nullptr, &stampId.id, status);
        CaskPut(stampId.id, 4, 0, &stamp, status);
    }
    CaskRename(plate2.id, "field0", status);

    // Keep the per-fibre arrays (without element 0) and the stamp.
    for (int32_t i = 1; *status == 0;) {
        Gantry__IdHolder item;
        StatusType s = 0;
        CaskIndex(plate2.id, i, &item.id, &s);
        if (s) break;
        char name[CASK_NAME_SIZE];
        CaskCodeType code = 0;
        CaskInfo(item.id, name, &code, nullptr, nullptr, status);
        if (*status) break;
        if (Egret__isFibreItem(name)) {
            Egret__dropFirstElement(item.id, code, status);
            ++i;
        } else if (strcmp(name, "UPDATE_TIME") == 0) {
            ++i;
        } else {
            CaskDelete(item.id, status);  // the next component moves up to i
        }
    }
    CaskDelete(plate1.id, status);
}

// ---------------------------------------------------------------------------
// Fibre-type lookup cache: the "type" array of the last plate looked at.
// It holds its own identifier of the array, checked on every use, so a
// released or deleted structure is found again rather than read.
struct TypeCache {
    GantryCaskIdType constants = 0;
    unsigned plate = 5000;  // 5000: empty
    CaskIdType typeId = 0;
};
TypeCache Cache;

void Egret__emptyCache()
{
    StatusType s = 0;
    if (Cache.typeId) CaskFreeId(Cache.typeId, &s);
    Cache = TypeCache();
}

// The positioner's fibre-type code of a pivot (from 1) on a plate.
int64_t Egret__egretTypeCode(GantryCaskIdType constants, unsigned field, unsigned pivot,
                              StatusType *status)
{
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    if (Cache.plate == field && Cache.constants == constants) {
        StatusType s = 0;
        CaskInfo(Cache.typeId, nullptr, &code, &ndims, dims, &s);
        if (s) Egret__emptyCache();
    } else {
        Egret__emptyCache();
    }
    if (Cache.plate == 5000) {
        Gantry__IdHolder plate, type;
        GantryConFieldId(constants, field, &plate.id, status);
        CaskFind(plate.id, "type", &type.id, status);
        CaskInfo(type.id, nullptr, &code, &ndims, dims, status);
        if (*status) return 0;
        Cache.constants = constants;
        Cache.plate = field;
        std::swap(Cache.typeId, type.id);
    }
    int size = CaskTypeSize(code);
    bool integer = code != CASK_FLOAT && code != CASK_DOUBLE && code != CASK_CHAR &&
                   code != CASK_I64 && code != CASK_UI64 && size > 0;
    if (!integer || ndims != 1) {
        *status = CASK__TYPE;
        Egret__emptyCache();
        return 0;
    }
    if (pivot < 1 || pivot > dims[0]) {
        *status = CASK__INDEXERR;
        return 0;
    }
    unsigned char buf[4] = {};
    CaskGet(Cache.typeId, static_cast<uint64_t>(size), pivot - 1, buf, nullptr, status);
    if (*status) {
        Egret__emptyCache();
        return 0;
    }
    switch (code) {
    case CASK_UBYTE: return buf[0];
    case CASK_BYTE: return static_cast<int8_t>(buf[0]);
    case CASK_USHORT: { uint16_t v; memcpy(&v, buf, 2); return v; }
    case CASK_SHORT: { int16_t v; memcpy(&v, buf, 2); return v; }
    case CASK_UINT: { uint32_t v; memcpy(&v, buf, 4); return v; }
    default: { int32_t v; memcpy(&v, buf, 4); return v; }
    }
}

}  // namespace

const char *const EgretSpecNames[9] = {"GUIDE", "IFU",  "IFU_SKY", "NETTLE", "QUILL",
                                       "LANTERN", "TEST", "QUILL_7", "QUILL_8"};

void EgretReleaseCons(void *, GantryCaskIdType details)
{
    if (details == 0 || Cache.constants == details) Egret__emptyCache();
}

void AccessConsEgret(void *, const char *dirOverride, const char *dirFallback,
                     GantryRptRoutineType RptRoutine, void *RptArg, GantryCaskIdType *id,
                     StatusType *status)
{
    if (*status) return;
    *id = 0;
    char path[GANTRY_PATH_SIZE];
    CaskIdType fileId = 0;
    const char *dirs[2] = {dirOverride, dirFallback};
    Gantry__readFromDirs("Osprey instrument status file", EGRET_STATUS_FILE, dirs, 2, false,
                         &fileId, path, status);
    if (*status) return;
    if (RptRoutine) RptRoutine(RptArg, path, status);
    Gantry__editableCopy(fileId, path, Egret__convertStatus, id, status);
}

void WhichSpecEgret(void *, unsigned field, unsigned pivot, GantryCaskIdType Constants,
                    unsigned *spec, const char **SpecName, StatusType *status)
{
    if (*status) return;
    int64_t code = Egret__egretTypeCode(Constants, field, pivot, status);
    if (*status) return;
    int value;
    switch (code) {
    case 6: value = 0; break;
    case 3: value = 1; break;
    case 4: value = 2; break;
    case 2: value = 3; break;
    case 8: value = 4; break;
    case 5: value = 5; break;
    case 7: value = 6; break;
    case 87: value = 7; break;
    case 88: value = 8; break;
    case 0:
        *spec = 9;
        *SpecName = "Unused";
        return;
    default:
        printf("Unknown fibre type, %lld\n", static_cast<long long>(code));
        *spec = 10;
        *SpecName = "Unknown";
        return;
    }
    *spec = static_cast<unsigned>(value);
    *SpecName = EgretSpecNames[value];
}
