// Target tables: the one header of the catalogue subsystem.
//
// A target table (CSV text, or the first table extension of a FITS file)
// becomes a configuration structure through the field subsystem's own
// routines: each row is stored as the field-file parser stores a target
// line (kestrelstoreTarget), the header through the same equinox and
// apparent-place routines, and the structure is built by
// kestrelconvertToCask.  A table that is refused leaves nothing behind.
//
// The allocation of a configuration goes the other way, as a FITS table.
#ifndef CATALOGUE_CATALOGUE_H
#define CATALOGUE_CATALOGUE_H

#include <cstdint>
#include <string>
#include <vector>

#include "cask/cask.h"
#include "woe/woe.h"

struct Gantry___InstStruct;
typedef Gantry___InstStruct *GantryType;

// What the caller says about a table.  Every text empty when not given;
// the header texts win over the FITS header's keywords.
struct CatOptions {
    std::string columns;  // "role=COLUMN,...": roles name ra dec type priority
                          // magnitude pid pmra pmdec comment
    std::string label;    // field label
    std::string centre;   // "RA DEC": degrees, or h:m:s and d:m:s (or six words)
    std::string date;     // "YYYY-MM-DD[ HH:MM[:SS]]" (or "T"), or "YYYY MM DD[.fff]"
    std::string equinox;  // "J2000" (the default), "B1950", "1950.0"
    std::string epoch;    // epoch of the positions for proper motions (years, J2000.0 default)
};

enum CatFormat { CAT_FORMAT_CSV, CAT_FORMAT_FITS };

// CatFormatOf: FITS when the file starts with the FITS signature
// ("SIMPLE  ="), else CSV.  Never fails: an unreadable file is left to the
// reader to report.
CatFormat CatFormatOf(const char *file);

// CatImport: reads the table 'file' (CSV or FITS by its content) and builds
// a new configuration structure.
//   instrument  the selected instrument (type words, Egret's rules)
//   uttime      time of day (fraction of a day, UT) for a date without one
//   *fracDay    1 when the date had a time of day
//   *topId      the new structure's identifier, 0 on failure
// Failures (CONF__FIELD unless said) report the row and column: a missing
// column, a number that cannot be read or is not finite, a value out of
// range, a duplicate name, more targets of one kind than a structure holds
// (32,767), an unknown type word (CONF__INVTTYPE), a bad header value; a
// file that cannot be opened or is damaged is reported with the reader's
// own reason.
void CatImport(GantryType instrument, const char *file, const CatOptions &options, double uttime,
               int16_t *fracDay, CaskIdType *topId, StatusType *status);

// One allocated fibre for CatWriteAllocationFits.
struct CatAllocRow {
    int32_t fibre = 0;          // counted from 1
    std::string fibreType;      // its fibre type's description
    std::string target;         // target name
    std::string kind;           // "program", "guide" or "sky"
    double ra = 0.0, dec = 0.0; // degrees (fk5, J2000)
    int32_t x = 0, y = 0;       // plate position, microns
    int32_t priority = 0;
    double magnitude = 0.0;
};

// CatWriteAllocationFits: writes the rows as a binary table extension
// "ALLOCATION" (columns FIBRE, FIBRE_TYPE, TARGET, KIND, RA, DEC, X, Y,
// PRIORITY, MAGNITUDE; units in TUNITn) to 'file', which must not exist:
// the caller writes under a temporary name and renames.  'label' goes into
// the OBJECT keyword.  A failure removes the partial file (CONF__FIELD with
// the FITS library's reason).
void CatWriteAllocationFits(const char *file, const std::string &label,
                            const std::vector<CatAllocRow> &rows, StatusType *status);

#endif
