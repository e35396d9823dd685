// CSV target tables: records of quoted or plain cells.
//
// Every record is bounded (CAT_MAX_RECORD characters, CAT_MAX_COLUMNS
// cells); a zero byte, a quote left open at the end of the file or text
// after a closing quote is refused with the line where it happens.
#include "catalogue_internal.h"

#include <cstring>

namespace {

class CsvSource : public CatSource {
public:
    explicit CsvSource(FILE *f) : f_(f) {}

    // Reads the header row.
    void start(StatusType *status)
    {
        if (*status) return;
        // A UTF-8 byte-order mark is not part of the first name.
        int c0 = getc(f_);
        if (c0 == 0xEF) {
            int c1 = getc(f_), c2 = getc(f_);
            if (c1 != 0xBB || c2 != 0xBF) {
                *status = CONF__FIELD;
                WoeRep(0, status, "Line 1 starts with a damaged byte-order mark");
                return;
            }
        } else if (c0 != EOF) {
            ungetc(c0, f_);
        }
        std::vector<std::string> header;
        if (!record(&header, true, status)) {
            if (!*status) {
                *status = CONF__FIELD;
                WoeRep(0, status, "The table is empty: no header row of column names");
            }
            return;
        }
        columns = std::move(header);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i].empty()) {
                *status = CONF__FIELD;
                WoeRep(0, status, "Column %d of the header row (line %d) has no name",
                       static_cast<int>(i + 1), recordLine_);
                return;
            }
        }
    }

    bool next(std::vector<std::string> *cells, std::string *where, StatusType *status) override
    {
        if (*status) return false;
        if (!record(cells, false, status)) return false;
        ++row_;
        *where = "row " + std::to_string(row_) + " (line " + std::to_string(recordLine_) + ")";
        if (cells->size() != columns.size()) {
            *status = CONF__FIELD;
            WoeRep(0, status, "%s has %d values for the %d columns of the header", where->c_str(),
                   static_cast<int>(cells->size()), static_cast<int>(columns.size()));
            return false;
        }
        return true;
    }

private:
    // The next record that is not blank (nor, before the header row, a
    // comment); false at the end.  Among the rows a '#' begins a name.
    bool record(std::vector<std::string> *cells, bool header, StatusType *status)
    {
        for (;;) {
            bool quotedAny = false;
            if (!raw(cells, header, &quotedAny, status)) return false;
            if (!quotedAny && cells->size() == 1 && (*cells)[0].empty()) continue;  // blank line
            if (header && !quotedAny && !(*cells)[0].empty() && (*cells)[0][0] == '#') continue;
            return true;
        }
    }

    int get()
    {
        int c = getc(f_);
        if (c == '\n') ++line_;
        return c;
    }

    bool fail(StatusType *status, const char *text)
    {
        *status = CONF__FIELD;
        WoeRep(0, status, "Line %d: %s", line_, text);
        return false;
    }

    // One record as it stands; false at the end of the file (or failure).
    bool raw(std::vector<std::string> *cells, bool header, bool *quotedAny, StatusType *status)
    {
        cells->clear();
        recordLine_ = line_;
        int c = get();
        if (c == EOF) return false;
        size_t length = 0;
        std::string cell;
        bool quoted = false;  // the current cell was quoted
        for (;;) {
            if (c == 0) return fail(status, "a zero byte: this is not a text table");
            if (++length > CAT_MAX_RECORD) {
                WoeRep(0, status, "A record longer than %d characters", CAT_MAX_RECORD);
                return fail(status, "the record is too long");
            }
            if (c == '"' && !quoted && cell.find_first_not_of(" \t") == std::string::npos) {
                // A quoted cell: up to the closing quote, "" for a quote.
                const int opened = line_;
                cell.clear();
                quoted = *quotedAny = true;
                for (;;) {
                    c = get();
                    if (c == EOF) {
                        *status = CONF__FIELD;
                        WoeRep(0, status, "A quote opened on line %d is not closed", opened);
                        return false;
                    }
                    if (c == 0) return fail(status, "a zero byte: this is not a text table");
                    if (++length > CAT_MAX_RECORD) return fail(status, "the record is too long");
                    if (c == '"') {
                        int d = get();
                        if (d != '"') {
                            c = d;
                            break;
                        }
                    }
                    cell.push_back(static_cast<char>(c));
                }
                while (c == ' ' || c == '\t') c = get();
                if (c != EOF && c != '\n' && c != '\r' && c != delimiter_)
                    return fail(status, "text after a closing quote");
                continue;
            }
            if (c == EOF || c == '\n' || c == '\r' || c == delimiter_) {
                if (header && cells->empty() && c != delimiter_ && !quoted &&
                    cell.find(',') == std::string::npos && cell.find('\t') != std::string::npos) {
                    // A header row with tabs and no comma: a tab-separated table.
                    delimiter_ = '\t';
                    splitHeader(cell, cells);
                    cell.clear();
                } else {
                    if (cells->size() >= CAT_MAX_COLUMNS)
                        return fail(status, "more than 999 columns");
                    cells->push_back(quoted ? cell : trim(cell));
                    cell.clear();
                    quoted = false;
                }
                if (c == delimiter_) {
                    c = get();
                    continue;
                }
                if (c == '\r') {
                    int d = getc(f_);
                    if (d != '\n' && d != EOF) ungetc(d, f_);
                    if (d == '\n') ++line_;
                }
                return true;
            }
            if (quoted) return fail(status, "text after a closing quote");
            cell.push_back(static_cast<char>(c));
            c = get();
        }
    }

    static std::string trim(const std::string &s)
    {
        size_t a = s.find_first_not_of(" \t");
        if (a == std::string::npos) return std::string();
        size_t b = s.find_last_not_of(" \t");
        return s.substr(a, b - a + 1);
    }

    void splitHeader(const std::string &text, std::vector<std::string> *cells)
    {
        size_t start = 0;
        for (;;) {
            size_t tab = text.find('\t', start);
            cells->push_back(trim(text.substr(start, tab == std::string::npos ? tab : tab - start)));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
    }

    FILE *f_;
    int line_ = 1;        // line of the next character
    int recordLine_ = 1;  // line where the last record began
    int row_ = 0;
    char delimiter_ = ',';
};

}  // namespace

std::unique_ptr<CatSource> CatOpenCsv(FILE *stream, StatusType *status)
{
    if (*status) return nullptr;
    auto source = std::make_unique<CsvSource>(stream);
    source->start(status);
    if (*status) return nullptr;
    return source;
}
