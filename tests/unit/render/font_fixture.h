// font_fixture.h - set-up of the font and text tests: a fresh mem, the system
// font, free text slots, the graphics store, the default palette, a zeroed
// 320 x 200 frame buffer, a scratch folder as working directory, and a writer
// of FNT files.
//
//     FntFile f;                             // palette 0, no characters
//     f.glyph('A', 4, 6, 1, colour_block);   // width, height, y_offset, pixels
//     f.write("a.fnt");
//     Call c = load_fnt("a.fnt");            // c.result: the font number
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "graphics/maps.h"
#include "graphics/palette.h"
#include "render/font.h"
#include "render/text.h"
#include "render/video.h"
#include "scratch.h"

namespace font_test {

using namespace bi_test;
using Bytes = std::vector<uint8_t>;

// An FNT file under construction: header, palette, descriptors, pixels.
struct FntFile {
    Bytes data = Bytes(fnt_pixels, 0);
    FntFile() { memcpy(data.data(), "fnt\x1a\x0d\x0a\x00", 7); }
    void palette(const Bytes &pal) { memcpy(&data[fnt_palette], pal.data(), 768); }
    // Sets the descriptor of c as given, without adding pixels.
    void descriptor(int c, int32_t w, int32_t h, int32_t y, int32_t offset) {
        int32_t d[4] = {w, h, y, offset};
        memcpy(&data[fnt_descriptors + 16 * size_t(c)], d, 16);
    }
    // Adds a w x h glyph for c, every pixel `colour` (or the pixels given).
    void glyph(int c, int32_t w, int32_t h, int32_t y, uint8_t colour, const Bytes &px = {}) {
        descriptor(c, w, h, y, int32_t(data.size()));
        if (px.empty())
            data.insert(data.end(), size_t(w) * size_t(h), colour);
        else
            data.insert(data.end(), px.begin(), px.end());
    }
    void write(const char *name) const {
        FILE *f = fopen(name, "wb");
        ASSERT_TRUE(f);
        fwrite(data.data(), 1, data.size(), f);
        fclose(f);
    }
};

// A palette unlike the default one.
inline Bytes odd_palette() {
    Bytes p(768);
    for (int i = 0; i < 256; i++) {
        p[3 * i] = uint8_t(i / 4);
        p[3 * i + 1] = uint8_t(63 - i / 4);
        p[3 * i + 2] = uint8_t(i * 7 % 64);
    }
    return p;
}

struct Fonts : testing::Test {
    BuiltinMem m;
    ScratchFolder scratch{"ryx-font-test"};
    std::vector<uint8_t> screen = std::vector<uint8_t>(320 * 200, 0);
    int32_t next_string = 30000; // where put_string writes

    void SetUp() override {
        vga_an = 320;
        vga_al = 200;
        copia = screen.data();
        memcpy(paleta, default_palette, 768);
        palcrc = palette_crc(paleta);
        adaptar_paleta = 0;
        last_c1 = 1;
        init_graphics_store();
        init_texts();
        system_font();
    }
    void TearDown() override {
        for (int n = 0; n < max_fonts; n++) {
            free(fonts[n]);
            fonts[n] = nullptr;
        }
        init_texts();
        init_graphics_store();
        copia = nullptr;
        adaptar_paleta = 0;
    }

    // A string in mem (with its header); its word index.
    int32_t put_string(const std::string &s) {
        int32_t at = next_string + 1;
        mem[next_string] = int32_t((string_magic << 20) | 255);
        memcpy(memb + size_t(at) * 4, s.c_str(), s.size() + 1);
        next_string += 2 + int32_t(s.size() + 4) / 4;
        return at;
    }
    Call load_fnt(const std::string &name) { return call_builtin(bi_load_fnt, {put_string(name)}); }
    uint8_t px(int x, int y) const { return screen[size_t(y) * 320 + size_t(x)]; }
    // Pixels set in the rectangle [x0, x1) x [y0, y1) of the screen.
    int set_in(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += px(x, y) != 0;
        return n;
    }
    int set_pixels() const { return set_in(0, 0, 320, 200); }
};

} // namespace font_test
