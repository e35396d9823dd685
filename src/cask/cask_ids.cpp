// Cask identifiers, handles, buffer records and allocation.
//
// Identifier hand-out keeps the rule that scripts and leak probes rely on
// (the lowest free entry first, else one above the highest so far) with a
// min-heap of the free entries, so that hand-out and release cost O(log n)
// instead of a scan of the table.  The table grows geometrically (at least
// CASK_ID_TABLE_STEP entries, always a multiple of it): growing in fixed
// steps of 2000 would be quadratic for very many live identifiers.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <sys/mman.h>

#include "cask/cask_internal.h"

// ---------------------------------------------------------------------------
// Allocation with failure injection.
static long fail_countdown = 0;  // 0: off
static bool fail_sticky = false;

static bool Cask__InjectFail()
{
    if (fail_countdown <= 0) return false;
    if (fail_countdown == 1) {
        if (!fail_sticky) fail_countdown = 0;
        return true;
    }
    --fail_countdown;
    return false;
}

void Cask__FailAllocAfter(long n, bool sticky)
{
    fail_countdown = n > 0 ? n : 0;
    fail_sticky = sticky;
}

void *Cask__malloc(size_t n)
{
    if (Cask__InjectFail()) return nullptr;
#if defined(MADV_HUGEPAGE)
    // Large data (imports, copies, file buffers) is filled at once: asking
    // for huge pages saves most of the page faults of fresh memory.
    const size_t huge = size_t(2) << 20;
    if (n >= 4 * huge) {
        void *p = nullptr;
        if (posix_memalign(&p, huge, n) != 0) return nullptr;
        madvise(p, n / huge * huge, MADV_HUGEPAGE);
        return p;
    }
#endif
    return malloc(n ? n : 1);
}

void *Cask__calloc(size_t n)
{
    if (Cask__InjectFail()) return nullptr;
    return calloc(n ? n : 1, 1);
}

void *Cask__realloc(void *p, size_t n)
{
    if (Cask__InjectFail()) return nullptr;
    return realloc(p, n ? n : 1);
}

void Cask__free(void *p)
{
    free(p);
}

// ---------------------------------------------------------------------------
// Process-wide state.
namespace {
struct State {
    // Handles: cell 0 unused.
    Cask__Handle *handles = nullptr;
    uint32_t nhandles = 1, caphandles = 0;
    uint32_t free_handle = 0;  // head of the free list, 0 = none
    int64_t live_blocks = 0;

    // Identifier table: entry 0 unused.
    Cask__IdEntry *ids = nullptr;
    int32_t id_number = 0;      // highest identifier handed out so far
    int32_t id_array_size = 0;  // entries allocated
    int32_t unused_ids = 0;     // free entries below id_number (= heap size)
    int32_t *heap = nullptr;    // min-heap of the free entries, room id_array_size

    // Buffer records.
    Cask__ExtBuf *bufs = nullptr;
    uint32_t nbufs = 0, capbufs = 0;
    uint32_t free_buf = UINT32_MAX;
    int32_t live_bufs = 0;

    // Watch.
    CaskIdType watch_id = 0;
    CaskWatchRoutineType watch_routine = nullptr;
    void *watch_data = nullptr;
};
State S;
}  // namespace

// ---------------------------------------------------------------------------
// Handles.
uint32_t Cask__NewHandle(Cask__Block *b)
{
    uint32_t h = S.free_handle;
    if (h) {
        S.free_handle = S.handles[h].next_free;
    } else {
        if (S.nhandles == UINT32_MAX) return 0;
        if (S.nhandles >= S.caphandles) {
            uint64_t nc = S.caphandles ? uint64_t(S.caphandles) * 3 / 2 : 1024;
            if (nc > UINT32_MAX) nc = UINT32_MAX;
            auto *nh = static_cast<Cask__Handle *>(
                Cask__realloc(S.handles, size_t(nc) * sizeof(Cask__Handle)));
            if (!nh) return 0;
            if (!S.handles) nh[0] = Cask__Handle{nullptr, 0, 0};
            S.handles = nh;
            S.caphandles = uint32_t(nc);
        }
        h = S.nhandles++;
        S.handles[h].gen = 0;
    }
    S.handles[h].block = b;
    S.handles[h].next_free = 0;
    return h;
}

Cask__Block *Cask__HandleBlock(uint32_t h)
{
    if (h == 0 || h >= S.nhandles) return nullptr;
    return S.handles[h].block;
}

void Cask__FreeHandle(uint32_t h)
{
    if (h == 0 || h >= S.nhandles || !S.handles[h].block) return;
    S.handles[h].block = nullptr;
    S.handles[h].gen++;
    S.handles[h].next_free = S.free_handle;
    S.free_handle = h;
}

static uint32_t Cask__HandleGen(uint32_t h)
{
    return S.handles[h].gen;
}

// ---------------------------------------------------------------------------
// Blocks.
Cask__Block *Cask__NewBlock(uint8_t code, const char *name, int32_t nextra, const void *extra)
{
    auto *b = static_cast<Cask__Block *>(Cask__calloc(sizeof(Cask__Block)));
    if (!b) return nullptr;
    b->self = Cask__NewHandle(b);
    if (!b->self) {
        Cask__free(b);
        return nullptr;
    }
    if (nextra > 0 && extra) {
        b->extra = static_cast<uint8_t *>(Cask__malloc(size_t(nextra)));
        if (!b->extra) {
            Cask__FreeHandle(b->self);
            Cask__free(b);
            return nullptr;
        }
        memcpy(b->extra, extra, size_t(nextra));
        b->nextra = nextra;
    }
    b->code = code;
    if (name) strncpy(b->name, name, CASK_NAME_SIZE - 1);
    S.live_blocks++;
    return b;
}

static void Cask__FreeBlock(Cask__Block *b)
{
    Cask__FreeHandle(b->self);
    Cask__free(b->items);
    if (b->data != b->inl) Cask__free(b->data);
    Cask__free(b->extra);
    Cask__free(b);
    S.live_blocks--;
}

void Cask__DeleteTree(Cask__Block *top)
{
    // Leaf first, walking down through the last remaining child and back up
    // through the parent handles: no recursion and no allocation, so that a
    // deletion always completes (also when memory is exhausted).
    Cask__Block *b = top;
    while (b) {
        if ((b->code == 0 || b->code == CASK__SARRAY) && b->nitems > 0) {
            Cask__Block *c = Cask__HandleBlock(b->items[--b->nitems]);
            if (c) b = c;
            continue;
        }
        Cask__Block *p = (b == top) ? nullptr : Cask__HandleBlock(b->parent);
        Cask__FreeBlock(b);
        b = p;
    }
}

bool Cask__Append(Cask__Block *s, Cask__Block *c)
{
    if (s->nitems == INT32_MAX) return false;
    if (s->nitems == s->maxitems) {
        // Room grows by half (at least 20), rounded to a multiple of 20, so
        // that appending n components costs O(n) copies in all.
        int64_t room = int64_t(s->maxitems) + std::max<int64_t>(CASK_STRUCT_ROOM_STEP, s->maxitems / 2);
        room = (room + CASK_STRUCT_ROOM_STEP - 1) / CASK_STRUCT_ROOM_STEP * CASK_STRUCT_ROOM_STEP;
        if (room > INT32_MAX) room = INT32_MAX;
        auto *ni = static_cast<uint32_t *>(Cask__realloc(s->items, size_t(room) * sizeof(uint32_t)));
        if (!ni) return false;
        s->items = ni;
        s->maxitems = int32_t(room);
    }
    s->items[s->nitems++] = c->self;
    c->parent = s->self;
    return true;
}

uint64_t Cask__ArrayElements(int ndims, const uint32_t *dims)
{
    uint64_t m = 1;
    for (int k = 0; k < ndims; k++) {
        m *= dims[k];
        if (m > uint64_t(CASK_MAX_STRUCT_ELEMENTS)) return 0;
    }
    return m ? m : 1;
}

uint64_t Cask__DataBytes(uint8_t code, int ndims, const uint32_t *dims)
{
    uint64_t m = uint64_t(CaskTypeSize(code));
    for (int k = 0; k < ndims; k++) {
        if (dims[k] == 0) return 0;
        if (m > CASK_MAX_DATA_BYTES / dims[k]) {
            // Overflow or too large, unless a later dimension is 0.
            for (int j = k + 1; j < ndims; j++)
                if (dims[j] == 0) return 0;
            return UINT64_MAX;
        }
        m *= dims[k];
    }
    return m;
}

int CaskTypeSize(CaskCodeType code)
{
    switch (code) {
    case CASK_CHAR:
    case CASK_UBYTE:
    case CASK_BYTE:
        return 1;
    case CASK_USHORT:
    case CASK_SHORT:
        return 2;
    case CASK_UINT:
    case CASK_INT:
    case CASK_FLOAT:
        return 4;
    case CASK_DOUBLE:
    case CASK_I64:
    case CASK_UI64:
        return 8;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Buffer records.
uint32_t Cask__NewBuffer(uint8_t *base, uint64_t length, bool owned)
{
    uint32_t i = S.free_buf;
    if (i != UINT32_MAX) {
        S.free_buf = S.bufs[i].next_free;
    } else {
        if (S.nbufs == S.capbufs) {
            uint32_t nc = S.capbufs ? S.capbufs * 2 : 16;
            auto *nb = static_cast<Cask__ExtBuf *>(Cask__realloc(S.bufs, nc * sizeof(Cask__ExtBuf)));
            if (!nb) return UINT32_MAX;
            S.bufs = nb;
            S.capbufs = nc;
        }
        i = S.nbufs++;
        S.bufs[i].gen = 0;
    }
    Cask__ExtBuf &e = S.bufs[i];
    e.base = base;
    e.length = length;
    e.nrefs = 0;
    e.next_free = UINT32_MAX;
    e.live = 1;
    e.owned = owned ? 1 : 0;
    S.live_bufs++;
    return i;
}

bool Cask__BufferInUse(const uint8_t *base, uint64_t length)
{
    uintptr_t a = reinterpret_cast<uintptr_t>(base);
    for (uint32_t i = 0; i < S.nbufs; i++) {
        const Cask__ExtBuf &e = S.bufs[i];
        if (!e.live) continue;
        uintptr_t b = reinterpret_cast<uintptr_t>(e.base);
        if (a < b + e.length && b < a + length) return true;
    }
    return false;
}

Cask__ExtBuf *Cask__Buffer(uint32_t idx)
{
    return idx < S.nbufs ? &S.bufs[idx] : nullptr;
}

// A record with no identifiers left and no live buffer is recycled.
static void Cask__MaybeRecycleBuffer(uint32_t idx)
{
    Cask__ExtBuf &e = S.bufs[idx];
    if (e.nrefs != 0) return;
    if (e.live) {
        // Nobody can reach the buffer any more: release an owned one now
        // (it would otherwise leak); a caller's buffer is simply forgotten.
        if (e.owned) Cask__free(e.base);
        e.live = 0;
        S.live_bufs--;
    }
    e.base = nullptr;
    e.gen++;
    e.next_free = S.free_buf;
    S.free_buf = idx;
}

void Cask__EndBuffer(uint32_t idx)
{
    Cask__ExtBuf &e = S.bufs[idx];
    if (!e.live) return;
    if (e.owned) Cask__free(e.base);
    e.base = nullptr;
    e.live = 0;
    S.live_bufs--;
    // Identifiers into it stay in use until released; they now fail
    // validation because the record is not live.
    if (e.nrefs == 0) Cask__MaybeRecycleBuffer(idx);
}

// ---------------------------------------------------------------------------
// The identifier table.
static void Cask__HeapPush(int32_t id)
{
    int32_t *h = S.heap;
    int32_t i = S.unused_ids++;
    while (i > 0) {
        int32_t p = (i - 1) / 2;
        if (h[p] <= id) break;
        h[i] = h[p];
        i = p;
    }
    h[i] = id;
}

static int32_t Cask__HeapPop()
{
    int32_t *h = S.heap;
    int32_t top = h[0];
    int32_t last = h[--S.unused_ids];
    int32_t n = S.unused_ids, i = 0;
    for (;;) {
        int32_t c = 2 * i + 1;
        if (c >= n) break;
        if (c + 1 < n && h[c + 1] < h[c]) c++;
        if (h[c] >= last) break;
        h[i] = h[c];
        i = c;
    }
    if (n > 0) h[i] = last;
    return top;
}

CaskIdType Cask__NewId(const Cask__Ref &r, bool free_buf, StatusType *status)
{
    if (*status) return 0;
    int32_t id;
    if (S.unused_ids > 0) {
        id = Cask__HeapPop();
    } else {
        if (S.id_number == INT32_MAX - 1) {
            *status = CASK__NOMEM;
            return 0;
        }
        if (S.id_number + 1 >= S.id_array_size) {
            int64_t ns = int64_t(S.id_array_size) +
                         std::max<int64_t>(CASK_ID_TABLE_STEP, S.id_array_size / 2);
            ns = (ns + CASK_ID_TABLE_STEP - 1) / CASK_ID_TABLE_STEP * CASK_ID_TABLE_STEP;
            if (ns > INT32_MAX) ns = INT32_MAX;
            // Heap first: a larger heap alone is harmless if the table fails.
            auto *nh = static_cast<int32_t *>(Cask__realloc(S.heap, size_t(ns) * sizeof(int32_t)));
            if (!nh) {
                *status = CASK__NOMEM;
                return 0;
            }
            S.heap = nh;
            auto *nt = static_cast<Cask__IdEntry *>(
                Cask__realloc(S.ids, size_t(ns) * sizeof(Cask__IdEntry)));
            if (!nt) {
                *status = CASK__NOMEM;
                return 0;
            }
            memset(nt + S.id_array_size, 0, size_t(ns - S.id_array_size) * sizeof(Cask__IdEntry));
            S.ids = nt;
            S.id_array_size = int32_t(ns);
        }
        id = ++S.id_number;
    }
    Cask__IdEntry &e = S.ids[id];
    e.inuse = 1;
    e.free_buf = free_buf ? 1 : 0;
    if (r.b) {
        e.external = 0;
        e.ref = r.b->self;
        e.gen = Cask__HandleGen(r.b->self);
        e.pos = 0;
    } else {
        e.external = 1;
        e.ref = r.bufidx;
        e.gen = S.bufs[r.bufidx].gen;
        e.pos = r.pos;
        S.bufs[r.bufidx].nrefs++;
    }
    return id;
}

Cask__IdEntry *Cask__Entry(CaskIdType id)
{
    if (id <= 0 || id > S.id_number || !S.ids[id].inuse) return nullptr;
    return &S.ids[id];
}

bool Cask__Resolve(CaskIdType id, Cask__Ref *r, StatusType *status)
{
    if (*status) return false;
    Cask__IdEntry *e = Cask__Entry(id);
    if (e) {
        if (!e->external) {
            if (e->ref < S.nhandles && S.handles[e->ref].block && S.handles[e->ref].gen == e->gen) {
                *r = Cask__Ref{};
                r->b = S.handles[e->ref].block;
                return true;
            }
        } else if (e->ref < S.nbufs && S.bufs[e->ref].live && S.bufs[e->ref].gen == e->gen) {
            *r = Cask__Ref{};
            r->buf = &S.bufs[e->ref];
            r->base = S.bufs[e->ref].base;
            r->bufidx = e->ref;
            r->pos = e->pos;
            return true;
        }
    }
    *status = CASK__BADID;
    return false;
}

// ---------------------------------------------------------------------------
// Public identifier operations.
void CaskFreeId(CaskIdType id, StatusType *status)
{
    if (*status) return;
    Cask__IdEntry *e = Cask__Entry(id);
    if (!e) {
        *status = CASK__BADID;
        return;
    }
    if (e->external && e->ref < S.nbufs && S.bufs[e->ref].gen == e->gen) {
        if (S.bufs[e->ref].nrefs > 0) S.bufs[e->ref].nrefs--;
        Cask__MaybeRecycleBuffer(e->ref);
    }
    *e = Cask__IdEntry{};
    Cask__HeapPush(id);
    if (S.watch_id != 0 && id == S.watch_id) {
        if (S.watch_routine)
            S.watch_routine(id, S.watch_data, 0);
        else
            printf("CaskFreeId:Watch Event on ID %d\n", int(id));
    }
}

void CaskIsExternal(CaskIdType id, int *external, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    if (external) *external = r.external() ? 1 : 0;
}

void CaskExternInfo(CaskIdType id, void **address, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    if (!r.external()) {
        *status = CASK__EXTERN;
        return;
    }
    if (address) *address = r.buf->base;
}

void CaskGetIdInfo(CaskIdType *highest, int32_t *table_size, int32_t *free_entries,
                   StatusType *status)
{
    if (*status) return;
    if (highest) *highest = S.id_number;
    if (table_size) *table_size = S.id_array_size;
    if (free_entries) *free_entries = S.unused_ids;
}

void CaskFlush(CaskIdType id, StatusType *status)
{
    Cask__Ref r;
    Cask__Resolve(id, &r, status);
}

void CaskSetWatch(CaskIdType id, CaskWatchRoutineType routine, void *client_data,
                  CaskIdType *old_id, CaskWatchRoutineType *old_routine, void **old_client_data,
                  StatusType *status)
{
    if (*status) return;
    if (old_id) *old_id = S.watch_id;
    if (old_routine) *old_routine = S.watch_routine;
    if (old_client_data) *old_client_data = S.watch_data;
    S.watch_id = id;
    S.watch_routine = id ? routine : nullptr;
    S.watch_data = id ? client_data : nullptr;
}

int32_t CaskLiveIds()
{
    return S.id_number - S.unused_ids;
}

int64_t CaskLiveItems()
{
    return S.live_blocks;
}

int32_t CaskLiveBuffers()
{
    return S.live_bufs;
}

// ---------------------------------------------------------------------------
// 64-bit helpers.
int64_t CaskSetI64(int32_t high, uint32_t low)
{
    return int64_t((uint64_t(uint32_t(high)) << 32) | low);
}

uint64_t CaskSetUI64(uint32_t high, uint32_t low)
{
    return (uint64_t(high) << 32) | low;
}

void CaskGetI64(int64_t value, int32_t *high, uint32_t *low)
{
    // Arithmetic shift: high is the floor of value / 2^32.
    if (high) *high = int32_t(value >> 32);
    if (low) *low = uint32_t(uint64_t(value) & 0xFFFFFFFFu);
}

void CaskGetUI64(uint64_t value, uint32_t *high, uint32_t *low)
{
    if (high) *high = uint32_t(value >> 32);
    if (low) *low = uint32_t(value & 0xFFFFFFFFu);
}
