// Merlin telescope and plate model: the record, the preparation and the
// four conversions (see merlin_model.h for the chain).
#include "instruments/merlin/merlin_model.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "astro/sla.h"

namespace {

const double D2PI = 6.283185307179586476925287;
const double DPI = 3.141592653589793238462643;
const double DPIBY2 = 1.570796326794896619231322;
// Radians per arcsecond; the model parameters MA and ME arrive in arcseconds and are scaled by it
// in merlinMountRotation.
const double ARCSEC = 4.84813681109536e-6;  // radians

const char SITE[] = "Stratus";
const double LAPSE_RATE = 0.0065;  // K per metre

// The Schmidt camera's barrel distortion (slaPcd coefficient).
const double DISTORTION = -0.3333333333333333;

// The positioner frame is the plate mirrored in x: xp = -x, yp = y.
const double PLATE_TO_POSITIONER[6] = {0.0, -1.0, 0.0, 0.0, 0.0, 1.0};

// The cast is valid because model is the first member of MerlinModelType and MerlinposTransAccess
// hands out &m->model, the record's start address.
MerlinModelType *Merlin__record(GantryModelType *model)
{
    return reinterpret_cast<MerlinModelType *>(model);
}

// A closed interval; a NaN fails both comparisons and so counts as out of range.
bool Merlin__inRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

// The six-coefficient layout of MerlinLinType: with PLATE_TO_POSITIONER, (x, y) = (100, 50) gives
// (u, v) = (-100, 50).
void Merlin__affine(const double c[6], double x, double y, double *u, double *v)
{
    *u = c[0] + c[1] * x + c[2] * y;
    *v = c[3] + c[4] * x + c[5] * y;
}

// Apparent place -> mount hour angle and declination with one parameter set
// (refreshed for the date by the caller).  A place further from the zenith
// than the limit, or not a number, gives MERLIN_UTIL__ZDERR.
void Merlin__app2mount(const MerlinXyType &xy, const double aoprms[14], double ra, double dec,
                       double *mha, double *mdec, StatusType *status)
{
    if (*status) return;
    double aob, zob, hob, dob, rob;
    slaAopqk(ra, dec, aoprms, &aob, &zob, &hob, &dob, &rob);
    // Written as !(zob <= limit) so that a NaN zenith distance is refused as well.
    if (!(zob <= MERLIN_ZD_LIMIT)) {
        *status = MERLIN_UTIL__ZDERR;
        return;
    }
    double v[3], m[3];
    // The horizon vector is built from longitude pi - azimuth and latitude the elevation (pi/2 -
    // zenith distance), the frame that rot turns into mount hour angle and declination.
    slaDcs2c(DPI - aob, DPIBY2 - zob, v);
    slaDmxv(xy.rot, v, m);
    slaDcc2s(m, mha, mdec);
}

}  // namespace

// alpha tilts the horizon frame by the colatitude less ME, and beta is MA. With MA = ME = 0, beta
// is 0 and the matrix is a pure rotation about y by alpha; at phi = pi/2 alpha is also 0 and the
// matrix is the identity.
void merlinMountRotation(double phi, double ma, double me, double rot[3][3])
{
    const double alpha = phi - DPIBY2 - me * ARCSEC, beta = ma * ARCSEC;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double r[3][3] = {
        {ca, 0.0, -sa}, {-sa * sb, cb, -ca * sb}, {sa * cb, sb, ca * cb}};
    // rot decays to a pointer to three-element rows, so the nine doubles are copied with sizeof r
    // rather than assigned.
    std::memcpy(rot, r, sizeof r);
}

void MerlinposTransAccess(void *, const char *, const char *, GantryRptRoutineType, void *,
                          unsigned, GantryModelType **model, StatusType *status)
{
    // When status is already set, model is left as it was; otherwise it is nulled first so that an
    // allocation failure leaves it null.
    if (*status) return;
    *model = nullptr;
    // calloc zero-fills the record, so xypars hold zeros until MerlinposCvtInit fills them; the
    // sky conversions need CvtInit first.
    auto *m = static_cast<MerlinModelType *>(std::calloc(1, sizeof(MerlinModelType)));
    if (!m) {
        *status = MERLIN_UTIL__MALLOCERR;
        return;
    }
    const double *c = PLATE_TO_POSITIONER;
    std::memcpy(m->linpars.coeffs, c, sizeof m->linpars.coeffs);
    // The inverse of the affine map through det = b f - c e. For the mirror, b = -1 and f = 1 with
    // the rest 0, so det = -1 and inv is {0, -1, 0, 0, 0, 1}: the mirror is its own inverse.
    const double a = c[0], b = c[1], cc = c[2], d = c[3], e = c[4], f = c[5];
    const double det = b * f - cc * e;
    const double inv[6] = {(cc * d - a * f) / det, f / det, -cc / det,
                           (a * e - b * d) / det, -e / det, b / det};
    std::memcpy(m->linpars.invCoeffs, inv, sizeof inv);
    *model = &m->model;
}

void MerlinposFree(GantryModelType *model, StatusType *status)
{
    if (*status) return;
    // The embedded model is the calloc'd address, so freeing it releases the whole record.
    std::free(model);
}

void MerlinposCvtInit(GantryModelType *model, double mjd, double dut, double temp, double press,
                      double humid, double cenWave, double obsWave, const double *params,
                      StatusType *status)
{
    if (*status) return;
    MerlinXyType &xy = Merlin__record(model)->xypars;
    char name[40] = "";
    double w = 0.0, phi = 0.0, h = 0.0;
    // With a number of 0, slaObs looks the site up by the identifier SITE and writes its name,
    // west longitude, latitude and height.
    slaObs(0, SITE, name, &w, &phi, &h);
    // slaObs longitudes are west positive; the parameters want east.
    slaAoppa(mjd, dut, -w, phi, h, 0.0, 0.0, temp, press, humid, cenWave, LAPSE_RATE,
             xy.cenAoprms);
    slaAoppa(mjd, dut, -w, phi, h, 0.0, 0.0, temp, press, humid, obsWave, LAPSE_RATE,
             xy.obsAoprms);
    // Only the first two entries, MA and ME, are read; a null params means no misalignment.
    const double ma = params ? params[0] : 0.0, me = params ? params[1] : 0.0;
    merlinMountRotation(phi, ma, me, xy.rot);
    xy.cenLambda = cenWave;
    xy.obsLambda = obsWave;
}

void MerlinposRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                    double mjd, double *x, double *y, StatusType *status)
{
    if (*status) return;
    MerlinXyType &xy = Merlin__record(model)->xypars;
    // Every check is made; a later failure overwrites an earlier one.
    if (!Merlin__inRange(cra, 0.0, D2PI)) *status = MERLIN_UTIL__ILLRA;
    if (!Merlin__inRange(cdec, -DPI, DPI)) *status = MERLIN_UTIL__ILLDEC;
    if (!Merlin__inRange(ra, 0.0, D2PI)) *status = MERLIN_UTIL__ILLRA;
    if (!Merlin__inRange(dec, -DPI, DPI)) *status = MERLIN_UTIL__ILLDEC;
    if (*status) return;
    // slaAoppat refreshes the sidereal time in both stored sets for mjd. It changes the record,
    // and it has to come before the app2mount calls that read the sets.
    slaAoppat(mjd, xy.cenAoprms);
    slaAoppat(mjd, xy.obsAoprms);
    double cmha = 0.0, cmdec = 0.0, mha = 0.0, mdec = 0.0;
    Merlin__app2mount(xy, xy.cenAoprms, cra, cdec, &cmha, &cmdec, status);
    // If the centre conversion failed, this call returns at once because of the status check in
    // app2mount.
    Merlin__app2mount(xy, xy.obsAoprms, ra, dec, &mha, &mdec, status);
    if (*status) return;
    double xi = 0.0, eta = 0.0;
    int j = 0;
    slaDs2tp(mha, mdec, cmha, cmdec, &xi, &eta, &j);
    if (j != 0) {
        *status = j == 1   ? MERLIN_UTIL__SLA_ERR_1
                  : j == 2 ? MERLIN_UTIL__SLA_ERR_2
                  : j == 3 ? MERLIN_UTIL__SLA_ERR_3
                           : MERLIN_UTIL__SLA_ERR_UNKN;
        return;
    }
    // The distortion comes first, then the scale. For xi = 0.01, eta = 0: r^2 = 1e-4, so xi
    // becomes 0.01 x (1 - 0.3333e-4) = 0.0099996667, and x is about 30721.98 microns.
    slaPcd(DISTORTION, &xi, &eta);
    *x = xi * MERLIN_PLATE_SCALE;
    *y = eta * MERLIN_PLATE_SCALE;
}

void MerlinposXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                    double mjd, double *ra, double *dec, StatusType *status)
{
    if (*status) return;
    MerlinXyType &xy = Merlin__record(model)->xypars;
    // A plate position that is not a number has no place on the sky.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        *status = MERLIN_UTIL__ILLRA;
        return;
    }
    slaAoppat(mjd, xy.cenAoprms);
    slaAoppat(mjd, xy.obsAoprms);
    double cmha = 0.0, cmdec = 0.0;
    // Only the centre passes through app2mount; the target is rebuilt from the plate and never
    // checked against the zenith limit.
    Merlin__app2mount(xy, xy.cenAoprms, cra, cdec, &cmha, &cmdec, status);
    if (*status) return;
    // The forward chain runs in reverse: divide by the scale, remove the distortion, deproject
    // about the centre, then rotate back with the transpose of rot (slaDimxv).
    double xi = x / MERLIN_PLATE_SCALE, eta = y / MERLIN_PLATE_SCALE;
    slaUnpcd(DISTORTION, &xi, &eta);
    double mha = 0.0, mdec = 0.0;
    slaDtp2s(xi, eta, cmha, cmdec, &mha, &mdec);
    double m[3], v[3];
    slaDcs2c(mha, mdec, m);
    slaDimxv(xy.rot, m, v);
    double az = 0.0, el = 0.0;
    slaDcc2s(v, &az, &el);
    // DPI - az and DPIBY2 - el undo the pi - azimuth and pi/2 - zenith-distance mapping of the
    // forward path; "A" makes slaOapqk read them as observed azimuth and zenith distance.
    slaOapqk("A", DPI - az, DPIBY2 - el, xy.obsAoprms, ra, dec);
}

void MerlinposXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                     StatusType *status)
{
    if (*status) return;
    // Needs no date and sets no failure; it is a pure affine map with the stored coefficients.
    Merlin__affine(Merlin__record(model)->linpars.coeffs, x, y, xp, yp);
}

void MerlinposPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                     StatusType *status)
{
    if (*status) return;
    Merlin__affine(Merlin__record(model)->linpars.invCoeffs, xp, yp, x, y);
}

void MerlinposQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                            double *zob, double *hob, double *dob, double *rob,
                            StatusType *status)
{
    if (*status) return;
    // No range check is made; the observation set is used as last refreshed by CvtInit or by a
    // conversion's slaAoppat.
    slaAopqk(ra, dec, Merlin__record(model)->xypars.obsAoprms, aob, zob, hob, dob, rob);
}

namespace {
// The count 4 in the table has to match these three parallel arrays.
const char *const MerlinParamNames[] = {"MA", "ME", "NP", "CH"};
const char *const MerlinParamDescrs[] = {
    "Azimuth misalignment - MA", "Elevation  misalignment - ME", "Non-perpendicularity - NP",
    "Collimation error in HA - CH"};
const double MerlinParamDefaults[] = {0.0, 0.0, 0.0, 0.0};
}  // namespace

// The initializer is positional, so the order has to follow GantryModelRoutinesType's fields:
// Rd2Xy comes before Xy2Pos, and Xy2Rd before Pos2Xy.
const GantryModelRoutinesType MerlinModelRoutines = {
    MerlinposTransAccess, MerlinposFree,      MerlinposCvtInit,   MerlinposRd2Xy,
    MerlinposXy2Pos,      MerlinposXy2Rd,     MerlinposPos2Xy,    MerlinposQuickAppToObs,
    4,                    MerlinParamNames,   MerlinParamDescrs,  MerlinParamDefaults,
};
