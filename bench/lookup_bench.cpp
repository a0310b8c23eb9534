// lookup_bench.cpp - resource names that match nothing, in a folder of
// 10,000 files: every try of the lookup, the names in another letter case
// included (each folder's listing read once while it is unchanged).  Must
// stay well under 0.2 s.
//
// BM_lookup_misses: 1,000 lookups of missing names per iteration.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>

#include "files/lookup.h"
#include "platform/case_fold.h"
#include "scratch.h"

namespace {

void fill_folder() {
    static bool ready = enter_scratch_folder("ryx-lookup-bench");
    static bool filled = false;
    if (!ready || filled) return;
    for (int i = 0; i < 10000; i++) {
        char name[32];
        snprintf(name, sizeof name, "File%05d.Map", i);
        write_file(name, "x", 1);
    }
    filled = true;
    // A folder's listing is kept once the folder has been still for a
    // second, as a game's folder is: the timed lookups start after that.
    sleep(2);
}

void BM_lookup_misses(benchmark::State &state) {
    fill_folder();
    fold_case_forget();
    for (auto _ : state) {
        for (int k = 0; k < 1000; k++) {
            char name[32];
            snprintf(name, sizeof name, "missing%04d.map", k);
            FILE *f = nullptr;
            quietly([&] { f = ryx_open_file(name); });
            if (f) state.SkipWithError("a missing name was found");
        }
    }
    state.counters["names"] = 1000;
}
BENCHMARK(BM_lookup_misses)->Unit(benchmark::kMillisecond);

} // namespace
