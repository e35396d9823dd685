// Inside the catalogue subsystem: a table is read through a CatSource (one
// for CSV text, one for FITS), which CatBuild turns into the field records
// and the configuration structure.
#ifndef CATALOGUE_CATALOGUE_INTERNAL_H
#define CATALOGUE_CATALOGUE_INTERNAL_H

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "catalogue.h"

enum {
    CAT_MAX_COLUMNS = 999,        // FITS allows 999 columns; a CSV table no more
    CAT_MAX_RECORD = 1 << 20,     // characters of one CSV record
    CAT_MAX_TEXT_WIDTH = 1024,    // characters of one FITS text cell
    CAT_MAX_ROWS = 3 * 32767      // more rows than any structure holds
};

// A table being read.  columns and keywords are known once it is open.
class CatSource {
public:
    virtual ~CatSource() = default;
    // Column names as the file gives them.
    std::vector<std::string> columns;
    // Header keywords (upper-case name, value text without quotes): FITS only.
    std::vector<std::pair<std::string, std::string>> keywords;
    // The columns the builder will read (indices into columns), given once
    // before the first row; the others may be left empty in every row.
    virtual void use(const std::vector<int> &wanted) { (void)wanted; }
    // The next row: one cell a column, "" for a value not given; *where
    // names the row in reports ("row N (line L)").  false at the end of the
    // table, or with the status set and reported.
    virtual bool next(std::vector<std::string> *cells, std::string *where, StatusType *status) = 0;
};

// CatOpenCsv: the CSV table of an open stream (not closed by the source):
// a UTF-8 byte-order mark, CRLF or LF line ends, quoted cells ("" for a
// quote, line breaks inside quotes), comma-separated (tab-separated when
// the header row has tabs and no comma); '#' lines before the header row
// and blank lines are skipped.  The header row is read here.
std::unique_ptr<CatSource> CatOpenCsv(FILE *stream, StatusType *status);

// CatOpenFits: the first table extension (binary or ASCII) of a FITS file,
// with its keywords (the primary header's after the table's own).
std::unique_ptr<CatSource> CatOpenFits(const char *file, StatusType *status);

// CatBuild: the configuration structure of a table (CatImport after the
// file is open).  'fileName' gives the label when neither the options nor
// the keywords do.
void CatBuild(GantryType instrument, CatSource *source, const CatOptions &options,
              const char *fileName, double uttime, int16_t *fracDay, CaskIdType *topId,
              StatusType *status);

// Cat__date: a date "YYYY-MM-DD" with an optional time after "T" or a blank
// (HH:MM or HH:MM:SS[.sss]), or "YYYY MM DD[.fff]"; blanks around it.
// *fraction is the time of day (in days) and *hasTime set when one is
// given.  False for anything else, or a time out of range.
bool Cat__date(const std::string &text, int *y, int *m, int *d, double *fraction, bool *hasTime);

#endif
