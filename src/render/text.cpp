// text.cpp - text slots, the text built-ins, the text painter and write_in_map.
#include "render/text.h"

#include <cstdio>
#include <cstring>

#include "graphics/maps.h"
#include "render/font.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/string_ops.h"

static constexpr std::array<Texto, max_texts> free_texts() {
    std::array<Texto, max_texts> t{};
    for (Texto &s : t) s.font = -1;
    return t;
}

std::array<Texto, max_texts> texto = free_texts();

void init_texts() { texto = free_texts(); }

bool any_text() {
    for (const Texto &t : texto)
        if (t.font >= 0) return true;
    return false;
}

// ---------------------------------------------------------------- layout

// v cut to the int32 range (only absurd texts reach past it).
static int32_t sat32(int64_t v) {
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

// Sum of the advances of n characters of s in font f.
static int64_t string_width(int f, const uint8_t *s, size_t n) {
    int64_t w = 0;
    for (size_t i = 0; i < n; i++) w += glyph_advance(f, s[i]);
    return w;
}

// Top-left corner of a w x h box whose point `align` is at (x, y); codes above
// 8 leave (x, y) as it is.  Halves round down.
static void align_box(int32_t align, int64_t x, int64_t y, int64_t w, int64_t h, int64_t *left,
                      int64_t *top) {
    *left = x;
    *top = y;
    if (align < 0 || align > 8) return;
    if (align % 3 == 1) *left -= w >> 1;
    if (align % 3 == 2) *left -= w;
    if (align / 3 == 1) *top -= h >> 1;
    if (align / 3 == 2) *top -= h;
}

// ---------------------------------------------------------------- drawing

// Draws a w x h glyph with its top-left corner at (x, y) into buf (an x al),
// clipped to the buffer; colour 0 is transparent.
static void texc(const uint8_t *px, int32_t w, int32_t h, int64_t x, int64_t y, uint8_t *buf,
                 int an, int al) {
    int64_t x0 = x < 0 ? 0 : x, x1 = x + w > an ? an : x + w;
    int64_t y0 = y < 0 ? 0 : y, y1 = y + h > al ? al : y + h;
    if (x0 >= x1 || y0 >= y1) return;
    for (int64_t row = y0; row < y1; row++) {
        const uint8_t *s = px + (row - y) * w + (x0 - x);
        uint8_t *d = buf + row * an + x0;
        for (int64_t n = x1 - x0; n > 0; n--, s++, d++)
            if (*s) *d = *s;
    }
}

// Draws n characters of s in font f from (x, top) into buf (an x al),
// skipping those left of it and stopping past its right edge.
static void draw_string(int f, const uint8_t *s, size_t n, int64_t x, int64_t top, uint8_t *buf,
                        int an, int al) {
    for (size_t i = 0; i < n && x < an; i++) {
        const Glyph &gl = font_glyphs[f][s[i]];
        if (gl.width == 0) {
            x += f_i[f].space_width;
            continue;
        }
        if (x + gl.width > 0)
            texc(fonts[f] + gl.offset, gl.width, gl.height, x, top + gl.y_offset, buf, an, al);
        x += gl.width;
    }
}

// The characters text t shows now: its string, or its variable in decimal
// (into num).  Nothing for an address outside mem.
static const uint8_t *text_bytes(const Texto &t, char num[16], size_t *n) {
    *n = 0;
    if (!mem_ok(t.value)) return nullptr;
    if (t.kind == 1) {
        *n = size_t(snprintf(num, 16, "%d", mem[t.value]));
        return reinterpret_cast<const uint8_t *>(num);
    }
    const char *s = reinterpret_cast<const char *>(memb) + int64_t(t.value) * 4;
    *n = strnlen(s, (int64_t(mem_words) - t.value) * 4);
    return reinterpret_cast<const uint8_t *>(s);
}

void pinta_textos() {
    for (Texto &t : texto) {
        if (t.font < 0) continue;
        t.box_width = 0;
        if (t.font >= max_fonts || !fonts[t.font]) continue; // unloaded: not drawn
        if (t.font > 0) checkpal_font(t.font);
        char num[16];
        size_t n;
        const uint8_t *s = text_bytes(t, num, &n);
        int64_t w = string_width(t.font, s, n), h = f_i[t.font].font_height, left, top;
        align_box(t.align, t.x, t.y, w, h, &left, &top);
        if (top >= vga_al || top + h <= 0) continue;
        t.box_x = sat32(left);
        t.box_y = sat32(top);
        t.box_width = sat32(w);
        t.box_height = sat32(h);
        draw_string(t.font, s, n, left, top, copia, vga_an, vga_al);
    }
}

// ---------------------------------------------------------------- built-ins

// write / write_int (font, x, y, alignment, value): a new text of `kind`.
static void new_text(int32_t kind) {
    sp -= 4;
    int32_t font = pila[sp], x = pila[sp + 1], y = pila[sp + 2], align = pila[sp + 3],
            value = pila[sp + 4];
    pila[sp] = 0;
    if (uint32_t(font) >= max_fonts || !fonts[font]) {
        e(err_font_number);
        font = 0;
    }
    // The first free slot, unless the slot after a used one holds a text at
    // the same place (that one is replaced).
    int i = 1;
    while (texto[i].font >= 0) {
        if (++i == max_texts) return e(err_too_many_texts);
        if (texto[i].x == x && texto[i].y == y && texto[i].align == align) break;
    }
    if (uint32_t(align) > 8) {
        e(err_text_align);
        align = 0;
    }
    texto[i] = Texto{kind, font, x, y, value, align, 0, 0, 0, 0};
    pila[sp] = i;
}

void bi_write() { new_text(0); }
void bi_write_int() { new_text(1); }

// move_text(id, x, y)
void bi_move_text() {
    sp -= 2;
    int32_t text_id = pila[sp];
    if (text_id < 1 || text_id >= max_texts) return e(err_text_id);
    texto[text_id].x = pila[sp + 1];
    texto[text_id].y = pila[sp + 2];
}

// delete_text(id): one text, or all of them for 0.
void bi_delete_text() {
    int32_t text_id = pila[sp];
    if (text_id == 0) {
        for (int i = 1; i < max_texts; i++) texto[i].font = -1;
    } else if (text_id >= 1 && text_id < max_texts) {
        texto[text_id].font = -1;
    } else {
        e(err_text_id);
    }
}

// write_in_map(font, string, alignment): a new map of file 0 showing the text,
// its control point at the alignment's point.
void bi_write_in_map() {
    sp -= 2;
    int32_t font = pila[sp], value = pila[sp + 1], align = pila[sp + 2];
    pila[sp] = 0;
    if (uint32_t(font) >= max_fonts || !fonts[font]) return e(err_font_number);
    if (uint32_t(align) > 8) return e(err_text_align);
    if (font > 0) checkpal_font(font);
    uint8_t one[2];
    size_t n = 0;
    const uint8_t *s = str_bytes(value, one, &n);
    if (!s) n = 0;
    int64_t w = string_width(font, s, n), h = f_i[font].font_height;
    uint8_t *m = w <= INT32_MAX && map_code_available()
                     ? single_map_alloc(int32_t(w), int32_t(h), 1)
                     : nullptr;
    if (!m) return e(err_no_memory);
    int64_t px = align % 3 == 0 ? 0 : align % 3 == 1 ? w / 2 : w - 1;
    int64_t py = align / 3 == 0 ? 0 : align / 3 == 1 ? h / 2 : h - 1;
    uint16_t point[2] = {uint16_t(px), uint16_t(py)};
    memcpy(m + 64, point, 4);
    draw_string(font, s, n, 0, 0, map_pixels(m), int(w), int(h));
    int32_t code = map_code_alloc();
    g[0].grf[code] = m;
    pila[sp] = code;
}
