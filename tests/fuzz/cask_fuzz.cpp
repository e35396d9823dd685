// libFuzzer harness for the Cask readers: CaskImportBuffer,
// CaskAccessBuffer and CaskRead over arbitrary bytes.
//
// Oracles, besides the sanitizers:
//  - import and access accept exactly the same buffers;
//  - a failed access leaves the buffer unchanged;
//  - export(import(x)) imports again and exports to the same bytes;
//  - every identifier, item and buffer is released after each input.
// Built by scripts/fuzz-cask with clang -fsanitize=fuzzer,address,undefined;
// the test suite replays tests/fuzz/corpus/cask through it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "cask/cask.h"
#include "fuzz_support.h"

namespace {

// Passes the harness name with each oracle to FuzzCheck.
void Check(bool ok, const char *what) { FuzzCheck("cask_fuzz", ok, what); }

// Visits the tree below 'top' (at most 'budget' items), reading everything
// through the public interface, as a script would.
void Exercise(CaskIdType top)
{
    std::vector<CaskIdType> todo;
    StatusType s = 0;
    CaskIdType first = 0;
    CaskCopy(top, &first, &s);  // a copy whose identifier we own
    if (s) return;
    // The copy's identifier is saved here because 'first' is reused below to receive an array's
    // last element.
    CaskIdType copy = first;
    todo.push_back(top);
    // Decremented once per visited item, so the walk ends after 4000 visits whatever the tree's
    // shape.
    int budget = 4000;
    std::vector<uint8_t> buf(4096);
    std::vector<CaskIdType> owned;
    // Depth-first: children are pushed and the last pushed is visited next.
    while (!todo.empty() && budget-- > 0) {
        CaskIdType id = todo.back();
        todo.pop_back();
        char name[CASK_NAME_SIZE];
        CaskCodeType code = -1;
        int32_t nd = -1;
        uint32_t dims[CASK_MAX_DIMS];
        s = 0;
        CaskInfo(id, name, &code, &nd, dims, &s);
        Check(s == 0, "CaskInfo of a reachable item failed");
        Check(strlen(name) < CASK_NAME_SIZE, "name not terminated");
        int32_t nx = 0;
        char extra[CASK_EXTRA_MAX];
        CaskGetExtra(id, CASK_EXTRA_MAX, extra, &nx, &s);
        Check(s == 0 && nx >= 0 && nx <= CASK_EXTRA_MAX, "CaskGetExtra");
        if (code == CASK_STRUCT && nd == 0) {
            // Components are indexed from 1. The loop stops at the first failure, which must be
            // CASK__NOITEM; any other error is caught by the next check.
            for (int32_t k = 1;; k++) {
                CaskIdType c = 0;
                CaskIndex(id, k, &c, &s);
                if (s) break;
                owned.push_back(c);
                todo.push_back(c);
            }
            Check(s == CASK__NOITEM, "CaskIndex past the end");
            s = 0;
            CaskIdType f = 0;
            // Looks up a component named after the structure itself; only a success yields an
            // identifier to free.
            CaskFind(id, name, &f, &s);
            if (s == 0) owned.push_back(f);
        } else if (code == CASK_STRUCT) {
            // Walks at most 64 cells, taking k as a single one-based subscript, and stops at the
            // first refused cell.
            for (uint32_t k = 1; k <= 64; k++) {
                CaskIdType c = 0;
                s = 0;
                CaskCell(id, 1, &k, &c, &s);
                if (s) break;
                owned.push_back(c);
                todo.push_back(c);
            }
            s = 0;
            // The extents from CaskInfo used as subscripts name the last cell: extents {3, 4} give
            // cell (3, 4).
            CaskCell(id, nd, dims, &first, &s);  // the last element
            if (s == 0) owned.push_back(first);
        } else {
            s = 0;
            int defined = CaskIsDefined(id, &s);
            Check(s == 0, "CaskIsDefined");
            uint64_t got = 0;
            CaskGet(id, buf.size(), 0, buf.data(), &got, &s);
            // A defined primitive must read without error, and an undefined one must report
            // exactly CASK__UNDEFINED.
            Check(defined ? s == 0 : s == CASK__UNDEFINED, "CaskGet");
            s = 0;
            if (defined) {
                void *p = nullptr;
                uint64_t len = 0;
                CaskPointer(id, &p, &len, &s);
                Check(s == 0, "CaskPointer");
                if (len) {
                    // Reading the final byte lets the address sanitizer check that the mapped
                    // length is really addressable; volatile keeps the read.
                    volatile uint8_t x = static_cast<uint8_t *>(p)[len - 1];
                    (void)x;
                    // Writes back at most the 4096-byte scratch buffer, so a longer item has only
                    // its start overwritten.
                    CaskPut(id, len < buf.size() ? len : buf.size(), 0, buf.data(), &s);
                    Check(s == 0, "CaskPut");
                }
            }
        }
        uint64_t n = 0;
        s = 0;
        CaskSize(id, &n, &s);
        // Exports only when the reported size is at most 1048576 bytes, so a large declared size
        // cannot force a huge allocation.
        if (s == 0 && n <= (1u << 20)) {
            std::vector<uint8_t> out(n);
            CaskExport(id, n, out.data(), &s);
            Check(s == 0, "CaskExport after CaskSize");
        }
        s = 0;
        // Rename and extra-data removal are exercised without checking their outcome; s is cleared
        // afterwards.
        CaskRename(id, "renamed", &s);
        CaskPutExtra(id, 0, nullptr, &s);
        s = 0;
    }
    // Releases every identifier obtained during the walk; 'top' belongs to the caller and is not
    // freed here.
    for (CaskIdType id : owned) {
        s = 0;
        CaskFreeId(id, &s);
        Check(s == 0, "CaskFreeId");
    }
    s = 0;
    CaskDelete(copy, &s);
    CaskFreeId(copy, &s);
    Check(s == 0, "delete of the copy");
}

// Returns an empty vector when the size cannot be obtained, which the caller treats as nothing to
// round-trip.
std::vector<uint8_t> Export(CaskIdType id)
{
    StatusType s = 0;
    uint64_t n = 0;
    CaskSize(id, &n, &s);
    std::vector<uint8_t> out;
    if (s) return out;
    out.resize(n);
    CaskExport(id, n, out.data(), &s);
    Check(s == 0, "CaskExport");
    return out;
}

// The process id keeps parallel fuzzing processes from writing the same file.
std::string TempPath()
{
    const char *dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/cask_fuzz_" + std::to_string(getpid()) +
           ".cask";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Baselines are taken per input, so each leak check compares against the state before this
    // input.
    const int32_t ids0 = CaskLiveIds(), bufs0 = CaskLiveBuffers();
    const int64_t items0 = CaskLiveItems();

    // Import.
    StatusType si = 0;
    CaskIdType im = 0;
    // si is kept so the access path below can be required to accept exactly the same inputs.
    CaskImportBuffer(data, size, &im, &si);
    if (si == 0) {
        std::vector<uint8_t> e1 = Export(im);
        if (!e1.empty()) {
            StatusType s = 0;
            CaskIdType im2 = 0;
            CaskImportBuffer(e1.data(), e1.size(), &im2, &s);
            Check(s == 0, "re-import of an export failed");
            Check(Export(im2) == e1, "export, import, export differs");
            CaskDelete(im2, &s);
            CaskFreeId(im2, &s);
        }
        Exercise(im);
        StatusType s = 0;
        CaskDelete(im, &s);
        CaskFreeId(im, &s);
        Check(s == 0, "delete of an import");
    }

    // Access in place, on a copy.
    std::vector<uint8_t> buf(data, data + size);
    StatusType sa = 0;
    CaskIdType acc = 0;
    // Access runs on a writable copy so the original bytes stay available for the comparison
    // below.
    CaskAccessBuffer(buf.data(), buf.size(), &acc, &sa);
    Check((sa == 0) == (si == 0), "import and access disagree");
    if (sa == 0) {
        Exercise(acc);
        StatusType s = 0;
        CaskAccessEnd(acc, &s);
        CaskFreeId(acc, &s);
        Check(s == 0, "end of access");
    } else {
        // The size test keeps memcmp from being called when there is nothing to compare.
        Check(size == 0 || memcmp(buf.data(), data, size) == 0, "failed access changed the buffer");
    }

    // Read through a file.
    static const std::string path = TempPath();
    // If the file cannot be created, the read path is skipped for this input.
    if (FILE *f = fopen(path.c_str(), "wb")) {
        if (size) fwrite(data, 1, size, f);
        fclose(f);
        StatusType s = 0;
        CaskIdType rd = 0;
        CaskRead(path.c_str(), &rd, &s);
        if (s == 0) {
            Exercise(rd);
            CaskReadFree(rd, &s);
            CaskFreeId(rd, &s);
        }
        unlink(path.c_str());
    }

    // All three paths have released their items by now, so any difference from the baselines is a
    // leak.
    Check(CaskLiveIds() == ids0, "identifiers leaked");
    Check(CaskLiveItems() == items0, "items leaked");
    Check(CaskLiveBuffers() == bufs0, "buffers leaked");
    return 0;
}
