// scroll.cpp - scroll planes: start and stop, the layers' tori, the view
// update, the two painters and the processes inside a scroll.
#include "planes/scroll.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "graphics/maps.h"
#include "planes/plane_processes.h"
#include "render/frame.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm/state_stream.h"

IScroll iscroll[10];
int snum = 0;

namespace {

// The largest torus a scroll accepts: about the largest screen.
constexpr int64_t max_window_bytes = int64_t(max_screen_width + 2 * scroll_pad) * max_screen_height;

int32_t *record(int n) { return scroll + scroll_word::size * n; }

inline int32_t sat32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// v modulo m into 0..m-1 (m > 0).
inline int64_t wrap(int64_t v, int64_t m) {
    v %= m;
    return v < 0 ? v + m : v;
}

// The layer's map pixels, or nullptr when the map under its code is gone,
// has another size or has no pixels.
const uint8_t *layer_pixels(const ScrollLayer &l) {
    if (l.mw <= 0 || l.mh <= 0) return nullptr;
    const uint8_t *m = map_or_null(l.file, l.graph);
    if (!m || map_width(m) != l.mw || map_height(m) != l.mh) return nullptr;
    return map_pixels(m);
}

// A position on one axis, clamped where the map does not repeat.
inline int32_t clamp_axis(int64_t v, bool wraps, int64_t map_size, int window) {
    if (!wraps) v = std::clamp<int64_t>(v, 0, std::max<int64_t>(map_size - window, 0));
    return sat32(v);
}

// Copies n pixels of a map row (mw wide, repeating) from column mx to a
// buffer row (an wide, going round) from column bx; 0 <= mx < mw, 0 <= bx < an.
void copy_span(uint8_t *dst, int an, int bx, const uint8_t *row, int64_t mw, int64_t mx, int n) {
    while (n > 0) {
        const int k = int(std::min<int64_t>({int64_t(n), int64_t(an - bx), mw - mx}));
        memcpy(dst + bx, row + mx, size_t(k));
        n -= k;
        bx += k;
        if (bx == an) bx = 0;
        mx += k;
        if (mx == mw) mx = 0;
    }
}

// Copies n pixels of a buffer row (an wide, going round) from column bx.
inline void read_ring(uint8_t *dst, const uint8_t *row, int an, int bx, int n) {
    const int k = std::min(n, an - bx);
    memcpy(dst, row + bx, size_t(k));
    if (n > k) memcpy(dst + k, row, size_t(n - k));
}

// n pixels of front over back: the front pixel unless it is 0.
inline void compose(uint8_t *d, const uint8_t *f, const uint8_t *b, int n) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 16; n -= 16, d += 16, f += 16, b += 16) {
        const __m128i fv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(f));
        const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b));
        const __m128i hole = _mm_cmpeq_epi8(fv, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_or_si128(_mm_and_si128(hole, bv), fv));
    }
#endif
    for (int i = 0; i < n; i++) d[i] = f[i] ? f[i] : b[i];
}

bool is_front(int n, const ScrollLayer &l) { return &l == &iscroll[n].front; }

// The layer's position into its two words of the record.
void write_layer_words(int n, const ScrollLayer &l) {
    int32_t *w = record(n);
    const int at = is_front(n, l) ? scroll_word::front_x : scroll_word::back_x;
    w[at] = l.x;
    w[at + 1] = l.y;
}

void write_all_words(int n) {
    write_layer_words(n, iscroll[n].front);
    write_layer_words(n, iscroll[n].back);
}

// Fills the torus from the map: the window's columns and `scroll_pad` more
// on either side, every window row.
void fill_layer(ScrollLayer &l, int al, const uint8_t *pix) {
    l.lo = int64_t(l.x) - scroll_pad;
    l.hi = l.lo + l.tw;
    l.ox = int(wrap(l.x, l.tw));
    l.oy = 0;
    const int bx = int(wrap(l.lo, l.tw));
    const int64_t mx = wrap(l.lo, l.mw);
    for (int64_t r = 0, mr = wrap(l.y, l.mh); r < al; r++, mr = mr + 1 == l.mh ? 0 : mr + 1)
        copy_span(l.buf + size_t(r) * l.tw, l.tw, bx, pix + mr * l.mw, l.mw, mx, l.tw);
}

// Brings k map columns from map column mx into the torus, every window row.
// Rows are walked with running indices; a stretch that wraps neither in the
// map nor in the torus is copied by a plain loop.
void fetch_columns(const ScrollLayer &l, int al, const uint8_t *pix, int64_t mx, int k) {
    const int64_t c = wrap(mx, l.mw);
    const int bx = int(wrap(mx, l.tw));
    const bool plain = c + k <= l.mw && bx + k <= l.tw;
    int64_t mr = wrap(l.y, l.mh);
    int br = l.oy;
    for (int r = 0; r < al; r++) {
        uint8_t *row = l.buf + size_t(br) * l.tw;
        const uint8_t *src = pix + mr * l.mw;
        if (plain) {
            src += c;
            for (int j = 0; j < k; j++) row[bx + j] = src[j];
        } else {
            copy_span(row, l.tw, bx, src, l.mw, c, k);
        }
        if (++br == al) br = 0;
        if (++mr == l.mh) mr = 0;
    }
}

// Brings k map rows from map row my into torus rows from by, every column held.
void fetch_rows(const ScrollLayer &l, int al, const uint8_t *pix, int64_t my, int by, int k) {
    const int64_t c = wrap(l.lo, l.mw);
    const int bx = int(wrap(l.lo, l.tw)), n = int(l.hi - l.lo);
    int64_t mr = wrap(my, l.mh);
    int br = by;
    for (int j = 0; j < k; j++) {
        copy_span(l.buf + size_t(br) * l.tw, l.tw, bx, pix + mr * l.mw, l.mw, c, n);
        if (++br == al) br = 0;
        if (++mr == l.mh) mr = 0;
    }
}

// The window's visible part on the screen, in window coordinates.
struct Visible {
    int c0, c1, r0, r1;
};
Visible visible_part(const IScroll &s) {
    Visible v;
    v.c0 = int(std::max<int64_t>(0, -int64_t(s.x)));
    v.c1 = int(std::min<int64_t>(s.an, int64_t(vga_an) - s.x));
    v.r0 = int(std::max<int64_t>(0, -int64_t(s.y)));
    v.r1 = int(std::min<int64_t>(s.al, int64_t(vga_al) - s.y));
    return v;
}

// The processes of scroll n, farthest first (ties: lower block first).
void paint_scroll_processes(int n) {
    static std::vector<int32_t> order;
    order.clear();
    for (int32_t i = id_start; i <= id_end; i += iloc_len) {
        int32_t *p = mem + i;
        p[loc::drawn_flag] = 0;
        const int32_t st = p[loc::state];
        if ((st == state_alive || st == state_frozen) && p[loc::coord_type] == 1 &&
            plane_mask_admits(p[loc::plane_mask], n))
            order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](int32_t a, int32_t b) { return mem[a + loc::z] > mem[b + loc::z]; });
    const int32_t saved_ide = ide;
    for (int32_t i : order) {
        ide = i;
        pinta_sprite();
        mem[i + loc::drawn_flag] = 1;
    }
    ide = saved_ide;
}

// Where the follow rule wants the view to move on one axis: u is the
// process's window coordinate, (lo, hi) the region's ends.
inline int64_t keep_move(int64_t u, int64_t lo, int64_t hi) {
    return u < lo ? u - lo : u >= hi ? u - hi + 1 : 0;
}
inline int64_t limit_move(int64_t u, int64_t lo, int64_t hi, int64_t d, int32_t max_step) {
    if (u < lo) return u - lo;
    if (u >= hi) return u - hi + 1;
    return max_step > 0 ? std::clamp<int64_t>(d, -max_step, max_step) : d;
}

// The hooks frame composition and sprite drawing call.
bool hook_active(int n) { return iscroll[n].mode != 0; }
void hook_paint(int n) {
    snum = n;
    if (iscroll[n].mode == 1)
        scroll_simple();
    else
        scroll_parallax();
}
bool hook_view(Region *window, int *pos_x, int *pos_y) {
    if (snum < 0 || snum > 9 || !iscroll[snum].mode) return false;
    *window = scroll_window(snum);
    *pos_x = iscroll[snum].front.x;
    *pos_y = iscroll[snum].front.y;
    return true;
}

// Sets up layer l of scroll n over map m, code (file, graph).
void start_layer(ScrollLayer &l, const IScroll &s, const uint8_t *m, int32_t file, int32_t graph,
                 bool wrap_x, bool wrap_y) {
    l.file = file, l.graph = graph;
    l.mw = map_width(m), l.mh = map_height(m);
    l.wrap_x = wrap_x || l.mw < s.an;
    l.wrap_y = wrap_y || l.mh < s.al;
    l.x = l.y = 0;
    if (map_num_points(m) >= 1) l.x = map_point_x(m, 0), l.y = map_point_y(m, 0);
}

} // namespace

// ---------------------------------------------------------------- layers

void scroll_place_layer(int n, ScrollLayer &l, int64_t x, int64_t y) {
    IScroll &s = iscroll[n];
    l.x = clamp_axis(x, l.wrap_x, l.mw, s.an);
    l.y = clamp_axis(y, l.wrap_y, l.mh, s.al);
    const uint8_t *pix = s.blank ? nullptr : layer_pixels(l);
    if (pix)
        fill_layer(l, s.al, pix);
    else
        s.blank = true;
    write_layer_words(n, l);
}

void scroll_move_layer(int n, ScrollLayer &l, int64_t dx, int64_t dy) {
    IScroll &s = iscroll[n];
    const int32_t nx = clamp_axis(int64_t(l.x) + dx, l.wrap_x, l.mw, s.an);
    const int32_t ny = clamp_axis(int64_t(l.y) + dy, l.wrap_y, l.mh, s.al);
    const int64_t ax = int64_t(nx) - l.x, ay = int64_t(ny) - l.y;
    if (ax > s.an / 2 || -ax > s.an / 2 || ay > s.al / 2 || -ay > s.al / 2)
        return scroll_place_layer(n, l, nx, ny);
    const uint8_t *pix = s.blank || (ax == 0 && ay == 0) ? nullptr : layer_pixels(l);
    if (!pix) {
        if (ax != 0 || ay != 0) s.blank = true;
        l.x = nx, l.y = ny;
        return write_layer_words(n, l);
    }
    // Columns first: the torus holds map columns lo .. hi - 1; when the window
    // leaves them, the missing ones and scroll_pad more are fetched, over the
    // ones farthest behind.
    if (int64_t(nx) + s.an > l.hi) {
        const int64_t hi = int64_t(nx) + s.an + scroll_pad;
        fetch_columns(l, s.al, pix, l.hi, int(hi - l.hi));
        l.hi = hi;
        l.lo = std::max(l.lo, hi - l.tw);
    } else if (nx < l.lo) {
        const int64_t lo = int64_t(nx) - scroll_pad;
        fetch_columns(l, s.al, pix, lo, int(l.lo - lo));
        l.lo = lo;
        l.hi = std::min(l.hi, lo + l.tw);
    }
    l.x = nx;
    l.ox = int(wrap(nx, l.tw));
    // Then rows: the ones that come into view go where the ones leaving were.
    if (ay > 0) {
        fetch_rows(l, s.al, pix, int64_t(l.y) + s.al, l.oy, int(ay));
        l.oy = int((l.oy + ay) % s.al);
    } else if (ay < 0) {
        l.oy = int(wrap(l.oy + ay, s.al));
        fetch_rows(l, s.al, pix, ny, l.oy, int(-ay));
    }
    l.y = ny;
    write_layer_words(n, l);
}

void scroll_release(int n) {
    IScroll &s = iscroll[n];
    free(s.front.buf);
    free(s.back.buf);
    s = IScroll{};
    if (scroll) {
        int32_t *w = record(n);
        w[scroll_word::front_x] = w[scroll_word::front_y] = 0;
        w[scroll_word::back_x] = w[scroll_word::back_y] = 0;
    }
}

// ---------------------------------------------------------------- view update

void scroll_view_update(int n) {
    IScroll &s = iscroll[n];
    if (!s.mode) return;
    // A map that went away is never read again.
    if (!s.blank && (!layer_pixels(s.front) || (s.mode == 2 && !layer_pixels(s.back))))
        s.blank = true;
    int32_t *w = record(n);
    if (w[scroll_word::follow] == 0) {
        // The program positions the view through the words.
        if (w[scroll_word::front_x] != s.front.x || w[scroll_word::front_y] != s.front.y)
            scroll_move_layer(n, s.front, int64_t(w[scroll_word::front_x]) - s.front.x,
                              int64_t(w[scroll_word::front_y]) - s.front.y);
        if (s.mode == 2 &&
            (w[scroll_word::back_x] != s.back.x || w[scroll_word::back_y] != s.back.y))
            scroll_move_layer(n, s.back, int64_t(w[scroll_word::back_x]) - s.back.x,
                              int64_t(w[scroll_word::back_y]) - s.back.y);
        write_all_words(n);
        return;
    }

    const int32_t id_followed = w[scroll_word::follow];
    if (!live_process(id_followed)) return;
    const int32_t *p = mem + id_followed;
    int64_t x = p[loc::x], y = p[loc::y];
    if (p[loc::resolution] != 0) x /= p[loc::resolution], y /= p[loc::resolution];
    const int64_t u = x + s.x - s.front.x, v = y + s.y - s.front.y;

    int64_t dx, dy;
    const int32_t keep = w[scroll_word::keep_region];
    if (keep >= 0 && keep < 32) {
        const Region &r = region[keep];
        dx = keep_move(u, r.x0, r.x1);
        dy = keep_move(v, r.y0, r.y1);
    } else {
        dx = x - s.an / 2 - s.front.x;
        dy = y - s.al / 2 - s.front.y;
    }
    const int32_t limit = w[scroll_word::limit_region];
    if (limit >= 0 && limit < 32) {
        const Region &r = region[limit];
        dx = limit_move(u, r.x0, r.x1, dx, w[scroll_word::max_step]);
        dy = limit_move(v, r.y0, r.y1, dy, w[scroll_word::max_step]);
    }

    const int64_t fx = s.front.x, fy = s.front.y;
    scroll_move_layer(n, s.front, dx, dy);
    const int32_t ratio = w[scroll_word::back_ratio];
    if (s.mode == 2 && ratio != 0)
        scroll_move_layer(n, s.back, (s.front.x - fx) * 100 / ratio,
                          (s.front.y - fy) * 100 / ratio);
}

// ---------------------------------------------------------------- painters

void scroll_simple() {
    if (snum < 0 || snum > 9 || !iscroll[snum].mode) return;
    IScroll &s = iscroll[snum];
    scroll_view_update(snum);
    const Visible v = visible_part(s);
    if (copia && v.c0 < v.c1) {
        const int n = v.c1 - v.c0, tw = s.front.tw, bx = (s.front.ox + v.c0) % tw;
        for (int r = v.r0; r < v.r1; r++) {
            uint8_t *d = copia + (int64_t(s.y) + r) * vga_an + s.x + v.c0;
            if (s.blank)
                memset(d, 0, size_t(n));
            else
                read_ring(d, s.front.buf + size_t((s.front.oy + r) % s.al) * tw, tw, bx, n);
        }
    }
    paint_scroll_processes(snum);
}

void scroll_parallax() {
    if (snum < 0 || snum > 9 || !iscroll[snum].mode) return;
    IScroll &s = iscroll[snum];
    scroll_view_update(snum);
    const Visible v = visible_part(s);
    if (copia && v.c0 < v.c1) {
        const int tw = s.front.tw; // the back's torus is as wide
        for (int r = v.r0; r < v.r1; r++) {
            uint8_t *d = copia + (int64_t(s.y) + r) * vga_an + s.x + v.c0;
            int n = v.c1 - v.c0;
            if (s.blank) {
                memset(d, 0, size_t(n));
                continue;
            }
            const uint8_t *fr = s.front.buf + size_t((s.front.oy + r) % s.al) * tw;
            const uint8_t *br = s.back.buf + size_t((s.back.oy + r) % s.al) * tw;
            int fx = (s.front.ox + v.c0) % tw, bx = (s.back.ox + v.c0) % tw;
            while (n > 0) { // up to three stretches where neither torus row wraps
                const int k = std::min({n, tw - fx, tw - bx});
                compose(d, fr + fx, br + bx, k);
                d += k, n -= k;
                fx += k, bx += k;
                if (fx == tw) fx = 0;
                if (bx == tw) bx = 0;
            }
        }
    }
    paint_scroll_processes(snum);
}

// ---------------------------------------------------------------- placement

bool scroll_active(int n) { return n >= 0 && n < 10 && iscroll[n].mode != 0; }

bool scroll_admits(int n, int32_t plane_mask) {
    return scroll_active(n) && plane_mask_admits(plane_mask, n);
}

int scroll_first_for(int32_t plane_mask) {
    for (int n = 0; n < 10; n++)
        if (scroll_admits(n, plane_mask)) return n;
    return -1;
}

void scroll_offset(int n, int64_t *dx, int64_t *dy) {
    const IScroll &s = iscroll[n];
    *dx = int64_t(s.x) - s.front.x;
    *dy = int64_t(s.y) - s.front.y;
}

Region scroll_window(int n) {
    const IScroll &s = iscroll[n];
    return {s.x, s.x + s.an, s.y, s.y + s.al};
}

// ---------------------------------------------------------------- start-up

void init_scroll() {
    for (int n = 0; n < 10; n++) {
        scroll_release(n);
        int32_t *w = record(n);
        w[scroll_word::z] = 512;
        w[scroll_word::follow] = 0;
        w[scroll_word::back_ratio] = 200;
        w[scroll_word::max_step] = 0;
        w[scroll_word::keep_region] = w[scroll_word::limit_region] = -1;
    }
    snum = 0;
    scroll_layer = {hook_active, hook_paint, scroll_window};
    scroll_view = hook_view;
    scroll_shows = [](int32_t mask) { return scroll_first_for(mask) >= 0; };
}

// ---------------------------------------------------------------- built-ins

// start_scroll(n, file, front graph, back graph, region, wrap flags): 0.
void bi_start_scroll() {
    const int32_t n = pila[sp - 5], file = pila[sp - 4], graph1 = pila[sp - 3],
                  graph2 = pila[sp - 2], reg = pila[sp - 1], wrap_flags = pila[sp];
    sp -= 5;
    pila[sp] = 0;
    if (n < 0 || n > 9) return e(err_scroll_number);
    if (iscroll[n].mode) {
        scroll_release(n);
        purge_plane_processes();
    }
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
    if (!m1 && !m2) return e(err_scroll_no_graphs);

    IScroll &s = iscroll[n];
    const int64_t tw = an + 2 * scroll_pad;
    if (tw * al > max_window_bytes) return e(err_no_memory);
    s.x = r.x0, s.y = r.y0, s.an = int(an), s.al = int(al);
    const bool two = m1 && m2;
    start_layer(s.front, s, m1 ? m1 : m2, file, m1 ? graph1 : graph2, wrap_flags & 1,
                wrap_flags & 2);
    if (two) start_layer(s.back, s, m2, file, graph2, wrap_flags & 4, wrap_flags & 8);
    s.front.tw = s.back.tw = int(tw);
    s.front.buf = static_cast<uint8_t *>(malloc(size_t(tw * al)));
    if (two) s.back.buf = static_cast<uint8_t *>(malloc(size_t(tw * al)));
    if (!s.front.buf || (two && !s.back.buf)) {
        scroll_release(n);
        return e(err_no_memory);
    }
    s.mode = two ? 2 : 1;
    scroll_place_layer(n, s.front, s.front.x, s.front.y);
    if (two) scroll_place_layer(n, s.back, s.back.x, s.back.y);
    write_all_words(n);
}

// stop_scroll(n): n.
void bi_stop_scroll() {
    const int32_t n = pila[sp];
    if (n < 0 || n > 9) return e(err_scroll_number);
    scroll_release(n);
    purge_plane_processes();
}

// move_scroll(n): n.
void bi_move_scroll() {
    const int32_t n = pila[sp];
    if (n < 0 || n > 9) return e(err_scroll_number);
    scroll_view_update(n);
}

// refresh_scroll(n): n; nothing for a number out of range or an inactive scroll.
void bi_refresh_scroll() {
    const int32_t n = pila[sp];
    if (n < 0 || n > 9 || !iscroll[n].mode) return;
    IScroll &s = iscroll[n];
    scroll_place_layer(n, s.front, s.front.x, s.front.y);
    if (s.mode == 2) scroll_place_layer(n, s.back, s.back.x, s.back.y);
    write_all_words(n);
}

// ---------------------------------------------------------------- save states

void scroll_state_out(StateOut &out) {
    out.pod(int32_t(snum));
    for (const IScroll &s : iscroll) {
        IScroll plain = s;
        plain.front.buf = plain.back.buf = nullptr;
        out.pod(plain);
        const size_t bytes = size_t(s.front.tw) * size_t(s.al);
        if (s.front.buf) out.raw(s.front.buf, bytes);
        if (s.back.buf) out.raw(s.back.buf, bytes);
    }
}

// True when layer l of s may be painted: its window over its buffer.
static bool layer_sound(const IScroll &s, const ScrollLayer &l) {
    return l.tw == s.an + 2 * scroll_pad && l.ox >= 0 && l.ox < l.tw && l.oy >= 0 && l.oy < s.al &&
           l.hi >= l.lo && l.hi - l.lo <= l.tw;
}

void scroll_state_in(StateIn &in, int screen_width, int screen_height) {
    int32_t n = 0;
    in.pod(n);
    in.check(n >= 0 && n < 10);
    static IScroll read[10];
    static std::vector<uint8_t> bufs[10][2];
    for (int k = 0; k < 10 && in.ok; k++) {
        IScroll &s = read[k];
        in.pod(s);
        const size_t front = offsetof(IScroll, front), back = offsetof(IScroll, back);
        in.bools(s, {offsetof(IScroll, blank), front + offsetof(ScrollLayer, wrap_x),
                     front + offsetof(ScrollLayer, wrap_y), back + offsetof(ScrollLayer, wrap_x),
                     back + offsetof(ScrollLayer, wrap_y)});
        bufs[k][0].clear();
        bufs[k][1].clear();
        if (!in.check(s.mode >= 0 && s.mode <= 2)) break;
        if (!s.mode) continue;
        in.check(s.x >= 0 && s.y >= 0 && s.an > 0 && s.al > 0 && s.x + s.an <= screen_width &&
                 s.y + s.al <= screen_height && layer_sound(s, s.front) &&
                 (s.mode == 1 || layer_sound(s, s.back)) &&
                 int64_t(s.front.tw) * s.al <= max_window_bytes);
        const size_t bytes = in.ok ? size_t(s.front.tw) * size_t(s.al) : 0;
        for (int l = 0; l < s.mode && in.check(bytes <= size_t(in.end - in.at)); l++) {
            bufs[k][l].assign(in.at, in.at + bytes);
            in.at += bytes;
        }
    }
    if (!in.apply || !in.ok) return;
    for (int k = 0; k < 10; k++) {
        // The scroll records in mem came back with mem: only the buffers go.
        IScroll &s = iscroll[k];
        free(s.front.buf);
        free(s.back.buf);
        s = read[k];
        s.front.buf = s.back.buf = nullptr;
        if (!s.mode) continue;
        ScrollLayer *layers[2] = {&s.front, &s.back};
        for (int l = 0; l < s.mode; l++) {
            layers[l]->buf = static_cast<uint8_t *>(malloc(bufs[k][l].size()));
            if (!layers[l]->buf) exer(err_out_of_memory);
            memcpy(layers[l]->buf, bufs[k][l].data(), bufs[k][l].size());
            bufs[k][l].clear();
        }
    }
    snum = n;
}
