// Depth-first traversal of a Cask tree with an explicit stack, and the
// reading of primitive elements.
#include "cask/cask_tools_internal.h"

#include <cstring>

#include <cstdio>
#include <new>
#include <vector>

namespace {

// One entry of the walk's explicit stack: a structure or structure array being visited and the
// position of its next child. The root frame is left unowned because its identifier belongs to the
// caller, so neither Cask__releaseAll nor the pop in Cask__Walk frees it.
struct Frame {
    Cask__WalkItem item;  // a structure or structure array being visited
    uint64_t next = 0;    // its next component or element, from 0
    uint64_t count = 0;   // elements of a structure array
    bool owned = false;   // the walk obtained item.id and releases it
};

// Frees with a local status so it can run while the walk carries a failure status without changing
// that status. A failure to free is not reported.
void Cask__release(CaskIdType id)
{
    StatusType ignore = 0;
    CaskFreeId(id, &ignore);
}

// Describes item id into *item (depth and subscripts are the caller's).
void Cask__describe(CaskIdType id, Cask__WalkItem *item, StatusType *status)
{
    item->id = id;
    CaskInfo(id, item->name, &item->code, &item->ndims, item->dims, status);
    // Terminates the name whatever CaskInfo wrote into it.
    item->name[CASK_NAME_SIZE - 1] = '\0';
    // An out-of-range dimension count is treated as a scalar, so later loops over dims and sub
    // stay within CASK_MAX_DIMS.
    if (item->ndims < 0 || item->ndims > CASK_MAX_DIMS) item->ndims = 0;
}

// Subscripts (1-based, first fastest) of linear element number k (from 0).
void Cask__subscripts(const Cask__WalkItem &array, uint64_t k, Cask__WalkItem *elem)
{
    elem->element = true;
    elem->nsub = array.ndims;
    // Example: dims {3,4} and k = 7. At i=0, 7 % 3 + 1 = 2 and k becomes 2; at i=1, 2 % 4 + 1 = 3.
    // The subscripts are [2,3]. A zero dimension counts as 1 so the modulus never divides by zero.
    for (int32_t i = 0; i < array.ndims; ++i) {
        uint64_t d = array.dims[i] ? array.dims[i] : 1;
        elem->sub[i] = static_cast<uint32_t>(k % d + 1);
        k /= d;
    }
}

// Releases only owned frames, so the root identifier stays with the caller; clearing the stack
// makes a second call harmless.
void Cask__releaseAll(std::vector<Frame> &stack)
{
    for (const Frame &f : stack)
        if (f.owned) Cask__release(f.item.id);
    stack.clear();
}

// Obtains the next component or element of the top frame: true with *child
// filled, false when the container is exhausted or failed (status set).
bool Cask__nextChild(Frame &f, Cask__WalkItem *child, StatusType *status)
{
    CaskIdType id = 0;
    // Elements of a structure array are reached by a one-subscript, 1-based linear index through
    // CaskCell, bounded by count. Components of a structure are reached by 1-based position
    // through CaskIndex until it answers CASK__NOITEM.
    if (f.item.isStructArray()) {
        if (f.next >= f.count) return false;
        uint32_t index = static_cast<uint32_t>(f.next + 1);
        CaskCell(f.item.id, 1, &index, &id, status);
    } else {
        // Keeps f.next + 1 within the int32_t that CaskIndex takes.
        if (f.next >= static_cast<uint64_t>(INT32_MAX)) return false;
        CaskIndex(f.item.id, static_cast<int32_t>(f.next + 1), &id, status);
        // Running past the last component is the normal end, so the status is cleared and the
        // frame reads as exhausted rather than failed.
        if (*status == CASK__NOITEM) {  // the end of the components
            *status = 0;
            return false;
        }
    }
    if (*status) return false;
    *child = Cask__WalkItem();
    Cask__describe(id, child, status);
    if (*status) {
        // Nobody else holds this identifier yet, so it must be freed here or it would leak.
        Cask__release(id);
        return false;
    }
    child->depth = f.item.depth + 1;
    if (f.item.isStructArray()) Cask__subscripts(f.item, f.next, child);
    // Advances only on success, so a failed child leaves next where it was.
    ++f.next;
    return true;
}

}  // namespace

// Reads through memcpy so that p need not be aligned; bytes are taken in host order. Character and
// byte codes load as signed 8-bit values. An unknown code returns the default signed zero.
Cask__Number Cask__LoadNumber(CaskCodeType code, const void *p)
{
    Cask__Number n;
    switch (code) {
    case CASK_CHAR:
    case CASK_BYTE: {
        int8_t x;
        memcpy(&x, p, 1);
        n.i = x;
        break;
    }
    case CASK_SHORT: {
        int16_t x;
        memcpy(&x, p, 2);
        n.i = x;
        break;
    }
    case CASK_INT: {
        int32_t x;
        memcpy(&x, p, 4);
        n.i = x;
        break;
    }
    case CASK_I64:
        memcpy(&n.i, p, 8);
        break;
    case CASK_UBYTE: {
        uint8_t x;
        memcpy(&x, p, 1);
        n.kind = CASK__UNSIGNED;
        n.u = x;
        break;
    }
    case CASK_USHORT: {
        uint16_t x;
        memcpy(&x, p, 2);
        n.kind = CASK__UNSIGNED;
        n.u = x;
        break;
    }
    case CASK_UINT: {
        uint32_t x;
        memcpy(&x, p, 4);
        n.kind = CASK__UNSIGNED;
        n.u = x;
        break;
    }
    case CASK_UI64:
        n.kind = CASK__UNSIGNED;
        memcpy(&n.u, p, 8);
        break;
    case CASK_FLOAT: {
        float x;
        memcpy(&x, p, 4);
        n.kind = CASK__REAL;
        n.d = x;
        break;
    }
    case CASK_DOUBLE:
        n.kind = CASK__REAL;
        memcpy(&n.d, p, 8);
        break;
    default:
        break;
    }
    return n;
}

uint64_t Cask__Elements(int32_t ndims, const uint32_t *dims)
{
    uint64_t n = 1;
    // Example: dims {70000,70000} gives 4.9e9, above UINT32_MAX, so UINT64_MAX is returned. Any
    // zero dimension gives 0, and ndims 0 gives 1.
    for (int32_t i = 0; i < ndims && i < CASK_MAX_DIMS; ++i) {
        n *= dims[i];
        if (n == 0) return 0;
        if (n > UINT32_MAX) return UINT64_MAX;  // never a real item
    }
    return n;
}

// Example: n=2 and v={3,4} write "[3", then ",4", then "]", giving "[3,4]". If snprintf truncates,
// the function stops with no closing bracket. n=0 leaves an empty string.
void Cask__FormatIndices(int32_t n, const uint32_t *v, char *out, size_t room)
{
    size_t at = 0;
    if (room == 0) return;
    out[0] = '\0';
    for (int32_t i = 0; i < n && i < CASK_MAX_DIMS; ++i) {
        int w = snprintf(out + at, room - at, i == 0 ? "[%lu" : ",%lu",
                         static_cast<unsigned long>(v[i]));
        if (w < 0 || static_cast<size_t>(w) >= room - at) return;
        at += static_cast<size_t>(w);
    }
    if (n > 0 && at + 1 < room) {
        out[at++] = ']';
        out[at] = '\0';
    }
}

CaskIdType Cask__Walk(CaskIdType id, Cask__Visitor &visitor, StatusType *status)
{
    // An incoming failure status makes the walk do nothing and return 0.
    if (*status) return 0;
    std::vector<Frame> stack;
    try {
        Frame root;
        // The root is described but not owned; only children obtained below are released by the
        // walk.
        Cask__describe(id, &root.item, status);
        if (*status) return 0;
        Cask__WalkAction act = visitor.enter(root.item, status);
        if (*status || act == CASK__WALK_STOP || act == CASK__WALK_KEEP) return 0;
        if (act == CASK__WALK_DESCEND && (root.item.isStruct() || root.item.isStructArray())) {
            uint64_t n = Cask__Elements(root.item.ndims, root.item.dims);
            root.count = n ? n : 1;
            stack.push_back(root);
        } else {
            // A root that is not descended into is entered and left at once.
            visitor.leave(root.item, status);
            return 0;
        }
        while (!stack.empty()) {
            Frame &top = stack.back();
            Cask__WalkItem child;
            // On a failure, visitor.failed may clear the status; the frame is then finished and
            // popped like an exhausted one, and the walk goes on with the parent's next child.
            if (!Cask__nextChild(top, &child, status)) {
                if (*status) {
                    visitor.failed(top.item, status);
                    if (*status) break;
                }
                // Copies the frame before pop_back, because top refers into the vector and dangles
                // after the pop.
                Frame done = stack.back();
                stack.pop_back();
                visitor.leave(done.item, status);
                if (done.owned) Cask__release(done.item.id);
                if (*status) break;
                continue;
            }
            act = visitor.enter(child, status);
            // KEEP hands the child's identifier to the caller unreleased, while every owned frame
            // above it is freed.
            if (act == CASK__WALK_KEEP && !*status) {
                Cask__releaseAll(stack);
                return child.id;
            }
            // Stopping leaves no leave calls for the frames still on the stack; their identifiers
            // are freed at the end.
            if (*status || act == CASK__WALK_STOP || act == CASK__WALK_KEEP) {
                Cask__release(child.id);
                break;
            }
            if (act == CASK__WALK_DESCEND && (child.isStruct() || child.isStructArray())) {
                Frame f;
                f.item = child;
                f.owned = true;
                uint64_t n = Cask__Elements(child.ndims, child.dims);
                f.count = n ? n : 1;
                // If push_back throws, the child is in no frame yet, so it is freed here before
                // the outer catch turns bad_alloc into CASK__NOMEM.
                try {
                    stack.push_back(f);
                } catch (...) {
                    Cask__release(child.id);
                    throw;
                }
            } else {
                visitor.leave(child, status);
                Cask__release(child.id);
                if (*status) break;
            }
        }
    } catch (const std::bad_alloc &) {
        // An earlier failure status is kept in preference to CASK__NOMEM.
        if (!*status) *status = CASK__NOMEM;
    }
    // Frees the owned frames left after a break or an allocation failure.
    Cask__releaseAll(stack);
    return 0;
}
