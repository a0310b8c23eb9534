// sprite_test.cpp - what the sprite blitters cover, where each pixel comes
// from, the boxes they leave, and the two entry points' rules.
#include "render/sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "sprite_fixture.h"

namespace {

// Which map pixel a screen pixel shows, from its offset to the covered box.
using Source = std::function<std::pair<int, int>(int dx, int dy)>;

// One drawing with its expected result. box is the extent the blitter reports before clipping,
// covered the part of it that reaches the screen, so the two differ only where an edge cuts the
// drawing. source takes offsets from the corner of covered, not of box, and is null when nothing
// is to be seen.
struct DrawCase {
    const char *what;
    MapSpec map;
    int x, y, angle, size, flags;
    Box box;     // drawn box x0s..y1s
    Box covered; // pixels written
    Source source;
};

// Angle is 0 throughout, so the cases tell the unscaled, clipped and scaled drawings apart by
// size, position and flags. Each one is checked three ways: the reported box, the extent of the
// changed pixels, and then the colour of each pixel against the map pixel that source names.
TEST_F(SpriteWorld, UnrotatedDrawingsCoverExactlyTheirPixels) {
    const std::pair<int, int> origin{0, 0};
    const DrawCase cases[] = {
        {"centre anchor",
         numbered(10, 10),
         50,
         50,
         0,
         100,
         0,
         {45, 45, 54, 54},
         {45, 45, 54, 54},
         [](int dx, int dy) {
             // The anchor defaults to half the size: 10 / 2 = 5, so the box starts at 50 - 5 = 45
             // and ends at 54.
             return std::pair{dx, dy};
         }},
        {"mirrored horizontally",
         numbered(10, 10),
         50,
         50,
         0,
         100,
         1,
         {46, 45, 55, 54},
         {46, 45, 55, 54},
         [](int dx, int dy) {
             // Mirroring moves the anchor too: column 5 of 10 becomes 10 - 1 - 5 = 4, so the box
             // starts at 46, one pixel to the right of the plain drawing.
             return std::pair{9 - dx, dy};
         }},
        {"mirrored vertically",
         numbered(10, 10),
         50,
         50,
         0,
         100,
         2,
         {45, 46, 54, 55},
         {45, 46, 54, 55},
         [](int dx, int dy) {
             // The same shift on the other axis: the anchor row becomes 4, so the rows run from 46
             // to 55 and the first one shows map row 9.
             return std::pair{dx, 9 - dy};
         }},
        {"mirrored both ways",
         numbered(10, 10),
         50,
         50,
         0,
         100,
         3,
         {46, 46, 55, 55},
         {46, 46, 55, 55},
         [](int dx, int dy) {
             return std::pair{9 - dx, 9 - dy};
         }},
        {"wide rows",
         numbered(25, 10),
         50,
         50,
         0,
         100,
         0,
         {38, 45, 62, 54},
         {38, 45, 62, 54},
         [](int dx, int dy) {
             // With an odd width the centre is rounded down: 25 / 2 = 12, which gives columns 38
             // to 62.
             return std::pair{dx, dy};
         }},
        {"wide rows mirrored both ways",
         numbered(25, 10),
         50,
         50,
         0,
         100,
         3,
         {38, 46, 62, 55},
         {38, 46, 62, 55},
         [](int dx, int dy) {
             // Column 12 of 25 mirrors onto itself (25 - 1 - 12 = 12), so only the rows move, from
             // 45 to 46.
             return std::pair{24 - dx, 9 - dy};
         }},
        {"wide rows mirrored, cut on the left",
         numbered(20, 12),
         3,
         50,
         0,
         100,
         1,
         {-6, 44, 13, 55},
         {0, 44, 13, 55},
         [](int dx, int dy) {
             // The mirrored anchor is 20 - 1 - 10 = 9, so the box starts at 3 - 9 = -6. Six
             // columns are cut, and the first one seen is 19 - 6 = 13.
             return std::pair{13 - dx, dy};
         }},
        {"odd size, control point",
         numbered(7, 5, {{2, 1}}),
         20,
         30,
         0,
         100,
         0,
         {18, 29, 24, 33},
         {18, 29, 24, 33},
         [](int dx, int dy) {
             // The control point (2, 1) lands on (20, 30), hence the corner (18, 29).
             return std::pair{dx, dy};
         }},
        {"unset control point uses the centre",
         numbered(7, 5, {{0xFFFF, 0}}),
         20,
         30,
         0,
         100,
         0,
         {17, 28, 23, 32},
         {17, 28, 23, 32},
         [](int dx, int dy) {
             // An x of 0xFFFF marks the point as unset, so the anchor is (7 / 2, 5 / 2) = (3, 2)
             // and the corner (17, 28).
             return std::pair{dx, dy};
         }},
        {"size 200",
         numbered(10, 10, {origin}),
         10,
         10,
         0,
         200,
         0,
         {10, 10, 29, 29},
         {10, 10, 29, 29},
         [](int dx, int dy) {
             // Each map pixel fills a 2 x 2 block, so 10 pixels become 20 and the box ends at 29.
             return std::pair{dx / 2, dy / 2};
         }},
        {"size 200 mirrored",
         numbered(10, 10, {origin}),
         30,
         10,
         0,
         200,
         1,
         {12, 10, 31, 29},
         {12, 10, 31, 29},
         [](int dx, int dy) {
             // The mirrored anchor column is 9, which scales to 18: the box starts at 30 - 18 =
             // 12. Map column 0 fills x 30 and 31.
             return std::pair{9 - dx / 2, dy / 2};
         }},
        {"size 50",
         numbered(10, 10, {origin}),
         10,
         10,
         0,
         50,
         0,
         {10, 10, 14, 14},
         {10, 10, 14, 14},
         [](int dx, int dy) {
             // Half size keeps every second pixel starting from the first: 0, 2, 4, 6, 8.
             return std::pair{2 * dx, 2 * dy};
         }},
        {"size 50 mirrored vertically",
         numbered(10, 10, {origin}),
         10,
         10,
         0,
         50,
         2,
         {10, 6, 14, 10},
         {10, 6, 14, 10},
         [](int dx, int dy) {
             // The mirrored anchor row 9 scales to 4 (9 / 2 rounded down), so the box starts at 10
             // - 4 = 6. The rows read are 9, 7, 5, 3, 1, not the even ones of the plain drawing.
             return std::pair{2 * dx, 9 - 2 * dy};
         }},
        {"size 5 draws nothing",
         numbered(10, 10, {origin}),
         10,
         10,
         0,
         5,
         0,
         {10, 10, 9, 9},
         none,
         nullptr},
        {"size 0 draws nothing", numbered(10, 10), 10, 10, 0, 0, 0, {10, 10, 9, 9}, none, nullptr},
        {"partly left of and above the screen",
         numbered(10, 10),
         2,
         3,
         0,
         100,
         0,
         {-3, -2, 6, 7},
         {0, 0, 6, 7},
         [](int dx, int dy) {
             // The cut parts must be skipped in the map as well: x 0 lies three columns into a box
             // that starts at -3.
             return std::pair{dx + 3, dy + 2};
         }},
        {"partly right of and below the screen",
         numbered(10, 10),
         318,
         197,
         0,
         100,
         1,
         {314, 192, 323, 201},
         {314, 192, 319, 199},
         [](int dx, int dy) {
             // A cut on the right or at the bottom does not shift the source: the first visible
             // column is still map column 9.
             return std::pair{9 - dx, dy};
         }},
        {"scaled across the bottom-right corner",
         numbered(10, 10, {origin}),
         310,
         190,
         0,
         400,
         0,
         {310, 190, 349, 229},
         {310, 190, 319, 199},
         [](int dx, int dy) {
             // Of the 40 x 40 drawing only a 10 x 10 corner is left, which shows map columns and
             // rows 0 to 2.
             return std::pair{dx / 4, dy / 4};
         }},
        {"scaled, cut on the left",
         numbered(10, 10, {origin}),
         -7,
         0,
         0,
         200,
         0,
         {-7, 0, 12, 19},
         {0, 0, 12, 19},
         [](int dx, int dy) {
             // The skip is counted in screen pixels before dividing by the scale: x 0 is offset 7,
             // which is the second half of map column 3.
             return std::pair{(dx + 7) / 2, dy / 2};
         }},
        {"wholly off screen",
         numbered(10, 10),
         -20,
         50,
         0,
         100,
         0,
         {-25, 45, -16, 54},
         none,
         nullptr},
    };
    for (const DrawCase &c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(screen.begin(), screen.end(), bg);
        add_map(1, 7, c.map);
        put_sprite(1, 7, c.x, c.y, c.angle, c.size, c.flags, 0, copia, vga_an, vga_al);
        EXPECT_EQ(drawn_box(), c.box);
        // Stops the test here on a mismatch, since the pixel checks below take their offsets from
        // this box.
        ASSERT_EQ(changed(), c.covered);
        if (!c.source) continue;
        // Equal extents do not rule out holes, so the number of changed pixels must fill the whole
        // rectangle.
        EXPECT_EQ(changed_count(),
                  (c.covered.x1 - c.covered.x0 + 1) * (c.covered.y1 - c.covered.y0 + 1));
        const Box &b = c.covered;
        for (int y = b.y0; y <= b.y1; y++)
            for (int x = b.x0; x <= b.x1; x++) {
                auto [mx, my] = c.source(x - b.x0, y - b.y0);
                ASSERT_EQ(at(x, y), c.map.pixel(mx, my)) << "at " << x << ", " << y;
            }
    }
}

// A fully transparent pixel must leave the screen alone on the rotated path as well as on the
// unrotated one, both at size 100 and scaled.
TEST_F(SpriteWorld, ColourZeroIsTransparent) {
    // A ring: the border is colour 3, the inside 0.
    add_map(1, 7, {6, 6, {}, [](int x, int y) {
                       return uint8_t(x == 0 || y == 0 || x == 5 || y == 5 ? 3 : 0);
                   }});
    // 360000 is a full turn that still goes through the rotated blitter, so the picture stays
    // upright while the other path is tested.
    for (int angle : {0, 360000}) {
        for (int size : {100, 200}) {
            SCOPED_TRACE(testing::Message() << "angle " << angle << " size " << size);
            std::fill(screen.begin(), screen.end(), bg);
            put_sprite(1, 7, 100, 100, angle, size, 0, 0, copia, vga_an, vga_al);
            // The anchor of a 6 x 6 map is (3, 3), which has colour 0.
            EXPECT_EQ(at(100, 100), bg); // the middle of the ring
            EXPECT_GT(changed_count(), 0);
            for (uint8_t c : screen) ASSERT_TRUE(c == bg || c == 3);
        }
    }
}

// Flag bit 4 asks for mixing. Each path must use the blend table with the sprite colour as the row
// and the screen colour as the column; the reverse order would read another entry.
TEST_F(SpriteWorld, TranslucentPixelsMixWithTheScreen) {
    // Left half colour 0, right half colour 9, over a screen of colour bg.
    add_map(1, 7, {10, 10, {}, [](int x, int) { return uint8_t(x < 5 ? 0 : 9); }});
    const uint8_t mix = blend[9 * 256 + bg]; // sprite colour first
    // If the mixed colour equalled the background, the checks below could not tell a mixed pixel
    // from an untouched one.
    ASSERT_NE(mix, bg);
    struct Path {
        const char *what;
        int angle, size, flags;
    } paths[] = {{"unscaled", 0, 100, 4},
                 {"unscaled mirrored", 0, 100, 5},
                 {"clipped", 0, 100, 4},
                 {"scaled", 0, 200, 4},
                 {"rotated", 360000, 100, 4}};
    for (const Path &p : paths) {
        SCOPED_TRACE(p.what);
        std::fill(screen.begin(), screen.end(), bg);
        // Only the entry whose name starts with c moves to x 317, where the box runs from 312 to
        // 321 and the screen edge cuts it. Renaming an entry can therefore change what it tests.
        const int x = p.what[0] == 'c' ? 317 : 100;
        put_sprite(1, 7, x, 100, p.angle, p.size, p.flags, 0, copia, vga_an, vga_al);
        for (uint8_t c : screen) ASSERT_TRUE(c == bg || c == mix) << int(c);
        // Colour 0 left the screen unchanged on the transparent half.
        const bool mirrored = p.flags & 1;
        // One pixel in from the border, so that rounding at the edge of the rotated drawing does
        // not matter.
        EXPECT_EQ(at(x0s + 1, 100), mirrored ? mix : bg);
        // The drawn box is not clipped: for the clipped entry x1s - 1 is 320, so the last screen
        // column 319 is read instead. It shows map column 7, still in the coloured half.
        EXPECT_EQ(at(std::min(x1s - 1, vga_an - 1), 100), mirrored ? bg : mix);
    }
}

// Positive angles turn anticlockwise on screen. The positions allow a little slack because rotated
// edges are rounded; the exact pixels are compared in the reference test further down.
TEST_F(SpriteWorld, QuarterTurnPutsThePixelsRightOfTheAnchorAboveIt) {
    // 11 x 11, anchor (5, 5); a bar three rows thick right of the anchor is colour 9.
    add_map(1, 7,
            {11, 11, {}, [](int x, int y) { return uint8_t(x > 5 && y >= 4 && y <= 6 ? 9 : 1); }});
    // Mirroring applies on screen after the turn: horizontally the bar still
    // points up, vertically it points down.
    for (int flags : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "flags " << flags);
        std::fill(screen.begin(), screen.end(), bg);
        put_sprite(1, 7, 100, 100, 90000, 100, flags, 0, copia, vga_an, vga_al);
        int bar = 0;
        for (int y = 0; y < vga_al; y++)
            for (int x = 0; x < vga_an; x++)
                if (at(x, y) == 9) {
                    // The bar has 5 x 3 = 15 map pixels; at least 8 must show up, all within two
                    // columns of the anchor and on the expected side of it.
                    bar++;
                    EXPECT_NEAR(x, 100, 2);
                    if (flags == 2)
                        EXPECT_GT(y, 100);
                    else
                        EXPECT_LT(y, 100);
                }
        EXPECT_GE(bar, 8);
        EXPECT_EQ(at(100, 100), 1); // the anchor stays where it was put
        // A quarter turn of a square keeps its size.
        EXPECT_NEAR(x1s - x0s, 10, 1);
        EXPECT_NEAR(y1s - y0s, 10, 1);
    }
}

// The rotated drawing worked out independently of the blitter: corners in
// float, then each screen line from two edge walks in 16.16 fixed point, then
// each pixel of the span.  Writes into `out` (an pixels per row) inside the
// clip [clip.x0, clip.x1) x [clip.y0, clip.y1); returns the drawn box.
Box rotated_reference(std::vector<uint8_t> &out, int an, const MapSpec &m, int ax, int ay, int x,
                      int y, int angle, int size, int flags, Box clip) {
    // Angles are thousandths of a degree, and 57295.77951 of them make a radian. Size is a
    // percentage.
    const float k = float(size) / 100.0f, r = float(angle) / 57295.77951f;
    const int64_t W = int64_t(m.w) * 65536, H = int64_t(m.h) * 65536;
    // Offsets run to the last pixel, not past it: with a width of 7 and the anchor at 3 they are
    // -3 and 3. The corners go clockwise, an order the edge walks rely on.
    const int cdx[4] = {-ax, m.w - 1 - ax, m.w - 1 - ax, -ax}; // TL, TR, BR, BL
    const int cdy[4] = {-ay, -ay, m.h - 1 - ay, m.h - 1 - ay};
    // Texture corners in 16.16. The far ones stop one unit short of the full size, so that
    // shifting them down gives the last column or row: (7 * 65536 - 1) >> 16 is 6.
    const int64_t U[4] = {0, W - 1, W - 1, 0}, V[4] = {0, 0, H - 1, H - 1};
    int64_t X[4], Y[4];
    for (int i = 0; i < 4; i++) {
        const float fx = float(cdx[i]), fy = float(cdy[i]);
        const float d = k * sqrtf(fx * fx + fy * fy);
        // For a corner that is the anchor itself the distance is 0, so its direction does not
        // matter.
        const float a = cdx[i] == 0 && cdy[i] == 0 ? r : r + atan2f(-fy, fx);
        // Screen y grows downwards, hence the minus signs here and in atan2f. The conversion to
        // int cuts towards zero, so an offset of 22.5 becomes 22 and one of -22.5 becomes -22.
        const int ox = int(cosf(a) * d), oy = int(-sinf(a) * d);
        // Mirroring negates the offset after the turn, so the picture flips about the anchor on
        // screen and not within the map.
        X[i] = flags & 1 ? x - ox : x + ox;
        Y[i] = flags & 2 ? y - oy : y + oy;
    }
    int top = 0;
    // With two corners equally high the first one is kept. The walk then crosses the level edge
    // between them without using it.
    for (int i = 1; i < 4; i++)
        if (Y[i] < Y[top]) top = i;
    const int64_t bottom = *std::max_element(Y, Y + 4);
    const Box box{int(std::min<int64_t>(*std::min_element(X, X + 4), 32767)), int(Y[top]),
                  int(std::max<int64_t>(*std::max_element(X, X + 4), -32768)), int(bottom)};

    // Position (16.16 x, u, v) of the walk going round the corners in
    // direction dir on screen line yy.
    auto walk = [&](int dir, int64_t yy, int64_t *px, int64_t *pu, int64_t *pv) {
        // Starts from the top corner and steps over edges until one contains line yy. There are
        // four corners, so four steps are enough.
        int i = top;
        for (int n = 0; n < 4 && Y[i] < bottom; n++) {
            // The mask wraps the index both ways: 0 - 1 gives 3, and 3 + 1 gives 0.
            const int j = (i + dir) & 3;
            EXPECT_GE(Y[j], Y[i]) << "the outline goes up: not a case for this reference";
            // An edge owns the lines from its upper end up to, but not including, its lower end. A
            // line that passes through a corner thus belongs to the next edge, and level edges,
            // whose height of 0 could not be divided by, are left out.
            if (Y[j] > yy && Y[j] > Y[i]) {
                // An edge that leans left starts 65535 / 65536 of a pixel further right. From x 10
                // to x 7 over 4 lines the step is -0.75: the second line is at 10.25 and gives
                // pixel 10, where a start at exactly 10 would give 9.25 and pixel 9.
                const int64_t hgt = Y[j] - Y[i], s = yy - Y[i];
                // The texture steps divide the full size by the height and are cut towards zero;
                // at fewer than hgt steps the position stays within the map.
                const int64_t su = U[j] > U[i] ? W / hgt : U[j] < U[i] ? -(W / hgt) : 0;
                const int64_t sv = V[j] > V[i] ? H / hgt : V[j] < V[i] ? -(H / hgt) : 0;
                *px = X[i] * 65536 + (X[j] < X[i] ? 65535 : 0) + (X[j] - X[i]) * 65536 / hgt * s;
                *pu = U[i] + su * s;
                *pv = V[i] + sv * s;
                return;
            }
            i = j;
        }
        // The bottom line: the corner the walk ends on, exactly.
        *px = X[i] * 65536, *pu = U[i], *pv = V[i];
    };

    // One mirror reverses the order of the corners on screen, so the two walks change sides. Two
    // mirrors amount to a half turn, which keeps the order.
    const bool swap = ((flags & 1) != 0) != ((flags & 2) != 0);
    for (int64_t yy = Y[top]; yy <= bottom; yy++) {
        // The lower clip bound is exclusive. Skipped lines need no stepping, because walk works
        // out each line from its edge's start.
        if (yy < clip.y0 || yy >= clip.y1) continue;
        int64_t x_l, u_l, v_l, x_r, u_r, v_r;
        walk(swap ? 1 : -1, yy, &x_l, &u_l, &v_l);
        walk(swap ? -1 : 1, yy, &x_r, &u_r, &v_r);
        // The fraction is dropped and the position kept to 16 bits, so the span ends are whole
        // pixels.
        const int xl = int16_t(x_l >> 16), xr = int16_t(x_r >> 16);
        // A line whose two ends fall on the same pixel draws nothing, which also keeps the
        // divisions below from dividing by zero.
        if (!(xl < xr && xl < clip.x1 && xr >= clip.x0)) continue;
        const int64_t du = (u_r - u_l) / (xr - xl), dv = (v_r - v_l) / (xr - xl);
        // xr is part of the span, while clip.x1 is not part of the clip.
        for (int px = std::max(xl, clip.x0); px <= std::min(xr, clip.x1 - 1); px++) {
            // Counted from the unclipped left end, so that a cut on the left does not shift the
            // texture.
            const int64_t u = u_l + du * (px - xl), v = v_l + dv * (px - xl);
            const int64_t col = u >> 16, row = v >> 16;
            // A position outside the map is reported as a failure and skipped before the map is
            // read there.
            if (col < 0 || col >= m.w || row < 0 || row >= m.h) {
                ADD_FAILURE() << "the reference left the map at " << px << ", " << yy;
                continue;
            }
            const uint8_t c = m.pixel(int(col), int(row));
            if (c) out[size_t(yy) * an + px] = c;
        }
    }
    // Like the blitter's own box, this one is not cut to the clip.
    return box;
}

TEST_F(SpriteWorld, RotatedDrawingsMatchTheEdgeWalksPixelForPixel) {
    // Every pixel of the 7 x 5 map has its own colour, so a pixel read from
    // the wrong place, a span one pixel too long or short, or a line walked
    // with the wrong rounding shows up as a differing screen pixel.
    region[1] = {60, 115, 88, 170}; // cuts through the drawings at (100, 100)
    struct Case {
        std::pair<int, int> anchor; // (-1, -1): the centre
        int angle, size, reg;
    } cases[] = {
        {{-1, -1}, 30000, 100, 0}, {{-1, -1}, 90000, 300, 0}, {{-1, -1}, 135000, 250, 0},
        {{6, 0}, 200000, 300, 0},  {{0, 4}, 317000, 400, 0},  {{-1, -1}, 250000, 700, 1},
        {{6, 4}, 1000, 500, 1},
    };
    for (const Case &c : cases) {
        MapSpec m = numbered(7, 5);
        // The default centre of a 7 x 5 map, 7 / 2 and 5 / 2, which the reference needs as
        // explicit numbers.
        int ax = 3, ay = 2;
        if (c.anchor.first >= 0) {
            m.points = {c.anchor};
            std::tie(ax, ay) = c.anchor;
        }
        add_map(1, 7, m);
        const Region &rg = region[c.reg];
        // Reorders the bounds: a Box holds x0, y0, x1, y1. Here the last two are exclusive, unlike
        // those of the drawn boxes.
        const Box clip{rg.x0, rg.y0, rg.x1, rg.y1};
        for (int flags = 0; flags < 4; flags++) {
            SCOPED_TRACE(testing::Message()
                         << "angle " << c.angle << " size " << c.size << " anchor " << ax << ", "
                         << ay << " flags " << flags << " region " << c.reg);
            std::fill(screen.begin(), screen.end(), bg);
            // Starts from the same background as the screen, so pixels written outside the
            // expected shape count as differences too.
            std::vector<uint8_t> want(screen);
            const Box box =
                rotated_reference(want, vga_an, m, ax, ay, 100, 100, c.angle, c.size, flags, clip);
            put_sprite(1, 7, 100, 100, c.angle, c.size, flags, c.reg, copia, vga_an, vga_al);
            EXPECT_EQ(drawn_box(), box);
            int wrong = 0;
            // Every differing pixel is counted, but only the first five are printed.
            for (int y = 0; y < vga_al; y++)
                for (int x = 0; x < vga_an; x++)
                    if (at(x, y) != want[size_t(y) * vga_an + x] && wrong++ < 5)
                        ADD_FAILURE()
                            << "at " << x << ", " << y << ": " << int(want[size_t(y) * vga_an + x])
                            << " expected, " << int(at(x, y)) << " drawn";
            EXPECT_EQ(wrong, 0);
            EXPECT_GT(changed_count(), 20); // the case draws something
        }
    }
}

TEST_F(SpriteWorld, AFullTurnTakesTheRotatedPath) {
    // Anchored at its top-left pixel, size 250: the rotated corners reach
    // 9 x 2.5 = 22.5 -> 22 pixels, the scaled blit 25 - 1 = 24.
    add_map(1, 7, numbered(10, 10, {{0, 0}}));
    put_sprite(1, 7, 10, 10, 360000, 250, 0, 0, copia, vga_an, vga_al);
    EXPECT_EQ(drawn_box(), (Box{10, 10, 32, 32}));
    EXPECT_EQ(changed(), (Box{10, 10, 32, 32}));
    EXPECT_EQ(at(10, 10), 1);   // map (0, 0)
    EXPECT_EQ(at(32, 32), 100); // map (9, 9)
    std::fill(screen.begin(), screen.end(), bg);
    // Angle 0 at the same size takes the scaled blit: 25 pixels, so the box ends at 34 where the
    // rotated one ended at 32.
    put_sprite(1, 7, 10, 10, 0, 250, 0, 0, copia, vga_an, vga_al);
    EXPECT_EQ(drawn_box(), (Box{10, 10, 34, 34}));
}

TEST_F(SpriteWorld, RotatedSpritesStayInsideTheBufferAndTheClip) {
    // Columns 50 to 149 and rows 40 to 119; the upper bounds are exclusive, which is why the
    // checks below use 149 and 119.
    region[1] = {50, 150, 40, 120};
    const MapSpec shapes[] = {solid(40, 12, 5),         solid(1, 1, 5),
                              solid(1, 9, 5),           solid(9, 1, 5),
                              solid(2, 2, 5, {{0, 0}}), solid(3, 30, 5, {{2, 29}})};
    for (const MapSpec &m : shapes) {
        add_map(1, 7, m);
        // Besides ordinary sizes this tries one that shrinks the shapes to almost nothing, a
        // negative one and a very large one.
        for (int size : {180, 100, 7, -150, 40000}) {
            for (int angle = 1000; angle < 360000; angle += 17000) {
                SCOPED_TRACE(testing::Message()
                             << m.w << " x " << m.h << " size " << size << " angle " << angle);
                std::fill(screen.begin(), screen.end(), bg);
                put_sprite(1, 7, 60, 50, angle, size, angle & 3, 1, copia, vga_an, vga_al);
                Box b = changed();
                // A shape may vanish through its size or the clip, and an empty box has no bounds
                // to compare.
                if (b == none) continue;
                EXPECT_GE(b.x0, 50);
                EXPECT_LE(b.x1, 149);
                EXPECT_GE(b.y0, 40);
                EXPECT_LE(b.y1, 119);
                // Written pixels must also lie inside the box the blitter reports.
                EXPECT_GE(b.x0, x0s);
                EXPECT_LE(b.x1, x1s);
                EXPECT_GE(b.y0, y0s);
                EXPECT_LE(b.y1, y1s);
            }
        }
    }
}

// A region that reaches beyond a smaller screen (left by set_mode) must not
// let any blitter write outside the buffer: the buffers here are exactly
// vga_an x vga_al, so the address sanitizer sees any stray write.
TEST_F(SpriteWorld, RegionsBeyondTheBufferAreCutToIt) {
    vga_an = 64, vga_al = 48;
    screen.assign(size_t(vga_an) * vga_al, bg);
    // copia has to point at the storage of the resized vector, which the checks read through
    // screen.
    copia = screen.data();
    region[2] = {-100, 640, -100, 480};
    add_map(1, 7, solid(30, 30, 6));
    struct Try {
        int x, y, angle, size, flags;
    } tries[] = {{60, 45, 0, 100, 0},      {-10, -10, 0, 100, 3},   {62, 2, 0, 300, 0},
                 {2, 46, 0, 250, 3},       {63, 47, 45000, 200, 0}, {-5, 40, 300000, 150, 1},
                 {32, 24, 10000, 1000, 4}, {1000, 1000, 0, 100, 0}, {63, 0, 0, 100, 1}};
    for (const Try &t : tries) {
        SCOPED_TRACE(testing::Message() << t.x << ", " << t.y << " angle " << t.angle);
        std::fill(screen.begin(), screen.end(), bg);
        int32_t *p = process(0);
        p[loc::graph] = 7, p[loc::x] = t.x, p[loc::y] = t.y, p[loc::angle] = t.angle;
        p[loc::size] = t.size, p[loc::flags] = t.flags, p[loc::region] = 2;
        // ide selects the process that pinta_sprite draws; process(0) is the block at id_start.
        ide = id_start;
        // Both entry points get the same drawing, one from the process's fields and one from
        // arguments, since each sets up its own clip.
        pinta_sprite();
        put_sprite(1, 7, t.x, t.y, t.angle, t.size, t.flags, 2, copia, vga_an, vga_al);
    }
    // The same through the blitters directly, with the clip rectangle wider
    // than the target.
    clipx0 = -50, clipy0 = -50, clipx1 = 500, clipy1 = 500;
    // Aims the blitters at the small screen while the clip rectangle set above stays too wide, so
    // the cut to the target has to happen inside them.
    screen_target();
    const uint8_t *px = map_pixels(g[1].grf[7]);
    sp_normal(px, 50, 40, 30, 30, 0);
    sp_cortado(px, -20, 30, 30, 30, 1);
    sp_escalado(px, 60, 40, 30, 30, 0, 0, 400, 2);
    sp_rotado(px, 0, 0, 30, 30, 15, 15, 33000, 500, 3);
    // The last drawing of the loop covers rows up to 14 only, so this corner pixel comes from the
    // direct calls: the first one spans 50 to 79 by 40 to 69.
    EXPECT_EQ(at(63, 47), 6);
}

// A region defined on a larger screen can lie wholly right of or below a
// smaller one: cut to the buffer it holds no pixel at all, and a drawing that
// spans it draws nothing.
TEST_F(SpriteWorld, RegionsWhollyBeyondTheBufferDrawNothing) {
    vga_an = 64, vga_al = 48;
    screen.assign(size_t(vga_an) * vga_al, bg);
    copia = screen.data();
    region[4] = {100, 640, 0, 480}; // right of the screen
    region[5] = {0, 640, 60, 480};  // below it
    add_map(1, 7, solid(20, 20, 6));
    struct Try {
        int reg, x, y, angle, size;
    } tries[] = {{4, 60, 20, 0, 1000}, {4, 60, 20, 0, 100}, {4, 60, 20, 30000, 1000},
                 {5, 30, 50, 0, 1000}, {5, 30, 50, 0, 100}, {5, 30, 50, 30000, 1000}};
    int32_t *p = process(0);
    for (const Try &t : tries) {
        SCOPED_TRACE(testing::Message()
                     << "region " << t.reg << " angle " << t.angle << " size " << t.size);
        std::fill(screen.begin(), screen.end(), bg);
        p[loc::graph] = 7, p[loc::x] = t.x, p[loc::y] = t.y, p[loc::angle] = t.angle;
        // A dirty_x1 of -1 marks the stored box as empty before each drawing.
        p[loc::size] = t.size, p[loc::region] = t.reg, p[loc::dirty_x1] = -1;
        ide = id_start;
        pinta_sprite();
        EXPECT_EQ(changed(), none);
    }
}

TEST_F(SpriteWorld, ClippedProcessStoresTheBoxCutToItsRegion) {
    region[1] = {0, 60, 0, 60};
    add_map(1, 7, solid(10, 10, 4));
    int32_t *p = process(0);
    // The 10 x 10 square at 58 spans 53 to 62, while the region ends before 60 on both axes.
    p[loc::graph] = 7, p[loc::x] = 58, p[loc::y] = 58, p[loc::region] = 1;
    ide = id_start;
    pinta_sprite();
    EXPECT_EQ(drawn_box(), (Box{53, 53, 62, 62})); // before clipping
    EXPECT_EQ(changed(), (Box{53, 53, 59, 59}));
    // Cut to x1 <= clipx1 and y1 <= clipy1: the stored box reaches the
    // region's exclusive edge.
    EXPECT_EQ(dirty_box(p), (Box{53, 53, 60, 60}));

    // Wholly outside the region: nothing drawn, the block keeps its box.
    p[loc::dirty_x1] = -1;
    // The square now spans columns 95 to 104, past the region, so the empty mark set above must
    // survive the call.
    p[loc::x] = 100;
    pinta_sprite();
    EXPECT_EQ(dirty_box(p), none);

    // Processes of a scroll store no box.
    p[loc::x] = 30, p[loc::coord_type] = 1;
    pinta_sprite();
    EXPECT_EQ(dirty_box(p), none);
}

TEST_F(SpriteWorld, ProcessPositionFollowsResolution) {
    add_map(1, 7, solid(10, 10, 4, {{0, 0}}));
    int32_t *p = process(0);
    // With resolution 10 the stored position is in tenths of a pixel: -255 / 10 gives -25, where
    // rounding down would give -26.
    p[loc::graph] = 7, p[loc::x] = -255, p[loc::y] = 1000, p[loc::resolution] = 10;
    pinta_sprite();
    EXPECT_EQ(drawn_box(), (Box{-25, 100, -16, 109})); // quotients towards zero
    // Columns -25 to -16 lie left of the screen: the box is reported although no pixel is written.
    EXPECT_EQ(changed(), none);
    p[loc::x] = 1005;
    pinta_sprite();
    EXPECT_EQ(changed(), (Box{100, 100, 109, 109}));
}

// A direction is 45000 wide and centred on its angle: after bringing the angle into 0..359999 it
// is (angle + 22500) / 45000, modulo 8. So 22499 gives 0 and 22500 gives 1, while 337500 gives 8,
// which wraps to 0.
struct DirectionCase {
    int32_t angle;
    int32_t stored_angle;
    int direction;
};

TEST_F(SpriteWorld, AngleGraphsChooseTheGraphicByDirection) {
    const int32_t table = 50000;
    // The first word of the table is the number of directions; the graphic codes follow, one word
    // for each.
    mem[table] = 8;
    for (int d = 0; d < 8; d++) mem[table + 1 + d] = 101 + d;
    mem[table + 1 + 3] = -104; // drawn mirrored
    // Each direction has its own colour, so the pixel on screen tells which graphic was drawn.
    for (int d = 0; d < 8; d++) add_map(1, 101 + d, solid(4, 4, uint8_t(10 + d)));
    const DirectionCase cases[] = {{0, 0, 0},           {22499, 22499, 0},   {22500, 22500, 1},
                                   {67499, 67499, 1},   {67500, 67500, 2},   {180000, 180000, 4},
                                   {337499, 337499, 7}, {337500, 337500, 0}, {359999, 359999, 0},
                                   {-90000, 270000, 6}, {360000, 0, 0},      {-1, 359999, 0},
                                   {1000000, 280000, 6}};
    int32_t *p = process(1);
    // The second process lies one block length after the first; ide has to match the block filled
    // in through p.
    ide = id_start + iloc_len;
    p[loc::angle_graphs] = table;
    p[loc::x] = 100, p[loc::y] = 100;
    for (const DirectionCase &c : cases) {
        SCOPED_TRACE(c.angle);
        std::fill(screen.begin(), screen.end(), bg);
        p[loc::angle] = c.angle;
        p[loc::flags] = 0x301; // mirror and high bits are cleared first
        pinta_sprite();
        // The wrapped angle is written back to the process: 1000000 less two full turns is 280000.
        EXPECT_EQ(p[loc::angle], c.stored_angle);
        EXPECT_EQ(p[loc::graph], 101 + c.direction);
        EXPECT_EQ(p[loc::flags], 0);
        // The angle chose the picture and did not turn it.
        EXPECT_EQ(changed(), (Box{98, 98, 101, 101}));
        EXPECT_EQ(at(100, 100), 10 + c.direction);
    }
    // A negative entry: its graphic, mirrored.
    std::fill(screen.begin(), screen.end(), bg);
    p[loc::angle] = 135000;
    // 135000 selects entry 3, (135000 + 22500) / 45000 rounded down. Bit 4 is kept and the mirror
    // bit added, which makes 5.
    p[loc::flags] = 4;
    pinta_sprite();
    EXPECT_EQ(p[loc::graph], 104);
    EXPECT_EQ(p[loc::flags], 5);
    EXPECT_EQ(changed(), (Box{99, 98, 102, 101})); // mirrored anchor: 4 - 1 - 2 = 1

    // Tables that are not drawn: a bad count or a table outside mem.
    for (int32_t bad_count : {0, 257, -3}) {
        mem[table] = bad_count;
        // Cleared so that a code taken from a rejected table would show up here.
        p[loc::graph] = 0;
        pinta_sprite();
        EXPECT_EQ(p[loc::graph], 0) << bad_count;
    }
    p[loc::angle_graphs] = int32_t(mem_words); // the count's word lies outside mem
    pinta_sprite();
    EXPECT_EQ(p[loc::graph], 0);
    // The count itself still fits, but only one word follows it where eight codes are needed.
    mem[mem_words - 2] = 8; // the codes would run past the end of mem
    p[loc::angle_graphs] = int32_t(mem_words - 2);
    pinta_sprite();
    EXPECT_EQ(p[loc::graph], 0);
}

TEST_F(SpriteWorld, ProcessesWithBadGraphicsAreSilentlyNotDrawn) {
    add_map(0, 1500, solid(4, 4, 8));
    struct Bad {
        const char *what;
        int32_t file, graph;
    } cases[] = {{"file 64", 64, 1},
                 {"negative file", -1, 1},
                 {"graph 0", 1, 0},
                 {"graph 1000 of file 1", 1, 1000},
                 {"empty slot", 2, 1},
                 {"missing graph", 1, 9},
                 {"graph 2000 of file 0", 0, 2000}};
    int32_t *p = process(0);
    p[loc::x] = 100, p[loc::y] = 100;
    for (const Bad &c : cases) {
        SCOPED_TRACE(c.what);
        p[loc::file] = c.file, p[loc::graph] = c.graph;
        // For a process a bad file or graph is no error: the call reports nothing, writes no pixel
        // and leaves the stored box empty.
        EXPECT_EQ(error_of([] { pinta_sprite(); }), 0);
        EXPECT_EQ(changed(), none);
        EXPECT_EQ(dirty_box(p), none);
    }
    // The same process with a valid graph is drawn, so the cases above failed on their numbers
    // alone. File 0 takes higher graph numbers than the others: 1500 works here, while 1000 is
    // refused in file 1.
    p[loc::file] = 0, p[loc::graph] = 1500;
    pinta_sprite();
    EXPECT_EQ(changed(), (Box{98, 98, 101, 101}));
    EXPECT_EQ(max_grf, 2000);
}

// Unlike the process path, this entry point raises an error, and which one depends on the check
// that fails first: the file number, the graph number, a slot without graphics, then a missing
// graph.
TEST_F(SpriteWorld, PutSpriteReportsBadGraphicsAndDrawsNothing) {
    add_map(1, 5, solid(4, 4, 8));
    add_map(0, 1500, solid(4, 4, 8));
    struct Case {
        const char *what;
        int file, graph, region;
        int error;
        bool drawn;
    } cases[] = {
        {"file 64", 64, 5, 0, 109, false},
        {"negative file", -1, 5, 0, 109, false},
        {"graph 0", 1, 0, 0, 110, false},
        {"graph 1000 in file 1", 1, 1000, 0, 110, false},
        {"graph 2000 in file 0", 0, 2000, 0, 110, false},
        {"graph 1500 in file 0", 0, 1500, 0, 0, true},
        {"slot without graphics", 2, 5, 0, 111, false},
        {"missing graph", 1, 6, 0, 121, false},
        {"missing graph, empty region: no error", 1, 6, 3, 0, false},
        {"region outside the table clips to the buffer", 1, 5, 32, 0, true},
        {"negative region clips to the buffer", 1, 5, -1, 0, true},
    };
    // x0 equals x1, so the region is empty. The missing graph drawn through it raises no error,
    // which shows that the region is looked at before the graph is.
    region[3] = {10, 10, 0, 200}; // no width
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::fill(screen.begin(), screen.end(), bg);
        EXPECT_EQ(error_of([&] {
                      put_sprite(c.file, c.graph, 100, 100, 0, 100, 0, c.region, copia, vga_an,
                                 vga_al);
                  }),
                  c.error);
        EXPECT_EQ(changed() != none, c.drawn);
    }
    // An ignored error still draws nothing.
    std::fill(screen.begin(), screen.end(), bg);
    // Error 121 goes on the list of ignored errors, with its length in nomitidos. Ignoring it
    // silences the report, but there is still no graphic to draw.
    nomitidos = 1, omitidos[0] = 121;
    EXPECT_EQ(error_of([&] { put_sprite(1, 6, 100, 100, 0, 100, 0, 0, copia, vga_an, vga_al); }),
              0);
    // Empties the list again so that errors are no longer ignored.
    nomitidos = 0;
    EXPECT_EQ(changed(), none);
}

TEST_F(SpriteWorld, PutSpriteDrawsIntoItsBufferAndRestoresTheTarget) {
    add_map(1, 5, solid(8, 8, 9, {{0, 0}}));
    std::vector<uint8_t> small(16 * 12, 0);
    // A clip rectangle unlike any that the call would set up, so a missing restore shows in the
    // last check.
    clipx0 = 1, clipy0 = 2, clipx1 = 300, clipy1 = 190;
    put_sprite(1, 5, 12, 8, 0, 100, 0, 0, small.data(), 16, 12);
    EXPECT_EQ(target_buf, copia);
    EXPECT_EQ(target_an, vga_an);
    EXPECT_EQ(changed(), none);
    int written = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 16; x++) {
            // The 8 x 8 square starts at (12, 8) in a 16 x 12 buffer, which leaves 4 x 4 = 16
            // pixels.
            const bool inside = x >= 12 && y >= 8;
            EXPECT_EQ(small[y * 16 + x], inside ? 9 : 0) << x << ", " << y;
            written += inside;
        }
    EXPECT_EQ(written, 16) << "region 0 is cut to the buffer";
    EXPECT_EQ((std::vector<int>{clipx0, clipy0, clipx1, clipy1}),
              (std::vector<int>{1, 2, 300, 190}))
        << "the clip rectangle is the one before";
}

// The second argument of sp_scan is the distance to the last pixel, so 3 writes up to four pixels.
// The positions are 16.16 and go from the first pair to the second in equal steps cut towards
// zero.
TEST_F(SpriteWorld, TexturedSpanSkipsColourZero) {
    const uint8_t map[4 * 2] = {1, 0, 3, 4, 5, 6, 7, 8};
    uint8_t line[8];
    // 99 is not a colour of the map, so it marks the bytes that must stay untouched: the
    // transparent one and those past the end of the span.
    memset(line, 99, sizeof line);
    // From (0, 0) to (3, 1): u steps 1 pixel, v a third of one.
    sp_scan(line, 3, map, 4, 0, 0, 3 << 16, 1 << 16);
    // The v step is 65536 / 3 = 21845, and three of them make 65535, one short of row 1.
    const uint8_t want[8] = {1, 99, 3, 4, 99, 99, 99, 99}; // v reaches 65535: still row 0
    EXPECT_EQ(memcmp(line, want, sizeof line), 0);
    memset(line, 99, sizeof line);
    sp_scan(line, 7, map, 4, 3 << 16, 1 << 16, 0, 1 << 16); // right to left on row 1
    // The u step is -196608 / 7, cut to -28086. From 196608 the columns are 3, 2, 2, 1, 1, 0, 0,
    // 0; the last position is 6, just above zero.
    const uint8_t back[8] = {8, 7, 7, 6, 6, 5, 5, 5};
    EXPECT_EQ(memcmp(line, back, sizeof line), 0);
}

} // namespace
