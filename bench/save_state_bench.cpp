// Save states of a large game: 2,000 processes and 8 MiB of graphics (eight
// 1024 x 1024 maps of noise, which hardly compresses: the worst case).  BM_SaveStateReturn is what
// a save costs the game before its next frame: the copy, then the worker thread started (its
// compressing and writing go on beside the game and are waited for outside
// the timing); BM_SaveStateWritten includes them.  BM_RestoreState reads, checks and applies the
// written file. Both report the state's size.  Runs with SDL's dummy drivers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "assembler.h"
#include "graphics/maps.h"
#include "render/video.h"
#include "runtime/mainloop.h"
#include "runtime/save_state.h"
#include "runtime/startup.h"
#include "simulated_run.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

namespace {

const char *big_game = R"(
.header max_procs = 4000
.global made
.global maps
program main
paint:
    PUSHG maps
    PUSH 8
    LT
    JPF make
    PUSH 1024
    PUSH 1024
    PUSH 512
    PUSH 512
    PUSHG maps
    CALLB new_map
    POP
    PUSH maps
    INC
    POP
    JMP paint
make:
    PUSHG made
    PUSH 2000
    LT
    JPF wait
    CALLP idle
    POP
    PUSH made
    INC
    POP
    JMP make
wait:
    FRAME
    JMP wait
end
process idle()
loop:
    FRAME
    JMP loop
end
)";

// Loads the game and runs two frames; false when it cannot.
bool big_game_ready() {
    static bool ready = false;
    if (ready) return true;
    AsmResult a = ryx_assemble_text(big_game, "big.asm");
    if (!a.ok || ryx_load_assembled(a.image) != image_ok) {
        fprintf(stderr, "%s", a.errors.c_str());
        return false;
    }
    simulated_run::set_up();
    for (int f = 0; f < 2; f++) {
        simulated_run::next_frame();
        mainloop();
    }
    // Pictures, not one colour: pixels that hardly compress, as a worst case.
    uint32_t x = 2463534242u;
    for (int code = first_map_code; code < slot0_codes; code++) {
        uint8_t *m = g[0].grf[code];
        if (!m) continue;
        uint8_t *p = map_pixels(m);
        for (size_t i = 0; i < map_pixel_count(m); i++) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            p[i] = uint8_t(x >> 24);
        }
    }
    return ready = procesos >= 2000;
}

std::string state_path() { return "/tmp/ryx-bench-" + std::to_string(getpid()) + ".state"; }

void BM_SaveStateReturn(benchmark::State &st) {
    if (!big_game_ready()) return st.SkipWithError("the game did not load");
    size_t bytes = 0;
    for (auto _ : st) {
        std::vector<uint8_t> state = capture_state();
        bytes = state.size();
        std::thread writer([s = std::move(state)] {
            std::string why;
            write_state_file(state_path(), s, &why);
        });
        st.PauseTiming();
        writer.join();
        st.ResumeTiming();
    }
    st.counters["state_MiB"] = double(bytes) / (1 << 20);
}
BENCHMARK(BM_SaveStateReturn)->Unit(benchmark::kMillisecond);

// The whole save, the worker's compressing and writing (with fsync) included.
void BM_SaveStateWritten(benchmark::State &st) {
    if (!big_game_ready()) return st.SkipWithError("the game did not load");
    std::string why;
    for (auto _ : st)
        if (!write_state_file(state_path(), capture_state(), &why))
            return st.SkipWithError(why.c_str());
}
BENCHMARK(BM_SaveStateWritten)->Unit(benchmark::kMillisecond);

void BM_RestoreState(benchmark::State &st) {
    if (!big_game_ready()) return st.SkipWithError("the game did not load");
    std::string why;
    if (!write_state_file(state_path(), capture_state(), &why))
        return st.SkipWithError(why.c_str());
    for (auto _ : st)
        if (!restore_state_file(state_path(), &why)) return st.SkipWithError(why.c_str());
    FILE *f = fopen(state_path().c_str(), "rb");
    if (f) {
        fseek(f, 0, SEEK_END);
        st.counters["file_MiB"] = double(ftell(f)) / (1 << 20);
        fclose(f);
    }
    unlink(state_path().c_str());
}
BENCHMARK(BM_RestoreState)->Unit(benchmark::kMillisecond);

} // namespace
