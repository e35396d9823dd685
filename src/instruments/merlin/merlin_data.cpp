// Merlin's installation data for the data generator: the constants file
// "Merlinconstants.cask" with plates field0 and field1.  Its telescope model
// reads no file.
//
// Layout, from the instrument's limits:
//  - 154 retractors (the pivots) evenly round a ring of radius PivotRadius,
//    beyond a parked button's tail and within reach of the plate centre
//    (Extension), numbered anticlockwise from the top of the plate, each
//    placed to within a few microns;
//  - each park on the line from its pivot to the centre, the button's disc
//    just outside the field and its tail pointing out at its pivot, so that
//    parked neighbours (some 6.4 mm apart) keep clear of one another;
//  - guide fibres where the pivot-type rule puts them (28, 70, 105, 147);
//  - a few fibres out of use on each plate, one on both;
//  - plate 1 measured separately: its scatter differs from plate 0's.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "instruments/instrument_data.h"
#include "instruments/merlin/merlin.h"

namespace {

const double Pi = 3.14159265358979323846;
const unsigned Fibres = 154;

// A parked tail reaches ParkRadius + MERLIN_TAIL_LENGTH = 171000.
const double PivotRadius = 172000.0;
// The disc wholly outside the field: FieldRad + button radius + 1000.
const double ParkRadius = 152500.0 + MERLIN_BUTTON_RADIUS + 1000.0;
const double PivotScatter = 10.0, ParkScatter = 5.0;

// Fibres out of use (from 1) on plates 0 and 1.
const std::vector<unsigned> OutOfUse[2] = {{12, 77, 131}, {12, 54, 99, 140}};

void writePlate(CaskIdType top, unsigned plate, StatusType *status)
{
    if (*status) return;
    std::vector<int32_t> xPiv, yPiv, xPark, yPark;
    std::vector<double> tPark;
    std::vector<uint16_t> inUse(Fibres, 1);
    const uint32_t seed = Fibres * 10u + plate + 1u;
    for (unsigned k = 0; k < Fibres; ++k) {
        const double phi = Pi / 2.0 + 2.0 * Pi * (k + 0.5) / Fibres;
        const double rp = PivotRadius + PivotScatter * InstrumentDataWobble(seed, 3 * k);
        const double across = PivotScatter * InstrumentDataWobble(seed, 3 * k + 1);
        const int32_t px = InstrumentDataMicrons(rp * std::cos(phi) - across * std::sin(phi));
        const int32_t py = InstrumentDataMicrons(rp * std::sin(phi) + across * std::cos(phi));
        // The park on the line from the (rounded) pivot to the centre.
        const double r = std::hypot(double(px), double(py));
        const double rk = ParkRadius + ParkScatter * InstrumentDataWobble(seed, 3 * k + 2);
        const int32_t kx = InstrumentDataMicrons(px * rk / r);
        const int32_t ky = InstrumentDataMicrons(py * rk / r);
        xPiv.push_back(px);
        yPiv.push_back(py);
        xPark.push_back(kx);
        yPark.push_back(ky);
        tPark.push_back(InstrumentDataButtonAngle(double(px - kx), double(py - ky)));
    }
    for (unsigned fibre : OutOfUse[plate]) inUse[fibre - 1] = 0;

    char name[16];
    std::snprintf(name, sizeof name, "field%u", plate);
    CaskIdType field = InstrumentDataStruct(top, name, status);
    InstrumentDataPutInts(field, "xPiv", xPiv, status);
    InstrumentDataPutInts(field, "yPiv", yPiv, status);
    InstrumentDataPutInts(field, "xPark", xPark, status);
    InstrumentDataPutInts(field, "yPark", yPark, status);
    InstrumentDataPut(field, "tPark", CASK_DOUBLE, tPark.data(), Fibres, status);
    InstrumentDataPut(field, "inUse", CASK_USHORT, inUse.data(), Fibres, status);
    if (field) {
        StatusType ignore = 0;
        CaskFreeId(field, &ignore);
    }
}

}  // namespace

void MerlinWriteData(const char *dir, StatusType *status)
{
    if (*status) return;
    InstrumentDataTree tree("constants", status);
    writePlate(tree.id(), 0, status);
    writePlate(tree.id(), 1, status);
    InstrumentDataWrite(tree, dir, MERLIN_CONSTANTS_FILE, status);
}
