// pathfind_fuzz.cpp - path_find on random small obstacle maps.
//
// Input: 12 bytes of parameters (map width and height 1..16, tile 1..8, mode,
// start x, y, destination x, y, array length, density), then the cells (one
// byte each; blocked when below the density, so sparse and dense maps both
// come up).  Positions range a little past the map's edges.  The target
// checks every route path_find returns against an independent line walk:
// each segment between turning points crosses no blocked cell by path_line's
// rule, the last point is the destination (or the substitute for a blocked
// goal), no more points than the array holds, nothing written outside the
// array, the map unchanged; and when the array is large enough, a route is
// found exactly when the goal cell can be reached.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/maps.h"
#include "pathfind/pathfind.h"
#include "route_check.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

constexpr int32_t self = 2001, array = 3001, guard = 2; // guard words around the array

bool set_up() {
    if (!mem_allocate(8192)) abort();
    mem_init_scratch();
    init_graphics_store();
    g[1].grf = static_cast<uint8_t **>(calloc(fpg_codes, sizeof(uint8_t *)));
    g[1].fpg = reinterpret_cast<uint8_t *>(g[1].grf); // a slot in use
    v_function = -1;
    id = self;
    return true;
}

[[noreturn]] void fail(const char *what, const std::string &detail = {}) {
    fprintf(stderr, "path_find: %s %s\n", what, detail.c_str());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    if (size < 12) return 0;
    const int w = 1 + data[0] % 16, h = 1 + data[1] % 16, tile = 1 + data[2] % 8;
    const int mode = data[3] & 1;
    auto coord = [&](uint8_t v, int cells) { return int(v) % (cells * tile + 2) - 1; };
    const int sx = coord(data[4], w), sy = coord(data[5], h);
    const int x = coord(data[6], w), y = coord(data[7], h);
    const int length = data[8] % 4 == 0 ? data[8] % 7 : 2 * (w * h + 2);
    const uint8_t density = data[9];
    data += 12, size -= 12;

    std::vector<uint8_t> map(64 + size_t(w) * h, 0);
    set_map_field(map.data(), 52, w);
    set_map_field(map.data(), 56, h);
    for (int i = 0; i < w * h; i++) map[64 + i] = size_t(i) < size && data[i] < density ? 1 : 0;
    g[1].grf[1] = map.data();
    const std::vector<uint8_t> before(map);

    for (int i = -guard; i < length + guard; i++) mem[array + i] = 0x5A5A5A5A;
    mem[self + loc::x] = sx, mem[self + loc::y] = sy;
    sp = 20;
    const int32_t args[8] = {mode, 1, 1, tile, x, y, array, length};
    for (int32_t a : args) pila[++sp] = a;
    bi_path_find();
    const int n = pila[sp];
    g[1].grf[1] = nullptr;

    if (map != before) fail("the map changed");
    for (int i = -guard; i < 0; i++)
        if (mem[array + i] != 0x5A5A5A5A) fail("wrote before the array");
    for (int i = length; i < length + guard; i++)
        if (mem[array + i] != 0x5A5A5A5A) fail("wrote past the array");
    if (n < 0 || n > length / 2) fail("more points than the array holds");

    const bool on_map = sx >= 0 && sy >= 0 && x >= 0 && y >= 0 && sx < w * tile && sy < h * tile &&
                        x < w * tile && y < h * tile;
    if (!on_map) {
        if (n != 0) fail("a route from or to a point off the map");
        return 0;
    }
    route_check::Grid grid{w, h, tile, std::vector<uint8_t>(before.begin() + 64, before.end())};
    const route_check::Aim aim = route_check::aim(grid, sx, sy, x, y);
    if (n > 0) {
        if (!aim.possible) fail("a route to an enclosed blocked goal");
        const std::string fault = route_check::check(grid, sx, sy, mem + array, n, aim);
        if (!fault.empty()) fail("unsound route:", fault);
    } else if (length == 2 * (w * h + 2) && aim.possible &&
               route_check::reachable(grid, sx / tile, sy / tile, aim.gx, aim.gy)) {
        fail("no route to a reachable goal");
    }
    return 0;
}
