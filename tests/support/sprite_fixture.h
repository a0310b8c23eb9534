// sprite_fixture.h - a small world for the sprite and frame tests: mem with a
// few process blocks, a 320 x 200 frame buffer and background, graphic-file
// slots 0 and 1 with hand-made maps, and a blend table whose mixes are easy to
// recognise.
//
//     TEST_F(SpriteWorld, Something) {
//         add_map(1, 5, solid(10, 10, 7));          // file 1, graph 5
//         int32_t *p = process(0);  p[loc::graph] = 5;  ...
//         ide = id_start;  pinta_sprite();
//         EXPECT_EQ(changed(), (Box{45, 45, 54, 54}));
//     }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

// An inclusive box; `none` when nothing is there.
struct Box {
    int x0, y0, x1, y1;
    bool operator==(const Box &o) const = default;
};
inline constexpr Box none{0, 0, -1, -1};
inline std::ostream &operator<<(std::ostream &os, const Box &b) {
    return os << "(" << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

// A map as the store keeps it: header, control points, pixels.
struct MapSpec {
    int w, h;
    std::vector<std::pair<int, int>> points;
    std::function<uint8_t(int, int)> pixel;
};

// Every pixel of a w x h map in one colour.
inline MapSpec solid(int w, int h, uint8_t colour, std::vector<std::pair<int, int>> points = {}) {
    return {w, h, std::move(points), [colour](int, int) { return colour; }};
}
// A map whose every pixel tells where it comes from: 1 + x + w * y (w * h < 255).
inline MapSpec numbered(int w, int h, std::vector<std::pair<int, int>> points = {}) {
    return {w, h, std::move(points), [w](int x, int y) { return uint8_t(1 + x + w * y); }};
}

class SpriteWorld : public testing::Test {
  protected:
    static constexpr int blocks = 4;
    static constexpr uint8_t bg = 253; // frame buffer colour before a test draws

    void SetUp() override {
        ASSERT_TRUE(mem_allocate(65536));
        mem_init_scratch();
        mouse = mem + glob::mouse;
        scroll = mem + glob::scroll;
        m7 = mem + glob::m7;
        iloc_len = 40;
        id_init = 40001;
        id_start = id_init + iloc_len;
        id_end = id_start + (blocks - 1) * iloc_len;
        for (int i = 0; i < blocks; i++) {
            int32_t *p = process(i);
            p[loc::self_id] = id_start + i * iloc_len;
            p[loc::state] = state_alive;
            p[loc::size] = 100;
            p[loc::region] = 0;
            p[loc::dirty_x1] = -1;
            p[loc::file] = 1;
        }
        ide = id_start;
        saved_an = vga_an, saved_al = vga_al;
        vga_an = 320, vga_al = 200;
        screen.assign(size_t(vga_an) * vga_al, bg);
        background.assign(size_t(vga_an) * vga_al, 0);
        saved_copia = copia, saved_copia2 = copia2;
        copia = screen.data();
        copia2 = background.data();
        init_regions();
        screen_target();
        for (int f = 0; f < 2; f++) {
            saved_g[f] = g[f];
            tables[f].assign(f == 0 ? slot0_codes : fpg_codes, nullptr);
            g[f].grf = tables[f].data();
            g[f].fpg = reinterpret_cast<uint8_t *>(&fake_fpg);
            g[f].fpg_len = 0;
        }
        saved_g[2] = g[2];
        g[2] = {nullptr, nullptr, 0};
        saved_ghost = ghost;
        blend.resize(65536);
        for (int a = 0; a < 256; a++)
            for (int b = 0; b < 256; b++) blend[a * 256 + b] = a == 0 ? b : uint8_t(a ^ b ^ 0x80);
        ghost = blend.data();
        v_function = 0;
    }

    void TearDown() override {
        for (int f = 0; f < 3; f++) g[f] = saved_g[f];
        ghost = saved_ghost;
        copia = saved_copia, copia2 = saved_copia2;
        vga_an = saved_an, vga_al = saved_al;
        target_buf = nullptr;
        target_an = target_al = 0;
        mem_release();
    }

    // Block i (0 .. blocks - 1) of the process table.
    static int32_t *process(int i) { return mem + id_start + i * iloc_len; }

    // Builds a map and stores it under (file, graph).
    uint8_t *add_map(int file, int graph, const MapSpec &m) {
        std::vector<uint8_t> &b = maps.emplace_back(64 + 4 * m.points.size() + size_t(m.w) * m.h);
        set_map_field(b.data(), 52, m.w);
        set_map_field(b.data(), 56, m.h);
        set_map_field(b.data(), 60, int32_t(m.points.size()));
        for (size_t k = 0; k < m.points.size(); k++) {
            uint16_t xy[2] = {uint16_t(m.points[k].first), uint16_t(m.points[k].second)};
            memcpy(b.data() + 64 + 4 * k, xy, 4);
        }
        uint8_t *px = map_pixels(b.data());
        for (int y = 0; y < m.h; y++)
            for (int x = 0; x < m.w; x++) px[y * m.w + x] = m.pixel(x, y);
        g[file].grf[graph] = b.data();
        return b.data();
    }

    uint8_t at(int x, int y) const { return screen[size_t(y) * vga_an + x]; }

    // Box of the frame-buffer pixels that are no longer the start colour.
    Box changed() const {
        Box b{vga_an, vga_al, -1, -1};
        for (int y = 0; y < vga_al; y++)
            for (int x = 0; x < vga_an; x++)
                if (at(x, y) != bg) {
                    b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
                }
        return b.x1 < 0 ? none : b;
    }
    // Number of pixels that are no longer the start colour.
    int changed_count() const {
        int n = 0;
        for (uint8_t c : screen) n += c != bg;
        return n;
    }
    static Box drawn_box() { return {x0s, y0s, x1s, y1s}; }
    static Box dirty_box(const int32_t *p) {
        if (p[loc::dirty_x1] == -1) return none;
        return {p[loc::dirty_x0], p[loc::dirty_y0], p[loc::dirty_x1], p[loc::dirty_y1]};
    }

    // Runs f; the number of the run-time error it reported (0: none).
    static int error_of(const std::function<void()> &f) { return bi_test::run_catching(f).error; }

    std::vector<uint8_t> screen, background, blend;
    std::vector<std::vector<uint8_t>> maps;
    std::vector<uint8_t *> tables[2];
    GraphicFile saved_g[3];
    uint8_t *saved_ghost = nullptr, *saved_copia = nullptr, *saved_copia2 = nullptr;
    int saved_an = 0, saved_al = 0;
    int fake_fpg = 0;
};
