// The allocation of a configuration as a FITS binary table: one row per
// allocated fibre, the columns other tools and archives read.
#include "catalogue_internal.h"

#include <cstdio>
#include <cstring>

#include <fitsio.h>

// Writes an allocation as a new FITS file whose first extension is a binary table named
// ALLOCATION, with one row per CatAllocRow. The rows are first split into one array per column,
// with text cut to each column's fixed width. The table, the OBJECT, RADESYS and EQUINOX keywords
// and the ten columns are then written, all through one CFITSIO status. Any failure, including one
// at close, removes a file that was created and sets *status to CONF__FIELD, reporting the CFITSIO
// reason.
void CatWriteAllocationFits(const char *file, const std::string &label,
                            const std::vector<CatAllocRow> &rows, StatusType *status)
{
    // An error already set leaves the file untouched.
    if (*status) return;
    fitsfile *f = nullptr;
    int fs = 0;
    // ttype, tform and tunit are index-aligned: entry k names, types and gives units for column k
    // + 1.
    char *ttype[] = {const_cast<char *>("FIBRE"), const_cast<char *>("FIBRE_TYPE"),
                     const_cast<char *>("TARGET"), const_cast<char *>("KIND"),
                     const_cast<char *>("RA"), const_cast<char *>("DEC"),
                     const_cast<char *>("X"), const_cast<char *>("Y"),
                     const_cast<char *>("PRIORITY"), const_cast<char *>("MAGNITUDE")};
    // 1J is a 32-bit integer, 1D a double, and nA a fixed text of n characters.
    char *tform[] = {const_cast<char *>("1J"), const_cast<char *>("32A"),
                     const_cast<char *>("80A"), const_cast<char *>("8A"),
                     const_cast<char *>("1D"), const_cast<char *>("1D"),
                     const_cast<char *>("1J"), const_cast<char *>("1J"),
                     const_cast<char *>("1J"), const_cast<char *>("1D")};
    char *tunit[] = {const_cast<char *>(""), const_cast<char *>(""), const_cast<char *>(""),
                     const_cast<char *>(""), const_cast<char *>("deg"), const_cast<char *>("deg"),
                     const_cast<char *>("um"), const_cast<char *>("um"), const_cast<char *>(""),
                     const_cast<char *>("mag")};
    const LONGLONG n = static_cast<LONGLONG>(rows.size());
    std::vector<int> fibre, x, y, priority;
    std::vector<double> ra, dec, mag;
    std::vector<std::string> texts[3];
    for (const CatAllocRow &r : rows) {
        fibre.push_back(r.fibre), x.push_back(r.x), y.push_back(r.y), priority.push_back(r.priority);
        ra.push_back(r.ra), dec.push_back(r.dec), mag.push_back(r.magnitude);
        // The cuts match the 32A, 80A and 8A widths, so no cell is longer than its column.
        texts[0].push_back(r.fibreType.substr(0, 32));
        texts[1].push_back(r.target.substr(0, 80));
        texts[2].push_back(r.kind.substr(0, 8));
    }
    // These pointers stay valid because the texts vectors are not changed after this.
    std::vector<char *> ptr[3];
    for (int t = 0; t < 3; ++t)
        for (std::string &s : texts[t]) ptr[t].push_back(&s[0]);
    char object[FLEN_VALUE];
    // The label is cut to 68 characters so that it fits one keyword value.
    snprintf(object, sizeof object, "%.68s", label.c_str());

    // Every call shares fs, and CFITSIO does nothing once fs is set, so the first error is the one
    // kept.
    if (!fits_create_diskfile(&f, file, &fs)) {
        fits_create_tbl(f, BINARY_TBL, n, 10, ttype, tform, tunit, "ALLOCATION", &fs);
        fits_update_key_str(f, "OBJECT", object, "field label", &fs);
        fits_update_key_str(f, "RADESYS", "FK5", "positions: mean place, J2000", &fs);
        fits_update_key_dbl(f, "EQUINOX", 2000.0, -1, "", &fs);
        // An empty allocation still gives a valid table with zero rows.
        if (n > 0) {
            fits_write_col(f, TINT, 1, 1, 1, n, fibre.data(), &fs);
            fits_write_col_str(f, 2, 1, 1, n, ptr[0].data(), &fs);
            fits_write_col_str(f, 3, 1, 1, n, ptr[1].data(), &fs);
            fits_write_col_str(f, 4, 1, 1, n, ptr[2].data(), &fs);
            fits_write_col(f, TDOUBLE, 5, 1, 1, n, ra.data(), &fs);
            fits_write_col(f, TDOUBLE, 6, 1, 1, n, dec.data(), &fs);
            fits_write_col(f, TINT, 7, 1, 1, n, x.data(), &fs);
            fits_write_col(f, TINT, 8, 1, 1, n, y.data(), &fs);
            fits_write_col(f, TINT, 9, 1, 1, n, priority.data(), &fs);
            fits_write_col(f, TDOUBLE, 10, 1, 1, n, mag.data(), &fs);
        }
        // Closing uses its own status so the file is closed even after an earlier error; its error
        // counts only when none came before.
        int closing = 0;
        fits_close_file(f, &closing);
        if (!fs) fs = closing;
    }
    if (fs) {
        char reason[FLEN_STATUS] = "";
        fits_get_errstatus(fs, reason);
        fits_clear_errmsg();
        // f is set only when the file was created, so an existing file that could not be created
        // over is not removed.
        if (f) remove(file);
        *status = CONF__FIELD;
        WoeRep(0, status, "Cannot write the FITS table %s: %s", file, reason);
    }
}
