// Listings and parameter files: the one header of the output subsystem.
#ifndef OUTPUT_OUTPUT_H
#define OUTPUT_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "field/config_view.h"
#include "gantry/gantry.h"
#include "woe/woe.h"

enum {
    CONF_KEYWORD_LEN = 9,   // a PAF keyword name padded to 8 characters, and NUL
    CONF_KEYVALUE_LEN = 81  // a keyword value as written (text values quoted), and NUL
};

// Recognises a keyword value "(KEY=value)" at the start of a target's
// comment (after blanks, commas and semicolons).  keyword receives the PAF
// name padded to 8 characters, value the value (text keywords with an
// opening and closing double quote), both bounded and NUL-terminated;
// *next the position after the value.  Returns 1 when a keyword was taken,
// else 0 with *next = comment.
int ConfParseComment(const char *comment, char keyword[CONF_KEYWORD_LEN],
                     char value[CONF_KEYVALUE_LEN], const char **next);

// Proper motions (radians per year) from "(PM-RA=...)" and "(PM-DEC=...)"
// keyword values (arcseconds per year) of a comment containing "PM-".
// Returns 1 when either was found; both start at 0.
int ConfGetProperMotions(const char *comment, double *pmRa, double *pmDec);

// ---------------------------------------------------------------------------
// Listings.  Each writer composes its text on a stream (in memory, so that
// the caller can hand the whole listing to CaskWriteFileSafely) and stops
// at the first entry that cannot be read, with the status set and reported.

// The per-entry arrays of one target list, in place.  n is the number of
// entries (the length of "ra").  "spectrograph", "wlenIndex" and
// "allocated" are null when the list has none; every other array must be
// there (ConfGetIds: CASK__NOITEM, reported, otherwise).
struct ConfTargetIds {
    uint32_t n = 0;
    ConfSpan<double> ra, dec, magnitude;
    ConfSpan<char> type, spectrograph, allocated;
    ConfSpan<int16_t> priority, pId, wlenIndex;
    ConfTexts name, comment;
};
void ConfGetIds(CaskIdType list, ConfTargetIds *ids, StatusType *status);

// Sexagesimal fields of a position: RA in hours, minutes, seconds and
// thousandths (0 <= RA < 24h after rounding), Dec as a sign and degrees,
// arcminutes, arcseconds and hundredths.  A position that is not finite
// is CONF__ILLRA or CONF__ILLDEC, reported.
void ConfRaFields(double ra, int fields[4], StatusType *status);
void ConfDecFields(double dec, char *sign, int fields[4], StatusType *status);

// One target line of entry i (from 0) in the field-file form:
// name, RA, Dec, type, priority, magnitude, program id, comment.  Nothing is
// written when the entry cannot be read.
void ConfListLine(FILE *out, long i, const ConfTargetIds &ids, GantryType inst,
                  StatusType *status);

// One line of the position list for sky-survey image extraction: the fibre
// number i + 1 as "S001", RA, Dec and the extraction box.  With skyOnly,
// entries that are not sky positions are skipped (inst is then required).
void ConfListDSSLine(bool skyOnly, FILE *out, long i, const ConfTargetIds &ids,
                     GantryType inst, StatusType *status);

// The listing in the form of a field file of the configuration 'top':
// header, then by mode "alloc" the allocations (as comment lines), "obj"
// the targets still free, "all" both; any other mode the header only.
void ConfWriteListing(CaskIdType top, GantryType inst, const char *mode, FILE *out,
                      StatusType *status);

// The local catalogue for an image display tool; 'fileName' names the
// catalogue in its header.
void ConfWriteSkycat(CaskIdType top, GantryType inst, const char *fileName, FILE *out,
                     StatusType *status);

// The position list of every fibre (skyOnly: of the fibres on sky).
void ConfWriteDSS(CaskIdType top, GantryType inst, bool skyOnly, FILE *out,
                  StatusType *status);

// ---------------------------------------------------------------------------
// The listing of why each target of a field is free and why each fibre is
// idle.  One entry per free target or idle fibre, in the order given.
struct ConfWhyEntry {
    bool fibre = false;    // an idle fibre, else a free target
    long number = 0;       // the target's index in its list (from 0), or the fibre (from 1)
    std::string list;      // a target's list: "unallocObject" or "unallocGuide"
    std::string name;      // a target's name
    int priority = 0;      // a target's priority
    std::string keyword;   // the reason's keyword
    std::string text;      // the reason, one line
};
// A header ("#" lines: the title, then the count of free targets and of
// idle fibres and, for each, the count per keyword in order of first
// appearance as "# targets KEYWORD N" / "# fibres KEYWORD N"), then one
// line per entry, its columns separated by tabs:
//   target<TAB>name<TAB>list<TAB>index<TAB>priority<TAB>keyword<TAB>text
//   fibre<TAB>number<TAB>keyword<TAB>text
// Tabs and line breaks inside a name or text become blanks.
void ConfWriteWhyListing(FILE *out, const char *title, const std::vector<ConfWhyEntry> &entries,
                         StatusType *status);

// ---------------------------------------------------------------------------
// Parameter (PAF) files: the keyword-value text files that hand a finished
// configuration of the Egret instrument to the observing system, and read
// such a file back into a new configuration.

// What the writer takes from the running program.
struct ConfPafSetup {
    GantryType inst = nullptr;
    CaskIdType constants = 0;     // the instrument's constants (fibre types)
    unsigned plate = 0;           // the current plate, from 0
    CaskIdType plateDetails = 0;  // its details: "UPDATE_TIME" (seconds since 1970)
    double wavelength = 0.0;      // observing wavelength, micrometres
    int lanternInUse = 0;
    double lanternAngle = 0.0;    // degrees, as stored (offset included)
    const char *lanternScale = "1:1";
    const char *version = "";     // the program's revision (at most 32 characters)
    time_t fileTime = 0;          // creation time, seconds since 1970
};

// What the user chose for one file.  mode is "file/instrument/okapi/quill"
// (missing fields empty); guideSelected > 0 when a telescope guide star
// was chosen, guideName its name, guidePosition the probe position text.
struct ConfPafRequest {
    int guideSelected = 0;
    const char *guideName = "";
    const char *guidePosition = "";
    const char *mode = "";
    bool expert = false;  // also the unallocated targets and guide objects, as "#!" lines
};

// The field name of a label: every character that is not an ASCII letter
// or digit becomes "_"; at most 'size' - 1 characters.
void ConfPafFieldName(const char *label, char *name, size_t size);

// The first '/'-separated field of a mode string (index 0 to 3); empty
// when there are fewer fields.
std::string ConfPafModeField(const char *mode, int index);

// Writes the parameter file of configuration 'top'.  A failure stops the
// writing with the status set and reported; the caller discards the text.
void ConfWritePAF(CaskIdType top, const ConfPafSetup &setup, const ConfPafRequest &request,
                  FILE *out, StatusType *status);

// What reading a parameter file gives besides the configuration.
struct ConfPafResult {
    CaskIdType top = 0;          // the new configuration structure
    int guideIndex = 0;          // the selected guide star among TEL.PGS (from 1), or 0
    char guidePosition[4] = "";  // its probe position, at most 3 characters
    int mode = -1;               // the fibre combination named in PAF.NAME, or -1
    int lanternInUse = 0;
    double lanternAngle = 0.0;   // degrees, as written in the file
    char lanternScale[16] = "1:1";
};

enum { CONF_PAF_LINE_LEN = 511 };  // longest line of a parameter file

// Reads the parameter file 'text' (size bytes; 'fileName' names it in
// reports) into a new configuration for instrument 'inst', whose current
// plate's details 'pivots' give the fibres.  On failure (status 1, the
// reasons reported) nothing is left behind and result->top is 0.
void ConfReadPAFText(const char *text, size_t size, const char *fileName, GantryType inst,
                     CaskIdType pivots, ConfPafResult *result, StatusType *status);
// The same for a named file ("Cannot open file %s" when it cannot be read).
void ConfReadPAF(const char *fileName, GantryType inst, CaskIdType pivots,
                 ConfPafResult *result, StatusType *status);

#endif
