// palette_test.cpp - fades, palette adoption and adaptation, find_color,
// palette files, set_color, roll_palette and convert_palette.
#include "graphics/graphics_fixture.h"
#include "logic/blocks.h"

using namespace graphics_test;

namespace {

// Adds fade helpers to the fixture. A level of 0 shows the palette as it is, 64 is black and
// negative levels brighten. The now_dacout levels move towards the dacout targets by dacout_speed
// at each set_paleta.
class Palette : public GraphicsTest {
  protected:
    // The screen fully shown: levels and targets 0.
    void shown() {
        now_dacout_r = now_dacout_g = now_dacout_b = 0;
        dacout_r = dacout_g = dacout_b = 0;
        mem[glob::fading] = 0;
    }
    // Counts the set_paleta calls until the levels reach their targets. The cap of 1000 turns a
    // fade that cannot arrive into a wrong count instead of an endless loop.
    int steps_to_arrive() {
        int n = 0;
        while (!fade_arrived() && n < 1000) set_paleta(), n++;
        return n;
    }
};

// ---------------------------------------------------------------- fades

TEST_F(Palette, FadePercentagesBecomeLevels) {
    // The percentage is held to 0..200 and the level is 64 - percent * 64 / 100 with the division
    // truncated. So 1 gives 64 - 0 = 64 and 99 gives 64 - 63 = 1, while -5 counts as 0 and 300 as
    // 200.
    struct Case {
        int32_t percent, level;
    } cases[] = {{100, 0}, {0, 64},    {200, -64}, {50, 32}, {150, -32},
                 {-5, 64}, {300, -64}, {1, 64},    {99, 1},  {int32_t(0x80000000), 64}};
    for (const Case &c : cases) {
        // Green stays at 100 so that its level of 0 shows each component taking its own argument.
        Call r = call(bi_fade, {c.percent, 100, c.percent, 8});
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(dacout_r, c.level) << c.percent;
        EXPECT_EQ(dacout_g, 0);
        EXPECT_EQ(dacout_b, c.level) << c.percent;
    }
}

TEST_F(Palette, FadeBackInTakesSixtyFourOverSpeedSteps) {
    // Starts from black, so the way back to level 0 is 64 long: 8 steps at speed 8.
    now_dacout_r = now_dacout_g = now_dacout_b = 64;
    call(bi_fade, {100, 100, 100, 8});
    EXPECT_EQ(mem[glob::fading], 1);
    EXPECT_EQ(steps_to_arrive(), 8);
    // At level 0 the output in dac is the palette itself, unchanged.
    EXPECT_EQ(0, memcmp(dac, paleta, 768));

    call(bi_fade, {0, 0, 0, 64});
    EXPECT_EQ(steps_to_arrive(), 1);
    for (int i = 0; i < 768; i++) ASSERT_EQ(dac[i], 0);

    call(bi_fade, {100, 100, 100, -24}); // the speed's absolute value counts
    // At speed 24 the levels go 64, 40, 16, 0; the last step is cut short at the target.
    EXPECT_EQ(steps_to_arrive(), 3);
    call(bi_fade, {0, 0, 0, 65536 + 32}); // ... modulo 65536
    EXPECT_EQ(steps_to_arrive(), 2);
}

TEST_F(Palette, SpeedZeroNeverMoves) {
    shown();
    call(bi_fade, {0, 0, 0, 0});
    // The fade counts as running because the target differs from the level, even though speed 0
    // can never close the gap.
    EXPECT_EQ(mem[glob::fading], 1);
    for (int i = 0; i < 5; i++) set_paleta();
    EXPECT_EQ(now_dacout_r, 0);
    EXPECT_FALSE(fade_arrived());
    fade_wait(); // returns although the levels cannot move
    EXPECT_EQ(now_dacout_r, 0);
}

TEST_F(Palette, ALevelBelowZeroBrightensAndSaturates) {
    shown();
    // 150 percent is level -32, reached in 8 steps of 4. The level is taken off each component, so
    // red gains 32 and stops at 63, while green at level 0 keeps its value.
    call(bi_fade, {150, 100, 100, 4});
    EXPECT_EQ(steps_to_arrive(), 8);
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(dac[i * 3], std::min(63, paleta[i * 3] + 32)) << i;
        ASSERT_EQ(dac[i * 3 + 1], paleta[i * 3 + 1]) << i;
    }
}

TEST_F(Palette, FadeOnAndOffSetFadingOnlyWhenTheyHaveSomewhereToGo) {
    shown();
    // The screen is already at level 0, so fade_on has nothing to do and must leave the flag
    // clear.
    EXPECT_EQ(call(bi_fade_on, {}).result, 0);
    EXPECT_EQ(mem[glob::fading], 0);
    EXPECT_EQ(call(bi_fade_off, {}).result, 0);
    EXPECT_EQ(mem[glob::fading], 1);
    EXPECT_EQ(dacout_speed, 8);
    EXPECT_EQ(steps_to_arrive(), 8);
    // Cleared by hand so that the second fade_off, called when the screen is already black, can be
    // seen to leave it at 0.
    mem[glob::fading] = 0;
    call(bi_fade_off, {});
    EXPECT_EQ(mem[glob::fading], 0);
}

// ---------------------------------------------------------------- adoption

TEST_F(Palette, AdoptingWhileShownDipsOneStepAndFadesBackIn) {
    shown();
    Bytes pal = other_palette();
    adopt_palette(pal.data());
    EXPECT_EQ(current_palette(), pal);
    EXPECT_EQ(palcrc, palette_crc(pal.data()));
    // The current level jumps to 8 while the target stays 0, so a single step at speed 8 brings
    // the screen back.
    EXPECT_EQ(now_dacout_r, 8);
    EXPECT_EQ(dacout_r, 0);
    EXPECT_EQ(dacout_speed, 8);
    EXPECT_EQ(mem[glob::fading], 1);
    EXPECT_EQ(steps_to_arrive(), 1);
}

TEST_F(Palette, AdoptingWhileFadedOutKeepsTheFade) {
    shown();
    call(bi_fade, {0, 0, 0, 64});
    steps_to_arrive();
    adopt_palette(other_palette().data());
    // Target and level both stay at 64: a new palette must not light up a screen the program has
    // faded out.
    EXPECT_EQ(dacout_r, 64);
    EXPECT_EQ(now_dacout_r, 64);
    // A fade towards white counts as visible.
    call(bi_fade, {200, 200, 200, 64});
    steps_to_arrive();
    adopt_palette(default_palette);
    // The target of -64 is replaced by 0, so adoption ends a fade to white, unlike a fade to
    // black.
    EXPECT_EQ(dacout_r, 0);
}

TEST_F(Palette, AnEqualPaletteChangesNothing) {
    shown();
    write("same.pal", pal_file(current_palette()));
    Call r = load_pal("same.pal");
    EXPECT_EQ(r.result, 1);
    // A real change of palette would have put this level at 8; the load still reports success and
    // sets paleta_cargada.
    EXPECT_EQ(now_dacout_r, 0);
    EXPECT_EQ(mem[glob::fading], 0);
    EXPECT_EQ(paleta_cargada, 1);
}

TEST_F(Palette, ASecondFileKeepsPaletteAndPixelsWithoutForcedPalette) {
    write("a.fpg", fpg_file(current_palette(), {{1, 2, 1, {3, 4}}}));
    write("b.fpg", fpg_file(other_palette(), {{1, 2, 1, {5, 6}}}));
    ASSERT_EQ(load_fpg("a.fpg").result, 0);
    // The results 0 and 1 are file numbers, and the second one is the index used with map_at
    // below.
    ASSERT_EQ(load_fpg("b.fpg").result, 1);
    EXPECT_EQ(0, memcmp(paleta, default_palette, 768));
    // The pixels keep the numbers 5 and 6 although b.fpg was drawn with other colours: without a
    // forced palette nothing is remapped.
    EXPECT_EQ(pixels_of(map_at(1, 1)), (Bytes{5, 6}));
}

TEST_F(Palette, ForcedPaletteAdaptsEveryColourButZeroAndNeverToZero) {
    write("base.pal", pal_file(current_palette()));
    EXPECT_EQ(call(bi_force_pal, {str("base.pal")}).result, 1);
    EXPECT_EQ(adaptar_paleta, 1);
    // The file's colours: 0 and 5 black, 6 pure red, 7 white, the rest from other_palette.
    Bytes pal = other_palette();
    for (int k : {0, 5}) pal[k * 3] = pal[k * 3 + 1] = pal[k * 3 + 2] = 0;
    // Colour k sits at bytes k * 3 to k * 3 + 2, so 18 to 20 are colour 6 and 21 to 23 are colour
    // 7.
    pal[18] = 63, pal[19] = 0, pal[20] = 0;
    pal[21] = pal[22] = pal[23] = 63;
    // 16 x 16 pixels hold each colour number once, so after loading got[i] is the colour that i
    // was mapped to.
    Bytes px(256);
    for (int i = 0; i < 256; i++) px[i] = uint8_t(i);
    write("f.fpg", fpg_file(pal, {{1, 16, 16, px}}));
    write("f.map", map_file(16, 16, pal, px));
    write("f.pcx", pcx_file(16, 16, px, pal8_of(pal)));
    // The same picture goes through all three loaders, as each of them has to adapt the pixels.
    // The single maps are numbered from 1000 and kept under file 0.
    ASSERT_EQ(load_fpg("f.fpg").result, 0);
    ASSERT_EQ(load_map("f.map").result, 1000);
    ASSERT_EQ(load_map("f.pcx").result, 1001);
    for (auto [file, graph] : {std::pair{0, 1}, {0, 1000}, {0, 1001}}) {
        Bytes got = pixels_of(map_at(file, graph));
        EXPECT_EQ(got[0], 0);
        EXPECT_EQ(got[5], 240) << graph; // black, but never colour 0
        EXPECT_EQ(got[6], 22) << graph;  // 63.0.0
        EXPECT_EQ(got[7], 63) << graph;  // white is last_c1 (15): the nearest other
        for (int i = 1; i < 256; i++) ASSERT_NE(got[i], 0) << graph << " colour " << i;
    }
    // Adapting changes the pixels only; the palette in force stays as it was.
    EXPECT_EQ(0, memcmp(paleta, default_palette, 768));
    // load_pal is refused while the palette is forced; force_pal(0) ends it.
    EXPECT_EQ(load_pal("base.pal").error, 183);
    EXPECT_EQ(call(bi_force_pal, {0}).result, 0);
    EXPECT_EQ(adaptar_paleta, 0);
    EXPECT_EQ(load_pal("base.pal").result, 1);
}

TEST_F(Palette, ForcedPaletteLeavesFilesOfTheSamePaletteAlone) {
    adaptar_paleta = 1;
    // Colour 15 is the telling one: the nearest-colour search skips it as the font colour, so a
    // needless remapping would turn it into 63.
    Bytes px = {0, 1, 15, 240};
    write("s.fpg", fpg_file(current_palette(), {{1, 4, 1, px}}));
    ASSERT_EQ(load_fpg("s.fpg").result, 0);
    EXPECT_EQ(pixels_of(map_at(0, 1)), px);
}

// ---------------------------------------------------------------- nearest colour

TEST_F(Palette, FindColorSkipsZeroAndTheFontColour) {
    // SetUp put 1 here before init_system_palette, so 15 was found by searching the default
    // palette for its white.
    EXPECT_EQ(last_c1, 15);
    EXPECT_EQ(find_color(0, 0, 0), 240);
    // The result is also left in the global find_col.
    EXPECT_EQ(find_col, 240);
    EXPECT_EQ(find_color(63, 63, 63), 63); // 15 is the font colour; 56.63.63 is next
    EXPECT_EQ(find_color(63, 0, 0), 22);   // 22 and 229 are both 63.0.0: the lower wins
    // The built-in keeps the low six bits of each absolute value.
    EXPECT_EQ(call(bi_find_color, {-64, 64 + 63, 128}).result, find_color(0, 63, 0));
    // The absolute value of -2^31 does not fit in an int32_t; its low six bits are 0, so the
    // search is for black.
    EXPECT_EQ(call(bi_find_color, {int32_t(0x80000000), 0, 0}).result, 240);
}

TEST_F(Palette, FindColorOnAPaletteOfOutOfRangeComponents) {
    // With components of 255 the distances are far above those of a 6-bit palette. The search must
    // still find entry 9, whose red of 200 is nearer to 0.
    memset(paleta, 255, 768);
    paleta[9 * 3] = 200;
    EXPECT_EQ(find_color(0, 0, 0), 9);
}

// ---------------------------------------------------------------- palette files

TEST_F(Palette, PalettesComeFromEveryKindOfFile) {
    Bytes pal = other_palette();
    // The layout shared with the other signed files: 8 bytes of signature, then 768 of palette.
    // The filler of 1s after it must not reach the result.
    Bytes fnt = signature("fnt");
    append(fnt, pal);
    fnt.resize(5452 + 48, 1);
    struct Case {
        const char *name;
        Bytes file;
    } cases[] = {
        {"p.pal", pal_file(pal)},
        {"p.fpg", fpg_file(pal, {})},
        {"p.fnt", fnt},
        {"p.map", map_file(1, 1, pal, {1})},
        {"p.pcx", pcx_file(3, 2, {1, 2, 3, 4, 5, 6}, pal8_of(pal))},
    };
    for (const Case &c : cases) {
        // Puts the default colours back, so a loader that does nothing cannot pass on the palette
        // left by the case before.
        memcpy(paleta, default_palette, 768);
        write(c.name, c.file);
        Call r = load_pal(c.name);
        EXPECT_EQ(r.result, 1) << c.name << r.output;
        EXPECT_EQ(current_palette(), pal) << c.name;
    }
}

TEST_F(Palette, LoadPalErrors) {
    Bytes cut = pal_file(other_palette());
    // Signature and palette take 8 + 768 = 776 bytes, so this file lacks just the last one.
    cut.resize(775);
    write("cut.pal", cut);
    write("text.txt", Bytes(2000, 'x'));
    // A bare header of 128 bytes is too short to hold the 768 palette bytes that end a PCX file.
    write("tiny.pcx", pcx_header(0, 0, 0, 0, 1));
    for (const char *name : {"cut.pal", "text.txt", "tiny.pcx"}) {
        Call r = load_pal(name);
        EXPECT_EQ(r.error, 103) << name;
    }
    // A file that is missing gives 102, one that exists but yields no palette gives 103.
    EXPECT_EQ(load_pal("absent.pal").error, 102);
    EXPECT_EQ(0, memcmp(paleta, default_palette, 768));
    ignore(102);
    EXPECT_EQ(load_pal("absent.pal").result, 0);
    EXPECT_EQ(call(bi_force_pal, {str("absent.pal")}).result, 0);
    // A force_pal that fails must not switch adaptation on.
    EXPECT_EQ(adaptar_paleta, 0);
}

// ---------------------------------------------------------------- editing the palette

TEST_F(Palette, SetColorTakesAbsoluteValuesModuloTheRange) {
    int32_t crc = palcrc;
    // Asking for the table here builds it if it is stale, so the value kept is one from before the
    // colour changes.
    uint8_t blend = ghost_ready()[44 * 256 + 3];
    // -300 becomes 300 modulo 256 = 44. The components are taken modulo 64: 64 gives 0, -1 gives 1
    // and 130 gives 2.
    Call r = call(bi_set_color, {-300, 64, -1, 130});
    EXPECT_EQ(r.result, -300);
    EXPECT_EQ(paleta[44 * 3], 0);
    EXPECT_EQ(paleta[44 * 3 + 1], 1);
    EXPECT_EQ(paleta[44 * 3 + 2], 2);
    EXPECT_EQ(activar_paleta, 1);
    // set_color leaves the checksum and the blend table of the old palette in place, which sets it
    // apart from adopting a new one.
    EXPECT_EQ(palcrc, crc);
    EXPECT_EQ(ghost_ready()[44 * 256 + 3], blend);
}

TEST_F(Palette, RollPalette) {
    // A shift of 1 puts old colour p - 1 at position p, and 33 acts as 1 in a range of 16. First
    // and count lose their sign: -3 starts at 3, and 261 with -2 swaps colours 5 and 6. A range
    // starting at 240 is cut to the 16 colours left and does not wrap round to 0.
    struct Case {
        int32_t first, count, shift;
        // Expected old colour at each position 0..255 as a function of it.
        int (*old_at)(int);
    } cases[] = {
        {0, 16, 1, [](int p) { return p < 16 ? (p + 15) % 16 : p; }},
        {0, 16, -1, [](int p) { return p < 16 ? (p + 1) % 16 : p; }},
        {0, 16, 33, [](int p) { return p < 16 ? (p + 15) % 16 : p; }},
        {240, 32, 1, [](int p) { return p >= 240 ? 240 + (p - 240 + 15) % 16 : p; }},
        {-3, 4, 2, [](int p) { return p >= 3 && p < 7 ? 3 + (p - 3 + 2) % 4 : p; }},
        {256 + 5, -2, 1, [](int p) { return p == 5   ? 6
                                            : p == 6 ? 5
                                                     : p; }},
        {10, 0, 3, [](int p) { return p; }},
        {0, 256, int32_t(0x80000000), [](int p) { return p; }}, // -2^31 is a multiple of 256
    };
    for (const Case &c : cases) {
        memcpy(paleta, default_palette, 768);
        Call r = call(bi_roll_palette, {c.first, c.count, c.shift});
        // The argument comes back as it was given, for example -3 or 261, not the reduced start.
        EXPECT_EQ(r.result, c.first);
        for (int p = 0; p < 256; p++)
            ASSERT_EQ(0, memcmp(paleta + p * 3, default_palette + c.old_at(p) * 3, 3))
                << c.first << "," << c.count << "," << c.shift << " position " << p;
    }
}

TEST_F(Palette, ConvertPaletteMapsEveryPixelThroughTheTable) {
    ASSERT_EQ(new_map(4, 1, 0, 0, 0).result, 1000);
    Bytes src = {0, 1, 2, 255};
    memcpy(map_pixels(map_at(0, 1000)), src.data(), 4);
    int32_t table = 30000;
    // The high bits of 0x1200 must be dropped: pixel 0 reads 0x12ff and becomes 255.
    for (int i = 0; i < 256; i++) mem[table + i] = 0x1200 + 255 - i;
    Call r = call(bi_convert_palette, {0, 1000, table});
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(pixels_of(map_at(0, 1000)), (Bytes{255, 254, 253, 0}));

    // The table takes 256 words, so from imem_max - 255 it would end one word past imem_max.
    for (int32_t bad : {0, -1, imem_max - 255, imem_max, int32_t(0x7fffffff)})
        EXPECT_EQ(call(bi_convert_palette, {0, 1000, bad}).error, 136) << bad;
    EXPECT_EQ(call(bi_convert_palette, {0, 1001, table}).error, 121);

    // A table inside a block from malloc; one that runs past the block's end is refused.
    init_blocks();
    ErrorNumber err{};
    int32_t block = block_alloc(300, &err);
    ASSERT_NE(block, 0);
    // 44 + 256 = 300, so the table ends exactly with the block, and starting at 45 is one word too
    // far. It changes only 255, the value pixel 0 got from the first conversion.
    for (int i = 0; i < 256; i++) mem[block + 44 + i] = i == 255 ? 7 : i;
    EXPECT_EQ(call(bi_convert_palette, {0, 1000, block + 44}).error, 0);
    EXPECT_EQ(pixels_of(map_at(0, 1000)), (Bytes{7, 254, 253, 0}));
    EXPECT_EQ(call(bi_convert_palette, {0, 1000, block + 45}).error, 136);
    block_free(block);
    EXPECT_EQ(call(bi_convert_palette, {0, 1000, block}).error, 136) << "a freed block";
    EXPECT_EQ(call(bi_convert_palette, {64, 1, table}).error, 109);
}

// ---------------------------------------------------------------- system font colours

TEST_F(Palette, NewPaletteRecoloursTheSystemFontFromTheOldColour) {
    // Static, because a lambda without captures can write to it, and the hook below takes no extra
    // argument for the results.
    static int seen[3];
    auto saved = system_font_recolour;
    system_font_recolour = [](int from, int white, int black) {
        seen[0] = from, seen[1] = white, seen[2] = black;
    };
    // In other_palette red and green add up to 63, so it holds neither pure white nor pure black.
    // Entries 100 and 200 are therefore the only exact matches.
    Bytes pal = other_palette();
    pal[100 * 3] = pal[100 * 3 + 1] = pal[100 * 3 + 2] = 63;
    pal[200 * 3] = pal[200 * 3 + 1] = pal[200 * 3 + 2] = 0;
    adopt_palette(pal.data());
    // The hook is global, so it is put back before the checks.
    system_font_recolour = saved;
    // The old font colour is passed on, so the hook has to run with the value last_c1 had before
    // it moved to 100.
    EXPECT_EQ(seen[0], 15);
    EXPECT_EQ(seen[1], 100);
    EXPECT_EQ(seen[2], 200);
    EXPECT_EQ(last_c1, 100);
}

} // namespace
