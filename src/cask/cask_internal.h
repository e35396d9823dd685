// Cask internals shared by the src/cask/cask_*.cpp files and the Cask tests.
// Not part of the public interface: other subsystems include cask.h only.
//
// Memory model (our choice):
//  - every internal item is one Cask__Block; blocks never move;
//  - every block is reached through a handle: an index into the handle table
//    whose cell holds the block's address and a generation number.  Parents,
//    components and identifiers hold handles; deleting a block empties its
//    cell and bumps the generation, so any identifier (or forged number) that
//    still names the old handle is refused with CASK__BADID instead of
//    reaching freed memory;
//  - an identifier of an item inside an exported buffer names a buffer
//    record (index + generation) and the word position of the item's
//    definition record; releasing the buffer bumps the record's generation.
#ifndef CASK_CASK_INTERNAL_H
#define CASK_CASK_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "cask/cask.h"

// Type code of a structure array inside blocks and export records.
constexpr uint8_t CASK__SARRAY = 10;

// ---------------------------------------------------------------------------
// Allocation.  Every allocation of the Cask core goes through these, so that
// tests can inject failures.  They return null on failure (never throw).
void *Cask__malloc(size_t n);
void *Cask__calloc(size_t n);  // zero-filled
void *Cask__realloc(void *p, size_t n);
void Cask__free(void *p);
// Test hook: the n-th allocation from now (1 = the next) fails, and every
// one after it too while 'sticky'; n <= 0 switches injection off.
void Cask__FailAllocAfter(long n, bool sticky = false);

// A small growable array of plain values using the allocators above.
template <class T>
struct Cask__Vec {
    T *v = nullptr;
    size_t n = 0, cap = 0;
    Cask__Vec() = default;
    Cask__Vec(const Cask__Vec &) = delete;
    Cask__Vec &operator=(const Cask__Vec &) = delete;
    ~Cask__Vec() { Cask__free(v); }
    bool reserve(size_t want)
    {
        if (want <= cap) return true;
        size_t nc = cap ? cap + cap / 2 : 16;
        if (nc < want) nc = want;
        if (nc > SIZE_MAX / sizeof(T)) return false;
        T *nv = static_cast<T *>(Cask__realloc(v, nc * sizeof(T)));
        if (!nv) return false;
        v = nv;
        cap = nc;
        return true;
    }
    bool push(const T &x)
    {
        if (n == cap && !reserve(n + 1)) return false;
        v[n++] = x;
        return true;
    }
    T &back() { return v[n - 1]; }
    void pop() { --n; }
    bool empty() const { return n == 0; }
};

// ---------------------------------------------------------------------------
// Blocks.
struct Cask__Block {
    uint32_t self;    // own handle
    uint32_t parent;  // handle of the parent structure or structure array, 0 for none
    uint8_t code;     // 0 structure, 10 structure array, else primitive type code
    uint8_t format;   // representation format of the data; 0 for structures
    int16_t ndims;    // primitive and structure array
    char name[CASK_NAME_SIZE];
    int32_t nextra;
    uint8_t *extra;  // nextra bytes of their own, null when nextra is 0
    // Structure: component handles, nitems used of maxitems (room; a multiple
    // of CASK_STRUCT_ROOM_STEP, allocated on the first component).
    // Structure array: the element handles, nitems of them (elements).
    int32_t maxitems;
    int32_t nitems;
    uint32_t *items;
    // Primitive: data (null while undefined), nbytes of it in use, cap bytes
    // allocated (a primitive that shrinks keeps its buffer).  Data of up to
    // 8 bytes (every scalar) lives in 'inl', inside the block.
    uint8_t *data;
    uint64_t nbytes;
    uint64_t cap;
    uint32_t dims[CASK_MAX_DIMS];
    alignas(8) uint8_t inl[8];
};

struct Cask__Handle {
    Cask__Block *block;  // null when the cell is free
    uint32_t gen;
    uint32_t next_free;
};

// A buffer accessed in place (CaskAccess, CaskRead).
struct Cask__ExtBuf {
    uint8_t *base;
    uint64_t length;  // bytes, from its word 1
    uint32_t gen;
    uint32_t nrefs;  // identifiers in use that refer into it
    uint32_t next_free;
    uint8_t live;   // 0 once released (CaskReadFree, CaskAccessEnd)
    uint8_t owned;  // 1 when Cask allocated it (CaskRead) and frees it
};

// An identifier table entry (idblock).
struct Cask__IdEntry {
    uint32_t ref;    // internal: handle; external: buffer record index
    uint32_t gen;    // generation of that handle or buffer record
    uint32_t pos;    // external: word position of the item's definition record
    uint8_t inuse;   // 0 when the entry is free
    uint8_t external;
    uint8_t free_buf;  // the 'free' flag: CaskReadFree releases the buffer
};

// A resolved item: internal block, or external record.
// An external record may also be one of a buffer being imported (buf null,
// base set, swap when its byte order is not local).
struct Cask__Ref {
    Cask__Block *b = nullptr;     // internal item, or null
    Cask__ExtBuf *buf = nullptr;  // external item's buffer record (null while importing)
    uint8_t *base = nullptr;      // external: start of the export buffer
    uint32_t bufidx = 0;
    uint32_t pos = 0;             // external: record word position
    bool swap = false;            // external: records not in local byte order
    bool external() const { return b == nullptr; }
};

// Handles.
uint32_t Cask__NewHandle(Cask__Block *b);  // 0 on memory failure
Cask__Block *Cask__HandleBlock(uint32_t h);
void Cask__FreeHandle(uint32_t h);

// Blocks: a new block with the given header and its own handle, or null
// (memory).  Structures get no room until their first component.
Cask__Block *Cask__NewBlock(uint8_t code, const char *name, int32_t nextra, const void *extra);
// Deletes a block and everything beneath it (no recursion), without
// touching its parent.
void Cask__DeleteTree(Cask__Block *b);
// Appends component c (a top-level block) to structure s: false on memory.
bool Cask__Append(Cask__Block *s, Cask__Block *c);
// Elements of a structure array: max(1, product of dims), or 0 when the
// product passes CASK_MAX_STRUCT_ELEMENTS.
uint64_t Cask__ArrayElements(int ndims, const uint32_t *dims);
// Bytes of a primitive's data, or UINT64_MAX when the product overflows or
// passes CASK_MAX_DATA_BYTES.
uint64_t Cask__DataBytes(uint8_t code, int ndims, const uint32_t *dims);

// Identifiers.
// Hands out the lowest free identifier and fills it; 0 on memory failure.
CaskIdType Cask__NewId(const Cask__Ref &r, bool free_buf, StatusType *status);
// Validates an identifier and resolves its item (CASK__BADID).
bool Cask__Resolve(CaskIdType id, Cask__Ref *r, StatusType *status);
// The identifier's entry, or null when out of range or free.
Cask__IdEntry *Cask__Entry(CaskIdType id);

// External buffers.
// Registers a buffer for in-place access; index or UINT32_MAX on memory failure.
uint32_t Cask__NewBuffer(uint8_t *base, uint64_t length, bool owned);
Cask__ExtBuf *Cask__Buffer(uint32_t idx);
// True when [base, base + length) overlaps a buffer accessed in place now.
bool Cask__BufferInUse(const uint8_t *base, uint64_t length);
// Releases (frees when owned) a buffer: identifiers into it become invalid.
void Cask__EndBuffer(uint32_t idx);

// ---------------------------------------------------------------------------
// Byte access: unaligned, in either byte order.
inline uint32_t Cask__bswap32(uint32_t x) { return __builtin_bswap32(x); }
inline uint16_t Cask__bswap16(uint16_t x) { return __builtin_bswap16(x); }
inline uint32_t Cask__rd32(const uint8_t *base, uint64_t word, bool swap = false)
{
    uint32_t x;
    memcpy(&x, base + word * 4, 4);
    return swap ? Cask__bswap32(x) : x;
}
inline void Cask__wr32(uint8_t *base, uint64_t word, uint32_t x)
{
    memcpy(base + word * 4, &x, 4);
}
inline int16_t Cask__rd16(const uint8_t *at, bool swap = false)
{
    uint16_t x;
    memcpy(&x, at, 2);
    if (swap) x = Cask__bswap16(x);
    int16_t s;
    memcpy(&s, &x, 2);
    return s;
}
inline void Cask__wr16(uint8_t *at, int16_t v)
{
    memcpy(at, &v, 2);
}

constexpr bool Cask__LittleEndian()
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return true;
#else
    return false;
#endif
}

// ---------------------------------------------------------------------------
// Items seen alike whether internal or external (export, size, packed
// images, copy).
struct Cask__View {
    uint8_t code;
    uint8_t format;
    int16_t ndims;
    const char *name;      // 16 bytes, NUL-terminated
    const uint8_t *extra;  // nextra bytes
    int32_t nextra;
    uint32_t dims[CASK_MAX_DIMS];
    uint32_t nchildren;    // components or elements
    uint8_t *data;         // primitive data, null when undefined
    uint64_t nbytes;       // primitive data bytes (also when undefined)
};
void Cask__GetView(const Cask__Ref &r, Cask__View *v);
// Component or element i (from 0) of a structure or structure array.
Cask__Ref Cask__Child(const Cask__Ref &r, uint32_t i);
// Word position of the extra-information field of an external record.
uint64_t Cask__ExtExtraWord(const Cask__Ref &r);
// Deep copy of any item (internal, external, or a record of a buffer being
// imported) as a new top-level internal tree; null with CASK__NOMEM.
Cask__Block *Cask__CopyTree(const Cask__Ref &src, StatusType *status);

// Converts a primitive's data to the local format when its format differs
// (once): internal block or external record.  Returns the item's format.
void Cask__MakeLocal(const Cask__Ref &r);

// ---------------------------------------------------------------------------
// Data representation.
// The local format code of a type on this machine.
int Cask__LocalFormat(uint8_t code);
// Converts nelem elements of the given type from format 'from' to the local
// representation in place.  Returns the format the data is in afterwards:
// the local one, or 'from' unchanged for a combination that is not converted.
int Cask__convert(uint8_t code, int from, uint8_t *data, uint64_t nelem);
// Single-element conversions (tests).
float Cask__VaxF(const uint8_t b[4]);
double Cask__VaxD(const uint8_t b[8]);
double Cask__VaxG(const uint8_t b[8]);

// ---------------------------------------------------------------------------
// Export buffers.
// Validates an export buffer of 'length' bytes (header and the whole tree)
// without changing it; sets *swap when its byte order is not local.
// *maxdepth (may be null) receives the deepest nesting, for Cask__SwapRecords.
bool Cask__Validate(const uint8_t *buf, uint64_t length, bool *swap, StatusType *status,
                    uint64_t *maxdepth = nullptr);
// Puts the definition records of a validated buffer into local order in
// place (words 1-3 too, word 0 inverted).  False (nothing changed) when its
// stack cannot be had.
bool Cask__SwapRecords(uint8_t *buf, uint64_t maxdepth);
// Accesses a buffer in place; an 'owned' one (CaskRead) belongs to Cask and
// is released on failure.
void Cask__AccessOwned(uint8_t *buf, uint64_t length, bool owned, CaskIdType *id,
                       StatusType *status);

#endif
