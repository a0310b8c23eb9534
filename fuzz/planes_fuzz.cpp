// planes_fuzz.cpp - scroll and mode-7 planes with arbitrary windows, map
// sizes, wrap flags, positions, follow rules and camera values.
//
// Input: a 96-byte record of parameters (little-endian) followed by move
// records of 16 bytes.  The frame buffer has exactly the screen's size, so
// the address sanitizer sees any write past it, and the maps are allocations
// of exactly their size.  After every move the scroll's window (cut to the
// screen) must equal a full copy of its maps at the positions in its record;
// the mode-7 plane and the processes on both planes are painted over it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_reader.h"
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

constexpr int blocks = 4;

bool set_up() {
    if (!mem_allocate(8192)) abort();
    mem_init_scratch();
    scroll = mem + glob::scroll;
    m7 = mem + glob::m7;
    iloc_len = 40;
    id_init = 6001;
    id_start = id_init + iloc_len;
    init_graphics_store();
    g[1].grf = static_cast<uint8_t **>(calloc(fpg_codes, sizeof(uint8_t *)));
    init_sin_cos();
    v_function = -1; // the built-ins' error reports are not the point here
    return true;
}

// Mostly near the span, sometimes anywhere.
int32_t near(int32_t v, int span) { return (v & 0x100000) ? v : v % span; }

// A map of exactly its size, pixels from a seed (colour 0 in places).
uint8_t *make_map(int w, int h, uint8_t seed) {
    uint8_t *m = static_cast<uint8_t *>(malloc(64 + size_t(w) * h));
    memset(m, 0, 64);
    set_map_field(m, 52, w);
    set_map_field(m, 56, h);
    uint8_t *px = map_pixels(m);
    for (int i = 0; i < w * h; i++) px[i] = uint8_t((i * 7 + seed) % 5 == 0 ? 0 : i * 13 + seed);
    return m;
}

inline int64_t wrap(int64_t v, int64_t m) { return ((v % m) + m) % m; }

// The scroll's window equals a full copy of its maps.
void check_scroll(int n, const uint8_t *front, const uint8_t *back) {
    const IScroll &s = iscroll[n];
    if (!s.mode || s.blank) return;
    const int32_t *w = scroll + 10 * n;
    const int fw = map_width(front), fh = map_height(front);
    for (int64_t y = std::max(s.y, 0); y < std::min<int64_t>(int64_t(s.y) + s.al, vga_al); y++)
        for (int64_t x = std::max(s.x, 0); x < std::min<int64_t>(int64_t(s.x) + s.an, vga_an);
             x++) {
            const int64_t k = x - s.x, j = y - s.y;
            uint8_t want = map_pixels(front)[wrap(w[7] + j, fh) * fw + wrap(w[6] + k, fw)];
            if (s.mode == 2 && want == 0) {
                const int bw = map_width(back), bh = map_height(back);
                want = map_pixels(back)[wrap(w[9] + j, bh) * bw + wrap(w[8] + k, bw)];
            }
            if (copia[y * vga_an + x] != want) abort();
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    if (size < 96) return 0;
    FuzzReader r{data, 96};
    vga_an = 1 + r.u8() % 80, vga_al = 1 + r.u8() % 60;
    std::vector<uint8_t> screen(size_t(vga_an) * vga_al, 0);
    copia = screen.data();
    init_regions();
    id_end = id_start + (blocks - 1) * iloc_len;
    procesos = blocks;
    for (int i = 0; i < blocks; i++) {
        int32_t *p = mem + id_start + i * iloc_len;
        memset(p, 0, size_t(iloc_len) * 4);
        p[loc::self_id] = id_start + i * iloc_len;
        p[loc::state] = state_alive;
        p[loc::file] = 1;
    }
    init_planes();

    // Maps 1 (front), 2 (back), 3 (floor), 4 (external), 5 (a sprite).
    const int fw = r.u8() % 120, fh = r.u8() % 90, bw = r.u8() % 120, bh = r.u8() % 90;
    const int ow = 1 << (r.u8() % 8), oh = 1 + r.u8() % 70, sw = r.u8() % 20, sh = r.u8() % 20;
    uint8_t *maps[6] = {nullptr,
                        make_map(fw, fh, 1),
                        make_map(bw, bh, 2),
                        make_map(fw, fh, 3),
                        make_map(ow, oh, 4),
                        make_map(sw, sh, 5)};
    for (int k = 1; k < 6; k++) g[1].grf[k] = maps[k];

    // The window: region 1.
    region[1].x0 = near(r.i32(), 2 * vga_an) - vga_an / 2;
    region[1].y0 = near(r.i32(), 2 * vga_al) - vga_al / 2;
    // Windows up to four screens wide and high (the scroll copies them whole).
    region[1].x1 = int32_t(std::clamp<int64_t>(int64_t(region[1].x0) + near(r.i32(), 2 * vga_an),
                                               INT32_MIN, int64_t(region[1].x0) + 4 * vga_an));
    region[1].y1 = int32_t(std::clamp<int64_t>(int64_t(region[1].y0) + near(r.i32(), 2 * vga_al),
                                               INT32_MIN, int64_t(region[1].y0) + 4 * vga_al));
    region[2] = {near(r.i32(), vga_an), near(r.i32(), vga_an), near(r.i32(), vga_al),
                 near(r.i32(), vga_al)};
    const uint8_t how = r.u8();
    sp = 10;
    for (int32_t a : {0, 1, 1, (how & 1) ? 2 : 0, 1, int32_t(r.u8())}) pila[++sp] = a;
    bi_start_scroll();
    sp = 10;
    for (int32_t a : {0, 1, 3, (how & 2) ? 4 : 0, 1, near(r.i32(), 2 * vga_al) - vga_al / 2})
        pila[++sp] = a;
    bi_start_mode7();

    int32_t *s = scroll, *m = m7;
    s[scroll_word::back_ratio] = (how & 4) ? r.i32() : int8_t(r.u8());
    s[scroll_word::max_step] = int8_t(r.u8());
    s[scroll_word::keep_region] = (how & 8) ? 2 : -1;
    s[scroll_word::limit_region] = (how & 16) ? (how & 32 ? 0 : 2) : -1;
    m[m7_word::eye_height] = (how & 64) ? r.i32() : int8_t(r.u8());
    m[m7_word::eye_distance] = (how & 64) ? r.i32() : int8_t(r.u8());
    m[m7_word::focus] = (how & 128) ? r.i32() : r.u8();
    m[m7_word::viewer] = id_start;
    // Processes 1..3: in the scroll or on the floor, with a sprite and locals.
    for (int i = 1; i < blocks; i++) {
        int32_t *p = mem + id_start + i * iloc_len;
        p[loc::coord_type] = 1 + (r.u8() & 1);
        p[loc::graph] = 5;
        p[loc::size] = (how & 128) ? r.i32() : 50 + r.u8();
        p[loc::height] = int8_t(r.u8());
        p[loc::flags] = r.u8();
        p[loc::resolution] = int8_t(r.u8());
        p[loc::angle_graphs] = 0;
    }

    // Moves: words or a followed process, the viewer, the processes.
    FuzzReader mv{data + 96, size - 96};
    for (int step = 0; step < 64 && mv.left >= 16; step++) {
        const uint8_t op = mv.u8(), a = mv.u8(), b = mv.u8(), c = mv.u8();
        const int32_t v1 = mv.i32(), v2 = mv.i32(), v3 = mv.i32();
        int32_t *p = mem + id_start + (a % blocks) * iloc_len;
        switch (op % 6) {
        case 0: // the program positions the view
            s[scroll_word::follow] = 0;
            s[6] = near(v1, 4 * fw + 1) - fw, s[7] = near(v2, 4 * fh + 1) - fh;
            s[8] = s[6] / (1 + b % 4), s[9] = s[7] / (1 + c % 4);
            break;
        case 1: // a process is followed
            s[scroll_word::follow] = p[loc::self_id];
            p[loc::x] = near(v1, 4 * fw + 1) - fw, p[loc::y] = near(v2, 4 * fh + 1) - fh;
            break;
        case 2: // the viewer turns and moves
            mem[id_start + loc::angle] = v3;
            mem[id_start + loc::x] = near(v1, 3 * fw + 1) - fw;
            mem[id_start + loc::y] = near(v2, 3 * fh + 1) - fh;
            mem[id_start + loc::resolution] = int8_t(b);
            break;
        case 3: // a process moves
            p[loc::x] = v1, p[loc::y] = v2, p[loc::z] = int8_t(b), p[loc::angle] = v3;
            break;
        case 4: // the horizon and the eye
            m[m7_word::horizon] = near(v1, 2 * vga_al + 1) - vga_al / 2;
            m[m7_word::eye_height] = (b & 1) ? v2 : int8_t(c);
            break;
        case 5: // refresh, or the front map goes away
            if (b & 1) {
                sp = 10;
                pila[++sp] = 0;
                bi_refresh_scroll();
            } else if (c == 0xEE) {
                g[1].grf[1] = nullptr;
            }
            break;
        }
        std::fill(screen.begin(), screen.end(), uint8_t(253));
        snum = 0;
        if (iscroll[0].mode == 1) scroll_simple();
        if (iscroll[0].mode == 2) scroll_parallax();
        if (g[1].grf[1]) {
            // Only the scroll's own pixels: processes drawn over it are left out.
            for (int i = 1; i < blocks; i++) mem[id_start + i * iloc_len + loc::coord_type] += 10;
            std::fill(screen.begin(), screen.end(), uint8_t(253));
            scroll_view_update(0);
            if (iscroll[0].mode == 1) scroll_simple();
            if (iscroll[0].mode == 2) scroll_parallax();
            for (int i = 1; i < blocks; i++) mem[id_start + i * iloc_len + loc::coord_type] -= 10;
            check_scroll(0, maps[1], maps[2]);
        }
        pinta_m7(0);
    }

    for (int n = 0; n < 10; n++) {
        scroll_release(n);
        m7_release(n);
    }
    for (int k = 1; k < 6; k++) {
        g[1].grf[k] = nullptr;
        free(maps[k]);
    }
    copia = nullptr;
    return 0;
}
