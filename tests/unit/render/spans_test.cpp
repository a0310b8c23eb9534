// spans_test.cpp - merging and clipping of the span table, and the partial erase.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "render/spans.h"
#include "render/video.h"

namespace {

// Checks the span table scan, which holds up to two stretches per screen line as start and length
// pairs. init_volcado empties it, volcado_parcial clips a rectangle to vga_an x vga_al and merges
// it into each line it touches, and restore copies just those stretches from one buffer to
// another. The tests read scan directly after registering rectangles. Table and screen size are
// globals, so each test begins from SetUp's 320 x 200 and an empty table.
struct Rect {
    int x, y, w, h;
};

class Spans : public testing::Test {
  protected:
    void SetUp() override {
        vga_an = 320;
        vga_al = 200;
        init_volcado();
    }
    static std::array<int, 4> line(int y) {
        return {scan[y][0], scan[y][1], scan[y][2], scan[y][3]};
    }
    static bool all_empty() {
        // A span is empty when its length is 0, so the starts are not looked at. The loop runs
        // over the whole table and not just the vga_al lines in use.
        for (int y = 0; y < scan_lines; y++)
            if (scan[y][1] || scan[y][3]) return false;
        return true;
    }
};

struct MergeCase {
    const char *what;
    std::vector<Rect> rects;  // registered in this order, all on line 0
    std::array<int, 4> spans; // start 0, length 0, start 1, length 1
};

TEST_F(Spans, MergeRules) {
    // With two spans kept per line, a third one has to join a neighbour, and the gap between them
    // is then covered too. In the equal-distance case [50, 55) lies 45 from both [0, 5) and 100,
    // so span 0 grows to length 55; in the case nearer span 1 the gaps are 75 and 15, and span 1
    // becomes [80, 105), length 25.
    const MergeCase cases[] = {
        {"two apart", {{10, 0, 5, 1}, {20, 0, 5, 1}}, {10, 5, 20, 5}},
        {"the gap filled joins all", {{10, 0, 5, 1}, {20, 0, 5, 1}, {15, 0, 5, 1}}, {10, 15, 0, 0}},
        {"equal distances go to span 0",
         {{0, 0, 5, 1}, {100, 0, 5, 1}, {50, 0, 5, 1}},
         {0, 55, 100, 5}},
        {"adjoining counts as touching", {{10, 0, 5, 1}, {15, 0, 5, 1}}, {10, 10, 0, 0}},
        {"a span left of the only one becomes span 0",
         {{50, 0, 5, 1}, {10, 0, 5, 1}},
         {10, 5, 50, 5}},
        {"overlapping span 0 only", {{10, 0, 5, 1}, {50, 0, 5, 1}, {8, 0, 4, 1}}, {8, 7, 50, 5}},
        {"adjoining span 1 from the left",
         {{10, 0, 5, 1}, {50, 0, 5, 1}, {45, 0, 5, 1}},
         {10, 5, 45, 10}},
        {"inside span 1", {{10, 0, 5, 1}, {50, 0, 10, 1}, {52, 0, 3, 1}}, {10, 5, 50, 10}},
        {"overlapping span 1 to the right",
         {{10, 0, 5, 1}, {50, 0, 5, 1}, {52, 0, 20, 1}},
         {10, 5, 50, 22}},
        {"right of both joins span 1",
         {{10, 0, 5, 1}, {50, 0, 5, 1}, {70, 0, 5, 1}},
         {10, 5, 50, 25}},
        {"left of both joins span 0", {{30, 0, 5, 1}, {60, 0, 5, 1}, {0, 0, 5, 1}}, {0, 35, 60, 5}},
        {"between, nearer span 1", {{0, 0, 5, 1}, {100, 0, 5, 1}, {80, 0, 5, 1}}, {0, 5, 80, 25}},
        {"covering both", {{10, 0, 5, 1}, {50, 0, 5, 1}, {5, 0, 60, 1}}, {5, 60, 0, 0}},
        {"bridging from inside span 0 to span 1",
         {{10, 0, 5, 1}, {50, 0, 5, 1}, {12, 0, 38, 1}},
         {10, 45, 0, 0}},
    };
    for (const MergeCase &c : cases) {
        init_volcado();
        for (const Rect &r : c.rects) volcado_parcial(r.x, r.y, r.w, r.h);
        EXPECT_EQ(line(0), c.spans) << c.what;
        EXPECT_EQ(line(1), (std::array<int, 4>{0, 0, 0, 0})) << c.what;
    }
}

TEST_F(Spans, RectanglesAreClippedToTheScreen) {
    volcado_parcial(-5, -3, 10, 5); // off the top-left corner: lines 0 and 1, [0, 5)
    EXPECT_EQ(line(0), (std::array<int, 4>{0, 5, 0, 0}));
    EXPECT_EQ(line(1), (std::array<int, 4>{0, 5, 0, 0}));
    EXPECT_EQ(line(2), (std::array<int, 4>{0, 0, 0, 0}));

    // 310 + 50 is cut at 320, leaving 10 columns, and 198 + 50 is cut at 200, leaving two lines.
    volcado_parcial(310, 198, 50, 50); // off the bottom-right corner
    EXPECT_EQ(line(197), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(line(198), (std::array<int, 4>{310, 10, 0, 0}));
    EXPECT_EQ(line(199), (std::array<int, 4>{310, 10, 0, 0}));
}

TEST_F(Spans, NothingOffScreenOrEmptyOrWholeIsEntered) {
    const Rect ignored[] = {
        {0, 0, 320, 200},                // the whole screen
        {-20, 0, 10, 1},                 // left of the screen
        {320, 0, 5, 1},                  // right of it
        {0, 200, 5, 5},                  // below it
        {0, -10, 5, 10},                 // above it: no line left after clipping
        {10, 10, 0, 5},                  // no width
        {10, 10, 5, -1},                 // negative height
        {-2147483647, 0, 2147483647, 1}, // clipped width 0
    };
    for (const Rect &r : ignored) volcado_parcial(r.x, r.y, r.w, r.h);
    EXPECT_TRUE(all_empty());
}

TEST_F(Spans, RestoreCopiesOnlyTheSpans) {
    std::vector<uint8_t> dst(320 * 200, 0), src(320 * 200);
    // Values run from 1 to 251 and are never 0, so a copied byte can be told from the cleared
    // destination.
    for (size_t i = 0; i < src.size(); i++) src[i] = uint8_t(1 + i % 251);
    volcado_parcial(10, 3, 5, 2);
    volcado_parcial(100, 4, 20, 1);
    restore(dst.data(), src.data());
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            bool in = (y == 3 && x >= 10 && x < 15) ||
                      (y == 4 && ((x >= 10 && x < 15) || (x >= 100 && x < 120)));
            size_t i = size_t(y) * 320 + x;
            ASSERT_EQ(dst[i], in ? src[i] : 0) << x << "," << y;
        }
    init_volcado();
    EXPECT_TRUE(all_empty());
}

TEST_F(Spans, SpansOfALargerScreenStayInsideASmallerOne) {
    volcado_parcial(50, 0, 200, 3); // registered at 320 x 200
    vga_an = 100;
    vga_al = 2;
    std::vector<uint8_t> dst(100 * 2, 0), src(100 * 2, 7);
    restore(dst.data(), src.data()); // ASan reports any byte past the buffers
    for (int x = 0; x < 100; x++) {
        EXPECT_EQ(dst[x], x >= 50 ? 7 : 0) << x;
        EXPECT_EQ(dst[100 + x], x >= 50 ? 7 : 0) << x;
    }
}

} // namespace
