// graphics_bench.cpp - building the blend table, and loading a large FPG file.
//
// BM_blend_table builds `ghost` through the colour cube (init_ghost +
// crear_ghost) and, in the same iteration, an exact brute-force table (every
// mix against all 256 colours); the reported time is the cube build's, the
// counters give both times in milliseconds and brute / cube.
// BM_load_fpg loads (and unloads) an FPG file of 999 maps of 32 x 32.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "graphics/palette.h"
#include "scratch.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<uint8_t> default_pal() { return {default_palette, default_palette + 768}; }

// A palette like one quantised from a photograph: colours clustered around a
// few tones (sky, foliage, skin, shadows, highlights), with some spread.
std::vector<uint8_t> photo_pal() {
    const double centres[][3] = {{20, 36, 54}, {14, 30, 10}, {52, 38, 30},
                                 {8, 8, 10},   {56, 56, 52}, {34, 30, 22}};
    std::mt19937 random(2024);
    std::normal_distribution<double> spread(0, 7);
    std::vector<uint8_t> p(768);
    for (int i = 0; i < 256; i++)
        for (int c = 0; c < 3; c++) {
            double v = centres[i % 6][c] + spread(random);
            p[i * 3 + c] = uint8_t(std::lround(std::fmin(63, std::fmax(0, v))));
        }
    return p;
}

uint8_t brute[65536];

// The exact table: for every pair the nearest of all 256 colours, lowest index on ties.
void brute_force_table() {
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < a; b++) {
            int r = (paleta[a * 3] + paleta[b * 3]) / 2,
                gr = (paleta[a * 3 + 1] + paleta[b * 3 + 1]) / 2,
                bl = (paleta[a * 3 + 2] + paleta[b * 3 + 2]) / 2;
            int best = 1 << 30, colour = 0;
            for (int k = 0; k < 256; k++) {
                int dr = r - paleta[k * 3], dg = gr - paleta[k * 3 + 1],
                    db = bl - paleta[k * 3 + 2];
                int d = dr * dr + dg * dg + db * db;
                if (d < best) best = d, colour = k;
            }
            brute[a * 256 + b] = brute[b * 256 + a] = uint8_t(colour);
        }
    for (int k = 0; k < 256; k++) brute[k * 257] = uint8_t(k), brute[k] = uint8_t(k);
}

void BM_blend_table(benchmark::State &state, std::vector<uint8_t> (*palette)()) {
    init_ghost_tables();
    std::vector<uint8_t> pal = palette();
    memcpy(paleta, pal.data(), 768);
    double cube = 0, exact = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        init_ghost();
        crear_ghost();
        benchmark::ClobberMemory();
        auto t1 = Clock::now();
        brute_force_table();
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        double c = std::chrono::duration<double>(t1 - t0).count();
        cube += c;
        exact += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(c);
    }
    // Entries where the cube's colour is farther from the mix than the exact one.
    int farther = 0;
    for (int a = 1; a < 256; a++)
        for (int b = 0; b < a; b++) {
            int t[3], d[2] = {0, 0};
            for (int c = 0; c < 3; c++) t[c] = (paleta[a * 3 + c] + paleta[b * 3 + c]) / 2;
            for (int k = 0; k < 2; k++)
                for (int c = 0; c < 3; c++) {
                    int e = t[c] - paleta[(k ? brute : ghost)[a * 256 + b] * 3 + c];
                    d[k] += e * e;
                }
            farther += d[0] > d[1];
        }
    double n = double(state.iterations());
    state.counters["farther"] = farther;
    state.counters["cube_ms"] = cube / n * 1e3;
    state.counters["brute_ms"] = exact / n * 1e3;
    state.counters["brute/cube"] = exact / cube;
}
BENCHMARK_CAPTURE(BM_blend_table, default_palette, default_pal)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_blend_table, photo_palette, photo_pal)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_load_fpg(benchmark::State &state) {
    ScratchFolder scratch("ryx-bench-fpg");
    std::string file = (scratch.path / "big.fpg").string();
    {
        std::vector<uint8_t> b = {'f', 'p', 'g', 0x1a, 0x0d, 0x0a, 0x00, 0};
        b.insert(b.end(), default_palette, default_palette + 768);
        b.resize(1352, 0);
        for (int32_t code = 1; code <= 999; code++) {
            int32_t head[16] = {code, 64 + 32 * 32};
            head[13] = head[14] = 32; // width, height at bytes 52 and 56
            size_t at = b.size();
            b.resize(at + 64 + 32 * 32, uint8_t(code));
            memcpy(&b[at], head, 64);
        }
        write_file(file.c_str(), b.data(), b.size());
    }
    if (!mem) mem_allocate(1 << 16);
    memcpy(memb + 4000 * 4, file.c_str(), file.size() + 1);
    init_ghost_tables();
    init_graphics_store();
    memcpy(paleta, default_palette, 768);
    paleta_cargada = 1;
    int loaded = 0;
    for (auto _ : state) {
        quietly([&] { // load_fpg prints its trace
            sp = 1;
            pila[1] = 4000;
            bi_load_fpg();
            loaded += g[pila[1]].grf && g[pila[1]].grf[999];
            bi_unload_fpg();
        });
    }
    if (loaded != int(state.iterations())) state.SkipWithError("the file did not load");
    init_graphics_store();
}
BENCHMARK(BM_load_fpg)->Unit(benchmark::kMillisecond);

} // namespace
