// ghost_test.cpp - the blend table: its fixed rows, the cube search's visiting
// order and tie rules, the even-colour fallback and malformed palettes.
#include <random>

#include "graphics/graphics_fixture.h"

using namespace graphics_test;

namespace {

class Ghost : public GraphicsTest {
  protected:
    // Builds the table for a palette.
    void build(const Bytes &pal) {
        memcpy(paleta, pal.data(), 768);
        init_ghost();
        crear_ghost();
    }
    static int mix(int a, int b) { return ghost[a * 256 + b]; }
};

// A palette of one colour everywhere, except the entries given.
Bytes sparse(std::initializer_list<std::pair<int, Bytes>> entries, Bytes filler = {63, 0, 63}) {
    Bytes p(768);
    for (int i = 0; i < 256; i++) memcpy(&p[i * 3], filler.data(), 3);
    for (const auto &[i, rgb] : entries) memcpy(&p[i * 3], rgb.data(), 3);
    return p;
}

TEST_F(Ghost, DefaultPaletteRowsAndKnownMix) {
    // The fixture installed the default palette.
    EXPECT_EQ(mix(15, 0), 7); // white and black: the grey 29.29.29
    EXPECT_EQ(mix(0, 15), 15);
    for (int a = 0; a < 256; a++) {
        ASSERT_EQ(mix(0, a), a);
        ASSERT_EQ(mix(a, a), a);
        for (int b = 1; a > 0 && b < 256; b++) ASSERT_EQ(mix(a, b), mix(b, a)) << a << "," << b;
    }
    // Column 0 keeps the mix with colour 0 (black here): white and black again.
    EXPECT_EQ(mix(15, 0), mix(15, 240));
}

TEST_F(Ghost, AllEqualPaletteGivesTheHighestColourOfTheCell) {
    build(Bytes(768, 40));
    for (int a = 1; a < 256; a++)
        for (int b = 0; b < 256; b++)
            if (a != b) {
                ASSERT_EQ(mix(a, b), 255) << a << "," << b;
            }
}

TEST_F(Ghost, BlackAndWhitePaletteFallsBackToEvenColours) {
    // Odd colours black, even colours white: a mid-grey mix has no colour in
    // or next to its cell, and the fallback only looks at even colours, so it
    // takes white although black is a little nearer.
    build(palette_of([](int i, uint8_t *c) { c[0] = c[1] = c[2] = i % 2 ? 0 : 63; }));
    for (int a = 1; a < 256; a++)
        for (int b = 0; b < a; b++) {
            int expected = a % 2 != b % 2 ? 0 : a % 2 ? 255 : 254;
            ASSERT_EQ(mix(a, b), expected) << a << "," << b;
        }
}

TEST_F(Ghost, CubeSearchVisitingOrder) {
    // Colours 1 and 2 mix to (20, 20, 20), in cell (2, 2, 2); the filler is far away.
    const Bytes c1 = {8, 8, 8}, c2 = {32, 32, 32};
    struct Case {
        const char *what;
        Bytes pal;
        int expected;
    } cases[] = {
        {"two colours in the cell end the search, a nearer neighbour is not seen",
         sparse({{1, c1}, {2, c2}, {3, {23, 23, 23}}, {5, {16, 16, 16}}, {4, {20, 20, 24}}}), 3},
        {"one colour in the cell: a nearer face neighbour wins",
         sparse({{1, c1}, {2, c2}, {3, {23, 23, 23}}, {4, {24, 20, 20}}}), 4},
        {"equal distances in one cell go to the higher colour",
         sparse({{1, c1}, {2, c2}, {3, {21, 20, 20}}, {5, {20, 21, 20}}}), 5},
        {"equal distances in two cells go to the cell searched first",
         sparse({{1, c1}, {2, c2}, {8, {24, 20, 20}}, {9, {20, 20, 24}}}), 8},
        {"empty cell and faces: edges towards the cube's inside only",
         sparse({{1, c1}, {2, c2}, {6, {15, 15, 20}}, {7, {24, 24, 20}}}), 6},
        {"nothing near: the even fallback passes over a nearer odd colour",
         sparse({{1, c1}, {2, c2}, {11, {20, 20, 36}}, {14, {8, 8, 8}}}, {63, 0, 0}), 2},
    };
    for (const Case &c : cases) {
        build(c.pal);
        EXPECT_EQ(mix(2, 1), c.expected) << c.what;
        EXPECT_EQ(mix(1, 2), c.expected) << c.what;
    }
}

TEST_F(Ghost, ComponentsAboveSixtyThreeStayInsideTheCube) {
    build(Bytes(768, 200)); // all saturate to 63: one cell, highest colour first
    EXPECT_EQ(mix(3, 9), 255);
    std::mt19937 random(1234);
    for (int round = 0; round < 8; round++) {
        Bytes pal(768);
        for (uint8_t &c : pal) c = uint8_t(random());
        build(pal);
        for (int k = 0; k < 256; k++) ASSERT_EQ(mix(0, k), k);
    }
}

TEST_F(Ghost, InstallingAPaletteRebuildsTheTable) {
    adopt_palette(Bytes(768, 40).data());
    EXPECT_EQ(mix(15, 0), 255);
    adopt_palette(default_palette);
    EXPECT_EQ(mix(15, 0), 7);
}

} // namespace
