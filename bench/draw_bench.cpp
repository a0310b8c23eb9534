// draw_bench.cpp - the drawing layer against the plainest loops that paint
// the same pixels.
//
// Each iteration paints one drawing through pinta_drawings and then the same
// rows with the peer loop, timed apart; the reported time is ours, the
// counters give both in microseconds and peer / ours (1.0: as fast as the
// peer, below 1: slower).
//   box_solid, ellipse_solid:  opacity 15 against memset of the same rows
//   box_translucent, ellipse_translucent (opacity 7 and 4): against a plain
//       per-pixel loop through the blend table, d[i] = ghost[d[i] * 256 + c]
//   lines:  lines per second, solid and translucent, on screen and reaching
//       far beyond it (clipped)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/ghost.h"
#include "graphics/palette.h"
#include "render/draw.h"
#include "render/sprite.h"
#include "render/video.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int screen_w = 640, screen_h = 480;

struct Screen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(screen_w * screen_h, 17);
    uint8_t *saved_copia = copia;
    int saved_an = vga_an, saved_al = vga_al;
    Screen() {
        copia = pixels.data();
        vga_an = screen_w, vga_al = screen_h;
        init_regions();
        init_drawings();
        if (!ghost) {
            init_ghost_tables();
            memcpy(paleta, default_palette, 768);
            init_ghost();
            crear_ghost();
        }
    }
    ~Screen() {
        memset(drawing, 0, sizeof drawing);
        copia = saved_copia, vga_an = saved_an, vga_al = saved_al;
        target_buf = nullptr;
    }
};

// The first and last column painted on each row (first > last: none).
struct Span {
    int first, last;
};
std::vector<Span> spans_of(const std::vector<uint8_t> &after, const std::vector<uint8_t> &before) {
    std::vector<Span> rows(screen_h, Span{screen_w, -1});
    for (int y = 0; y < screen_h; y++)
        for (int x = 0; x < screen_w; x++)
            if (after[y * screen_w + x] != before[y * screen_w + x])
                rows[y].first = std::min(rows[y].first, x), rows[y].last = x;
    return rows;
}

// One filled shape (3 box, 5 ellipse) at opacity k against its peer.
void BM_filled(benchmark::State &state, int shape, int k) {
    Screen s;
    Drawing &d = drawing[0];
    d = {shape, 200, k, 0, 40, 30, 600, 450};
    const std::vector<uint8_t> before = s.pixels;
    pinta_drawings();
    const std::vector<Span> rows = spans_of(s.pixels, before);
    const uint8_t *table = ghost + 200;
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        pinta_drawings();
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        for (int y = 0; y < screen_h; y++) {
            const Span &r = rows[y];
            if (r.first > r.last) continue;
            uint8_t *p = s.pixels.data() + y * screen_w + r.first;
            const int n = r.last - r.first + 1;
            if (k == 15) {
                memset(p, 200, size_t(n));
            } else {
                for (int i = 0; i < n; i++) p[i] = table[p[i] * 256];
            }
        }
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        const double a = std::chrono::duration<double>(t1 - t0).count();
        ours += a;
        peer += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(a);
    }
    const double n = double(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["peer_us"] = peer / n * 1e6;
    state.counters["peer/ours"] = peer / ours;
}
BENCHMARK_CAPTURE(BM_filled, box_solid, 3, 15)->UseManualTime();
BENCHMARK_CAPTURE(BM_filled, ellipse_solid, 5, 15)->UseManualTime();
BENCHMARK_CAPTURE(BM_filled, box_translucent_7, 3, 7)->UseManualTime();
BENCHMARK_CAPTURE(BM_filled, box_translucent_4, 3, 4)->UseManualTime();
BENCHMARK_CAPTURE(BM_filled, ellipse_translucent_7, 5, 7)->UseManualTime();

// Lines between random points: on the screen, or reaching 100 screens away.
void BM_lines(benchmark::State &state, int opacity, int reach) {
    Screen s;
    std::mt19937 random(16);
    std::uniform_int_distribution<int> x(-reach * screen_w, (reach + 1) * screen_w - 1),
        y(-reach * screen_h, (reach + 1) * screen_h - 1);
    std::vector<int> ends(4096);
    for (size_t i = 0; i < ends.size(); i += 2) ends[i] = x(random), ends[i + 1] = y(random);
    screen_target();
    clipx0 = clipy0 = 0, clipx1 = screen_w, clipy1 = screen_h;
    color = 200, line_fx = opacity;
    size_t i = 0;
    for (auto _ : state) {
        line(ends[i], ends[i + 1], ends[i + 2], ends[i + 3]);
        i = (i + 4) % (ends.size() - 4);
    }
    benchmark::ClobberMemory();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_lines, solid_on_screen, 15, 0);
BENCHMARK_CAPTURE(BM_lines, translucent_on_screen, 7, 0);
BENCHMARK_CAPTURE(BM_lines, solid_clipped_far, 15, 100);

} // namespace
