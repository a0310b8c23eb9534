// mode7.cpp - mode-7 planes: start and stop, the camera, the floor painter
// and the processes standing on the plane.
//
// Every product that a program's values can make large (eye height, focus,
// distances, window sizes) is taken in 128 bits and saturated, so absurd
// values give an absurd picture but never an overflow; the floor's map reads
// are bounds-tested per pixel and the external map is read through masks.
#include "planes/mode7.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/maps.h"
#include "logic/math.h"
#include "planes/plane_processes.h"
#include "render/frame.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

IMode7 im7[10];

namespace {

using i128 = __int128;

int32_t *record(int n) { return m7 + m7_word::size * n; }

inline int64_t clamp64(i128 v, int64_t limit) {
    return int64_t(std::clamp<i128>(v, -i128(limit), i128(limit)));
}
inline int32_t sat32(i128 v) { return int32_t(std::clamp<i128>(v, INT32_MIN, INT32_MAX)); }
// A float truncated towards zero, saturated well inside 64 bits (NaN: 0).
inline int64_t trunc64(float f) {
    if (!(f == f)) return 0;
    return int64_t(std::clamp(f, -4.6e18f, 4.6e18f));
}

// Start rows of the floor stay below 2^61 and steps below 2^46, so a row of
// up to 32767 pixels never overflows.
constexpr int64_t start_limit = int64_t(1) << 61;

// The pixels of the map (file, graph) if it still has the size it had when
// the plane started, else nullptr.
const uint8_t *map_px(int32_t file, int32_t graph, int32_t w, int32_t h) {
    const uint8_t *m = map_or_null(file, graph);
    if (!m || map_width(m) != w || map_height(m) != h) return nullptr;
    return map_pixels(m);
}

inline bool power_of_two_side(int32_t v) { return v >= 1 && v <= 8192 && (v & (v - 1)) == 0; }

// One floor row of n pixels from 16.16 map point (G, F) stepping (dG, dF);
// outside the floor the external map (ow x oh, powers of two) repeats.
void row_outside(uint8_t *d, int n, int64_t G, int64_t F, int64_t dG, int64_t dF, const uint8_t *fl,
                 int64_t fw, int64_t fh, const uint8_t *out, int64_t ow, int64_t oh) {
    const int64_t mx = ow - 1, my = oh - 1;
    for (int i = 0; i < n; i++, G += dG, F += dF) {
        const int64_t u = G >> 16, v = F >> 16;
        d[i] = uint64_t(u) < uint64_t(fw) && uint64_t(v) < uint64_t(fh)
                   ? fl[v * fw + u]
                   : out[(v & my) * ow + (u & mx)];
    }
}
// The same with a fill colour outside the floor.
void row_fill(uint8_t *d, int n, int64_t G, int64_t F, int64_t dG, int64_t dF, const uint8_t *fl,
              int64_t fw, int64_t fh, uint8_t fill) {
    for (int i = 0; i < n; i++, G += dG, F += dF) {
        const int64_t u = G >> 16, v = F >> 16;
        d[i] = uint64_t(u) < uint64_t(fw) && uint64_t(v) < uint64_t(fh) ? fl[v * fw + u] : fill;
    }
}

// Draws process block i at depth u and side offset s on plane n.
void draw_on_plane(int n, int32_t i, int64_t u, int64_t s, const M7Camera &c) {
    const IMode7 &pl = im7[n];
    const int32_t *w = record(n);
    int32_t *p = mem + i;
    const int32_t file = p[loc::file];
    if (file < 0 || file >= max_fpgs) return;

    // A table of graphics by direction: the side it is seen from picks one.
    const int32_t table = p[loc::angle_graphs];
    if (table >= 1) {
        if (!mem_ok(table)) return;
        const int32_t count = mem[table];
        if (count < 1 || count > 256 || !mem_range_ok(table, int64_t(count) + 1)) return;
        const int64_t turn =
            trunc64((float(p[loc::angle]) / 57295.77951f - c.theta) * 4096.0f / 6.2831853f);
        const int64_t step = ((turn + 1024) % 4096 + 4096) % 4096;
        p[loc::flags] &= 254;
        int64_t d = count * (step + 4096 / (2 * count)) / 4096;
        if (d >= count) d = 0;
        const int32_t code = mem[table + 1 + d];
        if (code < 0) {
            p[loc::graph] = int32_t(0u - uint32_t(code));
            p[loc::flags] |= 1;
        } else {
            p[loc::graph] = code;
        }
    }
    const int32_t graph = p[loc::graph];
    if (graph < 1 || graph >= (file == 0 ? slot0_codes : fpg_codes) || !g[file].grf) return;
    const uint8_t *map = g[file].grf[graph];
    if (!map) return;

    // Screen point and size from the depth.
    const i128 wv = i128(w[m7_word::focus]) * pl.an / 20;
    const i128 A = i128(w[m7_word::eye_height]) - p[loc::height];
    const i128 D = (A - (A * (u - wv)) / u) / 4;
    const i128 sx = (s * wv) / (16 * i128(u)) + vga_an / 2;
    const i128 sy = i128(pl.y) + w[m7_word::horizon] + D;
    const i128 size = ((((A + 1000) - ((u - wv) * (A + 1000)) / u) / 4) - D) * p[loc::size] / 1000;

    // Reference point: control point 0, else the bottom centre.
    const int mw = map_width(map), mh = map_height(map);
    int cx = mw / 2, cy = mh - 1;
    if (map_num_points(map) >= 1 && map_point_x(map, 0) != 0xFFFF)
        cx = map_point_x(map, 0), cy = map_point_y(map, 0);

    screen_target();
    clipx0 = std::max(pl.x, 0), clipy0 = std::max(pl.y, 0);
    clipx1 = int(std::min<int64_t>(int64_t(pl.x) + pl.an, vga_an));
    clipy1 = int(std::min<int64_t>(int64_t(pl.y) + pl.al, vga_al));
    if (clipx0 >= clipx1 || clipy0 >= clipy1) return;
    sp_escalado(map_pixels(map), sat32(sx), sat32(sy), mw, mh, cx, cy, sat32(size), p[loc::flags]);
}

bool hook_active(int n) { return im7[n].active; }

} // namespace

// ---------------------------------------------------------------- painting

bool m7_camera(int n, M7Camera *c) {
    if (n < 0 || n > 9 || !im7[n].active) return false;
    const int32_t *w = record(n);
    const int32_t viewer = w[m7_word::viewer];
    if (viewer == 0 || !live_process(viewer)) return false;
    int32_t *v = mem + viewer;
    int32_t a = v[loc::angle];
    if (a > 360000) a = (a - 1) % 360000 + 1; // as repeated subtraction: 720000 stays 360000
    if (a < 0 && (a %= 360000) < 0) a += 360000;
    v[loc::angle] = a;
    c->step = int(int64_t(a) * 4096 / 360000);
    c->theta = float(a) / 57295.77951f;

    const int32_t res = v[loc::resolution];
    int64_t x = int64_t(v[loc::x]) * 65536, y = int64_t(v[loc::y]) * 65536;
    if (res > 0)
        x = (int64_t(v[loc::x]) * 256 / res) * 256, y = (int64_t(v[loc::y]) * 256 / res) * 256;
    const float dist = float(int64_t(w[m7_word::eye_distance]) * 65536);
    c->x = x - trunc64(std::cos(c->theta) * dist);
    c->y = y + trunc64(std::sin(c->theta) * dist);
    return true;
}

void m7_floor(int n, const M7Camera &c) {
    IMode7 &pl = im7[n];
    const int32_t *w = record(n);
    const int64_t k0 = int64_t(w[m7_word::eye_height]) * 16384;
    if (!pl.active || k0 == 0 || pl.al < 1 || !copia) return;
    const uint8_t *fl = pl.blank ? nullptr : map_px(pl.file, pl.floor, pl.fw, pl.fh);
    const uint8_t *out = pl.outside ? map_px(pl.file, pl.outside, pl.ow, pl.oh) : nullptr;
    if (!fl || (pl.outside && !out)) {
        pl.blank = true; // the map went away: never read again
        return;
    }

    const int64_t W = pl.an, half = W / 2,
                  spread = clamp64(i128(w[m7_word::focus]) * W / 320, INT64_MAX);
    const int64_t cs = coseno[c.step], sn = seno[c.step];
    const int64_t horizon = w[m7_word::horizon];
    const uint8_t fill = uint8_t(w[m7_word::fill_colour]);
    // The window's visible part on the screen.
    const int c0 = int(std::max<int64_t>(0, -int64_t(pl.x)));
    const int c1 = int(std::min<int64_t>(pl.an, int64_t(vga_an) - pl.x));
    const int r0 = int(std::max<int64_t>(0, -int64_t(pl.y)));
    const int r1 = int(std::min<int64_t>(pl.al, int64_t(vga_al) - pl.y));
    if (c0 >= c1) return;
    for (int r = r0; r < r1; r++) {
        const int64_t D = horizon - r - 1;
        if (k0 > 0 ? D >= 0 : D <= 0) continue; // above the horizon (below, for a ceiling)
        const int64_t k = -k0 / D;
        const int64_t E = int64_t((i128(k) * cs) >> 24), S = int64_t((i128(k) * sn) >> 24);
        const i128 F = i128(c.y) - i128(E) * half - i128(S) * spread;
        const i128 G = i128(c.x) + i128(E) * spread - i128(S) * half;
        const int64_t g0 = clamp64(G + i128(S) * c0, start_limit);
        const int64_t f0 = clamp64(F + i128(E) * c0, start_limit);
        uint8_t *d = copia + (int64_t(pl.y) + r) * vga_an + pl.x + c0;
        if (out)
            row_outside(d, c1 - c0, g0, f0, S, E, fl, pl.fw, pl.fh, out, pl.ow, pl.oh);
        else
            row_fill(d, c1 - c0, g0, f0, S, E, fl, pl.fw, pl.fh, fill);
    }
}

void m7_processes(int n, const M7Camera &c) {
    static std::vector<int32_t> order;
    order.clear();
    for (int32_t i = id_start; i <= id_end; i += iloc_len) {
        int32_t *p = mem + i;
        p[loc::drawn_flag] = 0;
        const int32_t st = p[loc::state];
        if (!((st == state_alive || st == state_frozen) && p[loc::coord_type] == 2 &&
              plane_mask_admits(p[loc::plane_mask], n)))
            continue;
        // Offset from the camera in sixteenths of a pixel, y upwards.
        const int32_t res = p[loc::resolution];
        int64_t x = 16 * int64_t(p[loc::x]), y = 16 * int64_t(p[loc::y]);
        if (res > 0) x /= res, y /= res;
        const int64_t t = x - c.x / 4096, v = c.y / 4096 - y;
        p[loc::m7_dist] = 0;
        if ((t != 0 || v != 0) && std::abs(t) + std::abs(v) <= 44800) {
            const float d = std::trunc(std::sqrt(float(t * t + v * v)));
            const float beta = c.theta - std::atan2(float(v), float(t));
            p[loc::m7_dist] = int32_t(trunc64(d * std::cos(beta)));
            p[loc::m7_side] = int32_t(trunc64(d * std::sin(beta)));
        }
        if (p[loc::m7_dist] != 0) order.push_back(i);
    }
    // Farthest first; at equal depth the larger z; then the lower block.
    std::stable_sort(order.begin(), order.end(), [](int32_t a, int32_t b) {
        if (mem[a + loc::m7_dist] != mem[b + loc::m7_dist])
            return mem[a + loc::m7_dist] > mem[b + loc::m7_dist];
        return mem[a + loc::z] > mem[b + loc::z];
    });
    for (int32_t i : order) {
        const int32_t u = mem[i + loc::m7_dist];
        if (u > 31) draw_on_plane(n, i, u, mem[i + loc::m7_side], c);
        mem[i + loc::drawn_flag] = 1;
    }
}

void pinta_m7(int n) {
    M7Camera c;
    if (!m7_camera(n, &c)) return;
    m7_floor(n, c);
    m7_processes(n, c);
}

// ---------------------------------------------------------------- placement

void m7_release(int n) { im7[n] = IMode7{}; }

bool m7_active(int n) { return n >= 0 && n < 10 && im7[n].active; }

bool m7_admits(int n, int32_t plane_mask) {
    return m7_active(n) && plane_mask_admits(plane_mask, n);
}

Region m7_window(int n) {
    const IMode7 &p = im7[n];
    return {p.x, p.x + p.an, p.y, p.y + p.al};
}

// ---------------------------------------------------------------- start-up

void init_mode7() {
    for (int n = 0; n < 10; n++) {
        m7_release(n);
        int32_t *w = record(n);
        w[m7_word::z] = 256;
        w[m7_word::viewer] = 0;
        w[m7_word::eye_height] = 32;
        w[m7_word::eye_distance] = 64;
        w[m7_word::horizon] = 0;
        w[m7_word::focus] = 256;
        w[m7_word::fill_colour] = 0;
    }
    m7_layer = {hook_active, pinta_m7, m7_window};
    mode7_shows = [](int32_t mask) {
        for (int n = 0; n < 10; n++)
            if (m7_admits(n, mask)) return true;
        return false;
    };
}

// ---------------------------------------------------------------- built-ins

// start_mode7(n, file, floor graph, external graph, region, horizon): 0.
void bi_start_mode7() {
    const int32_t n = pila[sp - 5], file = pila[sp - 4], graph1 = pila[sp - 3],
                  graph2 = pila[sp - 2], reg = pila[sp - 1], horizon = pila[sp];
    sp -= 5;
    pila[sp] = 0;
    if (n < 0 || n > 9) return e(err_m7_number);
    record(n)[m7_word::horizon] = horizon;
    const bool was_active = im7[n].active;
    m7_release(n);
    if (was_active) purge_plane_processes();
    if (reg < 0 || reg > 31) return e(err_region_number);
    const Region r = region[reg];
    const int64_t an = int64_t(r.x1) - r.x0, al = int64_t(r.y1) - r.y0;
    if (an <= 0 || al <= 0) return e(err_scroll_region_empty);
    if (file < 0 || file >= max_fpgs) return e(err_file_number);
    const int32_t codes = file == 0 ? slot0_codes : fpg_codes;
    if (graph1 < 0 || graph1 >= codes || graph2 < 0 || graph2 >= codes) return e(err_graph_code);
    if (!g[file].grf) return e(err_fpg_not_loaded);
    const uint8_t *m1 = graph1 ? g[file].grf[graph1] : nullptr;
    const uint8_t *m2 = graph2 ? g[file].grf[graph2] : nullptr;
    if (!m1 && !m2) return e(err_m7_no_graphs);

    IMode7 &p = im7[n];
    p.x = r.x0, p.y = r.y0, p.an = int(an), p.al = int(al);
    p.file = file;
    const uint8_t *fl = m1 ? m1 : m2;
    p.floor = m1 ? graph1 : graph2;
    p.fw = map_width(fl), p.fh = map_height(fl);
    if (m1 && m2 && power_of_two_side(map_width(m2)) && power_of_two_side(map_height(m2))) {
        p.outside = graph2;
        p.ow = map_width(m2), p.oh = map_height(m2);
    }
    p.active = true;
}

// stop_mode7(n): n.
void bi_stop_mode7() {
    const int32_t n = pila[sp];
    if (n < 0 || n > 9) return e(err_m7_number);
    m7_release(n);
    purge_plane_processes();
}
