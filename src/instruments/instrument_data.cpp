// The Cask helpers of the instrument data writers.
#include "instruments/instrument_data.h"

#include <cmath>
#include <cstdio>

InstrumentDataTree::InstrumentDataTree(const char *name, StatusType *status)
{
    CaskCreate(name, 0, nullptr, &id_, status);
}

InstrumentDataTree::~InstrumentDataTree()
{
    // Each release gets a fresh status, so the caller's failure, or a failed delete, does not stop
    // the identifier being freed.
    StatusType ignore = 0;
    if (id_) {
        CaskDelete(id_, &ignore);
        ignore = 0;
        CaskFreeId(id_, &ignore);
    }
}

CaskIdType InstrumentDataStruct(CaskIdType parent, const char *name, StatusType *status)
{
    CaskIdType id = 0;
    CaskNew(parent, name, 0, nullptr, CASK_STRUCT, 0, nullptr, &id, status);
    return id;
}

void InstrumentDataPut(CaskIdType parent, const char *name, CaskCodeType code, const void *data,
                       uint32_t count, StatusType *status)
{
    // An earlier failure returns before anything is created, so a chain of puts stops at the first
    // error.
    if (*status) return;
    CaskIdType id = 0;
    uint32_t dims[1] = {count};
    CaskNew(parent, name, 0, nullptr, code, count ? 1 : 0, dims, &id, status);
    // A scalar (count 0) still writes one element; for example, CASK_INT with count 3 writes three
    // times its size.
    uint64_t bytes = uint64_t(CaskTypeSize(code)) * (count ? count : 1);
    CaskPut(id, bytes, 0, data, status);
    // The identifier is freed even when the put failed.
    if (id) {
        StatusType ignore = 0;
        CaskFreeId(id, &ignore);
    }
}

void InstrumentDataPutInts(CaskIdType parent, const char *name, const std::vector<int32_t> &v,
                           StatusType *status)
{
    InstrumentDataPut(parent, name, CASK_INT, v.data(), uint32_t(v.size()), status);
}

void InstrumentDataWrite(const InstrumentDataTree &tree, const std::string &dir, const char *file,
                         StatusType *status)
{
    if (*status) return;
    std::string path = dir + "/" + file;
    CaskWrite(tree.id(), path.c_str(), status);
    if (*status)
        std::fprintf(stderr, "make_instrument_data: cannot write \"%s\" (status %lx)\n",
                     path.c_str(), static_cast<unsigned long>(uint32_t(*status)));
    else
        std::printf("%s\n", path.c_str());
}

double InstrumentDataWobble(uint32_t seed, uint32_t index)
{
    uint32_t h = seed * 0x9E3779B1u ^ (index + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // h runs from 0 to 2^32 - 1, so h / 2^31 lies in [0, 2) and the result in [-1, 1).
    return double(h) / 2147483648.0 - 1.0;
}

// lround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t InstrumentDataMicrons(double v) { return int32_t(std::lround(v)); }

double InstrumentDataButtonAngle(double dx, double dy)
{
    const double t = std::atan2(-dx, dy);
    // For (0, 1) this gives 0, and for (-1, 0) it gives pi/2. Negative atan2 results are lifted by
    // 2 pi.
    return t < 0.0 ? t + 6.283185307179586476925287 : t;
}
