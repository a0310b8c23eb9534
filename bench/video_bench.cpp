// video_bench.cpp - screen output: volcadosdl against a plain memcpy of the
// same bytes, at 320 x 200 and 640 x 480.  items_per_second is frames per
// second of output alone (SDL's dummy driver: the copy and SDL's own work,
// no presentation to a display).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/video.h"

namespace {

// Opens a dummy-driver surface of w x h at 8 bits, as svmode would.
bool open_screen(int w, int h) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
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
BENCHMARK(BM_memcpy_frame)->Args({320, 200})->Args({640, 480});

} // namespace
