// Cask export form: size, export, validation of outside buffers, import and
// access in place.
//
// Every buffer handed to CaskImport/CaskAccess/CaskRead is outside input.
// Cask__Validate walks the whole tree without recursion before anything is
// built, swapped or touched, and checks: the header; every record inside the
// buffer and its counts, dimensions, extra length and name; structure array
// elements being structures; data inside the buffer; and that no two records
// or data areas overlap (so every record is reached exactly once: no cycles,
// no shared records, nothing swapped twice).  The number of records visited
// is bounded by the buffer's size, so a crafted buffer cannot make the walk
// run away before the overlap check.
#include <algorithm>

#include "cask/cask_internal.h"

namespace {

struct Frame {
    Cask__Ref r;
    uint64_t table;  // word of the first child position (writer)
    uint32_t n, next;
};

uint64_t ExtraWords(int32_t nextra)
{
    return (uint64_t(nextra) + 2 + 3) / 4;
}

// Record length in words of an item.
uint64_t RecordWords(const Cask__View &v)
{
    if (v.code == 0) return 5 + uint64_t(v.nchildren) + ExtraWords(v.nextra);
    if (v.code == CASK__SARRAY) return 5 + uint64_t(v.ndims) + v.nchildren + ExtraWords(v.nextra);
    return 6 + uint64_t(v.ndims) + ExtraWords(v.nextra);
}

// Data words of a primitive (with the extra word of the 8-byte types).
uint64_t DataWords(const Cask__View &v)
{
    return (v.nbytes + 3) / 4 + (CaskTypeSize(v.code) == 8 ? 1 : 0);
}

// Definition and data sizes (words) of the export form of an item.
bool Measure(const Cask__Ref &top, bool defined, uint64_t *defw, uint64_t *dataw,
             StatusType *status)
{
    const uint64_t limit = (CASK_MAX_EXPORT_BYTES - CASK_HEADER_BYTES) / 4;
    uint64_t D = 0, S = 0;
    Cask__Vec<Frame> stack;
    Cask__Ref r = top;
    Cask__View v;
    for (;;) {
        Cask__GetView(r, &v);
        if (v.code == 0 && v.nchildren > uint32_t(CASK_MAX_EXPORT_COMPONENTS)) {
            *status = CASK__TOOLONG;
            return false;
        }
        D += RecordWords(v);
        if (v.code != 0 && v.code != CASK__SARRAY && (v.data || defined)) S += DataWords(v);
        if (D + S > limit) {
            *status = CASK__TOOLONG;
            return false;
        }
        if ((v.code == 0 || v.code == CASK__SARRAY) && v.nchildren > 0 &&
            !stack.push(Frame{r, 0, v.nchildren, 0})) {
            *status = CASK__NOMEM;
            return false;
        }
        // Next item in depth-first order.
        bool found = false;
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next < f.n) {
                r = Cask__Child(f.r, f.next++);
                found = true;
                break;
            }
            stack.pop();
        }
        if (!found) break;
    }
    *defw = D;
    *dataw = S;
    return true;
}

void CopyName(uint8_t *to, const char *name)
{
    size_t n = strnlen(name, CASK_NAME_SIZE - 1);
    memcpy(to, name, n);
    memset(to + n, 0, CASK_NAME_SIZE - n);
}

// Writes the export form (sizes from Measure) into out: every byte of it.
bool Write(const Cask__Ref &top, bool defined, uint64_t defw, uint64_t dataw, uint8_t *out,
           StatusType *status)
{
    uint64_t total = CASK_HEADER_BYTES + 4 * (defw + dataw);
    Cask__wr32(out, 0, Cask__LittleEndian() ? 0xFFFFFFFFu : 0u);
    Cask__wr32(out, 1, uint32_t(total));
    Cask__wr32(out, 2, CASK_VERSION);
    Cask__wr32(out, 3, uint32_t(CASK_HEADER_BYTES + 4 * defw));
    uint64_t rp = 4, dp = 4 + defw;
    Cask__Vec<Frame> stack;
    Cask__Ref r = top;
    uint64_t slot = 0;
    Cask__View v;
    for (;;) {
        Cask__GetView(r, &v);
        uint64_t p = rp;
        if (slot) Cask__wr32(out, slot, uint32_t(p));
        uint8_t *rec = out + p * 4;
        bool prim = v.code != 0 && v.code != CASK__SARRAY;
        bool hasdata = prim && (v.data || defined);
        rec[0] = v.code;
        rec[1] = prim ? (v.data ? v.format : uint8_t(Cask__LocalFormat(v.code))) : 0;
        Cask__wr16(rec + 2, int16_t(v.code == 0 ? int32_t(v.nchildren) : v.ndims));
        CopyName(rec + 4, v.name);
        uint64_t table = 0, xw;
        if (v.code == 0) {
            table = p + 5;
            xw = table + v.nchildren;
        } else if (v.code == CASK__SARRAY) {
            for (int k = 0; k < v.ndims; k++) Cask__wr32(out, p + 5 + k, v.dims[k]);
            table = p + 5 + uint64_t(v.ndims);
            xw = table + v.nchildren;
        } else {
            for (int k = 0; k < v.ndims; k++) Cask__wr32(out, p + 6 + k, v.dims[k]);
            xw = p + 6 + uint64_t(v.ndims);
        }
        if (table) memset(out + table * 4, 0, size_t(v.nchildren) * 4);
        uint64_t ew = ExtraWords(v.nextra);
        memset(out + xw * 4, 0, size_t(ew * 4));
        Cask__wr16(out + xw * 4, int16_t(v.nextra));
        if (v.nextra) memcpy(out + xw * 4 + 2, v.extra, size_t(v.nextra));
        rp = xw + ew;
        if (prim) {
            if (hasdata) {
                bool eight = CaskTypeSize(v.code) == 8, padded = false;
                if (eight && (dp & 1)) {
                    Cask__wr32(out, dp++, 0);
                    padded = true;
                }
                Cask__wr32(out, p + 5, uint32_t(dp));
                uint64_t words = (v.nbytes + 3) / 4;
                if (words) memset(out + (dp + words - 1) * 4, 0, 4);  // pad bytes
                if (v.data && v.nbytes)
                    memcpy(out + dp * 4, v.data, size_t(v.nbytes));
                else if (v.nbytes)
                    memset(out + dp * 4, 0, size_t(v.nbytes));
                dp += words;
                if (eight && !padded) Cask__wr32(out, dp++, 0);
            } else {
                Cask__wr32(out, p + 5, 0);
            }
        }
        if (!prim && v.nchildren > 0 && !stack.push(Frame{r, table, v.nchildren, 0})) {
            *status = CASK__NOMEM;
            return false;
        }
        bool found = false;
        while (!stack.empty()) {
            Frame &f = stack.back();
            if (f.next < f.n) {
                slot = f.table + f.next;
                r = Cask__Child(f.r, f.next++);
                found = true;
                break;
            }
            stack.pop();
        }
        if (!found) break;
    }
    (void)dataw;
    return true;
}

struct Interval {
    uint64_t start, end;  // bytes, [start, end)
    bool operator<(const Interval &o) const { return start < o.start; }
};

bool SortedDisjoint(Cask__Vec<Interval> &iv)
{
    bool sorted = true;
    for (size_t i = 1; i < iv.n && sorted; i++) sorted = iv.v[i - 1].start <= iv.v[i].start;
    if (!sorted) std::sort(iv.v, iv.v + iv.n);
    for (size_t i = 1; i < iv.n; i++)
        if (iv.v[i].start < iv.v[i - 1].end) return false;
    return true;
}

struct VFrame {
    uint64_t table;
    uint32_t n, next;
    bool array;
};

}  // namespace

bool Cask__Validate(const uint8_t *buf, uint64_t length, bool *swapp, StatusType *status,
                    uint64_t *maxdepth)
{
    if (*status) return false;
    if (!buf || length < uint64_t(CASK_HEADER_BYTES)) {
        *status = CASK__NOTCASK;
        return false;
    }
    uint32_t w0 = Cask__rd32(buf, 0);
    if (w0 != 0 && w0 != 0xFFFFFFFFu) {
        *status = CASK__NOTCASK;
        return false;
    }
    bool sw = (w0 == 0xFFFFFFFFu) != Cask__LittleEndian();
    if (Cask__rd32(buf, 2, sw) != uint32_t(CASK_VERSION)) {
        *status = CASK__VERSION;
        return false;
    }
    uint64_t total = Cask__rd32(buf, 1, sw);
    if (total > length) {
        *status = CASK__TOOLONG;
        return false;
    }
    if (total % 4 != 0 || total < uint64_t(CASK_HEADER_BYTES) + 24) {
        *status = CASK__INVSTRUCTURE;
        return false;
    }
    const uint64_t W = total / 4;
    const uint64_t maxrecs = (W - 4) / 6;
    uint64_t nrecs = 0;
    Cask__Vec<Interval> recs, data;
    Cask__Vec<VFrame> stack;
    uint64_t p = 4;
    bool wantStruct = false;
    bool bad = false, nomem = false;
    size_t depth = 0;
    for (;;) {
        // Check the record at word p.
        if (p < 4 || p + 6 > W || ++nrecs > maxrecs) {
            bad = true;
            break;
        }
        const uint8_t *rec = buf + p * 4;
        uint8_t code = rec[0];
        int16_t cnt = Cask__rd16(rec + 2, sw);
        if ((wantStruct && code != 0) || !memchr(rec + 4, 0, CASK_NAME_SIZE)) {
            bad = true;
            break;
        }
        uint64_t xw, table = 0;
        uint32_t nchild = 0;
        if (code == 0) {
            if (cnt < 0) {
                bad = true;
                break;
            }
            table = p + 5;
            nchild = uint32_t(cnt);
            xw = table + nchild;
        } else if (code == CASK__SARRAY) {
            if (cnt < 1 || cnt > CASK_MAX_DIMS || p + 5 + uint64_t(cnt) > W) {
                bad = true;
                break;
            }
            uint32_t dims[CASK_MAX_DIMS];
            for (int k = 0; k < cnt; k++) dims[k] = Cask__rd32(buf, p + 5 + k, sw);
            uint64_t m = Cask__ArrayElements(cnt, dims);
            if (m == 0 || m > W) {
                bad = true;
                break;
            }
            table = p + 5 + uint64_t(cnt);
            nchild = uint32_t(m);
            xw = table + m;
        } else if (CaskTypeSize(code) > 0) {
            if (cnt < 0 || cnt > CASK_MAX_DIMS || p + 6 + uint64_t(cnt) > W) {
                bad = true;
                break;
            }
            uint32_t dims[CASK_MAX_DIMS];
            for (int k = 0; k < cnt; k++) dims[k] = Cask__rd32(buf, p + 6 + k, sw);
            uint64_t nbytes = Cask__DataBytes(code, cnt, dims);
            uint64_t dp = Cask__rd32(buf, p + 5, sw);
            if (nbytes == UINT64_MAX ||
                (dp != 0 && (dp < 4 || dp * 4 > total || nbytes > total - dp * 4))) {
                bad = true;
                break;
            }
            if (dp != 0 && nbytes > 0 && !data.push(Interval{dp * 4, dp * 4 + nbytes})) {
                nomem = true;
                break;
            }
            xw = p + 6 + uint64_t(cnt);
        } else {
            bad = true;
            break;
        }
        if (xw >= W) {
            bad = true;
            break;
        }
        int16_t nextra = Cask__rd16(buf + xw * 4, sw);
        if (nextra < 0 || nextra > CASK_EXTRA_MAX || xw + ExtraWords(nextra) > W) {
            bad = true;
            break;
        }
        if (!recs.push(Interval{p * 4, (xw + ExtraWords(nextra)) * 4})) {
            nomem = true;
            break;
        }
        if (nchild > 0 && !stack.push(VFrame{table, nchild, 0, code == CASK__SARRAY})) {
            nomem = true;
            break;
        }
        if (stack.n > depth) depth = stack.n;
        // Next record in depth-first order.
        bool found = false;
        while (!stack.empty()) {
            VFrame &f = stack.back();
            if (f.next < f.n) {
                p = Cask__rd32(buf, f.table + f.next++, sw);
                wantStruct = f.array;
                found = true;
                break;
            }
            stack.pop();
        }
        if (!found) break;
    }
    if (nomem) {
        *status = CASK__NOMEM;
        return false;
    }
    if (bad || !SortedDisjoint(recs) || !SortedDisjoint(data)) {
        *status = CASK__INVSTRUCTURE;
        return false;
    }
    // No data area may overlap a record (both lists are sorted now).
    size_t i = 0, j = 0;
    while (i < recs.n && j < data.n) {
        const Interval &a = recs.v[i], &b = data.v[j];
        if (a.start < b.end && b.start < a.end) {
            *status = CASK__INVSTRUCTURE;
            return false;
        }
        if (a.end <= b.end)
            i++;
        else
            j++;
    }
    *swapp = sw;
    if (maxdepth) *maxdepth = depth;
    return true;
}

bool Cask__SwapRecords(uint8_t *buf, uint64_t maxdepth)
{
    // The buffer was validated: every record is reached once.  Each record's
    // own fields are put into local order before its children are visited.
    // The stack is reserved first, so that the swap either does not start
    // or runs to its end.
    Cask__Vec<VFrame> stack;
    if (!stack.reserve(size_t(maxdepth) + 1)) return false;
    uint64_t p = 4;
    for (;;) {
        uint8_t *rec = buf + p * 4;
        int16_t cnt = Cask__rd16(rec + 2, true);
        Cask__wr16(rec + 2, cnt);
        uint64_t xw, table = 0, nchild = 0, first, last;
        if (rec[0] == 0) {
            table = p + 5;
            nchild = uint64_t(cnt);
            xw = table + nchild;
            first = table;
        } else if (rec[0] == CASK__SARRAY) {
            uint32_t dims[CASK_MAX_DIMS];
            for (int k = 0; k < cnt; k++) dims[k] = Cask__rd32(buf, p + 5 + k, true);
            table = p + 5 + uint64_t(cnt);
            nchild = Cask__ArrayElements(cnt, dims);
            xw = table + nchild;
            first = p + 5;
        } else {
            xw = p + 6 + uint64_t(cnt);
            first = p + 5;
            // An undefined primitive has no data to describe: it takes the
            // local format, as the writer gives undefined items.
            if (Cask__rd32(buf, p + 5) == 0) rec[1] = uint8_t(Cask__LocalFormat(rec[0]));
        }
        last = xw;
        for (uint64_t w = first; w < last; w++) Cask__wr32(buf, w, Cask__rd32(buf, w, true));
        Cask__wr16(buf + xw * 4, Cask__rd16(buf + xw * 4, true));
        if (nchild > 0) stack.push(VFrame{table, uint32_t(nchild), 0, false});  // reserved
        bool found = false;
        while (!stack.empty()) {
            VFrame &f = stack.back();
            if (f.next < f.n) {
                p = Cask__rd32(buf, f.table + f.next++);
                found = true;
                break;
            }
            stack.pop();
        }
        if (!found) break;
    }
    for (uint64_t w = 1; w <= 3; w++) Cask__wr32(buf, w, Cask__rd32(buf, w, true));
    Cask__wr32(buf, 0, ~Cask__rd32(buf, 0));
    return true;
}

// ---------------------------------------------------------------------------
// Sizes and export.

static bool Cask__WholeBuffer(const Cask__Ref &r)
{
    return r.external() && r.pos == 4;
}

static void Cask__SizeOf(CaskIdType id, bool defined, uint64_t *bytes, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    if (!defined && Cask__WholeBuffer(r)) {
        if (bytes) *bytes = r.buf->length;
        return;
    }
    uint64_t D, S;
    if (!Measure(r, defined, &D, &S, status)) return;
    if (bytes) *bytes = CASK_HEADER_BYTES + 4 * (D + S);
}

void CaskSize(CaskIdType id, uint64_t *bytes, StatusType *status)
{
    Cask__SizeOf(id, false, bytes, status);
}

void CaskSizeDefined(CaskIdType id, uint64_t *bytes, StatusType *status)
{
    Cask__SizeOf(id, true, bytes, status);
}

static void Cask__ExportOf(CaskIdType id, bool defined, uint64_t length, void *buffer,
                           StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    auto *out = static_cast<uint8_t *>(buffer);
    if (!defined && Cask__WholeBuffer(r)) {
        if (!out || length < r.buf->length) {
            *status = CASK__TOOLONG;
            return;
        }
        memcpy(out, r.base, size_t(r.buf->length));
        return;
    }
    uint64_t D, S;
    if (!Measure(r, defined, &D, &S, status)) return;
    if (!out || length < CASK_HEADER_BYTES + 4 * (D + S)) {
        *status = CASK__TOOLONG;
        return;
    }
    Write(r, defined, D, S, out, status);
}

void CaskExport(CaskIdType id, uint64_t length, void *buffer, StatusType *status)
{
    Cask__ExportOf(id, false, length, buffer, status);
}

void CaskExportDefined(CaskIdType id, uint64_t length, void *buffer, StatusType *status)
{
    Cask__ExportOf(id, true, length, buffer, status);
}

// ---------------------------------------------------------------------------
// Import and access.

// The length a buffer claims for itself (word 1 in its own byte order), or 0
// when word 0 is not a Cask byte-order word.
static uint64_t Cask__ClaimedLength(const void *buffer)
{
    if (!buffer) return 0;
    auto *b = static_cast<const uint8_t *>(buffer);
    uint32_t w0 = Cask__rd32(b, 0);
    if (w0 != 0 && w0 != 0xFFFFFFFFu) return 0;
    bool sw = (w0 == 0xFFFFFFFFu) != Cask__LittleEndian();
    return Cask__rd32(b, 1, sw);
}

void CaskImportBuffer(const void *buffer, uint64_t length, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    auto *buf = static_cast<const uint8_t *>(buffer);
    bool sw;
    if (!Cask__Validate(buf, length, &sw, status)) return;
    Cask__Ref r;
    r.base = const_cast<uint8_t *>(buf);  // read only: the copy never writes
    r.pos = 4;
    r.swap = sw;
    Cask__Block *top = Cask__CopyTree(r, status);
    if (!top) return;
    Cask__Ref t;
    t.b = top;
    CaskIdType nid = Cask__NewId(t, false, status);
    if (*status) {
        Cask__DeleteTree(top);
        return;
    }
    if (id) *id = nid;
}

void CaskImport(const void *buffer, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    // At least the header is read, so that validation names the fault.
    uint64_t len = std::max<uint64_t>(Cask__ClaimedLength(buffer), CASK_HEADER_BYTES);
    CaskImportBuffer(buffer, len, id, status);
}

// Accesses a buffer in place; 'owned' buffers belong to Cask (CaskRead) and
// are released here on failure.
void Cask__AccessOwned(uint8_t *buf, uint64_t length, bool owned, CaskIdType *id,
                       StatusType *status)
{
    bool sw = false;
    uint64_t depth = 0;
    if (!Cask__Validate(buf, length, &sw, status, &depth)) {
        if (owned) Cask__free(buf);
        return;
    }
    uint64_t total = Cask__rd32(buf, 1, sw);
    // The same memory accessed twice would be swapped twice, and released
    // under the other access's identifiers: refused.
    if (Cask__BufferInUse(buf, total)) {
        if (owned) Cask__free(buf);
        *status = CASK__EXTERN;
        return;
    }
    uint32_t idx = Cask__NewBuffer(buf, total, owned);
    if (idx == UINT32_MAX) {
        if (owned) Cask__free(buf);
        *status = CASK__NOMEM;
        return;
    }
    Cask__Ref r;
    r.buf = Cask__Buffer(idx);
    r.base = buf;
    r.bufidx = idx;
    r.pos = 4;
    CaskIdType nid = Cask__NewId(r, owned, status);
    if (*status) {
        Cask__EndBuffer(idx);  // frees an owned buffer
        return;
    }
    if (sw && !Cask__SwapRecords(buf, depth)) {
        StatusType ignore = 0;
        CaskFreeId(nid, &ignore);  // forgets the buffer (frees an owned one)
        *status = CASK__NOMEM;
        return;
    }
    if (id) *id = nid;
}

void CaskAccessBuffer(void *buffer, uint64_t length, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    Cask__AccessOwned(static_cast<uint8_t *>(buffer), length, false, id, status);
}

void CaskAccess(void *buffer, CaskIdType *id, StatusType *status)
{
    if (*status) return;
    uint64_t len = std::max<uint64_t>(Cask__ClaimedLength(buffer), CASK_HEADER_BYTES);
    CaskAccessBuffer(buffer, len, id, status);
}

void CaskAccessEnd(CaskIdType id, StatusType *status)
{
    Cask__Ref r;
    if (!Cask__Resolve(id, &r, status)) return;
    if (r.external()) Cask__EndBuffer(r.bufidx);
}
