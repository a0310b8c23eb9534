// painting.cpp - built-ins that paint without processes: regions, the
// background copia2, pixels, and copies into maps.
//
// What is painted into the background stays on screen under the moving
// objects: the frame composition erases each frame from copia2.  Coordinates
// outside a buffer are never errors: such pixels are left alone and read as 0.
#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/maps.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

// Saturates a 64-bit intermediate to the int range.
inline int sat(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Bytes of a map: header, control points, pixels.
inline size_t map_bytes(const uint8_t *m) {
    return 64 + 4 * size_t(map_num_points(m)) + map_pixel_count(m);
}

// Draws src of file into dest of the same file, clipped to dest.  A map drawn
// into itself is read from a copy.
void draw_into_map(int32_t file, int32_t dest, int32_t src, int32_t x, int32_t y, int32_t angle,
                   int32_t size, int32_t flags) {
    uint8_t *dm = map_lookup(file, dest);
    if (!dm) return;
    const uint8_t *sm = map_lookup(file, src);
    if (!sm) return;
    std::vector<uint8_t> copy;
    if (sm == dm) copy.assign(sm, sm + map_bytes(sm)), sm = copy.data();
    BufferTarget into(map_pixels(dm), map_width(dm), map_height(dm));
    draw_map(sm, x, y, angle, size, flags);
}

// The background pixel (x, y), or nullptr outside the screen.
inline uint8_t *background_at(int32_t x, int32_t y) {
    if (!copia2 || x < 0 || y < 0 || x >= vga_an || y >= vga_al) return nullptr;
    return copia2 + int64_t(y) * vga_an + x;
}
// The pixel (x, y) of map m, or nullptr outside it.
inline uint8_t *map_at(uint8_t *m, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= map_width(m) || y >= map_height(m)) return nullptr;
    return map_pixels(m) + int64_t(y) * map_width(m) + x;
}

} // namespace

// ---------------------------------------------------------------- regions

// define_region(n, x, y, width, height): the rectangle is cut to the screen;
// 1, or 0 after error 108, or the first argument after error 120.
void bi_define_region() {
    sp -= 4;
    const int32_t *a = pila + sp;
    const int32_t n = a[0];
    int64_t x = a[1], y = a[2], w = a[3], h = a[4];
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    if (x + w > vga_an) w = vga_an - x;
    if (y + h > vga_al) h = vga_al - y;
    if (w < 0 || h < 0) return e(err_region_rect);
    if (n < 0 || n > 31) {
        pila[sp] = 0;
        return e(err_region_number);
    }
    region[n] = {int32_t(x), int32_t(x + w), int32_t(y), int32_t(y + h)};
    pila[sp] = 1;
}

// ---------------------------------------------------------------- the background

// put(file, graph, x, y): the graphic drawn into the background, clipped to region 0.
void bi_put() {
    sp -= 3;
    const int32_t *a = pila + sp;
    if (copia2) put_sprite(a[0], a[1], a[2], a[3], 0, 100, 0, 0, copia2, vga_an, vga_al);
}

// xput(file, graph, x, y, angle, size, flags, region): as put, transformed.
void bi_xput() {
    sp -= 7;
    const int32_t *a = pila + sp;
    if (copia2) put_sprite(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], copia2, vga_an, vga_al);
}

// put_screen(file, graph): the background becomes colour 0 with the graphic
// drawn over it, its top-left corner at the screen's top-left corner, clipped
// to region 0.  The result is the first argument.
void bi_put_screen() {
    const int32_t file = pila[sp - 1], graph = pila[sp];
    sp--;
    const uint8_t *m = map_lookup(file, graph);
    if (!m || !copia2) return;
    int32_t cx, cy;
    map_centre(m, &cx, &cy);
    memset(copia2, 0, size_t(vga_an) * size_t(vga_al));
    put_sprite(file, graph, cx, cy, 0, 100, 0, 0, copia2, vga_an, vga_al);
}

// clear_screen(): the background becomes colour 0; 0.
void bi_clear_screen() {
    if (copia2) memset(copia2, 0, size_t(vga_an) * size_t(vga_al));
    pila[++sp] = 0;
}

// ---------------------------------------------------------------- into maps

// map_put(file, dest, src, x, y)
void bi_map_put() {
    sp -= 4;
    const int32_t *a = pila + sp;
    draw_into_map(a[0], a[1], a[2], a[3], a[4], 0, 100, 0);
}

// map_xput(file, dest, src, x, y, angle, size, flags)
void bi_map_xput() {
    sp -= 7;
    const int32_t *a = pila + sp;
    draw_into_map(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
}

// map_block_copy(file, dest, x, y, src, sx, sy, w, h): the block (sx, sy, w, h)
// of src lands at (x, y) of dest, cut to dest; colour 0 is not copied.
void bi_map_block_copy() {
    sp -= 8;
    const int32_t *a = pila + sp;
    const int32_t file = a[0], x = a[2], y = a[3], sx = a[5], sy = a[6], w = a[7], h = a[8];
    // Both codes are checked for their range before either for its map.
    if (file >= 0 && file < max_fpgs) {
        const int32_t limit = file == 0 ? slot0_codes : fpg_codes;
        if (a[4] < 1 || a[4] >= limit) return (void)map_lookup(file, a[4]);
    }
    uint8_t *dm = map_lookup(file, a[1]);
    if (!dm) return;
    const uint8_t *sm = map_lookup(file, a[4]);
    if (!sm) return;
    const int64_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(x) + w, map_width(dm));
    const int64_t y1 = std::min<int64_t>(int64_t(y) + h, map_height(dm));
    if (x0 >= x1 || y0 >= y1) return;
    std::vector<uint8_t> copy;
    if (sm == dm) copy.assign(sm, sm + map_bytes(sm)), sm = copy.data();
    BufferTarget into(map_pixels(dm), map_width(dm), map_height(dm));
    clipx0 = int(x0), clipy0 = int(y0), clipx1 = int(x1), clipy1 = int(y1);
    sp_cortado(map_pixels(sm), sat(int64_t(x) - sx), sat(int64_t(y) - sy), map_width(sm),
               map_height(sm), 0);
}

// screen_copy(region, file, graph, x, y, w, h): the region of the last
// composed frame, scaled into the rectangle (x, y, w, h) of the map; every
// colour is copied, 0 included.
void bi_screen_copy() {
    sp -= 6;
    const int32_t *a = pila + sp;
    if (uint32_t(a[0]) > 31) return e(err_region_number);
    uint8_t *m = map_lookup(a[1], a[2]);
    if (!m || !copia) return;
    const int64_t mw = map_width(m), mh = map_height(m);
    const int64_t X = std::max(a[3], 0), Y = std::max(a[4], 0);
    const int64_t W = std::min<int64_t>(a[5], mw - X), H = std::min<int64_t>(a[6], mh - Y);
    // A region beyond the screen (defined before a smaller set_mode) is cut to it.
    const Region &r = region[a[0]];
    const int rx0 = std::max(r.x0, 0), ry0 = std::max(r.y0, 0);
    const int rw = int(std::max<int64_t>(int64_t(std::min(r.x1, vga_an)) - rx0, 0));
    const int rh = int(std::max<int64_t>(int64_t(std::min(r.y1, vga_al)) - ry0, 0));
    if (W <= 0 || H <= 0 || rw <= 0 || rh <= 0) return;
    // 8.8 steps in single precision; a step rounded up is kept from reading
    // past the region's last column or line.
    const int64_t sx = int64_t(float(rw * 256) / float(W)),
                  sy = int64_t(float(rh * 256) / float(H));
    std::vector<int32_t> column(static_cast<size_t>(W));
    for (int64_t i = 0; i < W; i++)
        column[i] = rx0 + int32_t(std::min<int64_t>(i * sx / 256, rw - 1));
    uint8_t *d = map_pixels(m) + Y * mw + X;
    for (int64_t j = 0; j < H; j++, d += mw) {
        const uint8_t *s = copia + (ry0 + std::min<int64_t>(j * sy / 256, rh - 1)) * vga_an;
        for (int64_t i = 0; i < W; i++) d[i] = s[column[i]];
    }
}

// ---------------------------------------------------------------- pixels and points

// put_pixel(x, y, colour): one background pixel.
void bi_put_pixel() {
    sp -= 2;
    if (uint8_t *p = background_at(pila[sp], pila[sp + 1])) *p = uint8_t(pila[sp + 2]);
}

// get_pixel(x, y): the background pixel, 0 outside the screen.
void bi_get_pixel() {
    sp--;
    const uint8_t *p = background_at(pila[sp], pila[sp + 1]);
    pila[sp] = p ? *p : 0;
}

// map_put_pixel(file, graph, x, y, colour)
void bi_map_put_pixel() {
    sp -= 4;
    const int32_t *a = pila + sp;
    uint8_t *m = map_lookup(a[0], a[1]);
    if (!m) return;
    if (uint8_t *p = map_at(m, a[2], a[3])) *p = uint8_t(a[4]);
}

// map_get_pixel(file, graph, x, y): the map's pixel, 0 outside it or after an error.
void bi_map_get_pixel() {
    sp -= 3;
    const int32_t *a = pila + sp;
    uint8_t *m = map_lookup(a[0], a[1]);
    const uint8_t *p = m ? map_at(m, a[2], a[3]) : nullptr;
    pila[sp] = p ? *p : 0;
}

// get_point(file, graph, n, vx, vy): control point n into the variables at
// word indices vx and vy (as signed 16-bit values); other n store nothing.
// A variable outside the program's memory reports 122.  The result is 0.
void bi_get_point() {
    sp -= 4;
    const int32_t *a = pila + sp;
    const int32_t file = a[0], graph = a[1], n = a[2], vx = a[3], vy = a[4];
    pila[sp] = 0;
    const uint8_t *m = map_lookup(file, graph);
    if (!m || n < 0 || n >= map_num_points(m)) return;
    if (!mem_ok(vx) || !mem_ok(vy)) return e(err_range_outside_data);
    mem[vx] = int16_t(map_point_x(m, n));
    mem[vy] = int16_t(map_point_y(m, n));
}
