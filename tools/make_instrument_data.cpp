// make_instrument_data: writes the installation data that the built-in
// instruments read at run time: the constants files (pivots, park positions,
// fibres in use, per plate) and the telescope-model files.
//
//   make_instrument_data [--instrument NAME] OUTDIR
//     NAME   one instrument family (kestrel), or all (the default)
//     OUTDIR the folder the files are written to (the build puts them beside
//            the executable, the last place the program looks)
//
// The values are invented from each instrument's own limits so that the
// system works on them as on a real positioner; the same arguments always
// give the same files.  Each family's writer is in its folder under
// src/instruments, named in its instrument record.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "instruments/instrument.h"

namespace {

// ===========================================================================
// The families: every row of the instrument table whose record has a data
// writer, each family once.

struct Family {
    const char *name;
    void (*write)(const char *dir, StatusType *status);
};

std::vector<Family> Families()
{
    std::vector<Family> families;
    for (const InstrumentEntry &e : InstrumentRows()) {
        const InstrumentRecord &r = *e.record;
        if (!r.writeData) continue;
        bool seen = false;
        for (const Family &f : families) seen = seen || f.write == r.writeData;
        if (!seen) families.push_back({r.family, r.writeData});
    }
    return families;
}
[[noreturn]] void usage(const char *msg)
{
    std::fprintf(stderr, "make_instrument_data: %s\n"
                         "usage: make_instrument_data [--instrument NAME|all] OUTDIR\n",
                 msg);
    std::exit(2);
}

}  // namespace

int main(int argc, char **argv)
{
    std::string which = "all", dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--instrument") == 0) {
            if (i + 1 >= argc) usage("missing value after --instrument");
            which = argv[++i];
        } else if (argv[i][0] == '-') {
            usage((std::string("unknown option ") + argv[i]).c_str());
        } else if (dir.empty()) {
            dir = argv[i];
        } else {
            usage("more than one output folder");
        }
    }
    if (dir.empty()) usage("no output folder");

    bool known = which == "all";
    StatusType status = 0;
    for (const Family &f : Families()) {
        if (which != "all" && which != f.name) continue;
        known = true;
        f.write(dir.c_str(), &status);
    }
    if (!known) usage(("unknown instrument family " + which).c_str());
    return status ? 1 : 0;
}
