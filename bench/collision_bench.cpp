// collision_bench.cpp - collision per frame, and path_find against a textbook A*.
//
//   collision_frame: 200 processes with sprites of 16 to 32 pixels spread over
//     a 320 x 200 screen, a quarter rotated and a quarter scaled; each calls
//     collision until it answers 0, so every process is tested against all 200
//     others.  Time per frame (goal: under 2 ms); `rejected` is the share of
//     pairs the box and circle pre-tests turn away before any pixel work.
//     mixed:0 is the same frame with every sprite plain, for comparison.
//   path_find/mode: searches across a 128 x 128 map with scattered obstacles
//     (routes well under the 16-bit counters), in the greedy (0) and the
//     cost-ordered (1) mode; `vs_astar` is the time per search over that of a
//     binary-heap A* with the same moves, costs and octile estimate, run on
//     the same searches in the same process; `length` and `astar_length` are
//     the mean route lengths in cells (ours: the smoothed polyline; A*: its
//     cell path).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <queue>
#include <random>
#include <vector>

#include "collision/collision.h"
#include "graphics/maps.h"
#include "pathfind/pathfind.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

namespace {

// A map as the store keeps it: a disc of colour on colour 0.
std::vector<uint8_t> disc_map(int n) {
    std::vector<uint8_t> m(64 + size_t(n) * n, 0);
    set_map_field(m.data(), 52, n);
    set_map_field(m.data(), 56, n);
    const int r2 = (n / 2) * (n / 2);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int dx = x - n / 2, dy = y - n / 2;
            m[64 + y * n + x] = dx * dx + dy * dy < r2 ? uint8_t(1 + (x + y) % 200) : 0;
        }
    return m;
}

struct World {
    std::vector<std::vector<uint8_t>> maps;
    std::vector<uint8_t *> table;
    GraphicFile saved{};
    int fake = 0;
    World() {
        mem_allocate(65536);
        mem_init_scratch();
        saved = g[1];
        table.assign(fpg_codes, nullptr);
        g[1] = {reinterpret_cast<uint8_t *>(&fake), table.data(), 0};
        v_function = -1;
    }
    ~World() {
        g[1] = saved;
        mem_release();
    }
};

void BM_collision_frame(benchmark::State &state) {
    World w;
    for (int n = 16; n <= 32; n++) {
        w.maps.push_back(disc_map(n));
        w.table[n] = w.maps.back().data();
    }
    constexpr int procs = 201; // 200 callers and candidates, plus the root block
    iloc_len = 40;
    id_init = 1001;
    id_start = id_init + iloc_len;
    id_end = id_init + (procs - 1) * iloc_len;
    std::mt19937 rng(15);
    for (int i = 1; i < procs; i++) {
        int32_t *p = mem + id_init + i * iloc_len;
        p[loc::self_id] = id_init + i * iloc_len;
        p[loc::state] = state_alive;
        p[loc::type_code] = 1;
        p[loc::file] = 1;
        p[loc::graph] = 16 + int(rng() % 17);
        p[loc::x] = int(rng() % 320), p[loc::y] = int(rng() % 200);
        const bool mixed = state.range(0) == 1;
        p[loc::size] = mixed && i % 4 == 1 ? 50 + int(rng() % 100) : 100;
        p[loc::angle] = mixed && i % 4 == 2 ? int(rng() % 360000) + 1 : 0;
    }
    uint64_t rejected = collision_rejected, traced = collision_traced, hits = 0;
    for (auto _ : state) {
        for (int i = 1; i < procs; i++) {
            id = id_init + i * iloc_len;
            mem[id + loc::scan_next] = 0;
            for (;;) {
                sp = 10;
                pila[sp] = 1;
                bi_collision();
                if (pila[sp] == 0) break;
                hits++;
            }
        }
    }
    rejected = collision_rejected - rejected, traced = collision_traced - traced;
    state.counters["rejected"] = double(rejected) / double(rejected + traced);
    state.counters["hits_per_frame"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_collision_frame)->ArgName("mixed")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- path finding

constexpr int grid = 128;

// A textbook A*: binary heap, octile estimate, side steps 10, diagonals 14
// that cut no corner; the cost of the route, or -1.
int astar(const std::vector<uint8_t> &cells, int sx, int sy, int gx, int gy) {
    auto free_at = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < grid && y < grid && cells[y * grid + x] == 0;
    };
    auto h = [&](int x, int y) {
        const int dx = std::abs(x - gx), dy = std::abs(y - gy);
        return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
    };
    static std::vector<int> cost;
    static std::vector<uint8_t> closed;
    cost.assign(grid * grid, INT32_MAX);
    closed.assign(grid * grid, 0);
    using Entry = std::pair<int, int>; // f, cell
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    cost[sy * grid + sx] = 0;
    open.push({h(sx, sy), sy * grid + sx});
    while (!open.empty()) {
        const int k = open.top().second;
        open.pop();
        if (closed[k]) continue;
        closed[k] = 1;
        const int x = k % grid, y = k / grid;
        if (x == gx && y == gy) return cost[k];
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                if ((dx == 0 && dy == 0) || !free_at(x + dx, y + dy)) continue;
                if (dx && dy && !(free_at(x + dx, y) && free_at(x, y + dy))) continue;
                const int n = (y + dy) * grid + x + dx, c = cost[k] + (dx && dy ? 14 : 10);
                if (c < cost[n]) {
                    cost[n] = c;
                    open.push({c + h(x + dx, y + dy), n});
                }
            }
    }
    return -1;
}

struct Search {
    int sx, sy, gx, gy;
};

void BM_path_find(benchmark::State &state) {
    const int mode = int(state.range(0));
    World w;
    std::mt19937 rng(84);
    std::vector<uint8_t> m(64 + grid * grid, 0);
    set_map_field(m.data(), 52, grid);
    set_map_field(m.data(), 56, grid);
    for (int i = 0; i < grid * grid; i++) m[64 + i] = rng() % 100 < 20 ? 1 : 0;
    w.table[1] = m.data();
    const std::vector<uint8_t> cells(m.begin() + 64, m.end());
    // Searches from one corner region to the opposite one, on free cells
    // with a route.
    std::vector<Search> searches;
    while (searches.size() < 16) {
        Search s{int(rng() % 16), int(rng() % 16), grid - 1 - int(rng() % 16),
                 grid - 1 - int(rng() % 16)};
        if (rng() % 2) std::swap(s.sy, s.gy);
        if (cells[s.sy * grid + s.sx] || cells[s.gy * grid + s.gx]) continue;
        if (astar(cells, s.sx, s.sy, s.gx, s.gy) < 0) continue;
        searches.push_back(s);
    }
    constexpr int32_t self = 2001, array = 3001, length = 4000;
    id = self;
    auto run = [&](const Search &s) {
        mem[self + loc::x] = s.sx, mem[self + loc::y] = s.sy;
        sp = 10;
        const int32_t args[8] = {mode, 1, 1, 1, s.gx, s.gy, array, length};
        for (int32_t a : args) pila[++sp] = a;
        bi_path_find();
        return pila[sp];
    };
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(run(searches[i]));
        i = (i + 1) % searches.size();
    }

    // Route lengths, and the A* time on the same searches.
    double ours = 0, theirs = 0;
    for (const Search &s : searches) {
        const int n = run(s);
        double x = s.sx, y = s.sy;
        for (int k = 0; k < n; k++) {
            const double nx = mem[array + 2 * k], ny = mem[array + 2 * k + 1];
            ours += std::hypot(nx - x, ny - y);
            x = nx, y = ny;
        }
        theirs += astar(cells, s.sx, s.sy, s.gx, s.gy) / 10.0;
    }
    const int rounds = 200;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (const Search &s : searches)
            benchmark::DoNotOptimize(astar(cells, s.sx, s.sy, s.gx, s.gy));
    const double astar_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() /
        (rounds * double(searches.size()));
    const auto t1 = std::chrono::steady_clock::now();
    for (int r = 0; r < rounds; r++)
        for (const Search &s : searches) benchmark::DoNotOptimize(run(s));
    const double ours_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count() /
        (rounds * double(searches.size()));
    state.counters["vs_astar"] = ours_s / astar_s;
    state.counters["astar_us"] = astar_s * 1e6;
    state.counters["length"] = ours / double(searches.size());
    state.counters["astar_length"] = theirs / double(searches.size());
}
BENCHMARK(BM_path_find)->ArgName("mode")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
