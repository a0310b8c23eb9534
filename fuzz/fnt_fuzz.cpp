// fnt_fuzz.cpp - FNT fonts from arbitrary bytes, checked and then drawn.
//
// The input is the font file.  When it is taken as a font, every character
// code is written with it at several places and alignments around a small
// screen (texts clipped on each side) and rendered into a map, so that the
// glyph painter meets every descriptor the check let through.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/maps.h"
#include "render/font.h"
#include "render/text.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

static int32_t all_characters; // word index of a string of the codes 1..255

static bool set_up() {
    if (!mem_allocate(4096)) abort();
    mem_init_scratch();
    all_characters = 2000;
    for (int c = 1; c < 256; c++) memb[all_characters * 4 + c - 1] = uint8_t(c);
    vga_an = 48;
    vga_al = 24;
    copia = static_cast<uint8_t *>(calloc(size_t(vga_an) * vga_al, 1));
    init_graphics_store();
    system_font();
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    Glyph glyphs[256];
    FontInfo info{};
    if (!fnt_parse(data, size, glyphs, &info)) return 0;
    // Installed as font 1 (as load_fnt would, without the file lookup).
    uint8_t *image = static_cast<uint8_t *>(malloc(size));
    memcpy(image, data, size);
    fonts[1] = image;
    memcpy(font_glyphs[1], glyphs, sizeof glyphs);
    f_i[1] = info;
    f_i[1].adapted_palcrc = f_i[1].file_palcrc;

    const int32_t places[][2] = {{0, 0}, {-5, -3}, {40, 20}, {24, 12}, {-100, 10}, {10, -100}};
    for (int align = 0; align <= 8; align++) {
        init_texts();
        for (size_t p = 0; p < sizeof places / sizeof places[0]; p++)
            texto[1 + p] =
                Texto{0, 1, places[p][0], places[p][1], all_characters, align, 0, 0, 0, 0};
        pinta_textos();
    }
    // The map of all characters, unless it would be too large to allocate.
    int64_t width = 0;
    for (int c = 1; c < 256; c++) width += glyph_advance(1, uint8_t(c));
    if (width * info.font_height > (1 << 24)) {
        free(fonts[1]);
        fonts[1] = nullptr;
        return 0;
    }
    sp = 10;
    pila[sp - 2] = 1;
    pila[sp - 1] = all_characters;
    pila[sp] = 4;
    v_function = -1; // a failed allocation must not end the run here
    bi_write_in_map();
    if (pila[sp] >= first_map_code) {
        single_map_free(g[0].grf[pila[sp]]);
        g[0].grf[pila[sp]] = nullptr;
    }
    init_texts();
    free(fonts[1]);
    fonts[1] = nullptr;
    return 0;
}
