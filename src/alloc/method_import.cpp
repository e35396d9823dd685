// Imported allocations: a text table of "fibre target-name" lines (fibre
// numbers from 1, the name one word compared exactly with the targets'
// names, anything after it ignored) whose allocations are made as they
// stand.  Every fibre a valid line names is locked: later swaps, uncrossing
// and sky reassignment leave it alone.
//
// Lines are read whole; one longer than the table's 79 characters is
// refused with its number (read in pieces, its tail could pass for an
// allocation).  The run's outcome says what was imported out of how many
// lines.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "alloc/method_internal.h"
#include "cask/safe_file.h"

namespace {

enum { LINE_LEN = 79, LONG_LINE_NOTES = 20 };

struct FileCloser {
    void operator()(FILE *f) const { fclose(f); }
};

// Reads one line (without its newline) into line; false at the end of the
// file.  A line longer than LINE_LEN characters is read to its end and
// *tooLong set.
bool ReadLine(FILE *f, char (&line)[LINE_LEN + 1], bool *tooLong)
{
    size_t n = 0;
    *tooLong = false;
    int c = getc(f);
    if (c == EOF) return false;
    for (; c != EOF && c != '\n'; c = getc(f)) {
        if (n < LINE_LEN)
            line[n++] = static_cast<char>(c);
        else
            *tooLong = true;
    }
    if (n > 0 && line[n - 1] == '\r') --n;
    line[n] = '\0';
    return true;
}

// The fibre number and the target name of a line, as "%d %s" reads them:
// false when the line does not give both.  A number beyond int is kept
// out of range.
bool ParseLine(const char *line, long *fibre, std::string *name)
{
    errno = 0;
    char *end = nullptr;
    const long v = strtol(line, &end, 10);
    if (end == line) return false;
    *fibre = errno == ERANGE ? (v < 0 ? LONG_MIN : LONG_MAX) : v;
    const char *p = end;
    while (*p && isspace(static_cast<unsigned char>(*p))) ++p;
    const char *start = p;
    while (*p && !isspace(static_cast<unsigned char>(*p))) ++p;
    if (p == start) return false;
    name->assign(start, static_cast<size_t>(p - start));
    return true;
}

}  // namespace

void ConfigMethodImportAlloc(CONFIG_MethodInfoPtr info, CONFIG_ReportFunction report,
                             void *reportArg)
{
    CONFIG_METHOD_Global *g = ConfigMethod__state(info);
    const char *file = g->ImportFile;
    printf("Opening Import file <%s>\n", file);
    std::unique_ptr<FILE, FileCloser> f(CaskOpenRegularFile(file));
    if (!f) {
        ConfigMethod__errRep(info, "Error Opening Import File %s", file);
        return;
    }
    // The marks of the last import go; each fibre a valid line names gets
    // one, whether or not its allocation is then made.
    std::fill(g->Locked.begin(), g->Locked.end(), 0);

    // The first target of each name.
    std::unordered_map<std::string, int> byName;
    try {
        ConfigMethod__mayFail();
        byName.reserve(static_cast<size_t>(g->NTargets));
        for (int j = g->NTargets - 1; j >= 0; --j) {
            const char *n = info->TargetInfo[j].ObjName;
            byName[n ? n : ""] = j;
        }
    } catch (const std::bad_alloc &) {
        ConfigMethod__errRep(info, "Unable to allocate memory for the target names of the import");
        return;
    }

    char line[LINE_LEN + 1];
    bool tooLong = false;
    int lines = 0, made = 0, longLines = 0;
    std::string name;
    while (ReadLine(f.get(), line, &tooLong)) {
        ++lines;
        if (tooLong) {
            if (++longLines <= LONG_LINE_NOTES)
                ConfigMethod__info(info, "Line %d of the import file is longer than %d characters: skipped",
                                   lines, LINE_LEN);
            continue;
        }
        long fibre = 0;
        if (!ParseLine(line, &fibre, &name)) continue;
        const auto found = byName.find(name);
        if (found == byName.end()) {
            ConfigMethod__errRep(info, "Error: Target %s not found in TargetInfo structure", name.c_str());
            printf("Error: Target %s not found in TargetInfo structure\n", name.c_str());
            continue;
        }
        const int target = found->second;
        if (fibre < 1 || fibre > g->NPiv) {
            printf("Error: Pivot %ld for Target %s is out of range. (1 to %d)\n", fibre, name.c_str(),
                   g->NPiv);
            continue;
        }
        const int pivot = static_cast<int>(fibre) - 1;
        g->Locked[static_cast<size_t>(pivot)] = 1;
        const uint32_t s = ConfigMethod__slot(g, pivot, target);
        if (s == METHOD_NO_SLOT || g->paths.code[s] != METHOD_PATH_AVAILABLE) continue;
        StatusType own = 0;
        const double theta = g->paths.theta[s];
        ConfigMethodSetAlloc(info, pivot, target, theta, &own);
        if (own) continue;
        const bool cancel = ConfigMethod__report(info, report, reportArg, 'A', "Allocating fibres", pivot,
                                                 target, theta, 100.0 * made / g->NPiv);
        ++made;
        if (cancel) break;
    }
    if (longLines > LONG_LINE_NOTES)
        ConfigMethod__info(info, "%d more lines of the import file were too long and skipped",
                           longLines - LONG_LINE_NOTES);
    ConfigMethod__info(info, "Imported %d allocation%s from %d line%s of %s", made, made == 1 ? "" : "s",
                       lines, lines == 1 ? "" : "s", file);
}
