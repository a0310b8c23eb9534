// scroll_test.cpp - scroll planes against a plain reference: after any
// sequence of moves the window shows a full copy of both maps at the
// positions reached (with repetition); the follow rules, the purge, the
// processes inside a scroll, the errors and maps that go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "plane_fixture.h"

namespace {

// Front maps: colour 0 in runs that vary by row (some rows with more than 32
// runs, some with a few, some with none), so the composition meets all kinds.
MapSpec front_map(int w, int h) {
    return {w, h, {}, [](int x, int y) {
                if (y % 3 == 0 && x % 3 == 1) return uint8_t(0);
                if (y % 3 == 1 && x % 50 < 20) return uint8_t(0);
                return uint8_t(1 + (x * 7 + y * 13) % 200);
            }};
}
// Back maps: every colour, 0 included, drawn as it is.
MapSpec back_map(int w, int h) {
    return {w, h, {}, [](int x, int y) { return uint8_t((x * 5 + y * 11) % 256); }};
}

inline int64_t wrap(int64_t v, int64_t m) { return ((v % m) + m) % m; }

class Scroll : public Planes {
  protected:
    uint8_t *front_px = nullptr;
    const uint8_t *back_px = nullptr;
    int fw = 0, fh = 0, bw = 0, bh = 0;

    // Maps 2 (front) and 3 (back, when bw > 0) of file 1, window region 1.
    void use_maps(int front_w, int front_h, int back_w, int back_h, Region window) {
        fw = front_w, fh = front_h, bw = back_w, bh = back_h;
        front_px = map_pixels(add_map(1, 2, front_map(fw, fh)));
        if (bw > 0) back_px = map_pixels(add_map(1, 3, back_map(bw, bh)));
        region[1] = window;
    }
    bi_test::Call start(int n, int wrap_flags) {
        return call(bi_start_scroll, {n, 1, 2, bw > 0 ? 3 : 0, 1, wrap_flags});
    }

    // The window of scroll n equals a full copy of the maps at the positions
    // in words 6..9; the rest of the screen is untouched.
    ::testing::AssertionResult shows_maps(int n) {
        const Region r = region[1];
        const int32_t *w = srec(n);
        for (int y = 0; y < vga_al; y++)
            for (int x = 0; x < vga_an; x++) {
                uint8_t want = bg;
                if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) {
                    const int k = x - r.x0, j = y - r.y0;
                    const uint8_t f = front_px[wrap(w[7] + j, fh) * fw + wrap(w[6] + k, fw)];
                    want = f;
                    if (bw > 0 && f == 0)
                        want = back_px[wrap(w[9] + j, bh) * bw + wrap(w[8] + k, bw)];
                }
                if (at(x, y) != want)
                    return ::testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") is " << int(at(x, y)) << ", not "
                           << int(want) << " (front at " << w[6] << ", " << w[7] << ", back at "
                           << w[8] << ", " << w[9] << ")";
            }
        return ::testing::AssertionSuccess();
    }
    void paint(int n) {
        std::fill(screen.begin(), screen.end(), bg);
        scroll_layer.paint(n);
    }
};

// A position clamped where the map does not repeat.
int64_t clamp_pos(int64_t v, bool wraps, int map, int window) {
    return wraps ? v : std::clamp<int64_t>(v, 0, map - window);
}

struct MoveCase {
    const char *what;
    Region window;
    int fw, fh, bw, bh; // bw 0: one layer
    int wrap_flags;
};

TEST_F(Scroll, AnySequenceOfMovesShowsAFullCopyOfTheMaps) {
    const MoveCase cases[] = {
        {"two layers, front clamped, back narrower than the window",
         {17, 117, 9, 69},
         300,
         250,
         64,
         40,
         0},
        {"two layers over the whole screen, both repeating",
         {0, 320, 0, 200},
         512,
         300,
         400,
         256,
         15},
        {"one layer repeating across only", {40, 250, 30, 190}, 230, 170, 0, 0, 1},
        {"one layer narrower and shorter than the window", {0, 320, 0, 200}, 70, 45, 0, 0, 0},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.what);
        use_maps(c.fw, c.fh, c.bw, c.bh, c.window);
        ASSERT_EQ(start(0, c.wrap_flags).error, 0);
        const int W = c.window.x1 - c.window.x0, H = c.window.y1 - c.window.y0;
        const bool wraps[4] = {(c.wrap_flags & 1) || c.fw < W, (c.wrap_flags & 2) || c.fh < H,
                               (c.wrap_flags & 4) || c.bw < W, (c.wrap_flags & 8) || c.bh < H};
        paint(0);
        ASSERT_TRUE(shows_maps(0));

        std::mt19937 rng(7);
        // First steady sweeps (1, then 3 pixels a frame, there and back), then
        // small moves, exactly half the window, one pixel more, and jumps.
        int move = 0;
        auto step = [&](int size) -> int64_t {
            if (move < 160) return move < 40 ? 1 : move < 80 ? -1 : move < 120 ? 3 : -3;
            const int kind = int(rng() % 10), sign = rng() % 2 ? 1 : -1;
            if (kind < 6) return sign * int64_t(rng() % 5);
            if (kind == 6) return sign * (size / 2);
            if (kind == 7) return sign * (size / 2 + 1);
            return sign * int64_t(rng() % (3 * size));
        };
        int64_t pos[4] = {srec(0)[6], srec(0)[7], srec(0)[8], srec(0)[9]};
        const int sizes[4][2] = {{c.fw, W}, {c.fh, H}, {c.bw, W}, {c.bh, H}};
        for (move = 0; move < 360; move++) {
            for (int a = 0; a < (c.bw > 0 ? 4 : 2); a++) {
                pos[a] =
                    clamp_pos(pos[a] + step(a % 2 ? H : W), wraps[a], sizes[a][0], sizes[a][1]);
                srec(0)[6 + a] = int32_t(pos[a]);
            }
            paint(0);
            for (int a = 0; a < (c.bw > 0 ? 4 : 2); a++)
                ASSERT_EQ(srec(0)[6 + a], pos[a]) << "move " << move << ", word " << 6 + a;
            ASSERT_TRUE(shows_maps(0)) << "after move " << move;
        }
        // Drawing into a map shows after refresh_scroll.
        memset(front_px, 9, size_t(c.fw) * c.fh);
        EXPECT_EQ(call(bi_refresh_scroll, {0}).result, 0);
        paint(0);
        EXPECT_TRUE(shows_maps(0));
        call(bi_stop_scroll, {0});
        maps.clear();
    }
}

TEST_F(Scroll, StartPlacesTheLayersAtTheirControlPoints) {
    add_map(1, 2, {400, 300, {{150, 40}}, [](int x, int) { return uint8_t(1 + x % 200); }});
    add_map(1, 3, {400, 300, {{0xFFFF, 20}}, [](int, int y) { return uint8_t(1 + y % 200); }});
    add_map(1, 4, solid(320, 200, 6, {{50, 50}}));
    region[1] = {0, 320, 0, 200};
    ASSERT_EQ(call(bi_start_scroll, {3, 1, 2, 3, 1, 0}).error, 0);
    EXPECT_EQ(iscroll[3].mode, 2);
    // Point 0 of the back map is (65535, 20): clamped to the map's last window.
    EXPECT_EQ((std::vector<int32_t>(srec(3) + 6, srec(3) + 10)),
              (std::vector<int32_t>{80, 40, 80, 20}));
    // A map exactly as large as the window neither moves nor repeats.
    ASSERT_EQ(call(bi_start_scroll, {4, 1, 4, 0, 1, 0}).error, 0);
    EXPECT_EQ(iscroll[4].mode, 1);
    srec(4)[6] = 30, srec(4)[7] = -30;
    scroll_view_update(4);
    EXPECT_EQ(srec(4)[6], 0);
    EXPECT_EQ(srec(4)[7], 0);
    // A map narrower than the window repeats without the flag: positions grow.
    add_map(1, 5, solid(100, 300, 6));
    ASSERT_EQ(call(bi_start_scroll, {5, 1, 5, 0, 1, 0}).error, 0);
    srec(5)[6] = 100000;
    scroll_view_update(5);
    EXPECT_EQ(srec(5)[6], 100000);
}

TEST_F(Scroll, BadArgumentsGetTheirErrors) {
    add_map(1, 2, solid(400, 300, 5));
    add_map(0, 1500, solid(400, 300, 5));
    region[1] = {0, 320, 0, 200};
    region[2] = {10, 10, 0, 200}; // no width
    region[3] = {0, 320, 50, 20}; // negative height
    struct Case {
        const char *what;
        void (*handler)();
        std::vector<int32_t> args;
        int error;
    };
    const Case cases[] = {
        {"scroll number 10", bi_start_scroll, {10, 1, 2, 0, 1, 0}, 107},
        {"scroll number -1", bi_start_scroll, {-1, 1, 2, 0, 1, 0}, 107},
        {"region 32", bi_start_scroll, {0, 1, 2, 0, 32, 0}, 108},
        {"region without width", bi_start_scroll, {0, 1, 2, 0, 2, 0}, 146},
        {"region of negative height", bi_start_scroll, {0, 1, 2, 0, 3, 0}, 146},
        {"file 64", bi_start_scroll, {0, 64, 2, 0, 1, 0}, 109},
        {"graph 1000 of file 1", bi_start_scroll, {0, 1, 1000, 0, 1, 0}, 110},
        {"back graph -1", bi_start_scroll, {0, 1, 2, -1, 1, 0}, 110},
        {"file without maps", bi_start_scroll, {0, 2, 2, 0, 1, 0}, 111},
        {"neither graph exists", bi_start_scroll, {0, 1, 7, 8, 1, 0}, 112},
        {"stop_scroll 10", bi_stop_scroll, {10}, 107},
        {"move_scroll -1", bi_move_scroll, {-1}, 107},
        {"refresh_scroll 10 does nothing", bi_refresh_scroll, {10}, 0},
        {"refresh_scroll of an inactive scroll does nothing", bi_refresh_scroll, {4}, 0},
        {"graph 1500 of file 0 is fine", bi_start_scroll, {0, 0, 1500, 0, 1, 0}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bi_test::Call r;
        switch (c.args.size()) {
        case 1:
            r = call(c.handler, {c.args[0]});
            break;
        default:
            r = call(c.handler, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]});
        }
        EXPECT_EQ(r.error, c.error);
        if (c.error != 0 && c.handler == bi_start_scroll) {
            // Ignored, the error leaves the scroll inactive and the result 0.
            bi_test::Call f =
                call(c.handler, {c.args[0], c.args[1], c.args[2], c.args[3], c.args[4], c.args[5]},
                     c.error);
            EXPECT_EQ(f.result, 0);
            for (int n = 0; n < 10; n++) EXPECT_EQ(iscroll[n].mode, 0);
        }
    }
    // A failed restart leaves the scroll stopped.
    ASSERT_EQ(call(bi_start_scroll, {0, 1, 2, 0, 1, 0}).error, 0);
    EXPECT_EQ(call(bi_start_scroll, {0, 1, 7, 0, 1, 0}, 112).result, 0);
    EXPECT_EQ(iscroll[0].mode, 0);
}

// ---------------------------------------------------------------- following

class Follow : public Scroll {
  protected:
    int32_t *hero = nullptr;
    void SetUp() override {
        Scroll::SetUp();
        use_maps(2000, 1000, 1000, 500, {0, 320, 0, 200});
        ASSERT_EQ(start(0, 0).error, 0);
        hero = process(1);
        hero[loc::coord_type] = 1;
        hero[loc::x] = 1000, hero[loc::y] = 500;
        srec(0)[scroll_word::follow] = hero[loc::self_id];
    }
    int32_t word(int k) const { return srec(0)[k]; }
};

TEST_F(Follow, CentresTheProcessAndMovesTheBackByTheRatio) {
    scroll_view_update(0);
    EXPECT_EQ(word(6), 1000 - 160);
    EXPECT_EQ(word(7), 500 - 100);
    // A resolution divides the coordinates first.
    hero[loc::resolution] = 10, hero[loc::x] = 12000, hero[loc::y] = 4000;
    scroll_view_update(0);
    EXPECT_EQ(word(6), 1200 - 160);
    EXPECT_EQ(word(7), 400 - 100);
    hero[loc::resolution] = 0;

    struct Ratio {
        int32_t ratio;
        int front_step;          // pixels the process moves each time
        std::vector<int> back_x; // back x after each of 4 moves, from 0
    };
    const Ratio ratios[] = {{100, 3, {3, 6, 9, 12}},
                            {400, 3, {0, 0, 0, 0}}, // slow moves under 4 pixels are lost
                            {400, 8, {2, 4, 6, 8}},
                            {200, 5, {2, 4, 6, 8}},
                            {0, 5, {0, 0, 0, 0}}};
    for (const Ratio &r : ratios) {
        SCOPED_TRACE(r.ratio);
        hero[loc::x] = 1000, hero[loc::y] = 500;
        scroll_view_update(0);
        srec(0)[scroll_word::follow] = 0;
        srec(0)[8] = 0, srec(0)[9] = 0;
        scroll_view_update(0);
        srec(0)[scroll_word::follow] = hero[loc::self_id];
        srec(0)[scroll_word::back_ratio] = r.ratio;
        for (int k = 0; k < 4; k++) {
            hero[loc::x] += r.front_step;
            scroll_view_update(0);
            EXPECT_EQ(word(6), 840 + r.front_step * (k + 1));
            EXPECT_EQ(word(8), r.back_x[k]) << "after move " << k;
        }
    }
    // The view stays inside the map.
    hero[loc::x] = 5, hero[loc::y] = 99999;
    scroll_view_update(0);
    EXPECT_EQ(word(6), 0);
    EXPECT_EQ(word(7), 1000 - 200);
}

TEST_F(Follow, KeepAndLimitRegionsAndMaxStep) {
    scroll_view_update(0); // centred: front at (840, 400)
    // Keep region (100..200, 50..150) of the screen: the process may move inside it freely.
    region[2] = {100, 200, 50, 150};
    srec(0)[scroll_word::keep_region] = 2;
    hero[loc::x] = 840 + 150, hero[loc::y] = 400 + 60;
    scroll_view_update(0);
    EXPECT_EQ(word(6), 840);
    EXPECT_EQ(word(7), 400);
    hero[loc::x] = 840 + 230; // 31 columns past x1 - 1
    hero[loc::y] = 400 + 20;  // 30 rows above y0
    scroll_view_update(0);
    EXPECT_EQ(word(6), 840 + 31);
    EXPECT_EQ(word(7), 400 - 30);

    // max_step 4 with a limit region of the whole window: catches up 4 per frame.
    srec(0)[scroll_word::keep_region] = -1;
    srec(0)[scroll_word::limit_region] = 0;
    srec(0)[scroll_word::max_step] = 4;
    hero[loc::x] = 871 + 160 + 10, hero[loc::y] = 370 + 100;
    for (int k = 1; k <= 3; k++) {
        scroll_view_update(0);
        EXPECT_EQ(word(6), 871 + std::min(4 * k, 10));
    }
    // move_scroll runs the rules again in the same frame, max_step included.
    hero[loc::x] += 20;
    call(bi_move_scroll, {0});
    paint(0);
    EXPECT_EQ(word(6), 881 + 8);
    // Outside the limit region the view jumps to bring the process back to its edge.
    region[3] = {100, 220, 0, 200};
    srec(0)[scroll_word::limit_region] = 3;
    hero[loc::x] = word(6) + 300;
    scroll_view_update(0);
    EXPECT_EQ(word(6) + 219, hero[loc::x]);
    hero[loc::x] = word(6) + 50;
    scroll_view_update(0);
    EXPECT_EQ(word(6) + 100, hero[loc::x]);
}

TEST_F(Follow, AProcessThatDiedMovesNothing) {
    scroll_view_update(0);
    srec(0)[8] = 77; // words the program wrote stay as they are
    hero[loc::x] += 50;
    elimina_proceso(hero[loc::self_id]); // the block keeps its self_id
    for (int32_t dead : {hero[loc::self_id], 12345, 0x7FFFFFFF, -1}) {
        srec(0)[scroll_word::follow] = dead;
        paint(0);
        EXPECT_EQ(word(6), 840);
        EXPECT_EQ(word(7), 400);
        EXPECT_EQ(word(8), 77);
    }
}

// ---------------------------------------------------------------- processes

TEST_F(Scroll, ProcessesAreDrawnInTheWindowByDepth) {
    use_maps(600, 400, 0, 0, {50, 250, 40, 160});
    ASSERT_EQ(start(2, 0).error, 0);
    srec(2)[6] = 100, srec(2)[7] = 30;
    add_map(1, 20, solid(10, 10, 201, {{0, 0}}));
    add_map(1, 21, solid(10, 10, 202, {{0, 0}}));
    const struct {
        int x, y, z, graph, mask, coord;
    } procs[4] = {
        {110, 35, 0, 20, 0, 1},       // at screen (60, 45), drawn first
        {115, 35, -5, 21, 1 << 2, 1}, // nearer, over it
        {95, 25, 0, 21, 1 << 3, 1},   // another scroll's: not drawn
        {300, 300, 0, 21, 0, 0},      // a screen process: not drawn by the scroll
    };
    for (int i = 0; i < 4; i++) {
        int32_t *p = process(i);
        p[loc::x] = procs[i].x, p[loc::y] = procs[i].y, p[loc::z] = procs[i].z;
        p[loc::graph] = procs[i].graph, p[loc::plane_mask] = procs[i].mask;
        p[loc::coord_type] = procs[i].coord;
    }
    paint(2);
    EXPECT_EQ(at(60, 45), 201);
    EXPECT_EQ(at(65, 45), 202);
    EXPECT_EQ(at(69, 54), 202);
    EXPECT_EQ(at(61, 54), 201);
    for (int i = 0; i < 4; i++) EXPECT_EQ(process(i)[loc::drawn_flag], int(i < 2)) << i;
    // At the window's top-left corner, partly outside: clipped to the window.
    process(0)[loc::x] = 95, process(0)[loc::y] = 25;
    paint(2);
    EXPECT_EQ(at(50, 40), 201);
    EXPECT_EQ(at(49, 40), bg);
    EXPECT_EQ(at(50, 39), bg);
}

// ---------------------------------------------------------------- purge

TEST_F(Scroll, StoppingAScrollRemovesTheProcessesNoScrollShows) {
    use_maps(600, 400, 0, 0, {0, 320, 0, 200});
    ASSERT_EQ(start(0, 0).error, 0);
    ASSERT_EQ(start(1, 0).error, 0);
    process(1)[loc::coord_type] = 1; // mask 0: any scroll
    process(2)[loc::coord_type] = 1; // only scroll 0
    process(2)[loc::plane_mask] = 1;
    process(3)[loc::coord_type] = 2; // mode 7, none active
    EXPECT_EQ(call(bi_stop_scroll, {0}).result, 0);
    EXPECT_EQ(process(1)[loc::state], state_alive);
    EXPECT_EQ(process(2)[loc::state], state_free);
    EXPECT_EQ(process(3)[loc::state], state_free);
    EXPECT_EQ(process(0)[loc::state], state_alive); // on the screen
    EXPECT_EQ(srec(0)[6], 0);

    // The running process is marked killed, not freed under its own code.
    id = process(1)[loc::self_id];
    EXPECT_EQ(call(bi_stop_scroll, {1}).result, 1);
    EXPECT_EQ(process(1)[loc::state], state_killed);
    // A mode change stops every plane.
    ASSERT_EQ(start(4, 0).error, 0);
    process(1)[loc::state] = state_alive;
    id = 0;
    stop_planes();
    EXPECT_FALSE(scroll_active(4));
    EXPECT_EQ(process(1)[loc::state], state_free);
}

TEST_F(Scroll, AMapThatGoesAwayIsNeverReadAgain) {
    use_maps(600, 400, 500, 300, {0, 320, 0, 200});
    ASSERT_EQ(start(0, 0).error, 0);
    paint(0);
    ASSERT_TRUE(shows_maps(0));
    add_map(1, 20, solid(10, 10, 201, {{0, 0}}));
    process(0)[loc::coord_type] = 1, process(0)[loc::graph] = 20;
    process(0)[loc::x] = 5, process(0)[loc::y] = 5;
    // The back map is replaced by one of another size, then the front goes.
    add_map(1, 3, solid(20, 20, 4));
    srec(0)[6] = 3;
    paint(0);
    EXPECT_TRUE(iscroll[0].blank);
    EXPECT_EQ(at(100, 100), 0);
    EXPECT_EQ(at(8, 8), 201) << "its processes are still drawn";
    g[1].grf[2] = nullptr;
    srec(0)[6] = 300, srec(0)[7] = 100;
    paint(0);
    EXPECT_EQ(at(100, 100), 0);
    EXPECT_EQ(srec(0)[6], 280) << "positions still follow the words";
    // A map without pixels shows nothing either.
    add_map(1, 6, solid(0, 30, 4));
    ASSERT_EQ(call(bi_start_scroll, {1, 1, 6, 0, 1, 3}).error, 0);
    srec(1)[6] = 5, srec(1)[7] = -9;
    paint(1);
    EXPECT_EQ(at(100, 100), 0);
    call(bi_stop_scroll, {1});
    // A new start shows the maps again (its process went with the old one).
    use_maps(600, 400, 0, 0, {0, 320, 0, 200});
    ASSERT_EQ(start(0, 0).error, 0);
    paint(0);
    EXPECT_TRUE(shows_maps(0));
}

} // namespace
