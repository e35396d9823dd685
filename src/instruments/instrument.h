// The instrument families as the rest of the program sees them: one record
// per family (everything the start-up, the command layer and the field
// parser need to know about it that is not in its instrument object) and the
// one table of the built-in instruments that they read.
//
// Adding a family: its own folder under instruments/ (the instrument object,
// its constants and pivot-type rules, its record), one line in
// table/instrument_table.cpp (a folder above the families, so that
// they include this header and the table includes them without a loop),
// and the build file when it brings new libraries.
#ifndef INSTRUMENTS_INSTRUMENT_H
#define INSTRUMENTS_INSTRUMENT_H

#include "gantry/gantry.h"

// Weather the observation starts with when the family is selected.
struct InstrumentWeather {
    double humidity;  // relative humidity, 0-1
    double pressure;  // millibar
};

struct InstrumentRecord {
    const char *name;    // the instrument name its object reports
    const char *family;  // the family's folder name ("kestrel"), shared by its variants
    // Builds the instrument object (null on failure: the reason is on
    // standard error).  A null routine: the family is not built into this
    // program yet, and selecting it says so.
    GantryType (*init)();
    const char *instFile;  // where the instrument's files can be had, or null
    const char *docoSite;  // where its documentation is
    int firstPlate;        // the number the user gives the first plate (0 or 1)
    unsigned displayMargin;  // pixels taken off the plate circle's radius
    const InstrumentWeather *weather;  // defaults set on selection, or null: keep
    // A configuration made for an earlier plate layout of this instrument:
    // its fibre count and the message that replaces the usual one (0/null:
    // none).
    unsigned formerPivots;
    const char *formerLayoutMessage;
    // Older configurations marked unallocated fibres with this type (0:
    // none); they are brought up to the instrument's own unallocated type.
    char formerUnallocatedType;
    // Writes the family's installation data (constants and model files) into
    // dir, for the data generator; null: none yet.  Variants of a family
    // share one writer.
    void (*writeData)(const char *dir, StatusType *status);
};

// One row of the instrument table: the family's record and, once start-up
// has built it (InstrumentBuildAll), the instrument object.
struct InstrumentEntry {
    const InstrumentRecord *record;
    GantryType Info;
};
extern InstrumentEntry Instruments[];
extern const unsigned InstrumentCount;

// The rows, for range-for: for (InstrumentEntry &e : InstrumentRows()).
struct InstrumentRows {
    InstrumentEntry *begin() const { return Instruments; }
    InstrumentEntry *end() const { return Instruments + InstrumentCount; }
};

// Builds the object of every row that has an init routine and none yet.
void InstrumentBuildAll();

// The row's name (its record's: the name its object reports), by which the
// user selects it.
const char *InstrumentName(const InstrumentEntry &entry);

#endif
