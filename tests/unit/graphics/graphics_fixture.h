// graphics_fixture.h - set-up shared by the graphics store, palette and blend
// table tests: a fresh mem, store and palette state per test, a scratch
// folder as the working directory, built-in calls that catch e(n), and small
// writers of FPG, MAP, PCX and PAL files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "graphics/palette.h"
#include "scratch.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace graphics_test {

using Bytes = std::vector<uint8_t>;

using bi_test::Call;

// Runs a built-in with the arguments pushed in order; a reported error ends
// the run and comes back as Call::error.
inline Call call(void (*builtin)(), std::initializer_list<int32_t> args) {
    return bi_test::call_builtin(builtin, args);
}

// A palette whose entry i is (r(i), g(i), b(i)).
template <class F> Bytes palette_of(F colour) {
    Bytes p(768);
    for (int i = 0; i < 256; i++) {
        uint8_t rgb[3];
        colour(i, rgb);
        memcpy(&p[i * 3], rgb, 3);
    }
    return p;
}
// A palette unlike the default one: entry i = (i / 4, 63 - i / 4, (i * 7) % 64).
inline Bytes other_palette() {
    return palette_of([](int i, uint8_t *c) {
        c[0] = uint8_t(i / 4);
        c[1] = uint8_t(63 - i / 4);
        c[2] = uint8_t(i * 7 % 64);
    });
}

inline void put32(Bytes &b, size_t at, int32_t v) { memcpy(&b[at], &v, 4); }
inline void put16(Bytes &b, size_t at, int v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
inline void append(Bytes &b, const Bytes &tail) {
    size_t at = b.size();
    b.resize(at + tail.size());
    if (!tail.empty()) memcpy(b.data() + at, tail.data(), tail.size());
}
inline Bytes signature(const char *kind) {
    return {uint8_t(kind[0]), uint8_t(kind[1]), uint8_t(kind[2]), 0x1a, 0x0d, 0x0a, 0x00, 0};
}

// One map entry of an FPG file; length 0 means the exact size.
struct Entry {
    int32_t code;
    int32_t width, height;
    Bytes pixels;
    std::vector<std::pair<int16_t, int16_t>> points = {};
    int32_t length = 0;
};
inline Bytes fpg_entry(const Entry &m) {
    Bytes b(64);
    int32_t exact = int32_t(64 + 4 * m.points.size() + m.pixels.size());
    put32(b, 0, m.code);
    put32(b, 4, m.length ? m.length : exact);
    put32(b, 52, m.width);
    put32(b, 56, m.height);
    put32(b, 60, int32_t(m.points.size()));
    for (auto [x, y] : m.points) {
        b.push_back(uint8_t(x)), b.push_back(uint8_t(uint16_t(x) >> 8));
        b.push_back(uint8_t(y)), b.push_back(uint8_t(uint16_t(y) >> 8));
    }
    append(b, m.pixels);
    return b;
}
inline Bytes fpg_file(const Bytes &pal, const std::vector<Entry> &maps) {
    Bytes b = signature("fpg");
    append(b, pal);
    b.resize(1352, 7); // colour ranges, not read
    for (const Entry &m : maps) append(b, fpg_entry(m));
    return b;
}

// A MAP file of w x h pixels.
inline Bytes map_file(int w, int h, const Bytes &pal, const Bytes &pixels,
                      std::vector<std::pair<int16_t, int16_t>> points = {}) {
    Bytes b = signature("map");
    b.resize(48);
    put16(b, 8, w);
    put16(b, 10, h);
    put32(b, 12, 1);
    append(b, pal);
    b.resize(1394, 16);
    put16(b, 1392, int(points.size()));
    for (auto [x, y] : points) {
        b.push_back(uint8_t(x)), b.push_back(uint8_t(uint16_t(x) >> 8));
        b.push_back(uint8_t(y)), b.push_back(uint8_t(uint16_t(y) >> 8));
    }
    append(b, pixels);
    return b;
}

// A PAL file.
inline Bytes pal_file(const Bytes &pal) {
    Bytes b = signature("pal");
    append(b, pal);
    b.resize(1352, 0);
    return b;
}

// A PCX header for an image from (x0, y0) to (x1, y1) with `line` bytes per line.
inline Bytes pcx_header(int x0, int y0, int x1, int y1, int line) {
    Bytes b(128);
    b[0] = 10, b[1] = 5, b[2] = 1, b[3] = 8, b[65] = 1;
    put16(b, 4, x0), put16(b, 6, y0), put16(b, 8, x1), put16(b, 10, y1), put16(b, 66, line);
    return b;
}
// Run-length codes for the bytes of one scan line (runs stay inside it).
inline void pcx_encode_line(Bytes &out, const uint8_t *p, int n) {
    for (int i = 0; i < n;) {
        int run = 1;
        while (i + run < n && run < 63 && p[i + run] == p[i]) run++;
        if (run > 1 || p[i] >= 0xc0) out.push_back(uint8_t(0xc0 | run));
        out.push_back(p[i]);
        i += run;
    }
}
// A PCX file of w x h pixels, every line padded to `line` bytes with `pad`,
// its 8-bit palette after the marker byte 12.
inline Bytes pcx_file(int w, int h, const Bytes &pixels, const Bytes &pal8, int line = 0,
                      uint8_t pad = 0xee) {
    if (line == 0) line = w;
    Bytes b = pcx_header(0, 0, w - 1, h - 1, line);
    Bytes row(size_t(line), pad);
    for (int y = 0; y < h; y++) {
        memcpy(row.data(), &pixels[size_t(y) * w], size_t(w));
        pcx_encode_line(b, row.data(), line);
    }
    b.push_back(12);
    append(b, pal8);
    return b;
}
// The 8-bit form of a 6-bit palette, as PCX files hold it.
inline Bytes pal8_of(const Bytes &pal6) {
    Bytes p(pal6);
    for (uint8_t &c : p) c = uint8_t(c * 4);
    return p;
}

// Fixture: fresh mem, graphics store and palette state, and a scratch folder
// as the working directory.
class GraphicsTest : public testing::Test {
  protected:
    ScratchFolder scratch{"ryx-graphics"};

    void SetUp() override {
        if (!mem || imem_max < (1 << 16)) {
            ASSERT_TRUE(mem_allocate(1 << 16));
        }
        memset(mem, 0, size_t(imem_max) * 4);
        v_function = 0;
        nomitidos = 0;
        init_ghost_tables();
        init_graphics_store();
        init_fade_state();
        last_c1 = 1;
        init_system_palette();
        activar_paleta = 0;
    }
    void TearDown() override { init_graphics_store(); }

    // Writes a file into the scratch folder.
    void write(const std::string &name, const Bytes &b) {
        FILE *f = fopen(name.c_str(), "wb");
        ASSERT_TRUE(f);
        if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
    // Places a string in the program's memory; returns its word index.
    int32_t str(const std::string &s) {
        static int32_t next = 0;
        int32_t at = 20000 + (next++ % 64) * 64;
        memset(memb + size_t(at) * 4, 0, 256);
        memcpy(memb + size_t(at) * 4, s.c_str(), s.size() + 1);
        return at;
    }
    // Lets error n be ignored (the built-in then returns its fallback result).
    void ignore(int n) { omitidos[nomitidos++] = n; }

    Call load_fpg(const std::string &name) { return call(bi_load_fpg, {str(name)}); }
    Call load_map(const std::string &name) { return call(bi_load_map, {str(name)}); }
    Call load_pal(const std::string &name) { return call(bi_load_pal, {str(name)}); }
    Call new_map(int32_t w, int32_t h, int32_t cx, int32_t cy, int32_t colour) {
        return call(bi_new_map, {w, h, cx, cy, colour});
    }
    Call unload_map(int32_t code) { return call(bi_unload_map, {code}); }

    // The map under (file, graph), or nullptr (no error report).
    static uint8_t *map_at(int file, int graph) {
        return g[file].grf ? g[file].grf[graph] : nullptr;
    }
    static Bytes pixels_of(const uint8_t *m) {
        return Bytes(map_pixels(m), map_pixels(m) + map_pixel_count(m));
    }
    static Bytes current_palette() { return Bytes(paleta, paleta + 768); }
};

} // namespace graphics_test
