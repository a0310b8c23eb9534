// draw.cpp - the drawing slots, their built-ins and the primitive painters.
//
// Every primitive settles its clipping before its pixel loop: spans are cut
// to the clip rectangle, lines enter it at the Bresenham step where they
// first touch it, box sides and filled rows only run over the lines shown.
#include "render/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/ghost.h"
#include "render/frame.h"
#include "render/spans.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/processes.h"

Drawing drawing[max_drawings];
int color = 0;
int line_fx = 15;

namespace {

// ---------------------------------------------------------------- opacity

// Operands of a mix: the screen colour, the drawing's colour, an earlier mix.
enum : uint8_t { S, T, M1, M2, M3 };

// The mixes of one opacity, in order; the last one is the result.
struct Chain {
    int n;
    uint8_t a[4], b[4]; // mix j is G(a[j], b[j])
};
constexpr Chain chains[16] = {
    {4, {S, S, S, S}, {T, M1, M2, M3}},   // 0
    {3, {S, S, S}, {T, M1, M2}},          // 1
    {4, {S, S, S, M3}, {T, M1, M2, M2}},  // 2
    {2, {S, S}, {T, M1}},                 // 3
    {4, {S, S, M2, M3}, {T, M1, M1, M2}}, // 4
    {3, {S, S, M2}, {T, M1, M1}},         // 5
    {4, {S, S, M2, M3}, {T, M1, M1, M1}}, // 6
    {1, {S}, {T}},                        // 7
    {4, {S, T, M2, M3}, {T, M1, M1, M1}}, // 8
    {3, {S, T, M2}, {T, M1, M1}},         // 9
    {4, {S, T, M2, M3}, {T, M1, M1, M2}}, // 10
    {2, {S, T}, {T, M1}},                 // 11
    {4, {S, T, T, M3}, {T, M1, M2, M2}},  // 12
    {3, {S, T, T}, {T, M1, M2}},          // 13
    {4, {S, T, T, T}, {T, M1, M2, M3}},   // 14
    {0, {}, {}},                          // 15: the colour itself
};

// The pen: what the current colour and opacity turn each screen colour into.
uint8_t pen[256];
bool pen_solid = true;
int pen_colour = -1, pen_fx = -1;
const uint8_t *pen_ghost = nullptr;

// Rebuilds the pen when the colour, the opacity or the blend table changed.
void pen_check() {
    if (color == pen_colour && line_fx == pen_fx && ghost == pen_ghost) return;
    pen_colour = color, pen_fx = line_fx, pen_ghost = ghost;
    pen_solid = !ghost || line_fx < 0 || line_fx >= 15;
    if (pen_solid) return;
    for (int s = 0; s < 256; s++) pen[s] = blend_over(uint8_t(s), uint8_t(color), line_fx);
}

// Paints n pixels from d with the pen.
inline void pen_span(uint8_t *d, int64_t n) {
    if (pen_solid) {
        memset(d, uint8_t(color), size_t(n));
        return;
    }
    for (int64_t i = 0; i < n; i++) d[i] = pen[d[i]];
}
inline void pen_dot(uint8_t *d) { *d = pen_solid ? uint8_t(color) : pen[*d]; }

// ---------------------------------------------------------------- clipping

struct Clip {
    int x0, y0, x1, y1; // exclusive ends; empty when x0 >= x1 or y0 >= y1
};

// The clip rectangle cut to the target: where pixels may be written.
inline Clip visible() {
    if (!target_buf) return {0, 0, 0, 0};
    return {std::max(clipx0, 0), std::max(clipy0, 0), std::min(clipx1, target_an),
            std::min(clipy1, target_al)};
}
inline bool empty(const Clip &c) { return c.x0 >= c.x1 || c.y0 >= c.y1; }

// The row y from column xa to xb (either order), cut to c.
void hspan(const Clip &c, int64_t xa, int64_t xb, int64_t y) {
    if (y < c.y0 || y >= c.y1) return;
    if (xa > xb) std::swap(xa, xb);
    xa = std::max<int64_t>(xa, c.x0);
    xb = std::min<int64_t>(xb, c.x1 - 1);
    if (xa > xb) return;
    pen_span(target_buf + y * target_an + xa, xb - xa + 1);
}

// The column x from line ya to yb (either order), cut to c.
void vspan(const Clip &c, int64_t x, int64_t ya, int64_t yb) {
    if (x < c.x0 || x >= c.x1) return;
    if (ya > yb) std::swap(ya, yb);
    ya = std::max<int64_t>(ya, c.y0);
    yb = std::min<int64_t>(yb, c.y1 - 1);
    if (ya > yb) return;
    uint8_t *d = target_buf + ya * target_an + x;
    for (int64_t y = ya; y <= yb; y++, d += target_an) pen_dot(d);
}

// ---------------------------------------------------------------- lines

// Minor steps taken in the first i major steps of a line of `major` steps and
// `minor` minor steps (see bresenham()): ceil((2 minor i - major) / (2 major)).
inline int64_t minor_steps(int64_t i, int64_t minor, int64_t major) {
    using u128 = unsigned __int128;
    return int64_t((u128(2) * u128(minor) * u128(i) + u128(major) - 1) / (u128(2) * u128(major)));
}

// First i in [lo, hi] with minor_steps(i) >= k (hi + 1 when none).
int64_t first_reaching(int64_t lo, int64_t hi, int64_t k, int64_t minor, int64_t major) {
    int64_t a = lo, b = hi + 1;
    while (a < b) {
        const int64_t m = a + (b - a) / 2;
        if (minor_steps(m, minor, major) >= k)
            b = m;
        else
            a = m + 1;
    }
    return a;
}

// Steps i of [lo, hi] on which the coordinate p + step * i lies in [c0, c1).
inline void axis_range(int64_t p, int step, int64_t c0, int64_t c1, int64_t *lo, int64_t *hi) {
    if (step > 0)
        *lo = std::max<int64_t>(*lo, c0 - p), *hi = std::min<int64_t>(*hi, c1 - 1 - p);
    else
        *lo = std::max<int64_t>(*lo, p - (c1 - 1)), *hi = std::min<int64_t>(*hi, p - c0);
}

// Bresenham between two points not on one row or column, cut to c.
void bresenham(const Clip &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t adx = x1 > x0 ? x1 - x0 : x0 - x1, ady = y1 > y0 ? y1 - y0 : y0 - y1;
    const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    const bool xmajor = adx >= ady;
    const int64_t major = xmajor ? adx : ady, minor = xmajor ? ady : adx;
    const int64_t p0 = xmajor ? x0 : y0, q0 = xmajor ? y0 : x0;
    const int sp = xmajor ? sx : sy, sq = xmajor ? sy : sx;
    const int64_t P0 = xmajor ? c.x0 : c.y0, P1 = xmajor ? c.x1 : c.y1;
    const int64_t Q0 = xmajor ? c.y0 : c.x0, Q1 = xmajor ? c.y1 : c.x1;

    // Steps whose major coordinate is shown, then whose minor one is: the
    // minor coordinate moves one way only, so that is one range of steps too.
    int64_t lo = 0, hi = major;
    axis_range(p0, sp, P0, P1, &lo, &hi);
    if (lo > hi) return;
    int64_t klo = 0, khi = minor;
    axis_range(q0, sq, Q0, Q1, &klo, &khi);
    if (klo > khi) return;
    lo = first_reaching(lo, hi, klo, minor, major);
    hi = first_reaching(lo, hi, khi + 1, minor, major) - 1;
    if (lo > hi) return;

    // The decision value on entering step lo, then the plain loop.
    using i128 = __int128;
    const int64_t k = minor_steps(lo, minor, major);
    int64_t d = int64_t(i128(2) * minor * (lo + 1) - major - i128(2) * major * k);
    const int64_t stride_p = xmajor ? sp : int64_t(sp) * target_an;
    const int64_t stride_q = xmajor ? int64_t(sq) * target_an : sq;
    const int64_t p = p0 + sp * lo, q = q0 + sq * k;
    uint8_t *o = target_buf + (xmajor ? q * target_an + p : p * target_an + q);
    const int64_t up = 2 * (minor - major), flat = 2 * minor;
    const uint8_t col = uint8_t(color);
    for (int64_t n = hi - lo;; n--) {
        *o = pen_solid ? col : pen[*o];
        if (n == 0) break;
        o += stride_p;
        if (d > 0)
            o += stride_q, d += up;
        else
            d += flat;
    }
}

void line_in(const Clip &c, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (y0 == y1)
        hspan(c, x0, x1, y0);
    else if (x0 == x1)
        vspan(c, x0, y0, y1);
    else
        bresenham(c, x0, y0, x1, y1);
}

inline void dot_in(const Clip &c, int64_t x, int64_t y) {
    if (x >= c.x0 && x < c.x1 && y >= c.y0 && y < c.y1) pen_dot(target_buf + y * target_an + x);
}

// ---------------------------------------------------------------- ellipses

// One pair of rows of an ellipse: columns xl..xr on the upper row v and on its
// mirror w.
struct EllipseRow {
    int64_t xl, xr, v, w;
};
constexpr int max_ellipse_lines = 1024;
constexpr int max_ellipse_rows = max_ellipse_lines / 2 + 4;

// The rows of the ellipse inscribed in (x0, y0)-(x1, y1) into rows (room for
// max_ellipse_rows), top row first; their number, 0 for boxes of more than
// 1024 lines.
int ellipse_rows(int64_t x0, int64_t y0, int64_t x1, int64_t y1, EllipseRow *rows) {
    const int64_t lines = y1 - y0 + 1;
    if (lines > max_ellipse_lines || lines < 1 || x1 < x0) return 0;
    const double rx = double(x1 - x0) * 0.5, cx = double(x0) + rx + 0.5;
    const double yc = (double(y0) + double(y1) + 1) * 0.5, ry = yc - double(y0);
    int n = 0;
    for (double yy = double(y0) + 0.5;; yy += 1) {
        const double t = std::cos(std::asin(std::clamp(1 - (yy - double(y0)) / ry, -1.0, 1.0)));
        // Floor, not truncation: the shape is the same wherever the box lies.
        const int64_t xr = std::clamp(int64_t(std::floor(t * rx + cx)), x0, x1);
        const int64_t v = int64_t(std::floor(yy));
        if (n == 0 || rows[n - 1].v != v) rows[n++] = {x0 + x1 - xr, xr, v, y0 + y1 - v};
        if (!(yy < yc)) break;
    }
    if (n >= 2 && rows[n - 1].w == rows[n - 2].v) n--;
    if (lines > 2 && x1 - x0 > 1) {
        if (n >= 2 && rows[0].xl == rows[1].xl && rows[0].xl + 1 < rows[0].xr)
            rows[0].xl = rows[0].xl + 1, rows[0].xr = rows[1].xr - 1;
    } else if (lines == 2) {
        for (int i = 0; i < std::min(n, 2); i++) rows[i].xl = x0, rows[i].xr = x1;
    }
    return n;
}

void ellipse_filled_in(const Clip &c, const EllipseRow *rows, int n) {
    for (int i = n - 1; i >= 0; i--) {
        const EllipseRow &r = rows[i];
        hspan(c, r.xl, r.xr, r.v);
        if (r.w != r.v) hspan(c, r.xl, r.xr, r.w);
    }
}

void ellipse_outline_in(const Clip &c, const EllipseRow *rows, int n) {
    for (int i = n - 1; i >= 1; i--) {
        const EllipseRow &r = rows[i], &p = rows[i - 1];
        // Where the row reaches beyond the one above, the part outside it, on
        // both sides alike; else its two end pixels.
        if (r.xr > p.xr + 1) {
            hspan(c, r.xl, p.xl - 1, r.v);
            hspan(c, p.xr + 1, r.xr, r.v);
            if (r.w != r.v) {
                hspan(c, r.xl, p.xl - 1, r.w);
                hspan(c, p.xr + 1, r.xr, r.w);
            }
        } else {
            dot_in(c, r.xl, r.v);
            if (r.xr != r.xl) dot_in(c, r.xr, r.v);
            if (r.w != r.v) {
                dot_in(c, r.xl, r.w);
                if (r.xr != r.xl) dot_in(c, r.xr, r.w);
            }
        }
    }
    if (n > 0) {
        hspan(c, rows[0].xl, rows[0].xr, rows[0].v);
        if (rows[0].w != rows[0].v) hspan(c, rows[0].xl, rows[0].xr, rows[0].w);
    }
}

// The rows of a drawing's ellipse, kept while its box stays the same (the
// rows cost more to find than to paint).
struct RowCache {
    int64_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int n = 0;
    std::vector<EllipseRow> rows;
};
RowCache row_cache[max_drawings];

const EllipseRow *cached_rows(int slot, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int *n) {
    RowCache &k = row_cache[slot];
    if (k.rows.empty() || k.x0 != x0 || k.y0 != y0 || k.x1 != x1 || k.y1 != y1) {
        k.rows.resize(max_ellipse_rows);
        k.n = ellipse_rows(x0, y0, x1, y1, k.rows.data());
        k.x0 = x0, k.y0 = y0, k.x1 = x1, k.y1 = y1;
    }
    *n = k.n;
    return k.rows.data();
}

// ---------------------------------------------------------------- one drawing

// The boxes the drawings covered in this frame, for the next erase.
Clip covered[max_drawings];
int covered_count = 0;

void paint_drawing(int slot) {
    const Drawing &d = drawing[slot];
    if (d.region < 0 || d.region >= 32) return;
    const Region &r = region[d.region];
    clipx0 = r.x0, clipx1 = r.x1, clipy0 = r.y0, clipy1 = r.y1;
    const Clip c = visible(); // a region beyond the screen is cut to it
    const int64_t xmin = std::min(d.x0, d.x1), xmax = std::max(d.x0, d.x1);
    const int64_t ymin = std::min(d.y0, d.y1), ymax = std::max(d.y0, d.y1);
    if (empty(c) || xmax < c.x0 || xmin >= c.x1 || ymax < c.y0 || ymin >= c.y1) return;
    covered[covered_count++] = {
        int(std::max<int64_t>(xmin, c.x0)), int(std::max<int64_t>(ymin, c.y0)),
        int(std::min<int64_t>(xmax + 1, c.x1)), int(std::min<int64_t>(ymax + 1, c.y1))};
    color = d.colour;
    line_fx = d.opacity;
    pen_check();
    switch (d.shape) {
    case shape_line:
        line_in(c, d.x0, d.y0, d.x1, d.y1);
        break;
    case shape_box: {
        line_in(c, xmin, ymin, xmax, ymin);
        line_in(c, xmin, ymax, xmax, ymax);
        const int64_t top = std::max<int64_t>(ymin + 1, c.y0);
        const int64_t bottom = std::min<int64_t>(ymax - 1, c.y1 - 1);
        for (int64_t y = top; y <= bottom; y++) {
            dot_in(c, xmin, y);
            dot_in(c, xmax, y);
        }
        break;
    }
    case shape_filled_box: {
        const int64_t top = std::max<int64_t>(ymin, c.y0),
                      bottom = std::min<int64_t>(ymax, c.y1 - 1);
        for (int64_t y = top; y <= bottom; y++) hspan(c, xmin, xmax, y);
        break;
    }
    case shape_ellipse:
    case shape_filled_ellipse: {
        int n;
        const EllipseRow *rows = cached_rows(slot, xmin, ymin, xmax, ymax, &n);
        if (d.shape == shape_ellipse)
            ellipse_outline_in(c, rows, n);
        else
            ellipse_filled_in(c, rows, n);
        break;
    }
    }
}

// The slot of identifier id, or -1 unless id names a slot in use.
int slot_of(int32_t id) {
    if (id < 1 || id > 2 * max_drawings - 1 || (id & 1) == 0) return -1;
    const int slot = (id - 1) / 2;
    return drawing[slot].shape != shape_free ? slot : -1;
}

} // namespace

// ---------------------------------------------------------------- public painters

uint8_t blend_over(uint8_t s, uint8_t t, int k) {
    if (!ghost || k < 0 || k >= 15) return t;
    ghost_ready();
    const Chain &ch = chains[k];
    uint8_t v[6] = {s, t}; // s, t, m1, m2, m3 and the result
    for (int j = 0; j < ch.n; j++) v[2 + j] = ghost[v[ch.a[j]] * 256 + v[ch.b[j]]];
    const uint8_t f = v[1 + ch.n];
    if (f != s) return f;
    for (int j = ch.n - 2; j >= 0; j--) // the mixes before the result, latest first
        if (v[2 + j] != s) return v[2 + j];
    return t;
}

void line(int x0, int y0, int x1, int y1) {
    const Clip c = visible();
    if (empty(c)) return;
    pen_check();
    line_in(c, x0, y0, x1, y1);
}

void line_pixel(int x, int y) {
    const Clip c = visible();
    if (empty(c)) return;
    pen_check();
    dot_in(c, x, y);
}

void ellipse_outline(int x0, int y0, int x1, int y1) {
    const Clip c = visible();
    if (empty(c)) return;
    pen_check();
    EllipseRow rows[max_ellipse_rows];
    const int n =
        ellipse_rows(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), rows);
    ellipse_outline_in(c, rows, n);
}

void ellipse_filled(int x0, int y0, int x1, int y1) {
    const Clip c = visible();
    if (empty(c)) return;
    pen_check();
    EllipseRow rows[max_ellipse_rows];
    const int n =
        ellipse_rows(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), rows);
    ellipse_filled_in(c, rows, n);
}

// ---------------------------------------------------------------- the drawing layer

void init_drawings() {
    memset(drawing, 0, sizeof drawing);
    covered_count = 0;
    drawings_in_use = any_drawing;
    paint_drawings = pinta_drawings;
    register_drawings = register_drawn_areas;
}

void register_drawn_areas() {
    for (int i = 0; i < covered_count; i++) {
        const Clip &c = covered[i];
        const int w = c.x1 - c.x0, h = c.y1 - c.y0;
        // The span table passes over the whole screen as one rectangle.
        if (c.x0 == 0 && c.y0 == 0 && w == vga_an && h == vga_al && h > 1) {
            volcado_parcial(0, 0, w, 1);
            volcado_parcial(0, 1, w, h - 1);
        } else {
            volcado_parcial(c.x0, c.y0, w, h);
        }
    }
    covered_count = 0;
}

bool any_drawing() {
    for (const Drawing &d : drawing)
        if (d.shape != shape_free) return true;
    return false;
}

void pinta_drawings() {
    screen_target();
    pen_ghost = nullptr; // the blend table may have been rebuilt in place
    pen_colour = -1;
    covered_count = 0;
    for (int slot = 0; slot < max_drawings; slot++)
        if (drawing[slot].shape != shape_free) paint_drawing(slot);
}

// ---------------------------------------------------------------- built-ins

// draw(shape, colour, opacity, region, x0, y0, x1, y1): the drawing's
// identifier, or 0 after an error.
void bi_draw() {
    sp -= 7;
    const int32_t *a = pila + sp;
    int slot = 0;
    while (slot < max_drawings && drawing[slot].shape != shape_free) slot++;
    const Drawing values = {a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]};
    pila[sp] = 0;
    if (slot == max_drawings) return e(err_too_many_drawings);
    Drawing &d = drawing[slot];
    d = values;
    ErrorNumber error = ErrorNumber(0);
    if (d.shape < shape_line || d.shape > shape_filled_ellipse)
        error = err_draw_type;
    else if (uint32_t(d.colour) > 255)
        error = err_colour_number;
    else if (uint32_t(d.opacity) > 15)
        error = err_draw_opacity;
    else if (uint32_t(d.region) > 31)
        error = err_region_number;
    if (error) {
        d.shape = shape_free;
        return e(error);
    }
    pila[sp] = 2 * slot + 1;
}

// move_draw(id, colour, opacity, x0, y0, x1, y1): 0.  Shape and region stay.
void bi_move_draw() {
    sp -= 6;
    const int32_t *a = pila + sp;
    const int slot = slot_of(a[0]);
    pila[sp] = 0;
    if (slot < 0) return e(err_draw_id);
    Drawing &d = drawing[slot];
    d.colour = a[1], d.opacity = a[2];
    d.x0 = a[3], d.y0 = a[4], d.x1 = a[5], d.y1 = a[6];
    if (uint32_t(d.colour) > 255) {
        d.shape = shape_free;
        return e(err_colour_number);
    }
    if (uint32_t(d.opacity) > 15) {
        d.shape = shape_free;
        return e(err_draw_opacity);
    }
}

// delete_draw(id): frees the drawing, or every drawing for -1; the result is
// the argument, 0 after an error.
void bi_delete_draw() {
    const int32_t which = pila[sp];
    if (which == -1) {
        for (Drawing &d : drawing) d.shape = shape_free;
        return;
    }
    const int slot = slot_of(which);
    if (slot < 0) {
        pila[sp] = 0;
        return e(err_draw_id);
    }
    drawing[slot].shape = shape_free;
}
