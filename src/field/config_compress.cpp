// Moving targets between the pivots and the target lists: compressing the
// lists for saving (ConfRemoveAlloc) and giving the allocated targets back
// to them (ConfAllocToUnalloc).
//
// Every look-up and every growth is made before the first store, so a
// failure leaves the structure as it was; what follows (stores, shrinking,
// deleting) does not allocate.
#include "field.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config_view.h"
#include "gantry/gantry.h"

namespace {

// The data of one array item: address, bytes per element (a whole row of
// a two-dimensional item), elements.
struct Conf__item {
    char *data;
    // elem is the bytes of one element and count the last dimension; a [80, n] character item
    // gives elem 80 and count n.
    uint64_t elem, count;
};

// Collects each array item of structId with a direct pointer to its data, so ConfRemoveAlloc can
// move elements in place; an item whose pointer fails is left out and status is set.
void Conf__items(CaskIdType structId, std::vector<Conf__item> *items, StatusType *status)
{
    ConfForEachItem(
        structId,
        [&](CaskIdType item, CaskCodeType code, int32_t ndims, uint32_t *dims) {
            uint64_t elem = static_cast<uint64_t>(CaskTypeSize(code));
            // elem multiplies the type size by every dimension but the last; a double item of
            // dimensions [4, n] gives 8 * 4 = 32 bytes.
            for (int32_t d = 0; d < ndims - 1; ++d) elem *= dims[d];
            void *data = nullptr;
            uint64_t length = 0;
            CaskPointer(item, &data, &length, status);
            if (!*status) items->push_back({static_cast<char *>(data), elem, dims[ndims - 1]});
        },
        status);
}

// An absent item is not an error: nothing is deleted.
void Conf__deleteItem(CaskIdType parent, const char *name, StatusType *status)
{
    if (*status || !ConfHasItem(parent, name)) return;
    ConfIdHolder id;
    CaskFind(parent, name, id.out(), status);
    CaskDelete(id.get(), status);
}

}  // namespace

// Compresses a target list to its unallocated entries. A list without an allocated item is left as
// it is.
void ConfRemoveAlloc(CaskIdType list, StatusType *status)
{
    if (*status || !ConfHasItem(list, "allocated")) return;
    ConfSpan<char> allocated;
    ConfBindArray(list, "allocated", true, &allocated, status);
    std::vector<Conf__item> items;
    Conf__items(list, &items, status);
    if (*status) return;
    // One index addresses every item, so each item must hold as many elements as allocated.
    for (const Conf__item &item : items)
        if (item.count != allocated.n) {
            *status = CASK__INVDIMS;
            WoeRep(0, status, "Target list items of different lengths");
            return;
        }
    uint32_t n = 0;
    // n is the number of unallocated entries, which is the length the list will have.
    for (uint32_t i = 0; i < allocated.n; ++i) n += allocated[i] ? 0 : 1;
    // Each allocated element among the first n takes the next unallocated
    // element from n onwards.
    uint32_t next = n;
    // With allocated = 1,0,1,0,0, n is 3: entry 0 takes entry 3 and entry 2 takes entry 4, leaving
    // entries 3, 1, 4 in that order, so the original order is not kept.
    for (uint32_t i = 0; i < n; ++i) {
        if (!allocated[i]) continue;
        while (allocated[next]) ++next;
        for (const Conf__item &item : items)
            memcpy(item.data + i * item.elem, item.data + next * item.elem, item.elem);
        ++next;
    }
    // allocated is deleted first, so the resize to n covers only the items that remain.
    Conf__deleteItem(list, "allocated", status);
    ConfResizeAllItems(list, n, status);
}

namespace {

// The counters ConfAllocToUnalloc reads and clears.
struct Conf__counts {
    // A counter whose item is absent keeps a null p.
    ConfCounter allocObj, allocGui, allocSky, unallocObj, unallocGui, unallocSky;
    // An absent counter reads as 0.
    long get(const ConfCounter &c) const { return c.p ? *c.p : 0; }
};

// Binds the counter only when its item exists, so optional counters leave c unbound instead of
// failing.
void Conf__optionalCounter(CaskIdType fieldData, const char *name, ConfCounter *c,
                           StatusType *status)
{
    if (ConfHasItem(fieldData, name))
        ConfPrepareCounter(fieldData, name, false, nullptr, c, status);
}

}  // namespace

// Copies each allocated pivot of objects into unallocGuide or unallocObject, then deletes objects.
// The result is NOTHING when all three alloc counters are zero, UNCOMPRESSED when appending to an
// unallocObject that still has its allocated item, and DONE otherwise, including after an error.
// With append, the copies follow the existing targets; without it, they overwrite the lists from
// index 0.
ConfMoveResult ConfAllocToUnalloc(CaskIdType top, GantryType inst, bool append,
                                  unsigned nFibreTypes, StatusType *status)
{
    if (*status) return CONF_MOVE_DONE;
    ConfIdHolder fieldId, objectsId, guideId, otherId;
    ConfFindStruct(top, "fieldData", &fieldId, status);
    if (*status) return CONF_MOVE_DONE;
    const CaskIdType fd = fieldId.get();
    Conf__counts c;
    Conf__optionalCounter(fd, "allocObj", &c.allocObj, status);
    Conf__optionalCounter(fd, "allocGui", &c.allocGui, status);
    Conf__optionalCounter(fd, "allocSky", &c.allocSky, status);
    if (*status) return CONF_MOVE_DONE;
    if (c.get(c.allocObj) == 0 && c.get(c.allocGui) == 0 && c.get(c.allocSky) == 0)
        return CONF_MOVE_NOTHING;
    ConfFindStruct(top, "unallocGuide", &guideId, status);
    ConfFindStruct(top, "unallocObject", &otherId, status);
    if (*status) return CONF_MOVE_DONE;
    // Appending needs a compressed list, so an unallocObject that still has its allocated item
    // changes nothing.
    if (append && ConfHasItem(otherId.get(), "allocated")) return CONF_MOVE_UNCOMPRESSED;
    ConfPrepareCounter(fd, "unallocObj", false, nullptr, &c.unallocObj, status);
    ConfPrepareCounter(fd, "unallocGui", false, nullptr, &c.unallocGui, status);
    ConfPrepareCounter(fd, "unallocSky", false, nullptr, &c.unallocSky, status);
    // Per-fibre-type sky counters are named allocSky1 to allocSkyN; each is optional, and those
    // present are cleared at the end.
    std::vector<ConfCounter> perType(nFibreTypes);
    for (unsigned f = 0; f < nFibreTypes; ++f)
        Conf__optionalCounter(fd, ("allocSky" + std::to_string(f + 1)).c_str(), &perType[f],
                              status);
    ConfFindStruct(top, "objects", &objectsId, status);
    ConfListView objects, guides, others;
    ConfBindList(objectsId.get(), "objects", &objects, status);
    ConfBindList(guideId.get(), "unallocGuide", &guides, status);
    ConfBindList(otherId.get(), "unallocObject", &others, status);
    if (*status) return CONF_MOVE_DONE;

    // The allocated pivots must be what the counters say, and a compressed
    // list must hold what its counters say, before anything is sized.
    const char unallocated = GantryUnallocatedType(inst);
    // Counts the pivots by kind, so the counts can be compared with the alloc counters.
    long nGui = 0, nObj = 0, nSky = 0;
    for (uint32_t p = 0; p < objects.n; ++p) {
        const char t = objects.type[p];
        if (t == unallocated) continue;
        if (GantryIsTargetGuide(inst, t))
            ++nGui;
        else if (GantryIsTargetSky(inst, t))
            ++nSky;
        else
            ++nObj;
    }
    const long aObj = c.get(c.allocObj), aGui = c.get(c.allocGui), aSky = c.get(c.allocSky);
    // With append, the existing targets are kept: guides in unallocGuide, and program plus sky
    // targets in unallocObject. Without append, both lists start from 0.
    const long oldGui = append ? c.get(c.unallocGui) : 0;
    const long oldObj = append ? c.get(c.unallocObj) + c.get(c.unallocSky) : 0;
    if (nGui != aGui) {
        fprintf(stderr, "Programming error, nextGui %ld, value  %ld\n", nGui, aGui);
        *status = CONF__CORRUPT;
    }
    if (nObj != aObj || nSky != aSky) {
        fprintf(stderr, "Programming error, nextObj %ld, values  %ld + %ld\n", nObj + nSky, aObj,
                aSky);
        *status = CONF__CORRUPT;
    }
    if (append && (guides.n != oldGui || others.n != oldObj)) {
        *status = CONF__CORRUPT;
        WoeRep(0, status,
               "The target lists hold %u and %u targets where the counters give %ld and %ld",
               static_cast<unsigned>(others.n), static_cast<unsigned>(guides.n), oldObj, oldGui);
    }
    // The new guide count must fit FIELD_MAX_COUNT, and the program-plus-sky list twice that.
    if (oldGui + aGui > FIELD_MAX_COUNT || oldObj + aObj + aSky > 2 * FIELD_MAX_COUNT) {
        *status = CONF__CORRUPT;
        WoeRep(0, status, "Too many targets for the counters");
    }
    if (*status) {
        WoeRep(0, status, "The allocations do not agree with the counters");
        return CONF_MOVE_DONE;
    }

    // Growing lists first: they may fail and are undone; shrinking cannot.
    ConfChangeUndo undo;
    // With append, 5 existing guides and 3 allocated give newGui 8; without append, newGui is just
    // the 3 allocated.
    const long newGui = oldGui + aGui, newObj = oldObj + aObj + aSky;
    const long curGui = guides.n, curObj = others.n;
    // Growth is done first and recorded in undo; shrinking follows with no undo, so a failed
    // growth is taken back before any list has lost entries.
    if (newGui > curGui) ConfResizeList(guideId.get(), curGui, newGui, &undo, status);
    if (newObj > curObj) ConfResizeList(otherId.get(), curObj, newObj, &undo, status);
    if (newGui < curGui) ConfResizeList(guideId.get(), curGui, newGui, nullptr, status);
    if (newObj < curObj) ConfResizeList(otherId.get(), curObj, newObj, nullptr, status);
    ConfBindList(guideId.get(), "unallocGuide", &guides, status);
    ConfBindList(otherId.get(), "unallocObject", &others, status);
    if (*status) return CONF_MOVE_DONE;
    // Both lists are bound at their new sizes, so the growth is kept; the copies and stores that
    // follow do not allocate.
    undo.commit();

    long nextGui = oldGui, nextObj = oldObj;
    // Guide pivots take the next guide slot and every other allocated pivot takes the next slot in
    // unallocObject, in pivot order.
    for (uint32_t p = 0; p < objects.n; ++p) {
        if (objects.type[p] == unallocated) continue;
        if (GantryIsTargetGuide(inst, objects.type[p]))
            ConfCopyTarget(objects, p, guides, static_cast<size_t>(nextGui++));
        else
            ConfCopyTarget(objects, p, others, static_cast<size_t>(nextObj++));
    }
    *c.unallocObj.p = static_cast<int16_t>(aObj + (append ? *c.unallocObj.p : 0));
    *c.unallocGui.p = static_cast<int16_t>(aGui + (append ? *c.unallocGui.p : 0));
    *c.unallocSky.p = static_cast<int16_t>(aSky + (append ? *c.unallocSky.p : 0));
    // Every alloc counter present is cleared, since its pivots have now been given back.
    for (ConfCounter *a : {&c.allocObj, &c.allocGui, &c.allocSky})
        if (a->p) *a->p = 0;
    for (ConfCounter &a : perType)
        if (a.p) *a.p = 0;
    // Every entry of each list, old and new, is left with a cleared allocated flag.
    if (guides.allocated)
        for (uint32_t i = 0; i < guides.n; ++i) guides.allocated[i] = 0;
    if (others.allocated)
        for (uint32_t i = 0; i < others.n; ++i) others.allocated[i] = 0;

    // Without append, the allocated items are deleted as well, leaving both lists in compressed
    // form.
    CaskDelete(objectsId.get(), status);
    if (!append) {
        Conf__deleteItem(guideId.get(), "allocated", status);
        Conf__deleteItem(otherId.get(), "allocated", status);
    }
    return CONF_MOVE_DONE;
}
