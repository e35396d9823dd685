// Egret telescope and plate model: the status-file access, the preparation
// and the four conversions (see egret_model.h for the chain).
#include "instruments/osprey/egret_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "astro/sexagesimal.h"
#include "astro/sla.h"
#include "astro/zenith.h"
#include "cask/cask.h"
#include "gantry/gantry_files.h"

namespace {

// 2 pi, pi and degrees per radian (180 / pi), at full double precision.
const double D2PI = 6.283185307179586476925287;
const double DPI = 3.141592653589793238462643;
const double DR2D = 57.29577951308232087679815;

// Looked up with slaObs in fpcolMdlCvtInit; a name SLA does not know makes preparation fail with
// FPCOLMDL__SITE.
const char SITE[] = "Condor2";

// Accepted weather and wavelength ranges.
const double TEMP_MIN = 200.0, TEMP_MAX = 330.0;   // kelvin
const double PRES_MIN = 200.0, PRES_MAX = 1000.0;  // millibars
const double HUMID_MIN = 0.0, HUMID_MAX = 1.0;
// Besides bounding the wavelengths given to fpcolMdlCvtInit, this range lets Egret__ready tell a
// prepared model from one whose wavelengths are still 0.
const double WAVE_MIN = 0.3, WAVE_MAX = 1.0;       // micrometres
// Passed to both slaAoppa calls as the tropospheric lapse rate.
const double LAPSE_RATE = 0.0065;                  // K per metre

// A field centre further than this from the zenith (without refraction)
// cannot be observed.
const double ZD_LIMIT = 1.57;


// The polynomial may stray this far (microns) from the pincushion model
// before the pincushion result is taken instead.
const double PINCUSHION_TOLERANCE = 5000.0;

// Turns a handle back into the full record; handles come from fpcolMdlTransAccess, which gives out
// &m->model.
fpcolMdlModelType *Egret__record(GantryModelType *model)
{
    return reinterpret_cast<fpcolMdlModelType *>(model);
}

// Inclusive at both ends; a NaN fails both comparisons and so counts as out of range.
bool Egret__inRange(double v, double lo, double hi) { return v >= lo && v <= hi; }

// A preparation that has not happened or failed leaves no wavelength.
bool Egret__ready(const fpcolMdlXYType *xy, StatusType *status)
{
    // calloc in fpcolMdlCreate leaves both wavelengths at 0, and a failed fpcolMdlCvtInit resets
    // them to 0, so either way this test fails until a successful preparation.
    if (Egret__inRange(xy->obsLambda, WAVE_MIN, WAVE_MAX) &&
        Egret__inRange(xy->cenLambda, WAVE_MIN, WAVE_MAX))
        return true;
    *status = FPCOLMDL__ILLWAVE;
    WoeRep(0, status, "The Egret model conversion has not been prepared (CvtInit)");
    return false;
}


// Adds one report line giving each value in radians and as the sign and four fields from
// AstroReportFields.
void Egret__reportPlace(const char *what, double ra, double dec, StatusType *status)
{
    const AstroSexagesimal r = AstroReportFields(ra, true), d = AstroReportFields(dec, false);
    WoeRep(0, status, "%s RA = %.6f(%c%.2d:%.2d:%.2d.%d) Dec = %.6f(%c%.2d:%.2d:%.2d.%d)", what,
           ra, r.sign, r.f[0], r.f[1], r.f[2], r.f[3], dec, d.sign, d.f[0], d.f[1], d.f[2],
           d.f[3]);
}

// The plate scale of the pincushion model: focal length F (microns per
// radian) and coefficient k.  False (status set) when it cannot be used.
bool Egret__pincushion(const fpcolMdlModelType *m, double *F, double *k, StatusType *status)
{
    // f is the linear term in mm per radian (dist[0] is mm per degree, times 180/pi and the
    // scale); F is f in microns. k turns the cubic term from per degree cubed to per radian cubed,
    // relative to f. Example: dist[0] = 2143.56 and dist[1] = 535.89 give f = 122818, F = 1.228e8
    // and k = 820.7, so k theta^2 = 0.01 at 0.2 degrees (0.0034907 rad).
    const double scale = m->linpars.scale;
    double f = m->distpars.dist[0] * DR2D * scale;
    // A zero scale or zero first term would divide by zero in k; overflowing or NaN results are
    // refused the same way.
    if (scale != 0.0 && f != 0.0) {
        *k = m->distpars.dist[1] * DR2D * DR2D * DR2D / f;
        *F = f * 1000.0;
        if (std::isfinite(*k) && std::isfinite(*F)) return true;
    }
    *status = FPCOLMDL__ZEROSCALE;
    WoeRep(0, status, "The Egret model scale is zero (scale %g, first distortion term %g)",
           scale, m->distpars.dist[0]);
    return false;
}

// The linear adjustment of a..f by a rotation rho and a non-perpendicularity
// nu (degrees).
void Egret__adjust(double c[6], double rho, double nu)
{
    // Rotates each row's x and y coefficients, (b, c) and (e, f), by rho degrees. The offsets a
    // and d are kept. fpcolMdlPos2Xy calls this with both angles negated on the inverse
    // coefficients.
    if (rho != 0.0) {
        const double phi = rho * DPI / 180.0, cp = std::cos(phi), sp = std::sin(phi);
        const double b = c[1] * cp - c[2] * sp, cc = c[1] * sp + c[2] * cp;
        const double e = c[4] * cp - c[5] * sp, f = c[4] * sp + c[5] * cp;
        c[1] = b, c[2] = cc, c[4] = e, c[5] = f;
    }
    // Half of nu (pi / 360) is used, and the mixing is symmetric (b sin + c cos, not a rotation).
    // With nu = 0 this step is skipped, and with both angles 0 the coefficients pass through
    // unchanged.
    if (nu != 0.0) {
        const double psi = nu * DPI / 360.0, cp = std::cos(psi), sp = std::sin(psi);
        const double b = c[1] * cp + c[2] * sp, cc = c[1] * sp + c[2] * cp;
        const double e = c[4] * cp + c[5] * sp, f = c[4] * sp + c[5] * cp;
        c[1] = b, c[2] = cc, c[4] = e, c[5] = f;
    }
}

// Reads the model vector of the plate from the opened status file.
void Egret__readVector(CaskIdType top, const char *path, unsigned plate,
                       double v[FPCOLMDL_NPARAMS], int *count, StatusType *status)
{
    if (*status) return;
    char name[32];
    std::snprintf(name, sizeof name, "Plate%u_Data", plate);
    Gantry__IdHolder plateId, item;
    // A missing plate structure or a missing model item both end in the one report below.
    CaskFind(top, name, &plateId.id, status);
    CaskFind(plateId.id, FPCOLMDL_ITEM, &item.id, status);
    if (*status) {
        WoeRep(0, status, "Osprey status file \"%s\" has no \"%s\" in \"%s\"", path,
               FPCOLMDL_ITEM, name);
        return;
    }
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(item.id, nullptr, &code, &ndims, dims, status);
    if (*status) return;
    // Only a one-dimensional array of doubles is accepted; any other type or shape gives
    // CASK__INVITEM.
    if (code != CASK_DOUBLE || ndims != 1) {
        *status = CASK__INVITEM;
        WoeRep(0, status, "\"%s\" of \"%s\" in \"%s\" is not an array of doubles", FPCOLMDL_ITEM,
               name, path);
        return;
    }
    *count = dims[0] < uint32_t(FPCOLMDL_NPARAMS) ? int(dims[0]) : FPCOLMDL_NPARAMS;
    uint64_t got = 0;
    CaskGet(item.id, uint64_t(*count) * sizeof(double), 0, v, &got, status);
    if (*status) WoeRep(0, status, "Cannot read \"%s\" of \"%s\" in \"%s\"", FPCOLMDL_ITEM,
                        name, path);
}

}  // namespace

// ---------------------------------------------------------------------------
// Model record.

void fpcolMdlCreate(const double *v, int count, unsigned plate, fpcolMdlModelType **model,
                    StatusType *status)
{
    if (*status) return;
    if (count < FPCOLMDL_NPARAMS) {
        *status = FPCOLMDL__NPARAMS;
        WoeRep(0, status, "Wrong number of model parameters, %d instead of %d", count,
               FPCOLMDL_NPARAMS);
        return;
    }
    // Checks elements 0 to FPCOLMDL_NPARAMS - 2 only.
    for (int i = 0; i < FPCOLMDL_NPARAMS - 1; ++i) {  // the last value is not used
        if (!std::isfinite(v[i])) {
            *status = CASK__INVITEM;
            WoeRep(0, status, "Model parameter %d (\"%s\" element %d) is not a finite number",
                   i, FPCOLMDL_ITEM, i);
            return;
        }
    }
    // Inverts xp = a + b x + c y, yp = d + e x + f y, giving x = (c d - a f)/det + (f/det) xp -
    // (c/det) yp and y = (a e - b d)/det - (e/det) xp + (b/det) yp. Example: b = 1.000015, c =
    // -0.000022, e = 0.000022, f = 0.999987 give det = 1.000002.
    const double a = v[0], b = v[1], c = v[2], d = v[3], e = v[4], f = v[5];
    const double det = b * f - c * e;
    const double inv[6] = {(c * d - a * f) / det, f / det, -c / det,
                           (a * e - b * d) / det, -e / det, b / det};
    // The determinant is judged against the size of its own terms, so the test does not depend on
    // the units. A NaN determinant also counts as singular, because of the negated comparison.
    bool singular = !(std::fabs(det) > 1e-12 * (std::fabs(b * f) + std::fabs(c * e)));
    for (double x : inv) singular = singular || !std::isfinite(x);
    if (singular) {
        *status = CASK__INVITEM;
        WoeRep(0, status,
               "The linear model (\"%s\" elements 0 to 5) cannot be inverted: b f - c e = %g",
               FPCOLMDL_ITEM, det);
        return;
    }
    // Zero-filled, so the wavelengths start at 0 and every conversion is refused until
    // fpcolMdlCvtInit succeeds.
    auto *m = static_cast<fpcolMdlModelType *>(std::calloc(1, sizeof(fpcolMdlModelType)));
    if (!m) {
        *status = FPCOLMDL__MALLOC;
        WoeRep(0, status, "Unable to malloc %ld bytes for model", long(sizeof *m));
        return;
    }
    std::memcpy(m->linpars.coeffs, v, 6 * sizeof(double));
    std::memcpy(m->linpars.invCoeffs, inv, sizeof inv);
    m->linpars.rotation = v[6];
    m->linpars.scale = v[7];
    // Vector layout: 0-5 a to f, 6 rotation, 7 scale, 8-17 distortion terms, 18
    // non-perpendicularity.
    m->linpars.nonperp = v[18];
    std::memcpy(m->distpars.dist, v + 8, 10 * sizeof(double));
    m->fieldplate = plate;
    *model = m;
}

void fpcolMdlTransAccess(void *, const char *dirOverride, const char *dirFallback,
                         GantryRptRoutineType RptRoutine, void *RptArg, unsigned field,
                         GantryModelType **model, StatusType *status)
{
    if (*status) return;
    *model = nullptr;
    // dirOverride, the name alone, dirFallback; any read failure is absence.
    const char *const dirs[3] = {dirOverride, "", dirFallback};
    char path[GANTRY_PATH_SIZE] = "";
    CaskIdType fileId = 0;
    {
        WoeLevel level;  // the failed attempts' reports are dropped with it
        for (const char *dir : dirs) {
            // Skips null entries and empty ones. The exception is dirs[1], recognised by its
            // pointer rather than its text, which stands for the file name alone.
            if (!dir || (dir != dirs[1] && !*dir)) continue;
            StatusType s = 0;
            if (!Gantry__joinPath(dir, FPCOLMDL_STATUS_FILE, false, path)) continue;
            CaskRead(path, &fileId, &s);
            // The first file that reads wins; path is left holding that file's name.
            if (s == 0) break;
            fileId = 0;
            // Clears the failed attempt's status so the next directory starts fresh.
            WoeAnnul(&s);
        }
    }
    if (!fileId) {
        *status = FPCOLMDL__NOFILE;
        WoeRep(0, status, "Could not find file '%s'", FPCOLMDL_STATUS_FILE);
        return;
    }
    // Field 0 maps to plate 1; any other field number is used as the plate number directly.
    const unsigned plate = field == 0 ? 1 : field;
    double v[FPCOLMDL_NPARAMS] = {};
    int count = 0;
    Egret__readVector(fileId, path, plate, v, &count, status);
    fpcolMdlModelType *m = nullptr;
    // When reading failed, status is already set, so fpcolMdlCreate returns at once and m stays
    // null.
    fpcolMdlCreate(v, count, plate, &m, status);
    StatusType ignore = 0;
    // The file is released on every path once the vector has been copied out, before any return on
    // error.
    CaskReadFree(fileId, &ignore);
    if (*status) return;
    // The model is still handed out below even if the report routine sets status.
    if (RptRoutine) {
        const std::string text = std::string("Opening ") + path;
        RptRoutine(RptArg, text.c_str(), status);
    }
    *model = &m->model;
}

void fpcolMdlFree(GantryModelType *model, StatusType *status)
{
    // Does nothing when status is already set.
    if (*status) return;
    std::free(model);
}

// ---------------------------------------------------------------------------
// Preparation.

void fpcolMdlCvtInit(GantryModelType *model, double mjd, double dut, double temp, double press,
                     double humid, double cenWave, double obsWave, const double *params,
                     StatusType *status)
{
    if (*status) return;
    fpcolMdlXYType *xy = &Egret__record(model)->xypars;
    char name[40];
    double w = 0.0, phi = 0.0, h = 0.0;
    name[0] = '\0';
    // With 0 as the first argument, slaObs looks the station up by name and returns "?" for a name
    // it does not know.
    slaObs(0, SITE, name, &w, &phi, &h);
    // The checks run in order and only the first failure is reported.
    if (std::strcmp(name, "?") == 0 || name[0] == '\0') {
        *status = FPCOLMDL__SITE;
        WoeRep(0, status, "%s not recognised by the version of SLA being used", SITE);
    } else if (!Egret__inRange(temp, TEMP_MIN, TEMP_MAX)) {
        *status = FPCOLMDL__ILLTEMP;
        WoeRep(0, status,
               "The tempreature value of %g kelvin is outside the expected range of %g to %g",
               temp, TEMP_MIN, TEMP_MAX);
    } else if (!Egret__inRange(press, PRES_MIN, PRES_MAX)) {
        *status = FPCOLMDL__ILLPRES;
        WoeRep(0, status,
               "The pressure value of %g miliibars is outside the expected range of %g to %g",
               press, PRES_MIN, PRES_MAX);
    } else if (!Egret__inRange(humid, HUMID_MIN, HUMID_MAX)) {
        *status = FPCOLMDL__ILLHUMI;
        WoeRep(0, status,
               "The relative humidity value of %g  is outside the expected range of %g to %g",
               humid, HUMID_MIN, HUMID_MAX);
    } else if (!Egret__inRange(cenWave, WAVE_MIN, WAVE_MAX)) {
        *status = FPCOLMDL__ILLWAVE;
        WoeRep(0, status,
               "The centre wavelength value of %.3g microns is outside the expected range of %.3g to %.3g",
               cenWave, WAVE_MIN, WAVE_MAX);
    } else if (!Egret__inRange(obsWave, WAVE_MIN, WAVE_MAX)) {
        *status = FPCOLMDL__ILLWAVE;
        WoeRep(0, status,
               "The observation wavelength value of %.3g microns is outside the expected range of %.3g to %.3g",
               obsWave, WAVE_MIN, WAVE_MAX);
    } else if (!std::isfinite(mjd) || !std::isfinite(dut) ||
               (params && !std::isfinite(params[0]))) {
        *status = FPCOLMDL__ILLWAVE;
        WoeRep(0, status, "The Egret model was given a date, UT1-UTC or position angle that is "
                          "not a number");
    }
    if (*status) {
        xy->cenLambda = xy->obsLambda = 0.0;  // conversions refuse it until prepared
        return;
    }
    // A humidity of exactly 0 is replaced by 0.1 before it reaches slaAoppa.
    if (humid == 0.0) humid = 0.1;
    // slaObs longitudes are west positive; the parameters want east.
    slaAoppa(mjd, dut, -w, phi, h, 0.0, 0.0, temp, press, humid, cenWave, LAPSE_RATE,
             xy->cenAoprms);
    slaAoppa(mjd, dut, -w, phi, h, 0.0, 0.0, temp, press, humid, obsWave, LAPSE_RATE,
             xy->obsAoprms);
    xy->cenLambda = cenWave;
    xy->obsLambda = obsWave;
    // Without params the position angle is 0, the default in EgretParamDefaults.
    xy->ypa = params ? params[0] : 0.0;
}

// ---------------------------------------------------------------------------
// Sky -> plate.

namespace {

// The four range checks, every one reported, then the summary lines.
bool Egret__checkPlaces(double cra, double cdec, double ra, double dec, StatusType *status)
{
    // Unlike fpcolMdlCvtInit, all four checks run, so every bad value gets a report. Status ends
    // up with the code of the last failure. Dec is allowed from -pi to pi.
    bool ok = true;
    auto fail = [&](StatusType code, const char *fmt, double v) {
        ok = false;
        *status = code;
        WoeRep(0, status, fmt, v);
    };
    if (!Egret__inRange(cra, 0.0, D2PI))
        fail(FPCOLMDL__ILLRA, "Invalid field center RA value (%.6f radians)", cra);
    if (!Egret__inRange(cdec, -DPI, DPI))
        fail(FPCOLMDL__ILLDEC, "Invalid field center Dec value (%.6f radians)", cdec);
    if (!Egret__inRange(ra, 0.0, D2PI))
        fail(FPCOLMDL__ILLRA, "Invalid RA value (%.6f radians)", ra);
    if (!Egret__inRange(dec, -DPI, DPI))
        fail(FPCOLMDL__ILLDEC, "Invalid Dec value (%.6f radians)", dec);
    if (ok) return true;
    WoeRep(0, status, "Invalid arguments range in call to fpcolMdlRd2Xy");
    Egret__reportPlace("Supplied Field Centre (app)", cra, cdec, status);
    Egret__reportPlace("Supplied Object Position (app)", ra, dec, status);
    return false;
}

// Refuses a date at which the field centre, refraction left out, is more
// than ZD_LIMIT from the zenith (AstroUnrefractedZd).
bool Egret__checkZenith(const fpcolMdlXYType *xy, double cra, double cdec, double mjd,
                        StatusType *status)
{
    // Uses the field centre's parameters, which the caller has just updated to this date with
    // slaAoppat.
    const double zob = AstroUnrefractedZd(xy->cenAoprms, cra, cdec);
    if (zob <= ZD_LIMIT) return true;
    *status = FPCOLMDL__ZD;
    WoeRep(0, status, "The MJD of %.6f leads to invalid zenith distance of %.3f rad (%.0f deg)",
           mjd, zob, zob * DR2D);
    Egret__reportPlace("Field Centre (app)", cra, cdec, status);
    int date[4] = {0, 0, 0, 0};
    int j = 0;
    // Converts the MJD to year, month, day and fraction; if SLA reports an error, all four fields
    // are zeroed.
    slaDjcal(2, mjd, date, &j);
    if (j != 0) date[0] = date[1] = date[2] = date[3] = 0;
    char sign;
    int t[4] = {0, 0, 0, 0};
    // The day fraction becomes hours, minutes and seconds, with no decimal places.
    slaCd2tf(0, static_cast<float>(mjd - std::floor(mjd)), &sign, t);
    WoeRep(0, status, "Observation Time:MJD = %.6f, UT = %.4d/%.2d/%.2d %.2d:%.2d:%.2d", mjd,
           date[0], date[1], date[2], t[0], t[1], t[2]);
    return false;
}

// Tangent plane (rotated by the position angle) -> plate.
void Egret__tp2xy(const fpcolMdlModelType *m, double xit, double etat, double *x, double *y,
                  StatusType *status)
{
    // r is the tangent-plane radius in radians and theta the same in degrees; lambda is in
    // nanometres for the chromatic terms.
    const double r = std::sqrt(xit * xit + etat * etat);
    const double theta = r * DR2D;                    // degrees
    const double lambda = m->xypars.obsLambda * 1000.0;  // nanometres
    const double scale = m->linpars.scale;
    double F = 0.0, k = 0.0;
    // The scale is checked before the r == 0 case, so a bad model is reported even for the field
    // centre.
    if (!Egret__pincushion(m, &F, &k, status)) return;
    if (r == 0.0) {
        *x = *y = 0.0;
        return;
    }
    double d[5];
    // The distortion terms are scaled by the model scale, except when it is exactly 1.
    for (int i = 0; i < 5; ++i)
        d[i] = scale == 1.0 ? m->distpars.dist[i] : m->distpars.dist[i] * scale;
    const double t2 = theta * theta;
    // Example: dist[0] = 2143.56 and dist[1] = 535.89 at theta = 0.2 give 428.71 + 4.29 mm, so R =
    // 433000 microns.
    const double R = 1000.0 * (d[0] * theta + d[1] * theta * t2 + d[2] * theta * t2 * t2 +
                               d[3] * theta / lambda + d[4] * t2 / (lambda * lambda));
    double px = xit, py = etat;
    // slaPcd applies the pincushion to the tangent-plane point, and F then turns it into microns.
    slaPcd(k, &px, &py);
    px *= F;
    py *= F;
    // The polynomial radius is laid along the direction of (xit, etat). When it differs from the
    // pincushion radius by more than PINCUSHION_TOLERANCE, the pincushion point is used instead.
    double xr = xit * R / r, yr = etat * R / r;
    if (std::fabs(std::sqrt(px * px + py * py) - R) > PINCUSHION_TOLERANCE) {
        xr = px;
        yr = py;
    }
    // Nothing beyond the clamp (or not a number) is a position on the plate.
    if (!(std::fabs(xr) <= FPCOLMDL_CLAMP) || !(std::fabs(yr) <= FPCOLMDL_CLAMP))
        xr = yr = FPCOLMDL_CLAMP;
    *x = xr;
    *y = yr;
}

}  // namespace

void fpcolMdlRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                   double mjd, double *x, double *y, StatusType *status)
{
    // The order matters: argument checks, preparation and date checks come first; then both
    // parameter sets are updated to mjd with slaAoppat; then the zenith limit is checked for the
    // centre. Only after that are the centre and the object turned into observed places with their
    // own parameter sets.
    if (*status) return;
    fpcolMdlModelType *m = Egret__record(model);
    fpcolMdlXYType *xy = &m->xypars;
    if (!Egret__checkPlaces(cra, cdec, ra, dec, status)) return;
    if (!Egret__ready(xy, status)) return;
    if (!std::isfinite(mjd)) {
        *status = FPCOLMDL__ZD;
        WoeRep(0, status, "The MJD is not a number");
        return;
    }
    slaAoppat(mjd, xy->obsAoprms);
    slaAoppat(mjd, xy->cenAoprms);
    if (!Egret__checkZenith(xy, cra, cdec, mjd, status)) return;

    double aob, zob, hob, ocdec, ocra, odec, ora;
    slaAopqk(cra, cdec, xy->cenAoprms, &aob, &zob, &hob, &ocdec, &ocra);
    slaAopqk(ra, dec, xy->obsAoprms, &aob, &zob, &hob, &odec, &ora);
    double xi = 0.0, eta = 0.0;
    int j = 0;
    // Projects the object onto the tangent plane about the observed field centre; slaDs2tp reports
    // failures as codes 1 to 3, and this code maps each to its own status.
    slaDs2tp(ora, odec, ocra, ocdec, &xi, &eta, &j);
    if (j != 0) {
        *status = j == 1 ? FPCOLMDL__TP1 : j == 2 ? FPCOLMDL__TP2 : j == 3 ? FPCOLMDL__TP3
                                                                          : FPCOLMDL__TPUNKN;
        WoeRep(0, status, "Slalib returns error code %d from slaDs2tp", j);
        return;
    }
    // xi is negated (plate x runs the other way), then (xi, eta) is rotated by the position angle
    // from fpcolMdlCvtInit.
    const double xip = -xi, p = xy->ypa;
    const double xit = xip * std::cos(p) + eta * std::sin(p);
    const double etat = -xip * std::sin(p) + eta * std::cos(p);
    Egret__tp2xy(m, xit, etat, x, y, status);
}

void fpcolMdlXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                   double mjd, double *ra, double *dec, StatusType *status)
{
    // Reverses fpcolMdlRd2Xy using the pincushion model only: divide by F, slaUnpcd, undo the
    // rotation and the xi flip, deproject about the observed centre, then go from observed back to
    // apparent with the object parameters. The polynomial and the clamp are not involved, and only
    // finiteness is checked.
    if (*status) return;
    fpcolMdlModelType *m = Egret__record(model);
    fpcolMdlXYType *xy = &m->xypars;
    if (!Egret__ready(xy, status)) return;
    if (!std::isfinite(cra) || !std::isfinite(cdec) || !std::isfinite(x) || !std::isfinite(y) ||
        !std::isfinite(mjd)) {
        *status = FPCOLMDL__ILLRA;
        WoeRep(0, status, "Invalid arguments in call to fpcolMdlXy2Rd (not a number)");
        return;
    }
    slaAoppat(mjd, xy->cenAoprms);
    slaAoppat(mjd, xy->obsAoprms);
    double aob, zob, hob, ocdec, ocra;
    slaAopqk(cra, cdec, xy->cenAoprms, &aob, &zob, &hob, &ocdec, &ocra);
    double F = 0.0, k = 0.0;
    if (!Egret__pincushion(m, &F, &k, status)) return;
    double xi = x / F, eta = y / F;
    slaUnpcd(k, &xi, &eta);
    const double p = -xy->ypa;
    const double xi2 = -(xi * std::cos(p) + eta * std::sin(p));
    const double eta2 = -xi * std::sin(p) + eta * std::cos(p);
    double orob = 0.0, odob = 0.0;
    slaDtp2s(xi2, eta2, ocra, ocdec, &orob, &odob);
    slaOapqk("R", orob, odob, xy->obsAoprms, ra, dec);
}

// ---------------------------------------------------------------------------
// Plate <-> positioner.

void fpcolMdlXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                    StatusType *status)
{
    // An affine map with the adjusted coefficients; it sets no error. Example: with a..f = 12,
    // 1.000015, -0.000022, -8, 0.000022, 0.999987, the plate point (0, 0) maps to (12, -8).
    if (*status) return;
    const fpcolMdlLinType &lin = Egret__record(model)->linpars;
    double c[6];
    std::memcpy(c, lin.coeffs, sizeof c);
    Egret__adjust(c, lin.rotation, lin.nonperp);
    *xp = c[0] + c[1] * x + c[2] * y;
    *yp = c[3] + c[4] * x + c[5] * y;
}

void fpcolMdlPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                    StatusType *status)
{
    if (*status) return;
    const fpcolMdlLinType &lin = Egret__record(model)->linpars;
    // A zero scale is refused here, as in Egret__pincushion.
    if (lin.scale == 0.0) {
        *status = FPCOLMDL__ZEROSCALE;
        WoeRep(0, status, "The Egret model scale is zero");
        return;
    }
    double c[6];
    std::memcpy(c, lin.invCoeffs, sizeof c);
    // Uses the inverse coefficients made in fpcolMdlCreate, with both angles negated.
    Egret__adjust(c, -lin.rotation, -lin.nonperp);
    *x = c[0] + c[1] * xp + c[2] * yp;
    *y = c[3] + c[4] * xp + c[5] * yp;
}

void fpcolMdlQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                           double *zob, double *hob, double *dob, double *rob,
                           StatusType *status)
{
    if (*status) return;
    const fpcolMdlXYType *xy = &Egret__record(model)->xypars;
    if (!Egret__ready(xy, status)) return;
    // Uses the object parameters as last prepared by fpcolMdlCvtInit or updated by slaAoppat in a
    // conversion; this call does not update them for any date.
    slaAopqk(ra, dec, xy->obsAoprms, aob, zob, hob, dob, rob);
}

namespace {
// The one model parameter: fpcolMdlCvtInit reads it as params[0] and stores it as the position
// angle ypa.
const char *const EgretParamNames[] = {"LANTERN_POS"};
const char *const EgretParamDescrs[] = {"Position angle  (LANTERN angle) (radians)"};
const double EgretParamDefaults[] = {0.0};
}  // namespace

// The entries follow the order of the GantryModelRoutinesType fields; the 1 matches the single
// entry in each parameter array.
const GantryModelRoutinesType fpcolMdlRoutines = {
    fpcolMdlTransAccess, fpcolMdlFree,   fpcolMdlCvtInit,  fpcolMdlRd2Xy,
    fpcolMdlXy2Pos,      fpcolMdlXy2Rd,  fpcolMdlPos2Xy,   fpcolMdlQuickAppToObs,
    1,                   EgretParamNames, EgretParamDescrs, EgretParamDefaults,
};
