// ghost_test.cpp - the blend table: its fixed rows, the cube search's visiting
// order and tie rules, the even-colour fallback and malformed palettes.
#include <algorithm>
#include <random>
#include <vector>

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
    static int mix(int a, int b) { return ghost_ready()[a * 256 + b]; }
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

// The search as a plain walk over the cell lists, one target at a time:
// crear_ghost, which gathers each cell's path once and prunes it, must give
// the same table byte for byte.
struct Walk {
    int t[3];
    int32_t best = 65536;
    int colour = -1, examined = 0;
    void cell(int c) {
        for (int n = vcubos[c]; n >= 0; n = tpuntos[n].next) {
            const CubePoint &p = tpuntos[n];
            int32_t d = cuad[t[0]][p.r / 4] + cuad[t[1]][p.g / 4] + cuad[t[2]][p.b / 4];
            examined++;
            if (d < best) best = d, colour = n;
        }
    }
};
int walk_search(int r, int g, int b) {
    Walk w{{r, g, b}};
    int x = r / 8, y = g / 8, z = b / 8, c = x * 64 + y * 8 + z;
    w.cell(c);
    if (w.examined >= 2) return w.colour;
    const int faces[6][4] = {{x > 0, -64}, {x < 7, 64}, {y > 0, -8},
                             {y < 7, 8},   {z > 0, -1}, {z < 7, 1}};
    for (auto &f : faces)
        if (f[0]) w.cell(c + f[1]);
    if (w.examined > 2) return w.colour;
    int dx = x ? -64 : 64, dy = y ? -8 : 8, dz = z ? -1 : 1;
    w.cell(c + dx + dy), w.cell(c + dx + dz), w.cell(c + dy + dz);
    if (w.examined > 0) return w.colour;
    int best = INT32_MAX, colour = 0;
    for (int n = 0; n < 256; n += 2) {
        int d = 0;
        for (int k = 0; k < 3; k++)
            d += (w.t[k] * 4 - dac4[n * 3 + k]) * (w.t[k] * 4 - dac4[n * 3 + k]);
        if (d < best) best = d, colour = n;
    }
    return colour;
}

TEST_F(Ghost, TableEqualsAPlainWalkOfTheCube) {
    std::mt19937 random(99);
    std::vector<Bytes> palettes = {
        Bytes(default_palette, default_palette + 768), Bytes(768, 40),
        palette_of([](int i, uint8_t *c) { c[0] = c[1] = c[2] = i % 2 ? 0 : 63; })};
    for (int round = 0; round < 6; round++) {
        Bytes p(768);
        // Uniform colours, then colours bunched in a few places.
        for (int i = 0; i < 768; i++)
            p[i] = uint8_t(round < 3 ? random() % 64 : (i % 3) * 20 + random() % (4 + round));
        palettes.push_back(p);
    }
    for (size_t k = 0; k < palettes.size(); k++) {
        build(palettes[k]);
        for (int a = 1; a < 256; a++)
            for (int b = 0; b < a; b++) {
                int t[3];
                for (int c = 0; c < 3; c++) t[c] = (paleta[a * 3 + c] + paleta[b * 3 + c]) / 2;
                ASSERT_EQ(mix(a, b), walk_search(t[0], t[1], t[2]))
                    << "palette " << k << ": " << a << "," << b;
            }
    }
}

TEST_F(Ghost, InstallingAPaletteRebuildsTheTable) {
    adopt_palette(Bytes(768, 40).data());
    EXPECT_EQ(mix(15, 0), 255);
    adopt_palette(default_palette);
    EXPECT_EQ(mix(15, 0), 7);
}

TEST_F(Ghost, TheTableIsBuiltWhenFirstNeeded) {
    // Installing a palette leaves the table to its first use; that use gets
    // the table an immediate build gives.
    Bytes pal(768);
    for (int k = 0; k < 768; k++) pal[k] = uint8_t((k * 37 + k / 3) % 64);
    build(pal);
    std::vector<uint8_t> eager(ghost, ghost + 65536);
    adopt_palette(default_palette);
    adopt_palette(pal.data());
    EXPECT_TRUE(ghost_stale);
    EXPECT_TRUE(std::equal(eager.begin(), eager.end(), ghost_ready()));
    EXPECT_FALSE(ghost_stale);
}

} // namespace
