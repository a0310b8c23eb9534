// font.cpp - the font table, the system font, FNT checking and the font built-ins.
#include "render/font.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "files/resource.h"
#include "graphics/maps.h"
#include "graphics/palette.h"
#include "vm/builtins.h"
#include "vm/bytes.h"
#include "vm/ceiling.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/state_stream.h"

// Keeps the fonts of a program in parallel tables indexed by font number: the whole image, its
// measures and palette checksums, and its glyph table. Slot 0 is expanded from a built-in bitmap,
// while the others hold FNT images that are validated before they enter the tables. A null image
// pointer marks a free slot, so the three tables must change together. Pixels are stored already
// mapped to a palette, and the adapted checksum in a slot tells which one, so that they are
// remapped only when the current palette differs. Save states carry the three tables as they
// stand.
uint8_t *fonts[max_fonts];
FontInfo f_i[max_fonts];
Glyph font_glyphs[max_fonts][256];

static const uint8_t fnt_magic[7] = {'f', 'n', 't', 0x1a, 0x0d, 0x0a, 0x00};

// Empties slot n.
static void release_font(int n) {
    // system_font() also calls this for free slots, so held_free gets null there.
    held_free(fonts[n]);
    fonts[n] = nullptr;
    memset(font_glyphs[n], 0, sizeof font_glyphs[n]);
    f_i[n] = FontInfo{};
}

// Empties every slot first, so fonts loaded earlier are gone afterwards and their numbers are free
// again.
void system_font() {
    for (int n = 0; n < max_fonts; n++) release_font(n);
    uint8_t *f = static_cast<uint8_t *>(held_alloc(system_font_bytes, true));
    if (!f) exer(err_out_of_memory);
    for (int k = 0; k < 256; k++) {
        // Each glyph takes 6 * 8 = 48 bytes, one per pixel. Glyph 65 has its descriptor at
        // fnt_descriptors + 1040 and its pixels at fnt_pixels + 3120.
        uint32_t offset = uint32_t(fnt_pixels) + 48 * k;
        uint8_t *d = f + fnt_descriptors + 16 * k;
        put_le32(d, 6);
        put_le32(d + 4, 8);
        put_le32(d + 8, 0);
        put_le32(d + 12, int32_t(offset));
        // The source packs a glyph into 6 bytes, highest bit first, with no padding between rows.
        // Bit 10 is row 1, column 4, and comes from byte 1 shifted right by 5.
        for (int bit = 0; bit < 48; bit++)
            f[offset + bit] = (render::_06x08[6 * k + bit / 8] >> (7 - bit % 8)) & 1;
        font_glyphs[0][k] = Glyph{6, 8, 0, offset};
    }
    fonts[0] = f;
    f_i[0].avg_width = 6;
    f_i[0].space_width = 3;
    f_i[0].font_height = 8;
    system_font_recolour = recolour_system_font;
}

// Works left to right in place: with from = 1, a row starting 1 1 0 0 becomes white white black 0.
// black must differ from `from`, or the shadow just written would itself be turned white on the
// next step. To recolour again, pass the previous white as `from`.
void recolour_system_font(int from, int white, int black) {
    if (!fonts[0]) return;
    uint8_t *px = fonts[0] + fnt_pixels;
    for (size_t i = 0; i < 256 * 48; i++) {
        if (px[i] != from) continue;
        px[i] = uint8_t(white);
        // The last pixel of a row has its shadow nowhere: the next byte
        // starts the next row.  That also keeps i + 1 inside the glyphs.
        if (i % 6 != 5 && px[i + 1] != from) px[i + 1] = uint8_t(black);
    }
}

// Fills glyphs and the measures in info, but not the file name or adapted_palcrc, which callers
// set. glyphs may already be written when the result is false, so a caller that passes a live
// table has to clear it.
bool fnt_parse(const uint8_t *data, size_t len, Glyph glyphs[256], FontInfo *info) {
    // The length is tested first, which keeps the reads of the magic and descriptors inside data.
    // The upper limit lets offsets and file_length fit in int32_t.
    if (len < fnt_pixels || len > 0x7fffffff || memcmp(data, fnt_magic, sizeof fnt_magic) != 0)
        return false;
    int64_t width_sum = 0, widths = 0, height = 0;
    for (int c = 0; c < 256; c++) {
        const uint8_t *d = data + fnt_descriptors + 16 * c;
        int32_t w = int32_t(le32(d)), h = int32_t(le32(d + 4)), y = int32_t(le32(d + 8)),
                offset = int32_t(le32(d + 12));
        bool ok = w >= 0 && h >= 0 && w <= max_glyph_side && h <= max_glyph_side &&
                  y >= -max_glyph_side && y <= max_glyph_side;
        if (ok && w > 0 && h > 0)
            ok = offset >= 0 && uint64_t(offset) + uint64_t(w) * uint64_t(h) <= len;
        // A bad descriptor only blanks its own character; the rest of the font stays usable.
        glyphs[c] = ok ? Glyph{w, h, y, uint32_t(offset)} : Glyph{0, 0, 0, 0};
        if (glyphs[c].width) {
            width_sum += w;
            widths++;
        }
        // The font height is the lowest edge of any glyph: one 8 high placed at y = 2 gives 10.
        if (glyphs[c].height && h + y > height) height = h + y;
    }
    if (widths == 0) return false; // no average width: nothing to draw with
    // Whole division: widths 6, 8 and 7 average 7, and the space is then 3.
    info->avg_width = int32_t(width_sum / widths);
    info->space_width = info->avg_width / 2;
    info->reserved = 0;
    info->font_height = int32_t(height);
    info->file_palcrc = palette_crc(data + fnt_palette);
    info->file_length = int32_t(len);
    return true;
}

// Reads font file `name` whole; errors of the loading sequence are reported.
static LoadResult read_font_file(const char *name, uint8_t **data, size_t *len) {
    *data = nullptr;
    *len = 0;
    return name ? load_resource(name, data, len) : load_not_found;
}

// load_fnt(name): the font number 1..31.
void bi_load_fnt() {
    int32_t name_arg = pila[sp];
    // Errors leave 0 as the result, except a file that is not an FNT, which leaves the name
    // argument.
    pila[sp] = 0;
    int n = 1;
    while (n < max_fonts && fonts[n]) n++;
    if (n == max_fonts) return e(err_too_many_fonts);
    const char *name = mem_name(name_arg);
    uint8_t *data;
    size_t len;
    LoadResult r = read_font_file(name, &data, &len);
    if (r == load_failed) return;
    if (r == load_not_found) return report_not_found(err_fnt_not_found);
    FontInfo info{};
    if (!fnt_parse(data, len, font_glyphs[n], &info)) {
        free(data);
        memset(font_glyphs[n], 0, sizeof font_glyphs[n]);
        pila[sp] = name_arg;
        return e(err_not_fnt);
    }
    // Until hold() accepts the buffer it is released with free(); from then on release_font() does
    // it with held_free().
    if (!hold(data)) {
        free(data);
        memset(font_glyphs[n], 0, sizeof font_glyphs[n]);
        return e(err_no_memory);
    }
    info.adapted_palcrc = info.file_palcrc;
    // A name too long for the field stays empty, and checkpal_font() then cannot read the file
    // again. name is not null here, since a null one ends as load_not_found.
    if (strlen(name) < sizeof info.file_name) strcpy(info.file_name, name);
    fonts[n] = data;
    f_i[n] = info;
    if (adaptar_paleta) {
        adaptar(data + fnt_pixels, len - fnt_pixels, data + fnt_palette, nullptr);
        f_i[n].adapted_palcrc = palcrc;
    }
    pila[sp] = n;
}

// unload_fnt(n): frees font n; texts that use it stay, undrawn.
void bi_unload_fnt() {
    int32_t n = pila[sp];
    // Font 0 and numbers out of range or not loaded are ignored without an error.
    if (n >= 1 && n < max_fonts && fonts[n]) release_font(n);
}

// Brings font n to the current palette. Pixels still in the file's palette are adapted directly;
// others are read afresh first, because adaptar starts from the palette stored in the file.
void checkpal_font(int n) {
    if (n < 1 || n >= max_fonts || !fonts[n]) return;
    FontInfo &fi = f_i[n];
    if (fi.adapted_palcrc == palcrc) return;
    if (fi.adapted_palcrc != fi.file_palcrc) {
        // The pixels were adapted to another palette: start again from the
        // file's.  Nothing here may end the run, so errors are not reported;
        // a font that cannot be read again keeps its pixels.
        int saved = v_function;
        v_function = -1;
        uint8_t *data;
        size_t len;
        LoadResult r = fi.file_name[0] ? read_font_file(fi.file_name, &data, &len) : load_not_found;
        v_function = saved;
        if (r != load_found) return;
        FontInfo fresh{};
        Glyph glyphs[256];
        // The file may have changed since it was loaded. Parsing into a local table leaves the old
        // font whole if the new data is refused.
        if (len != size_t(fi.file_length) || !fnt_parse(data, len, glyphs, &fresh)) {
            free(data);
            return;
        }
        held_free(fonts[n]);
        hold(data);
        fonts[n] = data;
        memcpy(font_glyphs[n], glyphs, sizeof glyphs);
        // fnt_parse() leaves the name empty, so it must be copied before fi is overwritten, or the
        // next palette change could not reload the font.
        memcpy(fresh.file_name, fi.file_name, sizeof fresh.file_name);
        fresh.adapted_palcrc = fresh.file_palcrc;
        fi = fresh;
        if (palcrc == fi.file_palcrc) return;
    }
    adaptar(fonts[n] + fnt_pixels, size_t(fi.file_length) - fnt_pixels, fonts[n] + fnt_palette,
            nullptr);
    fi.adapted_palcrc = palcrc;
}

// ---------------------------------------------------------------- save states

// Bytes of the image of font n.
static size_t font_bytes(int n) {
    // Slot 0 never gets a file_length, so its size is the constant.
    return n == 0 ? system_font_bytes : size_t(std::max(f_i[n].file_length, 0));
}

// The order flag, image, info, glyphs is what fonts_state_in() reads back; change both together.
void fonts_state_out(StateOut &out) {
    for (int n = 0; n < max_fonts; n++) {
        out.pod(uint8_t(fonts[n] != nullptr));
        if (!fonts[n]) continue;
        out.bytes(fonts[n], font_bytes(n));
        out.pod(f_i[n]);
        out.pod(font_glyphs[n]);
    }
}

// Reads and checks all slots into r before touching a live font, so a bad state, or a call without
// apply, leaves the fonts as they were.
void fonts_state_in(StateIn &in) {
    struct Read {
        bool used;
        std::vector<uint8_t> image;
        FontInfo info;
        Glyph glyphs[256];
    };
    static Read r[max_fonts];
    for (int n = 0; n < max_fonts && in.ok; n++) {
        uint8_t used = 0;
        in.pod(used);
        r[n].used = used == 1;
        // The flag must be 0 or 1, and slot 0 must be present because the system font always
        // exists.
        in.check(used <= 1 && (n != 0 || used));
        if (!r[n].used) continue;
        in.bytes(r[n].image, SIZE_MAX);
        in.pod(r[n].info);
        in.pod(r[n].glyphs);
        const size_t len = r[n].image.size();
        in.check(len >= fnt_pixels &&
                 (n == 0 ? len == system_font_bytes : int64_t(len) == r[n].info.file_length));
        // Every glyph's pixels lie in the image.
        for (const Glyph &gl : r[n].glyphs)
            in.check(gl.width >= 0 && gl.height >= 0 &&
                     uint64_t(gl.offset) + uint64_t(gl.width) * uint64_t(gl.height) <= len);
    }
    if (!in.apply || !in.ok) return;
    for (int n = 0; n < max_fonts; n++) {
        release_font(n);
        if (!r[n].used) continue;
        fonts[n] = static_cast<uint8_t *>(held_alloc(r[n].image.size(), false));
        if (!fonts[n]) exer(err_out_of_memory);
        memcpy(fonts[n], r[n].image.data(), r[n].image.size());
        f_i[n] = r[n].info;
        memcpy(font_glyphs[n], r[n].glyphs, sizeof font_glyphs[n]);
        r[n].image.clear();
    }
}
