// Depth-first traversal of a Cask tree, shared by the listing, the name
// search and the Arg text forms.  Internal to src/cask.
//
// Trees can be as deep as a script or a file makes them, so the walk keeps
// its own stack instead of recursing.  Every identifier it obtains is
// released when the walk leaves that item, except one the visitor asks to
// keep.
#ifndef CASK_CASK_WALK_H
#define CASK_CASK_WALK_H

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

#endif
