// The dense reference of the sky reassignment (every pivot of the sky range
// scanned over every target, every sky target's contenders counted over
// every pivot) and of imported allocation tables (every name looked up
// over every target), written to be read beside the method's definition.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_oracle_internal.h"
#include "alloc/method_numeric.h"

namespace alloc_oracle {
namespace detail {

// Each round picks one fibre of fibreType among pivots MinSky to MaxSky, releases the non-sky
// target it holds, if any, and, when the field has a sky target, puts it on the sky target that
// the fewest pivots of that range can reach. It returns the number of rounds that counted, and the
// reported percent is that count over rounds. total is read only when no sky target exists: the
// rounds then stop once at least total fibres of the range are free.
int ReassignToSky(CONFIG_MethodInfo *info, int fibreType, int total, int rounds,
                  CONFIG_ReportFunction report, void *arg)
{
    // "By hardest target" while it runs, so that the matrix follows the
    // moves; the user's selection afterwards.
    const int selection = R.S;
    // With R.S at 2, SetAlloc takes the branch that closes the row and column, and Dealloc (which
    // skips only for 4) re-opens paths, so every release and allocation below is reflected in R.
    R.S = 2;
    const char *typeText = info->FibreText(info, fibreType);
    char text[120];
    // A null type text leaves an empty name in the report text.
    snprintf(text, sizeof text, "Re-assigning %s fibres for sky", typeText ? typeText : "");

    // Whether any sky target exists decides both which pivots qualify and what a round does.
    bool skyExists = false;
    for (int j = 0; j < R.ntargets; ++j)
        if (info->TargetIsSky(info, info->TargetInfo[j].Type)) skyExists = true;
    const Params &P = Parameters();
    // The parameters are 1-based: MinSky 1 and MaxSky 10 give pivots 0 to 9, and ends outside the
    // plate are skipped at the loop's first test.
    const int low = P.MinSky - 1, high = P.MaxSky - 1;

    // allocated is true when any path of the pivot is ALLOCATED, target is the non-sky, non-guide
    // target it holds (-1 for none), and nSkies counts its AVAILABLE paths to sky targets.
    struct Candidate {
        bool allocated;
        int priority, nSkies, pivot, target;
    };
    int made = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<Candidate> c;
        // Free counts the eligible pivots of the range that hold no target.
        int free = 0;
        for (int p = low; p <= high; ++p) {
            if (p < 0 || p >= R.npiv) continue;
            const CONFIG_PivotInfo &piv = info->PivotInfo[p];
            // Pivots of another type, pivots whose allocation may not change and locked pivots,
            // such as those named by an import, are never moved.
            if (!info->FibreTypeMatch(info, piv.FibreType, fibreType) || !piv.AllowAllocChange ||
                R.locked[static_cast<size_t>(p)])
                continue;
            Candidate e{false, 0, 0, p, -1};
            bool excluded = false;
            for (int j = 0; j < R.ntargets && !excluded; ++j) {
                const char type = info->TargetInfo[j].Type;
                if (R.at(p, j).code == ALLOCATED) {
                    e.allocated = true;
                    if (info->TargetIsSky(info, type) || info->TargetIsGuide(info, type)) {
                        // A pivot already on a sky or guide target is left where it is and is
                        // neither a candidate nor counted as free.
                        excluded = true;
                    } else {
                        e.target = j;
                        e.priority = info->TargetInfo[j].Priority;
                    }
                } else if (R.at(p, j).code == AVAILABLE && info->TargetIsSky(info, type)) {
                    ++e.nSkies;
                }
            }
            if (excluded) continue;
            if (!e.allocated) ++free;
            // With sky targets a candidate must reach a sky and be either free or on a target it
            // can give up. Without them only a pivot holding a target qualifies, since a release
            // is the only move.
            if (skyExists ? (e.target >= 0 || !e.allocated) && e.nSkies > 0 : e.target >= 0)
                c.push_back(e);
        }
        // Without sky targets the rounds stop once enough fibres are free: total 5 with 5 free
        // ends here.
        if (c.empty() || (!skyExists && free >= total)) break;

        // Each rung keeps, in order, the entries that meet it.
        auto keep = [&c](auto test) {
            std::vector<Candidate> kept;
            for (const Candidate &e : c)
                if (test(e)) kept.push_back(e);
            c = kept;
        };
        bool anyFree = false;
        for (const Candidate &e : c) anyFree = anyFree || !e.allocated;
        // Free pivots come first, since taking one needs no release.
        if (anyFree) keep([](const Candidate &e) { return !e.allocated; });
        bool equal = true;
        int lowest = c[0].priority;
        for (const Candidate &e : c) {
            equal = equal && e.priority == c[0].priority;
            lowest = std::min(lowest, e.priority);
        }
        // Among several priorities the lowest Priority value wins, and free entries all carry
        // priority 0.
        if (!equal) keep([lowest](const Candidate &e) { return e.priority == lowest; });
        equal = true;
        int most = c[0].nSkies;
        for (const Candidate &e : c) {
            equal = equal && e.nSkies == c[0].nSkies;
            most = std::max(most, e.nSkies);
        }
        // Then the pivots with the most reachable sky targets remain.
        if (!equal) keep([most](const Candidate &e) { return e.nSkies == most; });
        std::vector<int> order(c.size());
        for (size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
        // The shuffled indices decide which remaining tie is taken.
        ConfigMethodRandomSort(order.data(), static_cast<int>(order.size()));
        const Candidate chosen = c[static_cast<size_t>(order[0])];
        const int chosenPivot = chosen.pivot;

        bool cancel = false;
        // The angle is read before Dealloc so the 'D' report shows the angle the fibre had.
        if (chosen.target >= 0) {
            const double theta = info->AllocInfo[chosenPivot].Theta;
            // Dealloc's status goes to a local, so it never ends the rounds.
            StatusType own = 0;
            Dealloc(info, chosenPivot, chosen.target, nullptr, nullptr, &own);
            // Percent is rounds done so far: with made 3 and rounds 10 the report shows 30.
            if (AllocReport(info, report, arg, 'D', text, chosenPivot, chosen.target, theta,
                            100.0 * made / rounds))
                cancel = true;
        }
        if (skyExists) {
            // Among the sky targets the chosen pivot can reach, this keeps the one with the fewest
            // AVAILABLE paths from changeable pivots of the range. With counts 3 and 1 the second
            // is taken, and the strict comparison keeps the first of equals.
            int sky = -1, fewest = 0;
            for (int j = 0; j < R.ntargets; ++j) {
                if (!info->TargetIsSky(info, info->TargetInfo[j].Type) || R.at(chosenPivot, j).code != AVAILABLE)
                    continue;
                int n = 0;
                for (int i = low; i <= high; ++i)
                    if (i >= 0 && i < R.npiv && info->PivotInfo[i].AllowAllocChange &&
                        R.at(i, j).code == AVAILABLE)
                        ++n;
                if (sky < 0 || n < fewest) {
                    sky = j;
                    fewest = n;
                }
            }
            if (sky >= 0) {
                const double theta = R.at(chosenPivot, sky).theta;
                StatusType own = 0;
                // A refused allocation leaves made unchanged and sends no report. NewAlloc then
                // closes every path the new fibre collides with.
                SetAlloc(info, chosenPivot, sky, theta, &own);
                if (!own) {
                    NewAlloc(info, chosenPivot, sky, theta);
                    ++made;
                    if (AllocReport(info, report, arg, 'A', text, chosenPivot, sky, theta, 100.0 * made / rounds))
                        cancel = true;
                }
            }
        } else {
            // Without sky targets the release alone counts as the round's move.
            ++made;
        }
        // A cancel takes effect only after both reports of the round have been sent.
        if (cancel) break;
    }
    // Every exit of the loop passes here, so the user's selection is always restored.
    R.S = selection;
    return made;
}

}  // namespace detail
}  // namespace alloc_oracle

namespace alloc_oracle {
namespace detail {

// Each line holds a 1-based fibre number and a target name. The named pivot is locked and, if its
// path to that target is AVAILABLE, allocated and reported. Failures are told through the error
// routine or stdout and the line is skipped.
void ImportAlloc(CONFIG_MethodInfo *info, const char *file, CONFIG_ReportFunction report, void *arg)
{
    printf("Opening Import file <%s>\n", file);
    FILE *f = fopen(file, "r");
    if (!f) {
        char text[400];
        snprintf(text, sizeof text, "Error Opening Import File %s", file);
        info->ErrRepRoutine(info->InfoArgument, text);
        return;
    }
    // Locks are cleared first, so only the pivots named in this file end up locked.
    std::fill(R.locked.begin(), R.locked.end(), 0);
    int lines = 0, made = 0, longLines = 0;
    std::string line;
    // Characters are read up to each '\n', so a last line without a newline is still handled, and
    // an empty file gives zero lines.
    for (int c = fgetc(f); c != EOF; c = fgetc(f)) {
        line.clear();
        for (; c != EOF && c != '\n'; c = fgetc(f)) line += static_cast<char>(c);
        ++lines;
        // A carriage return is removed first, so a CRLF file is measured and parsed like an LF
        // one.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Only the first 20 over-long lines are told one by one; the rest are counted and summed
        // up after the loop.
        if (line.size() > 79) {
            ++longLines;
            if (longLines <= 20) {
                char text[120];
                snprintf(text, sizeof text,
                         "Line %d of the import file is longer than 79 characters: skipped", lines);
                info->InfoRoutine(info->InfoArgument, text);
            }
            continue;
        }
        int fibre = 0;
        char name[80] = "";
        // A line lacking a number followed by a name is skipped silently but still counts in
        // lines.
        if (sscanf(line.c_str(), "%d %79s", &fibre, name) != 2) continue;
        int target = -1;
        // The first target whose name matches is used, and targets without a name are passed over.
        for (int j = 0; j < R.ntargets && target < 0; ++j)
            if (info->TargetInfo[j].ObjName && strcmp(info->TargetInfo[j].ObjName, name) == 0) target = j;
        if (target < 0) {
            char text[200];
            snprintf(text, sizeof text, "Error: Target %s not found in TargetInfo structure", name);
            info->ErrRepRoutine(info->InfoArgument, text);
            printf("%s\n", text);
            continue;
        }
        if (fibre < 1 || fibre > R.npiv) {
            printf("Error: Pivot %d for Target %s is out of range. (1 to %d)\n", fibre, name, R.npiv);
            continue;
        }
        const int pivot = fibre - 1;
        // The lock is set before the path is tested, so a pivot named on an unavailable path stays
        // locked though unallocated.
        R.locked[static_cast<size_t>(pivot)] = 1;
        if (R.at(pivot, target).code != AVAILABLE) continue;
        StatusType own = 0;
        const double theta = R.at(pivot, target).theta;
        SetAlloc(info, pivot, target, theta, &own);
        // A refused allocation is skipped without a report.
        if (own) continue;
        // The percent uses made before it is raised: the first import reports 0.
        const bool cancel =
            AllocReport(info, report, arg, 'A', "Allocating fibres", pivot, target, theta, 100.0 * made / R.npiv);
        ++made;
        if (cancel) break;
    }
    fclose(f);
    char text[400];
    if (longLines > 20) {
        snprintf(text, sizeof text, "%d more lines of the import file were too long and skipped",
                 longLines - 20);
        info->InfoRoutine(info->InfoArgument, text);
    }
    // The summary uses the plural "s" for any count but 1, zero included.
    snprintf(text, sizeof text, "Imported %d allocation%s from %d line%s of %s", made,
             made == 1 ? "" : "s", lines, lines == 1 ? "" : "s", file);
    info->InfoRoutine(info->InfoArgument, text);
}

}  // namespace detail
}  // namespace alloc_oracle
