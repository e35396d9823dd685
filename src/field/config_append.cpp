// Appending new unallocated targets (added sky positions, CBS pairs) to a
// target list of the configuration structure: every look-up and check
// first, then one growth of the list for the whole batch, then plain stores.
#include <cstdio>

#include "field/config_view.h"
#include "field/field.h"

// Appends the batch to the end of the list named listName; once the length checks pass, *first is
// the old length n, so three targets added to a list of 40 take indices 40 to 42 and *first is 40.
// The counter is cleared before the status test, so it is empty on every early return.
void ConfAppendTargets(CaskIdType top, const char *listName, bool program,
                       const std::vector<ConfNewTarget> &targets, const char *counterName,
                       ConfIdHolder *listId, ConfChangeUndo *undo, ConfCounter *counter,
                       uint32_t *first, StatusType *status)
{
    *counter = ConfCounter();
    if (*status) return;
    ConfIdHolder fieldId;
    ConfFindStruct(top, listName, listId, status);
    ConfFindStruct(top, "fieldData", &fieldId, status);
    ConfListView list;
    ConfBindList(listId->get(), listName, &list, status);
    // Every item written unconditionally in the store loop below must already exist; program lists
    // also need spectrograph and wlenIndex.
    if (!*status) {
        // The optional items the new entries need.
        const bool missing = !list.priority || !list.magnitude || !list.pId || !list.comment ||
                             !list.allocated ||
                             (program && (!list.spectrograph || !list.wlenIndex));
        if (missing) {
            *status = CASK__NOITEM;
            WoeRep(0, status, "The %s list lacks an item the new entries need", listName);
        }
    }
    ConfCaskCheck("Error adding to unalloc objects structure", status);
    if (*status) return;

    // All names and comments are checked before anything changes: each must be shorter than its
    // item's width, and one failure refuses the whole batch.
    for (const ConfNewTarget &t : targets)
        if (t.name.size() >= list.name.width || t.comment.size() >= list.comment.width) {
            *status = CASK__TOOLONG;
            WoeRep(0, status, "The name \"%.*s\" is longer than %u characters",
                   static_cast<int>(t.name.size() < 200 ? t.name.size() : 200), t.name.c_str(),
                   list.name.width - 1);
            WoeRep(0, status, "Nothing was added: a shortened name could belong to another target");
            return;
        }
    const uint64_t n = list.n, total = n + targets.size();
    ConfPrepareCounter(fieldId.get(), counterName, false, undo, counter, status);
    // Both the list length and the counter must stay within FIELD_MAX_COUNT once the whole batch
    // is counted.
    if (!*status && (total > FIELD_MAX_COUNT || *counter->p + targets.size() > FIELD_MAX_COUNT)) {
        *status = CASK__TOOLONG;
        WoeRep(0, status, "The %s list would hold more than %d targets", listName,
               static_cast<int>(FIELD_MAX_COUNT));
    }
    // An empty batch makes no change and still reports the current length as *first.
    if (*status || targets.empty()) {
        *first = static_cast<uint32_t>(n);
        return;
    }
    // One growth for the whole batch, recorded in undo; the view is bound again so that it
    // addresses the grown items.
    ConfResizeList(listId->get(), static_cast<long>(n), static_cast<long>(total), undo, status);
    ConfBindList(listId->get(), listName, &list, status);
    if (*status) return;

    // Everything is in hand: from here nothing can fail.
    for (size_t k = 0; k < targets.size(); ++k) {
        const ConfNewTarget &t = targets[k];
        const size_t e = n + k;
        list.name.put(e, t.name);
        list.comment.put(e, t.comment);
        list.ra[e] = t.ra;
        list.dec[e] = t.dec;
        list.x[e] = t.x;
        list.y[e] = t.y;
        list.type[e] = t.type;
        list.priority[e] = t.priority;
        list.magnitude[e] = t.magnitude;
        list.pId[e] = t.pId;
        // New entries start unallocated, and program entries with spectrograph 0.
        list.allocated[e] = 0;
        if (program) {
            list.spectrograph[e] = 0;
            list.wlenIndex[e] = t.wlenIndex;
        }
    }
    *first = static_cast<uint32_t>(n);
}
