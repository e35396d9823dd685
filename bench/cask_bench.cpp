// Cask benchmarks: in-memory structures, identifiers, export and import.
//
//   build-*/bench/cask_bench [--benchmark_filter=...]
//
// 1. One 100 MB CASK_DOUBLE array: memcpy of the same bytes (the yardstick),
//    export, import, access in place (native and foreign byte order, with
//    and without converting the data on first access).  Compare the
//    bytes_per_second of each with BM_Memcpy100MB.
// 2. A 100,000-element structure array of five scalars: create, fill,
//    export, re-import.
// 3. Identifier hand-out and release with 100,000 identifiers live, and
//    appending 100,000 components to one structure (must be linear).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "cask/cask.h"

namespace {

constexpr uint32_t kDoubles = 100u * 1000 * 1000 / 8;  // 100 MB of doubles
constexpr uint64_t kBytes = uint64_t(kDoubles) * 8;

void Die(StatusType s, const char *what)
{
    if (s) {
        fprintf(stderr, "cask_bench: %s failed, status %d\n", what, int(s));
        abort();
    }
}

// A top-level structure holding one 100 MB double array, filled.
CaskIdType BigTree()
{
    StatusType s = 0;
    CaskIdType top = 0, d = 0;
    CaskCreate("big", 0, nullptr, &top, &s);
    uint32_t n = kDoubles;
    CaskNew(top, "d", 0, nullptr, CASK_DOUBLE, 1, &n, &d, &s);
    void *p = nullptr;
    CaskPointer(d, &p, nullptr, &s);
    Die(s, "BigTree");
    auto *dp = static_cast<double *>(p);
    for (uint32_t k = 0; k < kDoubles; k++) dp[k] = k * 0.5;
    CaskFreeId(d, &s);
    return top;
}

void DropTree(CaskIdType id)
{
    StatusType s = 0;
    CaskDelete(id, &s);
    CaskFreeId(id, &s);
    Die(s, "DropTree");
}

std::vector<uint8_t> ExportOf(CaskIdType id)
{
    StatusType s = 0;
    uint64_t n = 0;
    CaskSize(id, &n, &s);
    std::vector<uint8_t> b(n);
    CaskExport(id, n, b.data(), &s);
    Die(s, "export");
    return b;
}

void BM_Memcpy100MB(benchmark::State &state)
{
    std::vector<uint8_t> src(kBytes, 1), dst(kBytes, 2);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), kBytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// memcpy into a fresh allocation each time (what an import must do).
void BM_MallocMemcpy100MB(benchmark::State &state)
{
    std::vector<uint8_t> src(kBytes, 1);
    for (auto _ : state) {
        auto *dst = static_cast<uint8_t *>(malloc(kBytes));
        memcpy(dst, src.data(), kBytes);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
        free(dst);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_MallocMemcpy100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Export100MB(benchmark::State &state)
{
    CaskIdType top = BigTree();
    StatusType s = 0;
    uint64_t n = 0;
    CaskSize(top, &n, &s);
    std::vector<uint8_t> out(n, 0);
    for (auto _ : state) {
        CaskExport(top, n, out.data(), &s);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Die(s, "export");
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
    DropTree(top);
}
BENCHMARK(BM_Export100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Import100MB(benchmark::State &state)
{
    CaskIdType top = BigTree();
    std::vector<uint8_t> buf = ExportOf(top);
    DropTree(top);
    for (auto _ : state) {
        StatusType s = 0;
        CaskIdType id = 0;
        CaskImportBuffer(buf.data(), buf.size(), &id, &s);
        Die(s, "import");
        state.PauseTiming();
        DropTree(id);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_Import100MB)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Access in place of a buffer in this machine's byte order, and a first read
// of the whole array through CaskPointer.
void BM_AccessNative100MB(benchmark::State &state)
{
    CaskIdType top = BigTree();
    std::vector<uint8_t> buf = ExportOf(top);
    DropTree(top);
    double sum = 0;
    for (auto _ : state) {
        StatusType s = 0;
        CaskIdType id = 0, d = 0;
        CaskAccessBuffer(buf.data(), buf.size(), &id, &s);
        CaskFind(id, "d", &d, &s);
        void *p = nullptr;
        uint64_t len = 0;
        CaskPointer(d, &p, &len, &s);
        Die(s, "access");
        sum += static_cast<double *>(p)[kDoubles - 1];
        CaskFreeId(d, &s);
        CaskAccessEnd(id, &s);
        CaskFreeId(id, &s);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_AccessNative100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Makes a copy of buf in the other byte order (records and data).
std::vector<uint8_t> Foreign(const std::vector<uint8_t> &local)
{
    // Import, then export after flipping: simplest through the formats of
    // the records: swap every 32-bit header word, the record fields and the
    // data by hand for this known two-record layout.
    std::vector<uint8_t> f = local;
    auto sw32 = [&](size_t w) {
        uint32_t x;
        memcpy(&x, f.data() + 4 * w, 4);
        x = __builtin_bswap32(x);
        memcpy(f.data() + 4 * w, &x, 4);
    };
    auto sw16 = [&](size_t byte) { std::swap(f[byte], f[byte + 1]); };
    uint32_t w0;
    memcpy(&w0, f.data(), 4);
    w0 = ~w0;
    memcpy(f.data(), &w0, 4);
    for (size_t w = 1; w <= 3; w++) sw32(w);
    // top at 4: 5 + 1 + 1 words; d at 11: 6 + 1 + 1 words.
    sw16(4 * 4 + 2);
    sw32(9);
    sw16(4 * 10);
    sw16(4 * 11 + 2);
    uint32_t dp;
    memcpy(&dp, local.data() + 4 * 16, 4);
    sw32(16);
    sw32(17);
    sw16(4 * 18);
    for (uint64_t k = 0; k < kDoubles; k++) {
        uint64_t x;
        memcpy(&x, f.data() + 4 * uint64_t(dp) + 8 * k, 8);
        x = __builtin_bswap64(x);
        memcpy(f.data() + 4 * uint64_t(dp) + 8 * k, &x, 8);
    }
    f[4 * 11 + 1] = uint8_t(f[4 * 11 + 1] == 0 ? 2 : 0);
    return f;
}

// Access in place of a buffer in the other byte order: validation and the
// swap of the definition records only.
void BM_AccessForeign100MB(benchmark::State &state)
{
    CaskIdType top = BigTree();
    std::vector<uint8_t> local = ExportOf(top);
    DropTree(top);
    const std::vector<uint8_t> foreign = Foreign(local);
    std::vector<uint8_t> work(foreign.size());
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(work.data(), foreign.data(), foreign.size());
        state.ResumeTiming();
        StatusType s = 0;
        CaskIdType id = 0;
        CaskAccessBuffer(work.data(), work.size(), &id, &s);
        Die(s, "access foreign");
        CaskAccessEnd(id, &s);
        CaskFreeId(id, &s);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_AccessForeign100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same and a first read of all the data, which converts it in place.
void BM_AccessForeignConvert100MB(benchmark::State &state)
{
    CaskIdType top = BigTree();
    std::vector<uint8_t> local = ExportOf(top);
    DropTree(top);
    const std::vector<uint8_t> foreign = Foreign(local);
    std::vector<uint8_t> work(foreign.size());
    double sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(work.data(), foreign.data(), foreign.size());
        state.ResumeTiming();
        StatusType s = 0;
        CaskIdType id = 0, d = 0;
        CaskAccessBuffer(work.data(), work.size(), &id, &s);
        CaskFind(id, "d", &d, &s);
        void *p = nullptr;
        CaskPointer(d, &p, nullptr, &s);
        Die(s, "access foreign convert");
        sum += static_cast<double *>(p)[kDoubles - 1];
        CaskFreeId(d, &s);
        CaskAccessEnd(id, &s);
        CaskFreeId(id, &s);
    }
    if (sum != state.iterations() * (kDoubles - 1) * 0.5) abort();
    state.SetBytesProcessed(int64_t(state.iterations() * kBytes));
}
BENCHMARK(BM_AccessForeignConvert100MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// A 100,000-element structure array of five scalars.
constexpr uint32_t kElements = 100000;

CaskIdType StructArray(bool fill)
{
    StatusType s = 0;
    CaskIdType top = 0, arr = 0;
    CaskCreate("table", 0, nullptr, &top, &s);
    uint32_t n = kElements;
    CaskNew(top, "rows", 0, nullptr, CASK_STRUCT, 1, &n, &arr, &s);
    static const char *names[5] = {"ra", "dec", "mag", "type", "pivot"};
    static const CaskCodeType codes[5] = {CASK_DOUBLE, CASK_DOUBLE, CASK_FLOAT, CASK_CHAR, CASK_INT};
    for (uint32_t k = 1; k <= kElements; k++) {
        CaskIdType e = 0;
        CaskCell(arr, 1, &k, &e, &s);
        for (int c = 0; c < 5; c++) {
            CaskIdType x = 0;
            CaskNew(e, names[c], 0, nullptr, codes[c], 0, nullptr, &x, &s);
            if (fill) {
                double dv = k * 0.001;
                float fv = float(k);
                char cv = 'P';
                int32_t iv = int32_t(k);
                const void *src = codes[c] == CASK_DOUBLE  ? static_cast<const void *>(&dv)
                                  : codes[c] == CASK_FLOAT ? static_cast<const void *>(&fv)
                                  : codes[c] == CASK_CHAR  ? static_cast<const void *>(&cv)
                                                           : static_cast<const void *>(&iv);
                CaskPut(x, uint64_t(CaskTypeSize(codes[c])), 0, src, &s);
            }
            CaskFreeId(x, &s);
        }
        CaskFreeId(e, &s);
    }
    CaskFreeId(arr, &s);
    Die(s, "StructArray");
    return top;
}

void BM_StructArrayCreateFill(benchmark::State &state)
{
    for (auto _ : state) {
        CaskIdType top = StructArray(true);
        state.PauseTiming();
        DropTree(top);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kElements));
}
BENCHMARK(BM_StructArrayCreateFill)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_StructArrayExport(benchmark::State &state)
{
    CaskIdType top = StructArray(true);
    StatusType s = 0;
    uint64_t n = 0;
    CaskSize(top, &n, &s);
    std::vector<uint8_t> out(n);
    for (auto _ : state) {
        CaskExport(top, n, out.data(), &s);
        benchmark::ClobberMemory();
    }
    Die(s, "export");
    state.SetItemsProcessed(int64_t(state.iterations() * kElements));
    state.counters["bytes"] = double(n);
    DropTree(top);
}
BENCHMARK(BM_StructArrayExport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StructArrayImport(benchmark::State &state)
{
    CaskIdType top = StructArray(true);
    std::vector<uint8_t> buf = ExportOf(top);
    DropTree(top);
    for (auto _ : state) {
        StatusType s = 0;
        CaskIdType id = 0;
        CaskImportBuffer(buf.data(), buf.size(), &id, &s);
        Die(s, "import");
        state.PauseTiming();
        DropTree(id);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kElements));
}
BENCHMARK(BM_StructArrayImport)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StructArrayAccess(benchmark::State &state)
{
    CaskIdType top = StructArray(true);
    const std::vector<uint8_t> buf = ExportOf(top);
    DropTree(top);
    std::vector<uint8_t> work = buf;
    for (auto _ : state) {
        StatusType s = 0;
        CaskIdType id = 0;
        CaskAccessBuffer(work.data(), work.size(), &id, &s);
        Die(s, "access");
        CaskAccessEnd(id, &s);
        CaskFreeId(id, &s);
    }
    state.SetItemsProcessed(int64_t(state.iterations() * kElements));
}
BENCHMARK(BM_StructArrayAccess)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---------------------------------------------------------------------------
// Identifiers: 100,000 live, then release-and-take-again pairs in a
// scattered order (each release makes a hole that the next hand-out fills,
// lowest first).
void BM_IdHandOutRelease100kLive(benchmark::State &state)
{
    StatusType s = 0;
    CaskIdType top = 0;
    CaskCreate("ids", 0, nullptr, &top, &s);
    const int N = 100000;
    std::vector<CaskIdType> live(N);
    for (int k = 0; k < N; k++) CaskCopy(top, &live[size_t(k)], &s), CaskDelete(live[size_t(k)], &s);
    Die(s, "ids");
    // live[] now holds N identifiers of deleted copies: releasing and
    // handing out costs only the table.
    uint32_t x = 12345;
    for (auto _ : state) {
        for (int r = 0; r < 1000; r++) {
            x = x * 1664525u + 1013904223u;
            size_t k = x % N;
            CaskFreeId(live[k], &s);
            CaskIdType again = 0;
            CaskFind(top, "nothing", &again, &s);  // fails, hands out nothing
            s = 0;
            CaskIdType id = 0;
            CaskCreate("t", 0, nullptr, &id, &s);  // takes the hole
            CaskDelete(id, &s);
            live[k] = id;
        }
    }
    Die(s, "ids loop");
    state.SetItemsProcessed(int64_t(state.iterations() * 1000));
    for (CaskIdType id : live) CaskFreeId(id, &s);
    DropTree(top);
}
BENCHMARK(BM_IdHandOutRelease100kLive)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Hand-out of 100,000 identifiers and their release (the table grows).
void BM_Id100kHandOutThenRelease(benchmark::State &state)
{
    StatusType s = 0;
    CaskIdType top = 0;
    CaskCreate("ids", 0, nullptr, &top, &s);
    CaskIdType c = 0;
    CaskNew(top, "c", 0, nullptr, CASK_INT, 0, nullptr, &c, &s);
    std::vector<CaskIdType> ids(100000);
    for (auto _ : state) {
        for (auto &id : ids) CaskIndex(top, 1, &id, &s);
        for (size_t k = 0; k < ids.size(); k += 2) CaskFreeId(ids[k], &s);
        for (size_t k = 1; k < ids.size(); k += 2) CaskFreeId(ids[k], &s);
    }
    Die(s, "ids");
    state.SetItemsProcessed(int64_t(state.iterations() * ids.size()));
    CaskFreeId(c, &s);
    DropTree(top);
}
BENCHMARK(BM_Id100kHandOutThenRelease)->Unit(benchmark::kMillisecond)->UseRealTime();

// Appending N components to one structure: time per component must not
// grow with N.
void BM_AppendComponents(benchmark::State &state)
{
    const int64_t N = state.range(0);
    for (auto _ : state) {
        StatusType s = 0;
        CaskIdType top = 0;
        CaskCreate("wide", 0, nullptr, &top, &s);
        for (int64_t k = 0; k < N; k++) {
            CaskIdType id = 0;
            CaskNew(top, "c", 0, nullptr, CASK_INT, 0, nullptr, &id, &s);
            CaskFreeId(id, &s);
        }
        Die(s, "append");
        state.PauseTiming();
        DropTree(top);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_AppendComponents)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
