// In-place views of the configuration structure's arrays, for the routines
// that change allocations: every look-up that can fail is made first, so
// that a change is then written by plain stores that cannot fail, and a
// failure before that point leaves the structure as it was.
//
// A view holds the addresses of the items' data (CaskPointer).  They stay
// valid until an item is resized or deleted: bind again after either.
#ifndef FIELD_CONFIG_VIEW_H
#define FIELD_CONFIG_VIEW_H

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cask/cask.h"
#include "woe/woe.h"

// Releases a Cask identifier at the end of a scope unless it was handed on.
class ConfIdHolder {
public:
    ConfIdHolder() = default;
    explicit ConfIdHolder(CaskIdType id) : id_(id) {}
    ~ConfIdHolder() { reset(); }
    ConfIdHolder(const ConfIdHolder &) = delete;
    ConfIdHolder &operator=(const ConfIdHolder &) = delete;
    CaskIdType *out()
    {
        reset();
        return &id_;
    }
    CaskIdType get() const { return id_; }
    CaskIdType release()
    {
        CaskIdType id = id_;
        id_ = 0;
        return id;
    }
    void reset()
    {
        if (id_) {
            StatusType ignore = 0;
            CaskFreeId(id_, &ignore);
            id_ = 0;
        }
    }

private:
    CaskIdType id_ = 0;
};

// Calls fn(itemId, code, ndims, dims) for every array component of a
// structure (primitive types, at least one dimension), in order.
template <typename Fn>
void ConfForEachItem(CaskIdType structId, Fn fn, StatusType *status)
{
    for (int32_t i = 1; !*status; ++i) {
        ConfIdHolder item;
        {
            WoeLevel level;
            CaskIndex(structId, i, item.out(), status);
            if (*status == CASK__NOITEM) {
                WoeAnnul(status);
                return;
            }
        }
        CaskCodeType code = 0;
        int32_t ndims = 0;
        uint32_t dims[CASK_MAX_DIMS] = {};
        CaskInfo(item.get(), nullptr, &code, &ndims, dims, status);
        if (!*status && ndims > 0 && CaskTypeSize(code) > 0) fn(item.get(), code, ndims, dims);
    }
}

// One array item: n elements of T in place; null when the item is absent.
template <class T>
struct ConfSpan {
    T *p = nullptr;
    uint32_t n = 0;
    explicit operator bool() const { return p != nullptr; }
    T &operator[](size_t i) const { return p[i]; }
};

// A [width, n] character item: n texts of 'width' characters, each a text
// followed by zero bytes (or filling the whole width).
struct ConfTexts {
    char *p = nullptr;
    uint32_t n = 0;
    uint32_t width = 0;
    explicit operator bool() const { return p != nullptr; }
    // The text of element i up to its first zero byte.
    std::string_view at(size_t i) const
    {
        const char *s = p + i * width;
        return {s, strnlen(s, width)};
    }
    // Writes the whole element: the text (cut to width - 1) and zero bytes.
    void put(size_t i, std::string_view text) const
    {
        char *d = p + i * width;
        memset(d, 0, width);
        memcpy(d, text.data(), text.size() < width ? text.size() : width - 1);
    }
};

// A target list (unallocObject, unallocGuide) or the per-pivot part
// (objects).  n is the length of 'ra'; every bound item has n elements.
struct ConfListView {
    uint32_t n = 0;
    ConfTexts name, comment;
    ConfSpan<double> ra, dec, magnitude, theta, dhdx, dddx, dhdy, dddy;
    ConfSpan<int32_t> x, y;
    ConfSpan<char> type, spectrograph, allocated;
    ConfSpan<int16_t> priority, pId, wlenIndex, fibre, index;
};

// ConfBindList: binds the arrays of the structure 'id' ('what' names it in
// reports).  name, ra, dec, x, y and type must be there; the others are
// bound when present.  An item of another type, or of another length than
// 'ra', is CASK__TYPE or CASK__INVDIMS, reported with its name.
void ConfBindList(CaskIdType id, const char *what, ConfListView *view, StatusType *status);

// ConfBindArray: one array item of 'parent' by name, of the type size of T
// (16-bit signed or unsigned, 32-bit, double or one-byte codes); absent
// items leave the span null unless 'required' (then CASK__NOITEM, reported).
template <class T>
void ConfBindArray(CaskIdType parent, const char *name, bool required, ConfSpan<T> *span,
                   StatusType *status);

// ConfBindTexts: a [width, n] character item of 'parent' by name; absent
// items leave the view null unless 'required' (then CASK__NOITEM, reported).
void ConfBindTexts(CaskIdType parent, const char *name, bool required, ConfTexts *texts,
                   StatusType *status);

// ConfFindStruct: a new identifier for component 'name' of 'top', or the
// report "Error finding NAME structure".
void ConfFindStruct(CaskIdType top, const char *name, ConfIdHolder *id, StatusType *status);

// ConfHasItem: true when 'parent' has a component 'name' (never fails).
bool ConfHasItem(CaskIdType parent, const char *name);

// A 16-bit counter of fieldData in place.  'created' when the change being
// prepared made it (ConfPrepareCounter); ConfChangeUndo then deletes it.
struct ConfCounter {
    int16_t *p = nullptr;
    bool created = false;
};

// What a change made before its stores, so that a failure can take it back:
// items it created and target lists it resized.
class ConfChangeUndo {
public:
    ConfChangeUndo() = default;
    ConfChangeUndo(const ConfChangeUndo &) = delete;
    ConfChangeUndo &operator=(const ConfChangeUndo &) = delete;
    ~ConfChangeUndo();
    // The change went through: nothing is taken back.
    void commit() { created_.clear(), resized_.clear(); }
    void noteCreated(CaskIdType parent, const char *name);
    void noteResized(CaskIdType structId, long oldCount);

private:
    struct Created {
        CaskIdType parent;
        char name[CASK_NAME_SIZE];
    };
    std::vector<Created> created_;
    std::vector<std::pair<CaskIdType, long>> resized_;
};

// ConfPrepareCounter: the scalar counter 'name' of fieldData.  When it is
// missing and 'create' is set, it is created with 0 and noted in undo;
// otherwise a missing counter is CASK__NOITEM, reported.
void ConfPrepareCounter(CaskIdType fieldData, const char *name, bool create, ConfChangeUndo *undo,
                        ConfCounter *counter, StatusType *status);

// ConfResizeList: gives every array item of the target list 'structId' n
// elements (ConfResizeAllItems); on failure every item is given its old
// count back.  A success is noted in undo (when given).
void ConfResizeList(CaskIdType structId, long oldCount, long n, ConfChangeUndo *undo,
                    StatusType *status);

// ConfCopyTarget: copies element 'from' of list 'src' to element 'to' of
// list 'dst': name, ra, dec, x, y, type, priority, magnitude, pId, comment,
// and, where both lists have them, the guide derivatives, spectrograph and
// wlenIndex.  An item the source lacks is written with the value a reader
// takes for a missing one (0, -1 for wlenIndex, an empty text).  Indices
// must lie within both lists.
void ConfCopyTarget(const ConfListView &src, size_t from, const ConfListView &dst, size_t to);

// One target to append to a target list (ConfAppendTargets).
struct ConfNewTarget {
    std::string name, comment;
    double ra = 0.0, dec = 0.0, magnitude = 0.0;
    int32_t x = 0, y = 0;
    char type = 0;
    int16_t priority = 0, pId = 0, wlenIndex = -1;
};

// ConfAppendTargets: appends 'targets' as unallocated entries (allocated 0)
// to the list 'listName' of 'top', growing every array item of the list
// once for the whole batch; *first is the index of the first new element.
// Everything that can fail comes first: the items written (name, ra, dec,
// x, y, type, priority, magnitude, pId, comment, allocated; spectrograph,
// written 0, and wlenIndex when 'program') must exist, each reported with
// "Error adding to unalloc objects structure"; every name must fit its
// field whole (a name that would be cut is refused: a cut could give two
// targets one name); the list must stay within FIELD_MAX_COUNT; and the
// fieldData counter 'counterName' must exist and hold the new total.  The
// growth is noted in undo.  The counter is handed back unchanged in
// *counter, for the caller to raise by targets.size() once its whole change
// has gone through (it stays valid while fieldData is not changed).
// *listId receives the list's identifier: undo refers to it, so the caller
// declares it before undo.
void ConfAppendTargets(CaskIdType top, const char *listName, bool program,
                       const std::vector<ConfNewTarget> &targets, const char *counterName,
                       ConfIdHolder *listId, ConfChangeUndo *undo, ConfCounter *counter,
                       uint32_t *first, StatusType *status);

#endif
