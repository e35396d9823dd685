// In-place views of the configuration structure's arrays and the undo
// record of a change being prepared.
#include "config_view.h"

#include <cstdio>
#include <string>

#include "field.h"

namespace {

// The codes an element of T may have in the structure.
template <class T>
bool Conf__codeOk(CaskCodeType code);
template <>
bool Conf__codeOk<int16_t>(CaskCodeType code)
{
    return code == CASK_SHORT || code == CASK_USHORT;
}
template <>
bool Conf__codeOk<int32_t>(CaskCodeType code)
{
    return code == CASK_INT || code == CASK_UINT;
}
template <>
bool Conf__codeOk<double>(CaskCodeType code)
{
    return code == CASK_DOUBLE;
}
template <>
bool Conf__codeOk<char>(CaskCodeType code)
{
    return code == CASK_CHAR || code == CASK_BYTE || code == CASK_UBYTE;
}

// Finds 'name' in parent; false (status untouched) when it is absent and
// not required.
bool Conf__find(CaskIdType parent, const char *name, bool required, ConfIdHolder *id,
                StatusType *status)
{
    if (*status) return false;
    {
        // The WoeLevel lasts only for this block, so a not-found status is annulled inside it,
        // while the report for any other error is made after it ends.
        WoeLevel level;
        CaskFind(parent, name, id->out(), status);
        // An absent optional item gives false with the status still zero, so callers can tell
        // absence from failure by testing status. ConfHasItem and ConfPrepareCounter both rely on
        // this.
        if (*status == CASK__NOITEM && !required) {
            WoeAnnul(status);
            return false;
        }
    }
    if (*status) {
        WoeRep(0, status, "Error finding item %s", name);
        return false;
    }
    return true;
}

// The data of an array item: its address, code, dimensions.
void *Conf__data(CaskIdType id, const char *name, bool (*codeOk)(CaskCodeType),
                 int32_t wantDims, uint32_t dims[CASK_MAX_DIMS], StatusType *status)
{
    if (*status) return nullptr;
    CaskCodeType code = 0;
    int32_t ndims = 0;
    CaskInfo(id, nullptr, &code, &ndims, dims, status);
    if (*status) return nullptr;
    // The shape is checked by dimension count: lists are one-dimensional, texts two-dimensional
    // and counters scalar (0). Any mismatch in code or shape sets CASK__TYPE.
    if (!codeOk(code) || ndims != wantDims) {
        *status = CASK__TYPE;
        WoeRep(0, status, "Item %s is not of the type and shape a configuration has", name);
        return nullptr;
    }
    void *data = nullptr;
    uint64_t length = 0;
    // The pointer is the item's own data, not a copy, so writes through a view change the
    // structure in place. The returned length is not used.
    CaskPointer(id, &data, &length, status);
    if (*status) return nullptr;
    return data;
}

// Every array of a list must have the same element count. For example, ra with 5 elements and dec
// with 4 sets CASK__INVDIMS.
void Conf__lengthCheck(const char *name, uint32_t got, uint32_t want, StatusType *status)
{
    if (*status || got == want) return;
    *status = CASK__INVDIMS;
    WoeRep(0, status, "Item %s has %u elements where the list has %u", name, got, want);
}

template <class T>
void Conf__bind(CaskIdType parent, const char *name, bool required, uint32_t n, ConfSpan<T> *span,
                StatusType *status)
{
    ConfBindArray(parent, name, required, span, status);
    // ConfBindArray empties the span first, so an absent optional item leaves an empty span and
    // skips the length check.
    if (*span) Conf__lengthCheck(name, span->n, n, status);
}

void Conf__bindTexts(CaskIdType parent, const char *name, bool required, uint32_t n,
                     ConfTexts *texts, StatusType *status)
{
    ConfBindTexts(parent, name, required, texts, status);
    if (*texts) Conf__lengthCheck(name, texts->n, n, status);
    // A failure in any earlier call also empties the texts, so the caller never keeps a
    // half-checked view.
    if (*status) *texts = ConfTexts();
}

}  // namespace

// Texts are a two-dimensional char array: dims[0] is the width of one text and dims[1] is how many
// there are. For example, dims {16, 40} gives 40 texts of 16 chars each.
void ConfBindTexts(CaskIdType parent, const char *name, bool required, ConfTexts *texts,
                   StatusType *status)
{
    *texts = ConfTexts();
    ConfIdHolder id;
    if (!Conf__find(parent, name, required, &id, status)) return;
    uint32_t dims[CASK_MAX_DIMS] = {};
    void *data = Conf__data(id.get(), name, Conf__codeOk<char>, 2, dims, status);
    // A width of zero is rejected even when the text count is valid.
    if (!*status && dims[0] == 0) {
        *status = CASK__INVDIMS;
        WoeRep(0, status, "Item %s holds texts of no length", name);
    }
    if (*status) return;
    texts->p = static_cast<char *>(data);
    texts->n = dims[1];
    texts->width = dims[0];
}

template <class T>
void ConfBindArray(CaskIdType parent, const char *name, bool required, ConfSpan<T> *span,
                   StatusType *status)
{
    *span = ConfSpan<T>();
    ConfIdHolder id;
    // The span was reset above, so every early return leaves it empty.
    if (!Conf__find(parent, name, required, &id, status)) return;
    uint32_t dims[CASK_MAX_DIMS] = {};
    void *data = Conf__data(id.get(), name, Conf__codeOk<T>, 1, dims, status);
    if (*status) return;
    span->p = static_cast<T *>(data);
    span->n = dims[0];
}
template void ConfBindArray(CaskIdType, const char *, bool, ConfSpan<int16_t> *, StatusType *);
template void ConfBindArray(CaskIdType, const char *, bool, ConfSpan<int32_t> *, StatusType *);
template void ConfBindArray(CaskIdType, const char *, bool, ConfSpan<double> *, StatusType *);
template void ConfBindArray(CaskIdType, const char *, bool, ConfSpan<char> *, StatusType *);

void ConfBindList(CaskIdType id, const char *what, ConfListView *view, StatusType *status)
{
    *view = ConfListView();
    if (*status) return;
    // ra is bound first, and its length becomes the count every other array must match. If ra
    // fails, n is 0 and the later binds return at once on the set status.
    ConfBindArray(id, "ra", true, &view->ra, status);
    const uint32_t n = view->ra.n;
    view->n = n;
    Conf__bindTexts(id, "name", true, n, &view->name, status);
    // name, ra, dec, x, y and type are required. The rest may be absent and then stay as empty
    // spans or texts.
    Conf__bind(id, "dec", true, n, &view->dec, status);
    Conf__bind(id, "x", true, n, &view->x, status);
    Conf__bind(id, "y", true, n, &view->y, status);
    Conf__bind(id, "type", true, n, &view->type, status);
    Conf__bindTexts(id, "comment", false, n, &view->comment, status);
    Conf__bind(id, "magnitude", false, n, &view->magnitude, status);
    Conf__bind(id, "theta", false, n, &view->theta, status);
    Conf__bind(id, "dhdx", false, n, &view->dhdx, status);
    Conf__bind(id, "dddx", false, n, &view->dddx, status);
    Conf__bind(id, "dhdy", false, n, &view->dhdy, status);
    Conf__bind(id, "dddy", false, n, &view->dddy, status);
    Conf__bind(id, "spectrograph", false, n, &view->spectrograph, status);
    Conf__bind(id, "allocated", false, n, &view->allocated, status);
    Conf__bind(id, "priority", false, n, &view->priority, status);
    Conf__bind(id, "pId", false, n, &view->pId, status);
    Conf__bind(id, "wlenIndex", false, n, &view->wlenIndex, status);
    Conf__bind(id, "fibre", false, n, &view->fibre, status);
    Conf__bind(id, "index", false, n, &view->index, status);
    // On any error the whole view is emptied, so no partly bound view survives.
    if (*status) {
        WoeRep(0, status, "Error reading the %s structure", what);
        *view = ConfListView();
    }
}

void ConfFindStruct(CaskIdType top, const char *name, ConfIdHolder *id, StatusType *status)
{
    // Unlike Conf__find, this treats absence as an error and reports it.
    if (*status) return;
    CaskFind(top, name, id->out(), status);
    if (*status) {
        std::string m = std::string("Error finding ") + name + " structure";
        WoeRep(WOE_M_NOFMT, status, m.c_str());
    }
}

bool ConfHasItem(CaskIdType parent, const char *name)
{
    StatusType status = 0;
    // Only a found item gives true. Absence and any other error both give false, and the caller's
    // status is never touched.
    ConfIdHolder id;
    return Conf__find(parent, name, false, &id, &status);
}

ConfChangeUndo::~ConfChangeUndo()
{
    // Newest first: a list resized after an item was created goes back
    // before the item goes.
    for (auto r = resized_.rbegin(); r != resized_.rend(); ++r) {
        // Each undo step has its own status, so one failing step does not stop the others.
        StatusType ignore = 0;
        ConfResizeAllItems(r->first, r->second, &ignore);
    }
    for (auto c = created_.rbegin(); c != created_.rend(); ++c) {
        StatusType ignore = 0;
        ConfIdHolder id;
        // Errors from the find and delete, such as the item being gone already, are annulled
        // within this level and not passed on.
        WoeLevel level;
        CaskFind(c->parent, c->name, id.out(), &ignore);
        CaskDelete(id.get(), &ignore);
        WoeAnnul(&ignore);
    }
}

void ConfChangeUndo::noteCreated(CaskIdType parent, const char *name)
{
    Created c{parent, {}};
    // snprintf truncates a name longer than the Created buffer and always terminates it.
    snprintf(c.name, sizeof c.name, "%s", name);
    created_.push_back(c);
}

void ConfChangeUndo::noteResized(CaskIdType structId, long oldCount)
{
    // The count before the change is kept, so the destructor can resize the structure back to it.
    resized_.emplace_back(structId, oldCount);
}

// A counter is a scalar short item. With create false it must exist; with create true a missing
// one is made holding 0, and counter->created is set.
void ConfPrepareCounter(CaskIdType fieldData, const char *name, bool create, ConfChangeUndo *undo,
                        ConfCounter *counter, StatusType *status)
{
    *counter = ConfCounter();
    if (*status) return;
    ConfIdHolder id;
    if (!Conf__find(fieldData, name, !create, &id, status)) {
        // A set status here is a real error. A zero status means the item is absent and may be
        // created.
        if (*status) return;
        undo->noteCreated(fieldData, name);  // before CaskNew: a half-made item goes too
        CaskNew(fieldData, name, 0, nullptr, CASK_SHORT, 0, nullptr, id.out(), status);
        const int16_t zero = 0;
        // The stored 0 makes a newly created counter read as zero through the view.
        CaskPut(id.get(), sizeof zero, 0, &zero, status);
        counter->created = true;
    }
    uint32_t dims[CASK_MAX_DIMS] = {};
    // wantDims is 0 because a counter is a scalar, so dims stays unused.
    void *data = Conf__data(id.get(), name, Conf__codeOk<int16_t>, 0, dims, status);
    if (*status) {
        WoeRep(0, status, "Error reading counter %s", name);
        return;
    }
    counter->p = static_cast<int16_t *>(data);
}

void ConfResizeList(CaskIdType structId, long oldCount, long n, ConfChangeUndo *undo,
                    StatusType *status)
{
    if (*status) return;
    // All items of the structure are resized together, keeping their lengths equal as ConfBindList
    // requires.
    ConfResizeAllItems(structId, n, status);
    if (*status) {
        StatusType ignore = 0;
        // On failure the old count is restored on a best-effort basis with its error ignored, and
        // only the first error is reported.
        ConfResizeAllItems(structId, oldCount, &ignore);
        WoeRep(0, status, "Error resizing a target list to %ld elements", n);
        return;
    }
    // undo may be null. In that case a successful resize is not recorded for reversal.
    if (undo) undo->noteResized(structId, oldCount);
}

namespace {

template <class T>
void Conf__copy(const ConfSpan<T> &src, size_t from, const ConfSpan<T> &dst, size_t to, T missing)
{
    // The destination is optional, and an absent source writes the given default. For example, a
    // list without wlenIndex yields -1 in the copy.
    if (dst) dst[to] = src ? src[from] : missing;
}

template <class T>
void Conf__copyShared(const ConfSpan<T> &src, size_t from, const ConfSpan<T> &dst, size_t to)
{
    // Both items must be present. Otherwise the destination element is left unchanged.
    if (src && dst) dst[to] = src[from];
}

void Conf__copyText(const ConfTexts &src, size_t from, const ConfTexts &dst, size_t to)
{
    // An absent source text writes an empty text into the destination.
    if (dst) dst.put(to, src ? src.at(from) : std::string_view());
}

}  // namespace

void ConfCopyTarget(const ConfListView &src, size_t from, const ConfListView &dst, size_t to)
{
    // The required arrays are indexed directly, so both views must come from a successful
    // ConfBindList, and the caller must keep from below src.n and to below dst.n. allocated,
    // fibre, index and theta are not copied.
    Conf__copyText(src.name, from, dst.name, to);
    dst.ra[to] = src.ra[from];
    dst.dec[to] = src.dec[from];
    dst.x[to] = src.x[from];
    dst.y[to] = src.y[from];
    dst.type[to] = src.type[from];
    Conf__copy<int16_t>(src.priority, from, dst.priority, to, 0);
    Conf__copy<double>(src.magnitude, from, dst.magnitude, to, 0.0);
    Conf__copy<int16_t>(src.pId, from, dst.pId, to, 0);
    Conf__copyText(src.comment, from, dst.comment, to);
    Conf__copy<int16_t>(src.wlenIndex, from, dst.wlenIndex, to, -1);
    Conf__copyShared(src.spectrograph, from, dst.spectrograph, to);
    Conf__copyShared(src.dhdx, from, dst.dhdx, to);
    Conf__copyShared(src.dddx, from, dst.dddx, to);
    Conf__copyShared(src.dhdy, from, dst.dhdy, to);
    Conf__copyShared(src.dddy, from, dst.dddy, to);
}
