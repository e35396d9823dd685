// libFuzzer harness for the parameter-file (PAF) reader: the file's lines,
// its keyword look-ups, the typed values and the configuration built.
//
// The input is the file.  The instrument is the tests' own under the name
// Egret (its type codes, fibre-type groups and fibre combinations) with a
// plate of 264 parked fibres.
//
// Oracles, besides the sanitizers:
//  - a failure is reported and leaves no structure; a success gives one;
//  - what a success gives is consistent: the counts of fieldData equal the
//    lengths of the target lists, "objects" has one entry per fibre, every
//    position and magnitude is finite, the guide index lies within the
//    telescope guide stars, the mode within the fibre combinations, the
//    probe position within 3 characters and the Lantern angle is finite;
//  - every identifier and item is released after each input.
// Built by scripts/fuzz-paf with clang -fsanitize=fuzzer,address,undefined;
// the test suite replays tests/fuzz/corpus/paf through it.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <tcl.h>

#include "cask/cask.h"
#include "cask/cask_tools.h"
#include "field/config_view.h"
#include "output/output.h"
#include "../unit/gantry_test_instrument.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t FIBRES = 264;

void Check(bool ok, const char *what) { FuzzCheck("paf_fuzz", ok, what); }

std::vector<std::string> &Reports = FuzzReports();

struct Setup {
    gantry_test::Calls calls;
    gantry_test::InstrumentPtr inst;
    CaskIdType pivots = 0;
    Setup()
    {
        Tcl_FindExecutable(nullptr);
        StatusType s = 0;
        WoeStart(FuzzCapture, nullptr, nullptr, nullptr, &s);
        inst = gantry_test::Make("Egret", &calls);
        // The plate's park positions: what the reader takes the fibres from.
        CaskCreate("field0", 0, nullptr, &pivots, &s);
        std::vector<int32_t> xy(FIBRES, 0);
        std::vector<double> theta(FIBRES, 0.0);
        for (const char *name : {"xPark", "yPark", "tPark"}) {
            const bool angle = name[0] == 't';
            CaskIdType item = 0;
            CaskNew(pivots, name, 0, nullptr, angle ? CASK_DOUBLE : CASK_INT, 1, &FIBRES, &item,
                    &s);
            if (angle)
                CaskPut(item, FIBRES * 8, 0, theta.data(), &s);
            else
                CaskPut(item, FIBRES * 4, 0, xy.data(), &s);
            CaskFreeId(item, &s);
        }
        Check(s == 0, "setting up the plate");
    }
};

// Checks one target list of a read configuration; returns its length.
uint32_t CheckList(CaskIdType top, const char *name)
{
    StatusType s = 0;
    ConfIdHolder list;
    ConfListView view;
    ConfFindStruct(top, name, &list, &s);
    ConfBindList(list.get(), name, &view, &s);
    Check(s == 0, "a target list of the configuration cannot be read");
    for (uint32_t i = 0; i < view.n; ++i) {
        Check(std::isfinite(view.ra[i]) && std::isfinite(view.dec[i]), "position not finite");
        Check(!view.magnitude || std::isfinite(view.magnitude[i]), "magnitude not finite");
        Check(view.name.at(i).size() < view.name.width, "name not terminated");
    }
    return view.n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Setup setup;
    const int32_t ids0 = CaskLiveIds();
    const int64_t items0 = CaskLiveItems();
    Reports.clear();

    ConfPafResult result;
    StatusType status = 0;
    ConfReadPAFText(reinterpret_cast<const char *>(data), size, "fuzz.ins", setup.inst.get(),
                    setup.pivots, &result, &status);
    if (status) {
        Check(result.top == 0, "a failed read left a structure");
        StatusType flush = 0;
        WoeFlush(&flush);
        WoeAnnul(&status);
        Check(!Reports.empty(), "a failure without a report");
    } else {
        Check(result.top != 0, "a successful read without a structure");
        StatusType s = 0;
        ConfIdHolder fd;
        ConfFindStruct(result.top, "fieldData", &fd, &s);
        int16_t obj = -1, sky = -1, gui = -1;
        double cenRa = 0, cenDec = 0;
        ArgGets(fd.get(), "unallocObj", &obj, &s);
        ArgGets(fd.get(), "unallocSky", &sky, &s);
        ArgGets(fd.get(), "unallocGui", &gui, &s);
        ArgGetd(fd.get(), "cenRa", &cenRa, &s);
        ArgGetd(fd.get(), "cenDec", &cenDec, &s);
        Check(s == 0, "fieldData cannot be read");
        Check(std::isfinite(cenRa) && std::isfinite(cenDec), "field centre not finite");
        Check(CheckList(result.top, "unallocObject") == static_cast<uint32_t>(obj + sky),
              "unallocObject differs from its counts");
        const uint32_t guides = CheckList(result.top, "unallocGuide");
        Check(guides == static_cast<uint32_t>(gui), "unallocGuide differs from its count");
        Check(CheckList(result.top, "objects") == FIBRES, "objects is not one entry per fibre");
        Check(result.guideIndex >= 0 && static_cast<uint32_t>(result.guideIndex) <= guides,
              "guide index outside the guide stars");
        Check(result.mode >= -1 && result.mode < 24, "mode outside the combinations");
        Check(strlen(result.guidePosition) <= 3, "probe position too long");
        Check(std::isfinite(result.lanternAngle), "Lantern angle not finite");
        fd.reset();
        CaskDelete(result.top, &s);
        CaskFreeId(result.top, &s);
    }
    Check(CaskLiveIds() == ids0, "identifiers leaked");
    Check(CaskLiveItems() == items0, "items leaked");
    return 0;
}
