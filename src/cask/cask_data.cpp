// Cask data: put, get, pointer, packed structure images, and the
// lazy conversion of foreign data on first access.
#include "cask/cask_internal.h"

// Records the new format in the item's own block when it has one, otherwise in byte 1 of its
// record inside an exported buffer, where the record starts at word pos and each word is 4 bytes.
static void Cask__SetFormat(const Cask__Ref &r, int format)
{
    if (r.b)
        r.b->format = uint8_t(format);
    else
        r.base[uint64_t(r.pos) * 4 + 1] = uint8_t(format);
}

// Converts an item's whole data in place on first access. Structures, structure arrays and
// undefined primitives are skipped. The format is rewritten only when Cask__convert reports a
// change, so combinations it leaves alone keep their foreign tag.
void Cask__MakeLocal(const Cask__Ref &r)
{
    Cask__View v;
    Cask__GetView(r, &v);
    if (!v.data || v.code == 0 || v.code == CASK__SARRAY) return;
    if (v.format == Cask__LocalFormat(v.code)) return;
    int es = CaskTypeSize(v.code);
    // Elements are nbytes over the type size; a type size of 0 gives 0 elements.
    int f = Cask__convert(v.code, v.format, v.data, es ? v.nbytes / uint64_t(es) : 0);
    if (f != v.format) Cask__SetFormat(r, f);
}

// Gives an undefined internal primitive its (zero-filled) buffer.
static bool Cask__Define(const Cask__Ref &r, StatusType *status)
{
    if (!r.b) {
        *status = CASK__EXTERN;  // no room for data inside an exported buffer
        return false;
    }
    Cask__Block *b = r.b;
    // Data of at most sizeof inl bytes lives inside the block itself; larger data is zero-filled
    // on the heap, with cap equal to nbytes.
    if (b->nbytes <= sizeof b->inl) {
        memset(b->inl, 0, sizeof b->inl);
        b->data = b->inl;
        b->cap = sizeof b->inl;
    } else {
        b->data = static_cast<uint8_t *>(Cask__calloc(size_t(b->nbytes)));
        if (!b->data) {
            *status = CASK__NOMEM;
            return false;
        }
        b->cap = b->nbytes;
    }
    // All-zero bytes mean the same in every format, so a fresh buffer is tagged local.
    b->format = uint8_t(Cask__LocalFormat(b->code));
    return true;
}

// Bytes available from element 'offset' on.
static uint64_t Cask__Available(const Cask__View &v, uint64_t offset)
{
    uint64_t es = uint64_t(CaskTypeSize(v.code));
    uint64_t nelem = es ? v.nbytes / es : 0;
    // Offset counts elements while the result is in bytes. With a 4-byte type and nbytes 40 there
    // are 10 elements: offset 3 leaves 28 bytes, and offset 10 or more leaves 0.
    if (offset >= nelem) return 0;
    return v.nbytes - offset * es;
}

static uint64_t Cask__PutPrim(const Cask__Ref &r, uint64_t length, uint64_t offset,
                              const uint8_t *src, StatusType *status)
{
    Cask__View v;
    Cask__GetView(r, &v);
    uint64_t count = Cask__Available(v, offset);
    if (length < count) count = length;
    if (!v.data) {
        if (!Cask__Define(r, status)) return 0;
        Cask__GetView(r, &v);
    } else if (v.format != Cask__LocalFormat(v.code) && count < v.nbytes) {
        Cask__MakeLocal(r);
    }
    if (count) memcpy(v.data + offset * uint64_t(CaskTypeSize(v.code)), src, size_t(count));
    // The data is now in local format, unless a foreign combination that is
    // never converted was only partly overwritten.
    if (count == v.nbytes) Cask__SetFormat(r, Cask__LocalFormat(v.code));
    return count;
}

static uint64_t Cask__GetPrim(const Cask__Ref &r, uint64_t length, uint64_t offset, uint8_t *dst,
                              StatusType *status)
{
    Cask__View v;
    Cask__GetView(r, &v);
    if (!v.data) {
        *status = CASK__UNDEFINED;
        return 0;
    }
    // The whole item is converted, not just the slice being read.
    Cask__MakeLocal(r);
    uint64_t count = Cask__Available(v, offset);
    if (length < count) count = length;
    if (count) memcpy(dst, v.data + offset * uint64_t(CaskTypeSize(v.code)), size_t(count));
    return count;
}

// The packed image of every primitive beneath a structure or structure
// array, depth first, each at its type's alignment (4 at most).
static uint64_t Cask__Packed(const Cask__Ref &top, uint64_t length, uint8_t *buf, bool put,
                             StatusType *status)
{
    // n is the child count of r and next is the index of the next child to visit.
    struct Frame {
        Cask__Ref r;
        uint32_t n, next;
    };
    Cask__Vec<Frame> stack;
    Cask__View v;
    Cask__GetView(top, &v);
    uint64_t pos = 0;
    if (!stack.push(Frame{top, v.nchildren, 0})) {
        *status = CASK__NOMEM;
        return 0;
    }
    while (!stack.empty() && *status == 0) {
        Frame &f = stack.back();
        if (f.next == f.n) {
            stack.pop();
            continue;
        }
        Cask__Ref c = Cask__Child(f.r, f.next++);
        Cask__GetView(c, &v);
        // Structures and structure arrays add no bytes of their own. Their children are pushed and
        // walked depth first, without recursion.
        if (v.code == 0 || v.code == CASK__SARRAY) {
            if (v.nchildren && !stack.push(Frame{c, v.nchildren, 0})) *status = CASK__NOMEM;
            continue;
        }
        uint64_t align = uint64_t(CaskTypeSize(v.code));
        if (align > 4) align = 4;
        // If pos is 5, a 4-byte int rounds it up to 8 and a 2-byte short rounds it to 6. 8-byte
        // types align only to 4.
        pos = (pos + align - 1) / align * align;
        // Once padding runs past the buffer, pos is held at length, and every later primitive
        // copies nothing.
        if (pos > length) {
            pos = length;
            continue;
        }
        if (put)
            pos += Cask__PutPrim(c, length - pos, 0, buf + pos, status);
        else
            pos += Cask__GetPrim(c, length - pos, 0, buf + pos, status);
    }
    return pos;
}

void CaskPut(CaskIdType id, uint64_t length, uint64_t offset, const void *data,
             StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    // A null pointer makes a zero-length put, which still defines an undefined primitive as
    // zero-filled.
    if (!data) length = 0;
    auto *src = static_cast<uint8_t *>(const_cast<void *>(data));
    if (v.code == 0 || v.code == CASK__SARRAY)
        Cask__Packed(r, length, src, true, status);
    else
        Cask__PutPrim(r, length, offset, src, status);
}

void CaskGet(CaskIdType id, uint64_t length, uint64_t offset, void *data, uint64_t *actlen,
             StatusType *status)
{
    if (*status) return;
    // actlen is zeroed before resolution, so a failed lookup reports 0 bytes.
    if (actlen) *actlen = 0;
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    if (!data) length = 0;
    auto *dst = static_cast<uint8_t *>(data);
    uint64_t n;
    if (v.code == 0 || v.code == CASK__SARRAY)
        n = Cask__Packed(r, length, dst, false, status);
    else
        n = Cask__GetPrim(r, length, offset, dst, status);
    if (actlen) *actlen = n;
}

void CaskPointer(CaskIdType id, void **data, uint64_t *length, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    if (v.code == 0 || v.code == CASK__SARRAY) {
        *status = CASK__NOTPRIM;
        return;
    }
    // The memory is handed out already defined and converted, because reads through the pointer
    // bypass the lazy conversion.
    if (!v.data) {
        if (!Cask__Define(r, status)) return;
    } else {
        Cask__MakeLocal(r);
    }
    // The view is fetched again because Cask__Define may have just set data.
    Cask__GetView(r, &v);
    if (data) *data = v.data;
    if (length) *length = v.nbytes;
}

int CaskIsDefined(CaskIdType id, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return 0;
    Cask__View v;
    Cask__GetView(r, &v);
    // Only primitives can be undefined; other items report CASK__NOTPRIM and 0.
    if (v.code == 0 || v.code == CASK__SARRAY) {
        *status = CASK__NOTPRIM;
        return 0;
    }
    return v.data ? 1 : 0;
}
