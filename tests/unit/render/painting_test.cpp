// Painting without processes: put_screen, regions, the background, pixels,
// points and copies into maps.
#include <algorithm>
#include <climits>

#include "builtin_call.h"
#include "sprite_fixture.h"

namespace {

// A pattern that tells every pixel of a large map apart from its neighbours.
MapSpec pattern(int w, int h, std::vector<std::pair<int, int>> points = {}) {
    // The colours run from 1 to 250, so a copied pixel is never 0, the value expected where the
    // map does not reach. One step right adds 1 and one row down adds 7, wrapping after 250.
    return {w, h, std::move(points), [](int x, int y) { return uint8_t(1 + (x + 7 * y) % 250); }};
}

class PutScreen : public SpriteWorld {
  protected:
    // put_screen(file, graph) as CALLB runs it; the error reported (0: none).
    int put_screen(int32_t file, int32_t graph) {
        return error_of([&] {
            // Two arguments raise sp from 5 to 7, and the built-in has to leave one result in
            // their place, at 6. An index other than 0 at the start lets a wrong pop show.
            sp = 5;
            pila[++sp] = file;
            pila[++sp] = graph;
            bi_put_screen();
            EXPECT_EQ(sp, 6);
            EXPECT_EQ(pila[sp], file) << "the result is the first argument";
        });
    }
    uint8_t back(int x, int y) const { return background[size_t(y) * vga_an + x]; }
};

TEST_F(PutScreen, TopLeftCornerGoesToTheScreensCornerWhateverTheAnchor) {
    // The points change from case to case while the expected picture depends on the size alone,
    // which is how the test shows that the anchor plays no part.
    struct Case {
        int w, h;
        std::vector<std::pair<int, int>> points;
    } cases[] = {
        {40, 30, {{160, 100}}}, // anchor outside the map
        {40, 30, {}},           // centre anchor
        {40, 30, {{0xFFFF, 5}}},
        {400, 300, {{3, 3}}}, // larger than the screen: cut to it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " points " << c.points.size());
        // With 99 everywhere beforehand, a pixel that put_screen neither paints nor sets to 0 is
        // noticed.
        std::fill(background.begin(), background.end(), 99);
        add_map(1, 3, pattern(c.w, c.h, c.points));
        ASSERT_EQ(put_screen(1, 3), 0);
        for (int y = 0; y < vga_al; y++)
            for (int x = 0; x < vga_an; x++) {
                const uint8_t want = x < c.w && y < c.h ? uint8_t(1 + (x + 7 * y) % 250) : 0;
                ASSERT_EQ(back(x, y), want) << "at " << x << ", " << y;
            }
    }
    EXPECT_EQ(changed(), none) << "the frame buffer is left alone";
}

TEST_F(PutScreen, Region0ClipsThePicture) {
    // A region lists x0, x1, y0, y1 with exclusive ends, so this one keeps columns 10 to 49 and
    // rows 20 to 39. The picture is cut but not moved: screen pixel (10, 20) still shows map pixel
    // (10, 20), colour 1 + 150 = 151.
    region[0] = {10, 50, 20, 40};
    add_map(1, 3, pattern(320, 200));
    ASSERT_EQ(put_screen(1, 3), 0);
    for (int y = 0; y < vga_al; y++)
        for (int x = 0; x < vga_an; x++) {
            const bool inside = x >= 10 && x < 50 && y >= 20 && y < 40;
            ASSERT_EQ(back(x, y), inside ? uint8_t(1 + (x + 7 * y) % 250) : 0)
                << "at " << x << ", " << y;
        }
}

TEST_F(PutScreen, BadGraphicsReportAndLeaveTheBackground) {
    std::fill(background.begin(), background.end(), 99);
    struct Case {
        int32_t file, graph;
        int error;
    } cases[] = {{64, 1, 109}, {1, 1000, 110}, {0, 2000, 110}, {2, 1, 111}, {1, 4, 121}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "file " << c.file << " graph " << c.graph);
        EXPECT_EQ(put_screen(c.file, c.graph), c.error);
    }
    // The 99 has to survive all five failures, so an error must be found before the background is
    // touched.
    for (uint8_t b : background) ASSERT_EQ(b, 99);
}

} // namespace

// ---------------------------------------------------------------- regions, pixels, maps

namespace {

using bi_test::call_builtin;

class Painting : public SpriteWorld {
  protected:
    uint8_t back(int x, int y) const { return background[size_t(y) * vga_an + x]; }
    // The pixels of map (file, graph) as a vector, row by row.
    static std::vector<uint8_t> pixels_of(int file, int graph) {
        const uint8_t *m = g[file].grf[graph];
        // The vector is a copy, so it keeps the pixels as they are now even if a later built-in
        // draws into the map.
        return {map_pixels(m), map_pixels(m) + map_pixel_count(m)};
    }
};

TEST_F(Painting, DefineRegionCutsTheRectangleToTheScreen) {
    // A rectangle from -10 with width 50 ends at 40, so 0 to 40 remains; one from 300 would end at
    // 350 and is cut to 320. A rectangle wholly off the screen or with a negative size gives 120
    // and leaves the region as init_regions set it. In the last row INT_MIN + INT_MAX is -1, which
    // ends left of the screen.
    struct Case {
        int32_t n, x, y, w, h;
        int32_t result;
        int error;
        Region want; // of region n (region 1 when n is out of range)
    } cases[] = {
        {1, -10, -10, 50, 50, 1, 0, {0, 40, 0, 40}},
        {1, 300, 190, 50, 50, 1, 0, {300, 320, 190, 200}},
        {1, 10, 10, 0, 5, 1, 0, {10, 10, 10, 15}}, // empty, accepted
        {1, 400, 0, 10, 10, 1, 120, {0, 320, 0, 200}},
        {1, 0, 0, -1, 10, 1, 120, {0, 320, 0, 200}},
        {40, 0, 0, 10, 10, 0, 108, {0, 320, 0, 200}},
        {-1, 0, 0, 10, 10, 0, 108, {0, 320, 0, 200}},
        {31, INT_MIN, INT_MIN, INT_MAX, INT_MAX, 120, 120, {0, 320, 0, 200}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.n << ": " << c.x << ", " << c.y << ", " << c.w << ", " << c.h);
        init_regions();
        EXPECT_EQ(call_builtin(bi_define_region, {c.n, c.x, c.y, c.w, c.h}).error, c.error);
        // The first call shows the error, and this second one ignores it so that the result can be
        // read. After error 120 that is still the region's number, after 108 it is 0.
        EXPECT_EQ(call_builtin(bi_define_region, {c.n, c.x, c.y, c.w, c.h}, c.error).result,
                  c.error == 120 ? c.n : c.result);
        const Region &r = region[c.n >= 0 && c.n < 32 ? c.n : 1];
        EXPECT_EQ((std::vector<int>{r.x0, r.x1, r.y0, r.y1}),
                  (std::vector<int>{c.want.x0, c.want.x1, c.want.y0, c.want.y1}));
    }
}

TEST_F(Painting, PutAndXputPaintTheBackgroundOnly) {
    add_map(1, 3, numbered(4, 3, {{1, 1}}));
    // The anchor (1, 1) lands on (10, 20), so the map's top left corner is at (9, 19).
    EXPECT_EQ(call_builtin(bi_put, {1, 3, 10, 20}).result, 1);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(back(9 + x, 19 + y), 1 + x + 4 * y);
    region[2] = {100, 102, 0, 200};
    // The anchor lands on (100, 50), so screen row 49 shows map row 0, with the colours 1 to 4.
    // Mirrored, map column 0 appears to the right of the anchor at 101, and column 2 at 99, which
    // region 2 cuts off.
    EXPECT_EQ(call_builtin(bi_xput, {1, 3, 100, 50, 0, 100, 1, 2}).result, 1);
    EXPECT_EQ(back(99, 49), 0) << "outside region 2";
    EXPECT_EQ(back(100, 49), 2) << "mirrored about the anchor: map column 1";
    EXPECT_EQ(back(101, 49), 1);
    EXPECT_EQ(call_builtin(bi_put, {1, 4, 0, 0}).error, 121);
    EXPECT_EQ(call_builtin(bi_xput, {64, 3, 0, 0, 0, 100, 0, 0}).error, 109);
    EXPECT_EQ(changed(), none) << "the frame buffer is left alone";

    bi_test::Call c = call_builtin(bi_clear_screen, {});
    EXPECT_EQ(c.result, 0);
    for (uint8_t b : background) ASSERT_EQ(b, 0);
}

TEST_F(Painting, PixelsOutsideTheirBufferAreIgnoredAndReadAsZero) {
    add_map(1, 5, solid(6, 4, 9));
    const int32_t points[][2] = {{0, 0},   {319, 199}, {5, 3}, {-1, 0}, {0, -1},
                                 {320, 0}, {0, 200},   {6, 0}, {0, 4},  {INT_MIN, INT_MAX}};
    for (auto [x, y] : points) {
        SCOPED_TRACE(testing::Message() << x << ", " << y);
        const bool on_screen = x >= 0 && y >= 0 && x < 320 && y < 200;
        const bool on_map = x >= 0 && y >= 0 && x < 6 && y < 4;
        // Only the low byte of the colour is kept, 0x34 of 0x1234. The result is x even for a
        // point that is not painted.
        EXPECT_EQ(call_builtin(bi_put_pixel, {x, y, 0x1234}).result, x);
        EXPECT_EQ(call_builtin(bi_get_pixel, {x, y}).result, on_screen ? 0x34 : 0);
        EXPECT_EQ(call_builtin(bi_map_put_pixel, {1, 5, x, y, 7}).result, 1);
        EXPECT_EQ(call_builtin(bi_map_get_pixel, {1, 5, x, y}).result, on_map ? 7 : 0);
    }
    int on = 0;
    for (uint8_t b : background) on += b == 0x34;
    // Five of the ten points are on the screen: (0, 0), (319, 199), (5, 3), (6, 0) and (0, 4).
    // Without a check on x, (320, 0) would land on the first pixel of the next row and raise the
    // count.
    EXPECT_EQ(on, 5);
    EXPECT_EQ(call_builtin(bi_map_put_pixel, {1, 6, 0, 0, 7}).error, 121);
    EXPECT_EQ(call_builtin(bi_map_get_pixel, {2, 5, 0, 0}).error, 111);
    EXPECT_EQ(call_builtin(bi_map_get_pixel, {2, 5, 0, 0}, 111).result, 0);
}

TEST_F(Painting, GetPointStoresSignedValuesOfExistingPointsOnly) {
    add_map(1, 5, solid(6, 4, 9, {{3, 2}, {0xFFFF, 0xFFFE}}));
    // These are word indexes into mem, where the built-in stores the two coordinates. The 77 put
    // there first shows whether anything was written.
    const int32_t vx = 30000, vy = 30001;
    mem[vx] = mem[vy] = 77;
    EXPECT_EQ(call_builtin(bi_get_point, {1, 5, 1, vx, vy}).result, 0);
    // Coordinates are read as signed 16-bit values, so 0xFFFF becomes -1 and 0xFFFE becomes -2.
    EXPECT_EQ(mem[vx], -1);
    EXPECT_EQ(mem[vy], -2);
    EXPECT_EQ(call_builtin(bi_get_point, {1, 5, 0, vx, vy}).result, 0);
    EXPECT_EQ(mem[vx], 3);
    EXPECT_EQ(mem[vy], 2);
    mem[vx] = mem[vy] = 77;
    // The map has points 0 and 1, so 2 is the first number past them. A missing point gives no
    // error, only the result 0.
    for (int32_t n : {2, -1, 1000})
        EXPECT_EQ(call_builtin(bi_get_point, {1, 5, n, vx, vy}).result, 0);
    EXPECT_EQ(mem[vx], 77) << "a point number equal to the number of points stores nothing";
    // An index outside mem, on either side and for either coordinate, is reported before anything
    // can be stored there.
    EXPECT_EQ(call_builtin(bi_get_point, {1, 5, 0, -5, vy}).error, 122);
    EXPECT_EQ(call_builtin(bi_get_point, {1, 5, 0, vx, INT_MAX}).error, 122);
    EXPECT_EQ(call_builtin(bi_get_point, {1, 1000, 0, vx, vy}).error, 110);
}

TEST_F(Painting, MapPutDrawsIntoTheDestinationClippedToIt) {
    add_map(1, 1, solid(8, 8, 0));
    add_map(1, 2, numbered(3, 3, {{0, 0}}));
    // The arguments are file, destination, source and position. A 3 x 3 source placed at (6, 6) of
    // an 8 x 8 map keeps its first 2 x 2 pixels, colours 1, 2, 4 and 5, so 64 - 4 pixels remain 0.
    EXPECT_EQ(call_builtin(bi_map_put, {1, 1, 2, 6, 6}).result, 1);
    const std::vector<uint8_t> d = pixels_of(1, 1);
    EXPECT_EQ(d[6 * 8 + 6], 1);
    EXPECT_EQ(d[7 * 8 + 7], 5);
    EXPECT_EQ(std::count(d.begin(), d.end(), 0), 64 - 4);
    // map_xput: size 200 doubles the source about its anchor.
    add_map(1, 3, solid(10, 10, 0));
    EXPECT_EQ(call_builtin(bi_map_xput, {1, 3, 2, 0, 0, 0, 200, 0}).result, 1);
    const std::vector<uint8_t> x = pixels_of(1, 3);
    EXPECT_EQ(x[0], 1);
    // Doubled, the source covers 6 x 6 = 36 pixels. The last of them, (5, 5), shows source pixel
    // (2, 2), colour 9.
    EXPECT_EQ(x[5 * 10 + 5], 9);
    EXPECT_EQ(std::count(x.begin(), x.end(), 0), 100 - 36);
    EXPECT_EQ(call_builtin(bi_map_put, {1, 4, 2, 0, 0}).error, 121);
    EXPECT_EQ(call_builtin(bi_map_put, {1, 1, 4, 0, 0}).error, 121);
    EXPECT_EQ(call_builtin(bi_map_put, {1, 1000, 2, 0, 0}).error, 110);
    EXPECT_EQ(call_builtin(bi_map_xput, {64, 1, 2, 0, 0, 0, 100, 0}).error, 109);
}

TEST_F(Painting, MapBlockCopyCopiesThePartInsideTheDestination) {
    // Every third diagonal is colour 0, to test transparency. The other colours reach at most 10 +
    // 7 + 70 = 87, so none can be mistaken for the 99 of the destination.
    auto pattern = [](int x, int y) { return uint8_t((x + y) % 3 ? 10 + x + 10 * y : 0); };
    add_map(1, 1, solid(10, 10, 99));
    add_map(1, 2, {8, 8, {}, pattern});
    // The block (2, 3, 5, 4) of the source goes to (-2, 7): only its part at
    // x 0..2, y 7..9 lands.
    EXPECT_EQ(call_builtin(bi_map_block_copy, {1, 1, -2, 7, 2, 2, 3, 5, 4}).result, 1);
    const std::vector<uint8_t> d = pixels_of(1, 1);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 10; x++) {
            uint8_t want = 99;
            if (x <= 2 && y >= 7) {
                // The first 2 adds the columns lost on the left, the second the block's own start:
                // destination pixel (0, 7) comes from source pixel (4, 3).
                const uint8_t s = pattern(x + 2 + 2, y - 7 + 3);
                want = s ? s : 99; // colour 0 is not copied
            }
            ASSERT_EQ(d[y * 10 + x], want) << x << ", " << y;
        }
    // A map copied onto itself reads the block as it was.
    EXPECT_EQ(call_builtin(bi_map_block_copy, {1, 2, 1, 1, 2, 0, 0, 7, 7}).result, 1);
    const std::vector<uint8_t> s = pixels_of(1, 2);
    for (int y = 1; y < 8; y++)
        for (int x = 1; x < 8; x++) {
            // The block moves by one pixel right and down within the same map, so source and
            // destination overlap. The expected values come from the pattern, not from the map: a
            // plain copy from the top would read pixels it had already overwritten. Where the
            // source is 0, the old pixel stays.
            const uint8_t from = pattern(x - 1, y - 1);
            ASSERT_EQ(s[y * 8 + x], from ? from : pattern(x, y)) << x << ", " << y;
        }
    EXPECT_EQ(call_builtin(bi_map_block_copy, {1, 1, 0, 0, 3, 0, 0, 1, 1}).error, 121);
    EXPECT_EQ(call_builtin(bi_map_block_copy, {1, 1, 0, 0, 1000, 0, 0, 1, 1}).error, 110);
    EXPECT_EQ(call_builtin(bi_map_block_copy, {1, 4, 0, 0, 1000, 0, 0, 1, 1}).error, 110)
        << "a code out of range comes before a missing map";
    EXPECT_EQ(call_builtin(bi_map_block_copy, {1, 4, 0, 0, 1, 0, 0, 1, 1}).error, 121);
    // The file is checked first: 109 is reported although the source code 1000 is out of range
    // too.
    EXPECT_EQ(call_builtin(bi_map_block_copy, {64, 1, 0, 0, 1000, 0, 0, 1, 1}).error, 109);
}

TEST_F(Painting, ScreenCopyScalesTheRegionIntoTheMap) {
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) screen[y * 320 + x] = uint8_t(x ^ (y * 3));
    add_map(1, 1, solid(120, 90, 1));
    region[3] = {40, 300, 10, 190}; // 260 x 180
    // Into (5, -4, 100, 200): 100 columns from x 5, lines 0..89 (cut to the map).
    EXPECT_EQ(call_builtin(bi_screen_copy, {3, 1, 1, 5, -4, 100, 200}).result, 3);
    const std::vector<uint8_t> d = pixels_of(1, 1);
    // The steps are in 1/256 of a pixel. Across, 260 * 256 / 100 = 665.6 becomes 665, so the last
    // column reads from 40 + 99 * 665 / 256 = 297. Down, the divisor is the 90 lines left after
    // the cut, not the 200 asked for, which gives 512, or two screen rows for each map line.
    const int sx = int(float(260 * 256) / 100.0f), sy = int(float(180 * 256) / 90.0f);
    for (int y = 0; y < 90; y++)
        for (int x = 0; x < 120; x++) {
            const bool inside = x >= 5 && x < 105;
            const int cx = 40 + (x - 5) * sx / 256, cy = 10 + y * sy / 256;
            ASSERT_EQ(d[y * 120 + x], inside ? uint8_t(cx ^ (cy * 3)) : 1) << x << ", " << y;
        }
    // A region beyond the screen (an older, larger mode) is cut to the screen.
    region[4] = {-100, 1000, -100, 1000};
    add_map(1, 2, solid(320, 200, 1));
    EXPECT_EQ(call_builtin(bi_screen_copy, {4, 1, 2, 0, 0, 320, 200}).error, 0);
    // Cut to the screen, the region is 320 x 200 like the map, so the scale is 1 and the copy is
    // exact.
    EXPECT_EQ(pixels_of(1, 2), screen);
    EXPECT_EQ(call_builtin(bi_screen_copy, {32, 1, 2, 0, 0, 1, 1}).error, 108);
    EXPECT_EQ(call_builtin(bi_screen_copy, {-1, 1, 2, 0, 0, 1, 1}).error, 108);
    EXPECT_EQ(call_builtin(bi_screen_copy, {0, 1, 9, 0, 0, 1, 1}).error, 121);
}

} // namespace
