// Sky-to-plate conversion of a whole configuration (ConvertXy) and of single
// positions, through the selected instrument's telescope model.
//
// The model parameters are recorded as used only when a whole conversion
// succeeded, so ParamsChanged never calls stale positions fresh.
#include "commands.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "field/field.h"
#include "output/output.h"

double ConfElementWavelength(GantryType inst, char type, int wlenIndex, const wavelensType &wlens)
{
    double w = GantryGetFibreWavelength(inst, type);
    if (wlenIndex >= 0 && wlenIndex < FIELD_NUM_WLENS) w = wlens.wlen[wlenIndex];
    return std::isfinite(w) ? w : 0.0;  // a damaged table: refused as empty
}

void ConfMeanToPlate(double cra, double cdec, double ra, double dec, const char *comment,
                     double mjd, const double amprms[21], double *xp, double *yp,
                     double field[2], StatusType *status)
{
    if (*status) return;
    double pmRa = 0, pmDec = 0, ara = 0, adec = 0;
    if (ConfGetProperMotions(comment, &pmRa, &pmDec))
        slaMapqk(ra, dec, pmRa, pmDec, 0.0, 0.0, amprms, &ara, &adec);
    else
        slaMapqkz(ra, dec, amprms, &ara, &adec);
    ConfObsSkyToPlate(cra, cdec, ara, adec, mjd, xp, yp, field, status);
}

namespace {

// Plate positions are held as 32-bit integers: a value that is not finite
// or does not fit is a failed conversion, never a wrapped position.
bool Conf__toPlate(double v, int32_t *out)
{
    if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return false;
    *out = static_cast<int32_t>(std::trunc(v));
    return true;
}

// Finds item 'name' of 'parent'; reports "CASK Item NAME not found".
CaskIdType Conf__item(CaskIdType parent, const char *name, StatusType *status)
{
    CaskIdType id = 0;
    if (*status) return 0;
    CaskFind(parent, name, &id, status);
    if (*status) WoeRep(0, status, "CASK Item %s not found", name);
    return id;
}

// Converts the elements from 'from' on of one target structure (or of
// 'objects').
void ConfDoXyConversion(GantryType inst, CaskIdType structure, double cra, double cdec, double mjd,
                        const double amprms[21], const wavelensType &wlens, size_t from,
                        StatusType *status)
{
    if (*status) return;
    struct Ids {
        CaskIdType ra = 0, dec = 0, type = 0, x = 0, y = 0, comment = 0, wlen = 0;
        CaskIdType dhdx = 0, dddx = 0, dhdy = 0, dddy = 0;
        ~Ids()
        {
            for (CaskIdType id : {ra, dec, type, x, y, comment, wlen, dhdx, dddx, dhdy, dddy}) {
                StatusType ignore = 0;
                if (id) CaskFreeId(id, &ignore);
            }
        }
    } ids;
    ids.ra = Conf__item(structure, "ra", status);
    ids.dec = Conf__item(structure, "dec", status);
    ids.type = Conf__item(structure, "type", status);
    ids.x = Conf__item(structure, "x", status);
    ids.y = Conf__item(structure, "y", status);
    if (*status) return;
    {
        // A structure made from a field without targets has no comments.
        WoeLevel level;
        CaskFind(structure, "comment", &ids.comment, status);
        if (*status == CASK__NOITEM) {
            ids.comment = 0;
            WoeAnnul(status);
        }
    }
    {
        WoeLevel level;
        CaskFind(structure, "wlenIndex", &ids.wlen, status);
        if (*status) {
            ids.wlen = 0;
            WoeAnnul(status);
        }
    }
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(ids.ra, nullptr, nullptr, &ndims, dims, status);
    if (*status) return;
    const size_t n = ndims == 1 ? dims[0] : 0;
    if (n <= from) return;
    if (!ids.comment) {
        *status = CASK__NOITEM;
        WoeRep(0, status, "CASK Item %s not found", "comment");
        return;
    }

    // In-place access to the arrays, each checked for its type and length.
    auto access = [&](CaskIdType id, CaskCodeType code, size_t perElement) -> void * {
        if (*status || !id) return nullptr;
        CaskCodeType c = 0;
        int32_t nd = 0;
        uint32_t d[CASK_MAX_DIMS] = {};
        CaskInfo(id, nullptr, &c, &nd, d, status);
        uint64_t elements = 1;
        for (int32_t k = 0; k < nd; ++k) elements *= d[k];
        if (!*status && (c != code || elements != n * perElement)) {
            *status = CASK__INVITEM;
            WoeRep(0, status, "CASK item of unexpected type or size in the target list");
            return nullptr;
        }
        void *data = nullptr;
        uint64_t length = 0;
        CaskPointer(id, &data, &length, status);
        return data;
    };
    auto *ra = static_cast<double *>(access(ids.ra, CASK_DOUBLE, 1));
    auto *dec = static_cast<double *>(access(ids.dec, CASK_DOUBLE, 1));
    auto *type = static_cast<char *>(access(ids.type, CASK_CHAR, 1));
    auto *x = static_cast<int32_t *>(access(ids.x, CASK_INT, 1));
    auto *y = static_cast<int32_t *>(access(ids.y, CASK_INT, 1));
    auto *comment = static_cast<char *>(access(ids.comment, CASK_CHAR, FIELD_TEXT_LEN));
    auto *wlen = static_cast<int16_t *>(access(ids.wlen, CASK_SHORT, 1));
    if (*status) return;

    // The guide derivatives exist only in guide lists and 'objects'.  A
    // missing one is no error; one of the wrong type or size is.
    double *deriv[4] = {nullptr, nullptr, nullptr, nullptr};
    const char *derivNames[4] = {"dhdx", "dddx", "dhdy", "dddy"};
    CaskIdType *derivIds[4] = {&ids.dhdx, &ids.dddx, &ids.dhdy, &ids.dddy};
    for (int k = 0; k < 4; ++k) {
        {
            WoeLevel level;
            CaskFind(structure, derivNames[k], derivIds[k], status);
            if (*status) {
                *derivIds[k] = 0;
                WoeAnnul(status);
                continue;
            }
        }
        deriv[k] = static_cast<double *>(access(*derivIds[k], CASK_DOUBLE, 1));
        if (*status) return;
    }
    const bool haveDeriv = deriv[0] && deriv[1] && deriv[2] && deriv[3];

    const double pointing = GantryGetPointingWavelength(inst);
    const char unalloc = GantryUnallocatedType(inst);

    // The observing wavelength of each element: its fibre's, or the field's
    // wavelength of its slot.  An empty slot holds 0, which the model
    // refuses: the element fails, never silently converted at another
    // wavelength.
    std::vector<double> wave(n);
    for (size_t i = 0; i < n; ++i)
        wave[i] = ConfElementWavelength(inst, type[i], wlen ? wlen[i] : -1, wlens);

    auto elementName = [&](size_t i, char name[FIELD_TEXT_LEN]) {
        name[0] = '\0';
        StatusType s = 0;
        ConfArrayGetString(structure, "name", static_cast<long>(i), name, &s);
    };
    // Prepares the model for element i's wavelength.
    auto prepare = [&](size_t i) {
        ConfObsPrepare(mjd, pointing, wave[i], status);
        if (!*status) return;
        char name[FIELD_TEXT_LEN];
        elementName(i, name);
        if (wlen && wlen[i] >= 0 && wlen[i] < FIELD_NUM_WLENS && wave[i] == 0.0)
            WoeRep(0, status, "No wavelength WLEN%d in the field for object %d - %s", wlen[i] + 1,
                   static_cast<int>(i), name);
        WoeRep(0, status, "Error converting to xy for object %d - %s", static_cast<int>(i), name);
    };
    // Converts element i with the model prepared for its wavelength; writes
    // its items only when the whole conversion succeeded.
    auto convert = [&](size_t i) {
        if (type[i] == unalloc) {
            double r = 0, d = 0;
            ConfObsFieldToSky(cra, cdec, x[i], y[i], mjd, &r, &d, status);
            if (*status) {
                WoeRep(0, status, "Error converting from xy for fibre %d", static_cast<int>(i));
                return;
            }
            ra[i] = r;
            dec[i] = d;
            return;
        }
        char text[FIELD_TEXT_LEN];
        memcpy(text, comment + i * FIELD_TEXT_LEN, FIELD_TEXT_LEN);
        text[FIELD_TEXT_LEN - 1] = '\0';
        double xp = 0, yp = 0, field[2] = {0, 0};
        ConfMeanToPlate(cra, cdec, ra[i], dec[i], text, mjd, amprms, &xp, &yp, field, status);
        const double xf = field[0], yf = field[1];
        int32_t px = 0, py = 0;
        if (!*status && (!Conf__toPlate(xp, &px) || !Conf__toPlate(yp, &py))) *status = CONF__CNVERR;
        double dv[4] = {0, 0, 0, 0};
        const bool guide = !*status && GantryIsTargetGuide(inst, type[i]) && haveDeriv;
        if (guide) {
            double a = 0, dd = 0, ax = 0, dx = 0, ay = 0, dy = 0;
            ConfObsFieldToSky(cra, cdec, xf, yf, mjd, &a, &dd, status);
            ConfObsFieldToSky(cra, cdec, xf + 1000.0, yf, mjd, &ax, &dx, status);
            ConfObsFieldToSky(cra, cdec, xf, yf + 1000.0, mjd, &ay, &dy, status);
            dv[0] = (a - ax) / 1000.0;
            dv[1] = (dx - dd) / 1000.0;
            dv[2] = (a - ay) / 1000.0;
            dv[3] = (dy - dd) / 1000.0;
        }
        if (*status) {
            char name[FIELD_TEXT_LEN];
            elementName(i, name);
            WoeRep(0, status, "Error converting to xy for object %d - %s", static_cast<int>(i), name);
            return;
        }
        if (guide)
            for (int k = 0; k < 4; ++k) deriv[k][i] = dv[k];
        x[i] = px;
        y[i] = py;
    };

    // Preparing the model for a wavelength costs as much as a few hundred
    // conversions, so the elements are converted grouped by wavelength, each
    // group after one preparation.  The result must still be that of
    // converting every element in list order up to the first failure: a
    // failure in one group only bounds the groups after it, the elements
    // beyond the first failing one that an earlier group converted get their
    // old values back, and the first failing element is converted once more
    // on its own so that its reports are the ones the command gives.
    std::vector<double> distinct;
    for (size_t i = from; i < n; ++i)
        if (std::find(distinct.begin(), distinct.end(), wave[i]) == distinct.end())
            distinct.push_back(wave[i]);
    struct Saved {
        double ra, dec, d[4];
        int32_t x, y;
    };
    std::vector<Saved> saved;
    if (distinct.size() > 1) {
        saved.resize(n);
        for (size_t i = 0; i < n; ++i) {
            saved[i] = Saved{ra[i], dec[i], {0, 0, 0, 0}, x[i], y[i]};
            if (haveDeriv)
                for (int k = 0; k < 4; ++k) saved[i].d[k] = deriv[k][i];
        }
    }
    size_t firstFailure = n;
    for (double obsWave : distinct) {
        size_t first = from;
        while (wave[first] != obsWave) ++first;
        if (first >= firstFailure) continue;
        WoeLevel quiet;  // failures here are found again below, in order
        prepare(first);
        if (*status) firstFailure = first;
        for (size_t i = first; i < firstFailure && !*status; ++i)
            if (wave[i] == obsWave) {
                convert(i);
                if (*status) firstFailure = i;
            }
        WoeAnnul(status);
    }
    if (firstFailure < n) {
        for (size_t i = firstFailure + 1; i < saved.size(); ++i) {
            ra[i] = saved[i].ra;
            dec[i] = saved[i].dec;
            x[i] = saved[i].x;
            y[i] = saved[i].y;
            if (haveDeriv)
                for (int k = 0; k < 4; ++k) deriv[k][i] = saved[i].d[k];
        }
        prepare(firstFailure);
        if (!*status) convert(firstFailure);
        if (!*status) {  // not reproduced: still a failure, never "OK"
            *status = CONF__CNVERR;
            WoeRep(0, status, "Error converting to xy for object %d", static_cast<int>(firstFailure));
        }
    }
    // Later single conversions see the general wavelength again; a failure
    // here would leave the model prepared for another wavelength, so it is
    // reported, not ignored.
    if (!*status) {
        ConfObsPrepareGeneral(mjd, status);
        if (*status) WoeRep(0, status, "Error preparing the model for the observing wavelength");
    } else {
        StatusType ignore = 0;
        WoePush();
        ConfObsPrepareGeneral(mjd, &ignore);
        WoeAnnul(&ignore);
        WoePop(&ignore);
    }
}

struct FieldCentre {
    CaskIdType fieldData = 0;
    double appRa = 0, appDec = 0, mjd = 0;
    ~FieldCentre()
    {
        StatusType ignore = 0;
        if (fieldData) CaskFreeId(fieldData, &ignore);
    }
};

void Conf__readCentre(CaskIdType config, FieldCentre &c, StatusType *status)
{
    CaskFind(config, "fieldData", &c.fieldData, status);
    ArgGetd(c.fieldData, "appRa", &c.appRa, status);
    ArgGetd(c.fieldData, "appDec", &c.appDec, status);
    ArgGetd(c.fieldData, "configMjd", &c.mjd, status);
}

}  // namespace

void ConfConvertFrom(GantryType inst, CaskIdType config, CaskIdType structure, uint32_t from,
                     StatusType *status)
{
    if (*status) return;
    FieldCentre c;
    Conf__readCentre(config, c, status);
    wavelensType wlens;
    kestrelwlensFromCask(c.fieldData, &wlens, status);
    if (*status) return;
    double amprms[21];
    slaMappa(2000.0, c.mjd, amprms);
    GantrySetObsWavelength(inst, ConfApp.Obs.gwave);
    GantrySetObsWavelength2(inst, ConfApp.Obs.gwave2);
    ConfObsPrepareGeneral(c.mjd, status);
    ConfDoXyConversion(inst, structure, c.appRa, c.appDec, c.mjd, amprms, wlens, from, status);
}

void ConfPlateToMean(GantryType inst, CaskIdType config, double xp, double yp, double *ra,
                     double *dec, StatusType *status)
{
    if (*status) return;
    FieldCentre c;
    Conf__readCentre(config, c, status);
    double amprms[21];
    slaMappa(2000.0, c.mjd, amprms);
    const double pointing = GantryGetPointingWavelength(inst);
    ConfObsPrepare(c.mjd, pointing, pointing, status);
    double ara = 0, adec = 0;
    ConfObsPlateToSky(c.appRa, c.appDec, xp, yp, c.mjd, &ara, &adec, status);
    if (*status) return;
    slaAmpqk(ara, adec, amprms, ra, dec);
    if (!std::isfinite(*ra) || !std::isfinite(*dec)) {
        *status = CONF__CNVERR;
        WoeRep(0, status, "Plate position %g, %g has no place on the sky", xp, yp);
    }
}

namespace {

// ConvertXy configId
int ConfConvertXy(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (ConfRefuseWhenBusy(interp, argv[0])) return TCL_ERROR;
    if (argc != 2) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    const CaskIdType config = static_cast<CaskIdType>(ConfLenientInt(argv[1]));
    StatusType status = 0;
    FieldCentre c;
    Conf__readCentre(config, c, &status);
    wavelensType wlens;
    kestrelwlensFromCask(c.fieldData, &wlens, &status);

    double amprms[21];
    slaMappa(2000.0, c.mjd, amprms);
    GantrySetObsWavelength(inst, ConfApp.Obs.gwave);
    GantrySetObsWavelength2(inst, ConfApp.Obs.gwave2);
    ConfObsPrepareGeneral(c.mjd, &status);

    for (const char *name : {"unallocGuide", "unallocObject", "objects"}) {
        if (status) break;
        CaskIdType s = 0;
        {
            WoeLevel level;
            CaskFind(config, name, &s, &status);
            if (status == CASK__NOITEM) {
                WoeAnnul(&status);
                continue;
            }
        }
        ConfDoXyConversion(inst, s, c.appRa, c.appDec, c.mjd, amprms, wlens, 0, &status);
        StatusType ignore = 0;
        CaskFreeId(s, &ignore);
    }
    if (status) return ConfStatusError(interp, "\nError in Ra,Dec to x,y conversion\n", status, 201);
    ConfObsParamsUsed();
    Tcl_SetResult(interp, const_cast<char *>("OK"), TCL_STATIC);
    return TCL_OK;
}

enum SingleConversion { RADEC_TO_XY, XY_TO_RADEC, MEAN_TO_APP };

// RaDecToPlateXY / PlateXYtoRaDec / MeanToAppRaDec configId a b var1 var2
int SingleConvert(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 6) return ConfError(interp, "wrong # args");
    GantryType inst = ConfSelected(interp, argv[0]);
    if (!inst) return TCL_ERROR;
    double a = 0, b = 0;
    if (!ConfGetFiniteDouble(interp, argv[2], &a) || !ConfGetFiniteDouble(interp, argv[3], &b))
        return TCL_ERROR;
    const auto which = static_cast<SingleConversion>(reinterpret_cast<intptr_t>(clientData));
    StatusType status = 0;
    FieldCentre c;
    Conf__readCentre(static_cast<CaskIdType>(ConfLenientInt(argv[1])), c, &status);
    double amprms[21];
    slaMappa(2000.0, c.mjd, amprms);
    const double pointing = GantryGetPointingWavelength(inst);
    double r1 = 0, r2 = 0;
    const char *prefix = "";
    char buf1[64], buf2[64];
    switch (which) {
    case RADEC_TO_XY: {
        prefix = "\nError converting from RA,Dec\n";
        ConfObsPrepare(c.mjd, pointing, pointing, &status);
        double ara = 0, adec = 0;
        slaMapqkz(a, b, amprms, &ara, &adec);
        ConfObsSkyToPlate(c.appRa, c.appDec, ara, adec, c.mjd, &r1, &r2, nullptr, &status);
        snprintf(buf1, sizeof buf1, "%g", r1);
        snprintf(buf2, sizeof buf2, "%g", r2);
        break;
    }
    case XY_TO_RADEC: {
        prefix = "\nError converting to RA,Dec\n";
        ConfPlateToMean(inst, static_cast<CaskIdType>(ConfLenientInt(argv[1])), a, b, &r1, &r2,
                        &status);
        snprintf(buf1, sizeof buf1, "%.16g", r1);
        snprintf(buf2, sizeof buf2, "%.16g", r2);
        break;
    }
    case MEAN_TO_APP:
        prefix = "\nError converting mean to apparent Ra,Dec\n";
        if (!status) slaMap(a, b, 0.0, 0.0, 0.0, 0.0, 2000.0, c.mjd, &r1, &r2);
        snprintf(buf1, sizeof buf1, "%f", r1);
        snprintf(buf2, sizeof buf2, "%f", r2);
        break;
    }
    if (!status && (!std::isfinite(r1) || !std::isfinite(r2))) status = CONF__CNVERR;
    if (status) return ConfStatusError(interp, prefix, status, 201);
    if (!Tcl_SetVar(interp, argv[4], buf1, TCL_LEAVE_ERR_MSG) ||
        !Tcl_SetVar(interp, argv[5], buf2, TCL_LEAVE_ERR_MSG))
        return TCL_ERROR;
    Tcl_ResetResult(interp);
    return TCL_OK;
}

enum ObservedQuantity { HOUR_ANGLE, ZENITH_DISTANCE };

// RaDec2Ha ra dec / RaDec2Zd ra dec   (apparent place, radians)
int ObservedPlace(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 3) return ConfError(interp, "wrong # args");
    if (!ConfSelected(interp, argv[0])) return TCL_ERROR;
    double ra = 0, dec = 0;
    if (!ConfGetFiniteDouble(interp, argv[1], &ra) || !ConfGetFiniteDouble(interp, argv[2], &dec))
        return TCL_ERROR;
    StatusType status = 0;
    double hob = 0, zob = 0;
    ConfObsAppToObserved(ra, dec, &hob, &zob, &status);
    if (status) return ConfStatusError(interp, "\nError converting to observed place\n", status, 201);
    char sign = '+';
    int f[4];
    char buf[64];
    if (reinterpret_cast<intptr_t>(clientData) == HOUR_ANGLE) {
        slaDr2tf(0, hob, &sign, f);
        snprintf(buf, sizeof buf, "%c%.2d:%.2d:%.2d", sign, f[0], f[1], f[2]);
    } else {
        slaDr2af(0, zob, &sign, f);
        snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", f[0], f[1], f[2]);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(buf, -1));
    return TCL_OK;
}

const ConfCommandDef ConvertCommands[] = {
    {"ConvertXy", ConfConvertXy, nullptr},
    {"RaDecToPlateXY", SingleConvert, reinterpret_cast<ClientData>(RADEC_TO_XY)},
    {"PlateXYtoRaDec", SingleConvert, reinterpret_cast<ClientData>(XY_TO_RADEC)},
    {"MeanToAppRaDec", SingleConvert, reinterpret_cast<ClientData>(MEAN_TO_APP)},
    {"RaDec2Ha", ObservedPlace, reinterpret_cast<ClientData>(HOUR_ANGLE)},
    {"RaDec2Zd", ObservedPlace, reinterpret_cast<ClientData>(ZENITH_DISTANCE)},
};
CONF_REGISTER_COMMANDS(ConvertCommands);

}  // namespace
