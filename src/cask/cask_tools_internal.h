// Internals of the Cask tools (cask_tools.h): the depth-first traversal
// shared by the listing, the name search and the Arg text forms, and the
// reading of primitive elements.  Internal to src/cask.
//
// Trees can be as deep as a script or a file makes them, so the walk keeps
// its own stack instead of recursing.  Every identifier it obtains is
// released when the walk leaves that item, except one the visitor asks to
// keep.
#ifndef CASK_CASK_TOOLS_INTERNAL_H
#define CASK_CASK_TOOLS_INTERNAL_H

#include <cstdint>
#include <cstdio>

#include "cask/cask.h"

// One visited item.
struct Cask__WalkItem {
    CaskIdType id = 0;
    int depth = 0;            // 0 for the item the walk starts at
    char name[CASK_NAME_SIZE] = "";
    CaskCodeType code = 0;    // CASK_STRUCT for structures and structure arrays
    int32_t ndims = 0;
    uint32_t dims[CASK_MAX_DIMS] = {};
    bool element = false;     // an element of a structure array
    int32_t nsub = 0;         // its subscripts (1-based, first fastest)
    uint32_t sub[CASK_MAX_DIMS] = {};
    bool isStruct() const { return code == CASK_STRUCT && ndims == 0; }
    bool isStructArray() const { return code == CASK_STRUCT && ndims > 0; }
};

enum Cask__WalkAction {
    CASK__WALK_DESCEND,  // visit the item's components or elements next
    CASK__WALK_SKIP,     // do not look beneath this item
    CASK__WALK_STOP,     // end the walk
    CASK__WALK_KEEP      // end the walk and hand this item's identifier to the caller
};

class Cask__Visitor {
public:
    virtual ~Cask__Visitor() = default;
    // Called for each item before anything beneath it.
    virtual Cask__WalkAction enter(const Cask__WalkItem &item, StatusType *status) = 0;
    // Called after everything beneath an item that was entered (also for
    // items not descended into), unless the walk was stopped.
    virtual void leave(const Cask__WalkItem &, StatusType *) {}
    // Called when a component or element of 'parent' cannot be reached
    // (status holds the failure).  The visitor may clear the status to go on
    // with the parent's next sibling; otherwise the walk ends.
    virtual void failed(const Cask__WalkItem &, StatusType *) {}
};

// Walks the tree from id (which the caller owns and which is never
// released).  Returns the identifier of the item the visitor kept, or 0.
// Statuses: CASK__NOMEM (the walk's stack), those of CaskInfo, and whatever
// the visitor leaves set.
CaskIdType Cask__Walk(CaskIdType id, Cask__Visitor &visitor, StatusType *status);

// Formats "[i,j,...]" (subscripts) or "[d0,d1,...]" (dimensions) into out
// (room for at least 7 * 11 + 3 bytes).
void Cask__FormatIndices(int32_t n, const uint32_t *v, char *out, size_t room);
enum { CASK__INDICES_ROOM = CASK_MAX_DIMS * 11 + 3 };

// Number of elements of an item with these dimensions (1 for a scalar).
uint64_t Cask__Elements(int32_t ndims, const uint32_t *dims);

// The listing of CaskList written to a stream.
void Cask__ListTo(FILE *out, CaskIdType id, StatusType *status);

// One element of a primitive, read from memory (unaligned).  Character,
// byte, short, int and 64-bit signed types fill i; the unsigned types u;
// float and double d.
enum Cask__NumberKind { CASK__SIGNED, CASK__UNSIGNED, CASK__REAL };
struct Cask__Number {
    Cask__NumberKind kind = CASK__SIGNED;
    int64_t i = 0;
    uint64_t u = 0;
    double d = 0.0;
};
Cask__Number Cask__LoadNumber(CaskCodeType code, const void *p);

// Calls f(element address) for the elements of primitive id (of type code,
// total elements) in order, reading them in small chunks, until f returns
// false.  Statuses: those of CaskGet.
template <class F>
void Cask__ForEachElement(CaskIdType id, CaskCodeType code, uint64_t total, F f,
                          StatusType *status)
{
    const uint64_t size = static_cast<uint64_t>(CaskTypeSize(code));
    if (*status || size == 0) return;
    unsigned char chunk[64 * 8];
    const uint64_t perChunk = sizeof chunk / size;
    for (uint64_t first = 0; first < total; first += perChunk) {
        uint64_t n = total - first < perChunk ? total - first : perChunk;
        uint64_t got = 0;
        CaskGet(id, n * size, first, chunk, &got, status);
        if (*status) return;
        for (uint64_t i = 0; i < got / size; ++i)
            if (!f(chunk + i * size)) return;
    }
}

#endif
