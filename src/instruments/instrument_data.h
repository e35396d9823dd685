// Writing instrument installation data (constants and model files) for the
// data generator (tools/make_instrument_data): the Cask helpers every
// family's writer uses.  Each family's writer is in its own folder and named
// in its instrument record (writeData).
#ifndef INSTRUMENTS_INSTRUMENT_DATA_H
#define INSTRUMENTS_INSTRUMENT_DATA_H

#include <cstdint>
#include <string>
#include <vector>

#include "cask/cask.h"

// A top-level structure that is released (with everything in it) when the
// writer is done with it.
class InstrumentDataTree {
public:
    InstrumentDataTree(const char *name, StatusType *status);
    ~InstrumentDataTree();
    InstrumentDataTree(const InstrumentDataTree &) = delete;
    InstrumentDataTree &operator=(const InstrumentDataTree &) = delete;
    CaskIdType id() const { return id_; }

private:
    CaskIdType id_ = 0;
};

// A new structure component of parent; the caller releases the identifier.
CaskIdType InstrumentDataStruct(CaskIdType parent, const char *name, StatusType *status);

// A primitive component (a scalar when count is 0, else a 1-d array of count
// elements) holding the given values.
void InstrumentDataPut(CaskIdType parent, const char *name, CaskCodeType code, const void *data,
                       uint32_t count, StatusType *status);
void InstrumentDataPutInts(CaskIdType parent, const char *name, const std::vector<int32_t> &v,
                           StatusType *status);

// Writes the tree to dir/file and names the file on standard output (or the
// failure on standard error).
void InstrumentDataWrite(const InstrumentDataTree &tree, const std::string &dir, const char *file,
                         StatusType *status);

// Small measured-looking irregularities: a deterministic value in [-1, 1)
// from a seed and an index (an integer hash; identical on every platform).
double InstrumentDataWobble(uint32_t seed, uint32_t index);

// Rounded to whole microns.
int32_t InstrumentDataMicrons(double v);

// The angle of a button whose fibre leaves it along (dx, dy): anticlockwise
// from +y, in [0, 2 pi) (its unit vector is (-sin t, cos t)).
double InstrumentDataButtonAngle(double dx, double dy);

#endif
