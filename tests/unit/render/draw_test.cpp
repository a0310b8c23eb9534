// draw_test.cpp - the primitive drawings: lines in every direction and
// through the clip rectangle, the opacity chains, boxes, ellipses, the
// drawing slots and their built-ins.
#include "render/draw.h"

#include <array>
#include <climits>
#include <set>
#include <utility>

#include "builtin_call.h"
#include "render/spans.h"
#include "sprite_fixture.h"

namespace {

using bi_test::call_builtin;
using Pixel = std::pair<int64_t, int64_t>;

// The line as its definition reads, step by step from the first end point,
// with nothing clipped.
std::vector<Pixel> reference_line(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0);
    const int sx = x1 >= x0 ? 1 : -1, sy = y1 >= y0 ? 1 : -1;
    const bool xmajor = dx >= dy;
    const int64_t major = xmajor ? dx : dy, minor = xmajor ? dy : dx;
    // d is the midpoint test of Bresenham's line, doubled to stay whole. From (0, 0) to (10, 5) it
    // starts at 2 * 5 - 10 = 0, which is not above 0, so the first step goes to (1, 0) and d
    // becomes 10; the second goes to (2, 1) and d is 0 again. Because a tie leaves the minor axis
    // alone, a line and its reverse can differ in pixels: the reverse passes (9, 5), this one (9,
    // 4).
    int64_t x = x0, y = y0, d = 2 * minor - major;
    std::vector<Pixel> out{{x, y}};
    for (int64_t i = 0; i < major; i++) {
        if (xmajor)
            x += sx;
        else
            y += sy;
        if (d > 0) {
            if (xmajor)
                y += sy;
            else
                x += sx;
            d += 2 * (minor - major);
        } else {
            d += 2 * minor;
        }
        out.push_back({x, y});
    }
    return out;
}

// A blend table of plain averages, row 0 the identity.
std::vector<uint8_t> mean_table() {
    std::vector<uint8_t> t(65536);
    // The mix of a and b sits at a * 256 + b. The division rounds down, so a chain of mixes can
    // end a little below the exact average.
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) t[a * 256 + b] = a == 0 ? uint8_t(b) : uint8_t((a + b) / 2);
    return t;
}

// Gives each test freshly set up drawing slots and a clip that covers the whole screen, on top of
// what SpriteWorld prepares. Tests that call line or the ellipse functions directly set color and
// line_fx themselves, while draw goes through the built-in and the slots.
class Draw : public SpriteWorld {
  protected:
    void SetUp() override {
        SpriteWorld::SetUp();
        init_drawings();
        whole_clip();
    }
    void TearDown() override {
        // The slots are global, so a drawing left in one would carry over into the tests that
        // follow.
        memset(drawing, 0, sizeof drawing);
        SpriteWorld::TearDown();
    }
    // The right and bottom limits are exclusive, so the width and height themselves take in the
    // last column and row.
    static void whole_clip() { clipx0 = 0, clipy0 = 0, clipx1 = vga_an, clipy1 = vga_al; }
    void clear(uint8_t c = bg) { std::fill(screen.begin(), screen.end(), c); }

    // The frame-buffer pixels that are no longer the start colour.
    std::set<Pixel> painted() const {
        // Only a difference from bg counts, so a test using this has to clear to bg and draw in
        // another colour.
        std::set<Pixel> s;
        for (int y = 0; y < vga_al; y++)
            for (int x = 0; x < vga_an; x++)
                if (at(x, y) != bg) s.insert({x, y});
        return s;
    }

    // draw(...) through the built-in; the identifier, or -error.
    static int32_t draw(std::initializer_list<int32_t> args, int ignored = 0) {
        bi_test::Call c = call_builtin(bi_draw, args, ignored);
        // With an error ignored, the result itself comes back, so a test can see the 0 it leaves.
        // Otherwise an error is returned negated and cannot be mixed up with an identifier, which
        // is positive.
        return c.error && !ignored ? -c.error : c.result;
    }
};

// ---------------------------------------------------------------- lines

TEST_F(Draw, LinesRunFromEndPointToEndPointInAllEightOctants) {
    const std::pair<int, int> ends[] = {{40, 15},   {15, 40},  {-15, 40}, {-40, 15}, {-40, -15},
                                        {-15, -40}, {15, -40}, {40, -15}, {40, 40},  {-40, 40},
                                        {37, 0},    {0, -37},  {1, 1},    {0, 0}};
    // Opacity 15 gives the colour 16 sixteenths of the weight, so painted pixels are expected to
    // hold exactly 7.
    color = 7, line_fx = 15;
    for (auto [dx, dy] : ends) {
        SCOPED_TRACE(testing::Message() << "towards " << dx << ", " << dy);
        clear();
        line(160, 100, 160 + dx, 100 + dy);
        const std::set<Pixel> got = painted();
        // A line has one pixel for each step of its longer axis plus the start: 41 towards (40,
        // 15), and 1 towards (0, 0).
        const int64_t major = std::max(std::abs(dx), std::abs(dy));
        EXPECT_EQ(int64_t(got.size()), major + 1);
        EXPECT_TRUE(got.count({160, 100})) << "the start point";
        EXPECT_TRUE(got.count({160 + dx, 100 + dy})) << "the end point";
        // One pixel per step of the major axis, never more than half a pixel
        // off the ideal line.
        std::set<int64_t> steps;
        for (auto [x, y] : got) {
            const bool xmajor = std::abs(dx) >= std::abs(dy);
            const double along = xmajor ? x - 160 : y - 100, across = xmajor ? y - 100 : x - 160;
            // The inner test on dx is for the single point, where both differences are 0 and the
            // slope would be 0 / 0. In the other branch dy cannot be 0, since it is the larger of
            // the two.
            const double slope = xmajor ? (dx ? double(dy) / dx : 0) : double(dx) / dy;
            // Some pixels lie exactly half a pixel off, such as step 4 towards (40, 15), where the
            // ideal offset is 1.5. The 1e-9 keeps rounding from failing them.
            EXPECT_LE(std::abs(across - along * slope), 0.5 + 1e-9) << x << ", " << y;
            steps.insert(int64_t(along));
            EXPECT_EQ(at(int(x), int(y)), 7);
        }
        // As many different steps as pixels means that no step along the major axis is skipped or
        // painted twice.
        EXPECT_EQ(int64_t(steps.size()), major + 1);
    }
}

// Clipping must not change which pixels a line has. If the stepping started afresh at the clip
// border, the rounding would differ and pixels would shift by one, so the cases include long,
// steep and almost flat lines, several of them in both directions.
TEST_F(Draw, ALineCutByTheClipShowsThePixelsOfTheWholeLine) {
    region[5] = {30, 290, 20, 180};
    const int64_t cases[][4] = {
        {-1000, -300, 1500, 700},  {1500, 700, -1000, -300}, {100, -90000, 140, 90000},
        {140, 90000, 100, -90000}, {-5, 100, 400, 101},      {400, 101, -5, 100},
        {160, 100, 100000, 20000}, {31, 21, 289, 179},       {0, 179, 320, 20},
        {29, 19, 290, 180},        {-70000, 90, 70000, 91},  {150, -3, 151, 300},
        {10, 10, 25, 25},          {300, 5, 310, 200},
    };
    color = 9, line_fx = 15;
    clipx0 = 30, clipx1 = 290, clipy0 = 20, clipy1 = 180;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << c[0] << ", " << c[1] << ") to (" << c[2] << ", " << c[3] << ")");
        clear();
        line(int(c[0]), int(c[1]), int(c[2]), int(c[3]));
        std::set<Pixel> want;
        // The whole line is walked and then filtered, up to 180000 steps for the steepest case.
        // The upper bounds are exclusive, like those of the clip.
        for (auto [x, y] : reference_line(c[0], c[1], c[2], c[3]))
            if (x >= 30 && x < 290 && y >= 20 && y < 180) want.insert({x, y});
        EXPECT_EQ(painted(), want);
    }
}

// reference_line would need over four billion steps here, so the expected pixels are worked out by
// hand. A drawing that walked the hidden part pixel by pixel would take just as long, which is
// what this test would reveal.
TEST_F(Draw, LinesFromTheEndsOfTheIntegerRangeCostOnlyWhatTheyShow) {
    color = 4, line_fx = 15;
    line(INT_MIN, INT_MIN, INT_MAX, INT_MAX); // the diagonal x == y
    std::set<Pixel> want;
    // The screen is 320 x 200, so the diagonal leaves it through the bottom after 200 pixels.
    for (int i = 0; i < 200; i++) want.insert({i, i});
    EXPECT_EQ(painted(), want);

    clear();
    line(INT_MIN, 7, INT_MAX, 7);
    EXPECT_EQ(int(painted().size()), 320);

    clear();
    line(INT_MAX, -5, INT_MIN, 5); // almost flat: one pixel per column, rows -5..5
    std::set<int64_t> columns;
    for (auto [x, y] : painted()) {
        EXPECT_LE(y, 5);
        columns.insert(x);
    }
    EXPECT_EQ(int(painted().size()), 320);
    // 320 pixels in 320 different columns means exactly one in each; the count of pixels alone
    // would not show a gap.
    EXPECT_EQ(int(columns.size()), 320);
}

// ---------------------------------------------------------------- opacity

TEST_F(Draw, OpacityGivesTheColourAWeightOfKPlusOneSixteenths) {
    std::vector<uint8_t> mean = mean_table();
    ghost = mean.data();
    for (int k = 0; k <= 15; k++) {
        // Opacity 7 weighs 8 / 16, which over 40 gives 40 + 80 = 120; opacity 0 gives 50 and
        // opacity 15 the full 200. The tolerance of 3 allows for the rounding in each mix of a
        // chain.
        const double want = 40 + 160.0 * (k + 1) / 16;
        EXPECT_NEAR(blend_over(40, 200, k), want, 3) << "opacity " << k;
        EXPECT_NEAR(blend_over(200, 40, k), 200 - 160.0 * (k + 1) / 16, 3) << "opacity " << k;
    }
    // Row 0 of the table is the identity: over colour 0 every chain ends at the colour.
    EXPECT_EQ(blend_over(0, 90, 7), 90);
    EXPECT_EQ(blend_over(0, 90, 0), 90);
}

TEST_F(Draw, AMixThatWouldNotShowFallsBackToTheLatestMixThatDoes) {
    std::vector<uint8_t> t = mean_table();
    ghost = t.data();
    // Opacity 3: m1 = G(s, t), f = G(s, m1).  Make f fall back on s.
    t[50 * 256 + 150] = 100, t[50 * 256 + 100] = 50;
    // With s = 50 and t = 150, m1 = G(50, 150) = 100 and f = G(50, 100) = 50. That equals the
    // background and would not show, so the answer is m1.
    EXPECT_EQ(blend_over(50, 150, 3), 100);
    // Opacity 7: f = G(s, t) only; when it is s, the colour itself.
    t[50 * 256 + 150] = 50;
    EXPECT_EQ(blend_over(50, 150, 7), 150);
    // Opacity 1: m1, m2, f; m2 = s too, so m1.
    t[60 * 256 + 200] = 120, t[60 * 256 + 120] = 60, t[60 * 256 + 60] = 60;
    // Here m1 = G(60, 200) = 120, m2 = G(60, 120) = 60 and f = G(60, 60) = 60. The last two equal
    // the background, so the fallback goes back two mixes.
    EXPECT_EQ(blend_over(60, 200, 1), 120);
}

TEST_F(Draw, TranslucentShapesBlendEveryPixelOnce) {
    std::vector<uint8_t> mean = mean_table();
    ghost = mean.data();
    clear(100);
    color = 200, line_fx = 7;
    ellipse_filled(10, 10, 60, 40);
    line(100, 10, 150, 60);
    // Opacity 7 is a single mix, (100 + 200) / 2 = 150. A pixel painted twice would hold (150 +
    // 200) / 2 = 175 and fail here.
    for (uint8_t c : screen) ASSERT_TRUE(c == 100 || c == 150) << int(c);
}

// ---------------------------------------------------------------- the drawing slots

TEST_F(Draw, DrawReturnsOddIdentifiersAndChecksItsValuesInOrder) {
    // The arguments are shape, colour, opacity, region and the four coordinates. Slot n has the
    // identifier 2 * n + 1, so the first two drawings are 1 and 3.
    EXPECT_EQ(draw({1, 15, 15, 0, 0, 0, 10, 5}), 1);
    EXPECT_EQ(draw({5, 0, 0, 31, -5, -5, 5, 5}), 3);
    // Rows with one bad value tie each error to its argument. The last two rows have several: with
    // shape 0 the shape is reported first (173), and with a valid shape the colour comes before
    // opacity and region (154).
    struct Case {
        std::initializer_list<int32_t> args;
        int error;
    } bad[] = {
        {{0, 1, 1, 0, 0, 0, 1, 1}, 173},     {{6, 1, 1, 0, 0, 0, 1, 1}, 173},
        {{1, 256, 1, 0, 0, 0, 1, 1}, 154},   {{1, -1, 1, 0, 0, 0, 1, 1}, 154},
        {{1, 1, 16, 0, 0, 0, 1, 1}, 174},    {{1, 1, -1, 0, 0, 0, 1, 1}, 174},
        {{1, 1, 1, 32, 0, 0, 1, 1}, 108},    {{1, 1, 1, -1, 0, 0, 1, 1}, 108},
        {{0, 300, 16, 40, 0, 0, 1, 1}, 173}, {{2, 300, 16, 40, 0, 0, 1, 1}, 154},
    };
    for (const Case &c : bad) {
        EXPECT_EQ(draw(c.args), -c.error);
        EXPECT_EQ(draw(c.args, c.error), 0) << "ignored: result 0";
    }
    EXPECT_EQ(draw({3, 1, 1, 0, 0, 0, 1, 1}), 5) << "failed draws leave their slot free";

    // 256 slots, then error 176.
    for (int k = 3; k < max_drawings; k++) ASSERT_EQ(draw({1, 1, 15, 0, 0, 0, 1, 1}), 2 * k + 1);
    EXPECT_EQ(draw({1, 1, 15, 0, 0, 0, 1, 1}), -176);
    EXPECT_EQ(draw({1, 1, 15, 0, 0, 0, 1, 1}, 176), 0);
    // Here -1 means all drawings at once, and it is also the result.
    EXPECT_EQ(call_builtin(bi_delete_draw, {-1}).result, -1);
    EXPECT_FALSE(any_drawing());
}

TEST_F(Draw, MoveAndDeleteTakeOnlyIdentifiersInUse) {
    ASSERT_EQ(draw({2, 1, 15, 3, 0, 0, 1, 1}), 1);
    ASSERT_EQ(draw({1, 1, 15, 0, 0, 0, 1, 1}), 3);
    // Unlike draw, this takes the identifier in place of the shape and has no region argument.
    bi_test::Call c = call_builtin(bi_move_draw, {1, 9, 4, 10, 20, 30, 40});
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(c.result, 0);
    const Drawing &d = drawing[0];
    EXPECT_EQ(
        (std::vector<int32_t>{d.shape, d.colour, d.opacity, d.region, d.x0, d.y0, d.x1, d.y1}),
        (std::vector<int32_t>{2, 9, 4, 3, 10, 20, 30, 40}))
        << "shape and region stay";

    // Even numbers are no identifiers, 5 belongs to a slot still free, and 513 would be slot 256,
    // one past the last.
    for (int32_t id : {0, 2, 5, 513, -1, -3, INT_MIN}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(call_builtin(bi_move_draw, {id, 1, 1, 0, 0, 0, 0}).error, 175);
        // For deletion -1 is a valid request that frees everything, including the two drawings
        // that the checks below still need.
        if (id != -1) {
            EXPECT_EQ(call_builtin(bi_delete_draw, {id}).error, 175);
            EXPECT_EQ(call_builtin(bi_delete_draw, {id}, 175).result, 0);
        }
    }
    // A bad colour or opacity frees the drawing.
    EXPECT_EQ(call_builtin(bi_move_draw, {1, 256, 1, 0, 0, 0, 0}).error, 154);
    EXPECT_EQ(drawing[0].shape, shape_free);
    EXPECT_EQ(call_builtin(bi_move_draw, {3, 1, 16, 0, 0, 0, 0}).error, 174);
    EXPECT_FALSE(any_drawing());

    // With all slots free, the lowest one is handed out again, so the identifier is 1 once more.
    ASSERT_EQ(draw({1, 1, 15, 0, 0, 0, 1, 1}), 1);
    EXPECT_EQ(call_builtin(bi_delete_draw, {1}).result, 1);
    EXPECT_EQ(call_builtin(bi_delete_draw, {1}).error, 175) << "already deleted";
}

TEST_F(Draw, TheLayerPaintsEachShapeInItsRegion) {
    region[2] = {100, 200, 50, 150};
    struct Case {
        int32_t shape, x0, y0, x1, y1;
        std::set<Pixel> want;
    } cases[] = {
        {1, 0, 0, 10, 5, {}}, // filled in below from the definition
        {2, 110, 60, 104, 57, {}},
        {3, 90, 140, 105, 160, {}},
        {5, 0, 0, 2, 2, {{1, 0}, {0, 1}, {1, 1}, {2, 1}, {1, 2}}},
    };
    for (auto p : reference_line(0, 0, 10, 5)) cases[0].want.insert(p);
    // The corners are given in reverse, (110, 60) to (104, 57), and both belong to the box. Rows
    // 57 and 60 are painted in full, then the sides in the two rows between.
    for (int x = 104; x <= 110; x++) cases[1].want.insert({x, 57}), cases[1].want.insert({x, 60});
    for (int y = 58; y <= 59; y++) cases[1].want.insert({104, y}), cases[1].want.insert({110, y});
    // The box covers columns 90 to 105 and rows 140 to 160. Region 2 keeps columns 100 to 199 and
    // rows 50 to 149, which leaves 100 to 105 by 140 to 149.
    for (int y = 140; y < 150; y++)
        for (int x = 100; x <= 105; x++) cases[2].want.insert({x, y});
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape);
        clear();
        // Shapes 1 and 5 are placed near the screen's corner, where region 2 would cut them away
        // entirely.
        const int32_t reg = c.shape == 1 || c.shape == 5 ? 0 : 2;
        const int32_t id = draw({c.shape, 12, 15, reg, c.x0, c.y0, c.x1, c.y1});
        ASSERT_GT(id, 0);
        pinta_drawings();
        EXPECT_EQ(painted(), c.want);
        // The layer paints all drawings in use, so this one has to go before the next case.
        call_builtin(bi_delete_draw, {id});
    }
}

TEST_F(Draw, ABoxOneLineHighDrawsItsLineTwice) {
    std::vector<uint8_t> mean = mean_table();
    ghost = mean.data();
    clear(100);
    // With y0 and y1 both 20, the top and bottom edges fall on the same row and each is blended.
    // Column 31 is the first one past the right end.
    ASSERT_EQ(draw({2, 200, 7, 0, 10, 20, 30, 20}), 1);
    pinta_drawings();
    EXPECT_EQ(at(10, 20), 175) << "blended twice: (100 + 200) / 2, then (150 + 200) / 2";
    EXPECT_EQ(at(31, 20), 100);
}

TEST_F(Draw, RegionsBeyondTheScreenAreCutToIt) {
    region[4] = {-1000, 5000, -1000, 5000}; // defined before a set_mode to a smaller screen
    // The box from (-50, -60) to (400, 300) is larger than the screen on every side, so each shape
    // has parts to lose at the borders.
    for (int32_t shape = 1; shape <= 5; shape++)
        ASSERT_GT(draw({shape, 3, 15, 4, -50, -60, 400, 300}), 0);
    pinta_drawings(); // the screen buffer has exactly its size: nothing may land outside
    EXPECT_EQ(painted().size(), size_t(320 * 200)) << "the filled box covers the whole screen";
}

TEST_F(Draw, ADrawingOutsideItsRegionPaintsNothing) {
    // The region covers 50 to 59 both ways. The box ends at 49 and the line begins at column 60,
    // so a limit that is off by one would let a pixel through.
    region[6] = {50, 60, 50, 60};
    ASSERT_GT(draw({3, 3, 15, 6, 0, 0, 49, 49}), 0);
    ASSERT_GT(draw({1, 3, 15, 6, 60, 0, 100, 100}), 0);
    pinta_drawings();
    EXPECT_EQ(changed(), none);
}

TEST_F(Draw, WhatTheDrawingsCoveredIsErasedByTheNextPartialErase) {
    region[7] = {0, 100, 0, 100};
    for (Box b : {Box{10, 12, 20, 30}, Box{-10, -10, 400, 400}}) {
        SCOPED_TRACE(testing::Message() << b);
        init_volcado();
        clear();
        // The small box lies inside region 7; the large one reaches past every side of the screen
        // and goes to region 0, so its covered area has to be cut before it is erased.
        const int32_t reg = b.x0 < 0 ? 0 : 7;
        ASSERT_EQ(draw({3, 5, 15, reg, b.x0, b.y0, b.x1, b.y1}), 1);
        pinta_drawings();
        // The areas are registered after painting and before restore. A pixel still holding 5
        // afterwards is one that the partial erase missed.
        register_drawn_areas();
        restore(copia, copia2); // the background is colour 0
        for (uint8_t c : screen) ASSERT_NE(c, 5);
        call_builtin(bi_delete_draw, {1});
    }
}

// ---------------------------------------------------------------- ellipses

TEST_F(Draw, EllipsesAreSymmetricAndTouchTheirBox) {
    color = 1, line_fx = 15;
    // The sizes take in odd and even lengths, where the centre falls on a pixel or between two,
    // and ellipses that are a single pixel wide or high.
    for (int w = 1; w <= 24; w++)
        for (int h = 1; h <= 24; h++) {
            SCOPED_TRACE(testing::Message() << w << " x " << h);
            const int x0 = 20, y0 = 30, x1 = x0 + w - 1, y1 = y0 + h - 1;
            clear();
            ellipse_filled(x0, y0, x1, y1);
            const std::set<Pixel> filled = painted();
            clear();
            ellipse_outline(x0, y0, x1, y1);
            const std::set<Pixel> outline = painted();
            for (const std::set<Pixel> *s : {&filled, &outline}) {
                int64_t minx = 1 << 30, maxx = -1, miny = 1 << 30, maxy = -1;
                for (auto [x, y] : *s) {
                    // x0 + x1 - x is the mirrored column: with edges at 20 and 24, column 21 pairs
                    // with 23.
                    ASSERT_TRUE(s->count({x0 + x1 - x, y})) << "mirrored across " << x << ", " << y;
                    ASSERT_TRUE(s->count({x, y0 + y1 - y})) << "mirrored along " << x << ", " << y;
                    minx = std::min(minx, x), maxx = std::max(maxx, x);
                    miny = std::min(miny, y), maxy = std::max(maxy, y);
                }
                EXPECT_EQ((Box{int(minx), int(miny), int(maxx), int(maxy)}), (Box{x0, y0, x1, y1}));
            }
            for (const Pixel &p : outline)
                ASSERT_TRUE(filled.count(p)) << p.first << ", " << p.second;
            // The outline is one closed curve of 8-connected pixels.
            std::set<Pixel> reached{*outline.begin()};
            std::vector<Pixel> todo{*outline.begin()};
            // A flood fill from the first outline pixel through all eight neighbours. insert
            // reports true only for a pixel not reached before, so each is queued once and the
            // loop ends.
            while (!todo.empty()) {
                auto [x, y] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++)
                        if (outline.count({x + dx, y + dy}) &&
                            reached.insert({x + dx, y + dy}).second)
                            todo.push_back({x + dx, y + dy});
            }
            EXPECT_EQ(reached.size(), outline.size()) << "connected";
            // Every row of the filled ellipse is one run.
            for (int y = y0; y <= y1; y++) {
                // A run begins where a pixel is filled and its left neighbour is not, so counting
                // the beginnings counts the runs. A hole in the row would give 2.
                int runs = 0;
                for (int x = x0; x <= x1 + 1; x++)
                    runs += filled.count({x, y}) && !filled.count({x - 1, y});
                ASSERT_EQ(runs, 1) << "row " << y;
            }
        }
}

TEST_F(Draw, EllipsesKeepTheirShapeAcrossTheScreensTopLeftCorner) {
    color = 1, line_fx = 15;
    for (bool fill : {true, false}) {
        auto paint = [&](int x0, int y0, int x1, int y1) {
            clear();
            fill ? ellipse_filled(x0, y0, x1, y1) : ellipse_outline(x0, y0, x1, y1);
            // The picture is returned by value, so the second call cannot alter the one kept from
            // the first.
            return screen;
        };
        const std::vector<uint8_t> placed = paint(40, 50, 76, 73);
        const std::vector<uint8_t> cut = paint(-10, -7, 26, 16); // moved by (-50, -57)
        // Only the part still on screen is compared: pixel (0, 0) of the cut ellipse is (50, 57)
        // of the placed one.
        for (int y = 0; y <= 16; y++)
            for (int x = 0; x <= 26; x++)
                ASSERT_EQ(cut[y * 320 + x], placed[(y + 57) * 320 + x + 50])
                    << (fill ? "filled" : "outline") << " at " << x << ", " << y;
    }
}

TEST_F(Draw, AMovedEllipseTakesItsNewShape) {
    ASSERT_EQ(draw({5, 6, 15, 0, 10, 10, 50, 30}), 1);
    // Painted once before any move, so that anything kept from the old shape would show up as a
    // wrong picture afterwards.
    pinta_drawings();
    // The first move changes the bottom edge alone.
    for (auto box : {std::array<int, 4>{10, 10, 50, 60}, std::array<int, 4>{10, 10, 50, 12},
                     std::array<int, 4>{20, 40, 90, 44}, std::array<int, 4>{90, 44, 20, 40},
                     std::array<int, 4>{5, 5, 6, 100}}) {
        clear();
        call_builtin(bi_move_draw, {1, 6, 15, box[0], box[1], box[2], box[3]});
        pinta_drawings();
        const std::vector<uint8_t> layer = screen;
        clear();
        color = 6, line_fx = 15;
        // The reference is the same ellipse drawn directly. One box has its corners in reverse,
        // and both ways of drawing get them in that order.
        ellipse_filled(box[0], box[1], box[2], box[3]);
        EXPECT_EQ(layer, screen);
    }
}

// The limit applies to the whole height, not to the rows that show. From -500 to 524 is 524 + 500
// + 1 = 1025 lines, one too many, although the screen has only 200 rows.
TEST_F(Draw, EllipsesMoreThan1024LinesHighDrawNothing) {
    color = 1, line_fx = 15;
    ellipse_filled(0, -500, 300, 524); // 1025 lines
    ellipse_outline(0, -500, 300, 524);
    EXPECT_EQ(changed(), none);
    ellipse_filled(0, -500, 300, 523); // 1024 lines
    EXPECT_NE(changed(), none);
}

} // namespace
