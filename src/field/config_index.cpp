// The cross-references between the pivots and the target lists: objects'
// index and the targets' allocated flags (ConfAddIndex).
//
// The whole structure is checked before anything is made: a structure found
// inconsistent (or with duplicate names) is left exactly as it was, so that
// it can be mended and tried again.
#include "field.h"

#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "config_view.h"
#include "gantry/gantry.h"

namespace {

// Name table values: j >= 0 program or sky target j of unallocObject,
// -(j + 1) guide target j of unallocGuide, or taken by a pivot.
constexpr int CONF_TAKEN = INT_MIN;

// Built by Conf__check, and applied by ConfAddIndex only after every check has passed, so a failed
// check changes nothing.
struct Conf__plan {
    std::vector<long> appendGuide, appendOther;  // pivots whose target is not listed
    // The target uses the table's encoding: a guide target j is stored as -(j + 1).
    std::vector<std::pair<long, long>> links;     // (pivot, target) found in a list
};

// Copies the view so that it can be printed as a zero-terminated string.
std::string Conf__str(std::string_view v) { return std::string(v); }

// Fills the table with every target name; false after reporting the
// duplicates.
bool Conf__names(const ConfListView &others, const ConfListView &guides,
                 std::unordered_map<std::string_view, int> &table, StatusType *status)
{
    bool unique = true;
    // Program targets take j and guide targets -(j + 1): guide 0 is -1 and guide 4 is -5. A name
    // in both lists counts as a duplicate, because the guide insert fails.
    table.reserve(static_cast<size_t>(others.n) + guides.n);
    // Reporting goes on after a duplicate, so every duplicate name is reported at once.
    for (uint32_t j = 0; j < others.n; ++j)
        if (!table.emplace(others.name.at(j), static_cast<int>(j)).second) {
            WoeRep(0, status, "Unallocated Program Object %s is not unique.",
                   Conf__str(others.name.at(j)).c_str());
            unique = false;
        }
    for (uint32_t j = 0; j < guides.n; ++j)
        if (!table.emplace(guides.name.at(j), -static_cast<int>(j) - 1).second) {
            WoeRep(0, status, "Unallocated Guide Object %s is not unique.",
                   Conf__str(guides.name.at(j)).c_str());
            unique = false;
        }
    return unique;
}

// Checks every allocated pivot against the lists; writes each
// inconsistency on standard error and returns false when there was one.
bool Conf__check(GantryType inst, char unallocated, const ConfListView &objects,
                 const ConfListView &others, const ConfListView &guides,
                 std::unordered_map<std::string_view, int> &table, Conf__plan *plan)
{
    bool consistent = true;
    // Every allocated pivot is checked even after a failure, so that all inconsistencies are
    // written out together.
    for (uint32_t p = 0; p < objects.n; ++p) {
        if (objects.type[p] == unallocated) continue;
        const std::string_view name = objects.name.at(p);
        const std::string nameText = Conf__str(name);
        const int pivot = static_cast<int>(p) + 1;
        const bool guidePivot = GantryIsTargetGuide(inst, objects.type[p]) != 0;
        auto found = table.find(name);
        // A pivot whose name is in neither list is planned for the list matching the pivot's kind.
        // The name is marked taken, so a second pivot with that name counts as a duplicate.
        if (found == table.end()) {
            (guidePivot ? plan->appendGuide : plan->appendOther).push_back(p);
            table.emplace(name, CONF_TAKEN);
            continue;
        }
        // The name was already claimed by an earlier pivot.
        if (found->second == CONF_TAKEN) {
            fprintf(stderr, "Multiple definition of object of name %s in \"objects\" structure\n",
                    nameText.c_str());
            consistent = false;
            continue;
        }
        const bool guideTarget = found->second < 0;
        // Decodes the table value: -5 is guide target 4.
        const long j = guideTarget ? -static_cast<long>(found->second) - 1 : found->second;
        const ConfListView &list = guideTarget ? guides : others;
        const char *listName = guideTarget ? "unallocGuide" : "unallocObject";
        const int target = static_cast<int>(j) + 1;
        bool ok = true;
        // A guide pivot must match a guide target, and a program or sky pivot a target in
        // unallocObject.
        if (guideTarget != guidePivot) {
            fprintf(stderr,
                    "Object %d, name %s, name corresponds to %s object %d, but the allocation "
                    "does not\n",
                    pivot, nameText.c_str(), guideTarget ? "guide" : "program", target);
            ok = false;
        }
        // RA and DEC must be exactly equal, with no tolerance.
        if (list.ra[j] != objects.ra[p]) {
            fprintf(stderr, "Object %d - %s, %s %d.  RA not the same\n", pivot, nameText.c_str(),
                    listName, target);
            ok = false;
        }
        if (list.dec[j] != objects.dec[p]) {
            fprintf(stderr, "Object %d - %s, %s %d.  DEC not the same\n", pivot, nameText.c_str(),
                    listName, target);
            ok = false;
        }
        // The target's allocated flag must exist and be exactly 1.
        if (!list.allocated || list.allocated[j] != 1) {
            fprintf(stderr, "Object %d - %s, %s %d.  allocated flag not set\n", pivot,
                    nameText.c_str(), listName, target);
            ok = false;
        }
        // The name is marked taken even when a check failed, so a later pivot with the same name
        // is still reported.
        found->second = CONF_TAKEN;
        if (ok)
            plan->links.emplace_back(p, guideTarget ? -(j + 1) : j);
        else
            consistent = false;
    }
    return consistent;
}

}  // namespace

// Adds objects' index item and the lists' allocated flags, linking each allocated pivot to its
// target. Targets that are not yet listed are appended. A structure that already has an index is
// left untouched.
void ConfAddIndex(CaskIdType top, GantryType inst, StatusType *status)
{
    if (*status) return;
    ConfIdHolder objectsId, guideId, otherId;
    ConfFindStruct(top, "objects", &objectsId, status);
    ConfFindStruct(top, "unallocGuide", &guideId, status);
    ConfFindStruct(top, "unallocObject", &otherId, status);
    if (*status || ConfHasItem(objectsId.get(), "index")) return;

    ConfListView objects, guides, others;
    ConfBindList(objectsId.get(), "objects", &objects, status);
    ConfBindList(guideId.get(), "unallocGuide", &guides, status);
    ConfBindList(otherId.get(), "unallocObject", &others, status);
    if (*status) return;

    // The table holds views into the bound lists' names, so its scope ends before the lists are
    // resized and bound again.
    Conf__plan plan;
    {
        std::unordered_map<std::string_view, int> table;
        if (!Conf__names(others, guides, table, status)) {
            WoeRep(0, status, "Zevoriviv cannot handle duplicate object names.");
            WoeRep(0, status, "Please remove them and try again.");
            *status = CONF__DUPLICATES;
            return;
        }
        if (!Conf__check(inst, GantryUnallocatedType(inst), objects, others, guides, table,
                         &plan)) {
            fprintf(stderr, "Zevoriviv's data structures are corrupt\n");
            *status = CONF__CORRUPT;
            WoeRep(0, status, "The allocations in \"objects\" do not agree with the target lists");
            return;
        }
    }

    // The cross-references are 16-bit.
    if (others.n + plan.appendOther.size() > FIELD_MAX_COUNT ||
        guides.n + plan.appendGuide.size() > FIELD_MAX_COUNT) {
        *status = CONF__CORRUPT;
        // Pivots that are not listed lengthen the lists, and the 16-bit index must still reach
        // every entry.
        WoeRep(0, status, "A target list is too long for the cross-references (at most %d)",
               static_cast<int>(FIELD_MAX_COUNT));
        return;
    }

    // Consistent: make the items and the room for the unlisted targets,
    // taking them back if any of it fails.
    ConfChangeUndo undo;
    // The items ConfMakeIndexItems creates are recorded, so that the undo can delete them again if
    // a later step fails.
    undo.noteCreated(objectsId.get(), "index");
    if (!guides.allocated) undo.noteCreated(guideId.get(), "allocated");
    if (!others.allocated) undo.noteCreated(otherId.get(), "allocated");
    ConfMakeIndexItems(top, status);
    const long oldGuides = guides.n, oldOthers = others.n;
    if (!plan.appendGuide.empty())
        ConfResizeList(guideId.get(), oldGuides,
                       oldGuides + static_cast<long>(plan.appendGuide.size()), &undo, status);
    if (!plan.appendOther.empty())
        ConfResizeList(otherId.get(), oldOthers,
                       oldOthers + static_cast<long>(plan.appendOther.size()), &undo, status);
    // All three views are bound again, since the items and the sizes have changed.
    ConfBindList(objectsId.get(), "objects", &objects, status);
    ConfBindList(guideId.get(), "unallocGuide", &guides, status);
    ConfBindList(otherId.get(), "unallocObject", &others, status);
    if (!*status && (!objects.index || !guides.allocated || !others.allocated)) {
        *status = CASK__NOITEM;
        WoeRep(0, status, "Error making the cross-reference items");
    }
    if (*status) return;

    // The index holds the position within the list, so a guide link of -5 becomes 4; the pivot's
    // type tells which list it refers to.
    for (const auto &link : plan.links) {
        const long p = link.first, t = link.second;
        objects.index[p] = static_cast<int16_t>(t < 0 ? -(t + 1) : t);
    }
    // Each unlisted pivot is copied to the next free slot of its list, flagged allocated, and
    // indexed to that slot.
    auto append = [&](const std::vector<long> &pivots, const ConfListView &list, long next) {
        for (long p : pivots) {
            ConfCopyTarget(objects, static_cast<size_t>(p), list, static_cast<size_t>(next));
            list.allocated[next] = 1;
            objects.index[p] = static_cast<int16_t>(next++);
        }
    };
    append(plan.appendGuide, guides, oldGuides);
    append(plan.appendOther, others, oldOthers);
    // Everything is in place, so the creations and growth are kept.
    undo.commit();
}
