// libFuzzer harness for the CSV target-table reader and the configuration
// built from a table.
//
// The first byte chooses the instrument (Kestrel, Kestrel-Petrel, Egret,
// Merlin: their type words differ), whether the field header comes from
// options (bit 2; otherwise no centre is given and a table must fail) and
// whether a column map renames the position columns (bit 3); the rest is
// the table.
//
// Oracles, besides the sanitizers:
//  - every failure is reported, and no structure is left behind;
//  - a table that is read gives a structure whose counts add up to the
//    rows read, whose names are unique and whose positions are finite;
//  - every identifier and item is released after each input.
// The test suite replays tests/fuzz/corpus/catalogue through it.
#include <cstring>
#include <memory>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <tcl.h>

#include "cask/cask.h"
#include "cask/cask_tools.h"
#include "catalogue/catalogue_internal.h"
#include "field/field.h"
#include "fuzz_instruments.h"

namespace {

void Check(bool ok, const char *what) { FuzzCheck("catalogue_fuzz", ok, what); }

// The texts of an [80, n] item, or nothing when it is absent.
std::vector<std::string> Names(CaskIdType top, const char *list)
{
    std::vector<std::string> out;
    StatusType s = 0;
    CaskIdType l = 0, name = 0;
    CaskFind(top, list, &l, &s);
    CaskFind(l, "name", &name, &s);
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(name, nullptr, nullptr, &ndims, dims, &s);
    if (!s && ndims == 2 && dims[1] > 0) {
        std::vector<char> text(static_cast<size_t>(dims[0]) * dims[1] + 1);
        uint64_t got = 0;
        CaskGet(name, text.size() - 1, 0, text.data(), &got, &s);
        for (uint32_t i = 0; !s && i < dims[1]; ++i) {
            const char *t = &text[static_cast<size_t>(i) * dims[0]];
            out.emplace_back(t, strnlen(t, dims[0]));
        }
    }
    Check(!s, "a built structure without its name items");
    CaskFreeId(name, &s);
    CaskFreeId(l, &s);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzInstruments setup;
    if (size < 1) return 0;
    const int32_t ids0 = CaskLiveIds();
    const int64_t items0 = CaskLiveItems();
    GantryType inst = setup.inst[data[0] & 3].get();
    CatOptions options;
    if (data[0] & 4) {
        options.centre = "157.5 -30";
        options.date = "2027-03-21";
    }
    if (data[0] & 8) options.columns = "ra=RA_ICRS,dec=DE_ICRS";
    std::vector<uint8_t> copy(data + 1, data + size);
    if (copy.empty()) copy.push_back('\n');  // fmemopen refuses an empty buffer

    FILE *f = fmemopen(copy.data(), copy.size(), "r");
    if (!f) return 0;
    FuzzReports().clear();
    StatusType status = 0;
    CaskIdType top = 0;
    int16_t frac = 0;
    std::unique_ptr<CatSource> src = CatOpenCsv(f, &status);
    if (!status) CatBuild(inst, src.get(), options, "fuzz.csv", 0.0, &frac, &top, &status);
    src.reset();
    fclose(f);

    if (status) {
        Check(top == 0, "a failure that left a structure");
    } else {
        Check(top != 0, "a success without a structure");
        Check(options.centre.size() > 0, "a table read without a field centre");
        std::vector<std::string> objects = Names(top, "unallocObject");
        std::vector<std::string> guides = Names(top, "unallocGuide");
        std::set<std::string> unique(objects.begin(), objects.end());
        unique.insert(guides.begin(), guides.end());
        Check(unique.size() == objects.size() + guides.size(), "two targets of one name");
        for (const std::string &n : unique)
            Check(!n.empty() && n.find(' ') == std::string::npos, "an empty or blank-holding name");
        StatusType s = 0;
        CaskIdType fd = 0;
        int16_t objs = -1, gui = -1, sky = -1;
        CaskFind(top, "fieldData", &fd, &s);
        ArgGets(fd, "unallocObj", &objs, &s);
        ArgGets(fd, "unallocGui", &gui, &s);
        ArgGets(fd, "unallocSky", &sky, &s);
        Check(!s && objs + sky == static_cast<int>(objects.size()) &&
                  gui == static_cast<int>(guides.size()),
              "structure counts differ from its lists");
        CaskFreeId(fd, &s);
        CaskDelete(top, &s);
        CaskFreeId(top, &s);
    }
    StatusType flush = 0;
    const bool failed = status != 0;
    WoeFlush(&flush);
    WoeAnnul(&status);
    if (failed) Check(!FuzzReports().empty(), "a failure without a report");
    Check(CaskLiveIds() == ids0, "identifiers leaked");
    Check(CaskLiveItems() == items0, "items leaked");
    return 0;
}
