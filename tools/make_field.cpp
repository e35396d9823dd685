// make_field: writes a realistic sample field file for one instrument family.
//
//   make_field [options] > field.fld
//     --instrument kestrel|egret|merlin   target type words and field size
//     --objects N      program objects (default 400)
//     --guides N       guide stars (default 12)
//     --skies N        sky positions (default 40)
//     --seed S         random seed (default 1); a seed and sizes always give
//                      the same file, whatever compiler built this program
//     --clustered F    fraction of objects in clusters, 0-1 (default 0.4)
//     --outside F      fraction of objects beyond the field edge (default 0.05)
//     --centre "h m s d m s"   field centre (default 10 30 0 -30 0 0)
//     --utdate "y m d"         UT date, the day may have a fraction (default 2027 3 21)
//     --b1950          positions and centre given for equinox B1950
//     --label TEXT     field label
//
// Field radii are the sky radii that the instruments' usable plates cover
// with the plate scales of our generated model data (Kestrel 1.0 degree,
// Egret 0.2 degree, Merlin 3.0 degrees); targets are drawn out to the radius
// (plus the --outside fraction beyond it, up to 15 per cent further).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const double Pi = 3.14159265358979323846;
const double DegToRad = Pi / 180.0;

// splitmix64: tiny, fully specified, identical on every platform.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double uniform(double a, double b) { return a + (b - a) * uniform(); }
    int integer(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); }
    double gauss()
    {
        double u1 = uniform();
        double u2 = uniform();
        if (u1 < 1e-300) u1 = 1e-300;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * Pi * u2);
    }
};

struct Family {
    const char *name;
    double radiusDeg;
    std::vector<const char *> objectTypes;  // type words of program objects
    const char *guideType;
    const char *skyType;
};

const Family Families[] = {
    {"kestrel", 1.0, {"P", "P", "P1", "P2"}, "F", "S"},
    {"egret", 0.2, {"M", "M", "U", "U", "I"}, "F", "S"},
    {"merlin", 3.0, {"P"}, "F", "S"},
};

struct Options {
    const Family *family = &Families[0];
    int objects = 400, guides = 12, skies = 40;
    uint64_t seed = 1;
    double clustered = 0.4, outside = 0.05;
    double cenRa = (10.5) * 15.0 * DegToRad, cenDec = -30.0 * DegToRad;
    std::string utdate = "2027 3 21";
    bool b1950 = false;
    std::string label;
};

[[noreturn]] void usage(const char *msg)
{
    fprintf(stderr, "make_field: %s\n", msg);
    exit(2);
}

double parseSexagesimal(const char *text, bool hours, double *dec)
{
    double a[6];
    char sign[8];
    if (sscanf(text, "%lf %lf %lf %7s %lf %lf", &a[0], &a[1], &a[2], sign, &a[4], &a[5]) != 6)
        usage("--centre wants \"h m s d m s\"");
    double ra = (a[0] + a[1] / 60.0 + a[2] / 3600.0) * 15.0 * DegToRad;
    double d = std::fabs(atof(sign)) + a[4] / 60.0 + a[5] / 3600.0;
    *dec = (sign[0] == '-' ? -d : d) * DegToRad;
    (void)hours;
    return ra;
}

Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * {
            if (i + 1 >= argc) usage(("missing value after " + a).c_str());
            return argv[++i];
        };
        if (a == "--instrument") {
            std::string v = value();
            o.family = nullptr;
            for (const Family &f : Families)
                if (v == f.name) o.family = &f;
            if (!o.family) usage("unknown instrument family");
        } else if (a == "--objects") {
            o.objects = atoi(value());
        } else if (a == "--guides") {
            o.guides = atoi(value());
        } else if (a == "--skies") {
            o.skies = atoi(value());
        } else if (a == "--seed") {
            o.seed = strtoull(value(), nullptr, 10);
        } else if (a == "--clustered") {
            o.clustered = atof(value());
        } else if (a == "--outside") {
            o.outside = atof(value());
        } else if (a == "--centre") {
            o.cenRa = parseSexagesimal(value(), true, &o.cenDec);
        } else if (a == "--utdate") {
            o.utdate = value();
        } else if (a == "--b1950") {
            o.b1950 = true;
        } else if (a == "--label") {
            o.label = value();
        } else {
            usage(("unknown option " + a).c_str());
        }
    }
    // Counts of one kind beyond 32767 do not fit the field's 16-bit counters.
    if (o.objects < 0 || o.objects > 32767 || o.guides < 0 || o.guides > 32767 || o.skies < 0 ||
        o.skies > 32767)
        usage("counts must be 0 to 32767");
    if (o.label.empty()) o.label = std::string("Sample ") + o.family->name + " field, seed " +
                                   std::to_string(o.seed);
    return o;
}

// Sky position at angular offset (xi, eta) radians on the tangent plane.
void fromTangent(double xi, double eta, double ra0, double dec0, double *ra, double *dec)
{
    double sd = std::sin(dec0), cd = std::cos(dec0);
    double denom = cd - eta * sd;
    *ra = std::atan2(xi, denom) + ra0;
    *dec = std::atan2(sd + eta * cd, std::sqrt(xi * xi + denom * denom));
    *ra = std::fmod(*ra, 2.0 * Pi);
    if (*ra < 0) *ra += 2.0 * Pi;
}

std::string formatRa(double ra)
{
    double s = ra / (2.0 * Pi) * 86400.0;
    s = std::floor(s * 1000.0 + 0.5) / 1000.0;  // milliseconds of time
    if (s >= 86400.0) s -= 86400.0;
    int h = static_cast<int>(s / 3600.0);
    int m = static_cast<int>((s - h * 3600.0) / 60.0);
    double sec = s - h * 3600.0 - m * 60.0;
    char buf[40];
    snprintf(buf, sizeof buf, "%02d %02d %06.3f", h, m, sec);
    return buf;
}

std::string formatDec(double dec)
{
    double a = std::fabs(dec) / DegToRad * 3600.0;
    a = std::floor(a * 100.0 + 0.5) / 100.0;  // centi-arcseconds
    int d = static_cast<int>(a / 3600.0);
    int m = static_cast<int>((a - d * 3600.0) / 60.0);
    double sec = a - d * 3600.0 - m * 60.0;
    char buf[40];
    snprintf(buf, sizeof buf, "%c%02d %02d %05.2f", dec < 0 ? '-' : '+', d, m, sec);
    return buf;
}

// A uniform point in the disc of radius r (radians).
void inDisc(Random &rng, double r, double *xi, double *eta)
{
    double rho = r * std::sqrt(rng.uniform());
    double phi = rng.uniform(0.0, 2.0 * Pi);
    *xi = rho * std::cos(phi);
    *eta = rho * std::sin(phi);
}

// A point in the annulus between r1 and r2 (radians).
void inAnnulus(Random &rng, double r1, double r2, double *xi, double *eta)
{
    double rho = std::sqrt(rng.uniform(r1 * r1, r2 * r2));
    double phi = rng.uniform(0.0, 2.0 * Pi);
    *xi = rho * std::cos(phi);
    *eta = rho * std::sin(phi);
}

}  // namespace

int main(int argc, char **argv)
{
    Options o = parse(argc, argv);
    Random rng(o.seed);
    const double radius = o.family->radiusDeg * DegToRad;

    printf("* %s\n", o.label.c_str());
    printf("* made by make_field --instrument %s --objects %d --guides %d --skies %d --seed %llu\n",
           o.family->name, o.objects, o.guides, o.skies,
           static_cast<unsigned long long>(o.seed));
    printf("LABEL %s\n", o.label.c_str());
    printf("UTDATE %s\n", o.utdate.c_str());
    printf("EQUINOX %s\n", o.b1950 ? "B1950" : "J2000");
    printf("CENTRE %s %s\n", formatRa(o.cenRa).c_str(), formatDec(o.cenDec).c_str());
    printf("*\n* name           RA (h m s)     Dec (d m s)    type prio mag    pid comment\n");

    auto line = [&](const std::string &name, double xi, double eta, const char *type,
                     const std::string &prio, const std::string &mag, const std::string &pid,
                     const std::string &comment) {
        double ra, dec;
        fromTangent(xi, eta, o.cenRa, o.cenDec, &ra, &dec);
        printf("%-16s %s %s %-4s %-4s %-6s %-3s %s\n", name.c_str(), formatRa(ra).c_str(),
               formatDec(dec).c_str(), type, prio.c_str(), mag.c_str(), pid.c_str(),
               comment.c_str());
    };
    auto fmt = [](const char *f, double v) {
        char b[32];
        snprintf(b, sizeof b, f, v);
        return std::string(b);
    };

    // Clusters: centres well inside the field, Gaussian members.
    const int nClusters = o.objects >= 50 ? 3 + static_cast<int>(o.objects / 2000) : 1;
    std::vector<double> cx(static_cast<size_t>(nClusters)), cy(static_cast<size_t>(nClusters)),
        sigma(static_cast<size_t>(nClusters));
    for (int k = 0; k < nClusters; ++k) {
        inDisc(rng, 0.7 * radius, &cx[k], &cy[k]);
        sigma[k] = radius * rng.uniform(0.04, 0.10);
    }

    for (int i = 0; i < o.objects; ++i) {
        double xi, eta;
        std::string comment;
        double pick = rng.uniform();
        if (pick < o.outside) {
            inAnnulus(rng, 1.01 * radius, 1.15 * radius, &xi, &eta);
            comment = "beyond the field edge";
        } else if (pick < o.outside + o.clustered) {
            int k = rng.integer(0, nClusters - 1);
            do {
                xi = cx[k] + sigma[k] * rng.gauss();
                eta = cy[k] + sigma[k] * rng.gauss();
            } while (xi * xi + eta * eta > radius * radius);
            comment = "cluster " + std::to_string(k + 1);
        } else {
            inDisc(rng, radius, &xi, &eta);
            comment = "field";
        }
        const auto &types = o.family->objectTypes;
        const char *type = types[static_cast<size_t>(rng.integer(0, static_cast<int>(types.size()) - 1))];
        // Brighter objects tend to get higher priority; a few have none.
        double mag = rng.uniform(15.0, 21.0);
        int prio = 9 - static_cast<int>((mag - 15.0) * 1.4) + rng.integer(-1, 1);
        prio = prio < 1 ? 1 : (prio > 9 ? 9 : prio);
        bool noPrio = rng.uniform() < 0.02;
        bool noMag = rng.uniform() < 0.03;
        char name[32];
        snprintf(name, sizeof name, "obj%05d", i + 1);
        line(name, xi, eta, type, noPrio ? "*" : std::to_string(prio),
             noMag ? "*" : fmt("%.2f", mag), std::to_string(rng.integer(1, 4)), comment);
    }
    for (int i = 0; i < o.guides; ++i) {
        double xi, eta;
        inAnnulus(rng, 0.3 * radius, 0.98 * radius, &xi, &eta);
        char name[32];
        snprintf(name, sizeof name, "guide%03d", i + 1);
        // Two draws, one after the other: the order in which a call's
        // arguments are evaluated differs between compilers.
        const double mag = rng.uniform(12.0, 14.5);
        const int prio = rng.integer(6, 9);
        line(name, xi, eta, o.family->guideType, std::to_string(prio), fmt("%.2f", mag), "*",
             "guide star");
    }
    for (int i = 0; i < o.skies; ++i) {
        double xi, eta;
        inDisc(rng, 0.99 * radius, &xi, &eta);
        char name[32];
        snprintf(name, sizeof name, "sky%04d", i + 1);
        line(name, xi, eta, o.family->skyType, "5", "*", "*", "blank sky");
    }
    return 0;
}
