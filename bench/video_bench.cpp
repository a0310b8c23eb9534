// video_bench.cpp - screen output: volcadosdl against a plain memcpy of the
// same bytes, at 320 x 200 and 640 x 480.  items_per_second is frames per
// second of output alone (SDL's dummy driver: the copy and SDL's own work,
// no presentation to a display).  Also the first window with and without the
// start-up picture.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/video.h"
#include "vm/trace.h"

namespace {

// SDL's video on the dummy driver, started once.
bool dummy_video() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    return SDL_WasInit(SDL_INIT_VIDEO) || SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

// Opens a dummy-driver surface of w x h at 8 bits, as svmode would.
bool open_screen(int w, int h) {
    if (!dummy_video()) return false;
    vga_an = w;
    vga_al = h;
    video_opened = true;
    splashtime = 0;
    vga = SDL_SetVideoMode(w, h, 8, 0);
    return vga != nullptr;
}

void BM_volcadosdl(benchmark::State &state) {
    int w = int(state.range(0)), h = int(state.range(1));
    if (!open_screen(w, h)) {
        state.SkipWithError("no video surface");
        return;
    }
    std::vector<uint8_t> frame(size_t(w) * h);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i * 31);
    for (auto _ : state) {
        volcadosdl(frame.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

void BM_memcpy_frame(benchmark::State &state) {
    size_t n = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint8_t> src(n), dst(n);
    for (size_t i = 0; i < n; i++) src[i] = uint8_t(i * 31);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), n);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

BENCHMARK(BM_volcadosdl)->Args({320, 200})->Args({640, 480});

// Scaled output of a 320 x 200 frame at x3 into the 960 x 600 window surface,
// presented.  Range 0 = 1: every pixel changes each frame (two frames in
// turn); 0: a 16 x 16 square moves, the rest stays.  Compare with
// BM_memcpy_frame 960 600 (an 8-bit window) or 3840 600 (a 32-bit one, as on
// a 32-bit display: bench/window.sh runs it under X11).
void BM_scaled_output_x3(benchmark::State &state) {
    if (!dummy_video()) {
        state.SkipWithError("no video");
        return;
    }
    vga_an = 320;
    vga_al = 200;
    output_scale = 3;
    splash_enabled = false;
    video_opened = false;
    svmode();
    if (!vga || vga->w != 960 || vga->h != 600 || shown_scale() != 3) {
        state.SkipWithError("no 960 x 600 surface");
        return;
    }
    bool all = state.range(0) != 0;
    std::vector<uint8_t> frames[2];
    for (int k = 0; k < 2; k++) {
        frames[k].resize(320 * 200);
        for (size_t i = 0; i < frames[k].size(); i++)
            frames[k][i] = uint8_t(i * 31 + k * (all ? 7 : 0));
    }
    for (int y = 0; y < 16; y++)
        if (!all) memset(frames[1].data() + (100 + y) * 320 + 150, 255, 16);
    size_t k = 0;
    for (auto _ : state) {
        scaled_output(frames[k ^= 1].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations()) * 960 * 600);
    output_scale = 1;
    video_opened = false;
}
BENCHMARK(BM_scaled_output_x3)->Arg(1)->Arg(0);

// The first window of a run (svmode on the dummy driver) at 320 x 200; range 0
// = 1: with the start-up picture, 0: without.  The difference is the cost of
// showing the picture.
void BM_first_window(benchmark::State &state) {
    if (!dummy_video()) {
        state.SkipWithError("no video");
        return;
    }
    vga_an = 320;
    vga_al = 200;
    output_scale = 1;
    trace_enabled = false;
    splash_enabled = state.range(0) != 0;
    for (auto _ : state) {
        video_opened = false;
        svmode();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    trace_enabled = true;
    splash_enabled = true;
    splashtime = 0;
    video_opened = false;
}
BENCHMARK(BM_first_window)->Arg(1)->Arg(0);
// 3840 x 600: the bytes of a 960 x 600 window at 32 bits.
BENCHMARK(BM_memcpy_frame)->Args({320, 200})->Args({640, 480})->Args({960, 600})->Args({3840, 600});

} // namespace
