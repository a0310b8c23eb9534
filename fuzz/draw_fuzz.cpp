// draw_fuzz.cpp - every primitive and painting built-in driven with arbitrary
// arguments: lines, blended pixels, both ellipses, the drawing layer with its
// five shapes, regions, background pixels, map pixels, map_put and map_xput,
// map_block_copy and screen_copy.
//
// Input: a 4-byte header (screen and map sizes), then 40-byte operations until
// the input ends.  Every buffer has exactly its size, so the address sanitizer
// sees any write past it; the target also checks that nothing outside the
// part an operation may paint (its clip rectangle cut to its buffer, the
// destination rectangle of a copy) changes, and that regions stay inside the
// screen.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_reader.h"
#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "render/draw.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

uint8_t blend[65536];

bool set_up() {
    if (!mem_allocate(4096)) abort();
    mem_init_scratch();
    init_graphics_store();
    g[1].grf = static_cast<uint8_t **>(calloc(fpg_codes, sizeof(uint8_t *)));
    g[1].fpg = blend; // marks the slot as loaded; never read
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) blend[a * 256 + b] = a == 0 ? uint8_t(b) : uint8_t(a * 3 + b);
    ghost = blend;
    init_drawings();
    v_function = -1; // the built-ins' error reports are not the point here
    return true;
}

// Mostly near a buffer of `span` pixels, sometimes anywhere.
int32_t near(int32_t v, int span) {
    span = std::max(span, 1);
    return (v & 0x1000000) ? v : v % (3 * span) - span;
}

// A map as the store keeps it, in a buffer of exactly its size.
std::vector<uint8_t> make_map(int w, int h, uint8_t seed, int points) {
    std::vector<uint8_t> m(64 + 4 * size_t(points) + size_t(w) * h);
    set_map_field(m.data(), 52, w);
    set_map_field(m.data(), 56, h);
    set_map_field(m.data(), 60, points);
    for (size_t i = 64; i < m.size(); i++) m[i] = uint8_t(seed + i * 7);
    return m;
}

// Aborts when a pixel of buf (w x h) outside [x0, x1) x [y0, y1) differs from before.
void same_outside(const uint8_t *buf, const uint8_t *before, int w, int h, int64_t x0, int64_t y0,
                  int64_t x1, int64_t y1) {
    x0 = std::max<int64_t>(x0, 0), y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, w), y1 = std::min<int64_t>(y1, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if ((x < x0 || x >= x1 || y < y0 || y >= y1) && buf[y * w + x] != before[y * w + x])
                abort();
}

// Runs built-in handler h with the given arguments on the stack.
void call(void (*h)(), std::initializer_list<int32_t> args) {
    sp = 10;
    for (int32_t a : args) pila[++sp] = a;
    h();
    if (sp != 11) abort(); // one result, whatever the number of arguments
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    if (size < 4) return 0;
    const int an = 1 + data[0] % 80, al = 1 + data[1] % 80;
    const int mw = data[2] % 40, mh = data[3] % 40;

    std::vector<uint8_t> screen(size_t(an) * al, 0xEE), back(size_t(an) * al, 0x11);
    std::vector<uint8_t> dest = make_map(mw, mh, data[2], 0), src = make_map(mh, mw, data[3], 2);
    copia = screen.data(), copia2 = back.data();
    vga_an = an, vga_al = al;
    init_regions();
    g[1].grf[1] = dest.data();
    g[1].grf[2] = src.data();
    memset(drawing, 0, sizeof drawing);

    FuzzReader r{data + 4, size - 4};
    while (r.left >= 40) {
        const uint8_t op = r.u8() % 12, k = r.u8();
        color = r.u8(), line_fx = r.u8() % 17;
        int32_t v[8];
        for (int32_t &x : v) x = r.i32();
        const int32_t x0 = near(v[0], an), y0 = near(v[1], al), x1 = near(v[2], an),
                      y1 = near(v[3], al);
        const std::vector<uint8_t> screen0 = screen, back0 = back, dest0 = dest;

        switch (op) {
        case 0:
        case 1:
        case 2:
        case 3: { // primitives, clipped to an arbitrary rectangle
            target_buf = screen.data(), target_an = an, target_al = al;
            clipx0 = near(v[4], an), clipy0 = near(v[5], al);
            clipx1 = near(v[6], an), clipy1 = near(v[7], al);
            const int cx0 = clipx0, cy0 = clipy0, cx1 = clipx1, cy1 = clipy1;
            if (op == 0) line(x0, y0, x1, y1);
            if (op == 1) line_pixel(x0, y0);
            if (op == 2) ellipse_outline(x0, y0, x1, y1);
            if (op == 3) ellipse_filled(x0, y0, x1, y1);
            same_outside(screen.data(), screen0.data(), an, al, cx0, cy0, cx1, cy1);
            break;
        }
        case 4: { // the drawing layer: one drawing in a region of its own
            const int n = k % 32;
            region[n] = {near(v[4], an), near(v[6], an), near(v[5], al), near(v[7], al)};
            call(bi_delete_draw, {-1}); // those kept by operation 11
            call(bi_draw, {1 + k % 5, color, line_fx, n, x0, y0, x1, y1});
            pinta_drawings();
            const Region &g0 = region[n];
            same_outside(screen.data(), screen0.data(), an, al, g0.x0, g0.y0, g0.x1, g0.y1);
            register_drawn_areas();
            call(bi_delete_draw, {-1});
            break;
        }
        case 5: { // regions stay inside the screen
            const int n = k % 34 - 1;
            if (n >= 0 && n < 32) region[n] = {-7, -7, -7, -7}; // changed only when defined
            call(bi_define_region, {n, v[0], v[1], v[2], v[3]});
            if (n >= 0 && n < 32 && region[n].x0 != -7) {
                const Region &g0 = region[n];
                if (g0.x0 < 0 || g0.y0 < 0 || g0.x1 > an || g0.y1 > al || g0.x0 > g0.x1 ||
                    g0.y0 > g0.y1)
                    abort();
            }
            break;
        }
        case 6: // background and map pixels
            call(bi_put_pixel, {x0, y0, v[4]});
            call(bi_get_pixel, {x1, y1});
            call(bi_map_put_pixel, {1, 1 + k % 3, near(v[4], mw), near(v[5], mh), v[6]});
            call(bi_map_get_pixel, {1, 1 + k % 3, near(v[6], mw), near(v[7], mh)});
            if (screen != screen0) abort();
            break;
        case 7: // a graphic into a map, also into itself
            call(bi_map_xput, {1, 1 + (k & 1), 1 + ((k >> 1) & 1), near(v[0], mw), near(v[1], mh),
                               (k & 4) ? v[4] : 0, (k & 8) ? v[5] % 400 : 100, v[6]});
            break;
        case 8: { // map_block_copy: only the destination rectangle cut to the map
            const int32_t w = near(v[2], mw), h = near(v[3], mh);
            const int destg = (k & 1) ? 2 : 1;
            std::vector<uint8_t> &d = destg == 1 ? dest : src;
            const std::vector<uint8_t> d0 = d;
            const int dw = map_width(d.data()), dh = map_height(d.data());
            call(bi_map_block_copy, {1, destg, near(v[0], dw), near(v[1], dh), 1 + ((k >> 1) & 1),
                                     near(v[4], mw), near(v[5], mh), w, h});
            const int64_t bx = near(v[0], dw), by = near(v[1], dh);
            same_outside(map_pixels(d.data()), map_pixels(d0.data()), dw, dh, bx, by, bx + w,
                         by + h);
            break;
        }
        case 9: { // screen_copy: only the destination rectangle cut to the map
            const int n = k % 33;
            if (n < 32)
                region[n] = {near(v[4], an), near(v[6], an), near(v[5], al), near(v[7], al)};
            call(bi_screen_copy, {n, 1, 1, x0 % (mw + 1), y0 % (mh + 1), v[2] % 64, v[3] % 64});
            const int64_t bx = std::max(x0 % (mw + 1), 0), by = std::max(y0 % (mh + 1), 0);
            same_outside(map_pixels(dest.data()), map_pixels(dest0.data()), mw, mh, bx, by,
                         bx + v[2] % 64, by + v[3] % 64);
            break;
        }
        case 10: // the background, whole graphics
            call(bi_xput, {1, 1 + (k & 1), x0, y0, (k & 4) ? v[4] : 0, (k & 8) ? v[5] % 400 : 100,
                           v[6], k % 40});
            if (screen != screen0) abort();
            break;
        case 11: // drawings kept over several frames, moved and deleted
            call(bi_draw, {1 + k % 5, color, line_fx, k % 32, x0, y0, x1, y1});
            call(bi_move_draw, {1 + 2 * (k % 4), color, line_fx, x1, y1, x0, y0});
            pinta_drawings();
            call(bi_delete_draw, {2 * (v[4] & 255) + 1});
            break;
        }
        target_buf = nullptr;
    }
    call(bi_delete_draw, {-1});
    g[1].grf[1] = g[1].grf[2] = nullptr;
    copia = copia2 = nullptr;
    return 0;
}
