// FITS target tables through cfitsio: the first table extension's columns
// (text, or single numbers of any type, scaling applied) and the header
// keywords the builder may take the field's details from.
//
// File names are opened as disk files, never through the library's
// extended syntax (a name with brackets is a name).  Only regular files are
// read.  Rows are read in chunks, so a header that claims more rows than
// the file holds is refused when the data run out, never allocated up
// front; text cells wider than CAT_MAX_TEXT_WIDTH are refused.
#include "catalogue_internal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fitsio.h>

#include "cask/safe_file.h"

namespace {

constexpr LONGLONG CHUNK_ROWS = 1024;

void Fits__fail(int fstatus, const char *what, StatusType *status)
{
    char reason[FLEN_STATUS] = "";
    fits_get_errstatus(fstatus, reason);
    fits_clear_errmsg();
    *status = CONF__FIELD;
    WoeRep(0, status, "%s: %s (FITS status %d)", what, reason, fstatus);
}

// A keyword's value as text: quotes and trailing blanks of a text value
// removed ('' is a quote).
std::string Fits__value(const char *raw)
{
    std::string v(raw);
    if (v.size() >= 2 && v.front() == '\'') {
        std::string out;
        for (size_t i = 1; i < v.size(); ++i) {
            if (v[i] == '\'') {
                if (i + 1 < v.size() && v[i + 1] == '\'') {
                    out.push_back('\'');
                    ++i;
                    continue;
                }
                break;
            }
            out.push_back(v[i]);
        }
        v = out;
    }
    size_t end = v.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : v.substr(0, end + 1);
}

// A structural keyword (BITPIX, NAXIS, NAXISn, PCOUNT, GCOUNT, TFIELDS)
// whose value is not a plain integer: blanks, a sign, digits, blanks, up to
// the comment.
bool Fits__badInteger(const char *card)
{
    static const char *const keys[] = {"BITPIX  ", "NAXIS", "PCOUNT  ", "GCOUNT  ", "TFIELDS "};
    bool structural = false;
    for (const char *k : keys) structural = structural || strncmp(card, k, strlen(k)) == 0;
    if (!structural || card[8] != '=') return false;
    size_t i = 10;
    while (i < 80 && card[i] == ' ') ++i;
    if (i < 80 && (card[i] == '-' || card[i] == '+')) ++i;
    const size_t digits = i;
    while (i < 80 && card[i] >= '0' && card[i] <= '9') ++i;
    if (i == digits) return true;
    while (i < 80 && card[i] == ' ') ++i;
    return i < 80 && card[i] != '/';
}

// Every header (the primary one and each block that starts "XTENSION=")
// must be printable ASCII up to its END card, as the standard requires, and
// its structural keywords must hold plain integers.  The library reads
// some damaged cards into values it never set (a stray byte in NAXIS1 or
// NAXIS2 once gave a size out of the previous file's buffers), so such a
// header is refused before it is opened.  Returns the offset of the first
// bad byte or card, or -1.
long Fits__damagedHeader(FILE *f)
{
    char block[2880];
    bool inHeader = false;
    for (long offset = 0; fread(block, 1, sizeof block, f) == sizeof block;
         offset += sizeof block) {
        if (!inHeader) inHeader = offset == 0 || memcmp(block, "XTENSION=", 9) == 0;
        if (!inHeader) continue;
        for (size_t card = 0; card < sizeof block && inHeader; card += 80) {
            for (size_t i = card; i < card + 80; ++i)
                if (block[i] < 32 || block[i] > 126) return offset + static_cast<long>(i);
            if (Fits__badInteger(block + card)) return offset + static_cast<long>(card);
            if (memcmp(block + card, "END     ", 8) == 0) inHeader = false;
        }
    }
    return -1;
}

class FitsSource : public CatSource {
public:
    ~FitsSource() override
    {
        if (f_) {
            int ignore = 0;
            fits_close_file(f_, &ignore);
            fits_clear_errmsg();
        }
    }

    void open(const char *file, StatusType *status)
    {
        if (*status) return;
        FILE *raw = CaskOpenRegularFile(file);
        if (!raw) {
            *status = CONF__FIELD;
            WoeRep(0, status, "Cannot open %s: not a readable file", file);
            return;
        }
        const long bad = Fits__damagedHeader(raw);
        fclose(raw);
        if (bad >= 0) {
            *status = CONF__FIELD;
            WoeRep(0, status,
                   "The FITS file is damaged: its header at byte %ld is not as the standard "
                   "has it",
                   bad);
            return;
        }
        int fs = 0;
        if (fits_open_diskfile(&f_, file, READONLY, &fs)) {
            f_ = nullptr;
            Fits__fail(fs, "Cannot read the FITS file", status);
            return;
        }
        // The first table extension; the end of the file before one is
        // "no table", any other failure the library's reason.
        int found = 0;
        for (int h = 2; !found; ++h) {
            int type = 0;
            if (fits_movabs_hdu(f_, h, &type, &fs)) {
                if (fs == END_OF_FILE) {
                    fs = 0;
                    fits_clear_errmsg();
                    break;
                }
                char what[80];
                snprintf(what, sizeof what, "Cannot read extension %d of the FITS file", h - 1);
                Fits__fail(fs, what, status);
                return;
            }
            if (type == BINARY_TBL || type == ASCII_TBL) found = h;
        }
        if (!found) {
            *status = CONF__FIELD;
            WoeRep(0, status, "The FITS file has no table extension");
            return;
        }
        int ncols = 0;
        fits_get_num_cols(f_, &ncols, &fs);
        fits_get_num_rowsll(f_, &rows_, &fs);
        if (fs) {
            Fits__fail(fs, "Cannot read the table's dimensions", status);
            return;
        }
        if (ncols < 1 || ncols > CAT_MAX_COLUMNS || rows_ < 0) {
            *status = CONF__FIELD;
            WoeRep(0, status, "The FITS table has %d columns", ncols);
            return;
        }
        for (int c = 1; c <= ncols; ++c) {
            char key[FLEN_KEYWORD], value[FLEN_VALUE] = "", comment[FLEN_COMMENT];
            snprintf(key, sizeof key, "TTYPE%d", c);
            int ks = 0;
            fits_read_keyword(f_, key, value, comment, &ks);
            if (ks) fits_clear_errmsg();
            columns.push_back(ks ? std::string() : Fits__value(value));
        }
        readKeywords();
        int type = 0;
        if (!fits_movabs_hdu(f_, 1, &type, &fs)) readKeywords();
        fits_movabs_hdu(f_, found, &type, &fs);
        if (fs) Fits__fail(fs, "Cannot read the FITS headers", status);
    }

    void use(const std::vector<int> &wanted) override { wanted_ = wanted; }

    bool next(std::vector<std::string> *cells, std::string *where, StatusType *status) override
    {
        if (*status || row_ >= rows_) return false;
        if (row_ >= chunkStart_ + static_cast<LONGLONG>(chunk_.size()) || chunk_.empty())
            readChunk(status);
        if (*status) return false;
        // Swapped, so that the caller's vector serves the next chunk.
        cells->swap(chunk_[static_cast<size_t>(row_ - chunkStart_)]);
        ++row_;
        *where = "row " + std::to_string(row_);
        return true;
    }

private:
    void readKeywords()
    {
        int n = 0, fs = 0;
        fits_get_hdrspace(f_, &n, nullptr, &fs);
        for (int k = 1; !fs && k <= n; ++k) {
            char name[FLEN_KEYWORD], value[FLEN_VALUE], comment[FLEN_COMMENT];
            if (fits_read_keyn(f_, k, name, value, comment, &fs)) break;
            keywords.emplace_back(name, Fits__value(value));
        }
        fits_clear_errmsg();
    }

    void readChunk(StatusType *status)
    {
        chunkStart_ = row_;
        const LONGLONG n = rows_ - row_ < CHUNK_ROWS ? rows_ - row_ : CHUNK_ROWS;
        chunk_.resize(static_cast<size_t>(n));
        for (std::vector<std::string> &row : chunk_) {
            row.resize(columns.size());
            for (int col : wanted_) row[col].clear();
        }
        for (int col : wanted_) {
            int fs = 0, typecode = 0, anynul = 0;
            long repeat = 0, width = 0;
            fits_get_eqcoltype(f_, col + 1, &typecode, &repeat, &width, &fs);
            char what[200];
            snprintf(what, sizeof what, "Cannot read column \"%.60s\" at rows %lld to %lld",
                     columns[col].c_str(), chunkStart_ + 1, chunkStart_ + n);
            if (fs) {
                Fits__fail(fs, what, status);
                return;
            }
            if (typecode == TSTRING) {
                if (width < 1 || width > CAT_MAX_TEXT_WIDTH) {
                    *status = CONF__FIELD;
                    WoeRep(0, status, "Column \"%.60s\" is text %ld characters wide (at most %d)",
                           columns[col].c_str(), width, CAT_MAX_TEXT_WIDTH);
                    return;
                }
                std::vector<char> buffer(static_cast<size_t>(n * (width + 1)));
                std::vector<char *> texts(static_cast<size_t>(n));
                for (LONGLONG i = 0; i < n; ++i) texts[i] = &buffer[i * (width + 1)];
                char nul[] = "";
                fits_read_col_str(f_, col + 1, chunkStart_ + 1, 1, n, nul, texts.data(), &anynul,
                                  &fs);
                if (fs) {
                    Fits__fail(fs, what, status);
                    return;
                }
                for (LONGLONG i = 0; i < n; ++i) {
                    std::string v(texts[i], strnlen(texts[i], static_cast<size_t>(width)));
                    size_t end = v.find_last_not_of(' ');
                    chunk_[i][col] = end == std::string::npos ? std::string() : v.substr(0, end + 1);
                }
                continue;
            }
            if (repeat != 1 || typecode == TLOGICAL || typecode == TBIT ||
                typecode == TCOMPLEX || typecode == TDBLCOMPLEX) {
                *status = CONF__FIELD;
                WoeRep(0, status, "Column \"%.60s\" holds neither one number nor a text a row",
                       columns[col].c_str());
                return;
            }
            std::vector<double> values(static_cast<size_t>(n));
            std::vector<char> nulls(static_cast<size_t>(n));
            fits_read_colnull(f_, TDOUBLE, col + 1, chunkStart_ + 1, 1, n, values.data(),
                              nulls.data(), &anynul, &fs);
            if (fs) {
                Fits__fail(fs, what, status);
                return;
            }
            for (LONGLONG i = 0; i < n; ++i) {
                // A null (NaN in a floating-point column, TNULL in an
                // integer one) is a value not given.
                if (nulls[i]) continue;
                // The shortest text that reads back as the same double.
                char text[40];
                std::to_chars_result r = std::to_chars(text, text + sizeof text, values[i]);
                chunk_[i][col].assign(text, r.ptr);
            }
        }
    }

    fitsfile *f_ = nullptr;
    LONGLONG rows_ = 0, row_ = 0, chunkStart_ = 0;
    std::vector<int> wanted_;
    std::vector<std::vector<std::string>> chunk_;
};

}  // namespace

std::unique_ptr<CatSource> CatOpenFits(const char *file, StatusType *status)
{
    if (*status) return nullptr;
    auto source = std::make_unique<FitsSource>();
    source->open(file, status);
    if (*status) return nullptr;
    return source;
}

CatFormat CatFormatOf(const char *file)
{
    FILE *f = CaskOpenRegularFile(file);
    if (!f) return CAT_FORMAT_CSV;
    char head[10] = "";
    size_t n = fread(head, 1, 9, f);
    fclose(f);
    return n == 9 && memcmp(head, "SIMPLE  =", 9) == 0 ? CAT_FORMAT_FITS : CAT_FORMAT_CSV;
}
