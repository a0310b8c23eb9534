// sprite.cpp - the sprite blitters and the two ways of drawing a map.
//
// Clipping is settled once per call (or per line for rotated spans): the
// visible rectangle is the clip rectangle cut to the target, and the pixel
// loops below only ever see in-bounds rows and columns.
#include "render/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

Region region[32];
uint8_t *target_buf = nullptr;
int target_an = 0, target_al = 0;
int clipx0 = 0, clipy0 = 0, clipx1 = 0, clipy1 = 0;
int x0s = 0, y0s = 0, x1s = 0, y1s = 0;
int max_grf = 2000;
bool blit_test = false;
bool blit_hit = false;
bool (*scroll_view)(Region *window, int *pos_x, int *pos_y) = nullptr;

void screen_target() {
    target_buf = copia;
    target_an = vga_an;
    target_al = vga_al;
}

void init_regions() {
    for (Region &r : region) r = {0, vga_an, 0, vga_al};
}

namespace {

// ---------------------------------------------------------------- helpers

struct Rect {
    int x0, y0, x1, y1; // x1, y1 exclusive
};

// Saturates a 64-bit intermediate to the int range.
inline int sat(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Truncates a float towards zero, saturating far outside the int range.
inline int64_t trunc64(float f) {
    if (!(f == f)) return 0;
    return int64_t(std::clamp(f, -2e9f, 2e9f));
}

// The clip rectangle cut to the target: where pixels may be written.
inline Rect visible() {
    if (!target_buf) return {0, 0, 0, 0};
    return {std::max(clipx0, 0), std::max(clipy0, 0), std::min(clipx1, target_an),
            std::min(clipy1, target_al)};
}

inline void set_box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    x0s = sat(x0);
    y0s = sat(y0);
    x1s = sat(x1);
    y1s = sat(y1);
}

// ---------------------------------------------------------------- row drawers

// Copies n pixels from s to d, leaving d where s is 0.
inline void row_copy(uint8_t *d, const uint8_t *s, int n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 16; n -= 16, d += 16, s += 16) {
        __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
        __m128i keep = _mm_and_si128(_mm_cmpeq_epi8(sv, zero), dv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_or_si128(keep, sv));
    }
    if (n >= 8) {
        __m128i sv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(s));
        __m128i dv = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(d));
        __m128i keep = _mm_and_si128(_mm_cmpeq_epi8(sv, zero), dv);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(d), _mm_or_si128(keep, sv));
        n -= 8, d += 8, s += 8;
    }
#endif
    for (int i = 0; i < n; i++) d[i] = s[i] ? s[i] : d[i];
}

#if defined(__SSE2__)
// The 16 bytes of v in reverse order.
inline __m128i reverse16(__m128i v) {
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    v = _mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(v, _MM_SHUFFLE(0, 1, 2, 3));
    return _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2));
}
#endif

// As row_copy, reading the source from s leftwards (s, s - 1, ...).
inline void row_copy_rev(uint8_t *d, const uint8_t *s, int n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 16; n -= 16, d += 16, s -= 16) {
        __m128i sv = reverse16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s - 15)));
        __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d));
        __m128i keep = _mm_and_si128(_mm_cmpeq_epi8(sv, zero), dv);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_or_si128(keep, sv));
    }
#endif
    for (int i = 0; i < n; i++) d[i] = s[-i] ? s[-i] : d[i];
}

// Blends n pixels through the ghost table, the source read with the given step.
inline void row_ghost(uint8_t *d, const uint8_t *s, int n, int step) {
    const uint8_t *t = ghost;
    for (int i = 0; i < n; i++, s += step) d[i] = t[*s * 256 + d[i]];
}

// Testing form of the row drawers: true when a non-zero source pixel (read
// with the given step) falls on a non-zero pixel of d.
inline bool row_hits(const uint8_t *d, const uint8_t *s, int n, int step) {
#if defined(__SSE2__)
    if (step == 1) {
        const __m128i zero = _mm_setzero_si128();
        for (; n >= 16; n -= 16, d += 16, s += 16) {
            __m128i sz =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(s)), zero);
            __m128i dz =
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(d)), zero);
            if (_mm_movemask_epi8(_mm_or_si128(sz, dz)) != 0xFFFF) return true;
        }
    }
#endif
    for (int i = 0; i < n; i++, s += step)
        if (*s && d[i]) return true;
    return false;
}

// Translucency needs the blend table; without one the sprite is drawn plain.
inline int usable_flags(int flags) {
    if (flags & blit_ghost) ghost_ready();
    return ghost ? flags : flags & ~4;
}

// Draws the part [v.x0, v.x1) x [v.y0, v.y1) of the w x h map whose top-left
// corner is at (x, y).  The part lies inside both the map and the target.
void blit_part(const uint8_t *pix, int x, int y, int w, int h, int flags, const Rect &v) {
    flags = usable_flags(flags);
    const int n = v.x1 - v.x0;
    const int ox = v.x0 - x; // first visible column of the map rectangle
    uint8_t *d = target_buf + int64_t(v.y0) * target_an + v.x0;
    for (int sy = v.y0; sy < v.y1; sy++, d += target_an) {
        const int j = sy - y;
        const uint8_t *row = pix + int64_t((flags & blit_mirror_y) ? h - 1 - j : j) * w;
        if (blit_test) {
            const bool hit = (flags & blit_mirror_x) ? row_hits(d, row + (w - 1 - ox), n, -1)
                                                     : row_hits(d, row + ox, n, 1);
            if (hit) return void(blit_hit = true);
        } else if (flags & blit_ghost) {
            if (flags & blit_mirror_x)
                row_ghost(d, row + (w - 1 - ox), n, -1);
            else
                row_ghost(d, row + ox, n, 1);
        } else if (flags & blit_mirror_x) {
            row_copy_rev(d, row + (w - 1 - ox), n);
        } else {
            row_copy(d, row + ox, n);
        }
    }
}

// ---------------------------------------------------------------- scaled rows

// Stretches n pixels of source row s, read at 8.8 column u stepping by du, into out.
inline void row_stretch(uint8_t *out, const uint8_t *s, int n, int64_t u, int64_t du) {
    for (int i = 0; i < n; i++, u += du) out[i] = s[u >> 8];
}

// ---------------------------------------------------------------- rotated spans

// A corner of the rotated map: screen position and 16.16 map position.
struct Corner {
    int64_t x, y, u, v;
};

// Follows the outline of the rotated map from the top corner downwards, one
// direction round the corners (+1 or -1), keeping 16.16 screen x and map u, v.
struct Walker {
    const Corner *c;
    int dir, from, to; // current edge: corner from -> corner to
    int bottom;        // first corner in this direction on the bottom line
    int64_t x, dx, u, du, v, dv, ustep, vstep;
    int steps; // edges taken, to stop on degenerate outlines
};

// Starts the edge leaving corner `from`, skipping edges that do not go down.
void walker_edge(Walker &k, int from) {
    while (k.steps < 4) {
        int to = (from + k.dir) & 3;
        k.steps++;
        const Corner &a = k.c[from], &b = k.c[to];
        int64_t dy = b.y - a.y;
        if (dy > 0) {
            k.from = from;
            k.to = to;
            k.x = a.x * 65536 + (b.x < a.x ? 65535 : 0);
            k.dx = (b.x - a.x) * 65536 / dy;
            k.u = a.u;
            k.v = a.v;
            k.du = b.u > a.u ? k.ustep / dy : b.u < a.u ? -(k.ustep / dy) : 0;
            k.dv = b.v > a.v ? k.vstep / dy : b.v < a.v ? -(k.vstep / dy) : 0;
            return;
        }
        from = to;
    }
    // No edge left going down (corners rounded out of order): stay on the corner.
    const Corner &a = k.c[from];
    k.from = k.to = from;
    k.x = a.x * 65536, k.u = a.u, k.v = a.v;
    k.dx = k.du = k.dv = 0;
}

// Position of the walker on screen line y (top <= y < bottom line).
void walker_at(Walker &k, int64_t y, int64_t *x, int64_t *u, int64_t *v) {
    while (k.steps < 4 && y >= k.c[k.to].y) walker_edge(k, k.to);
    int64_t n = y - k.c[k.from].y;
    *x = k.x + k.dx * n;
    *u = k.u + k.du * n;
    *v = k.v + k.dv * n;
}

// Draws screen line y of a rotated map from (xl, ul, vl) to (xr, ur, vr),
// 16.16 values, within the visible columns.
void rotated_span(const uint8_t *pix, int w, int h, int flags, const Rect &vis, int64_t y,
                  int64_t xl, int64_t ul, int64_t vl, int64_t xr, int64_t ur, int64_t vr) {
    int64_t l = xl >> 16, r = xr >> 16;
    if (!(l < r && l < vis.x1 && r >= vis.x0)) return;
    // The ends stay on the map, so every position between them does too.
    const int64_t umax = int64_t(w) * 65536 - 1, vmax = int64_t(h) * 65536 - 1;
    ul = std::clamp<int64_t>(ul, 0, umax);
    ur = std::clamp<int64_t>(ur, 0, umax);
    vl = std::clamp<int64_t>(vl, 0, vmax);
    vr = std::clamp<int64_t>(vr, 0, vmax);
    const int64_t du = (ur - ul) / (r - l), dv = (vr - vl) / (r - l);
    const int64_t first = std::max<int64_t>(l, vis.x0), last = std::min<int64_t>(r, vis.x1 - 1);
    int64_t u = ul + du * (first - l), v = vl + dv * (first - l);
    uint8_t *d = target_buf + y * target_an + first;
    const int n = int(last - first + 1);
    if (blit_test) {
        for (int i = 0; i < n; i++, u += du, v += dv)
            if (d[i] && pix[(v >> 16) * w + (u >> 16)]) return void(blit_hit = true);
    } else if (flags & blit_ghost) {
        const uint8_t *t = ghost;
        for (int i = 0; i < n; i++, u += du, v += dv)
            d[i] = t[pix[(v >> 16) * w + (u >> 16)] * 256 + d[i]];
    } else {
        for (int i = 0; i < n; i++, u += du, v += dv) {
            uint8_t c = pix[(v >> 16) * w + (u >> 16)];
            d[i] = c ? c : d[i];
        }
    }
}

// Unscaled, unrotated drawing with the anchor at (x, y).
void draw_unscaled(const uint8_t *pix, int64_t x, int64_t y, int w, int h, int cx, int cy,
                   int flags) {
    if (flags & blit_mirror_x) cx = w - 1 - cx;
    if (flags & blit_mirror_y) cy = h - 1 - cy;
    x -= cx;
    y -= cy;
    set_box(x, y, x + w - 1, y + h - 1);
    Rect v = visible();
    if (x >= v.x0 && y >= v.y0 && x + w <= v.x1 && y + h <= v.y1)
        sp_normal(pix, int(x), int(y), w, h, flags);
    else if (x < v.x1 && y < v.y1 && x + w > v.x0 && y + h > v.y0)
        sp_cortado(pix, int(x), int(y), w, h, flags);
}

} // namespace

// ---------------------------------------------------------------- blitters

void sp_normal(const uint8_t *pix, int x, int y, int w, int h, int flags) {
    if (w <= 0 || h <= 0) return;
    Rect all{x, y, x + w, y + h};
    if (x < 0 || y < 0 || int64_t(x) + w > target_an || int64_t(y) + h > target_al) {
        sp_cortado(pix, x, y, w, h, flags); // never outside the target
        return;
    }
    blit_part(pix, x, y, w, h, flags, all);
}

void sp_cortado(const uint8_t *pix, int x, int y, int w, int h, int flags) {
    if (w <= 0 || h <= 0) return;
    Rect v = visible();
    v.x0 = int(std::max<int64_t>(v.x0, x));
    v.y0 = int(std::max<int64_t>(v.y0, y));
    v.x1 = int(std::min<int64_t>(v.x1, int64_t(x) + w));
    v.y1 = int(std::min<int64_t>(v.y1, int64_t(y) + h));
    if (v.x0 >= v.x1 || v.y0 >= v.y1) return;
    blit_part(pix, x, y, w, h, flags, v);
}

void sp_escalado(const uint8_t *pix, int x, int y, int w, int h, int cx, int cy, int size,
                 int flags) {
    if (flags & blit_mirror_x) cx = w - 1 - cx;
    if (flags & blit_mirror_y) cy = h - 1 - cy;
    const int64_t x0 = x - int64_t(cx) * size / 100, y0 = y - int64_t(cy) * size / 100;
    const int64_t W = int64_t(w) * size / 100, H = int64_t(h) * size / 100;
    const int64_t x1 = x0 + W - 1, y1 = y0 + H - 1;
    set_box(x0, y0, x1, y1);
    const Rect vis = visible();
    if (x1 < x0 || y1 < y0 || x1 < vis.x0 || y1 < vis.y0 || x0 >= vis.x1 || y0 >= vis.y1) return;
    if (vis.x0 >= vis.x1 || vis.y0 >= vis.y1) return; // a clip wholly outside the target
    flags = usable_flags(flags);

    // 8.8 steps; kept small enough that the last column and line stay on the map.
    int64_t su = int64_t(float(w * 256.0f) / float(W));
    int64_t sv = int64_t(float(h * 256.0f) / float(H));
    if (W > 1 && su * (W - 1) >= int64_t(w) * 256) su = (int64_t(w) * 256 - 1) / (W - 1);
    if (H > 1 && sv * (H - 1) >= int64_t(h) * 256) sv = (int64_t(h) * 256 - 1) / (H - 1);

    const int64_t left = std::max<int64_t>(x0, vis.x0), top = std::max<int64_t>(y0, vis.y0);
    const int64_t right = std::min<int64_t>(x1, vis.x1 - 1),
                  bottom = std::min<int64_t>(y1, vis.y1 - 1);
    int64_t u = su * (left - x0), v = sv * (top - y0), du = su, dv = sv;
    if (flags & blit_mirror_x) u = int64_t(w) * 256 - u - 1, du = -su;
    if (flags & blit_mirror_y) v = int64_t(h) * 256 - v - 1, dv = -sv;

    // Each source row is stretched once into a scratch row, which then goes
    // to every screen line that shows it.
    const int n = int(right - left + 1);
    static thread_local std::vector<uint8_t> stretched;
    if (stretched.size() < size_t(n)) stretched.resize(size_t(n));
    uint8_t *line = stretched.data();
    int64_t shown = -1;
    uint8_t *d = target_buf + top * target_an + left;
    for (int64_t sy = top; sy <= bottom; sy++, d += target_an, v += dv) {
        if ((v >> 8) != shown) {
            shown = v >> 8;
            row_stretch(line, pix + shown * w, n, u, du);
        }
        if (blit_test) {
            if (row_hits(d, line, n, 1)) return void(blit_hit = true);
        } else if (flags & blit_ghost)
            row_ghost(d, line, n, 1);
        else
            row_copy(d, line, n);
    }
}

void rotated_corners(int x, int y, int w, int h, int cx, int cy, int angle, int size, int flags,
                     int64_t *cx_out, int64_t *cy_out) {
    const float k = float(size) / 100.0f;
    const float radians = float(angle) / 57295.77951f;
    const int dxs[4] = {-cx, w - 1 - cx, w - 1 - cx, -cx};
    const int dys[4] = {-cy, -cy, h - 1 - cy, h - 1 - cy};
    for (int i = 0; i < 4; i++) {
        const float dx = float(dxs[i]), dy = float(dys[i]);
        const float d = k * std::sqrt(dx * dx + dy * dy);
        const float a = (dxs[i] == 0 && dys[i] == 0) ? radians : radians + std::atan2(-dy, dx);
        const int64_t ox = trunc64(std::cos(a) * d), oy = trunc64(-std::sin(a) * d);
        cx_out[i] = (flags & blit_mirror_x) ? x - ox : x + ox;
        cy_out[i] = (flags & blit_mirror_y) ? y - oy : y + oy;
    }
}

void sp_rotado(const uint8_t *pix, int x, int y, int w, int h, int cx, int cy, int angle, int size,
               int flags) {
    const int64_t wu = int64_t(w) * 65536, hv = int64_t(h) * 65536;
    Corner c[4] = {{0, 0, 0, 0}, {0, 0, wu - 1, 0}, {0, 0, wu - 1, hv - 1}, {0, 0, 0, hv - 1}};
    int64_t cxs[4], cys[4];
    rotated_corners(x, y, w, h, cx, cy, angle, size, flags, cxs, cys);
    for (int i = 0; i < 4; i++) c[i].x = cxs[i], c[i].y = cys[i];
    int64_t minx = c[0].x, maxx = c[0].x, miny = c[0].y, maxy = c[0].y;
    int top = 0;
    for (int i = 1; i < 4; i++) {
        minx = std::min(minx, c[i].x), maxx = std::max(maxx, c[i].x);
        maxy = std::max(maxy, c[i].y);
        if (c[i].y < miny) miny = c[i].y, top = i;
    }
    set_box(std::min<int64_t>(minx, 32767), miny, std::max<int64_t>(maxx, -32768), maxy);
    if (w <= 0 || h <= 0) return;
    const Rect vis = visible();
    if (vis.x0 >= vis.x1 || maxy < vis.y0 || miny >= vis.y1) return;
    flags = usable_flags(flags);

    if (miny == maxy) { // a map one line high: no edge goes down
        int l = 0, r = 0;
        for (int i = 1; i < 4; i++) {
            if (c[i].x < c[l].x) l = i;
            if (c[i].x > c[r].x) r = i;
        }
        rotated_span(pix, w, h, flags, vis, miny, c[l].x * 65536, c[l].u, c[l].v, c[r].x * 65536,
                     c[r].u, c[r].v);
        return;
    }

    Walker fw{c, 1, top, top, top, 0, 0, 0, 0, 0, 0, wu, hv, 0};
    Walker bw{c, -1, top, top, top, 0, 0, 0, 0, 0, 0, wu, hv, 0};
    for (Walker *kw : {&fw, &bw}) {
        int i = top;
        for (int s = 0; s < 4 && c[i].y != maxy; s++) i = (i + kw->dir) & 3;
        kw->bottom = i;
        walker_edge(*kw, top);
    }
    // Left and right ends: backward and forward walker, swapped by a single mirror.
    const bool swap = ((flags & blit_mirror_x) != 0) != ((flags & blit_mirror_y) != 0);
    Walker &lw = swap ? fw : bw, &rw = swap ? bw : fw;
    const int64_t first = std::max<int64_t>(miny, vis.y0);
    const int64_t last = std::min<int64_t>(maxy, vis.y1 - 1);
    for (int64_t sy = first; sy <= last; sy++) {
        int64_t lx, lu, lv, rx, ru, rv;
        if (sy == maxy) { // the last line takes the corners' exact values
            const Corner &a = c[lw.bottom], &b = c[rw.bottom];
            lx = a.x * 65536, lu = a.u, lv = a.v;
            rx = b.x * 65536, ru = b.u, rv = b.v;
        } else {
            walker_at(lw, sy, &lx, &lu, &lv);
            walker_at(rw, sy, &rx, &ru, &rv);
        }
        rotated_span(pix, w, h, flags, vis, sy, lx, lu, lv, rx, ru, rv);
        if (blit_test && blit_hit) return;
    }
}

void sp_scan(uint8_t *dst, int len, const uint8_t *pix, int an, int ua, int va, int ub, int vb) {
    if (len < 0) return;
    const int64_t du = len ? (int64_t(ub) - ua) / len : 0, dv = len ? (int64_t(vb) - va) / len : 0;
    int64_t u = ua, v = va;
    for (int i = 0; i <= len; i++, u += du, v += dv) {
        uint8_t c = pix[(v >> 16) * an + (u >> 16)];
        if (c) dst[i] = c;
    }
}

// ---------------------------------------------------------------- drawing a map

void draw_map(const uint8_t *map, int x, int y, int angle, int size, int flags) {
    int32_t cx, cy;
    map_centre(map, &cx, &cy);
    const int w = map_width(map), h = map_height(map);
    const uint8_t *pix = map_pixels(map);
    if (angle != 0)
        sp_rotado(pix, x, y, w, h, cx, cy, angle, size, flags);
    else if (size != 100)
        sp_escalado(pix, x, y, w, h, cx, cy, size, flags);
    else
        draw_unscaled(pix, x, y, w, h, cx, cy, flags);
}

bool map_touches(const uint8_t *map, int x, int y, int angle, int size, int flags) {
    blit_test = true;
    blit_hit = false;
    draw_map(map, x, y, angle, size, flags & blit_mirrors);
    blit_test = false;
    return blit_hit;
}

void put_sprite(int file, int graph, int x, int y, int angle, int size, int flags, int reg,
                uint8_t *buf, int an, int al) {
    if (file < 0 || file >= max_fpgs) return e(err_file_number);
    max_grf = file == 0 ? slot0_codes : fpg_codes;
    if (graph < 1 || graph >= max_grf) return e(err_graph_code);
    if (!g[file].grf) return e(err_fpg_not_loaded);
    BufferTarget into(buf, an, al);
    if (reg >= 0 && reg < 32) {
        const Region &r = region[reg];
        clipx0 = std::max(r.x0, 0), clipx1 = std::min(r.x1, an);
        clipy0 = std::max(r.y0, 0), clipy1 = std::min(r.y1, al);
        if (clipx0 >= clipx1 || clipy0 >= clipy1) return;
    }
    const uint8_t *map = g[file].grf[graph];
    if (!map) return e(err_no_graph);
    draw_map(map, x, y, angle, size, flags);
}

void pinta_sprite() {
    int32_t *p = mem + ide;
    const int32_t file = p[loc::file];
    if (file < 0 || file >= max_fpgs) return;

    // A table of graphics by direction: the angle picks the graphic.
    const int32_t table = p[loc::angle_graphs];
    if (table >= 1) {
        if (!mem_ok(table)) return;
        const int32_t n = mem[table];
        if (n < 1 || n > 256 || !mem_range_ok(table, int64_t(n) + 1)) return;
        int32_t a = p[loc::angle] % 360000;
        if (a < 0) a += 360000;
        p[loc::angle] = a;
        p[loc::flags] &= 254;
        int32_t d = (a + 360000 / (2 * n)) * n / 360000;
        if (d >= n) d = 0;
        const int32_t code = mem[table + 1 + d];
        if (code < 0) {
            p[loc::graph] = int32_t(0u - uint32_t(code));
            p[loc::flags] |= 1;
        } else {
            p[loc::graph] = code;
        }
    }

    max_grf = file == 0 ? slot0_codes : fpg_codes;
    const int32_t graph = p[loc::graph];
    if (graph < 1 || graph >= max_grf || !g[file].grf) return;

    Region window;
    int scroll_x = 0, scroll_y = 0;
    const bool in_scroll =
        p[loc::coord_type] == 1 && scroll_view && scroll_view(&window, &scroll_x, &scroll_y);
    if (in_scroll) {
        clipx0 = window.x0, clipx1 = window.x1, clipy0 = window.y0, clipy1 = window.y1;
    } else if (p[loc::region] >= 0 && p[loc::region] < 32) {
        const Region &r = region[p[loc::region]];
        clipx0 = r.x0, clipx1 = r.x1, clipy0 = r.y0, clipy1 = r.y1;
    } else {
        clipx0 = clipy0 = 0, clipx1 = vga_an, clipy1 = vga_al;
    }

    const uint8_t *map = g[file].grf[graph];
    if (!map) return;

    int64_t x = p[loc::x], y = p[loc::y];
    if (p[loc::resolution] >= 1) x /= p[loc::resolution], y /= p[loc::resolution];
    if (in_scroll) x += window.x0 - int64_t(scroll_x), y += window.y0 - int64_t(scroll_y);

    screen_target();
    const int angle = p[loc::angle], size = p[loc::size], flags = p[loc::flags];
    if (angle != 0 && table <= 0)
        draw_map(map, sat(x), sat(y), angle, size, flags);
    else
        draw_map(map, sat(x), sat(y), 0, size, flags);
    save_region();
}

void save_region() {
    int32_t *p = mem + ide;
    if (p[loc::coord_type] != 0) return;
    const int bx0 = std::max(x0s, clipx0), by0 = std::max(y0s, clipy0);
    const int bx1 = std::min(x1s, clipx1), by1 = std::min(y1s, clipy1);
    if (bx0 > bx1 || by0 > by1) return;
    p[loc::dirty_x0] = bx0;
    p[loc::dirty_y0] = by0;
    p[loc::dirty_x1] = bx1;
    p[loc::dirty_y1] = by1;
}
