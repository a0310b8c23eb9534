// text_test.cpp - text slots, the painter's boxes and clipping, write_in_map.
#include "render/text.h"

#include <gtest/gtest.h>

#include "render/font_fixture.h"

namespace {

using namespace font_test;

// The checks run against globals such as texto, mem, fonts and g, so a test first has to write a
// text and then call pinta_textos before it reads a box or a pixel.
struct Texts : Fonts {
    // Stores the string with put_string and passes on the index it returns. A nonzero ignored
    // names an error code the call should carry on past, so the fallback result can be checked.
    Call write(int32_t font, int32_t x, int32_t y, int32_t align, const std::string &s,
               int ignored = 0) {
        return call_builtin(bi_write, {font, x, y, align, put_string(s)}, ignored);
    }
    // True when the system font's glyph k shows at (x, y) for the rows and
    // columns that are on screen (colour 1: the font is not recoloured here).
    bool glyph_at(int k, int x, int y) const {
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 6; c++) {
                // Positions off the screen are skipped, so a glyph that lies wholly outside passes
                // without one pixel being compared.
                if (x + c < 0 || x + c >= 320 || y + r < 0 || y + r >= 200) continue;
                // A glyph of the system font takes 48 bytes, 6 columns by 8 rows, one byte per
                // pixel, row by row. 'H' (72) therefore starts 3456 bytes after fnt_pixels.
                // Background zeros are compared too.
                if (px(x + c, y + r) != fonts[0][fnt_pixels + 48 * size_t(k) + 6 * r + c])
                    return false;
            }
        return true;
    }
    // Used between paints, so that pixels left by an earlier one neither satisfy nor spoil the
    // next check.
    void clear_screen() { std::fill(screen.begin(), screen.end(), 0); }
    static void expect_box(int id, int32_t x, int32_t y, int32_t w, int32_t h) {
        EXPECT_EQ(texto[id].box_x, x);
        EXPECT_EQ(texto[id].box_y, y);
        EXPECT_EQ(texto[id].box_width, w);
        EXPECT_EQ(texto[id].box_height, h);
    }
};

TEST_F(Texts, CentredTextBox) {
    Call c = write(0, 160, 100, 4, "HELLO");
    ASSERT_EQ(c.error, 0);
    EXPECT_EQ(c.result, 1);
    EXPECT_TRUE(any_text());
    pinta_textos();
    // Alignment 4 centres both ways: five glyphs of 6 make 30, so left is 160 - 15 = 145, and top
    // is 100 - 4 = 96.
    expect_box(1, 145, 96, 30, 8);
    for (int i = 0; i < 5; i++) EXPECT_TRUE(glyph_at("HELLO"[i], 145 + 6 * i, 96)) << i;
    EXPECT_GT(set_pixels(), 0);
    // The right and bottom bounds are exclusive (145 + 30, 96 + 8). Equal counts mean no pixel was
    // set outside the box.
    EXPECT_EQ(set_pixels(), set_in(145, 96, 175, 104));
}

TEST_F(Texts, AlignmentCodes) {
    // A 5 x 7 glyph gives an odd box: "aaa" is 15 x 7, halves round down.
    FntFile f;
    f.glyph('a', 5, 7, 0, 3);
    f.write("odd.fnt");
    ASSERT_EQ(load_fnt("odd.fnt").result, 1);
    // The code splits into align % 3 for the column and align / 3 for the row. With the 15 x 7
    // box, left is 100, 100 - 7 or 100 - 15, and top is 50, 50 - 3 or 50 - 7.
    struct Case {
        int32_t align, left, top;
    } cases[] = {
        {0, 100, 50}, {1, 93, 50},  {2, 85, 50}, {3, 100, 47}, {4, 93, 47},
        {5, 85, 47},  {6, 100, 43}, {7, 93, 43}, {8, 85, 43},
    };
    for (const Case &k : cases) {
        // Deleting id 0 removes every text, so each case paints only its own.
        call_builtin(bi_delete_text, {0});
        Call c = write(1, 100, 50, k.align, "aaa");
        ASSERT_EQ(c.error, 0);
        pinta_textos();
        expect_box(c.result, k.left, k.top, 15, 7);
    }
}

TEST_F(Texts, LiveIntegers) {
    const int32_t var = 20000;
    mem[var] = -25;
    // The last argument is an index into mem, not the number itself; the digits are made from
    // mem[var] at paint time.
    Call n = call_builtin(bi_write_int, {0, 10, 10, 0, var});
    Call s = write(0, 10, 30, 0, "-25");
    ASSERT_EQ(n.error, 0);
    pinta_textos();
    expect_box(n.result, 10, 10, 18, 8);
    // The painted number must match the same characters written as a string 20 lines lower, pixel
    // for pixel.
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 18; x++) ASSERT_EQ(px(10 + x, 10 + y), px(10 + x, 30 + y));
    EXPECT_TRUE(glyph_at('-', 10, 10));

    struct Case {
        int32_t value;
        int32_t width;
    } cases[] = {{1234, 24}, {0, 6}, {INT32_MIN, 66}, {INT32_MAX, 60}};
    // The text is not written again: changing mem and repainting is enough. The width is 6 per
    // character, so INT32_MIN with its sign and ten digits gives 11 * 6 = 66.
    for (const Case &k : cases) {
        mem[var] = k.value;
        clear_screen();
        pinta_textos();
        EXPECT_EQ(texto[n.result].box_width, k.width) << k.value;
    }
    EXPECT_TRUE(glyph_at('7', 10 + 6 * 9, 10)); // 2147483647
}

TEST_F(Texts, SlotReuseByPosition) {
    EXPECT_EQ(write(0, 10, 10, 0, "one").result, 1);
    EXPECT_EQ(write(0, 50, 50, 0, "two").result, 2);
    // The same place as text 2 (the slot after a used one): it is replaced.
    EXPECT_EQ(write(0, 50, 50, 0, "again").result, 2);
    // The place of text 1 itself is never matched: a new text.
    EXPECT_EQ(write(0, 10, 10, 0, "new").result, 3);
    // Another alignment is another place.
    EXPECT_EQ(write(0, 50, 50, 1, "other").result, 4);
    EXPECT_EQ(write(0, 90, 90, 0, "five").result, 5);
    // A match beyond the first free slot is not found.
    call_builtin(bi_delete_text, {3});
    // The search stops at free slot 3 before it reaches slot 5, which holds the same place.
    EXPECT_EQ(write(0, 90, 90, 0, "five bis").result, 3);
    // Text 5 was not replaced: its font is still 0, not the -1 of a free slot, so two texts now
    // share one place.
    EXPECT_EQ(texto[5].font, 0);
}

TEST_F(Texts, SlotsRunOut) {
    // Slot 0 is never handed out, so max_texts - 1 texts fit. Each has its own x, because a
    // repeated place could reuse a slot instead of filling a new one.
    for (int i = 1; i < max_texts; i++) ASSERT_EQ(write(0, i, 0, 0, "t").result, i);
    EXPECT_EQ(write(0, 0, 1, 0, "t").error, 118);
    EXPECT_EQ(write(0, 0, 1, 0, "t", 118).result, 0);
    call_builtin(bi_delete_text, {77});
    EXPECT_EQ(write(0, 0, 1, 0, "t").result, 77);
}

TEST_F(Texts, FontAndAlignmentErrors) {
    for (int32_t font : {32, -1, 5}) {
        EXPECT_EQ(write(font, 0, 0, 0, "x").error, 116) << font;
        // Only a positive slot is required here, since the repeated writes at one place may reuse
        // a slot.
        Call c = write(font, 0, 0, 0, "x", 116); // ignored: the system font instead
        ASSERT_GT(c.result, 0);
        EXPECT_EQ(texto[c.result].font, 0);
    }
    for (int32_t align : {9, -1}) {
        EXPECT_EQ(write(0, 200, 0, align, "x").error, 117) << align;
        Call c = write(0, 200, 0, align, "x", 117);
        ASSERT_GT(c.result, 0);
        EXPECT_EQ(texto[c.result].align, 0);
    }
}

TEST_F(Texts, MoveAndDelete) {
    int id = write(0, 0, 0, 0, "AB").result;
    Call moved = call_builtin(bi_move_text, {id, 100, 120});
    EXPECT_EQ(moved.error, 0);
    EXPECT_EQ(moved.result, id);
    pinta_textos();
    expect_box(id, 100, 120, 12, 8);
    EXPECT_TRUE(glyph_at('A', 100, 120));
    // The move succeeds and stores the position, but the font stays -1, so the slot still counts
    // as free.
    EXPECT_EQ(call_builtin(bi_move_text, {200, 7, 8}).error, 0); // a free slot keeps x, y
    EXPECT_EQ(texto[200].x, 7);
    EXPECT_EQ(texto[200].font, -1);
    // Valid ids for a move are 1 to 255. With the error ignored, the bad id itself comes back.
    for (int32_t bad : {0, 256, -1}) {
        EXPECT_EQ(call_builtin(bi_move_text, {bad, 1, 1}).error, 119) << bad;
        EXPECT_EQ(call_builtin(bi_move_text, {bad, 1, 1}, 119).result, bad);
    }

    // Two more texts, so that deleting id alone leaves any_text true and only the delete of 0
    // empties the table.
    write(0, 0, 10, 0, "x");
    write(0, 0, 20, 0, "y");
    EXPECT_EQ(call_builtin(bi_delete_text, {id}).result, id);
    EXPECT_EQ(texto[id].font, -1);
    EXPECT_TRUE(any_text());
    EXPECT_EQ(call_builtin(bi_delete_text, {0}).result, 0);
    EXPECT_FALSE(any_text());
    // 0 is missing from these bad ids because for a delete it means all texts.
    for (int32_t bad : {300, 256, -1}) {
        EXPECT_EQ(call_builtin(bi_delete_text, {bad}).error, 119) << bad;
        EXPECT_EQ(call_builtin(bi_delete_text, {bad}, 119).result, bad);
    }
}

TEST_F(Texts, PartlyVisibleTexts) {
    struct Case {
        int32_t x, y;
        bool drawn;
    } cases[] = {
        {10, -4, true},                    // the lower four lines show
        {10, -8, false},                   // wholly above: no box
        {10, 196, true},                   // the upper four lines show
        {10, 200, false},  {-3, 50, true}, // the first character cut on the left
        {317, 50, true},                   // the first cut on the right, the second not drawn
        {-1000, 50, true},                 // wholly left: nothing drawn, the box is still kept
        {1000, 50, true},
    };
    for (const Case &k : cases) {
        call_builtin(bi_delete_text, {0});
        clear_screen();
        int id = write(0, k.x, k.y, 0, "AB").result;
        pinta_textos();
        if (!k.drawn) {
            // Width 0 is how a text that is off the screen vertically shows up. One that is off to
            // the left or right keeps its full box.
            EXPECT_EQ(texto[id].box_width, 0) << k.x << "," << k.y;
            EXPECT_EQ(set_pixels(), 0);
            continue;
        }
        expect_box(id, k.x, k.y, 12, 8);
        EXPECT_TRUE(glyph_at('A', k.x, k.y)) << k.x << "," << k.y;
        EXPECT_TRUE(glyph_at('B', k.x + 6, k.y)) << k.x << "," << k.y;
    }
    // At x 317 only the first three columns of 'A' can show.
    call_builtin(bi_delete_text, {0});
    clear_screen();
    write(0, 317, 50, 0, "BBBB");
    pinta_textos();
    // glyph_at ignores columns off the screen, so the total is compared as well: it catches pixels
    // of the cut glyph, or of the three after it, landing anywhere else.
    EXPECT_EQ(set_pixels(), set_in(317, 50, 320, 58));
    EXPECT_GT(set_pixels(), 0);
}

TEST_F(Texts, ValuesOutsideMem) {
    int32_t last = int32_t(mem_words) - 1;
    memcpy(&mem[last], "ABCD", 4); // no terminator before the end of mem
    int a = call_builtin(bi_write, {0, 0, 0, 0, last}).result;
    // The first index past the end, and below a negative one: both texts are painted without a
    // box.
    int b = call_builtin(bi_write, {0, 0, 20, 0, int32_t(mem_words)}).result;
    int c = call_builtin(bi_write_int, {0, 0, 40, 0, -5}).result;
    pinta_textos();
    // Reading stops at the end of mem, which leaves the four characters: 4 * 6 = 24 wide, with 'D'
    // at x 18.
    expect_box(a, 0, 0, 24, 8);
    EXPECT_TRUE(glyph_at('D', 18, 0));
    EXPECT_EQ(texto[b].box_width, 0);
    EXPECT_EQ(texto[c].box_width, 0);
}

TEST_F(Texts, TextsOfAnUnloadedFont) {
    FntFile wide;
    wide.glyph('x', 4, 4, 0, 7);
    wide.write("wide.fnt");
    FntFile narrow;
    narrow.glyph('x', 2, 3, 1, 9);
    narrow.write("narrow.fnt");
    ASSERT_EQ(load_fnt("wide.fnt").result, 1);
    int id = write(1, 0, 0, 0, "xx").result;
    pinta_textos();
    expect_box(id, 0, 0, 8, 4);

    // Unloading the font leaves the text in place; it merely gets an empty box and no pixels until
    // font 1 exists again.
    call_builtin(bi_unload_fnt, {1});
    clear_screen();
    pinta_textos();
    EXPECT_EQ(texto[id].box_width, 0);
    EXPECT_EQ(texto[id].font, 1); // the text keeps its slot
    EXPECT_EQ(set_pixels(), 0);

    ASSERT_EQ(load_fnt("narrow.fnt").result, 1);
    pinta_textos();
    expect_box(id, 0, 0, 4, 4);
    EXPECT_EQ(px(0, 1), 9);
    EXPECT_EQ(set_pixels(), 2 * 2 * 3);
}

TEST_F(Texts, GlyphOffsetsAndSpaces) {
    FntFile f;
    f.glyph('a', 4, 3, 2, 5); // 3 lines from line 2
    f.glyph('b', 2, 5, 0, 6);
    f.write("shape.fnt");
    ASSERT_EQ(load_fnt("shape.fnt").result, 1);
    EXPECT_EQ(f_i[1].space_width, 1); // (4 + 2) / 2 / 2
    int id = write(1, 20, 30, 0, "a b").result;
    pinta_textos();
    // The height is the lowest line any glyph reaches: 2 + 3 for 'a' and 0 + 5 for 'b', both 5.
    expect_box(id, 20, 30, 4 + 1 + 2, 5);
    EXPECT_EQ(set_in(20, 32, 24, 35), 12);
    EXPECT_EQ(set_in(20, 30, 24, 32), 0);
    EXPECT_EQ(set_in(24, 30, 25, 35), 0); // the space
    EXPECT_EQ(set_in(25, 30, 27, 35), 10);
}

TEST_F(Texts, WriteInMapControlPoints) {
    int32_t s = put_string("HELLO");
    for (int32_t align = 0; align <= 8; align++) {
        // Points lie inside the 30 x 8 map, so right and bottom are the last pixel, 29 and 7, not
        // the full size; the middles are 30 / 2 and 8 / 2.
        const int32_t want[9][2] = {{0, 0},  {15, 0}, {29, 0}, {0, 4}, {15, 4},
                                    {29, 4}, {0, 7},  {15, 7}, {29, 7}};
        Call c = call_builtin(bi_write_in_map, {0, s, align});
        ASSERT_EQ(c.error, 0);
        // Each call takes a new code in file 0, starting from 1000, so the nine maps exist side by
        // side.
        EXPECT_EQ(c.result, 1000 + align);
        const uint8_t *made = g[0].grf[c.result];
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(map_width(made), 30);
        EXPECT_EQ(map_height(made), 8);
        EXPECT_EQ(map_num_points(made), 1);
        EXPECT_EQ(map_point_x(made, 0), want[align][0]) << align;
        EXPECT_EQ(map_point_y(made, 0), want[align][1]) << align;
    }
    // The last of the nine maps, from alignment 8. Its rows are 30 bytes apart, and this px hides
    // the fixture's function of the same name.
    const uint8_t *px = map_pixels(g[0].grf[1008]);
    for (int i = 0; i < 5; i++)
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 6; c++)
                ASSERT_EQ(px[r * 30 + 6 * i + c],
                          fonts[0][fnt_pixels + 48 * size_t("HELLO"[i]) + 6 * r + c]);

    Call one = call_builtin(bi_write_in_map, {0, 'A', 0}); // a character is a string too
    ASSERT_EQ(one.error, 0);
    EXPECT_EQ(map_width(g[0].grf[one.result]), 6);
}

TEST_F(Texts, WriteInMapErrors) {
    int32_t s = put_string("x");
    struct Case {
        int32_t font, align;
        int error;
    } cases[] = {{32, 0, 116}, {-1, 0, 116}, {3, 0, 116}, {0, 9, 117}, {0, -1, 117}};
    // Unlike bi_write, an ignored error does not fall back to font 0 or alignment 0: the result is
    // 0 and no map is made.
    for (const Case &k : cases) {
        EXPECT_EQ(call_builtin(bi_write_in_map, {k.font, s, k.align}).error, k.error);
        EXPECT_EQ(call_builtin(bi_write_in_map, {k.font, s, k.align}, k.error).result, 0);
    }
    // None of the failed calls may have used up the first code.
    EXPECT_EQ(g[0].grf[1000], nullptr);

    // Every code of file 0 taken: no memory for another map, like a map load.
    for (int code = 1000; code < 2000; code++) g[0].grf[code] = single_map_alloc(1, 1, 0);
    // Font and alignment are valid here, so the error comes from the lack of a free code alone.
    EXPECT_EQ(call_builtin(bi_write_in_map, {0, s, 0}).error, 100);
    EXPECT_EQ(call_builtin(bi_write_in_map, {0, s, 0}, 100).result, 0);
}

} // namespace
