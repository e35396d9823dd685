// Writes the targets of a field file as a target table, for the tests of
// the catalogue import and for users who want to start from one:
//
//   make_catalogue FIELD.fld OUT.csv     CSV: name, ra, dec, type, priority,
//                                        magnitude, pid, comment
//   make_catalogue FIELD.fld OUT.fits    the same as a FITS binary table,
//                                        the header in keywords (OBJECT,
//                                        DATE-OBS, EQUINOX, RA_CENT, DEC_CENT)
//
// Positions are copied as sexagesimal text (RA h:m:s, Dec d:m:s), so the
// table gives exactly the field file's positions; "*" (not given) becomes
// an empty cell (CSV) or a null (FITS).  The field file is split into
// words as the format lays it out; it is not checked.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <fitsio.h>

namespace {

// One target with every field kept as text; ra and dec are the six position words joined with
// colons, and priority, magnitude and pid are empty where the file gave "*".
struct Row {
    std::string name, ra, dec, type, priority, magnitude, pid, comment;
};

// Quotes a cell only when it holds a comma, quote, CR or LF, doubling inner quotes: a"b,c becomes
// "a""b,c".
std::string Csv(const std::string &s)
{
    if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string Given(const std::string &s) { return s == "*" ? std::string() : s; }

// Returns 1 so main can return it as the exit status.
int Fail(const std::string &what)
{
    std::cerr << "make_catalogue: " << what << "\n";
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) return Fail("usage: make_catalogue FIELD.fld OUT.csv|OUT.fits");
    std::ifstream in(argv[1]);
    if (!in) return Fail(std::string("cannot read ") + argv[1]);
    std::string label, date, equinox = "2000.0", raCentre, decCentre;
    std::vector<Row> rows;
    std::string line;
    // Header keywords are recognised only until the first other line; after that a line starting
    // LABEL or CENTRE is read as a target.
    bool header = true;
    while (std::getline(in, line)) {
        // Blank lines and lines beginning with "*" or "#" are comments.
        if (line.empty() || line[0] == '*' || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key.empty()) continue;
        if (header && key == "LABEL") {
            // The label is the rest of the line after the keyword, leading spaces removed, so it
            // may hold several words.
            label = line.substr(line.find(key) + key.size());
            label.erase(0, label.find_first_not_of(' '));
        } else if (header && key == "UTDATE") {
            // The day is read as an integer, so "2027 3 21.5" gives "2027-03-21".
            int y, m, d;
            words >> y >> m >> d;
            char text[16];
            snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
            date = text;
        } else if (header && key == "EQUINOX") {
            words >> equinox;
        } else if (header && key == "CENTRE") {
            // "10 30 00.000 -30 00 00.00" becomes "10:30:00.000" and "-30:00:00.00", the sign
            // staying in the degrees word.
            std::string f[6];
            for (std::string &w : f) words >> w;
            raCentre = f[0] + ":" + f[1] + ":" + f[2];
            decCentre = f[3] + ":" + f[4] + ":" + f[5];
        } else {
            header = false;
            // After the name come ten words: six of position, then type, priority, magnitude and
            // pid; an empty f[9] means fewer than eleven words, and whatever follows is the
            // comment.
            std::string f[10];
            for (std::string &w : f) words >> w;
            if (f[9].empty()) return Fail("a target line of fewer than eleven fields: " + line);
            std::string comment;
            std::getline(words, comment);
            comment.erase(0, comment.find_first_not_of(' '));
            rows.push_back({key, f[0] + ":" + f[1] + ":" + f[2], f[3] + ":" + f[4] + ":" + f[5],
                            f[6], Given(f[7]), Given(f[8]), Given(f[9]), comment});
        }
    }

    const std::string out = argv[2];
    // A name ending ".csv" (with at least one character before it) selects CSV; any other name is
    // written as FITS.
    if (out.size() > 4 && out.compare(out.size() - 4, 4, ".csv") == 0) {
        std::ofstream csv(out, std::ios::binary);
        csv << "name,ra,dec,type,priority,magnitude,pid,comment\n";
        for (const Row &r : rows)
            csv << Csv(r.name) << ',' << r.ra << ',' << r.dec << ',' << Csv(r.type) << ','
                << r.priority << ',' << r.magnitude << ',' << r.pid << ',' << Csv(r.comment) << "\n";
        return csv.good() ? 0 : Fail("cannot write " + out);
    }

    // fits_create_diskfile will not overwrite an existing file, so any old one is deleted first.
    remove(out.c_str());
    fitsfile *f = nullptr;
    // CFITSIO status: each call does nothing once st is nonzero, so one check after closing covers
    // the whole sequence, and the row loop stops at the first error.
    int st = 0;
    const char *ttype[] = {"NAME", "RA", "DEC", "TYPE", "PRIORITY", "MAGNITUDE", "PID", "COMMENT"};
    const char *tform[] = {"24A", "16A", "16A", "8A", "1I", "1D", "1I", "80A"};
    const char *tunit[] = {"", "hourangle", "deg", "", "", "mag", "", ""};
    fits_create_diskfile(&f, out.c_str(), &st);
    const LONGLONG n = static_cast<LONGLONG>(rows.size());
    fits_create_tbl(f, BINARY_TBL, n, 8, const_cast<char **>(ttype), const_cast<char **>(tform),
                    const_cast<char **>(tunit), "TARGETS", &st);
    fits_update_key_str(f, "OBJECT", const_cast<char *>(label.c_str()), "field label", &st);
    fits_update_key_str(f, "DATE-OBS", const_cast<char *>(date.c_str()), "UT date", &st);
    // Skips a leading letter such as the J of "J2000" or the B of "B1950", giving 2000 or 1950.
    double eq = atof(equinox.c_str() + (isdigit(static_cast<unsigned char>(equinox[0])) ? 0 : 1));
    fits_update_key_dbl(f, "EQUINOX", eq, -1, "equinox of the positions", &st);
    fits_update_key_str(f, "RA_CENT", const_cast<char *>(raCentre.c_str()), "field centre", &st);
    fits_update_key_str(f, "DEC_CENT", const_cast<char *>(decCentre.c_str()), "field centre", &st);
    // -32768 marks a missing priority or pid in the 16-bit columns 5 and 7; the TNULL keywords
    // record it in the header and fits_set_btblnull makes CFITSIO use it, while a missing
    // magnitude is written as NaN.
    int nullShort = -32768;
    fits_update_key(f, TINT, "TNULL5", &nullShort, "", &st);
    fits_update_key(f, TINT, "TNULL7", &nullShort, "", &st);
    fits_set_btblnull(f, 5, -32768, &st);
    fits_set_btblnull(f, 7, -32768, &st);
    // FITS rows and elements count from 1, hence i + 1.
    for (LONGLONG i = 0; i < n && !st; ++i) {
        const Row &r = rows[static_cast<size_t>(i)];
        char *cells[5] = {const_cast<char *>(r.name.c_str()), const_cast<char *>(r.ra.c_str()),
                          const_cast<char *>(r.dec.c_str()), const_cast<char *>(r.type.c_str()),
                          const_cast<char *>(r.comment.c_str())};
        // Column numbers of the five text cells, COMMENT being column 8.
        const int textCols[5] = {1, 2, 3, 4, 8};
        for (int c = 0; c < 5; ++c) fits_write_col_str(f, textCols[c], i + 1, 1, 1, &cells[c], &st);
        // atoi's result is narrowed to short; an empty field gets the null value.
        short prio = r.priority.empty() ? -32768 : static_cast<short>(atoi(r.priority.c_str()));
        short pid = r.pid.empty() ? -32768 : static_cast<short>(atoi(r.pid.c_str()));
        double mag = r.magnitude.empty() ? NAN : strtod(r.magnitude.c_str(), nullptr);
        fits_write_col(f, TSHORT, 5, i + 1, 1, 1, &prio, &st);
        fits_write_col(f, TDOUBLE, 6, i + 1, 1, 1, &mag, &st);
        fits_write_col(f, TSHORT, 7, i + 1, 1, 1, &pid, &st);
    }
    fits_close_file(f, &st);
    if (st) {
        // fits_get_errstatus turns the final status into a short text for the message.
        char reason[FLEN_STATUS];
        fits_get_errstatus(st, reason);
        return Fail("cannot write " + out + ": " + reason);
    }
    return 0;
}
