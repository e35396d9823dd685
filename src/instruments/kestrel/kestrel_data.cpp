// Kestrel's installation data for the data generator: the constants files
// of the 400 and 404 fibre plates and the telescope-model files of plates 0
// and 1, invented from the instrument's own limits (see below).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "gantry/gantry.h"
#include "instruments/instrument_data.h"
#include "instruments/kestrel/kestrel.h"
#include "instruments/kestrel/kestrel_model.h"

// ===========================================================================
// Kestrel: "Kestrelconstants400.cask" (400 fibres, plates field0 and
// field1), "Kestrelconstants.cask" (404 fibres) and the distortion and
// linear model files of plate 0 and of plate 1.
//
// Layout, from the instrument's limits:
//  - pivots evenly round a ring of radius Extension - 3000 (within reach of
//    the plate centre), numbered anticlockwise from the top of the plate,
//    each placed to within a few microns (measurement scatter);
//  - each park on the line from its pivot to the centre at radius
//    FieldRad + MaxSize + 2300 (outside the field by more than a button's
//    length, inside FieldRadIncPark), the button pointing at its pivot so
//    that its fibre runs straight out to the pivot;
//  - the grasp point (where the gripper takes a parked button) in the middle
//    of the button's body;
//  - a few fibres out of use on each plate, some on one plate only;
//  - plate 1 measured separately: its scatter differs from plate 0's.
namespace {

const double Pi = 3.14159265358979323846;
const double ArcsecToRad = Pi / 648000.0;


// Fibres out of use (numbered from 1) on plates 0 and 1.  Some are broken
// on both plates, some on one only (the synthetic Petrel plate loses both).
const std::vector<int> Broken400[2] = {{37, 158, 291}, {37, 204, 333, 377}};
const std::vector<int> Broken404[2] = {{58, 173, 289}, {58, 212, 395}};

// Scatter of the measured pivot and park positions, microns.
const double PivotScatter = 15.0;
const double ParkScatter = 8.0;

// Where the gripper takes a parked button, microns along its axis.
const double GraspAlong = (KESTREL_BODY.along1 + KESTREL_BODY.along2) / 2.0;

// The distortion at the reference wavelength: plate scale such that the
// usable field radius is 1.0 degree on the sky, with 2 per cent pincushion
// at the field edge (the r^3 term), no higher terms.
const double RefWavelength = 0.6;     // micrometres
const double FieldAngle = 3600.0;     // arcseconds at FieldRad
const double EdgePincushion = 0.02;   // (b r^3) / (a r) at the field edge

// Offsets of the distortion centre (microns) and the plate -> positioner
// transforms (a .. f) of the two plates: small mounting differences.
const double DistCentre[2][2] = {{0.0, 0.0}, {12.0, -7.5}};
const double Linear[2][6] = {{15.0, 1.0000120, -0.0000350, -22.0, 0.0000350, 1.0000080},
                             {-9.0, 0.9999930, 0.0000210, 31.0, -0.0000180, 0.9999950}};

struct Plate {
    std::vector<int32_t> xPiv, yPiv, xPark, yPark, graspX, graspY;
    std::vector<double> tPark;
    std::vector<uint16_t> inUse;
};

Plate makePlate(GantryType inst, unsigned numPivots, unsigned plate,
                const std::vector<int> &broken)
{
    const double pivotRadius = double(GantryGetMaxExtension(inst)) - 3000.0;
    const double parkRadius = double(GantryGetFieldRadius(inst)) + 9700.0 + 2300.0;
    const uint32_t seed = numPivots * 10u + plate + 1u;

    Plate p;
    for (unsigned k = 0; k < numPivots; ++k) {
        // Pivot 1 just anticlockwise of the top of the plate.
        double phi = Pi / 2.0 + 2.0 * Pi * (k + 0.5) / numPivots;
        double rp = pivotRadius + PivotScatter * InstrumentDataWobble(seed, 4 * k);
        double tangential = PivotScatter * InstrumentDataWobble(seed, 4 * k + 1);
        double px = rp * std::cos(phi) - tangential * std::sin(phi);
        double py = rp * std::sin(phi) + tangential * std::cos(phi);
        int32_t ipx = InstrumentDataMicrons(px), ipy = InstrumentDataMicrons(py);

        // The park on the line from the (rounded) pivot to the centre.
        double r = std::hypot(double(ipx), double(ipy));
        double rk = parkRadius + ParkScatter * InstrumentDataWobble(seed, 4 * k + 2);
        int32_t ikx = InstrumentDataMicrons(ipx * rk / r), iky = InstrumentDataMicrons(ipy * rk / r);
        double t = InstrumentDataButtonAngle(double(ipx - ikx), double(ipy - iky));

        p.xPiv.push_back(ipx);
        p.yPiv.push_back(ipy);
        p.xPark.push_back(ikx);
        p.yPark.push_back(iky);
        p.tPark.push_back(t);
        p.graspX.push_back(InstrumentDataMicrons(ikx - GraspAlong * std::sin(t)));
        p.graspY.push_back(InstrumentDataMicrons(iky + GraspAlong * std::cos(t)));
        p.inUse.push_back(1);
    }
    for (int fibre : broken)
        if (fibre >= 1 && unsigned(fibre) <= numPivots) p.inUse[unsigned(fibre) - 1] = 0;
    return p;
}

void writeConstants(GantryType inst, const std::vector<int> (&broken)[2], const std::string &dir,
                    const char *file, StatusType *status)
{
    if (*status) return;
    const unsigned n = GantryGetNumPivots(inst);
    InstrumentDataTree tree("constants", status);
    for (unsigned f = 0; f < 2 && !*status; ++f) {
        Plate p = makePlate(inst, n, f, broken[f]);
        char name[16];
        std::snprintf(name, sizeof name, "field%u", f);
        CaskIdType field = InstrumentDataStruct(tree.id(), name, status);
        InstrumentDataPutInts(field, "xPiv", p.xPiv, status);
        InstrumentDataPutInts(field, "yPiv", p.yPiv, status);
        InstrumentDataPutInts(field, "xPark", p.xPark, status);
        InstrumentDataPutInts(field, "yPark", p.yPark, status);
        InstrumentDataPut(field, "tPark", CASK_DOUBLE, p.tPark.data(), n, status);
        InstrumentDataPut(field, "inUse", CASK_USHORT, p.inUse.data(), n, status);
        InstrumentDataPutInts(field, "graspX", p.graspX, status);
        InstrumentDataPutInts(field, "graspY", p.graspY, status);
        if (field) {
            StatusType ignore = 0;
            CaskFreeId(field, &ignore);
        }
    }
    InstrumentDataWrite(tree, dir, file, status);
}

// The wavelength terms that the Kestrel optics add to the file's a, b, c
// (d has none), as functions of l = 1 / lambda (lambda in micrometres): the
// optical design's figures, written out here on their own so that the files
// do not come from the model code they are meant to test.
struct DistShift {
    double a, b, c;
};
DistShift wavelengthTerms(double lambda)
{
    const double l = 1.0 / lambda;
    return {l * (-19382.9 + l * (6936.93 - l * 1422.37)),
            l * (71210230.0 + l * (-36161500.0 + l * 7859900.0)),
            l * (-105989000000.0 + l * (80613000000.0 - l * 15790000000.0))};
}

// The file coefficients a, b (c = d = 0) that give the reference distortion
// at the reference wavelength.  On the x axis about the distortion centre a
// sky angle r (radians) lands at
//   x(r) = (a + A) r + (b + B) r^3 + (c + C) r^5
// with A, B, C the wavelength terms.  The edge of the field, FieldAngle from
// the centre, must land at FieldRad, the r^3 and r^5 terms together making
// EdgePincushion of the linear term there.
KestrelDistType distortion(GantryType inst, unsigned plate)
{
    const double edge = FieldAngle * ArcsecToRad;  // radians
    const DistShift w = wavelengthTerms(RefWavelength);
    const double linear = GantryGetFieldRadius(inst) / (edge * (1.0 + EdgePincushion));
    KestrelDistType d;
    d.a = linear - w.a;
    d.c = 0.0;
    d.d = 0.0;
    // (b + B) edge^3 + C edge^5 = EdgePincushion * linear * edge
    d.b = (EdgePincushion * linear * edge - w.c * std::pow(edge, 5)) / std::pow(edge, 3) - w.b;
    d.x0 = DistCentre[plate][0];
    d.y0 = DistCentre[plate][1];
    return d;
}

void writeModel(GantryType inst, unsigned plate, const std::string &dir, StatusType *status)
{
    if (*status) return;
    KestrelDistType d = distortion(inst, plate);
    std::printf("Kestrel plate %u distortion: a %.6f um/rad (%.4f um/arcsec), b %.6e, c %g, "
                "d %g, x0 %g, y0 %g\n",
                plate, d.a, d.a * ArcsecToRad, d.b, d.c, d.d, d.x0, d.y0);
    {
        InstrumentDataTree tree("distortion", status);
        InstrumentDataPut(tree.id(), "a", CASK_DOUBLE, &d.a, 0, status);
        InstrumentDataPut(tree.id(), "b", CASK_DOUBLE, &d.b, 0, status);
        InstrumentDataPut(tree.id(), "c", CASK_DOUBLE, &d.c, 0, status);
        InstrumentDataPut(tree.id(), "d", CASK_DOUBLE, &d.d, 0, status);
        InstrumentDataPut(tree.id(), "x0", CASK_DOUBLE, &d.x0, 0, status);
        InstrumentDataPut(tree.id(), "y0", CASK_DOUBLE, &d.y0, 0, status);
        InstrumentDataWrite(tree, dir, plate ? KESTREL_DIST_FILE1 : KESTREL_DIST_FILE0, status);
    }
    {
        InstrumentDataTree tree("linear", status);
        InstrumentDataPut(tree.id(), "coeffs", CASK_DOUBLE, Linear[plate], 6, status);
        InstrumentDataWrite(tree, dir, plate ? KESTREL_LIN_FILE1 : KESTREL_LIN_FILE0, status);
    }
}

}  // namespace

void KestrelWriteData(const char *dirName, StatusType *status)
{
    if (*status) return;
    const std::string dir = dirName;
    GantryType k400 = nullptr, k404 = nullptr;
    if (!KestrelGantryInit(KESTREL_VARIANT_400, &k400) ||
        !KestrelGantryInit(KESTREL_VARIANT_404, &k404)) {
        std::fprintf(stderr, "make_instrument_data: cannot build the Kestrel instruments\n");
        *status = GANTRY__NOCONS;
    }
    writeConstants(k400, Broken400, dir, KESTREL_CONSTANTS_400_FILE, status);
    writeConstants(k404, Broken404, dir, KESTREL_CONSTANTS_404_FILE, status);
    writeModel(k400, 0, dir, status);
    writeModel(k400, 1, dir, status);
    GantryFree(k400);
    GantryFree(k404);
}
