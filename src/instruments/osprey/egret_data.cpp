// Egret's installation data for the data generator: the positioner status
// file the constants are converted from ("ploverInsStatus.cask") and the one
// the plate model is read from ("fpInsStatus.cask"), both in dir/../config:
// the instrument names them "../config/..." relative to the folder it is
// given, the executable's when no other is set.
//
// Layout, from the instrument's limits:
//  - 264 pivots evenly round a ring of radius PivotRadius, within reach of
//    the plate centre for every fibre (Extension), placed to a few microns;
//  - each park on the line from its pivot to the centre just outside the
//    field, the button's tail pointing at its pivot;
//  - fibre types spread round the plate: a guide fibre every 33rd pivot,
//    IFU and IFU-sky fibres in pairs, eight Quill fibres, two Lantern sky
//    fibres, one test fibre, the rest Nettle fibres;
//  - a few fibres out of use, some on plate 1 only (Lantern fibres keep
//    plate 2's flag);
//  - a plate model whose 0.2-degree field radius lands at FieldRad, with a
//    1 per cent pincushion and a small chromatic term.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "instruments/instrument_data.h"
#include "instruments/osprey/egret.h"
#include "instruments/osprey/egret_model.h"

namespace {

const double Pi = 3.14159265358979323846;
const unsigned Fibres = 264;
const unsigned Elements = Fibres + 1;  // element 0 of each array is unused

const double PivotRadius = 459000.0;
// Disc wholly outside the field: FieldRad + button radius + 1000.
const double ParkRadius = 433000.0 + OSPREY_BUTTON_RADIUS + 1000.0;
const double PivotScatter = 12.0, ParkScatter = 6.0;

// Status-file fibre-type codes.
enum { GUIDE = 6, IFU = 3, IFU_SKY = 4, NETTLE = 2, QUILL = 8, LANTERN = 5, TEST = 7 };

// Fibres out of use, by plate of the status file; 100 and 200 are Lantern
// fibres out of use on plate 1 only: they stay in use.
const std::vector<unsigned> OutOfUse1 = {17, 100, 145, 200, 230};
const std::vector<unsigned> OutOfUse2 = {58, 145, 190};

const double FieldDegrees = 0.2;
const double EdgePincushion = 0.01;

int typeOf(unsigned k)
{
    if (k % 33 == 0) return GUIDE;
    if (k == 100 || k == 200) return LANTERN;
    if (k == 150) return TEST;
    if (k % 33 == 8 || k % 33 == 25) return k % 2 ? IFU : IFU_SKY;
    if (k % 33 == 9 || k % 33 == 26) return k % 2 ? IFU : IFU_SKY;
    if (k % 33 == 16) return QUILL;
    return NETTLE;
}

void writePlate(CaskIdType top, unsigned plate, StatusType *status)
{
    if (*status) return;
    std::vector<int32_t> xPiv(Elements), yPiv(Elements), xPark(Elements), yPark(Elements),
        type(Elements);
    std::vector<double> tPark(Elements);
    std::vector<uint16_t> inUse(Elements, 1);
    inUse[0] = 0;
    const uint32_t seed = 264u * 10u + plate;
    for (unsigned k = 1; k <= Fibres; ++k) {
        const double phi = Pi / 2.0 + 2.0 * Pi * (k - 0.5) / Fibres;
        const double rp = PivotRadius + PivotScatter * InstrumentDataWobble(seed, 3 * k);
        const int32_t px = InstrumentDataMicrons(rp * std::cos(phi));
        const int32_t py = InstrumentDataMicrons(rp * std::sin(phi));
        const double r = std::hypot(double(px), double(py));
        const double rk = ParkRadius + ParkScatter * InstrumentDataWobble(seed, 3 * k + 1);
        const int32_t kx = InstrumentDataMicrons(px * rk / r);
        const int32_t ky = InstrumentDataMicrons(py * rk / r);
        xPiv[k] = px;
        yPiv[k] = py;
        xPark[k] = kx;
        yPark[k] = ky;
        tPark[k] = InstrumentDataButtonAngle(double(px - kx), double(py - ky));
        type[k] = typeOf(k);
    }
    for (unsigned k : plate == 1 ? OutOfUse1 : OutOfUse2) inUse[k] = 0;

    char name[16];
    std::snprintf(name, sizeof name, "Plate%u_Data", plate);
    CaskIdType id = InstrumentDataStruct(top, name, status);
    InstrumentDataPutInts(id, "xPiv", xPiv, status);
    InstrumentDataPutInts(id, "yPiv", yPiv, status);
    InstrumentDataPutInts(id, "xPark", xPark, status);
    InstrumentDataPutInts(id, "yPark", yPark, status);
    InstrumentDataPut(id, "tPark", CASK_DOUBLE, tPark.data(), Elements, status);
    InstrumentDataPutInts(id, "type", type, status);
    InstrumentDataPut(id, "inUse", CASK_USHORT, inUse.data(), Elements, status);
    if (id) {
        StatusType ignore = 0;
        CaskFreeId(id, &ignore);
    }
}

// The model vector (see egret_model.h): near-identity plate -> positioner
// transform, no rotation or non-perpendicularity, scale 1, and the
// distortion d0 (mm per degree), d1 (pincushion) and d3 (chromatic).
std::vector<double> modelVector()
{
    std::vector<double> v(FPCOLMDL_NPARAMS, 0.0);
    const double lin[6] = {12.0, 1.0000150, -0.0000220, -8.0, 0.0000220, 0.9999870};
    for (int i = 0; i < 6; ++i) v[i] = lin[i];
    v[7] = 1.0;
    // R(theta) = 1000 (d0 theta + d1 theta^3): FieldRad at FieldDegrees with
    // EdgePincushion of the linear term there.
    const double d0 = 433000.0 / (1000.0 * FieldDegrees * (1.0 + EdgePincushion));
    v[8] = d0;
    v[9] = EdgePincushion * d0 / (FieldDegrees * FieldDegrees);
    v[11] = 150.0;  // about 50 microns at the field edge at 600 nm
    return v;
}

}  // namespace

void EgretWriteData(const char *dirName, StatusType *status)
{
    if (*status) return;
    const std::string dir = std::string(dirName) + "/../config";
    if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "make_instrument_data: cannot make \"%s\"\n", dir.c_str());
        *status = CASK__FWRITE;
        return;
    }
    {
        InstrumentDataTree tree("ploverInsStatus", status);
        const int32_t stamp = 1825000000;
        InstrumentDataPut(tree.id(), "UPDATE_TIME", CASK_INT, &stamp, 0, status);
        writePlate(tree.id(), 1, status);
        writePlate(tree.id(), 2, status);
        InstrumentDataWrite(tree, dir, "ploverInsStatus.cask", status);
    }
    {
        InstrumentDataTree tree("fpInsStatus", status);
        const std::vector<double> v = modelVector();
        for (unsigned plate = 1; plate <= 2 && !*status; ++plate) {
            char name[16];
            std::snprintf(name, sizeof name, "Plate%u_Data", plate);
            CaskIdType id = InstrumentDataStruct(tree.id(), name, status);
            InstrumentDataPut(id, FPCOLMDL_ITEM, CASK_DOUBLE, v.data(), FPCOLMDL_NPARAMS, status);
            if (id) {
                StatusType ignore = 0;
                CaskFreeId(id, &ignore);
            }
        }
        InstrumentDataWrite(tree, dir, "fpInsStatus.cask", status);
    }
}
