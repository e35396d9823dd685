// Kestrel coordinate model: the conversions and the routines table.
//
// Sky -> plate:   apparent (ra, dec) --slaAopqk--> observed (A, z)
//                 --rot--> mount (mha, mdec) --slaDs2tp about the centre-->
//                 tangent plane (xi, eta) --KestrelDistXy--> plate (x, y).
// Plate -> sky is the same chain backwards.  The field centre goes through
// the pointing-wavelength parameters, the target through the observation
// wavelength's, so the centre's refraction sets the pointing and the
// target's its position on the plate.
#include "instruments/kestrel/kestrel_model.h"

#include <cmath>
#include <cstring>

#include "astro/sexagesimal.h"
#include "astro/sla.h"
#include "astro/zenith.h"
#include "instruments/kestrel/kestrel_model_internal.h"

namespace {

const double D2PI = 6.283185307179586476925287;
const double DPI = 3.141592653589793238462643;
const double DPIBY2 = 1.570796326794896619231322;
const double DR2D = 57.29577951308232087679815;

// Zenith distances beyond 70 degrees are refused: the model was not fitted
// there and refraction grows fast.
const double ZD_LIMIT = 1.2217304763960306;

// The mount's polar axis sits this far from the true pole: alpha along the
// meridian (about 33.5 arcsec) and beta east-west (about 30.3 arcsec).
const double MOUNT_ALPHA_OFFSET = 0.00016241255796138314;
const double MOUNT_BETA = 0.00014689854489137572;

// Accepted weather and wavelength ranges.
const double TEMP_MIN = 250.0, TEMP_MAX = 330.0;    // kelvin
const double PRES_MIN = 200.0, PRES_MAX = 1000.0;   // millibars
const double HUMID_MIN = 0.0, HUMID_MAX = 1.0;
const double WAVE_MIN = 0.3, WAVE_MAX = 1.0;        // micrometres
const double LAPSE_RATE = 0.0065;                   // K per metre


// The inverse distortion iterates until a step is below this (radians on
// the tangent plane: 1e-15 rad is about 1e-8 micron on the plate).
const double INV_TOLERANCE = 1e-15;
const int INV_MAX_ITERATIONS = 50;

// Wavelength-dependent polynomial and the distortion centre on the tangent
// plane (radians).
struct Poly {
    double a, b, c, d;
    double xc, yc;
};

// The coefficients at lambda (micrometres); the wavelength terms are
// polynomials in the wavenumber l = 1/lambda.
Poly Kestrel__polyAt(const KestrelDistType *dist, double lambda)
{
    const double l = 1.0 / lambda;
    Poly p;
    p.a = dist->a - l * (19382.9 - l * (6936.93 - l * 1422.37));
    p.b = dist->b + l * (71210230.0 - l * (36161500.0 - l * 7859900.0));
    p.c = dist->c - l * (105989000000.0 - l * (80613000000.0 - l * 15790000000.0));
    p.d = dist->d;
    p.xc = dist->x0 / p.a;
    p.yc = dist->y0 / p.a;
    return p;
}

// The radial factor P at tangent-plane (xi, eta): microns per radian.
inline double Kestrel__radial(const Poly &p, double xi, double eta)
{
    const double x1 = xi - p.xc;
    const double y1 = eta - p.yc;
    const double r2 = x1 * x1 + y1 * y1;
    return ((p.d * r2 + p.c) * r2 + p.b) * r2 + p.a;
}

bool Kestrel__polyFinite(const Poly &p)
{
    return std::isfinite(p.a) && std::isfinite(p.b) && std::isfinite(p.c) &&
           std::isfinite(p.d) && std::isfinite(p.xc) && std::isfinite(p.yc) && p.a != 0.0;
}

bool Kestrel__inRange(double v, double lo, double hi) { return v >= lo && v <= hi; }


// A conversion state that no KestrelXyInit has prepared (a zeroed record,
// or one whose last preparation failed) has no valid wavelengths.
bool Kestrel__ready(const KestrelXyType *xy, StatusType *status)
{
    if (Kestrel__inRange(xy->obsLambda, WAVE_MIN, WAVE_MAX) &&
        Kestrel__inRange(xy->cenLambda, WAVE_MIN, WAVE_MAX))
        return true;
    *status = KESTRELXY__ILLWAVE;
    WoeRep(0, status, "The Kestrel model conversion has not been prepared (CvtInit)");
    return false;
}

bool Kestrel__mjdOk(double mjd, StatusType *status)
{
    int iy, im, id, j = -1;
    double fd;
    slaDjcl(mjd, &iy, &im, &id, &fd, &j);
    if (j == 0) return true;
    *status = KESTRELXY__ILLMJD;
    WoeRep(0, status, "The MJD value of %f is not a usable date", mjd);
    return false;
}

// The first of the weather and wavelength checks that fails sets the status
// and reports; humidity 0 (unknown) is taken as 0.1.  Comparisons are
// written so that a value that is not a number fails.
void ValidateArguments(double temp, double pres, double *humid, double cenWave, double obsWave,
                       StatusType *status)
{
    if (!Kestrel__inRange(temp, TEMP_MIN, TEMP_MAX)) {
        *status = KESTRELXY__ILLTEMP;
        WoeRep(0, status, "The temperature value of %g kelvin is outside the expected range of %g to %g",
               temp, TEMP_MIN, TEMP_MAX);
    } else if (!Kestrel__inRange(pres, PRES_MIN, PRES_MAX)) {
        *status = KESTRELXY__ILLPRES;
        WoeRep(0, status, "The pressure value of %g miliibars is outside the expected range of %g to %g",
               pres, PRES_MIN, PRES_MAX);
    } else if (!Kestrel__inRange(*humid, HUMID_MIN, HUMID_MAX)) {
        *status = KESTRELXY__ILLHUMI;
        WoeRep(0, status,
               "The relative humidity value of %g  is outside the expected range of %g to %g",
               *humid, HUMID_MIN, HUMID_MAX);
    } else if (!Kestrel__inRange(cenWave, WAVE_MIN, WAVE_MAX)) {
        *status = KESTRELXY__ILLWAVE;
        WoeRep(0, status,
               "The centre wavelength value of %.3g microns is outside the expected range of %.3g to %.3g",
               cenWave, WAVE_MIN, WAVE_MAX);
    } else if (!Kestrel__inRange(obsWave, WAVE_MIN, WAVE_MAX)) {
        *status = KESTRELXY__ILLWAVE;
        WoeRep(0, status,
               "The observation wavelength value of %.3g microns is outside the expected range of %.3g to %.3g",
               obsWave, WAVE_MIN, WAVE_MAX);
    } else if (*humid == 0.0) {
        *humid = 0.1;
    }
}

// Apparent (ra, dec) -> mount frame (mha, mdec) with one of the parameter
// sets.  A position more than 70 degrees from the zenith (after refraction)
// is refused.
void App2mount(const double aoprms[14], const double rot[3][3], double ra, double dec,
               double *mha, double *mdec, StatusType *status)
{
    if (*status) return;
    double aob, zob, hob, dob, rob;
    slaAopqk(ra, dec, aoprms, &aob, &zob, &hob, &dob, &rob);
    if (!(zob <= ZD_LIMIT)) {
        *status = KESTRELXY__ZDERR;
        WoeRep(0, status, "ZD greater than 70 degrees");
        return;
    }
    double horizon[3], mount[3];
    slaDcs2c(DPI - aob, DPIBY2 - zob, horizon);
    slaDmxv(rot, horizon, mount);
    slaDcc2s(mount, mha, mdec);
}

// Refuses a date at which the field centre is more than 70 degrees from the
// zenith, judged without refraction (AstroUnrefractedZd).
void CheckMjd(const KestrelXyType *xy, double cra, double cdec, double mjd, StatusType *status)
{
    if (*status) return;
    const double zob = AstroUnrefractedZd(xy->cenAoprms, cra, cdec);
    if (zob <= ZD_LIMIT) return;

    *status = KESTRELXY__ZDERR;
    WoeRep(0, status,
           "The selected observation date and time leads to an invalid zenith distance of %.0f degrees.",
           zob * DR2D);
    const AstroSexagesimal r = AstroReportFields(cra, true);
    const AstroSexagesimal d = AstroReportFields(cdec, false);
    WoeRep(0, status,
           "Field Centre (apparent) RA = %c%.2d:%.2d:%.2d.%d, Dec = %c%.2d:%.2d:%.2d.%d  (%.6f, %.6f radians).",
           r.sign, r.f[0], r.f[1], r.f[2], r.f[3], d.sign, d.f[0], d.f[1], d.f[2], d.f[3], cra,
           cdec);
    int date[4] = {0, 0, 0, 0};
    int j = 0;
    slaDjcal(2, mjd, date, &j);
    if (j != 0) date[0] = date[1] = date[2] = date[3] = 0;
    char sign;
    int time[4];
    slaCd2tf(0, static_cast<float>(mjd - std::trunc(mjd)), &sign, time);
    WoeRep(0, status,
           "Selected Observation Date/Time (UT) = %.4d/%.2d/%.2d %.2d:%.2d:%.2d (MJD = %.6f, ).",
           date[0], date[1], date[2], time[0], time[1], time[2], mjd);
}

// The sidereal time for mjd, the date check and the centre in the mount
// frame: the common start of both directions.
void Kestrel__prepareCentre(KestrelXyType *xy, double cra, double cdec, double mjd,
                            double *cmha, double *cmdec, StatusType *status)
{
    if (*status) return;
    if (!Kestrel__ready(xy, status) || !Kestrel__mjdOk(mjd, status)) return;
    slaAoppat(mjd, xy->cenAoprms);
    slaAoppat(mjd, xy->obsAoprms);
    CheckMjd(xy, cra, cdec, mjd, status);
    App2mount(xy->cenAoprms, xy->rot, cra, cdec, cmha, cmdec, status);
}

void Kestrel__reportPosition(const char *what, double x, double y, StatusType *status)
{
    *status = KESTRELXY__SLA_ERR_1;
    WoeRep(0, status, "The %s position x = %g, y = %g microns is outside the usable range", what,
           x, y);
}

KestrelModelType *Kestrel__record(GantryModelType *model)
{
    return reinterpret_cast<KestrelModelType *>(model);
}

}  // namespace

// ---------------------------------------------------------------------------
// Distortion.

void KestrelDistXy(const KestrelDistType *dist, double lambda, double xi, double eta, double *x,
                   double *y)
{
    const Poly p = Kestrel__polyAt(dist, lambda);
    const double P = Kestrel__radial(p, xi, eta);
    *x = P * xi;
    *y = P * eta;
}

void KestrelDistXyInv(const KestrelDistType *dist, double lambda, double x, double y,
                      double *xi, double *eta, StatusType *status)
{
    if (*status) return;
    const Poly p = Kestrel__polyAt(dist, lambda);
    // Fixed point of xi = x / P(xi, eta): each step shrinks the error by
    // about 2 b r^2 / a, a few parts in a thousand at the field edge.
    double u = x / p.a, v = y / p.a;
    for (int i = 0; i < INV_MAX_ITERATIONS; ++i) {
        const double P = Kestrel__radial(p, u, v);
        const double un = x / P, vn = y / P;
        if (!std::isfinite(un) || !std::isfinite(vn)) break;
        const double step = std::fmax(std::fabs(un - u), std::fabs(vn - v));
        u = un;
        v = vn;
        if (step <= INV_TOLERANCE) {
            *xi = u;
            *eta = v;
            return;
        }
    }
    *status = KESTRELXY__ILLSCALE;
    WoeRep(0, status,
           "The plate position x = %g, y = %g microns cannot be converted back through the distortion model",
           x, y);
}

// ---------------------------------------------------------------------------
// Preparation.

void KestrelXyInit(double mjd, double dut, double temp, double pres, double humid,
                   double cenWave, double obsWave, double /*ma*/, double /*me*/, double /*np*/,
                   double /*ch*/, double /*hf*/, double /*zgt*/, double /*adc_a*/,
                   double /*adc_b*/, const KestrelDistType *dist, KestrelXyType *xypars,
                   StatusType *status)
{
    if (*status) return;
    ValidateArguments(temp, pres, &humid, cenWave, obsWave, status);
    if (!*status && Kestrel__mjdOk(mjd, status) && !std::isfinite(dut)) {
        *status = KESTRELXY__ILLMJD;
        WoeRep(0, status, "The UT1-UTC value of %f seconds is not a number", dut);
    }
    if (!*status && !Kestrel__polyFinite(Kestrel__polyAt(dist, obsWave))) {
        *status = KESTRELXY__ILLSCALE;
        WoeRep(0, status,
               "The Kestrel distortion coefficients give no usable plate scale at %.3g microns",
               obsWave);
    }
    if (*status) {
        // Conversions refuse the state until a preparation succeeds.
        xypars->cenLambda = 0.0;
        xypars->obsLambda = 0.0;
        return;
    }

    char name[40];
    double w = 0.0, phi = 0.0, h = 0.0;
    slaObs(0, "Cirrus", name, &w, &phi, &h);

    KestrelXyType t = *xypars;
    // slaObs longitudes are west positive; the parameters want east.
    slaAoppa(mjd, dut, -w, phi, h, 0.0, 0.0, temp, pres, humid, cenWave, LAPSE_RATE,
             t.cenAoprms);
    slaAoppa(mjd, dut, -w, phi, h, 0.0, 0.0, temp, pres, humid, obsWave, LAPSE_RATE,
             t.obsAoprms);

    const double alpha = phi - DPIBY2 - MOUNT_ALPHA_OFFSET;
    const double beta = MOUNT_BETA;
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const double cb = std::cos(beta), sb = std::sin(beta);
    const double rot[3][3] = {{ca, 0.0, -sa}, {-sa * sb, cb, -ca * sb}, {sa * cb, sb, ca * cb}};
    std::memcpy(t.rot, rot, sizeof rot);

    t.cenLambda = cenWave;
    t.obsLambda = obsWave;
    t.dist = *dist;
    *xypars = t;
}

// ---------------------------------------------------------------------------
// Sky <-> plate.

void KestrelRd2xy(KestrelXyType *xypars, double cra, double cdec, double ra, double dec,
                  double mjd, double *x, double *y, StatusType *status)
{
    if (*status) return;
    bool bad = false;
    if (!Kestrel__inRange(cra, 0.0, D2PI)) {
        *status = KESTRELXY__ILLRA;
        WoeRep(0, status, "Illegal Centre RA - %f radians", cra);
        bad = true;
    }
    if (!Kestrel__inRange(cdec, -DPI, DPI)) {
        *status = KESTRELXY__ILLDEC;
        WoeRep(0, status, "Illegal Centre Dec - %f radians", cdec);
        bad = true;
    }
    if (!Kestrel__inRange(ra, 0.0, D2PI)) {
        *status = KESTRELXY__ILLRA;
        WoeRep(0, status, "Illegal RA - %f radians", ra);
        bad = true;
    }
    if (!Kestrel__inRange(dec, -DPI, DPI)) {
        *status = KESTRELXY__ILLDEC;
        WoeRep(0, status, "Illegal Dec - %f radians", dec);
        bad = true;
    }
    if (bad) {
        WoeRep(0, status, "Invalid argument range in call to KestrelRd2xy");
        const AstroSexagesimal cr = AstroReportFields(cra, true);
        const AstroSexagesimal cd = AstroReportFields(cdec, false);
        const AstroSexagesimal r = AstroReportFields(ra, true), d = AstroReportFields(dec, false);
        WoeRep(0, status,
               "Supplied Field Centre (app) RA = %.6f(%c%.2d:%.2d:%.2d.%d) Dec = %.6f(%c%.2d:%.2d:%.2d.%d)",
               cra, cr.sign, cr.f[0], cr.f[1], cr.f[2], cr.f[3], cdec, cd.sign, cd.f[0], cd.f[1],
               cd.f[2], cd.f[3]);
        WoeRep(0, status,
               "Supplied Object Position (app) RA = %.6f(%c%.2d:%.2d:%.2d.%d) Dec = %.6f(%c%.2d:%.2d:%.2d.%d)",
               ra, r.sign, r.f[0], r.f[1], r.f[2], r.f[3], dec, d.sign, d.f[0], d.f[1], d.f[2],
               d.f[3]);
        return;
    }

    double cmha, cmdec, mha, mdec;
    Kestrel__prepareCentre(xypars, cra, cdec, mjd, &cmha, &cmdec, status);
    App2mount(xypars->obsAoprms, xypars->rot, ra, dec, &mha, &mdec, status);
    if (*status) return;

    double xi, eta;
    int j = 0;
    slaDs2tp(mha, mdec, cmha, cmdec, &xi, &eta, &j);
    switch (j) {
    case 0: break;
    case 1: *status = KESTRELXY__SLA_ERR_1; return;
    case 2: *status = KESTRELXY__SLA_ERR_2; return;
    case 3: *status = KESTRELXY__SLA_ERR_3; return;
    default: *status = KESTRELXY__SLA_ERR_UNKN; return;
    }

    double px, py;
    KestrelDistXy(&xypars->dist, xypars->obsLambda, xi, eta, &px, &py);
    // A target almost 90 degrees from the centre projects to a huge
    // tangent-plane distance: no plate position, not a number to round.
    if (!Kestrel__posUsable(px, py)) {
        Kestrel__reportPosition("plate", px, py, status);
        return;
    }
    *x = px;
    *y = py;
}

void KestrelXy2rd(KestrelXyType *xypars, double cra, double cdec, double x, double y,
                  double mjd, double *ra, double *dec, StatusType *status)
{
    if (*status) return;
    if (!std::isfinite(cra)) {
        *status = KESTRELXY__ILLRA;
        WoeRep(0, status, "Illegal Centre RA - %f radians", cra);
        return;
    }
    if (!std::isfinite(cdec)) {
        *status = KESTRELXY__ILLDEC;
        WoeRep(0, status, "Illegal Centre Dec - %f radians", cdec);
        return;
    }
    if (!Kestrel__posUsable(x, y)) {
        Kestrel__reportPosition("plate", x, y, status);
        return;
    }
    double cmha, cmdec;
    Kestrel__prepareCentre(xypars, cra, cdec, mjd, &cmha, &cmdec, status);
    double xi, eta;
    KestrelDistXyInv(&xypars->dist, xypars->obsLambda, x, y, &xi, &eta, status);
    if (*status) return;

    double mha, mdec, mount[3], horizon[3], a1, e;
    slaDtp2s(xi, eta, cmha, cmdec, &mha, &mdec);
    slaDcs2c(mha, mdec, mount);
    slaDimxv(xypars->rot, mount, horizon);
    slaDcc2s(horizon, &a1, &e);
    double r, d;
    slaOapqk("A", DPI - a1, DPIBY2 - e, xypars->obsAoprms, &r, &d);
    *ra = r;
    *dec = d;
}

// ---------------------------------------------------------------------------
// Plate <-> positioner.

void KestrelXy2pos(const KestrelLinType *lin, double x, double y, double *xp, double *yp,
                   StatusType *status)
{
    if (*status) return;
    if (!Kestrel__posUsable(x, y)) {
        Kestrel__reportPosition("plate", x, y, status);
        return;
    }
    const double *c = lin->coeffs;
    const double px = c[0] + c[1] * x + c[2] * y;
    const double py = c[3] + c[4] * x + c[5] * y;
    if (!Kestrel__posUsable(px, py)) {
        Kestrel__reportPosition("positioner", px, py, status);
        return;
    }
    *xp = px;
    *yp = py;
}

void KestrelPos2xy(const KestrelLinType *lin, double xp, double yp, double *x, double *y,
                   StatusType *status)
{
    if (*status) return;
    const double *c = lin->coeffs;
    if (Kestrel__linSingular(c)) {
        *status = KESTRELXY__ILLSCALE;
        WoeRep(0, status, "The Kestrel plate to positioner transform is singular");
        return;
    }
    if (!Kestrel__posUsable(xp, yp)) {
        Kestrel__reportPosition("positioner", xp, yp, status);
        return;
    }
    const double D = Kestrel__linDet(c);
    const double px = (c[5] * (xp - c[0]) - c[2] * (yp - c[3])) / D;
    const double py = (c[1] * (yp - c[3]) - c[4] * (xp - c[0])) / D;
    if (!Kestrel__posUsable(px, py)) {
        Kestrel__reportPosition("plate", px, py, status);
        return;
    }
    *x = px;
    *y = py;
}

// ---------------------------------------------------------------------------
// The routines table.

void KestrelModelCvtInit(GantryModelType *model, double mjd, double dut, double temp,
                         double pres, double humid, double cenWave, double obsWave,
                         const double *params, StatusType *status)
{
    if (*status) return;
    KestrelModelType *m = Kestrel__record(model);
    double p[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
    if (params) std::memcpy(p, params, sizeof p);
    KestrelXyInit(mjd, dut, temp, pres, humid, cenWave, obsWave, p[0], p[1], p[2], p[3], p[4],
                  p[5], 0.0, 0.0, &m->dist, &m->xypars, status);
}

void KestrelModelRd2Xy(GantryModelType *model, double cra, double cdec, double ra, double dec,
                       double mjd, double *x, double *y, StatusType *status)
{
    if (*status) return;
    KestrelRd2xy(&Kestrel__record(model)->xypars, cra, cdec, ra, dec, mjd, x, y, status);
}

void KestrelModelXy2Rd(GantryModelType *model, double cra, double cdec, double x, double y,
                       double mjd, double *ra, double *dec, StatusType *status)
{
    if (*status) return;
    KestrelXy2rd(&Kestrel__record(model)->xypars, cra, cdec, x, y, mjd, ra, dec, status);
}

void KestrelModelXy2Pos(GantryModelType *model, double x, double y, double *xp, double *yp,
                        StatusType *status)
{
    if (*status) return;
    KestrelXy2pos(&Kestrel__record(model)->linpars, x, y, xp, yp, status);
}

void KestrelModelPos2Xy(GantryModelType *model, double xp, double yp, double *x, double *y,
                        StatusType *status)
{
    if (*status) return;
    KestrelPos2xy(&Kestrel__record(model)->linpars, xp, yp, x, y, status);
}

void KestrelModelQuickAppToObs(GantryModelType *model, double ra, double dec, double *aob,
                               double *zob, double *hob, double *dob, double *rob,
                               StatusType *status)
{
    if (*status) return;
    const KestrelXyType *xy = &Kestrel__record(model)->xypars;
    if (!Kestrel__ready(xy, status)) return;
    slaAopqk(ra, dec, xy->obsAoprms, aob, zob, hob, dob, rob);
}

namespace {

// The telescope pointing terms: accepted and carried, not used by the model.
const char *const KestrelParamNames[] = {"MA", "ME", "NP", "CH", "HF", "ZGT"};
const char *const KestrelParamDescrs[] = {"Azimuth misalignment - MA",
                                          "Elevation  misalignment - ME",
                                          "Non-perpendicularity - NP",
                                          "Collimation error in HA - CH",
                                          "Horseshoe flexure - HF",
                                          "Z-gear transducer reading"};
const double KestrelParamDefaults[] = {24.71, 37.9, -1.65, -32.0, -7.24, 0.0};

}  // namespace

const GantryModelRoutinesType KestrelModelRoutines = {
    KestrelModelAccess,
    nullptr,  // the record is one calloc'ed block: GantryModelFree releases it
    KestrelModelCvtInit,
    KestrelModelRd2Xy,
    KestrelModelXy2Pos,
    KestrelModelXy2Rd,
    KestrelModelPos2Xy,
    KestrelModelQuickAppToObs,
    6,
    KestrelParamNames,
    KestrelParamDescrs,
    KestrelParamDefaults,
};
