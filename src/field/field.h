// Field files and the configuration structure: the one header of the field
// subsystem.
//
// A field file (text) is parsed into a fieldType header and two singly
// linked lists of objectType targets (guide targets, all others); the
// configuration structure is the Cask structure built from them, which the
// command layer, the allocation engine and the writers share.
//
// Positions are radians (mean place, J2000 after conversion), plate
// positions microns, wavelengths micrometres, times MJD (UT).
#ifndef FIELD_FIELD_H
#define FIELD_FIELD_H

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "cask/cask.h"
#include "woe/woe.h"

struct Gantry___InstStruct;
typedef Gantry___InstStruct *GantryType;

enum {
    FIELD_TEXT_LEN = 80,     // names, comments, label, programme id (79 + NUL)
    FIELD_MODE_LEN = 10,
    FIELD_SCALE_LEN = 16,
    FIELD_LINE_LEN = 1021,   // longest line of a field file
    FIELD_NUM_WLENS = 9,
    FIELD_MAX_COUNT = 32767, // targets of one kind: the counts are 16-bit
    FIELD_MAG_BRIGHTEST = -30,  // the range of magnitudes a field file may give
    FIELD_MAG_FAINTEST = 50
};

// Bits of the 'options' the target parser collects.
enum {
    FIELD_OPT_PRIORITY = 2,
    FIELD_OPT_MAGNITUDE = 4,
    FIELD_OPT_PID = 8,
    FIELD_OPT_TARGETS = 16
};

struct fieldType {
    double cenRa, cenDec;    // field centre, mean J2000, radians
    double appRa, appDec;    // apparent place of the centre at appEpoch
    double appEpoch;         // MJD (UT)
    double configMjd;        // MJD (UT) the field is configured for
    int16_t unallocObj, unallocGui, unallocSky;
    char label[FIELD_TEXT_LEN];
    char progId[FIELD_TEXT_LEN];
    char mode[FIELD_MODE_LEN];
    double posangle;         // Lantern position angle, degrees
    int16_t lanternSpec;     // 1 when a LANTERN line was read
    char scale[FIELD_SCALE_LEN];
};

struct objectType {
    double ra, dec;          // radians
    double magnitude;
    int32_t x, y;            // microns, 0 until converted
    int16_t pId;
    int16_t priority;
    int16_t wlenIndex;       // -1 for none
    char name[FIELD_TEXT_LEN];
    char comment[FIELD_TEXT_LEN];
    char type;
    char spectrograph;
    double dhdx, dddx, dhdy, dddy;
    objectType *next;
};

struct kestrelfieldType {
    fieldType fieldData;
    objectType *unallocGuide;   // newest first: the reverse of the file's order
    objectType *unallocObject;
};

struct wavelensType {
    double wlen[FIELD_NUM_WLENS];  // micrometres, 0 = empty slot
};

// ---------------------------------------------------------------------------
// Field file parser.

// What the header pass learns for the target pass of the same file: the
// equinox of the positions and the mean-to-apparent parameters of the
// configured date.  One per file being read; the parser keeps nothing
// between calls, so several files may be read at once.
struct FieldParseContext {
    double equinox = 2000.0;  // years
    char system = 'J';        // 'B' Besselian or 'J' Julian
    bool toJ2000 = false;     // target positions must be converted to J2000
    double amprms[21] = {};   // mean-to-apparent parameters (slaMappa)
};

// Reads the header; leaves the stream at the first target line.  uttime is
// the time of day (fraction of a day) used when the date has none;
// *fracDayFlag becomes 1 when it had one.  *lineCount receives the number of
// header lines, or the number of the failing line.  *context is filled
// for kestrelparseObjectData.
void kestrelparseFieldData(GantryType instrument, FILE *file, fieldType *fieldData, double uttime,
                           int16_t *fracDayFlag, int *lineCount, wavelensType *wlens,
                           FieldParseContext *context, StatusType *status);

// Reads every target line into field's lists and counts.  maglimits holds
// the faint and bright bounds (active when they differ).  *lineCount is
// incremented for every line read.  context is what kestrelparseFieldData
// gave for the same file.
void kestrelparseObjectData(GantryType instrument, const wavelensType *wlens,
                            const FieldParseContext *context, FILE *file,
                            kestrelfieldType *field, int16_t *options, const float maglimits[2],
                            int *lineCount, StatusType *status);

// The parts of the parsers that a field given by values rather than by a
// field file (a target table) goes through too, so that both give the same
// records.

// kestrelinitFieldHeader: the header's defaults before any keyword: no
// targets, mode "NORMAL", programme id " ", scale "1:1", empty label, no
// Lantern.
void kestrelinitFieldHeader(fieldType *fieldData);

// kestreldecodeEquinox: decodes an equinox ("J2000", "B1950", "1950.0";
// slaDbjin, the system letter by slaKbj when missing) into *context, and
// says when positions will be converted.  A bad one is CONF__EQUINOX with
// "Illegal Equinox - WHERE"; Egret takes J2000 only.
void kestreldecodeEquinox(GantryType instrument, const char *text, const char *where,
                          FieldParseContext *context, StatusType *status);

// kestrelcompleteFieldHeader: once cenRa, cenDec (at the field's equinox)
// and appEpoch are set: converts the centre to J2000 when the equinox asks
// for it and computes its apparent place (and context->amprms).
void kestrelcompleteFieldHeader(fieldType *fieldData, FieldParseContext *context);

// One target by value.  Texts are NUL-ended; the comment "" when none.
struct FieldTargetValues {
    const char *name = "";
    double ra = 0.0, dec = 0.0;   // radians, mean place at the field's equinox
    const char *typeWord = "";    // as in a field file: encoded by the instrument
    bool havePriority = false, haveMagnitude = false, havePid = false;
    int16_t priority = 0, pId = 0;
    double magnitude = 0.0;
    const char *comment = "";     // cut to 79 characters
};

// kestrelstoreTarget: adds one target at the head of its list (guide or
// other, by its encoded type) and counts it, converting its place to J2000
// when the context asks for it; sets the options bits of what it gives.
// 'where' names the target's source in reports.  A name of 80 characters
// or more, or a list already holding FIELD_MAX_COUNT targets of the kind,
// is CONF__FIELD and stores nothing; an unknown type word is CONF__INVTTYPE
// with "Invalid object type - 'WORD' in 'WHERE'", the target still stored
// with the word's first character as its type.
void kestrelstoreTarget(GantryType instrument, const FieldParseContext *context,
                        const FieldTargetValues *target, const char *where,
                        kestrelfieldType *field, int16_t *options, StatusType *status);

// Counts the target lines from the current position, then rewinds the
// stream to the start of the file.  0 when the status is set on entry.
int kestrelparseObjectCount(GantryType instrument, FILE *file, const float maglimits[2],
                            StatusType *status);

// Converts a mean place to J2000 in place: system 'J' (FK5 precession) or
// 'B' (E-terms, FK4 precession to B1950, FK4 to FK5).
void kestreltoJ2000(double *ra, double *dec, char system, double equinox);

// The clock that gives "today" to a field file without a date (Egret):
// seconds since the epoch.  Null restores the system clock; tests set a
// fixed one.
typedef time_t (*FieldClockType)();
void kestrelSetClock(FieldClockType clock);

// kestreltoday: the date of a field that gives none (Egret): today's local
// calendar date, at 0h UT, by that clock, as both MJDs.  false when the
// clock gives no date.
bool kestreltoday(double *configMjd, double *appEpoch);

// Frees both target lists of a parsed field and empties them.
void kestrelfreeField(kestrelfieldType *field);

void kestrelwlensInit(wavelensType *wlens, StatusType *status);
void kestrelwlensAdd(int index, double wavelength, wavelensType *wlens, StatusType *status);
void kestrelwlensGet(const wavelensType *wlens, int index, double *wavelength,
                     StatusType *status);

// ---------------------------------------------------------------------------
// The configuration structure.

// Builds a new top-level structure 'name' from a parsed field; on failure
// nothing is left behind and *topId is 0.  The parsed records stay the
// caller's.
void kestrelconvertToCask(const char *name, const kestrelfieldType *field, int16_t options,
                          const wavelensType *wlens, CaskIdType *topId, StatusType *status);

// Adds 'objects' (every pivot parked, from xPark/yPark/tPark of the plate's
// details 'pivots', type unallocatedType) unless the structure has one.
void ConfMakeObjects(CaskIdType top, CaskIdType pivots, char unallocatedType,
                     StatusType *status);

// Adds objects.index (all -1) and, only then, the targets' 'allocated'
// items (all 0) where missing.
void ConfMakeIndexItems(CaskIdType top, StatusType *status);

// ConfAddIndex (AddIndex): unless objects already has 'index', makes it and
// the targets' 'allocated' items and fills them from the pivots'
// allocations; a pivot whose target is in neither list has it appended (a
// compressed structure).  Duplicate target names (CONF__DUPLICATES) and
// allocations that disagree with the lists (CONF__CORRUPT, each written on
// standard error) leave the structure unchanged.  Names are compared up to
// their first zero byte.
void ConfAddIndex(CaskIdType top, GantryType inst, StatusType *status);

// ConfRemoveAlloc: removes the allocated targets of one target list (moving
// later unallocated ones forward) and its 'allocated' item; nothing
// without that item.
void ConfRemoveAlloc(CaskIdType list, StatusType *status);

// ConfAllocToUnalloc: moves the targets of every allocated pivot into the
// target lists and deletes objects.  'append' keeps the unallocated
// targets of a compressed structure (AllocAddToUnalloc); otherwise the lists
// are replaced and the 'allocated' items deleted (AllocToUnalloc).
// nFibreTypes: the per-type sky counters allocSky1.. to clear.  The
// allocated pivots must agree with the counters (CONF__CORRUPT, the
// structure unchanged, otherwise).
// Returns CONF_MOVE_NOTHING when no target is allocated and
// CONF_MOVE_UNCOMPRESSED when 'append' meets an uncompressed structure
// (both with the structure unchanged and the status untouched).
enum ConfMoveResult { CONF_MOVE_DONE, CONF_MOVE_NOTHING, CONF_MOVE_UNCOMPRESSED };
ConfMoveResult ConfAllocToUnalloc(CaskIdType top, GantryType inst, bool append,
                                  unsigned nFibreTypes, StatusType *status);

void kestrelwlensToCask(const wavelensType *wlens, CaskIdType parent, StatusType *status);
void kestrelwlensFromCask(CaskIdType parent, wavelensType *wlens, StatusType *status);
void kestrelwlensCaskToListingHeader(CaskIdType parent, FILE *listing, StatusType *status);

// Element access (index from 0).  Type and range are checked: an item of
// another type gives CASK__TYPE, an index outside it CASK__INDEXERR; on
// failure the status's message and "Error getting/putting array item NAME"
// are reported.
void ConfArrayGets(CaskIdType id, const char *name, long index, int16_t *value, StatusType *status);
void ConfArrayGetc(CaskIdType id, const char *name, long index, char *value, StatusType *status);
void ConfArrayGeti(CaskIdType id, const char *name, long index, int32_t *value, StatusType *status);
void ConfArrayGetd(CaskIdType id, const char *name, long index, double *value, StatusType *status);
void ConfArrayPuts(CaskIdType id, const char *name, long index, int16_t value, StatusType *status);
void ConfArrayPutc(CaskIdType id, const char *name, long index, char value, StatusType *status);
void ConfArrayPuti(CaskIdType id, const char *name, long index, int32_t value, StatusType *status);
void ConfArrayPutd(CaskIdType id, const char *name, long index, double value, StatusType *status);
// Texts of an [80, N] item: the whole 80 characters, NUL-terminated on read.
void ConfArrayGetString(CaskIdType id, const char *name, long index, char text[FIELD_TEXT_LEN],
                        StatusType *status);
void ConfArrayPutString(CaskIdType id, const char *name, long index, const char *text,
                        StatusType *status);
// Copies 'size' bytes of item 'name' between two structures (offsets in
// elements; 80 characters per element for texts).
void ConfArrayCopy(CaskIdType fromId, CaskIdType toId, const char *name, long size,
                   long fromOffset, long toOffset, StatusType *status);
// Copies element 'from' to element 'to' in every array item.
void ConfCopyAllItems(CaskIdType structId, long from, long to, StatusType *status);
// Gives every array item n elements (the last dimension).
void ConfResizeAllItems(CaskIdType structId, long n, StatusType *status);
// When the status is set, reports its message (at most 100 characters) and
// then 'message'.
void ConfCaskCheck(const char *message, StatusType *status);
// Releases *id (if set) and finds item 'name' of 'parent' anew.
void FreeAndFind(CaskIdType parent, const char *name, CaskIdType *id, StatusType *status);
// Sets configMjd and recomputes the centre's apparent place for that date.
void ChangeMjd(CaskIdType fieldData, double mjd, StatusType *status);

#endif
