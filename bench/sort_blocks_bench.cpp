// sort_blocks_bench.cpp - sort and the memory blocks against the C library,
// each pair timed in the same iteration on the same data, the ratio printed as
// a counter:
//   - sort of 10,000 records of 4 words by an integer key and by a string key
//     (inline in the record) against qsort on the same records;
//   - 10,000 malloc/free pairs of mixed sizes (at most 256 blocks live, the
//     table's limit) against malloc/free and calloc/free.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "logic/blocks.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t records = 10000, record_words = 4, table = 2000;

void ensure_mem() {
    static bool ready = [] {
        mem_allocate(records * record_words + 8192);
        mem_init_scratch();
        init_blocks();
        v_function = -1;
        return true;
    }();
    (void)ready;
}

// Records: word 0 the number, word 1 the integer key or the first of 12 bytes
// of an inline string key (8 to 11 lower-case letters), words 2, 3 payload.
std::vector<int32_t> make_records(bool strings) {
    std::mt19937 rng(17);
    std::vector<int32_t> r(size_t(records) * record_words);
    for (int32_t k = 0; k < records; k++) {
        int32_t *rec = &r[size_t(k) * record_words];
        rec[0] = k;
        rec[2] = int32_t(rng());
        rec[3] = int32_t(rng());
        if (!strings) {
            rec[1] = int32_t(rng() % 1000000000);
            continue;
        }
        char key[12] = {};
        int len = 8 + int(rng() % 4);
        for (int c = 0; c < len; c++) key[c] = char('a' + rng() % 26);
        memcpy(&rec[1], key, 12);
    }
    return r;
}

int cmp_int(const void *a, const void *b) {
    return static_cast<const int32_t *>(a)[1] - static_cast<const int32_t *>(b)[1];
}
int cmp_str(const void *a, const void *b) {
    return strncmp(reinterpret_cast<const char *>(static_cast<const int32_t *>(a) + 1),
                   reinterpret_cast<const char *>(static_cast<const int32_t *>(b) + 1), 12);
}

void BM_sort_vs_qsort(benchmark::State &state, bool strings) {
    ensure_mem();
    const std::vector<int32_t> pristine = make_records(strings);
    std::vector<int32_t> c_table(pristine.size());
    double ours = 0, theirs = 0;
    for (auto _ : state) {
        memcpy(mem + table, pristine.data(), pristine.size() * 4);
        auto t0 = Clock::now();
        sp = 10;
        int32_t args[6] = {table, record_words, records, 1, strings ? 1 : 0, 0};
        for (int32_t a : args) pila[++sp] = a;
        bi_sort();
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        memcpy(c_table.data(), pristine.data(), pristine.size() * 4);
        auto t2 = Clock::now();
        qsort(c_table.data(), size_t(records), record_words * 4, strings ? cmp_str : cmp_int);
        benchmark::ClobberMemory();
        auto t3 = Clock::now();
        double o = std::chrono::duration<double>(t1 - t0).count();
        ours += o;
        theirs += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(o);
    }
    if (memcmp(mem + table, c_table.data(), c_table.size() * 4) != 0)
        state.SkipWithError("the two sorts disagree");
    double n = double(state.iterations());
    state.counters["ryx_ms"] = ours / n * 1e3;
    state.counters["qsort_ms"] = theirs / n * 1e3;
    state.counters["ryx/qsort"] = ours / theirs;
}
BENCHMARK_CAPTURE(BM_sort_vs_qsort, int_key, false)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_sort_vs_qsort, string_key, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The churn: 10,000 allocations of mixed sizes in words (mostly small, some
// thousands, a few of 100,000), each freed at a random later point; at most
// 256 live.  Each entry > 0 allocates that many words, < 0 frees the block
// made by allocation -entry - 1.
std::vector<int32_t> make_churn() {
    std::mt19937 rng(23);
    std::vector<int32_t> steps, live;
    int32_t made = 0;
    while (made < 10000 || !live.empty()) {
        bool alloc = made < 10000 && (live.empty() || (live.size() < 256 && rng() % 2));
        if (alloc) {
            uint32_t r = rng() % 100;
            int32_t n = r < 80   ? int32_t(rng() % 64) + 1
                        : r < 98 ? int32_t(rng() % 4000) + 64
                                 : 100000;
            steps.push_back(n);
            live.push_back(made++);
        } else {
            size_t k = rng() % live.size();
            steps.push_back(-live[k] - 1);
            live[k] = live.back();
            live.pop_back();
        }
    }
    return steps;
}

void BM_malloc_free_churn(benchmark::State &state) {
    ensure_mem();
    const std::vector<int32_t> steps = make_churn();
    std::vector<int32_t> starts(10000);
    std::vector<void *> ptrs(10000);
    double ours = 0, libc = 0, libc_zeroed = 0;
    for (auto _ : state) {
        init_blocks();
        int32_t made = 0;
        ErrorNumber err{};
        auto t0 = Clock::now();
        for (int32_t s : steps) {
            if (s > 0)
                starts[size_t(made++)] = block_alloc(s, &err);
            else
                block_free(starts[size_t(-s - 1)]);
        }
        auto t1 = Clock::now();
        made = 0;
        for (int32_t s : steps) {
            if (s > 0) {
                ptrs[size_t(made)] = malloc(size_t(s) * 4);
                benchmark::DoNotOptimize(ptrs[size_t(made++)]);
            } else
                free(ptrs[size_t(-s - 1)]);
        }
        auto t2 = Clock::now();
        made = 0;
        for (int32_t s : steps) {
            if (s > 0) {
                ptrs[size_t(made)] = calloc(size_t(s), 4);
                benchmark::DoNotOptimize(ptrs[size_t(made++)]);
            } else
                free(ptrs[size_t(-s - 1)]);
        }
        auto t3 = Clock::now();
        if (err) state.SkipWithError("an allocation failed");
        double o = std::chrono::duration<double>(t1 - t0).count();
        ours += o;
        libc += std::chrono::duration<double>(t2 - t1).count();
        libc_zeroed += std::chrono::duration<double>(t3 - t2).count();
        state.SetIterationTime(o);
    }
    double pairs = double(state.iterations()) * 10000;
    state.counters["ryx_ns_per_pair"] = ours / pairs * 1e9;
    state.counters["malloc_ns_per_pair"] = libc / pairs * 1e9;
    state.counters["calloc_ns_per_pair"] = libc_zeroed / pairs * 1e9;
    state.counters["ryx/malloc"] = ours / libc;
    state.counters["ryx/calloc"] = ours / libc_zeroed;
}
BENCHMARK(BM_malloc_free_churn)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
