// Target and fibre type codes, compatibility, selection criteria, display
// of targets and fibres, the Egret exchange codes, fibre and wavelength
// combinations and the observing wavelengths.
//
// Every rule depends on the instrument's kind (decided from its name at
// GantryInit).  Target types are characters whose bit 0x80 marks a disabled
// target; pivot types are numbers whose bit 0x80 marks a broken fibre.
#include <climits>
#include <cstring>

#include "gantry/gantry_internal.h"

namespace {

// ---------------------------------------------------------------------------
// Process-wide wavelength state (microns), shared by all instruments.
struct WaveState {
    int fibreCombo = 0;
    int waveCombo = 0;
    // The observing wavelengths start at 0.6 microns. obsWave2 is read only for Kestrel target
    // code '2'.
    double obsWave = 0.6;
    double obsWave2 = 0.6;
    double telGuideWave = 0.65;
    // Holds the text of entry 0 of GantryWavelengthCombos. The pointer handed out stays valid, but
    // the text is rewritten on each call.
    char currentText[GANTRY_WAVE_TEXT_SIZE] = "";
};
// One instance serves the whole process, so setting a combination or wavelength through any
// instrument changes what every instrument reports.
WaveState Wave;

bool IsEgret(GantryType inst) { return inst->params.TypeRules == GANTRY_RULES_EGRET; }
bool IsKestrelProper(GantryType inst) { return inst->params.TypeRules == GANTRY_RULES_KESTREL; }
bool IsPetrel(GantryType inst) { return inst->params.TypeRules == GANTRY_RULES_PETREL; }

// Strip clears bit 0x80 to give the plain code, so a disabled 'S' strips back to 'S'.
bool Disabled(char type) { return (static_cast<unsigned char>(type) & GANTRY_TYPE_FLAG) != 0; }
char Strip(char type) { return static_cast<char>(static_cast<unsigned char>(type) & 0x7F); }

// c is one of the characters of set (never true for NUL).
bool OneOf(char c, const char *set) { return c != '\0' && strchr(set, c) != nullptr; }

// Upper-cases ASCII letters only, whatever the locale.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Copies src into dst of the given size: at most size-1 characters and a NUL.
void CopyText(char *dst, size_t size, const char *src)
{
    if (!dst || size == 0) return;
    // src must not be null. Example: "abcdef" with size 4 copies "abc" and a NUL.
    size_t n = strlen(src);
    if (n >= size) n = size - 1;
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// Clamps a size_t buffer size to the int size argument the formatting calls take.
int SizeForPrintf(size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// Writes entry k of a list only when max > k; returns the full count.
template <typename In, typename Out>
unsigned FillList(const In *values, unsigned count, unsigned max, Out *out)
{
    // Returns count, not the number written, so the caller learns how many entries exist even when
    // max is smaller. Example: count 4 with max 2 writes two entries and returns 4.
    for (unsigned k = 0; k < count && k < max; ++k) out[k] = values[k];
    return count;
}

// ---------------------------------------------------------------------------
// Target codes and their descriptions.

struct TargetText {
    char code;
    const char *text;
};
// Looked up by stripped code. 'M' and 'P' share a description, and decoding writes 'P' back as
// 'M'.
const TargetText EgretTargets[] = {
    {'P', "Nettle target"},  {'M', "Nettle target"},      {'S', "Sky"},
    {'F', "Guide star"},     {'G', "Condor guide star"},  {'U', "Quill target"},
    {'I', "IFU target"},     {'J', "IFU sky target"},     {'A', "Lantern sky target"},
    {'T', "Test target"},    {'X', "Unallocated"},
};
const TargetText OtherTargets[] = {
    {'1', "Program object (1)"}, {'2', "Program object (2)"}, {'B', "Sky (1)"},
    {'C', "Sky (2)"},            {'F', "Guide star"},         {'P', "Program object"},
    {'S', "Sky"},
};

// A linear search that returns null for an unknown code, which the decoder turns into a return of
// 0.
template <size_t N>
const char *FindText(const TargetText (&table)[N], char code)
{
    for (const TargetText &t : table)
        if (t.code == code) return t.text;
    return nullptr;
}

// The Egret target codes that fibres are matched against, and for each
// Egret pivot type 0-6 the targets it may take.
const char EgretTargetCodes[] = "FSPGUITAJ";
const char *const EgretAllowed[7] = {
    "F",        // 0 guide
    "IT",       // 1 IFU
    "STJ",      // 2 IFU sky
    "SPT",      // 3 Nettle
    "SUT",      // 4 Quill (and 7, 8)
    "STA",      // 5 Lantern sky
    "SPUITAJ",  // 6 test
};

// Pivot types 7 and 8 are treated as 4. A code outside EgretTargetCodes, such as 'M' or 'X', or a
// type outside 0-6 after that mapping, never matches. Example: 'T' with pivot 8 maps to 4, whose
// list "SUT" holds 'T', so the result is true.
bool EgretCompatible(char code, int pivotType)
{
    if (pivotType == 7 || pivotType == 8) pivotType = 4;
    if (pivotType < 0 || pivotType > 6 || !OneOf(code, EgretTargetCodes)) return false;
    return OneOf(code, EgretAllowed[pivotType]);
}

// ---------------------------------------------------------------------------
// Combinations.

struct Combo {
    const char *name;
    const char *mode;
    int types[6];
    unsigned ntypes;
};
// The index in this table is the combination id. types lists the pivot types used, and
// GantryFibreColour colours the first two as the main and second fibres.
const Combo EgretCombos[] = {
    {"Nettle", "OKAPINTL/OKAPI/NTL/-", {3, 0}, 2},
    {"IFU", "OKAPIIFU/OKAPI/IFU/-", {1, 2, 0}, 3},
    {"Lantern sky", "OKAPILTN/OKAPI/LTN/-", {5, 0}, 2},
    {"Quill - all 8 fibres", "QUILL/QUILL/-/8FIB", {4, 0, 7, 8}, 4},
    {"Quill - 7 fibres + calibration", "QUILL_SIM/QUILL/-/7+1FIB", {4, 0, 7}, 3},
    {"Quill - 6 fibres", "QUILL/QUILL/-/6FIB", {4, 0}, 2},
    {"Nettle + Quill", "COMNTL/COM/NTL/8FIB", {3, 4, 7, 8, 0}, 5},
    {"IFU + Quill", "COMIFU/COM/IFU/8FIB", {1, 2, 4, 7, 8, 0}, 6},
    {"Lantern sky + Quill", "COMLTN/COM/LTN/8FIB", {5, 4, 7, 8, 0}, 5},
    {"Nettle + Quill + calibration", "CONTLSIM/COM/NTL/7+1FIB", {3, 4, 7, 0}, 4},
    {"IFU + Quill + calibration", "COIFUSIM/COM/IFU/7+1FIB", {1, 2, 4, 7, 0}, 5},
    {"Lantern sky + Quill + calibration", "COLTNSIM/COM/LTN/7+1FIB", {5, 4, 7, 0}, 4},
};
const Combo KestrelCombos[] = {
    {"All fibres", "", {0, 1, 2}, 3},
    {"Guide fibres only", "", {0}, 1},
    {"Spectrograph fibres only", "", {1, 2}, 2},
    {"Spectrograph 1 only", "", {1}, 1},
    {"Spectrograph 2 only", "", {2}, 1},
    {"Spectrograph 1 + guide fibres", "", {0, 1}, 2},
    {"Spectrograph 2 + guide fibres", "", {0, 2}, 2},
};
const Combo SingleSpecCombos[] = {
    {"All fibres", "", {0, 1}, 2},
    {"Guide fibres only", "", {0}, 1},
    {"Spectrograph fibres only", "", {1}, 1},
};

// Egret and Kestrel have their own tables, and any other rule set gets SingleSpecCombos.
void CombosOf(GantryType inst, const Combo **table, unsigned *count)
{
    if (IsEgret(inst)) {
        *table = EgretCombos;
        *count = sizeof EgretCombos / sizeof EgretCombos[0];
    } else if (IsKestrelProper(inst)) {
        *table = KestrelCombos;
        *count = sizeof KestrelCombos / sizeof KestrelCombos[0];
    } else {
        *table = SingleSpecCombos;
        *count = sizeof SingleSpecCombos / sizeof SingleSpecCombos[0];
    }
}

// Egret fibre combinations by the fibre systems they use.
bool EgretMixedCombo() { return Wave.fibreCombo > 5; }
// Ids 3-5 are the Quill-only combinations and ids above 5 mix Quill with another system. Both
// tests read the process-wide fibreCombo, not the instrument.
bool EgretQuillCombo() { return Wave.fibreCombo >= 3 && Wave.fibreCombo <= 5; }

}  // namespace

// ===========================================================================
// Target codes.

int GantryEncodeTargetType(GantryType instrument, const char *text, char *type, char *spect,
                           int16_t *wlenIndex)
{
    *type = 0;
    *spect = 0;
    *wlenIndex = -1;
    // Only the first character picks the type, and a null text becomes a blank that matches
    // nothing, so 0 is returned. Egret also accepts G, U, I, J, A and T, and maps 'M' to 'P'.
    char c = text ? Upper(text[0]) : ' ';
    char result;
    if (c == 'F' || c == 'S' || c == 'P')
        result = c;
    else if (IsEgret(instrument) && OneOf(c, "GUIJAT"))
        result = c;
    else if (IsEgret(instrument) && c == 'M')
        result = 'P';
    else
        return 0;

    // text is not null here.  The second character selects a spectrograph
    // (Kestrel family); "-" or "_" there starts the optional suffix.
    char d = text[1];
    // suffixPos is where the optional suffix begins: after the spectrograph letter when there is
    // one, otherwise right after the type letter.
    size_t suffixPos = 2;
    if (d == '-' || d == '_' || d == '\0') {
        d = '\0';
        suffixPos = 1;
    }
    d = Upper(d);

    // Egret and Merlin take no spectrograph letter. For the other rule sets, 1 or A turns P into
    // '1' and S into 'B', 2 or B gives '2' and 'C', and a guide star with a spectrograph is
    // refused. Example: "s2" gives 'C'.
    if (IsEgret(instrument) || instrument->params.TypeRules == GANTRY_RULES_MERLIN) {
        if (d) return 0;
    } else if (d == '1' || d == 'A') {
        if (result == 'F') return 0;
        result = result == 'P' ? '1' : 'B';
    } else if (d == '2' || d == 'B') {
        if (result == 'F') return 0;
        result = result == 'P' ? '2' : 'C';
    } else if (d) {
        return 0;
    }

    // Petrel example: "P-w3" has no spectrograph letter, so s is "-w3" and wlenIndex becomes 2.
    const char *s = text + suffixPos;
    if (s[0] && !((s[0] == '-' || s[0] == '_') && s[1] == '\0')) {
        // A lone trailing separator ("S-") is no suffix; a real one is the
        // Petrel wavelength "-wN" / "_wN" with N from 1 to 9.
        if (!IsPetrel(instrument) || (s[0] != '-' && s[0] != '_') || s[1] != 'w' ||
            s[2] < '1' || s[2] > '9')
            return 0;
        *wlenIndex = static_cast<int16_t>(s[2] - '1');
    }
    *type = result;
    return 1;
}

int GantryDecodeTargetType(GantryType instrument, char type, char spect, int spectKnown,
                           int16_t wlenIndex, char *string, size_t stringSize, char *text,
                           size_t textSize)
{
    // Both outputs start as " " and "", so they hold defined text even when 0 is returned for an
    // unknown code.
    CopyText(string, stringSize, " ");
    CopyText(text, textSize, "");
    char code = Strip(type);
    char s[GANTRY_TYPE_STRING_SIZE];
    char t[GANTRY_TYPE_TEXT_SIZE];
    const char *desc;
    if (IsEgret(instrument)) {
        desc = FindText(EgretTargets, code);
        if (!desc) return 0;
        // Egret shows programme targets as 'M', and a disabled target is marked only in the text.
        s[0] = code == 'P' ? 'M' : code;
        s[1] = '\0';
        WoeSPrintf(sizeof t, t, "%s%s", desc, Disabled(type) ? " (obscured) " : "");
    } else {
        desc = FindText(OtherTargets, code);
        if (!desc) return 0;
        s[0] = code;
        s[1] = '\0';
        CopyText(t, sizeof t, desc);
        // spect is examined only when spectKnown is set, and must then be 'A', 'B', NUL or a
        // blank. Any other value returns 0.
        if (spectKnown) {
            if (spect == 'A' || spect == 'B') {
                s[1] = spect;
                s[2] = '\0';
                WoeSPrintf(sizeof t, t, "%s (%c)", desc, spect);
            } else if (spect != '\0' && spect != ' ') {
                return 0;
            }
        }
    }
    if (wlenIndex >= 0) {
        size_t n = strlen(s);
        // Appends the 1-based wavelength number, so index 2 after "P" gives "P_w3".
        WoeSPrintf(static_cast<int>(sizeof s - n), s + n, "_w%d", wlenIndex + 1);
    }
    CopyText(string, stringSize, s);
    CopyText(text, textSize, t);
    return 1;
}

// Both the positioner guide 'F' and the telescope guide 'G' count as guide, with the disabled bit
// ignored.
int GantryIsTargetGuide(GantryType, char type)
{
    char c = Strip(type);
    return c == 'F' || c == 'G';
}

int GantryIsTargetTelGuide(GantryType, char type) { return Strip(type) == 'G'; }

// 'B', 'C' and 'S' are sky for every instrument, and Egret adds 'J' and 'A'.
int GantryIsTargetSky(GantryType instrument, char type)
{
    char c = Strip(type);
    if (OneOf(c, "BCS")) return 1;
    return IsEgret(instrument) && OneOf(c, "AJ");
}

void GantryTargetSkyType(GantryType, char *type, char *spect)
{
    *type = 'S';
    *spect = 0;
}

char GantryDisabledTargetType(GantryType, char type)
{
    // Setting and clearing the flag bit are inverses, so enabling a disabled type gives back the
    // plain code.
    return static_cast<char>(static_cast<unsigned char>(type) | GANTRY_TYPE_FLAG);
}

char GantryEnabledTargetType(GantryType, char type) { return Strip(type); }

// Egret's unallocated code 'X' has its own description, and other instruments use 'U'.
char GantryUnallocatedType(GantryType instrument) { return IsEgret(instrument) ? 'X' : 'U'; }

// ===========================================================================
// Fibre types.

const char *GantryGetPivotText(GantryType instrument, int pivotType)
{
    // The broken flag is masked off first, so a broken fibre reports its normal type. Non-Egret
    // instruments know only guide (0) and spectrograph.
    int t = pivotType & ~GANTRY_TYPE_FLAG;
    if (!IsEgret(instrument)) return t == 0 ? "Guide" : "Spectrograph";
    switch (t) {
    case 0: return "Guide";
    case 1: return "IFU";
    case 2: return "IFU sky";
    case 3: return "Nettle";
    case 4:
    case 7:
    case 8: return "Quill";
    case 5: return "Lantern sky";
    case 6: return "Test";
    case 9: return "None-existent";
    default: return "Unknown";
    }
}

// Types match when they are equal after masking. On Egret the Quill types 4, 7 and 8 also match
// each other, so 7 and a broken 8 give 1.
int GantryPivotTypeMatch(GantryType instrument, int typeA, int typeB)
{
    int a = typeA & ~GANTRY_TYPE_FLAG, b = typeB & ~GANTRY_TYPE_FLAG;
    if (a == b) return 1;
    auto quill = [](int t) { return t == 4 || t == 7 || t == 8; };
    return IsEgret(instrument) && quill(a) && quill(b);
}

// On non-Egret instruments every spectrograph fibre shares sky. On Egret, guide, both IFU types
// and Lantern sky do not, and all other types do.
int GantryPivotSharesSky(GantryType instrument, int pivotType)
{
    int t = pivotType & ~GANTRY_TYPE_FLAG;
    if (!IsEgret(instrument)) return t != 0;
    return !(t == 0 || t == 1 || t == 2 || t == 5);
}

int GantryBrokenFibreType(GantryType, int pivotType) { return pivotType | GANTRY_TYPE_FLAG; }
int GantryIsFibreBroken(GantryType, int pivotType) { return (pivotType & GANTRY_TYPE_FLAG) != 0; }
// Compares without masking, so a broken guide fibre does not count as guide.
int GantryIsFibreGuide(GantryType, int pivotType) { return pivotType == 0; }

int GantryFibreReallyExists(GantryType instrument, int pivotType)
{
    if (!IsEgret(instrument)) return 1;
    // On Egret, type 9 marks a pivot with no fibre.
    return (pivotType & ~GANTRY_TYPE_FLAG) != 9;
}

uint32_t GantryGetFibreLength(GantryType instrument, int pivotType)
{
    // Egret's guide and IFU fibres are shorter than the positioner's reach.
    if (IsEgret(instrument) && pivotType >= 0 && pivotType <= 2) return 445000;
    // Every other fibre reaches the full Extension parameter.
    return GantryGetMaxExtension(instrument);
}

// ===========================================================================
// Compatibility.

int GantryTargetPivotCompatible(GantryType instrument, char targetType, char, int pivotType)
{
    // Egret refuses disabled targets and broken fibres outright. Other instruments pair 'F' with
    // type 0 and any other code with a non-zero type, then narrow the spectrograph codes: '1' and
    // 'B' need type 1, '2' and 'C' need type 2.
    if (IsEgret(instrument)) {
        if (Disabled(targetType) || (pivotType & GANTRY_TYPE_FLAG)) return 0;
        return EgretCompatible(targetType, pivotType);
    }
    char c = Strip(targetType);
    int ok = (c == 'F' && pivotType == 0) || (c != 'F' && pivotType != 0);
    if (c == '1' || c == 'B') ok = pivotType == 1;
    if (c == '2' || c == 'C') ok = pivotType == 2;
    return ok;
}

void GantryCompatiblePivotTypes(GantryType instrument, unsigned maxPivTypes, char targetType,
                                char, unsigned *numPivTypes, int pivTypes[])
{
    // add writes only while room remains, so the count returned never exceeds maxPivTypes. Egret
    // example: 'S' with room 10 gives 2, 3, 4, 7, 8, 5, 6.
    unsigned n = 0;
    auto add = [&](int t) {
        if (n < maxPivTypes) pivTypes[n++] = t;
    };
    if (IsEgret(instrument)) {
        if (!Disabled(targetType) && OneOf(targetType, EgretTargetCodes)) {
            for (int p = 0; p <= 6; ++p) {
                if (!EgretCompatible(targetType, p) || n >= maxPivTypes) continue;
                add(p);
                // Quirk kept: 7 and 8 follow 4 only with room to spare (count
                // plus 2 below the maximum), as the exchange files expect.
                if (p == 4 && n + 2 < maxPivTypes) {
                    add(7);
                    add(8);
                }
            }
        }
    } else {
        char c = Strip(targetType);
        if (c == 'F') {
            add(0);
        } else if (!IsKestrelProper(instrument)) {
            add(1);
        } else if (c == '1' || c == 'B') {
            add(1);
        } else if (c == '2' || c == 'C') {
            add(2);
        } else if (maxPivTypes > 1) {
            add(1);
            add(2);
        }
    }
    *numPivTypes = n;
}

// ===========================================================================
// Selection criteria.

namespace {

// Criterion 0, "Disabled", selects by the flag bit rather than by a code, so EgretCriterionCode
// starts with a blank placeholder.
const char *const EgretCriteria[] = {"Disabled", "IFU",         "IFU sky",
                                     "Quill",    "Nettle",      "Lantern sky",
                                     "Sky",      "FACB guide",  "Condor guider"};
// Egret criterion i (from 1) selects targets of code EgretCriterionCode[i].
const char EgretCriterionCode[] = " IJUPASFG";
const char *const KestrelCriteria[] = {"Guide",   "Sky",     "Sky 1",  "Sky 2",
                                       "Program", "Spect 1", "Spect 2"};
const char KestrelCriterionCode[] = "FSBCP12";
const char *const PetrelCriteria[] = {"Guide", "Sky", "Petrel"};
// Petrel and every other rule set share OtherCriterionCode, so their third criterion selects code
// 'P'.
const char *const OtherCriteria[] = {"Guide", "Sky", "Merlin"};
const char OtherCriterionCode[] = "FSP";

}  // namespace

void GantryTargetCriteria(GantryType instrument, unsigned *numCriteria,
                          const char *const **criteria)
{
    if (IsEgret(instrument)) {
        *criteria = EgretCriteria;
        *numCriteria = sizeof EgretCriteria / sizeof EgretCriteria[0];
    } else if (IsKestrelProper(instrument)) {
        *criteria = KestrelCriteria;
        *numCriteria = sizeof KestrelCriteria / sizeof KestrelCriteria[0];
    } else if (IsPetrel(instrument)) {
        *criteria = PetrelCriteria;
        *numCriteria = sizeof PetrelCriteria / sizeof PetrelCriteria[0];
    } else {
        *criteria = OtherCriteria;
        *numCriteria = sizeof OtherCriteria / sizeof OtherCriteria[0];
    }
}

// Returns how many of the set criteria the target meets, not a yes or no. Example: a disabled
// Egret 'S' with flags[0] and flags[6] set gives 2.
int GantryTargetCriteriaMet(GantryType instrument, const int flags[], unsigned numCriteria,
                            char targetType, char, int)
{
    char c = Strip(targetType);
    const char *codes;  // codes[i]: the target code criterion i selects
    unsigned first = 0;
    int met = 0;
    if (IsEgret(instrument)) {
        // An Egret code outside the matched set, such as 'X', meets nothing, not even "Disabled".
        if (!OneOf(c, EgretTargetCodes)) return 0;
        codes = EgretCriterionCode;
        first = 1;
        if (Disabled(targetType) && numCriteria > 0 && flags[0]) ++met;
    } else if (IsKestrelProper(instrument)) {
        codes = KestrelCriterionCode;
    } else {
        codes = OtherCriterionCode;
    }
    // Never read flags past numCriteria, nor criteria past the table.
    unsigned n = static_cast<unsigned>(strlen(codes));
    if (numCriteria < n) n = numCriteria;
    for (unsigned i = first; i < n; ++i)
        if (flags[i] && c == codes[i]) ++met;
    return met;
}

// ===========================================================================
// Display.

int GantryDrawTarget(GantryType instrument, char targetType, char, int32_t x, int32_t y,
                     float zoom, float tscale, int radius, int offset, int16_t useGrey,
                     char *arguments, size_t argumentsSize)
{
    char c = Strip(targetType);
    // The half-size is base times tscale over zoom in plate microns. The display multiplies by
    // zoom again, so the mark's drawn size does not change with zoom.
    float base = c == 'F' ? 4200.0f : (c == 'G' ? 5800.0f : 3000.0f);
    float half = base * tscale / zoom;  // plate microns
    // scale maps plate microns to display units so that FieldRadIncPark spans radius. For example,
    // radius 500 over 250000 microns gives 0.002.
    double scale = double(radius) / GantryGetFieldRadiusIncPark(instrument);
    auto dispX = [&](double px) { return double(float((px * scale + offset) * zoom + 0.5)); };
    // Display y runs opposite to plate y, hence the negation.
    auto dispY = [&](double py) { return double(float((-py * scale + offset) * zoom + 0.5)); };
    double x1 = dispX(float(x) - half), x2 = dispX(float(x) + half), xc = dispX(x);
    double y1 = dispY(float(y) - half), y2 = dispY(float(y) + half), yc = dispY(y);

    int size = SizeForPrintf(argumentsSize);
    int n;
    if (c == 'F') {
        n = WoeSPrintf(size, arguments, useGrey ? "rect %f %f %f %f -outline grey40"
                                                : "rect %f %f %f %f -outline maroon",
                       x1, y1, x2, y2);
    } else if (c == 'G') {
        n = WoeSPrintf(size, arguments,
                       useGrey ? "oval %f %f %f %f -outline grey20 -width 2"
                               : "oval %f %f %f %f -outline blue -width 2",
                       x1, y1, x2, y2);
    } else if (OneOf(c, "SJABC")) {
        // A diamond through the edge midpoints: left, top, right, bottom.
        n = WoeSPrintf(size, arguments,
                       useGrey ? "poly %f %f %f %f %f %f %f %f -outline grey60"
                               : "poly %f %f %f %f %f %f %f %f -outline DeepSkyBlue",
                       x1, yc, xc, y2, x2, yc, xc, y1);
    } else {
        n = WoeSPrintf(size, arguments, "oval %f %f %f %f", x1, y1, x2, y2);
    }
    // Returns whether the formatting call gave a non-negative count.
    return n >= 0;
}

void GantryFibreColour(GantryType instrument, int fibreType, int fibreCombo, int16_t useGrey,
                       char *colour, size_t nChar)
{
    struct Pair {
        const char *colour, *grey;
    };
    Pair p;
    bool broken = (fibreType & GANTRY_TYPE_FLAG) != 0;
    // Non-Egret colours depend only on the type and the broken flag. Egret with a negative combo
    // colours by type. With a combo, the guide fibre is green, the combo's first type red, its
    // second light blue and the rest grey.
    if (!IsEgret(instrument)) {
        if (broken)
            p = {"Red", "Red"};
        else if (fibreType == 0)
            p = {"Green", "grey95"};
        else if (fibreType == 1)
            p = {"LightBlue", "grey80"};
        else
            p = {"Yellow", "grey55"};
    } else if (broken) {
        p = {"Gray", "grey95"};
    } else if (fibreCombo < 0) {
        switch (fibreType) {
        case 0: p = {"Green", "grey70"}; break;
        case 1: p = {"Orange", "grey50"}; break;
        case 2: p = {"Yellow", "grey30"}; break;
        case 3: p = {"LightBlue", "grey40"}; break;
        case 4:
        case 7:
        case 8: p = {"Wheat", "grey80"}; break;
        case 5: p = {"Cyan", "grey20"}; break;
        case 6: p = {"Pink", "grey10"}; break;
        case 9: p = {"Gray", "grey90"}; break;
        default: p = {"Gray", "grey95"}; break;
        }
    } else if (fibreType == 0) {
        p = {"Green", "grey90"};
    } else {
        int codes[3] = {-1, -1, -1};
        unsigned n = 0;
        // Only the first two codes are used, and unfilled slots stay -1, which no fibre type
        // equals. Example: combo 0 gives 3 then 0, so type 3 is red.
        GantryComboFibreCodes(instrument, fibreCombo, 3, &n, codes);
        if (fibreType == codes[0])
            p = {"Red", "grey55"};
        else if (fibreType == codes[1])
            p = {"LightBlue", "grey75"};
        else
            p = {"Gray", "grey95"};
    }
    CopyText(colour, nChar, useGrey ? p.grey : p.colour);
}

// ===========================================================================
// Egret exchange codes and fibre combinations.

void GantryPAFTypes(GantryType instrument, unsigned maxTypes, unsigned *numTypes,
                    const char *typeNames[], const char *abbrNames[])
{
    // The positions 0-2 in these lists are the PAFType values that GantryPAFFibreCodes takes.
    static const char *const names[] = {"OKAPI", "QUILL", "LANTERN"};
    static const char *const abbrs[] = {"OKPI", "QUILL", "LNTN"};
    if (!IsEgret(instrument)) {
        *numTypes = 0;
        return;
    }
    *numTypes = FillList(names, 3, maxTypes, typeNames);
    // abbrNames gets as many entries as typeNames.
    FillList(abbrs, 3, maxTypes, abbrNames);
}

void GantryPAFFibreCodes(GantryType instrument, int PAFType, unsigned maxTypeCodes,
                         unsigned *numTypeCodes, int TypeCodes[])
{
    // Non-Egret instruments and an unknown PAFType report 0 codes.
    static const int okapi[] = {3, 1, 2, 6}, quill[] = {4, 7, 8}, lantern[] = {5};
    *numTypeCodes = 0;
    if (!IsEgret(instrument)) return;
    switch (PAFType) {
    case 0: *numTypeCodes = FillList(okapi, 4, maxTypeCodes, TypeCodes); break;
    case 1: *numTypeCodes = FillList(quill, 3, maxTypeCodes, TypeCodes); break;
    case 2: *numTypeCodes = FillList(lantern, 1, maxTypeCodes, TypeCodes); break;
    default: break;
    }
}

void GantryFibreCombos(GantryType instrument, unsigned maxCombos, unsigned *numCombos,
                       const char *comboNames[], const char *modeNames[])
{
    const Combo *table;
    unsigned count;
    CombosOf(instrument, &table, &count);
    // Writes at most maxCombos entries but returns the full count, as FillList does.
    for (unsigned k = 0; k < count && k < maxCombos; ++k) {
        comboNames[k] = table[k].name;
        modeNames[k] = table[k].mode;
    }
    *numCombos = count;
}

void GantryComboFibreCodes(GantryType instrument, int comboId, unsigned maxTypeCodes,
                           unsigned *numTypeCodes, int TypeCodes[])
{
    const Combo *table;
    unsigned count;
    CombosOf(instrument, &table, &count);
    *numTypeCodes = 0;
    // An id out of range gives 0 codes and writes nothing.
    if (comboId < 0 || static_cast<unsigned>(comboId) >= count) return;
    const Combo &c = table[comboId];
    *numTypeCodes = FillList(c.types, c.ntypes, maxTypeCodes, TypeCodes);
}

// Stored for the whole process, without a range check. It steers the wavelength lists and
// wavelengths of every instrument.
void GantrySetFibreCombo(GantryType, int id) { Wave.fibreCombo = id; }

// ===========================================================================
// Wavelengths.

void GantrySetObsWavelength(GantryType, double w)
{
    // Setting the main wavelength also resets the second, so GantrySetObsWavelength2 must be
    // called afterwards to make them differ.
    Wave.obsWave = w;
    Wave.obsWave2 = w;
}

void GantrySetObsWavelength2(GantryType, double w) { Wave.obsWave2 = w; }

void GantrySetWavelengthCombo(GantryType, int id) { Wave.waveCombo = id; }

void GantryWavelengthCombos(GantryType instrument, unsigned maxCombos, unsigned *numCombos,
                            const char *comboNames[])
{
    static const char *const mixed[] = {"",
                                        "300nm + Quill=520nm",
                                        "300nm + Quill=580nm",
                                        "300nm + Quill=860nm",
                                        "1000nm + Quill=520nm",
                                        "1000nm + Quill=580nm",
                                        "1000nm + Quill=860nm"};
    static const char *const quill[] = {"", "520nm", "580nm", "860nm"};
    static const char *const plain[] = {"", "300nm", "1000nm"};
    // Entry 0 is always the current observing wavelength in nm, rebuilt in the shared buffer on
    // every call. For example, 0.6 microns gives "600.000000 nm".
    WoeSPrintf(sizeof Wave.currentText, Wave.currentText, "%f nm", Wave.obsWave * 1000.0);
    const char *const *list = plain;
    unsigned count = 3;
    // The list chosen follows the shared fibreCombo, so the combination must be set before this is
    // called.
    if (IsEgret(instrument) && EgretMixedCombo()) {
        list = mixed;
        count = 7;
    } else if (IsEgret(instrument) && EgretQuillCombo()) {
        list = quill;
        count = 4;
    }
    for (unsigned k = 0; k < count && k < maxCombos; ++k)
        comboNames[k] = k == 0 ? Wave.currentText : list[k];
    *numCombos = count;
}

// Example: Egret with fibre combo 7 (mixed) and waveCombo 5 gives a Quill target 'U' quill[1] =
// 0.58, and any other target 1.0.
double GantryGetFibreWavelength(GantryType instrument, char targetType)
{
    char c = Strip(targetType);
    int w = Wave.waveCombo;
    // Telescope guide stars always use telGuideWave, which nothing here changes from 0.65.
    if (c == 'G') return Wave.telGuideWave;
    if (c == 'F') return IsEgret(instrument) ? 0.73 : 0.6;
    if (IsEgret(instrument)) {
        if (w == 0) return Wave.obsWave;
        if (EgretMixedCombo()) {
            static const double quill[3] = {0.52, 0.58, 0.86};
            if (w >= 1 && w <= 3) return c == 'U' ? quill[w - 1] : 0.3;
            if (w >= 4 && w <= 6) return c == 'U' ? quill[w - 4] : 1.0;
            return 0.0;
        }
        if (EgretQuillCombo()) {
            static const double quill[3] = {0.52, 0.58, 0.86};
            return w >= 1 && w <= 3 ? quill[w - 1] : 0.0;
        }
    } else if (w == 0) {
        // waveCombo 0 means the set observing wavelength. Only Kestrel's programme target '2'
        // reads obsWave2.
        return IsKestrelProper(instrument) && c == '2' ? Wave.obsWave2 : Wave.obsWave;
    }
    // Reached for non-Egret instruments with a non-zero combo and for Egret combos that are
    // neither Quill nor mixed. 1 and 2 are the 300 and 1000 nm entries of the plain list.
    if (w == 1) return 0.3;
    if (w == 2) return 1.0;
    return 0.0;
}

double GantryGetPointingWavelength(GantryType instrument)
{
    double w = Wave.obsWave;
    // Outside the Quill-only combos this is simply obsWave. Within them, 0.52 and 0.86 (to within
    // 1e-4) are kept, and any other value becomes 0.58.
    if (!IsEgret(instrument) || !EgretQuillCombo()) return w;
    // Quill fibres are pointed at one of their three wavelengths.
    if ((w >= 0.5199 && w <= 0.5201) || (w >= 0.8599 && w <= 0.8601)) return w;
    return 0.58;
}

void GantrySetPositionAngle(GantryType instrument, int useDefault, double posangle,
                            double *params)
{
    // Only Egret stores a position angle, in params[0], and useDefault writes 0.0 there.
    if (!IsEgret(instrument) || !params) return;
    params[0] = useDefault ? 0.0 : posangle;
}
