// pathfind.cpp - the search over the obstacle map, the walk back that writes
// the route, and the line test.
//
// The open list is a singly linked list in `siguientes`, sorted by key and
// always entered after the cell being expanded, so cells behind it are done.
// Every cell a search touches lies inside the map (checked once per
// neighbour), and the route is written only into the array range checked on
// entry.
#include "pathfind/pathfind.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/maps.h"
#include "logic/blocks.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace path {

uint16_t *distancias = nullptr, *distancias2 = nullptr, *siguientes = nullptr;
uint16_t *por_coste = nullptr;
bool list_by_cost = false;
int coste_max = 0;
int find_status = 0;
int ax, ay, bx, by, cx, cy, c, b;
bool fin;
int modo, tile;
uint8_t cas_inicial;
bool choque_linea;
uint8_t *cells = nullptr;
int an = 0, al = 0;

bool init_find() {
    constexpr size_t n = size_t(side) * side;
    distancias = new (std::nothrow) uint16_t[n];
    distancias2 = new (std::nothrow) uint16_t[n];
    siguientes = new (std::nothrow) uint16_t[n];
    por_coste = new (std::nothrow) uint16_t[0x10000];
    if (!distancias || !distancias2 || !siguientes || !por_coste) {
        delete[] distancias, delete[] distancias2, delete[] siguientes, delete[] por_coste;
        distancias = distancias2 = siguientes = por_coste = nullptr;
        return false;
    }
    std::fill_n(por_coste, 0x10000, end_of_list);
    memset(distancias2, 0, n * sizeof(uint16_t));
    memset(siguientes, 0, n * sizeof(uint16_t));
    find_status = 1;
    return true;
}

namespace {

// Cell (x, y) lies inside the map.
inline bool in_map(int x, int y) { return x >= 0 && y >= 0 && x < an && y < al; }
// Cell (x, y) is inside the map and free.
inline bool free_cell(int x, int y) { return in_map(x, y) && cells[y * an + x] == 0; }
// The point (x, y), in coordinate units, lies on the map.
inline bool on_map(int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < int64_t(tile) * an && y < int64_t(tile) * al;
}
// The line test's view of a point: blocked unless its cell is free.
inline void test_point(int64_t x, int64_t y) {
    if (!on_map(x, y) || cells[(y / tile) * an + x / tile] != 0) choque_linea = true;
}

// Centre of cell k in coordinate units.
inline int64_t centre_x(int k) { return int64_t(tile) * (k % side) + tile / 2; }
inline int64_t centre_y(int k) { return int64_t(tile) * (k / side) + tile / 2; }

// Distance of the cell (x, y), 0 outside the map.
inline int dist_at(int x, int y) { return in_map(x, y) ? distancias[x + y * side] : 0; }

// Ordering key of cell k in the open list.
inline int key(int k) { return modo == 0 ? distancias2[k] : distancias[k]; }

// Enters cell k into the open list after the current cell, before the first
// entry whose key is not smaller.
void insert(int k) {
    const int kk = key(k);
    int p = c;
    while (siguientes[p] != end_of_list && key(siguientes[p]) < kk) p = siguientes[p];
    siguientes[k] = siguientes[p];
    siguientes[p] = uint16_t(k);
    if (k == b) fin = true;
}

// Records neighbour (x, y) of the current cell at the given step cost (greedy
// mode: with its estimate).
void add(int x, int y, int cell, int cost) {
    const int d = distancias[c] + cost;
    if (d > 0xFFFF) return; // past the 16-bit counters: not reached this way
    distancias[cell] = uint16_t(d);
    const int dx = std::abs(x - bx), dy = std::abs(y - by);
    distancias2[cell] = uint16_t(std::max(dx, dy) + std::min(dx, dy) / 4);
    insert(cell);
}
// Records a neighbour in cost order.
void add2(int cell, int cost) {
    const int d = distancias[c] + cost;
    if (d > 0xFFFF) return;
    distancias[cell] = uint16_t(d);
    if (list_by_cost) return insert(cell);
    // On top of its cost's stack: the newest of equal costs comes first.
    siguientes[cell] = por_coste[d];
    por_coste[d] = uint16_t(cell);
    coste_max = std::max(coste_max, d);
    if (cell == b) fin = true;
}

// Takes neighbour (x, y) when it is free and not reached yet.
inline void reach(int x, int y, int cost) {
    if (!free_cell(x, y)) return;
    const int cell = x + y * side;
    if (distancias[cell] != 0) return;
    if (modo == 0)
        add(x, y, cell, cost);
    else
        add2(cell, cost);
}

// Expands the current cell: side neighbours, then diagonals that cut no
// corner.  The same walk serves both modes (add or add2 records).
void expand_cell() {
    reach(cx - 1, cy, 10);
    reach(cx + 1, cy, 10);
    reach(cx, cy - 1, 10);
    reach(cx, cy + 1, 10);
    const bool l = free_cell(cx - 1, cy), r = free_cell(cx + 1, cy);
    const bool u = free_cell(cx, cy - 1), d = free_cell(cx, cy + 1);
    if (l && u) reach(cx - 1, cy - 1, 14);
    if (l && d) reach(cx - 1, cy + 1, 14);
    if (r && u) reach(cx + 1, cy - 1, 14);
    if (r && d) reach(cx + 1, cy + 1, 14);
}

// One step of the walk back: the neighbour of cell k with the smallest
// non-zero distance not above k's (a later one wins a tie; a diagonal only
// between two reached side cells), or -1.
int descend(int k) {
    const int x = k % side, y = k / side;
    const int own = distancias[k];
    int best = -1, best_d = 0x10000;
    auto consider = [&](int nx, int ny) {
        const int d = dist_at(nx, ny);
        if (d != 0 && d <= own && d <= best_d) best = nx + ny * side, best_d = d;
    };
    consider(x - 1, y);
    consider(x + 1, y);
    consider(x, y - 1);
    consider(x, y + 1);
    const bool l = dist_at(x - 1, y), r = dist_at(x + 1, y);
    const bool u = dist_at(x, y - 1), d = dist_at(x, y + 1);
    if (l && u) consider(x - 1, y - 1);
    if (l && d) consider(x - 1, y + 1);
    if (r && u) consider(x + 1, y - 1);
    if (r && d) consider(x + 1, y + 1);
    return best;
}

// The line test from a point to the centre of cell k.
inline bool in_sight(int64_t x, int64_t y, int k) {
    puede_ir(x, y, centre_x(k), centre_y(k));
    return !choque_linea;
}

} // namespace

void expand() { expand_cell(); }
void expand2() { expand_cell(); }

void puede_ir(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    choque_linea = false;
    if (x0 == x1 && y0 == y1) return;
    const bool x_major = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    // Major and minor coordinates of both ends.
    int64_t ma0 = x_major ? x0 : y0, mi0 = x_major ? y0 : x0;
    int64_t ma1 = x_major ? x1 : y1, mi1 = x_major ? y1 : x1;
    const int64_t dma = std::llabs(ma1 - ma0), dmi = std::llabs(mi1 - mi0);
    int64_t steps = dma;
    if (ma1 < ma0) { // walk from the end point, which is tested first
        std::swap(ma0, ma1), std::swap(mi0, mi1);
        test_point(x_major ? ma0 : mi0, x_major ? mi0 : ma0);
        steps = dma - 1;
    }
    const int64_t dir = mi1 > mi0 ? 1 : mi1 < mi0 ? -1 : 0;
    int64_t err = 2 * dmi - dma, ma = ma0, mi = mi0;
    for (int64_t i = 0; i < steps; i++) {
        if (err > 0) {
            mi += dir;
            err += 2 * (dmi - dma);
        } else {
            err += 2 * dmi;
        }
        ma++;
        test_point(x_major ? ma : mi, x_major ? mi : ma);
    }
}

int calcula_vertices(int32_t array, int n, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (n < 1) return 0;
    int32_t *out = mem + array;
    int slot = n - 1; // the front-most pair written
    out[2 * slot] = int32_t(x1), out[2 * slot + 1] = int32_t(y1);
    int64_t anchor_x = x1, anchor_y = y1;
    const int start = ax + ay * side;
    // Writes the point as the next pair towards the front; false when full.
    auto put = [&](int64_t x, int64_t y) {
        if (slot == 0) return false;
        slot--;
        out[2 * slot] = int32_t(x), out[2 * slot + 1] = int32_t(y);
        anchor_x = x, anchor_y = y;
        return true;
    };
    int cur = b;
    while (cur != start) {
        const int64_t px = centre_x(cur), py = centre_y(cur);
        int next = -1;
        bool clear = false;
        if (distancias[cur] > 112) {
            // Far from the start: jump to the furthest of the cells 8, 4 and
            // 2 steps ahead in sight of the anchor (the look-ahead stops at
            // the start cell).
            int seq[9] = {cur};
            int k = 0;
            while (k < 8 && seq[k] != start) {
                const int s = descend(seq[k]);
                if (s < 0) break;
                seq[++k] = s;
            }
            for (int ahead : {8, 4, 2}) {
                const int j = std::min(ahead, k);
                if (j >= 1 && in_sight(anchor_x, anchor_y, seq[j])) {
                    next = seq[j], clear = true;
                    break;
                }
            }
            if (next < 0) {
                if (k < 1) return 0;
                next = seq[1];
                clear = in_sight(anchor_x, anchor_y, next);
            }
        } else {
            next = descend(cur);
            if (next < 0) return 0;
            clear = in_sight(anchor_x, anchor_y, next);
        }
        if (!clear && !put(px, py)) return 0;
        cur = next;
    }
    const int64_t sx = centre_x(start), sy = centre_y(start);
    if (sx != x0 || sy != y0) {
        puede_ir(anchor_x, anchor_y, x0, y0);
        if (choque_linea && !put(sx, sy)) return 0;
    }
    const int count = n - slot;
    memmove(out, out + 2 * slot, size_t(count) * 2 * sizeof(int32_t));
    return count;
}

} // namespace path

using namespace path;

namespace {

// The obstacle map named by (file, graph) with cells of t units: sets cells,
// an, al and tile, or reports 151, 109, 110, 111, 121 or 152 and gives false.
bool obstacle_map(int32_t file, int32_t graph, int32_t t) {
    if (t < 1 || t > 256) {
        e(err_path_tile_size);
        return false;
    }
    uint8_t *m = map_lookup(file, graph);
    if (!m) return false;
    const int32_t w = map_width(m), h = map_height(m);
    if (w < 1 || w > side || h < 1 || h > side) {
        e(err_path_map_size);
        return false;
    }
    cells = map_pixels(m), an = w, al = h, tile = t;
    return true;
}

// The point lies on the current obstacle map.
inline bool on_the_map(int64_t x, int64_t y) {
    return x >= 0 && y >= 0 && x < int64_t(tile) * an && y < int64_t(tile) * al;
}

// Aims a route at a blocked goal cell at the free side neighbour the start
// faces, moving the destination to that neighbour's edge next to the goal;
// false when none is free.
bool aim_beside_goal(int64_t *dx, int64_t *dy) {
    enum { left, right, up, down };
    static const int orders[4][4] = {
        {left, up, right, down}, // start left of the goal, above it
        {left, down, up, right}, // left, same row or below
        {right, up, down, left}, // same column or right, above
        {right, down, left, up}, // same column or right, same row or below
    };
    const int *order = orders[(ax < bx ? 0 : 2) + (ay < by ? 0 : 1)];
    for (int i = 0; i < 4; i++) {
        static const int ox[4] = {-1, 1, 0, 0}, oy[4] = {0, 0, -1, 1};
        const int nx = bx + ox[order[i]], ny = by + oy[order[i]];
        if (!free_cell(nx, ny)) continue;
        const int64_t t = tile;
        switch (order[i]) {
        case left:
            *dx = t * bx - 1, *dy = t * by + t / 2;
            break;
        case right:
            *dx = t * (bx + 1), *dy = t * by + t / 2;
            break;
        case up:
            *dx = t * bx + t / 2, *dy = t * by - 1;
            break;
        default:
            *dx = t * bx + t / 2, *dy = t * (by + 1);
            break;
        }
        bx = nx, by = ny;
        return true;
    }
    return false;
}

} // namespace

// path_find(mode, file, graph, tile, x, y, array, length): the number of
// points written into the array, 0 when there is no route.
void bi_path_find() {
    const int32_t mode = pila[sp - 7], file = pila[sp - 6], graph = pila[sp - 5], t = pila[sp - 4],
                  x = pila[sp - 3], y = pila[sp - 2], array = pila[sp - 1], length = pila[sp];
    sp -= 7;
    pila[sp] = 0;
    // The array's first word and the word just past it lie in the program's
    // data or a memory block, and the words between in the same one.
    if (!capar(array) || !capar(int64_t(array) + length) ||
        (length > 0 && !capar_range(array, length)))
        return e(err_range_outside_data);
    if (!obstacle_map(file, graph, t)) return;
    const int32_t *me = mem + id;
    const int64_t px = me[loc::x], py = me[loc::y];
    if (!on_the_map(x, y) || !on_the_map(px, py)) return;
    modo = mode;
    ax = int(px / tile), ay = int(py / tile);
    bx = x / tile, by = y / tile;
    int64_t dest_x = x, dest_y = y;
    if (cells[by * an + bx] != 0 && !aim_beside_goal(&dest_x, &dest_y)) return;
    if (ax == bx && ay == by) {
        if (length < 2) return;
        mem[array] = int32_t(dest_x), mem[array + 1] = int32_t(dest_y);
        pila[sp] = 1;
        return;
    }
    if (!find_status && !init_find()) return e(err_no_memory);

    uint8_t *start_cell = cells + ay * an + ax;
    cas_inicial = *start_cell;
    *start_cell = 0;
    memset(distancias, 0, size_t(al) * side * sizeof(uint16_t));
    c = ax + ay * side;
    b = bx + by * side;
    distancias[c] = 1;
    siguientes[c] = end_of_list;
    fin = false;
    bool found;
    if (modo == 0 || list_by_cost) {
        for (;;) {
            cx = c % side, cy = c / side;
            if (modo == 0)
                expand();
            else
                expand2();
            if ((found = fin) || siguientes[c] == end_of_list) break;
            c = siguientes[c];
        }
    } else {
        // Every cell entered has a cost above the one being expanded, so the
        // list in cost order is the stacks of equal costs taken upwards.
        int k = 1;
        coste_max = 1;
        for (;;) {
            cx = c % side, cy = c / side;
            expand2();
            if ((found = fin)) break;
            while (k <= coste_max && por_coste[k] == end_of_list) k++;
            if (k > coste_max) break;
            c = por_coste[k];
            por_coste[k] = siguientes[c];
        }
        std::fill(por_coste + k, por_coste + coste_max + 1, end_of_list);
    }
    if (found) pila[sp] = calcula_vertices(array, length / 2, px, py, dest_x, dest_y);
    *start_cell = cas_inicial;
}

// path_line(file, graph, tile, x, y): 1 when the segment from the caller's
// position to (x, y) crosses no blocked cell.
void bi_path_line() {
    const int32_t file = pila[sp - 4], graph = pila[sp - 3], t = pila[sp - 2], x = pila[sp - 1],
                  y = pila[sp];
    sp -= 4;
    pila[sp] = 0;
    if (!obstacle_map(file, graph, t)) return;
    const int32_t *me = mem + id;
    if (!on_the_map(x, y) || !on_the_map(me[loc::x], me[loc::y])) return;
    puede_ir(me[loc::x], me[loc::y], x, y);
    pila[sp] = !choque_linea;
}

// path_free(file, graph, tile, x, y): 1 when the cell of (x, y) is free.
void bi_path_free() {
    const int32_t file = pila[sp - 4], graph = pila[sp - 3], t = pila[sp - 2], x = pila[sp - 1],
                  y = pila[sp];
    sp -= 4;
    pila[sp] = 0;
    if (!obstacle_map(file, graph, t)) return;
    if (!on_the_map(x, y)) return;
    pila[sp] = cells[(y / tile) * an + x / tile] == 0;
}
