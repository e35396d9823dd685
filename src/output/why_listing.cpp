// The listing of why targets are free and fibres idle: plain text, a header
// of counts per reason, then one tab-separated line per entry.
#include <string>
#include <utility>
#include <vector>

#include "output/output.h"

namespace {

// A column: tabs and line breaks (which would split columns or lines)
// become blanks.
std::string Column(const std::string &text)
{
    std::string s = text;
    for (char &c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

// Counts per keyword in order of first appearance.
using Counts = std::vector<std::pair<std::string, long>>;

void Count(Counts *counts, const std::string &keyword)
{
    for (auto &c : *counts)
        if (c.first == keyword) {
            ++c.second;
            return;
        }
    counts->emplace_back(keyword, 1);
}

}  // namespace

void ConfWriteWhyListing(FILE *out, const char *title, const std::vector<ConfWhyEntry> &entries,
                         StatusType *status)
{
    if (*status) return;
    Counts targets, fibres;
    long nTargets = 0, nFibres = 0;
    for (const ConfWhyEntry &e : entries) {
        Count(e.fibre ? &fibres : &targets, Column(e.keyword));
        ++(e.fibre ? nFibres : nTargets);
    }
    fprintf(out, "# %s\n", Column(title ? title : "").c_str());
    fprintf(out, "# targets %ld\n", nTargets);
    for (const auto &c : targets) fprintf(out, "# targets %s %ld\n", c.first.c_str(), c.second);
    fprintf(out, "# fibres %ld\n", nFibres);
    for (const auto &c : fibres) fprintf(out, "# fibres %s %ld\n", c.first.c_str(), c.second);
    for (const ConfWhyEntry &e : entries) {
        if (e.fibre)
            fprintf(out, "fibre\t%ld\t%s\t%s\n", e.number, Column(e.keyword).c_str(),
                    Column(e.text).c_str());
        else
            fprintf(out, "target\t%s\t%s\t%ld\t%d\t%s\t%s\n", Column(e.name).c_str(),
                    Column(e.list).c_str(), e.number, e.priority, Column(e.keyword).c_str(),
                    Column(e.text).c_str());
    }
    if (ferror(out)) {
        *status = CONF__MALLOC;
        WoeRep(0, status, "The listing could not be written");
    }
}
