// Arg structures: a Cask structure used as a set of named scalars and texts,
// read and written with type conversion through ArgCvt.
#include <cstring>

#include "cask/cask_tools.h"

namespace {

// Frees the handle through a local status, so it runs even after a failure and never changes the
// caller's status.
void Arg__release(CaskIdType id)
{
    StatusType ignore = 0;
    CaskFreeId(id, &ignore);
}

// Stores value (of Cask type 'type') under name: a new scalar when the
// structure has no such component, else converted into the existing item.
void Arg__put(CaskIdType id, const char *name, int32_t type, const void *value,
              StatusType *status)
{
    // Like every entry point here except ArgNew and ArgDelete, it does nothing once status is
    // already set.
    if (*status) return;
    CaskIdType item = 0;
    CaskFind(id, name, &item, status);
    // A missing component is the only failure that is cleared. A new dimensionless item of the
    // given type is then created and filled with CaskTypeSize(type) bytes. Any other find result
    // falls through to ArgCvt, which converts into the existing item; the destination passed is
    // the item's handle.
    if (*status == CASK__NOITEM) {
        *status = 0;
        CaskNew(id, name, 0, nullptr, type, 0, nullptr, &item, status);
        CaskPut(item, static_cast<uint64_t>(CaskTypeSize(type)), 0, value, status);
    } else {
        ArgCvt(value, type, ARG_CASK, &item, sizeof item, status);
    }
    // The item handle is released whenever one was obtained, even if the put or conversion
    // afterwards set status.
    if (item) Arg__release(item);
}

// Reads component name converted to type into value (room bytes).
void Arg__get(CaskIdType id, const char *name, int32_t type, void *value, uint64_t room,
              StatusType *status)
{
    if (*status) return;
    CaskIdType item = 0;
    // ArgFind, unlike CaskFind, adds a report naming the missing component. The item is then
    // converted from its stored type into the caller's type, writing at most room bytes.
    ArgFind(id, name, &item, status);
    ArgCvt(&item, ARG_CASK, type, value, room, status);
    if (item) Arg__release(item);
}

}  // namespace

void ArgNew(CaskIdType *id, StatusType *status)
{
    // Creates an empty structure of type "ArgStructure". Components appear only as the put
    // routines add them.
    CaskCreate("ArgStructure", 0, nullptr, id, status);
}

void ArgFind(CaskIdType id, const char *name, CaskIdType *item, StatusType *status)
{
    if (*status) return;
    CaskFind(id, name, item, status);
    // The component name goes into the error report; a null name is shown as an empty string.
    if (*status) WoeRep(0, status, "Failed to find CASK item \"%s\"", name ? name : "");
}

void ArgPutc(CaskIdType id, const char *name, char value, StatusType *status)
{
    Arg__put(id, name, CASK_CHAR, &value, status);
}
void ArgPutus(CaskIdType id, const char *name, uint16_t value, StatusType *status)
{
    Arg__put(id, name, CASK_USHORT, &value, status);
}
void ArgPuts(CaskIdType id, const char *name, int16_t value, StatusType *status)
{
    Arg__put(id, name, CASK_SHORT, &value, status);
}
void ArgPuti(CaskIdType id, const char *name, int32_t value, StatusType *status)
{
    Arg__put(id, name, CASK_INT, &value, status);
}
void ArgPutu(CaskIdType id, const char *name, uint32_t value, StatusType *status)
{
    Arg__put(id, name, CASK_UINT, &value, status);
}
void ArgPuti64(CaskIdType id, const char *name, int64_t value, StatusType *status)
{
    Arg__put(id, name, CASK_I64, &value, status);
}
void ArgPutu64(CaskIdType id, const char *name, uint64_t value, StatusType *status)
{
    Arg__put(id, name, CASK_UI64, &value, status);
}
void ArgPutf(CaskIdType id, const char *name, float value, StatusType *status)
{
    Arg__put(id, name, CASK_FLOAT, &value, status);
}
void ArgPutd(CaskIdType id, const char *name, double value, StatusType *status)
{
    Arg__put(id, name, CASK_DOUBLE, &value, status);
}

void ArgPutString(CaskIdType id, const char *name, const char *text, StatusType *status)
{
    if (*status) return;
    // A null text is stored as the empty string.
    if (!text) text = "";
    CaskIdType item = 0;
    CaskFind(id, name, &item, status);
    if (*status == CASK__NOITEM) {
        *status = 0;
        // The length counts the terminating NUL, so "abc" needs 4 bytes. Texts longer than
        // CASK_MAX_DATA_BYTES fail before anything is created, so there is no handle to release.
        size_t n = strlen(text) + 1;
        if (n > CASK_MAX_DATA_BYTES) {
            *status = CASK__TOOLONG;
            return;
        }
        // A new text becomes a one-dimensional character array whose only dimension is the length
        // including the NUL.
        uint32_t dim = static_cast<uint32_t>(n);
        CaskNew(id, name, 0, nullptr, CASK_CHAR, 1, &dim, &item, status);
        CaskPut(item, n, 0, text, status);
    } else {
        // An existing component keeps its own type and receives the text through string
        // conversion.
        ArgCvt(text, ARG_STRING, ARG_CASK, &item, sizeof item, status);
    }
    if (item) Arg__release(item);
}

void ArgGetc(CaskIdType id, const char *name, char *value, StatusType *status)
{
    Arg__get(id, name, CASK_CHAR, value, sizeof *value, status);
}
void ArgGets(CaskIdType id, const char *name, int16_t *value, StatusType *status)
{
    Arg__get(id, name, CASK_SHORT, value, sizeof *value, status);
}
void ArgGetus(CaskIdType id, const char *name, uint16_t *value, StatusType *status)
{
    Arg__get(id, name, CASK_USHORT, value, sizeof *value, status);
}
void ArgGeti(CaskIdType id, const char *name, int32_t *value, StatusType *status)
{
    Arg__get(id, name, CASK_INT, value, sizeof *value, status);
}
void ArgGetu(CaskIdType id, const char *name, uint32_t *value, StatusType *status)
{
    Arg__get(id, name, CASK_UINT, value, sizeof *value, status);
}
void ArgGeti64(CaskIdType id, const char *name, int64_t *value, StatusType *status)
{
    Arg__get(id, name, CASK_I64, value, sizeof *value, status);
}
void ArgGetu64(CaskIdType id, const char *name, uint64_t *value, StatusType *status)
{
    Arg__get(id, name, CASK_UI64, value, sizeof *value, status);
}
void ArgGetf(CaskIdType id, const char *name, float *value, StatusType *status)
{
    Arg__get(id, name, CASK_FLOAT, value, sizeof *value, status);
}
void ArgGetd(CaskIdType id, const char *name, double *value, StatusType *status)
{
    Arg__get(id, name, CASK_DOUBLE, value, sizeof *value, status);
}

void ArgGetString(CaskIdType id, const char *name, uint64_t length, char *buffer,
                  StatusType *status)
{
    // length is the buffer's size in bytes and limits how much of the text is written.
    Arg__get(id, name, ARG_STRING, buffer, length, status);
}

void ArgDelete(CaskIdType id, StatusType *status)
{
    // Removes the structure and then frees its handle. Both calls share the caller's status, and
    // there is no entry guard.
    CaskDelete(id, status);
    CaskFreeId(id, status);
}

void ArgCheckItem(CaskIdType id, int32_t code, int32_t ndims, const int32_t *dims,
                  StatusType *status)
{
    // dims lists the expected sizes; a negative entry, or a negative ndims, means "don't check".
    if (*status) return;
    // ARG_STRING_SHORT is a text too, though the message names -2 as the lowest.
    if (code < ARG_STRING_SHORT || code > CASK_UI64) {
        WoeRep(0, status, "The CASK code of %d is invalid, must be between %d and %d",
               static_cast<int>(code), static_cast<int>(ARG_STRING), static_cast<int>(CASK_UI64));
        *status = CASK__INVCODE;
        return;
    }
    CaskCodeType actual = 0;
    int32_t actualNdims = 0;
    uint32_t actualDims[CASK_MAX_DIMS];
    // Fills in the item's type, dimension count and up to CASK_MAX_DIMS sizes.
    CaskInfo(id, nullptr, &actual, &actualNdims, actualDims, status);
    if (*status) return;

    // A text is a character array whose first dimension is its length.
    bool text = (code == ARG_STRING || code == ARG_STRING_SHORT);
    // A text is checked as a character array with one extra leading dimension. For example, expect
    // ARG_STRING with ndims 1 and dims {5}. A 5-entry array of 20-byte texts has actual dims {20,
    // 5}, so 2 dimensions are expected and dims[0] is compared with actualDims[1].
    int32_t expectCode = text ? CASK_CHAR : code;
    int32_t expectNdims = (ndims >= 0 && text) ? ndims + 1 : ndims;
    int32_t first = text ? 1 : 0;
    bool mismatch = false;

    // The code ARG_CASK accepts an item of any type.
    if (expectCode != ARG_CASK && expectCode != actual) {
        WoeRep(0, status, "Expected CASK item code is %s, actual is %s",
               CaskTypeToStr(expectCode, 1), CaskTypeToStr(actual, 1));
        mismatch = true;
    }
    if (expectNdims >= 0 && expectNdims != actualNdims) {
        WoeRep(0, status, "Expected CASK item to have %ld dimensions, but it had %ld",
               static_cast<long>(expectNdims), static_cast<long>(actualNdims));
        mismatch = true;
    }
    if (ndims > 0 && dims) {
        for (int32_t k = 0; k < ndims && k + first < actualNdims; ++k) {
            // The loop also stops at the item's real dimension count, so it never reads sizes the
            // item lacks.
            if (dims[k] < 0) continue;
            uint32_t have = actualDims[k + first];
            if (static_cast<uint32_t>(dims[k]) != have) {
                WoeRep(0, status, "Expected CASK item dimension %ld to be %ld but it is %ld",
                       static_cast<long>(k + first), static_cast<long>(dims[k]),
                       static_cast<long>(have));
                mismatch = true;
            }
        }
    }
    // Every mismatch is reported first, and only then is the single status CASK__INVITEM set.
    if (mismatch) *status = CASK__INVITEM;
}
