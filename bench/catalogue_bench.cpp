// Reading targets: a CSV table and a FITS table beside the field-file
// parser, each from the file to the configuration structure.
//
// 100,000 targets a run, as two files of 50,000 (a structure holds at most
// 32,767 targets of one kind): program objects, guide stars and skies in
// turn, spread over a disc of 0.9 degrees round the centre.  The CSV and
// FITS tables give positions in degrees, the field file in h m s / d m s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fitsio.h>

#include "bench_program.h"
#include "catalogue/catalogue.h"
#include "field/field.h"
#include "instruments/kestrel/kestrel.h"

namespace {

constexpr int PerFile = 50000, Files = 2;

struct Target {
    std::string name;
    double ra, dec, mag;  // degrees
    const char *type;
    int priority;
};

std::vector<Target> MakeTargets(int file)
{
    std::mt19937 rng(11 + file);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const char *types[] = {"P", "F", "S"};
    std::vector<Target> out;
    for (int i = 0; i < PerFile; ++i) {
        double r = 0.9 * std::sqrt(u(rng)), phi = 2 * M_PI * u(rng);
        char name[16];
        snprintf(name, sizeof name, "t%d_%06d", file, i);
        out.push_back({name, 157.5 + r * std::cos(phi) / std::cos(30.0 * M_PI / 180.0),
                       -30.0 + r * std::sin(phi), 15 + 5 * u(rng), types[i % 3], 1 + i % 9});
    }
    return out;
}

std::string Path(int file, const char *ext)
{
    return "/tmp/catalogue_bench_" + std::to_string(file) + ext;
}

void WriteFiles()
{
    for (int k = 0; k < Files; ++k) {
        std::vector<Target> t = MakeTargets(k);
        FILE *csv = fopen(Path(k, ".csv").c_str(), "w");
        FILE *fld = fopen(Path(k, ".fld").c_str(), "w");
        fprintf(csv, "name,ra,dec,type,priority,magnitude\n");
        fprintf(fld, "LABEL Benchmark\nUTDATE 2027 3 21\nEQUINOX J2000\nCENTRE 10 30 0 -30 0 0\n");
        for (const Target &x : t) {
            fprintf(csv, "%s,%.8f,%.8f,%s,%d,%.2f\n", x.name.c_str(), x.ra, x.dec, x.type,
                    x.priority, x.mag);
            double sec = x.ra / 15.0 * 3600.0, asec = std::fabs(x.dec) * 3600.0;
            fprintf(fld, "%s %d %d %.4f -%d %d %.3f %s %d %.2f * bench\n", x.name.c_str(),
                    int(sec / 3600), int(std::fmod(sec, 3600) / 60), std::fmod(sec, 60.0),
                    int(asec / 3600), int(std::fmod(asec, 3600) / 60), std::fmod(asec, 60.0),
                    x.type, x.priority, x.mag);
        }
        fclose(csv);
        fclose(fld);

        std::string fits = Path(k, ".fits");
        remove(fits.c_str());
        fitsfile *f = nullptr;
        int st = 0;
        const char *ttype[] = {"NAME", "RA", "DEC", "TYPE", "PRIORITY", "MAGNITUDE"};
        const char *tform[] = {"12A", "1D", "1D", "2A", "1I", "1E"};
        fits_create_diskfile(&f, fits.c_str(), &st);
        fits_create_tbl(f, BINARY_TBL, PerFile, 6, const_cast<char **>(ttype),
                        const_cast<char **>(tform), nullptr, "TARGETS", &st);
        std::vector<char *> names, types;
        std::vector<double> ra, dec;
        std::vector<float> mag;
        std::vector<short> prio;
        for (Target &x : t) {
            names.push_back(&x.name[0]);
            types.push_back(const_cast<char *>(x.type));
            ra.push_back(x.ra), dec.push_back(x.dec), mag.push_back(float(x.mag));
            prio.push_back(short(x.priority));
        }
        fits_write_col_str(f, 1, 1, 1, PerFile, names.data(), &st);
        fits_write_col(f, TDOUBLE, 2, 1, 1, PerFile, ra.data(), &st);
        fits_write_col(f, TDOUBLE, 3, 1, 1, PerFile, dec.data(), &st);
        fits_write_col_str(f, 4, 1, 1, PerFile, types.data(), &st);
        fits_write_col(f, TSHORT, 5, 1, 1, PerFile, prio.data(), &st);
        fits_write_col(f, TFLOAT, 6, 1, 1, PerFile, mag.data(), &st);
        fits_close_file(f, &st);
    }
}

GantryType Instrument()
{
    static GantryType inst = nullptr;
    if (!inst) {
        KestrelGantryInit(KESTREL_VARIANT_400, &inst);
        WriteFiles();
    }
    return inst;
}

void Release(CaskIdType top)
{
    StatusType s = 0;
    CaskDelete(top, &s);
    CaskFreeId(top, &s);
}

void BM_Table(benchmark::State &state, const char *ext)
{
    GantryType inst = Instrument();
    CatOptions options;
    options.centre = "157.5 -30";
    options.date = "2027-03-21";
    for (auto _ : state) {
        for (int k = 0; k < Files; ++k) {
            StatusType status = 0;
            CaskIdType top = 0;
            int16_t frac = 0;
            // A fresh status for each file means a failure is reported for the file that failed
            // and does not carry into the next import.
            CatImport(inst, Path(k, ext).c_str(), options, 0.0, &frac, &top, &status);
            if (status) state.SkipWithError("import failed");
            Release(top);
        }
    }
    state.SetItemsProcessed(state.iterations() * PerFile * Files);
}
BENCHMARK_CAPTURE(BM_Table, csv, ".csv")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Table, fits, ".fits")->Unit(benchmark::kMillisecond);

void BM_FieldFile(benchmark::State &state)
{
    GantryType inst = Instrument();
    for (auto _ : state) {
        for (int k = 0; k < Files; ++k) {
            StatusType status = 0;
            CaskIdType top = BenchReadFieldFile(inst, Path(k, ".fld").c_str(), &status);
            if (status) state.SkipWithError("parse failed");
            Release(top);
        }
    }
    state.SetItemsProcessed(state.iterations() * PerFile * Files);
}
BENCHMARK(BM_FieldFile)->Unit(benchmark::kMillisecond);

}  // namespace
