// collision_test.cpp - collision against processes of a type and the mouse,
// on the screen and in a scroll; out_region, get_real_point and graphic_info.
#include "collision/collision.h"

#include <gtest/gtest.h>

#include "input/mouse.h"
#include "planes/scroll.h"
#include "sprite_fixture.h"

using namespace bi_test;

namespace {

// Checks that a search by type finds the processes whose opaque pixels meet the caller's, and that
// the related built-ins agree with what drawing shows. The fixture lays out eight process blocks
// in mem and makes block 0 the caller; a test places blocks with put, calls a built-in and
// compares the result with a block's id or an error number. The search keeps its cursor in the
// caller's block, so repeated calls go on from the last hit until next_frame clears it. Blocks,
// scroll and cursor keep their values between calls, so the order of steps within a test matters.
class Collide : public SpriteWorld {
  protected:
    static constexpr int count = 8; // process blocks used here

    void SetUp() override {
        SpriteWorld::SetUp();
        for (int i = 0; i < count; i++) {
            int32_t *p = process(i);
            // A process is named by the index of its block in mem: block 3 is id_start + 3 *
            // iloc_len. The block holds that same number, and block() computes it again for the
            // expected results.
            p[loc::self_id] = id_start + i * iloc_len;
            p[loc::state] = state_alive;
            p[loc::size] = 100;
            p[loc::file] = 1;
            p[loc::x] = -1000; // far away until placed
            p[loc::graph] = 1;
        }
        // id_end is the start of the last block, not the word after it: id_start + 7 * iloc_len
        // for eight blocks.
        id_end = id_start + (count - 1) * iloc_len;
        id = id_start; // block 0 calls
        // With no control point given, the anchor is the centre (5, 5), so at x = 50 this graphic
        // covers columns 45..54. The distances in the tests below build on that.
        add_map(1, 1, solid(10, 10, 7));
    }
    void TearDown() override {
        // iscroll is a global that outlives the test; a scroll left on would still be there for
        // the next one.
        iscroll[0].mode = 0;
        SpriteWorld::TearDown();
    }

    static int32_t block(int i) { return id_start + i * iloc_len; }
    // Places block i at (x, y) with graph and type.
    static int32_t *put(int i, int x, int y, int type = 5, int graph = 1) {
        int32_t *p = process(i);
        // Only these four words change. State, size, angle, flags, coord_type and plane_mask keep
        // what an earlier step gave them, so a test that places a block again must reset those
        // itself.
        p[loc::x] = x, p[loc::y] = y, p[loc::type_code] = type, p[loc::graph] = graph;
        return p;
    }
    static Call collide(int type, int ignored = 0) {
        return call_builtin(bi_collision, {type}, ignored);
    }
    // The frame instruction's reset of the search cursor.
    static void next_frame() {
        // Both words go: the cursor, so that the search starts at the first block, and the type it
        // was searching for. Without this a second collide(5) goes on behind the last hit.
        mem[id + loc::scan_next] = 0;
        mem[id + loc::scan_filter] = 0;
    }
};

TEST_F(Collide, BoxesThatOverlapWithoutTouchingPixelsDoNotCollide) {
    // Opaque in the left half only: two of them side by side at 5 pixels'
    // distance overlap in their boxes but not in their pixels.
    add_map(1, 2, {10, 10, {}, [](int x, int) { return uint8_t(x < 5 ? 9 : 0); }});
    // Opaque columns are 45..49 here and 50..54 for block 1 at x = 55, so the boxes 45..54 and
    // 50..59 overlap while no opaque pixel is shared.
    put(0, 50, 50, 1, 2);
    put(1, 55, 50, 5, 2);
    EXPECT_EQ(collide(5).result, 0);
    // One pixel closer, block 1 is opaque in 49..53 and shares column 49 with the caller.
    put(1, 54, 50, 5, 2);
    next_frame();
    EXPECT_EQ(collide(5).result, block(1));
}

TEST_F(Collide, CollidersComeOnceEachInBlockOrderThenZeroUntilTheNextFrame) {
    put(0, 50, 50, 1);
    put(1, 55, 52);
    put(2, 45, 45, 6); // another type
    put(3, 50, 58);
    // This block overlaps the caller and has the right type, so only its killed state keeps it
    // out. The frozen block 6 below does count.
    put(4, 44, 50)[loc::state] = state_killed;
    // Covers 36..45 both ways and so meets the caller in the single pixel (45, 45).
    put(5, 41, 41);
    put(6, 57, 57)[loc::state] = state_frozen;
    put(7, 80, 80); // out of reach
    // The second 0 shows that a finished search stays finished and does not wrap round to block 1.
    const int32_t expected[] = {block(1), block(3), block(5), block(6), 0, 0};
    for (int frame = 0; frame < 2; frame++) {
        for (int32_t want : expected) EXPECT_EQ(collide(5).result, want) << "frame " << frame;
        next_frame();
    }
}

TEST_F(Collide, AnotherTypeRestartsTheSearch) {
    put(0, 50, 50, 1);
    put(1, 52, 50);
    put(2, 50, 52, 6);
    put(3, 48, 50);
    // No next_frame in this test: the change of type alone has to restart the search, and the last
    // call, with the type unchanged, has to go on to block 3.
    EXPECT_EQ(collide(5).result, block(1));
    EXPECT_EQ(collide(6).result, block(2));
    EXPECT_EQ(collide(5).result, block(1)) << "type 5 from the first block again";
    EXPECT_EQ(collide(5).result, block(3));
}

TEST_F(Collide, ScaledRotatedAndTranslucentCandidatesCollideWhereTheirPixelsAre) {
    put(0, 50, 50, 1); // covers 45..54
    // The caller's last column is 54. At x = 59 a full-size candidate covers 54..63 and touches
    // it; at half size it is 5 pixels wide and falls short. The flat bar at y = 60 covers rows
    // 59..61; turned by 90000, a quarter turn in thousandths of a degree, it reaches about 10
    // pixels up, to row 50. From y = 72 it gets only to about row 62.
    struct Case {
        const char *what;
        int x, y, size, angle, flags, graph;
        bool hits;
    } cases[] = {
        {"full size just right of it", 60, 50, 100, 0, 0, 1, false},
        {"full size touching", 59, 50, 100, 0, 0, 1, true},
        {"half size where full size would touch", 59, 50, 50, 0, 0, 1, false},
        {"half size reaching in", 56, 50, 50, 0, 0, 1, true},
        {"translucent, touching", 59, 50, 100, 0, 4, 1, true},
        {"translucent, its colour 0 over the caller", 50, 50, 100, 0, 4, 3, false},
        {"a flat bar across below", 50, 60, 100, 0, 0, 4, false},
        {"the bar turned upright into it", 50, 60, 100, 90000, 0, 4, true},
        {"the bar turned, but too far", 50, 72, 100, 90000, 0, 4, false},
    };
    add_map(1, 3, solid(10, 10, 0));
    add_map(1, 4, solid(21, 3, 3)); // anchor (10, 1)
    for (const Case &k : cases) {
        int32_t *c = put(1, k.x, k.y, 5, k.graph);
        // Set for every case, because put leaves them alone and the previous case's angle or size
        // would carry over.
        c[loc::size] = k.size, c[loc::angle] = k.angle, c[loc::flags] = k.flags;
        next_frame();
        EXPECT_EQ(collide(5).result, k.hits ? block(1) : 0) << k.what;
    }
}

// The testing form finds a hit exactly where drawing would put a pixel on an
// opaque one: every transform, probed one buffer pixel at a time.
TEST_F(Collide, TestingFormAgreesWithDrawingPixelForPixel) {
    // The anchor off the centre and the diagonal holes leave the graphic without symmetry, so a
    // wrong mirror or turn changes which pixels are opaque.
    const uint8_t *m = add_map(
        1, 2, {9, 6, {{2, 1}}, [](int x, int y) { return uint8_t((x + 2 * y) % 3 ? 5 : 0); }});
    constexpr int n = 40;
    std::vector<uint8_t> drawn(n * n), probe(n * n);
    struct T {
        int angle, size, flags;
    } transforms[] = {{0, 100, 0},     {0, 100, 3},     {0, 170, 1},     {0, 60, 2},
                      {30000, 100, 0}, {90000, 130, 1}, {200000, 80, 2}, {359000, 250, 3}};
    for (const T &t : transforms) {
        std::fill(drawn.begin(), drawn.end(), 0);
        // The drawing code works on these globals: the target buffer, its size and the clip box,
        // here the whole 40 x 40 buffer. Only target_buf changes for the probes below.
        target_buf = drawn.data(), target_an = target_al = n;
        clipx0 = clipy0 = 0, clipx1 = clipy1 = n;
        draw_map(m, 20, 20, t.angle, t.size, t.flags);
        int hits = 0;
        for (int i = 0; i < n * n; i++) {
            std::fill(probe.begin(), probe.end(), 0);
            // With a single opaque pixel in the buffer, a hit can only come from that pixel, so
            // the 1600 probes map out the shape the test sees.
            probe[i] = 1;
            target_buf = probe.data();
            // The drawing ran without flag 4 and the test runs with it, so the agreement also says
            // that this flag does not change which pixels count.
            const bool hit = map_touches(m, 20, 20, t.angle, t.size, t.flags | 4);
            ASSERT_EQ(hit, drawn[i] != 0) << "pixel " << i % n << ", " << i / n << " angle "
                                          << t.angle << " size " << t.size << " flags " << t.flags;
            hits += hit;
            EXPECT_EQ(probe[i], 1) << "the test writes nothing";
        }
        // Guards against agreement on nothing: with a graphic drawn outside the buffer, each
        // comparison would pass as false == false.
        EXPECT_GE(hits, 8);
    }
}

TEST_F(Collide, PreTestsRejectDistantCandidates) {
    put(0, 50, 50, 1);
    put(1, 200, 50)[loc::angle] = 45000;
    put(2, 50, 150)[loc::size] = 50;
    put(3, 51, 51);
    // The counters run on across calls, so the test compares differences. Blocks 1 and 2 must fall
    // to the pre-test and only block 3 reach the pixel comparison; the blocks left unplaced are
    // not in either count.
    const uint64_t rejected = collision_rejected, traced = collision_traced;
    EXPECT_EQ(collide(5).result, block(3));
    EXPECT_EQ(collision_rejected - rejected, 2u);
    EXPECT_EQ(collision_traced - traced, 1u);
}

TEST_F(Collide, MouseOnAnOpaquePixelOfTheCaller) {
    // The hole at map pixel (5, 5) is the anchor, so it lands on the process position itself.
    add_map(1, 2, {10, 10, {}, [](int x, int y) { return uint8_t(x == 5 && y == 5 ? 0 : 9); }});
    put(0, 50, 50, 1, 2); // covers 45..54, hole at (50, 50)
    struct Case {
        int mx, my;
        bool hits;
    } cases[] = {{45, 45, true}, {54, 54, true}, {50, 50, false}, {55, 50, false}, {44, 44, false}};
    for (const Case &k : cases) {
        mouse[mouse_word::x] = k.mx, mouse[mouse_word::y] = k.my;
        // Type 0 asks about the mouse, and a hit returns the caller's own id. No next_frame is
        // needed between cases, as the check after the loop confirms.
        EXPECT_EQ(collide(0).result, k.hits ? block(0) : 0) << k.mx << ", " << k.my;
    }
    EXPECT_EQ(mem[id + loc::scan_next], 0) << "the mouse test leaves the cursor alone";
}

TEST_F(Collide, ScrollAndScreenProcessesMeetOnTheScreen) {
    IScroll &s = iscroll[0];
    s.mode = 1, s.x = 100, s.y = 50, s.an = 100, s.al = 100;
    s.front.x = 20, s.front.y = 10;         // map (20, 10) shows at screen (100, 50)
    // Screen position is map position minus the scroll's front plus the window's corner: 30 - 20 +
    // 100 = 110 and 20 - 10 + 50 = 60.
    put(0, 30, 20, 1)[loc::coord_type] = 1; // on the screen at (110, 60)
    put(1, 115, 65);                        // a screen process over it
    EXPECT_EQ(collide(5).result, block(1));
    // Block 1 still has screen coordinates, so it now covers 25..34 there, far from the caller at
    // 110, though both hold (30, 20).
    put(1, 30, 20);              // the same numbers, but on the screen
    int32_t *c = put(2, 33, 22); // in the scroll beside the caller
    c[loc::coord_type] = 1;
    c[loc::plane_mask] = 2; // shown by scroll 1 only
    next_frame();
    EXPECT_EQ(collide(5).result, 0);
    // Bit 0 of the mask stands for scroll 0, which the caller is in; block 2 then shows at (113,
    // 62), 3 pixels right of the caller.
    c[loc::plane_mask] = 1;
    next_frame();
    EXPECT_EQ(collide(5).result, block(2));
    // A screen caller meets a scroll process through the scroll showing it.
    process(0)[loc::coord_type] = 0;
    // put keeps coord_type, so the line above had to make the caller a screen process first; it
    // now stands one pixel left of where block 2 shows.
    put(0, 112, 62, 1);
    next_frame();
    EXPECT_EQ(collide(5).result, block(2));
    s.mode = 0; // no scroll shows it any more
    next_frame();
    EXPECT_EQ(collide(5).result, 0);
}

TEST_F(Collide, ErrorsAndTheirFallbacks) {
    put(0, 50, 50, 1)[loc::coord_type] = 2;
    EXPECT_EQ(collide(5).error, err_collision_m7);
    process(0)[loc::coord_type] = 0;
    process(0)[loc::graph] = 9;
    EXPECT_EQ(collide(5).error, err_no_graph);
    EXPECT_EQ(collide(5, err_no_graph).result, 0);
    // put also gives the caller graphic 1 back, so the size is the only thing wrong: 10 pixels at
    // 100000 percent are 10000.
    put(0, 50, 50, 1)[loc::size] = 100000; // a box of 10000 x 10000 pixels
    EXPECT_EQ(collide(5).error, err_no_memory);
    // A bad graphic of a candidate only skips it.
    process(0)[loc::size] = 100;
    // Graphic 9 does not exist. For the caller that was an error; here the search must pass over
    // block 1 and go on to block 2.
    put(1, 50, 50, 5, 9);
    put(2, 50, 50);
    EXPECT_EQ(collide(5).result, block(2));
}

// The box out_region and the collision pre-test take for a graphic is the
// one its drawing covers, mirrored either way, scaled or not (the anchor off
// the centre, so that a mirror moves the box).
TEST_F(Collide, TheBoxOfAGraphicIsWhatItsDrawingCovers) {
    // The anchor (2, 1) leaves 2 pixels to its left and 6 to its right: drawn at x = 100 the
    // graphic covers 98..106, and mirrored in x 94..102.
    const uint8_t *m = add_map(1, 5, solid(9, 6, 7, {{2, 1}}));
    for (int flags : {0, blit_mirror_x, blit_mirror_y, blit_mirrors}) {
        for (int size : {100, 200}) {
            // Cleared for each case, since changed() measures whatever differs from the background
            // and would otherwise include earlier drawings.
            std::fill(screen.begin(), screen.end(), bg);
            put_sprite(1, 5, 100, 80, 0, size, flags, 0, copia, vga_an, vga_al);
            const ScreenBox b = graphic_box(ShownGraphic{m, 0, size, flags}, 100, 80);
            EXPECT_EQ(changed(), (Box{int(b.x0), int(b.y0), int(b.x1), int(b.y1)}))
                << "flags " << flags << " size " << size;
        }
    }
}

TEST_F(Collide, OutRegionAtTheEdges) {
    auto out = [](int32_t pid, int reg, int ignored = 0) {
        return call_builtin(bi_out_region, {pid, reg}, ignored);
    };
    // The order is x from, x to, y from, y to, with the ends outside: at y = 155 the graphic
    // starts in row 150 and is out, at 154 it starts in row 149 and is in.
    region[3] = {100, 200, 50, 150};
    // One pixel inside is enough: at x = -4 the graphic covers -9..0 and counts as in, at -5 it
    // ends at -1 and is out. At 5 percent it would be half a pixel wide, yet it still counts at
    // its own position.
    struct Case {
        int x, y, size, reg, result;
    } cases[] = {
        {-5, 50, 100, 0, 1},  {-4, 50, 100, 0, 0},  {324, 50, 100, 0, 0},  {325, 50, 100, 0, 1},
        {95, 100, 100, 3, 1}, {96, 100, 100, 3, 0}, {150, 155, 100, 3, 1}, {150, 154, 100, 3, 0},
        {99, 100, 5, 3, 1},   {100, 100, 5, 3, 0},  {150, 100, 100, 3, 0},
    };
    for (const Case &k : cases) {
        put(1, k.x, k.y)[loc::size] = k.size;
        EXPECT_EQ(out(block(1), k.reg).result, k.result)
            << k.x << ", " << k.y << " size " << k.size;
    }
    EXPECT_EQ(out(block(1), 32).error, err_region_number);
    EXPECT_EQ(out(block(1), 32, err_region_number).result, 1);
    // An index inside a block but not at its start names no process; the answer is "out", without
    // an error.
    EXPECT_EQ(out(block(1) + 1, 0).result, 1) << "not a process";
    EXPECT_EQ(out(-7, 0).result, 1);
    process(1)[loc::coord_type] = 2;
    EXPECT_EQ(out(block(1), 0).error, err_region_test_m7);
    // In a scroll: what its window shows of it.
    IScroll &s = iscroll[0];
    s.mode = 1, s.x = 0, s.y = 0, s.an = 120, s.al = 100, s.front.x = 0, s.front.y = 0;
    process(1)[loc::coord_type] = 1;
    put(1, 150, 100);
    // The graphic covers columns 145..154, inside region 3, but the scroll's window ends before
    // column 120.
    EXPECT_EQ(out(block(1), 3).result, 1) << "inside the region, but outside the window";
    put(1, 120, 60);
    // Columns 115..119 are in both the window and the region, which is enough.
    EXPECT_EQ(out(block(1), 3).result, 0);
}

TEST_F(Collide, GetRealPoint) {
    // Point 0 is the anchor. Point 1 lies (+3, -3) from it and point 2 (+3, 0), the offsets the
    // expected results come from.
    add_map(1, 2, solid(10, 10, 7, {{5, 5}, {8, 2}, {8, 5}}));
    const int32_t vx = 60000, vy = 60001;
    // Point 1 gives 100 + 3 and 80 - 3; size 200 doubles the offset, flag 1 negates its x and flag
    // 2 its y. Point 2 turned by 45 degrees lies (2.12, -2.12) away, and (102.12, 77.88) is cut to
    // (102, 77). With resolution 10 positions are in tenths of a pixel, so 3 pixels become 30.
    struct Case {
        int point, x, y, angle, size, flags, resolution, rx, ry;
    } cases[] = {
        {0, 100, 80, 0, 100, 0, 0, 100, 80},      {1, 100, 80, 0, 100, 0, 0, 103, 77},
        {1, 100, 80, 0, 100, 1, 0, 97, 77},       {1, 100, 80, 0, 100, 2, 0, 103, 83},
        {1, 100, 80, 0, 200, 0, 0, 106, 74},      {2, 100, 80, 45000, 100, 0, 0, 102, 77},
        {2, 100, 80, 45000, 100, 1, 0, 97, 77},   {0, 100, 80, 45000, 300, 0, 0, 100, 80},
        {1, 1000, 800, 0, 100, 0, 10, 1030, 770},
    };
    for (const Case &k : cases) {
        int32_t *p = put(0, k.x, k.y, 1, 2);
        p[loc::angle] = k.angle, p[loc::size] = k.size, p[loc::flags] = k.flags;
        p[loc::resolution] = k.resolution;
        Call c = call_builtin(bi_get_real_point, {k.point, vx, vy});
        EXPECT_EQ(c.result, k.point);
        EXPECT_EQ(std::make_pair(mem[vx], mem[vy]), std::make_pair(k.rx, k.ry))
            << "point " << k.point << " angle " << k.angle << " size " << k.size << " flags "
            << k.flags;
    }
    // A marker value: a refused point must leave the variable as it was, even when the error is
    // ignored.
    mem[vx] = mem[vy] = 12345;
    EXPECT_EQ(call_builtin(bi_get_real_point, {3, vx, vy}).error, err_point_number);
    EXPECT_EQ(call_builtin(bi_get_real_point, {3, vx, vy}, err_point_number).result, 3);
    EXPECT_EQ(mem[vx], 12345);
    EXPECT_EQ(call_builtin(bi_get_real_point, {0, -1, vy}).error, err_range_outside_data);
}

TEST_F(Collide, GraphicInfo) {
    add_map(1, 2, solid(11, 7, 7));
    add_map(1, 3, solid(11, 7, 7, {{2, 6}}));
    auto info = [](int file, int graph, int code, int ignored = 0) {
        return call_builtin(bi_graphic_info, {file, graph, code}, ignored);
    };
    EXPECT_EQ(info(1, 2, 0).result, 11);
    EXPECT_EQ(info(1, 2, 1).result, 7);
    // Codes 2 and 3 ask for the anchor. Without a control point it is the centre, halves dropped:
    // 11 / 2 = 5 and 7 / 2 = 3. Graphic 3 has its own point 0, which wins.
    EXPECT_EQ(info(1, 2, 2).result, 5);
    EXPECT_EQ(info(1, 2, 3).result, 3);
    EXPECT_EQ(info(1, 3, 2).result, 2);
    EXPECT_EQ(info(1, 3, 3).result, 6);
    EXPECT_EQ(info(1, 2, 4).error, err_graphic_info_code);
    EXPECT_EQ(info(1, 2, 4, err_graphic_info_code).result, 0);
    EXPECT_EQ(info(64, 2, 0).error, err_file_number);
    EXPECT_EQ(info(1, 9, 0, err_no_graph).result, 0);
}

} // namespace
