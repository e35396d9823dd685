// The validity window of a configuration in time.  A configuration is made
// for one time; as the field moves, refraction and the plate model move each
// target away from its fibre.  Every allocated fibre's target is converted
// to the plate at a range of times exactly as ConvertXy converts it, and the
// window is the run of steps about the configured time in which every
// fibre stays within the tolerance.
#include "commands/validity.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

#include "astro/sla.h"
#include "cask/cask_tools.h"
#include "commands/commands.h"
#include "field/config_view.h"
#include "field/field.h"

namespace {

const double MINUTES_PER_DAY = 1440.0;

// One allocated fibre: what the conversion needs and where the fibre is.
struct Fibre {
    int pivot;
    double ra, dec;      // mean J2000, radians
    double x, y;         // fibre position, microns
    double wave;         // observing wavelength, micrometres
    char comment[FIELD_TEXT_LEN];
};

// The allocated fibres of the configuration's 'objects'.
void Validity__fibres(GantryType inst, CaskIdType config, CaskIdType fieldData,
                      std::vector<Fibre> *fibres, StatusType *status)
{
    if (*status) return;
    ConfIdHolder objects, raItem;
    {
        // A field not yet prepared for allocation has no 'objects': no
        // fibre is allocated.
        WoeLevel level;
        CaskFind(config, "objects", objects.out(), status);
        if (*status == CASK__NOITEM) {
            WoeAnnul(status);
            return;
        }
    }
    CaskFind(objects.get(), "ra", raItem.out(), status);
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(raItem.get(), nullptr, nullptr, &ndims, dims, status);
    if (*status) return;
    const long n = ndims == 1 ? static_cast<long>(dims[0]) : 0;
    bool haveWlen = false;
    {
        WoeLevel level;
        ConfIdHolder w;
        CaskFind(objects.get(), "wlenIndex", w.out(), status);
        haveWlen = !*status;
        WoeAnnul(status);
    }
    wavelensType wlens;
    kestrelwlensFromCask(fieldData, &wlens, status);
    const char unalloc = GantryUnallocatedType(inst);
    for (long i = 0; i < n && !*status; ++i) {
        char type = unalloc;
        ConfArrayGetc(objects.get(), "type", i, &type, status);
        if (*status || type == unalloc) continue;
        Fibre f{};
        f.pivot = static_cast<int>(i + 1);
        int32_t x = 0, y = 0;
        int16_t wlen = -1;
        ConfArrayGetd(objects.get(), "ra", i, &f.ra, status);
        ConfArrayGetd(objects.get(), "dec", i, &f.dec, status);
        ConfArrayGeti(objects.get(), "x", i, &x, status);
        ConfArrayGeti(objects.get(), "y", i, &y, status);
        ConfArrayGetString(objects.get(), "comment", i, f.comment, status);
        if (haveWlen) ConfArrayGets(objects.get(), "wlenIndex", i, &wlen, status);
        f.x = x;
        f.y = y;
        f.wave = ConfElementWavelength(inst, type, wlen, wlens);
        fibres->push_back(f);
    }
}

// The reason the conversion of the target at apparent (ara, adec) failed:
// its status's message, and the target's zenith distance when the model can
// give it.
std::string Validity__reason(StatusType status, double ara, double adec)
{
    char text[WOE_MESSAGE_LEN] = "";
    const char *t = "";
    if (MessGetMsg(status, MESS_M_TEXT, sizeof text, text))
        for (t = text; *t == '%' || *t == '&' || *t == ' ';) ++t;  // the message's prefix
    std::string reason = *t ? t : "the target cannot be converted to the plate";
    WoeLevel quiet;
    StatusType s = 0;
    double ha = 0, zd = 0;
    ConfObsAppToObserved(ara, adec, &ha, &zd, &s);
    if (!s && std::isfinite(zd)) {
        char at[64];
        snprintf(at, sizeof at, " (zenith distance %.1f degrees)", zd * 57.29577951308232);
        reason += at;
    }
    StatusType annul = s;
    if (annul) WoeAnnul(&annul);
    return reason;
}

// The worst fibre at step k: the first (by pivot) that failed to convert,
// else the largest offset.
ConfValidityEdge Validity__edge(const ConfValidityWindow &w, size_t k,
                                const std::vector<int> &failedFibre,
                                const std::vector<std::string> &failedReason)
{
    ConfValidityEdge e;
    e.minutes = w.steps[k];
    if (failedFibre[k] >= 0) {
        e.pivot = w.pivots[static_cast<size_t>(failedFibre[k])];
        e.offset = std::numeric_limits<double>::quiet_NaN();
        e.reason = failedReason[k];
        return e;
    }
    e.offset = -1.0;
    for (size_t f = 0; f < w.pivots.size(); ++f)
        if (w.offset(f, k) > e.offset) {
            e.offset = w.offset(f, k);
            e.pivot = w.pivots[f];
        }
    return e;
}

}  // namespace

void ConfValidity(GantryType inst, CaskIdType config, const ConfValidityOptions &options,
                  ConfValidityWindow *window, StatusType *status)
{
    if (*status) return;
    ConfValidityWindow &w = *window;
    w = ConfValidityWindow();
    ConfIdHolder fieldData;
    double cra = 0, cdec = 0;
    CaskFind(config, "fieldData", fieldData.out(), status);
    ArgGetd(fieldData.get(), "appRa", &cra, status);
    ArgGetd(fieldData.get(), "appDec", &cdec, status);
    ArgGetd(fieldData.get(), "configMjd", &w.configured, status);
    std::vector<Fibre> fibres;
    Validity__fibres(inst, config, fieldData.get(), &fibres, status);
    if (*status || fibres.empty()) return;

    // Steps at whole multiples of the step, the configured time among them.
    const long half = static_cast<long>(std::floor(options.range / options.step * (1 + 1e-12)));
    for (long k = -half; k <= half; ++k) w.steps.push_back(static_cast<double>(k) * options.step);
    w.zero = static_cast<size_t>(half);
    const size_t nSteps = w.steps.size();
    for (const Fibre &f : fibres) w.pivots.push_back(f.pivot);
    w.offsets.assign(fibres.size() * nSteps, std::numeric_limits<double>::quiet_NaN());
    std::vector<int> failedFibre(nSteps, -1);
    std::vector<std::string> failedReason(nSteps);

    // Fibres grouped by wavelength: one preparation of the model per
    // wavelength and step.
    std::vector<double> distinct;
    for (const Fibre &f : fibres)
        if (std::find(distinct.begin(), distinct.end(), f.wave) == distinct.end())
            distinct.push_back(f.wave);
    const double pointing = GantryGetPointingWavelength(inst);

    {
        // The model's preparation is put back however this block ends.
        struct Restore {
            ConfObsPrepared saved = ConfObsLastPrepared();
            ~Restore() { ConfObsRestorePrepared(saved); }
        } restore;
        WoeLevel quiet;  // conversion failures are results here, not reports
        for (size_t k = 0; k < nSteps; ++k) {
            const double mjd = w.configured + w.steps[k] / MINUTES_PER_DAY;
            double amprms[21];
            slaMappa(2000.0, mjd, amprms);
            auto fail = [&](size_t f, StatusType s) {
                if (failedFibre[k] < 0 || static_cast<int>(f) < failedFibre[k]) {
                    double ara = 0, adec = 0;
                    slaMapqkz(fibres[f].ra, fibres[f].dec, amprms, &ara, &adec);
                    failedFibre[k] = static_cast<int>(f);
                    failedReason[k] = Validity__reason(s, ara, adec);
                }
            };
            for (double wave : distinct) {
                StatusType prepared = 0;
                ConfObsPrepare(mjd, pointing, wave, &prepared);
                if (prepared) {
                    StatusType annul = prepared;
                    WoeAnnul(&annul);
                }
                for (size_t f = 0; f < fibres.size(); ++f) {
                    if (fibres[f].wave != wave) continue;
                    const Fibre &fb = fibres[f];
                    StatusType s = prepared;
                    double xp = 0, yp = 0;
                    if (!s) ConfMeanToPlate(cra, cdec, fb.ra, fb.dec, fb.comment, mjd, amprms, &xp, &yp,
                                            nullptr, &s);
                    if (!s && (!std::isfinite(xp) || !std::isfinite(yp))) s = CONF__CNVERR;
                    if (s) {
                        StatusType annul = s;
                        WoeAnnul(&annul);
                        fail(f, s);
                        continue;
                    }
                    w.offsets[f * nSteps + k] = std::hypot(xp - fb.x, yp - fb.y);
                }
            }
        }
    }

    // The window: the run of good steps about the configured time.
    auto good = [&](size_t k) {
        if (failedFibre[k] >= 0) return false;
        for (size_t f = 0; f < fibres.size(); ++f)
            if (!(w.offset(f, k) <= options.tolerance)) return false;
        return true;
    };
    if (!good(w.zero)) {
        w.before = w.after = Validity__edge(w, w.zero, failedFibre, failedReason);
        return;
    }
    w.valid = true;
    w.first = w.last = w.zero;
    while (w.first > 0 && good(w.first - 1)) --w.first;
    while (w.last + 1 < nSteps && good(w.last + 1)) ++w.last;
    if (w.first > 0) w.before = Validity__edge(w, w.first - 1, failedFibre, failedReason);
    if (w.last + 1 < nSteps) w.after = Validity__edge(w, w.last + 1, failedFibre, failedReason);
}

std::vector<size_t> ConfValidityWorst(const ConfValidityWindow &w, size_t count)
{
    std::vector<size_t> out;
    for (const ConfValidityEdge *e : {&w.before, &w.after}) {
        if (!e->pivot || out.size() >= count) continue;
        const auto at = std::lower_bound(w.pivots.begin(), w.pivots.end(), e->pivot);
        const size_t f = static_cast<size_t>(at - w.pivots.begin());
        if (f < w.pivots.size() && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    }
    const size_t nSteps = w.steps.size();
    std::vector<std::pair<double, size_t>> largest;
    for (size_t f = 0; f < w.pivots.size(); ++f) {
        double m = 0;
        for (size_t k = 0; k < nSteps; ++k)
            if (std::isfinite(w.offset(f, k))) m = std::max(m, w.offset(f, k));
        largest.emplace_back(-m, f);
    }
    std::sort(largest.begin(), largest.end());
    for (const auto &l : largest) {
        if (out.size() >= count) break;
        if (std::find(out.begin(), out.end(), l.second) == out.end()) out.push_back(l.second);
    }
    return out;
}
