// planes_bench.cpp - scroll and mode-7 planes, each against a plain peer in
// the same run, with the ratios as counters.
//
//   scroll_move/N:    a full-screen two-layer scroll moved N pixels across and
//                     down each frame: the update of both layers' buffers
//                     (columns and rows that come into view) against a full
//                     copy of both layers' windows at the same positions.
//   scroll_compose:   the composition of the two layers into the frame.
//   mode7_floor:      a 320 x 200 floor over a 256 x 256 map, turning each
//                     frame: ns per pixel of pinta_m7's floor against a plain
//                     painter that evaluates the row formulas with their
//                     multiplications at every pixel.
//   mode7_processes:  the floor and 100 processes standing on it: frames per second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/maps.h"
#include "logic/math.h"
#include "planes/mode7.h"
#include "planes/planes.h"
#include "planes/scroll.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int screen_w = 320, screen_h = 200, blocks = 101;

// A map as the store keeps it, with pixels from f.
template <class F> uint8_t *make_map(std::vector<std::vector<uint8_t>> &store, int w, int h, F f) {
    std::vector<uint8_t> &b = store.emplace_back(64 + size_t(w) * h);
    set_map_field(b.data(), 52, w);
    set_map_field(b.data(), 56, h);
    set_map_field(b.data(), 60, 0);
    uint8_t *px = map_pixels(b.data());
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) px[size_t(y) * w + x] = f(x, y);
    return b.data();
}

// mem with 101 process blocks, a 320 x 200 screen, file 1 with the maps, the
// planes started up.
struct World {
    std::vector<std::vector<uint8_t>> maps;
    std::vector<uint8_t *> table = std::vector<uint8_t *>(fpg_codes, nullptr);
    std::vector<uint8_t> screen = std::vector<uint8_t>(screen_w * screen_h, 0);
    bool ok = false;

    World() {
        if (!mem_allocate(65536)) return;
        mem_init_scratch();
        scroll = mem + glob::scroll;
        m7 = mem + glob::m7;
        vga_an = screen_w, vga_al = screen_h;
        copia = screen.data();
        iloc_len = 40;
        id_init = 40001;
        id_start = id_init + iloc_len;
        id_end = id_start + (blocks - 1) * iloc_len;
        procesos = blocks;
        for (int i = 0; i < blocks; i++) {
            int32_t *p = mem + id_start + i * iloc_len;
            p[loc::self_id] = id_start + i * iloc_len;
            p[loc::state] = state_alive;
            p[loc::size] = 100;
            p[loc::file] = 1;
        }
        init_regions();
        g[1] = {reinterpret_cast<uint8_t *>(this), table.data(), 0};
        table[1] = make_map(maps, 1024, 1024, [](int x, int y) {
            return uint8_t((x / 5 + y / 3) % 4 == 0 ? 0 : 1 + (x * 7 + y * 13) % 250);
        });
        table[2] = make_map(maps, 512, 512, [](int x, int y) { return uint8_t(x ^ y); });
        table[3] =
            make_map(maps, 256, 256, [](int x, int y) { return uint8_t(1 + (x + y) % 200); });
        table[4] = make_map(maps, 32, 48, [](int x, int y) { return uint8_t(x * y % 3 ? 7 : 0); });
        init_sin_cos();
        init_planes();
        ok = true;
    }
};

World &world() {
    static World w;
    return w;
}

// The peer: a full copy of one layer's window at (x, y) from its map, row by
// row, with repetition, into a window-sized buffer.
void full_copy(uint8_t *dst, const uint8_t *map, int32_t x, int32_t y) {
    const int mw = map_width(map), mh = map_height(map);
    const uint8_t *pix = map_pixels(map);
    const int mx = ((x % mw) + mw) % mw;
    for (int r = 0; r < screen_h; r++, dst += screen_w) {
        const uint8_t *row = pix + size_t(((y + r) % mh + mh) % mh) * mw;
        for (int k = 0, c = mx; k < screen_w;) {
            const int n = std::min(screen_w - k, mw - c);
            memcpy(dst + k, row + c, size_t(n));
            k += n, c = 0;
        }
    }
}

void BM_scroll_move(benchmark::State &state) {
    World &w = world();
    if (!w.ok) return state.SkipWithError("no world");
    const int step = int(state.range(0));
    pila[1] = 0, pila[2] = 1, pila[3] = 1, pila[4] = 2, pila[5] = 0, pila[6] = 15;
    sp = 6;
    bi_start_scroll();
    std::vector<uint8_t> front(screen_w * screen_h), back(screen_w * screen_h);
    int32_t *rec = scroll;
    double moved = 0, copied = 0;
    for (auto _ : state) {
        rec[6] += step, rec[7] += step, rec[8] += step, rec[9] += step;
        const auto t0 = Clock::now();
        scroll_view_update(0);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        full_copy(front.data(), g[1].grf[1], rec[6], rec[7]);
        full_copy(back.data(), g[1].grf[2], rec[8], rec[9]);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double m = std::chrono::duration<double>(t1 - t0).count();
        moved += m;
        copied += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(m);
    }
    const double n = double(state.iterations());
    state.counters["move_us"] = moved / n * 1e6;
    state.counters["full_copy_us"] = copied / n * 1e6;
    state.counters["copy/move"] = copied / moved;
    scroll_release(0);
}
BENCHMARK(BM_scroll_move)->Arg(1)->Arg(4)->Arg(8)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_scroll_compose(benchmark::State &state) {
    World &w = world();
    if (!w.ok) return state.SkipWithError("no world");
    pila[1] = 0, pila[2] = 1, pila[3] = 1, pila[4] = 2, pila[5] = 0, pila[6] = 15;
    sp = 6;
    bi_start_scroll();
    scroll[6] = 100, scroll[7] = 77, scroll[8] = 13, scroll[9] = 5;
    snum = 0;
    scroll_parallax(); // positions reached: later frames only compose
    for (auto _ : state) {
        scroll_parallax();
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_pixel"] =
        benchmark::Counter(double(state.iterations()) * screen_w * screen_h * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    scroll_release(0);
}
BENCHMARK(BM_scroll_compose)->Unit(benchmark::kMicrosecond);

// The plain peer: the floor formulas with their products at every pixel.
void plain_floor(const M7Camera &c) {
    const int32_t *w = m7;
    const int64_t W = screen_w, half = W / 2, spread = int64_t(w[5]) * W / 320;
    const int64_t k0 = int64_t(w[2]) * 16384;
    const uint8_t *fl = map_pixels(g[1].grf[3]);
    for (int r = 0; r < screen_h; r++) {
        const int64_t D = int64_t(w[4]) - r - 1;
        if (D >= 0) continue;
        const int64_t k = -k0 / D;
        const int64_t E = (k * coseno[c.step]) >> 24, S = (k * seno[c.step]) >> 24;
        uint8_t *d = copia + r * screen_w;
        for (int x = 0; x < screen_w; x++) {
            const int64_t G = c.x + E * spread - S * half + S * x;
            const int64_t F = c.y - E * half - S * spread + E * x;
            const int64_t u = G >> 16, v = F >> 16;
            d[x] = (u >= 0 && v >= 0 && u < 256 && v < 256) ? fl[v * 256 + u] : uint8_t(w[6]);
        }
    }
}

// Plane 0 over the whole screen, the viewer at the map's centre.
int32_t *start_floor() {
    pila[1] = 0, pila[2] = 1, pila[3] = 3, pila[4] = 0, pila[5] = 0, pila[6] = 0;
    sp = 6;
    bi_start_mode7();
    int32_t *viewer = mem + id_start;
    viewer[loc::x] = 128, viewer[loc::y] = 128;
    m7[1] = viewer[loc::self_id];
    return viewer;
}

void BM_mode7_floor(benchmark::State &state) {
    World &w = world();
    if (!w.ok) return state.SkipWithError("no world");
    int32_t *viewer = start_floor();
    double ours = 0, plain = 0;
    for (auto _ : state) {
        viewer[loc::angle] = (viewer[loc::angle] + 1000) % 360000;
        M7Camera c;
        m7_camera(0, &c);
        const auto t0 = Clock::now();
        m7_floor(0, c);
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        plain_floor(c);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double o = std::chrono::duration<double>(t1 - t0).count();
        ours += o;
        plain += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(o);
    }
    const double px = double(state.iterations()) * screen_w * screen_h;
    state.counters["ns_per_pixel"] = ours / px * 1e9;
    state.counters["plain_ns_per_pixel"] = plain / px * 1e9;
    state.counters["plain/ours"] = plain / ours;
    m7_release(0);
}
BENCHMARK(BM_mode7_floor)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_mode7_processes(benchmark::State &state) {
    World &w = world();
    if (!w.ok) return state.SkipWithError("no world");
    int32_t *viewer = start_floor();
    for (int i = 1; i < blocks; i++) {
        int32_t *p = mem + id_start + i * iloc_len;
        p[loc::coord_type] = 2, p[loc::graph] = 4;
        p[loc::x] = 20 + (i * 37) % 220, p[loc::y] = 20 + (i * 53) % 220;
        p[loc::angle] = i * 3600;
    }
    for (auto _ : state) {
        viewer[loc::angle] = (viewer[loc::angle] + 1000) % 360000;
        pinta_m7(0);
        benchmark::ClobberMemory();
    }
    int drawn = 0;
    for (int i = 1; i < blocks; i++) drawn += mem[id_start + i * iloc_len + loc::m7_dist] > 31;
    state.counters["fps"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["drawn_last_frame"] = drawn;
    for (int i = 1; i < blocks; i++) mem[id_start + i * iloc_len + loc::coord_type] = 0;
    m7_release(0);
}
BENCHMARK(BM_mode7_processes)->Unit(benchmark::kMicrosecond);

} // namespace
