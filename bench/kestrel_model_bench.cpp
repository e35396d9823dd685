// Cost of the Kestrel model conversions for a field of 10,000 targets within
// one degree of the centre: apparent -> plate with one observation
// wavelength, with the wavelength alternating from target to target (the
// conversion is prepared again at every change, as a caller holding one
// model must), with two prepared states kept side by side, and plate ->
// apparent.  Items per second are conversions per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "astro/sla.h"
#include "instruments/kestrel/kestrel_model.h"

namespace {

const double PI = 3.141592653589793238462643;
const int NTARGETS = 10000;
const double MJD = 60000.55;

// Coefficients of the installed form: about one degree to the 253000-micron
// field radius, a few per cent of pincushion.
const KestrelDistType DIST = {1.45e7, -5.0e7, 3.0e10, 0.0, 12.0, -7.5};

struct Field {
    double cra, cdec;
    std::vector<double> ra, dec, x, y;
};

void Prepare(double obsWave, KestrelXyType *xy)
{
    StatusType s = 0;
    KestrelXyInit(MJD, 0.1, 285.0, 890.0, 0.3, 0.6, obsWave, 0, 0, 0, 0, 0, 0, 0, 0, &DIST, xy,
                  &s);
    if (s) std::abort();
}

// Targets spread evenly over the disc of radius one degree (fixed seed), the
// centre 30 degrees from the zenith.
const Field &TheField()
{
    static Field f = [] {
        Field f;
        KestrelXyType xy{};
        Prepare(0.6, &xy);
        double aoprms[14];
        for (int i = 0; i < 14; ++i) aoprms[i] = xy.cenAoprms[i];
        slaAoppat(MJD, aoprms);
        f.cra = slaDranrm(aoprms[13] - 0.3);
        f.cdec = -0.9;
        unsigned seed = 12345;
        auto uniform = [&seed] {
            seed = seed * 1103515245u + 12345u;
            return (seed >> 8) / double(1u << 24);
        };
        const double edge = std::tan(PI / 180.0);
        while (int(f.ra.size()) < NTARGETS) {
            const double xi = (2 * uniform() - 1) * edge, eta = (2 * uniform() - 1) * edge;
            if (xi * xi + eta * eta > edge * edge) continue;
            double r, d;
            slaDtp2s(xi, eta, f.cra, f.cdec, &r, &d);
            f.ra.push_back(r);
            f.dec.push_back(d);
            f.x.push_back(xi * DIST.a);
            f.y.push_back(eta * DIST.a);
        }
        return f;
    }();
    return f;
}

// Runs convert(i) for every target of the field per iteration.
template <typename Convert>
void RunField(benchmark::State &state, Convert convert)
{
    for (auto _ : state) {
        StatusType s = 0;
        for (int i = 0; i < NTARGETS; ++i) benchmark::DoNotOptimize(convert(i, &s));
        if (s) state.SkipWithError("conversion failed");
    }
    state.SetItemsProcessed(state.iterations() * NTARGETS);
}

void BM_SkyToPlateOneWavelength(benchmark::State &state)
{
    const Field &f = TheField();
    KestrelXyType xy{};
    Prepare(0.6, &xy);
    RunField(state, [&](int i, StatusType *s) {
        double x, y;
        KestrelRd2xy(&xy, f.cra, f.cdec, f.ra[i], f.dec[i], MJD, &x, &y, s);
        return x;
    });
}
BENCHMARK(BM_SkyToPlateOneWavelength)->Unit(benchmark::kMillisecond);

void BM_SkyToPlateAlternatingWavelengths(benchmark::State &state)
{
    const Field &f = TheField();
    KestrelXyType xy{};
    RunField(state, [&](int i, StatusType *s) {
        Prepare(i % 2 ? 0.4 : 0.8, &xy);
        double x, y;
        KestrelRd2xy(&xy, f.cra, f.cdec, f.ra[i], f.dec[i], MJD, &x, &y, s);
        return x;
    });
}
BENCHMARK(BM_SkyToPlateAlternatingWavelengths)->Unit(benchmark::kMillisecond);

void BM_SkyToPlateTwoPreparedStates(benchmark::State &state)
{
    const Field &f = TheField();
    KestrelXyType xy[2] = {};
    Prepare(0.8, &xy[0]);
    Prepare(0.4, &xy[1]);
    RunField(state, [&](int i, StatusType *s) {
        double x, y;
        KestrelRd2xy(&xy[i % 2], f.cra, f.cdec, f.ra[i], f.dec[i], MJD, &x, &y, s);
        return x;
    });
}
BENCHMARK(BM_SkyToPlateTwoPreparedStates)->Unit(benchmark::kMillisecond);

void BM_PlateToSky(benchmark::State &state)
{
    const Field &f = TheField();
    KestrelXyType xy{};
    Prepare(0.6, &xy);
    RunField(state, [&](int i, StatusType *s) {
        double ra, dec;
        KestrelXy2rd(&xy, f.cra, f.cdec, f.x[i], f.y[i], MJD, &ra, &dec, s);
        return ra;
    });
}
BENCHMARK(BM_PlateToSky)->Unit(benchmark::kMillisecond);

}  // namespace
