// libFuzzer harness for the field-file parser: header, target lines,
// counting and the configuration structure built from what was read.
//
// The first byte chooses the instrument family (Kestrel, Kestrel-Petrel,
// Egret, Merlin: their type words and header rules differ) and whether the
// magnitude window (12 to 16) is active; the rest is the file.
//
// Oracles, besides the sanitizers:
//  - every failure is reported, and never as "line 0" for a file with lines;
//  - what a successful parse stores is bounded and clean: texts terminated
//    and printable, positions and dates finite, magnitudes physical, counts
//    equal to the lists' lengths, wavelength slots 1 to 9 or none;
//  - without the window, counting the target lines gives at least as many
//    as were stored;
//  - the structure built from a parse holds the same counts, and every
//    identifier and item is released after each input.
// Built by scripts/fuzz-field with clang -fsanitize=fuzzer,address,undefined;
// the test suite replays tests/fuzz/corpus/field through it.
#include <cctype>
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
#include "field/field.h"
#include "fuzz_instruments.h"

namespace {

void Check(bool ok, const char *what) { FuzzCheck("field_fuzz", ok, what); }

std::vector<std::string> &Reports = FuzzReports();

bool Clean(const char *text, size_t size)
{
    const void *end = memchr(text, '\0', size);
    if (!end) return false;
    for (const char *c = text; c < end; ++c)
        if (!isprint(static_cast<unsigned char>(*c))) return false;
    return true;
}

int CheckList(const objectType *o)
{
    int n = 0;
    for (; o; o = o->next, ++n) {
        Check(Clean(o->name, sizeof o->name), "target name not terminated or not printable");
        Check(Clean(o->comment, sizeof o->comment), "comment not terminated or not printable");
        Check(std::isfinite(o->ra) && std::isfinite(o->dec), "target position not finite");
        Check(o->magnitude >= FIELD_MAG_BRIGHTEST && o->magnitude <= FIELD_MAG_FAINTEST,
              "magnitude outside the physical range");
        Check(o->wlenIndex >= -1 && o->wlenIndex < FIELD_NUM_WLENS, "wavelength slot out of range");
        Check(n < FIELD_MAX_COUNT * 3, "list longer than the counts allow");
    }
    return n;
}

// Parses the header from a fresh stream, then counts the target lines.
int CountTargets(GantryType inst, const uint8_t *text, size_t size, const float window[2])
{
    FILE *f = fmemopen(const_cast<uint8_t *>(text), size, "r");
    if (!f) return -1;
    fieldType header{};
    wavelensType wlens{};
    FieldParseContext context;
    StatusType s = 0;
    int16_t frac = 0;
    int lines = 0;
    kestrelwlensInit(&wlens, &s);
    kestrelparseFieldData(inst, f, &header, 0.0, &frac, &lines, &wlens, &context, &s);
    int count = kestrelparseObjectCount(inst, f, window, &s);
    fclose(f);
    WoeAnnul(&s);
    return s ? -1 : count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static FuzzInstruments setup;
    if (size < 2) return 0;  // a selector and at least one byte of file
    const int32_t ids0 = CaskLiveIds();
    const int64_t items0 = CaskLiveItems();
    GantryType inst = setup.inst[data[0] & 3].get();
    const float window[2] = {(data[0] & 4) ? 12.0f : 0.0f, (data[0] & 4) ? 16.0f : 0.0f};
    const uint8_t *text = data + 1;
    const size_t length = size - 1;
    // fmemopen reads from the buffer it is given: a private copy.
    std::vector<uint8_t> copy(text, text + length);

    FILE *f = fmemopen(copy.data(), copy.size(), "r");
    if (!f) return 0;
    kestrelfieldType field{};
    wavelensType wlens{};
    FieldParseContext context;
    StatusType status = 0;
    int16_t frac = 0, options = 0;
    int lines = 0;
    Reports.clear();
    kestrelwlensInit(&wlens, &status);
    kestrelparseFieldData(inst, f, &field.fieldData, 0.0, &frac, &lines, &wlens, &context, &status);
    const bool headerOk = status == 0;
    kestrelparseObjectData(inst, &wlens, &context, f, &field, &options, window, &lines, &status);
    fclose(f);

    if (headerOk) {
        const fieldType &h = field.fieldData;
        Check(Clean(h.label, sizeof h.label) && Clean(h.progId, sizeof h.progId) &&
                  Clean(h.mode, sizeof h.mode) && Clean(h.scale, sizeof h.scale),
              "header text not terminated or not printable");
        Check(std::isfinite(h.cenRa) && std::isfinite(h.cenDec) && std::isfinite(h.appRa) &&
                  std::isfinite(h.appDec) && std::isfinite(h.configMjd),
              "header position or date not finite");
        for (double w : wlens.wlen) Check(std::isfinite(w) && w >= 0.0, "wavelength not finite");
    }
    if (status == 0) {
        const int guides = CheckList(field.unallocGuide);
        const int others = CheckList(field.unallocObject);
        const fieldType &h = field.fieldData;
        Check(guides == h.unallocGui && others == h.unallocObj + h.unallocSky,
              "counts differ from the lists");
        if (window[0] == window[1]) {
            const int counted = CountTargets(inst, copy.data(), copy.size(), window);
            Check(counted >= guides + others, "fewer target lines counted than stored");
        }
        CaskIdType top = 0;
        kestrelconvertToCask("kestrel_field", &field, options, &wlens, &top, &status);
        if (status == 0) {
            CaskIdType fd = 0;
            int16_t objs = -1, guis = -1;
            StatusType s = 0;
            CaskFind(top, "fieldData", &fd, &s);
            ArgGets(fd, "unallocObj", &objs, &s);
            ArgGets(fd, "unallocGui", &guis, &s);
            Check(s == 0 && objs == h.unallocObj && guis == h.unallocGui,
                  "structure counts differ from the parse");
            CaskFreeId(fd, &s);
            CaskDelete(top, &s);
            CaskFreeId(top, &s);
        }
    }
    kestrelfreeField(&field);

    StatusType flush = 0;
    const bool failed = status != 0;
    WoeFlush(&flush);
    WoeAnnul(&status);
    if (failed) {
        Check(!Reports.empty(), "a failure without a report");
        for (const std::string &r : Reports)
            Check(r != "Error was in line 0", "a failure placed in line 0 of a file with lines");
    }
    Check(CaskLiveIds() == ids0, "identifiers leaked");
    Check(CaskLiveItems() == items0, "items leaked");
    return 0;
}
