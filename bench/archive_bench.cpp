// archive_bench.cpp - finding one member in data archives of 100, 2,000 and
// 20,000 members, made by Info-ZIP zip in a scratch folder.
//
// BM_archive_first_lookup: the first lookup in a freshly written archive (it
// reads the central directory into the index).  BM_archive_lookup: a later
// lookup of another member (the index already read): it must stay nearly
// flat as the member count grows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/archive.h"
#include "scratch.h"

namespace {

// Makes "data-<n>.ryx" with members m0.map ... m<n-1>.map (a few bytes each).
std::string make_archive(int members) {
    static bool ready = enter_scratch_folder("ryx-archive-bench");
    (void)ready;
    char name[32];
    snprintf(name, sizeof name, "data-%d.ryx", members);
    if (std::filesystem::exists(name)) return name;
    std::filesystem::create_directory("m");
    for (int i = 0; i < members; i++) {
        char member[32], bytes[32];
        snprintf(member, sizeof member, "m/m%d.map", i);
        int n = snprintf(bytes, sizeof bytes, "member %d", i);
        write_file(member, bytes, size_t(n));
    }
    std::string command = std::string("cd m && zip -q -X -r ../") + name + " . >/dev/null";
    if (system(command.c_str()) != 0) abort();
    std::filesystem::remove_all("m");
    return name;
}

// Points the lookup at `archive` by naming it data.ryx.
void use_archive(const std::string &archive) {
    std::filesystem::remove("data.ryx");
    std::filesystem::create_symlink(archive, "data.ryx");
}

void BM_archive_first_lookup(benchmark::State &state) {
    int members = int(state.range(0));
    std::string archive = make_archive(members);
    use_archive(archive);
    char last[32];
    snprintf(last, sizeof last, "m%d.map", members - 1);
    for (auto _ : state) {
        state.PauseTiming();
        archive_release(); // as if the archive had changed
        state.ResumeTiming();
        int n = 0;
        quietly([&] { n = ryxz_open_file(last); });
        if (n <= 0) state.SkipWithError("member not found");
    }
    state.counters["members"] = members;
}
BENCHMARK(BM_archive_first_lookup)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_archive_lookup(benchmark::State &state) {
    int members = int(state.range(0));
    std::string archive = make_archive(members);
    use_archive(archive);
    archive_release();
    quietly([&] { ryxz_open_file("m0.map"); });
    int i = 0;
    for (auto _ : state) {
        char name[32];
        snprintf(name, sizeof name, "m%d.map", (i++ * 7919) % members);
        int n = 0;
        quietly([&] { n = ryxz_open_file(name); });
        if (n <= 0) state.SkipWithError("member not found");
    }
    state.counters["members"] = members;
    archive_release();
}
BENCHMARK(BM_archive_lookup)->Arg(100)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace
