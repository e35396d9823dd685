// The configuration structure: built from a parsed field, extended with the
// per-pivot part and the cross-references, and read and written element by
// element by every command.
//
// Text items hold whole 80-character (or 10-character) buffers: a shorter
// text is followed by zero bytes.
#include "field.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "astro/sla.h"
#include "cask/cask_tools.h"

namespace {

// Releases a Cask identifier at the end of a scope unless it was handed on.
class IdHolder {
public:
    IdHolder() = default;
    explicit IdHolder(CaskIdType id) : id_(id) {}
    ~IdHolder() { reset(); }
    IdHolder(const IdHolder &) = delete;
    IdHolder &operator=(const IdHolder &) = delete;
    // Frees any id still held before handing out its address, so a holder can be reused for
    // another find without leaking.
    CaskIdType *out()
    {
        reset();
        return &id_;
    }
    CaskIdType get() const { return id_; }
    // Hands the id to the caller; the destructor then has nothing to free.
    CaskIdType release()
    {
        CaskIdType id = id_;
        id_ = 0;
        return id;
    }
    // A zero id means none is held; errors from freeing are ignored.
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

// Creates item 'name' under parent: a scalar when n < 0, else a 1-D array
// of n elements, or, with textLen > 0, a [textLen, n] character array.
// When data is given, all of it is written.
void Conf__newItem(CaskIdType parent, const char *name, CaskCodeType code, long n, int textLen,
                   const void *data, StatusType *status)
{
    if (*status) return;
    uint32_t dims[2];
    int32_t ndims = 0;
    uint64_t elements = 1;
    // A text item of textLen 80 and n 3 has dimensions [80, 3] and holds 240 characters.
    if (textLen > 0) {
        dims[0] = static_cast<uint32_t>(textLen);
        dims[1] = static_cast<uint32_t>(n);
        ndims = 2;
        elements = static_cast<uint64_t>(textLen) * static_cast<uint64_t>(n);
    } else if (n >= 0) {
        dims[0] = static_cast<uint32_t>(n);
        ndims = 1;
        elements = static_cast<uint64_t>(n);
    }
    IdHolder id;
    CaskNew(parent, name, 0, nullptr, code, ndims, dims, id.out(), status);
    // All the data is written in a single put of elements times the type size in bytes; an empty
    // array writes nothing.
    if (data && elements > 0)
        CaskPut(id.get(), elements * static_cast<uint64_t>(CaskTypeSize(code)), 0, data, status);
}

// A text as a whole zero-padded buffer of 'len' characters.
void Conf__putText(std::vector<char> &buf, size_t element, size_t len, const char *text)
{
    // Copies at most len characters and adds no terminator, so the buffer must be zeroed
    // beforehand; every caller creates or refills it with zero bytes.
    size_t n = strnlen(text, len);
    memcpy(&buf[element * len], text, n);
}

template <typename T>
void Conf__fill(std::vector<T> &v, const objectType *list, T objectType::*member)
{
    size_t i = 0;
    // Stops at whichever ends first, the vector or the linked list.
    for (const objectType *o = list; o && i < v.size(); o = o->next) v[i++] = o->*member;
}

size_t Conf__listLength(const objectType *list)
{
    size_t n = 0;
    for (; list; list = list->next) ++n;
    return n;
}

// Writes one target list into structure 'parent' (guide: with the four
// derivatives and without spectrograph and wlenIndex).
void Conf__writeTargets(CaskIdType parent, const objectType *list, size_t n, bool guide,
                        int16_t options, StatusType *status)
{
    if (*status) return;
    // The field's count must match the linked list exactly, because the count sizes every item.
    if (Conf__listLength(list) != n) {
        *status = CONF__TRAVERR;
        WoeRep(0, status, "Target list holds %lu entries where the field counts %lu",
               static_cast<unsigned long>(Conf__listLength(list)), static_cast<unsigned long>(n));
        return;
    }
    const long count = static_cast<long>(n);
    // The text buffers start as zeros, so each shorter name is followed by zero bytes.
    std::vector<char> names(n * FIELD_TEXT_LEN, '\0'), comments(n * FIELD_TEXT_LEN, '\0');
    std::vector<double> ra(n), dec(n), mag(n), dhdx(n), dddx(n), dhdy(n), dddy(n);
    std::vector<int32_t> x(n), y(n);
    std::vector<char> type(n), spect(n);
    std::vector<int16_t> prio(n), pid(n), wlen(n);
    size_t i = 0;
    for (const objectType *o = list; o; o = o->next, ++i) {
        Conf__putText(names, i, FIELD_TEXT_LEN, o->name);
        Conf__putText(comments, i, FIELD_TEXT_LEN, o->comment);
    }
    Conf__fill(ra, list, &objectType::ra);
    Conf__fill(dec, list, &objectType::dec);
    Conf__fill(mag, list, &objectType::magnitude);
    Conf__fill(dhdx, list, &objectType::dhdx);
    Conf__fill(dddx, list, &objectType::dddx);
    Conf__fill(dhdy, list, &objectType::dhdy);
    Conf__fill(dddy, list, &objectType::dddy);
    Conf__fill(x, list, &objectType::x);
    Conf__fill(y, list, &objectType::y);
    Conf__fill(type, list, &objectType::type);
    Conf__fill(spect, list, &objectType::spectrograph);
    Conf__fill(prio, list, &objectType::priority);
    Conf__fill(pid, list, &objectType::pId);
    Conf__fill(wlen, list, &objectType::wlenIndex);

    // Items are written in a fixed order; after any failure the remaining calls do nothing,
    // because Conf__newItem returns when status is set.
    Conf__newItem(parent, "name", CASK_CHAR, count, FIELD_TEXT_LEN, names.data(), status);
    Conf__newItem(parent, "ra", CASK_DOUBLE, count, 0, ra.data(), status);
    Conf__newItem(parent, "dec", CASK_DOUBLE, count, 0, dec.data(), status);
    Conf__newItem(parent, "x", CASK_INT, count, 0, x.data(), status);
    Conf__newItem(parent, "y", CASK_INT, count, 0, y.data(), status);
    Conf__newItem(parent, "type", CASK_CHAR, count, 0, type.data(), status);
    // Guide lists get the four derivative items and program lists get spectrograph; the program
    // list's wlenIndex is written last.
    if (guide) {
        Conf__newItem(parent, "dhdx", CASK_DOUBLE, count, 0, dhdx.data(), status);
        Conf__newItem(parent, "dddx", CASK_DOUBLE, count, 0, dddx.data(), status);
        Conf__newItem(parent, "dhdy", CASK_DOUBLE, count, 0, dhdy.data(), status);
        Conf__newItem(parent, "dddy", CASK_DOUBLE, count, 0, dddy.data(), status);
    } else {
        Conf__newItem(parent, "spectrograph", CASK_CHAR, count, 0, spect.data(), status);
    }
    // The optional items are written only for the matching option bits.
    if (options & FIELD_OPT_PRIORITY)
        Conf__newItem(parent, "priority", CASK_SHORT, count, 0, prio.data(), status);
    if (options & FIELD_OPT_MAGNITUDE)
        Conf__newItem(parent, "magnitude", CASK_DOUBLE, count, 0, mag.data(), status);
    if (options & FIELD_OPT_PID)
        Conf__newItem(parent, "pId", CASK_SHORT, count, 0, pid.data(), status);
    if (options & FIELD_OPT_TARGETS)
        Conf__newItem(parent, "comment", CASK_CHAR, count, FIELD_TEXT_LEN, comments.data(),
                      status);
    if (!guide) Conf__newItem(parent, "wlenIndex", CASK_SHORT, count, 0, wlen.data(), status);
}

}  // namespace

void kestrelwlensToCask(const wavelensType *wlens, CaskIdType parent, StatusType *status)
{
    // A null wlens writes nothing.
    if (*status || !wlens) return;
    Conf__newItem(parent, "wlens", CASK_DOUBLE, FIELD_NUM_WLENS, 0, wlens->wlen, status);
}

void kestrelwlensFromCask(CaskIdType parent, wavelensType *wlens, StatusType *status)
{
    if (*status) return;
    // Zeroed first, so a structure with no wlens item reads as all zeros and no error.
    for (double &w : wlens->wlen) w = 0.0;
    IdHolder id;
    {
        // The find is made at a new reporting level, so a not-found report can be annulled without
        // touching earlier reports.
        WoeLevel level;
        CaskFind(parent, "wlens", id.out(), status);
        if (*status == CASK__NOITEM) {
            WoeAnnul(status);
            return;
        }
    }
    if (*status) return;
    const int32_t want[1] = {FIELD_NUM_WLENS};
    // The item must be exactly FIELD_NUM_WLENS doubles before it is read into the fixed array.
    ArgCheckItem(id.get(), CASK_DOUBLE, 1, want, status);
    if (*status) return;
    CaskGet(id.get(), sizeof wlens->wlen, 0, wlens->wlen, nullptr, status);
}

void kestrelwlensCaskToListingHeader(CaskIdType parent, FILE *listing, StatusType *status)
{
    if (*status) return;
    wavelensType wlens;
    kestrelwlensFromCask(parent, &wlens, status);
    if (*status) return;
    for (int i = 0; i < FIELD_NUM_WLENS; ++i)
        if (wlens.wlen[i] > 0.0) fprintf(listing, "WLEN%d %.2f\n", i + 1, wlens.wlen[i] * 10000.0);
}

// Builds a new structure with fieldData, unallocGuide and unallocObject from the parsed field. On
// success *topId owns the top id; on any failure *topId is 0 and no structure is left behind.
void kestrelconvertToCask(const char *name, const kestrelfieldType *field, int16_t options,
                          const wavelensType *wlens, CaskIdType *topId, StatusType *status)
{
    *topId = 0;
    if (*status) return;
    try {
        // The holders free every id when the scope ends; only top is released, and only on
        // success.
        IdHolder top, fd, guide, object;
        CaskCreate(name, 0, nullptr, top.out(), status);
        CaskNew(top.get(), "fieldData", 0, nullptr, CASK_STRUCT, 0, nullptr, fd.out(), status);
        CaskNew(top.get(), "unallocGuide", 0, nullptr, CASK_STRUCT, 0, nullptr, guide.out(),
                status);
        CaskNew(top.get(), "unallocObject", 0, nullptr, CASK_STRUCT, 0, nullptr, object.out(),
                status);

        const fieldType &f = field->fieldData;
        const double doubles[] = {f.cenRa, f.cenDec, f.appRa, f.appDec, f.appEpoch, f.configMjd};
        const char *doubleNames[] = {"cenRa", "cenDec", "appRa", "appDec", "appEpoch", "configMjd"};
        for (size_t i = 0; i < 6; ++i)
            Conf__newItem(fd.get(), doubleNames[i], CASK_DOUBLE, -1, 0, &doubles[i], status);
        Conf__newItem(fd.get(), "unallocObj", CASK_SHORT, -1, 0, &f.unallocObj, status);
        Conf__newItem(fd.get(), "unallocGui", CASK_SHORT, -1, 0, &f.unallocGui, status);
        Conf__newItem(fd.get(), "unallocSky", CASK_SHORT, -1, 0, &f.unallocSky, status);
        std::vector<char> text(FIELD_TEXT_LEN, '\0');
        Conf__putText(text, 0, FIELD_TEXT_LEN, f.label);
        Conf__newItem(fd.get(), "label", CASK_CHAR, FIELD_TEXT_LEN, 0, text.data(), status);
        std::fill(text.begin(), text.end(), '\0');
        Conf__putText(text, 0, FIELD_TEXT_LEN, f.progId);
        Conf__newItem(fd.get(), "progId", CASK_CHAR, FIELD_TEXT_LEN, 0, text.data(), status);
        std::fill(text.begin(), text.end(), '\0');
        // The mode text holds FIELD_MODE_LEN characters rather than FIELD_TEXT_LEN.
        Conf__putText(text, 0, FIELD_MODE_LEN, f.mode);
        Conf__newItem(fd.get(), "mode", CASK_CHAR, FIELD_MODE_LEN, 0, text.data(), status);
        const int16_t zero = 0;
        // The allocation counters start at zero, since no pivot is allocated yet.
        for (const char *n : {"allocSky", "allocGui", "allocObj"})
            Conf__newItem(fd.get(), n, CASK_SHORT, -1, 0, &zero, status);
        // Without wlens an all-zero set is written, so the item always exists.
        wavelensType none = {};
        kestrelwlensToCask(wlens ? wlens : &none, fd.get(), status);

        // Negative counts count as 0, and unallocObject holds the program and sky targets
        // together.
        size_t nObject = static_cast<size_t>(f.unallocObj < 0 ? 0 : f.unallocObj) +
                         static_cast<size_t>(f.unallocSky < 0 ? 0 : f.unallocSky);
        size_t nGuide = static_cast<size_t>(f.unallocGui < 0 ? 0 : f.unallocGui);
        Conf__writeTargets(object.get(), field->unallocObject, nObject, false, options, status);
        Conf__writeTargets(guide.get(), field->unallocGuide, nGuide, true, options, status);

        if (*status) {
            // Nothing half-built is left behind.
            StatusType ignore = 0;
            CaskDelete(top.get(), &ignore);
            return;
        }
        *topId = top.release();
    } catch (const std::bad_alloc &) {
        *status = CONF__MALLOC;
        WoeRep(0, status, "Error getting memory while building the configuration structure");
    }
}

// Adds the message text for the current status, then the caller's message; does nothing when
// status is clear.
void ConfCaskCheck(const char *message, StatusType *status)
{
    if (!*status) return;
    char text[101];
    MessGetMsg(*status, 0, sizeof text, text);
    WoeRep(WOE_M_NOFMT, status, text);
    WoeRep(WOE_M_NOFMT, status, message);
}

// ---------------------------------------------------------------------------
// Element access.

namespace {

// Finds item 'name' of structure 'parent' and checks that element 'index'
// exists and that the item's type is one of 'codes'; returns the bytes per
// element (the whole first dimension for a two-dimensional item).
uint64_t Conf__element(CaskIdType parent, const char *name, long index,
                       std::initializer_list<CaskCodeType> codes, IdHolder &id,
                       CaskCodeType *codeOut, StatusType *status)
{
    // Rejects any item that is neither one- nor two-dimensional, and any index outside 0 to count
    // - 1, where count is the last dimension.
    if (*status) return 0;
    CaskFind(parent, name, id.out(), status);
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(id.get(), nullptr, &code, &ndims, dims, status);
    if (*status) return 0;
    bool typeOk = false;
    for (CaskCodeType c : codes) typeOk |= c == code;
    if (!typeOk || ndims < 1 || ndims > 2) {
        *status = CASK__TYPE;
        return 0;
    }
    uint64_t count = dims[ndims - 1];
    if (index < 0 || static_cast<uint64_t>(index) >= count) {
        *status = CASK__INDEXERR;
        return 0;
    }
    if (codeOut) *codeOut = code;
    // The result is the type size times the first dimension for a two-dimensional item: a [80, n]
    // character item gives 80, and an int item gives 4.
    return static_cast<uint64_t>(CaskTypeSize(code)) * (ndims == 2 ? dims[0] : 1u);
}

template <typename T>
void Conf__arrayGet(CaskIdType parent, const char *name, long index,
                    std::initializer_list<CaskCodeType> codes, T *value, StatusType *status)
{
    if (*status) return;
    IdHolder id;
    uint64_t size = Conf__element(parent, name, index, codes, id, nullptr, status);
    // The element size must equal sizeof(T), so a one-byte item cannot be read into a two-byte
    // value.
    if (!*status && size != sizeof(T)) *status = CASK__TYPE;
    uint64_t got = 0;
    CaskGet(id.get(), sizeof(T), static_cast<uint64_t>(index), value, &got, status);
    // A short read counts as undefined data.
    if (!*status && got != sizeof(T)) *status = CASK__UNDEFINED;
    if (*status) {
        std::string m = std::string("Error getting array item ") + name;
        ConfCaskCheck(m.c_str(), status);
    }
}

template <typename T>
void Conf__arrayPut(CaskIdType parent, const char *name, long index,
                    std::initializer_list<CaskCodeType> codes, T value, StatusType *status)
{
    if (*status) return;
    IdHolder id;
    uint64_t size = Conf__element(parent, name, index, codes, id, nullptr, status);
    if (!*status && size != sizeof(T)) *status = CASK__TYPE;
    CaskPut(id.get(), sizeof(T), static_cast<uint64_t>(index), &value, status);
    if (*status) {
        std::string m = std::string("Error putting array item ") + name;
        ConfCaskCheck(m.c_str(), status);
    }
}

}  // namespace

void ConfArrayGets(CaskIdType id, const char *name, long index, int16_t *value, StatusType *status)
{
    // Signed and unsigned shorts are both accepted and read as int16_t.
    Conf__arrayGet(id, name, index, {CASK_SHORT, CASK_USHORT}, value, status);
}

void ConfArrayGetc(CaskIdType id, const char *name, long index, char *value, StatusType *status)
{
    // Any one-byte type is accepted.
    Conf__arrayGet(id, name, index, {CASK_CHAR, CASK_BYTE, CASK_UBYTE}, value, status);
}

void ConfArrayGeti(CaskIdType id, const char *name, long index, int32_t *value, StatusType *status)
{
    Conf__arrayGet(id, name, index, {CASK_INT, CASK_UINT}, value, status);
}

void ConfArrayGetd(CaskIdType id, const char *name, long index, double *value, StatusType *status)
{
    Conf__arrayGet(id, name, index, {CASK_DOUBLE}, value, status);
}

void ConfArrayPuts(CaskIdType id, const char *name, long index, int16_t value, StatusType *status)
{
    Conf__arrayPut(id, name, index, {CASK_SHORT, CASK_USHORT}, value, status);
}

void ConfArrayPutc(CaskIdType id, const char *name, long index, char value, StatusType *status)
{
    Conf__arrayPut(id, name, index, {CASK_CHAR, CASK_BYTE, CASK_UBYTE}, value, status);
}

void ConfArrayPuti(CaskIdType id, const char *name, long index, int32_t value, StatusType *status)
{
    Conf__arrayPut(id, name, index, {CASK_INT, CASK_UINT}, value, status);
}

void ConfArrayPutd(CaskIdType id, const char *name, long index, double value, StatusType *status)
{
    Conf__arrayPut(id, name, index, {CASK_DOUBLE}, value, status);
}

// Reads the whole FIELD_TEXT_LEN-character text at index. The last character is always forced to
// zero, so the result is terminated; on failure the text is empty.
void ConfArrayGetString(CaskIdType id, const char *name, long index, char text[FIELD_TEXT_LEN],
                        StatusType *status)
{
    if (*status) return;
    IdHolder item;
    uint64_t size = Conf__element(id, name, index, {CASK_CHAR}, item, nullptr, status);
    if (!*status && size != FIELD_TEXT_LEN) *status = CASK__TYPE;
    CaskGet(item.get(), FIELD_TEXT_LEN, static_cast<uint64_t>(index) * FIELD_TEXT_LEN, text,
            nullptr, status);
    text[FIELD_TEXT_LEN - 1] = '\0';
    if (*status) {
        text[0] = '\0';
        std::string m = std::string("Error getting array item ") + name;
        ConfCaskCheck(m.c_str(), status);
    }
}

void ConfArrayPutString(CaskIdType id, const char *name, long index, const char *text,
                        StatusType *status)
{
    if (*status) return;
    IdHolder item;
    uint64_t size = Conf__element(id, name, index, {CASK_CHAR}, item, nullptr, status);
    if (!*status && size != FIELD_TEXT_LEN) *status = CASK__TYPE;
    char buf[FIELD_TEXT_LEN] = {};
    // At most FIELD_TEXT_LEN - 1 characters are stored, followed by zero bytes, so the stored text
    // is always terminated.
    memcpy(buf, text, strnlen(text, FIELD_TEXT_LEN - 1));
    CaskPut(item.get(), FIELD_TEXT_LEN, static_cast<uint64_t>(index) * FIELD_TEXT_LEN, buf, status);
    if (*status) {
        std::string m = std::string("Error putting array item ") + name;
        ConfCaskCheck(m.c_str(), status);
    }
}

// Copies size bytes of item name between two structures. For a two-dimensional character item the
// offsets count whole texts, so fromOffset 2 on a [80, n] name item starts 160 characters in.
void ConfArrayCopy(CaskIdType fromId, CaskIdType toId, const char *name, long size,
                   long fromOffset, long toOffset, StatusType *status)
{
    if (*status) return;
    IdHolder from, to;
    CaskFind(fromId, name, from.out(), status);
    CaskFind(toId, name, to.out(), status);
    CaskCodeType code = 0;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(from.get(), nullptr, &code, &ndims, dims, status);
    if (!*status && (size < 0 || fromOffset < 0 || toOffset < 0 || CaskTypeSize(code) == 0))
        *status = CASK__INDEXERR;
    if (!*status) {
        uint64_t unit = (code == CASK_CHAR && ndims == 2) ? dims[0] : 1u;
        std::vector<char> bytes(static_cast<size_t>(size));
        uint64_t got = 0;
        CaskGet(from.get(), bytes.size(), static_cast<uint64_t>(fromOffset) * unit, bytes.data(),
                &got, status);
        // A short read stops the copy before anything is written.
        if (!*status && got != bytes.size()) *status = CASK__INDEXERR;
        CaskPut(to.get(), bytes.size(), static_cast<uint64_t>(toOffset) * unit, bytes.data(),
                status);
    }
    if (*status) {
        std::string m = std::string("Error copying item ") + name;
        ConfCaskCheck(m.c_str(), status);
    }
}

namespace {

// Calls fn(itemId, code, ndims, dims) for every component of a structure.
template <typename Fn>
void Conf__forEachItem(CaskIdType structId, Fn fn, StatusType *status)
{
    // Items are numbered from 1. The not-found report that ends the list is annulled; any other
    // error ends the loop with status set.
    for (int32_t i = 1; !*status; ++i) {
        IdHolder item;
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
        // Scalars and items with no type size, such as structures, are skipped.
        if (!*status && ndims > 0 && CaskTypeSize(code) > 0) fn(item.get(), code, ndims, dims);
    }
}

}  // namespace

// Copies element from to element to in every array item of the structure. Both indices are checked
// against each item's length, and the first bad item stops the walk; memmove covers the case where
// from equals to.
void ConfCopyAllItems(CaskIdType structId, long from, long to, StatusType *status)
{
    if (*status) return;
    Conf__forEachItem(
        structId,
        [&](CaskIdType item, CaskCodeType code, int32_t ndims, uint32_t *dims) {
            uint64_t count = dims[ndims - 1];
            if (from < 0 || to < 0 || static_cast<uint64_t>(from) >= count ||
                static_cast<uint64_t>(to) >= count) {
                *status = CASK__INDEXERR;
                return;
            }
            uint64_t elem = static_cast<uint64_t>(CaskTypeSize(code));
            for (int32_t d = 0; d < ndims - 1; ++d) elem *= dims[d];
            void *data = nullptr;
            uint64_t length = 0;
            CaskPointer(item, &data, &length, status);
            if (*status) return;
            char *base = static_cast<char *>(data);
            // With elem 32, from 5 and to 2, the bytes at 160 move to 64.
            memmove(base + static_cast<uint64_t>(to) * elem, base + static_cast<uint64_t>(from) * elem,
                    elem);
        },
        status);
}

// Sets the last dimension of every array item to n and leaves the other dimensions as they are; n
// must lie between 0 and 0x7FFFFFFF.
void ConfResizeAllItems(CaskIdType structId, long n, StatusType *status)
{
    if (*status) return;
    if (n < 0 || n > 0x7FFFFFFF) {
        *status = CASK__INVDIMS;
        return;
    }
    Conf__forEachItem(
        structId,
        [&](CaskIdType item, CaskCodeType, int32_t ndims, uint32_t *dims) {
            // The dimensions filled by Conf__forEachItem are reused, with only the last one
            // changed.
            dims[ndims - 1] = static_cast<uint32_t>(n);
            CaskResize(item, ndims, dims, status);
        },
        status);
}

void FreeAndFind(CaskIdType parent, const char *name, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    // If freeing fails, *id keeps the old value and no find is made.
    if (*id) {
        CaskFreeId(*id, status);
        if (*status) {
            WoeRep(0, status, "Error freeing id (%ld) for item \"%s\"", static_cast<long>(*id), name);
            return;
        }
        *id = 0;
    }
    CaskFind(parent, name, id, status);
    if (*status) WoeRep(0, status, "Error finding CASK item \"%s\"", name);
}

// Sets configMjd and recomputes the apparent centre from the mean centre. The three values are
// stored only when the date and both results are finite.
void ChangeMjd(CaskIdType fieldData, double mjd, StatusType *status)
{
    if (*status) return;
    IdHolder cenRa, cenDec, config, appRa, appDec;
    CaskFind(fieldData, "cenRa", cenRa.out(), status);
    CaskFind(fieldData, "cenDec", cenDec.out(), status);
    CaskFind(fieldData, "configMjd", config.out(), status);
    CaskFind(fieldData, "appRa", appRa.out(), status);
    CaskFind(fieldData, "appDec", appDec.out(), status);
    double ra = 0.0, dec = 0.0;
    CaskGet(cenRa.get(), sizeof ra, 0, &ra, nullptr, status);
    CaskGet(cenDec.get(), sizeof dec, 0, &dec, nullptr, status);
    if (*status) return;
    double ara = 0.0, adec = 0.0;
    // The call to slaMap has zero proper motion, parallax and radial velocity, and takes the J2000
    // mean position to an apparent position at mjd.
    slaMap(ra, dec, 0.0, 0.0, 0.0, 0.0, 2000.0, mjd, &ara, &adec);
    // A date or centre that is not a number stores nothing.
    if (!std::isfinite(mjd) || !std::isfinite(ara) || !std::isfinite(adec)) {
        *status = CONF__UTDATE;
        return;
    }
    CaskPut(config.get(), sizeof mjd, 0, &mjd, status);
    CaskPut(appRa.get(), sizeof ara, 0, &ara, status);
    CaskPut(appDec.get(), sizeof adec, 0, &adec, status);
}

// ---------------------------------------------------------------------------
// The per-pivot part and the cross-references.

void ConfMakeObjects(CaskIdType top, CaskIdType pivots, char unallocatedType, StatusType *status)
{
    if (*status) return;
    {
        // An existing objects structure is left untouched; a not-found result is annulled and the
        // structure is built.
        IdHolder existing;
        WoeLevel level;
        CaskFind(top, "objects", existing.out(), status);
        if (!*status) return;  // already there: left untouched
        WoeAnnul(status);
    }
    IdHolder xPark, yPark, tPark, objects;
    CaskFind(pivots, "xPark", xPark.out(), status);
    CaskFind(pivots, "yPark", yPark.out(), status);
    CaskFind(pivots, "tPark", tPark.out(), status);
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskInfo(xPark.get(), nullptr, nullptr, &ndims, dims, status);
    if (*status) return;
    // xPark must be one-dimensional, and its length sets the pivot count p.
    if (ndims != 1) {
        *status = CASK__INVDIMS;
        return;
    }
    const size_t p = dims[0];
    const long n = static_cast<long>(p);
    try {
        std::vector<int32_t> x(p), y(p);
        std::vector<double> theta(p), zeros(p, 0.0);
        uint64_t got = 0;
        // Each park item must supply p full values, 4 bytes each for x and y and 8 for theta, or
        // status becomes CASK__INVITEM.
        CaskGet(xPark.get(), p * 4, 0, x.data(), &got, status);
        if (!*status && got != p * 4) *status = CASK__INVITEM;
        CaskGet(yPark.get(), p * 4, 0, y.data(), &got, status);
        if (!*status && got != p * 4) *status = CASK__INVITEM;
        CaskGet(tPark.get(), p * 8, 0, theta.data(), &got, status);
        if (!*status && got != p * 8) *status = CASK__INVITEM;
        if (*status) return;

        // Every pivot starts named "Parked", and the same buffer later fills the comments.
        std::vector<char> parked(p * FIELD_TEXT_LEN, '\0');
        for (size_t i = 0; i < p; ++i) Conf__putText(parked, i, FIELD_TEXT_LEN, "Parked");
        std::vector<int16_t> shortZero(p, 0), one(p, 1), minusOne(p, -1);
        // Every pivot starts with the unallocated type and a blank spectrograph.
        std::vector<char> type(p, unallocatedType), blank(p, ' ');

        CaskNew(top, "objects", 0, nullptr, CASK_STRUCT, 0, nullptr, objects.out(), status);
        CaskIdType o = objects.get();
        Conf__newItem(o, "name", CASK_CHAR, n, FIELD_TEXT_LEN, parked.data(), status);
        Conf__newItem(o, "ra", CASK_DOUBLE, n, 0, zeros.data(), status);
        Conf__newItem(o, "dec", CASK_DOUBLE, n, 0, zeros.data(), status);
        Conf__newItem(o, "fibre", CASK_SHORT, n, 0, shortZero.data(), status);
        Conf__newItem(o, "x", CASK_INT, n, 0, x.data(), status);
        Conf__newItem(o, "y", CASK_INT, n, 0, y.data(), status);
        Conf__newItem(o, "theta", CASK_DOUBLE, n, 0, theta.data(), status);
        Conf__newItem(o, "type", CASK_CHAR, n, 0, type.data(), status);
        Conf__newItem(o, "priority", CASK_SHORT, n, 0, one.data(), status);
        Conf__newItem(o, "magnitude", CASK_DOUBLE, n, 0, zeros.data(), status);
        Conf__newItem(o, "spectrograph", CASK_CHAR, n, 0, blank.data(), status);
        Conf__newItem(o, "pId", CASK_SHORT, n, 0, shortZero.data(), status);
        for (const char *d : {"dhdx", "dhdy", "dddx", "dddy"})
            Conf__newItem(o, d, CASK_DOUBLE, n, 0, zeros.data(), status);
        Conf__newItem(o, "comment", CASK_CHAR, n, FIELD_TEXT_LEN, parked.data(), status);
        // wlenIndex starts at -1 for every pivot.
        Conf__newItem(o, "wlenIndex", CASK_SHORT, n, 0, minusOne.data(), status);
        // A failure deletes the partly built objects structure, so a later call starts again from
        // nothing.
        if (*status) {
            StatusType ignore = 0;
            CaskDelete(o, &ignore);
        }
    } catch (const std::bad_alloc &) {
        *status = CONF__MALLOC;
    }
}

// Creates objects' index and each list's allocated item where absent. When index already exists it
// returns at once, without looking at the allocated items.
void ConfMakeIndexItems(CaskIdType top, StatusType *status)
{
    if (*status) return;
    IdHolder objects, index;
    CaskFind(top, "objects", objects.out(), status);
    if (*status) {
        WoeRep(0, status, "Error finding objects structure");
        return;
    }
    {
        WoeLevel level;
        CaskFind(objects.get(), "index", index.out(), status);
        if (!*status) return;
        WoeAnnul(status);
    }
    IdHolder ra;
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    CaskFind(objects.get(), "ra", ra.out(), status);
    CaskInfo(ra.get(), nullptr, nullptr, &ndims, dims, status);
    if (*status) return;
    // Index starts at -1 for every pivot, with its length taken from objects' ra.
    std::vector<int16_t> minusOne(dims[0], -1);
    Conf__newItem(objects.get(), "index", CASK_SHORT, static_cast<long>(dims[0]), 0,
                  minusOne.data(), status);

    // A list that already has an allocated item keeps it. Otherwise a zeroed item is created,
    // sized by the list's ra.
    for (const char *list : {"unallocGuide", "unallocObject"}) {
        IdHolder targets, allocated, tra;
        CaskFind(top, list, targets.out(), status);
        if (*status) return;
        {
            WoeLevel level;
            CaskFind(targets.get(), "allocated", allocated.out(), status);
            if (!*status) continue;
            WoeAnnul(status);
        }
        CaskFind(targets.get(), "ra", tra.out(), status);
        CaskInfo(tra.get(), nullptr, nullptr, &ndims, dims, status);
        if (*status) return;
        std::vector<char> zeros(dims[0], 0);
        Conf__newItem(targets.get(), "allocated", CASK_CHAR, static_cast<long>(dims[0]), 0,
                      zeros.data(), status);
    }
}
