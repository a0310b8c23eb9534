// spans.cpp - the span table of areas to erase.
#include "render/spans.h"

#include <algorithm>
#include <cstring>

#include "render/video.h"

int16_t scan[scan_lines][4];

// Sets span k of line s to [x0, x1).
static inline void set_span(int16_t *s, int k, int x0, int x1) {
    s[2 * k] = int16_t(x0);
    s[2 * k + 1] = int16_t(x1 - x0);
}

// Grows span k of line s to cover [x0, x1) as well.
static inline void grow_span(int16_t *s, int k, int x0, int x1) {
    int a = s[2 * k], e = s[2 * k] + s[2 * k + 1];
    set_span(s, k, std::min(a, x0), std::max(e, x1));
}

// Merges [x0, x1) into the two spans of one line.  Spans that merely adjoin
// count as touching; a span that touches neither joins the nearer one (span 0
// on equal distances) once both are in use.
static void add_span(int16_t *s, int x0, int x1) {
    int a0 = s[0], e0 = s[0] + s[1], a1 = s[2], e1 = s[2] + s[3];
    if (s[1] == 0) {
        set_span(s, 0, x0, x1);
    } else if (s[3] == 0) {
        if (x0 <= e0 && a0 <= x1) {
            grow_span(s, 0, x0, x1);
        } else if (x0 <= a0) {
            s[2] = s[0];
            s[3] = s[1];
            set_span(s, 0, x0, x1);
        } else {
            set_span(s, 1, x0, x1);
        }
    } else if (x0 <= e0 && x1 >= a1) { // bridges both
        set_span(s, 0, std::min(a0, x0), std::max(e1, x1));
        s[2] = s[3] = 0;
    } else if (x0 <= e0 && a0 <= x1) {
        grow_span(s, 0, x0, x1);
    } else if (x0 > e0 && x0 <= e1 && x1 >= a1) {
        grow_span(s, 1, x0, x1);
    } else {
        int d0 = x0 >= e0 ? x0 - e0 : a0 - x1;
        int d1 = x0 >= e1 ? x0 - e1 : a1 - x1;
        grow_span(s, d0 <= d1 ? 0 : 1, x0, x1);
    }
}

void volcado_parcial(int x, int y, int w, int h) {
    if (x == 0 && y == 0 && w == vga_an && h == vga_al) return;
    if (h <= 0 || w <= 0 || x >= vga_an || y >= vga_al) return;
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    w = std::min(w, vga_an - x);
    h = std::min(h, std::min(vga_al, scan_lines) - y);
    if (w <= 0 || h <= 0 || x + w > scan_max_width) return;
    for (int line = y; line < y + h; line++) add_span(scan[line], x, x + w);
}

void restore(uint8_t *dst, const uint8_t *src) {
    int lines = std::min(vga_al, scan_lines);
    for (int line = 0; line < lines; line++) {
        const int16_t *s = scan[line];
        size_t row = size_t(line) * size_t(vga_an);
        for (int k = 0; k < 4; k += 2) {
            int start = s[k], len = s[k + 1];
            // A span registered before a change of resolution may not fit.
            if (len <= 0 || start < 0) continue;
            len = std::min(len, vga_an - start);
            if (len > 0) memcpy(dst + row + start, src + row + start, size_t(len));
        }
    }
}

void init_volcado() { memset(scan, 0, sizeof scan); }
