// Cask items: creating, navigating, describing and changing the tree, deep
// copies.  Every walk over a tree is iterative: a tree built
// from outside input may be deep.
#include "cask/cask_internal.h"

// ---------------------------------------------------------------------------
// Views of internal and external items.

uint64_t Cask__ExtExtraWord(const Cask__Ref &r)
{
    // Reads the record header: byte 0 is the code and bytes 2-3 are a 16-bit count. The four words
    // after the header hold the name, so what varies starts at word pos+5. A structure has cnt
    // component positions there. A structure array has cnt dims and then one position per element.
    // A primitive has a data word and then cnt dims. For example, a 2-dimensional primitive at
    // word 10 has its extra field at word 10+6+2 = 18.
    const uint8_t *rec = r.base + uint64_t(r.pos) * 4;
    int16_t cnt = Cask__rd16(rec + 2, r.swap);
    if (rec[0] == 0) return uint64_t(r.pos) + 5 + uint64_t(cnt);
    if (rec[0] == CASK__SARRAY) {
        uint32_t dims[CASK_MAX_DIMS];
        // The loop stops at CASK_MAX_DIMS, the size of the local dims array, whatever the stored
        // count says.
        for (int k = 0; k < cnt && k < CASK_MAX_DIMS; k++) dims[k] = Cask__rd32(r.base, r.pos + 5 + k, r.swap);
        return uint64_t(r.pos) + 5 + uint64_t(cnt) + Cask__ArrayElements(cnt, dims);
    }
    return uint64_t(r.pos) + 6 + uint64_t(cnt);
}

// Fills one common description from either a block or an export record, so that export, size,
// packing and copying need no separate internal and external paths.
void Cask__GetView(const Cask__Ref &r, Cask__View *v)
{
    if (r.b) {
        const Cask__Block *b = r.b;
        v->code = b->code;
        v->format = b->format;
        v->ndims = b->ndims;
        v->name = b->name;
        v->extra = b->extra;
        v->nextra = b->nextra;
        memcpy(v->dims, b->dims, sizeof v->dims);
        // Only containers report children; nitems of a primitive is not read.
        v->nchildren = (b->code == 0 || b->code == CASK__SARRAY) ? uint32_t(b->nitems) : 0;
        v->data = b->data;
        v->nbytes = b->nbytes;
        return;
    }
    const uint8_t *rec = r.base + uint64_t(r.pos) * 4;
    int16_t cnt = Cask__rd16(rec + 2, r.swap);
    v->code = rec[0];
    v->format = rec[1];
    v->name = reinterpret_cast<const char *>(rec + 4);
    // External primitives start out undefined; data is set below only when their data word is
    // nonzero.
    v->data = nullptr;
    v->nbytes = 0;
    v->nchildren = 0;
    memset(v->dims, 0, sizeof v->dims);
    uint64_t xw;
    if (v->code == 0) {
        v->ndims = 0;
        v->nchildren = uint32_t(cnt);
        xw = uint64_t(r.pos) + 5 + uint64_t(cnt);
    } else if (v->code == CASK__SARRAY) {
        v->ndims = cnt;
        // Structure array dims start at word pos+5. The element positions follow the dims, which
        // is why xw also skips the m element words.
        for (int k = 0; k < cnt; k++) v->dims[k] = Cask__rd32(r.base, r.pos + 5 + k, r.swap);
        uint64_t m = Cask__ArrayElements(cnt, v->dims);
        v->nchildren = uint32_t(m);
        xw = uint64_t(r.pos) + 5 + uint64_t(cnt) + m;
    } else {
        v->ndims = cnt;
        // Primitive dims start one word later, at pos+6, because word pos+5 holds the data
        // position in words from the buffer start, with 0 meaning undefined.
        for (int k = 0; k < cnt; k++) v->dims[k] = Cask__rd32(r.base, r.pos + 6 + k, r.swap);
        uint32_t dp = Cask__rd32(r.base, r.pos + 5, r.swap);
        // nbytes comes from the code and dims even when the data is undefined, matching the
        // internal nbytes of an undefined primitive.
        v->nbytes = Cask__DataBytes(v->code, cnt, v->dims);
        if (dp) v->data = r.base + uint64_t(dp) * 4;
        xw = uint64_t(r.pos) + 6 + uint64_t(cnt);
    }
    // The extra field begins with a 16-bit byte count, and its bytes follow at once, two bytes
    // into word xw.
    v->nextra = Cask__rd16(r.base + xw * 4, r.swap);
    v->extra = r.base + xw * 4 + 2;
}

// Callers keep i below the item's nchildren; i is not checked here.
Cask__Ref Cask__Child(const Cask__Ref &r, uint32_t i)
{
    Cask__Ref c;
    if (r.b) {
        c.b = Cask__HandleBlock(r.b->items[i]);
        return c;
    }
    // The child shares the parent's buffer, base, buffer index and byte order, so only pos is
    // replaced.
    c = r;
    const uint8_t *rec = r.base + uint64_t(r.pos) * 4;
    int16_t cnt = Cask__rd16(rec + 2, r.swap);
    // The child positions of a structure follow the name words directly. For a structure array
    // they follow its cnt dims. For example, element 3 of a 2-dimensional array is read from word
    // pos+5+3+2.
    uint64_t w = uint64_t(r.pos) + 5 + i + (rec[0] == CASK__SARRAY ? uint64_t(cnt) : 0);
    c.pos = Cask__rd32(r.base, w, r.swap);
    return c;
}

// ---------------------------------------------------------------------------
// Local helpers.

static bool Cask__IsContainer(uint8_t code)
{
    return code == 0 || code == CASK__SARRAY;
}

static bool Cask__ValidCode(CaskCodeType code)
{
    // Code 10 is refused because structure arrays are requested as structures with dimensions,
    // never by their internal code.
    return code >= 0 && code <= 12 && code != CASK__SARRAY;
}

// Element number (from 0) of a structure array element given by indices.
static bool Cask__CellNumber(int ndims, const uint32_t *dims, uint64_t nelem, int32_t nind,
                             const uint32_t *ind, uint64_t *out)
{
    // Indices are 1-based. With one index per dimension they are combined with the first index
    // varying fastest. For example, dims {3,4} and indices (2,3) give 1 + 2*3 = 7.
    if (!ind || nind < 1 || nind > CASK_MAX_DIMS) return false;
    if (nind == ndims) {
        uint64_t n = 0, stride = 1;
        bool ok = true;
        for (int k = 0; k < nind; k++) {
            if (ind[k] < 1 || ind[k] > dims[k]) {
                ok = false;
                break;
            }
            n += uint64_t(ind[k] - 1) * stride;
            stride *= dims[k];
        }
        if (ok && n < nelem) {
            *out = n;
            return true;
        }
    }
    // A single index is also accepted as a 1-based element number over all elements, whatever
    // ndims is. This is the fallback when the per-dimension form failed or did not apply.
    if (nind == 1 && ind[0] >= 1 && ind[0] <= nelem) {
        *out = ind[0] - 1;
        return true;
    }
    return false;
}

// Removes a component from its parent (later components move up).
static void Cask__Unlink(Cask__Block *c)
{
    // The search runs from the last component. memmove closes the gap, so the components keep
    // their order and indices after the removed one drop by one.
    Cask__Block *p = Cask__HandleBlock(c->parent);
    if (p) {
        for (int32_t i = p->nitems - 1; i >= 0; i--) {
            if (p->items[i] == c->self) {
                memmove(p->items + i, p->items + i + 1, size_t(p->nitems - 1 - i) * sizeof(uint32_t));
                p->nitems--;
                break;
            }
        }
    }
    // The parent handle is cleared even when it named no block, so the component is top-level
    // afterwards; its block is not freed.
    c->parent = 0;
}

// The new empty structures of a structure array, elements [from, to).
static bool Cask__MakeElements(Cask__Block *a, int32_t from, int32_t to)
{
    // Each element is an empty structure with the array's name and extra information. The caller
    // must have room in items for 'to' handles.
    for (int32_t i = from; i < to; i++) {
        Cask__Block *e = Cask__NewBlock(0, a->name, a->nextra, a->extra);
        if (!e) return false;
        e->parent = a->self;
        a->items[i] = e->self;
        // nitems moves up one element at a time, so after a failure it counts exactly the elements
        // made, and the caller's cleanup frees just those.
        a->nitems = i + 1;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Creating and navigating.

void CaskNew(CaskIdType parent_id, const char *name, int32_t nextra, const void *extra,
             CaskCodeType code, int32_t ndims, const uint32_t *dims, CaskIdType *id,
             StatusType *status)
{
    // A nonzero status on entry makes this a no-op, so a sequence of calls can share one status
    // and stop at the first error.
    if (*status) return;
    Cask__Block *parent = nullptr;
    if (parent_id != 0) {
        Cask__Ref pr;
        if (!Cask__Resolve(parent_id, &pr, status)) return;
        if (pr.external()) {
            *status = CASK__EXTERN;
            return;
        }
        // Only a plain structure can take new components. A structure array's elements are fixed
        // by its dims, and CaskInsertCell replaces them.
        if (pr.b->code != 0) {
            *status = CASK__NOTSTRUCT;
            return;
        }
        parent = pr.b;
    }
    // The name must leave room for its terminator in CASK_NAME_SIZE bytes. A null name is passed
    // on as it is.
    if (name && strnlen(name, CASK_NAME_SIZE) >= size_t(CASK_NAME_SIZE)) {
        *status = CASK__LONGNAME;
        return;
    }
    if (nextra < 0 || nextra > CASK_EXTRA_MAX || (nextra > 0 && !extra)) {
        *status = CASK__EXTRA;
        return;
    }
    if (!Cask__ValidCode(code)) {
        *status = CASK__INVCODE;
        return;
    }
    if (ndims < 0 || ndims > CASK_MAX_DIMS || (ndims > 0 && !dims)) {
        *status = CASK__INVDIMS;
        return;
    }
    uint64_t nelem = 0, nbytes = 0;
    // A structure with dimensions becomes a structure array, and its element count must be nonzero
    // (within the limit). For a primitive, only the byte size is checked here.
    if (code == CASK_STRUCT && ndims > 0) {
        nelem = Cask__ArrayElements(ndims, dims);
        if (nelem == 0) {
            *status = CASK__TOOLONG;
            return;
        }
    } else if (code != CASK_STRUCT) {
        nbytes = Cask__DataBytes(uint8_t(code), ndims, dims);
        if (nbytes == UINT64_MAX) {
            *status = CASK__TOOLONG;
            return;
        }
    }
    bool sarray = code == CASK_STRUCT && ndims > 0;
    Cask__Block *b = Cask__NewBlock(sarray ? CASK__SARRAY : uint8_t(code), name, nextra, extra);
    if (!b) {
        *status = CASK__NOMEM;
        return;
    }
    b->ndims = int16_t(ndims);
    for (int k = 0; k < ndims; k++) b->dims[k] = dims[k];
    if (code != CASK_STRUCT) {
        b->nbytes = nbytes;
        // Only the size is recorded for a primitive; no data is allocated here, and the format
        // says the data will be in the local representation.
        b->format = uint8_t(Cask__LocalFormat(uint8_t(code)));
    }
    if (sarray) {
        b->items = static_cast<uint32_t *>(Cask__malloc(size_t(nelem) * sizeof(uint32_t)));
        // maxitems is set before the elements exist so that DeleteTree can free a partly filled
        // array.
        b->maxitems = int32_t(nelem);
        if (!b->items || !Cask__MakeElements(b, 0, int32_t(nelem))) {
            Cask__DeleteTree(b);
            *status = CASK__NOMEM;
            return;
        }
    }
    // The block is complete before it is linked, so a failed append leaves the parent untouched.
    if (parent && !Cask__Append(parent, b)) {
        Cask__DeleteTree(b);
        *status = CASK__NOMEM;
        return;
    }
    Cask__Ref r;
    r.b = b;
    CaskIdType nid = Cask__NewId(r, false, status);
    // If no identifier can be had, the block is unlinked before it is freed, so the parent never
    // keeps the handle of a deleted block.
    if (*status) {
        if (parent) Cask__Unlink(b);
        Cask__DeleteTree(b);
        return;
    }
    if (id) *id = nid;
}

void CaskCreate(const char *name, int32_t nextra, const void *extra, CaskIdType *id,
                StatusType *status)
{
    // A top-level structure with no parent and no dimensions.
    CaskNew(0, name, nextra, extra, CASK_STRUCT, 0, nullptr, id, status);
}

// Writes *id only on success, so the caller's variable keeps its old value on failure.
static void Cask__GiveId(const Cask__Ref &r, CaskIdType *id, StatusType *status)
{
    CaskIdType nid = Cask__NewId(r, false, status);
    if (*status == 0 && id) *id = nid;
}

// Works on internal and external structures alike. Components are checked in order, so with
// duplicate names the first one wins.
void CaskFind(CaskIdType parent_id, const char *name, CaskIdType *id, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(parent_id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    if (v.code != 0) {
        *status = CASK__NOTSTRUCT;
        return;
    }
    // A null name searches for the empty name. A name too long to be stored cannot match and ends
    // in CASK__NOITEM.
    if (!name) name = "";
    if (strnlen(name, CASK_NAME_SIZE) < size_t(CASK_NAME_SIZE)) {
        for (uint32_t i = 0; i < v.nchildren; i++) {
            Cask__Ref c = Cask__Child(r, i);
            const char *cn;
            if (c.b) {
                cn = c.b->name;
            } else {
                cn = reinterpret_cast<const char *>(c.base + uint64_t(c.pos) * 4 + 4);
            }
            // Comparing the first byte skips most strncmp calls. The comparison is bounded by the
            // name field size.
            if (cn[0] == name[0] && strncmp(cn, name, CASK_NAME_SIZE) == 0) {
                Cask__GiveId(c, id, status);
                return;
            }
        }
    }
    *status = CASK__NOITEM;
}

void CaskIndex(CaskIdType parent_id, int32_t index, CaskIdType *id, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(parent_id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    if (v.code != 0) {
        *status = CASK__NOTSTRUCT;
        return;
    }
    // index is 1-based, and it is known to be positive before the unsigned cast.
    if (index < 1 || uint32_t(index) > v.nchildren) {
        *status = CASK__NOITEM;
        return;
    }
    Cask__GiveId(Cask__Child(r, uint32_t(index - 1)), id, status);
}

void CaskCell(CaskIdType array_id, int32_t nindices, const uint32_t *indices, CaskIdType *id,
              StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(array_id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    // Plain structures are refused here; their components are reached through CaskIndex or
    // CaskFind.
    if (v.code != CASK__SARRAY) {
        *status = CASK__NOTARRAY;
        return;
    }
    uint64_t n;
    if (!Cask__CellNumber(v.ndims, v.dims, v.nchildren, nindices, indices, &n)) {
        *status = CASK__INDEXERR;
        return;
    }
    Cask__GiveId(Cask__Child(r, uint32_t(n)), id, status);
}

void CaskInfo(CaskIdType id, char *name, CaskCodeType *code, int32_t *ndims, uint32_t *dims,
              StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    // name must hold CASK_NAME_SIZE bytes. The whole field is copied, and the last byte is forced
    // to a terminator.
    if (name) {
        memcpy(name, v.name, CASK_NAME_SIZE);
        name[CASK_NAME_SIZE - 1] = '\0';
    }
    // Structure arrays are reported as CASK_STRUCT; callers tell them apart by ndims greater than
    // 0.
    if (code) *code = v.code == CASK__SARRAY ? CASK_STRUCT : CaskCodeType(v.code);
    if (ndims) *ndims = v.ndims;
    // dims must have room for ndims values.
    if (dims)
        for (int k = 0; k < v.ndims; k++) dims[k] = v.dims[k];
}

// ---------------------------------------------------------------------------
// Extra information and names.

void CaskPutExtra(CaskIdType id, int32_t nextra, const void *extra, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    if (nextra < 0 || nextra > CASK_EXTRA_MAX || (nextra > 0 && !extra)) {
        *status = CASK__EXTRA;
        return;
    }
    // The new copy is made before the old bytes are freed, so on CASK__NOMEM the item keeps its
    // old extra information.
    if (r.b) {
        uint8_t *nx = nullptr;
        if (nextra > 0) {
            nx = static_cast<uint8_t *>(Cask__malloc(size_t(nextra)));
            if (!nx) {
                *status = CASK__NOMEM;
                return;
            }
            memcpy(nx, extra, size_t(nextra));
        }
        Cask__free(r.b->extra);
        r.b->extra = nx;
        r.b->nextra = nextra;
        return;
    }
    // External extra information is changed in place and cannot grow past its stored count.
    uint8_t *at = r.base + Cask__ExtExtraWord(r) * 4;
    int16_t stored = Cask__rd16(at);
    if (nextra > stored) {
        *status = CASK__EXTRA;
        return;
    }
    if (nextra) memcpy(at + 2, extra, size_t(nextra));
    // The unused tail is zeroed and the count is rewritten. For example, with 10 stored bytes and
    // nextra 4, 4 bytes are written and 6 are zeroed. The count then becomes 4, so a later call
    // can store at most 4 bytes.
    memset(at + 2 + nextra, 0, size_t(stored - nextra));
    Cask__wr16(at, int16_t(nextra));
}

void CaskGetExtra(CaskIdType id, int32_t length, void *extra, int32_t *actlen,
                  StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    Cask__View v;
    Cask__GetView(r, &v);
    int32_t n = v.nextra;
    // Copies min(nextra, length) bytes, with a negative length counted as 0. For example, 10
    // stored bytes and length 4 copy 4 bytes. A null buffer reports 0.
    if (length < n) n = length < 0 ? 0 : length;
    if (n > 0 && extra) memcpy(extra, v.extra, size_t(n));
    if (!extra) n = 0;
    if (actlen) *actlen = n;
}

void CaskRename(CaskIdType id, const char *name, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    if (!name) name = "";
    size_t n = strnlen(name, CASK_NAME_SIZE);
    if (n >= size_t(CASK_NAME_SIZE)) {
        *status = CASK__LONGNAME;
        return;
    }
    // External names are rewritten in place in the buffer's name words.
    char *to = r.b ? r.b->name : reinterpret_cast<char *>(r.base + uint64_t(r.pos) * 4 + 4);
    // The whole field is zeroed first, so no bytes of a longer old name remain after the new
    // terminator.
    memset(to, 0, CASK_NAME_SIZE);
    memcpy(to, name, n);
}

// ---------------------------------------------------------------------------
// Changing the tree.

// Resolves an internal item (CASK__EXTERN for an external one).
static Cask__Block *Cask__Internal(CaskIdType id, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return nullptr;
    if (r.external()) {
        *status = CASK__EXTERN;
        return nullptr;
    }
    return r.b;
}

// True when 'inner' lies in the tree of 'outer' (or is it).
static bool Cask__Inside(const Cask__Block *inner, const Cask__Block *outer)
{
    // Walks up the parent chain from inner until a parent handle resolves to no block.
    for (const Cask__Block *a = inner; a; a = Cask__HandleBlock(a->parent))
        if (a == outer) return true;
    return false;
}

void CaskDelete(CaskIdType id, StatusType *status)
{
    Cask__Block *b = Cask__Internal(id, status);
    if (!b) return;
    Cask__Block *p = Cask__HandleBlock(b->parent);
    // An element of a structure array cannot be deleted, because it would leave a hole in the
    // array; CaskInsertCell replaces elements instead.
    if (p && p->code == CASK__SARRAY) {
        *status = CASK__ILLDEL;
        return;
    }
    if (p) Cask__Unlink(b);
    // The whole subtree is freed, so identifiers of the item or of anything beneath it are refused
    // afterwards.
    Cask__DeleteTree(b);
}

void CaskExtract(CaskIdType id, StatusType *status)
{
    Cask__Block *b = Cask__Internal(id, status);
    if (!b) return;
    Cask__Block *p = Cask__HandleBlock(b->parent);
    // Extracting an item that is already top-level does nothing and succeeds.
    if (!p) return;
    if (p->code == CASK__SARRAY) {
        *status = CASK__ILLDEL;
        return;
    }
    // The block stays alive as a new top-level tree that the caller still reaches through id.
    Cask__Unlink(b);
}

void CaskInsert(CaskIdType parent_id, CaskIdType id, StatusType *status)
{
    Cask__Block *p = Cask__Internal(parent_id, status);
    Cask__Block *b = Cask__Internal(id, status);
    if (*status) return;
    if (p->code != 0) {
        *status = CASK__NOTSTRUCT;
        return;
    }
    // Only a top-level item can be inserted, so a block never has two parents.
    if (b->parent) {
        *status = CASK__NOTTOP;
        return;
    }
    // Refuses to put b under itself or under one of its own descendants, which would make a cycle.
    // One example is inserting a structure into its own component.
    if (Cask__Inside(p, b)) {
        *status = CASK__INVSTRUCTURE;
        return;
    }
    if (!Cask__Append(p, b)) *status = CASK__NOMEM;
}

void CaskInsertCell(CaskIdType array_id, int32_t nindices, const uint32_t *indices,
                    CaskIdType id, StatusType *status)
{
    Cask__Block *a = Cask__Internal(array_id, status);
    Cask__Block *b = Cask__Internal(id, status);
    if (*status) return;
    if (a->code != CASK__SARRAY) {
        *status = CASK__NOTARRAY;
        return;
    }
    uint64_t n;
    if (!Cask__CellNumber(a->ndims, a->dims, uint64_t(a->nitems), nindices, indices, &n)) {
        *status = CASK__INDEXERR;
        return;
    }
    if (b->code != 0) {
        *status = CASK__NOTSTRUCT;
        return;
    }
    if (b->parent) {
        *status = CASK__NOTTOP;
        return;
    }
    if (Cask__Inside(a, b)) {
        *status = CASK__INVSTRUCTURE;
        return;
    }
    // The new element takes slot n, and the element it replaces is detached and freed along with
    // its subtree.
    Cask__Block *old = Cask__HandleBlock(a->items[n]);
    a->items[n] = b->self;
    b->parent = a->self;
    if (old) {
        old->parent = 0;
        Cask__DeleteTree(old);
    }
}

void CaskResize(CaskIdType id, int32_t ndims, const uint32_t *dims, StatusType *status)
{
    Cask__Block *b = Cask__Internal(id, status);
    if (!b) return;
    if (b->code == 0) {
        *status = CASK__NOTARR;
        return;
    }
    // A structure array must keep at least one dimension. A primitive may become a scalar with
    // ndims 0.
    if (ndims < 0 || ndims > CASK_MAX_DIMS || (ndims > 0 && !dims) ||
        (b->code == CASK__SARRAY && ndims == 0)) {
        *status = CASK__INVDIMS;
        return;
    }
    if (b->code == CASK__SARRAY) {
        uint64_t m = Cask__ArrayElements(ndims, dims);
        if (m == 0) {
            *status = CASK__TOOLONG;
            return;
        }
        // Elements keep their linear order, so reshaping to the same count keeps them all while
        // their indices change. For example, element (1,2) of a 2x3 array is element number 2,
        // which is (3,1) once the array is 3x2.
        int32_t old = b->nitems;
        if (m > uint64_t(old)) {
            // Grows items only past its room. The room is not given back when elements are
            // removed, nor when making the new elements fails.
            if (m > uint64_t(b->maxitems)) {
                auto *ni = static_cast<uint32_t *>(Cask__realloc(b->items, size_t(m) * sizeof(uint32_t)));
                if (!ni) {
                    *status = CASK__NOMEM;
                    return;
                }
                b->items = ni;
                b->maxitems = int32_t(m);
            }
            if (!Cask__MakeElements(b, old, int32_t(m))) {
                // Undo: delete the new elements, the array is unchanged.
                while (b->nitems > old) {
                    Cask__Block *e = Cask__HandleBlock(b->items[--b->nitems]);
                    if (e) Cask__DeleteTree(e);
                }
                *status = CASK__NOMEM;
                return;
            }
        } else {
            // Shrinking removes elements from the end in linear order and frees their subtrees.
            while (uint64_t(b->nitems) > m) {
                Cask__Block *e = Cask__HandleBlock(b->items[--b->nitems]);
                if (e) Cask__DeleteTree(e);
            }
        }
    } else {
        uint64_t nb = Cask__DataBytes(b->code, ndims, dims);
        if (nb == UINT64_MAX) {
            *status = CASK__TOOLONG;
            return;
        }
        // Undefined data stays undefined; only nbytes changes.
        if (b->data) {
            if (nb > b->cap) {
                uint8_t *nd;
                // Inline data moves to the heap. nb is past cap, and cap is never below the 8
                // inline bytes while data is inline, so all 8 bytes fit in the new buffer.
                if (b->data == b->inl) {
                    nd = static_cast<uint8_t *>(Cask__malloc(size_t(nb)));
                    if (nd) memcpy(nd, b->inl, sizeof b->inl);
                } else {
                    nd = static_cast<uint8_t *>(Cask__realloc(b->data, size_t(nb)));
                }
                if (!nd) {
                    *status = CASK__NOMEM;
                    return;
                }
                b->data = nd;
                b->cap = nb;
            }
            // The grown part is zero (also where a shrink left old bytes).
            if (nb > b->nbytes) memset(b->data + b->nbytes, 0, size_t(nb - b->nbytes));
        }
        b->nbytes = nb;
    }
    b->ndims = int16_t(ndims);
    // Dims past ndims are zeroed.
    for (int k = 0; k < CASK_MAX_DIMS; k++) b->dims[k] = k < ndims ? dims[k] : 0;
}

// ---------------------------------------------------------------------------
// Deep copies.

// A copy of one item's own block (no components): null on memory.
static Cask__Block *Cask__CopyOne(const Cask__Ref &src, const Cask__View &v)
{
    // The name is copied below, byte for byte from the view, with the last byte forced to a
    // terminator.
    Cask__Block *d = Cask__NewBlock(v.code, nullptr, v.nextra, v.extra);
    if (!d) return nullptr;
    memcpy(d->name, v.name, CASK_NAME_SIZE);
    d->name[CASK_NAME_SIZE - 1] = '\0';
    // The format is copied unchanged, so data in a non-local representation stays that way in the
    // copy.
    d->format = v.format;
    d->ndims = v.ndims;
    memcpy(d->dims, v.dims, sizeof d->dims);
    if (Cask__IsContainer(v.code)) {
        if (v.nchildren > 0) {
            uint64_t room = v.nchildren;
            if (v.code == 0)
                room = (room + CASK_STRUCT_ROOM_STEP - 1) / CASK_STRUCT_ROOM_STEP * CASK_STRUCT_ROOM_STEP;
            d->items = static_cast<uint32_t *>(Cask__malloc(size_t(room) * sizeof(uint32_t)));
            if (!d->items) {
                Cask__DeleteTree(d);
                return nullptr;
            }
            d->maxitems = int32_t(room);
        }
    } else {
        d->nbytes = v.nbytes;
        // Data of up to 8 bytes goes inline, and larger data gets a heap buffer of exactly nbytes.
        // Undefined source data leaves the copy undefined, though nbytes is still set.
        if (v.data && v.nbytes <= sizeof d->inl) {
            d->data = d->inl;
            d->cap = sizeof d->inl;
            if (v.nbytes) memcpy(d->data, v.data, size_t(v.nbytes));
        } else if (v.data) {
            d->data = static_cast<uint8_t *>(Cask__malloc(size_t(v.nbytes)));
            if (!d->data) {
                Cask__DeleteTree(d);
                return nullptr;
            }
            memcpy(d->data, v.data, size_t(v.nbytes));
            d->cap = v.nbytes;
        }
    }
    (void)src;
    return d;
}

Cask__Block *Cask__CopyTree(const Cask__Ref &src, StatusType *status)
{
    if (*status) return nullptr;
    // A frame stands for one container being copied: its source, its copy, its child count and the
    // next child to copy.
    struct Frame {
        Cask__Ref src;
        Cask__Block *dst;
        uint32_t n, next;
    };
    Cask__View v;
    Cask__GetView(src, &v);
    Cask__Block *top = Cask__CopyOne(src, v);
    if (!top) {
        *status = CASK__NOMEM;
        return nullptr;
    }
    Cask__Vec<Frame> stack;
    // The stack replaces recursion, so trees of any depth from outside input are copied depth
    // first with memory only from the heap.
    if (v.nchildren > 0 && !stack.push(Frame{src, top, v.nchildren, 0})) {
        Cask__DeleteTree(top);
        *status = CASK__NOMEM;
        return nullptr;
    }
    while (!stack.empty()) {
        Frame &f = stack.back();
        if (f.next == f.n) {
            stack.pop();
            continue;
        }
        Cask__Ref c = Cask__Child(f.src, f.next++);
        // dst is taken out of the frame here, and f is not used after the push below, which may
        // move the stack's storage.
        Cask__Block *dst = f.dst;
        Cask__GetView(c, &v);
        Cask__Block *d = Cask__CopyOne(c, v);
        if (d) {
            // Room for every child was allocated in CopyOne. Each child is linked as soon as it
            // exists, and children keep their source order.
            dst->items[dst->nitems++] = d->self;
            d->parent = dst->self;
        }
        if (!d || (v.nchildren > 0 && !stack.push(Frame{c, d, v.nchildren, 0}))) {
            // Every block made so far is already linked under top, so one DeleteTree frees the
            // whole partial copy.
            Cask__DeleteTree(top);
            *status = CASK__NOMEM;
            return nullptr;
        }
    }
    return top;
}

// Works on any item, internal or external, and the result is always a new internal top-level tree
// under a fresh identifier.
void CaskCopy(CaskIdType id, CaskIdType *copy_id, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    Cask__Block *top = Cask__CopyTree(r, status);
    if (!top) return;
    Cask__Ref t;
    t.b = top;
    CaskIdType nid = Cask__NewId(t, false, status);
    // If no identifier can be had, the copied tree is freed, so nothing is left unreachable.
    if (*status) {
        Cask__DeleteTree(top);
        return;
    }
    if (copy_id) *copy_id = nid;
}
