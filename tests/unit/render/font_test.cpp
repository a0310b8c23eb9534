// font_test.cpp - the system font, FNT files checked on loading, unloading,
// palette adaptation and the system font's recolouring.
#include "render/font.h"

#include <gtest/gtest.h>

#include <set>

#include "render/font_fixture.h"

namespace {

using namespace font_test;

// memcpy reads the number from any byte address without alignment trouble; the bytes are taken in
// the order of the host.
int32_t le32(const uint8_t *p) {
    int32_t v;
    memcpy(&v, p, 4);
    return v;
}

// Glyph k of the system font as 8 rows of 6 '#' / '.' characters.
std::string glyph_rows(int k) {
    std::string s;
    // Pixels are stored one per byte, 48 to a glyph. With the line break each row takes 7
    // characters, so the tests find row r, column c at 7 * r + c.
    for (int bit = 0; bit < 48; bit++) {
        s += fonts[0][fnt_pixels + 48 * size_t(k) + bit] ? '#' : '.';
        if (bit % 6 == 5) s += '\n';
    }
    return s;
}

using SystemFont = Fonts;

TEST_F(SystemFont, ImageLayout) {
    const uint8_t *f = fonts[0];
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < int(fnt_descriptors); i++) ASSERT_EQ(f[i], 0) << "header byte " << i;
    for (int k = 0; k < 256; k++) {
        // A descriptor is four 32-bit numbers: width, height, y_offset and the offset of the
        // pixels from the start of the font.
        const uint8_t *d = f + fnt_descriptors + 16 * k;
        EXPECT_EQ(le32(d), 6);
        EXPECT_EQ(le32(d + 4), 8);
        EXPECT_EQ(le32(d + 8), 0);
        EXPECT_EQ(le32(d + 12), int32_t(fnt_pixels) + 48 * k);
        // The source table packs a glyph into 6 bytes, highest bit first, with no padding between
        // rows. Pixel 8, which is row 1, column 2, is thus the top bit of the second byte.
        for (int bit = 0; bit < 48; bit++)
            ASSERT_EQ(f[fnt_pixels + 48 * k + bit], (render::_06x08[6 * k + bit / 8] >> (7 - bit % 8)) & 1)
                << "glyph " << k << " pixel " << bit;
    }
    EXPECT_EQ(f_i[0].avg_width, 6);
    // A space takes half the average width, here 6 / 2.
    EXPECT_EQ(f_i[0].space_width, 3);
    EXPECT_EQ(f_i[0].reserved, 0);
    EXPECT_EQ(f_i[0].font_height, 8);
    EXPECT_EQ(f_i[0].file_palcrc, 0);
    EXPECT_EQ(f_i[0].file_length, 0);
    EXPECT_EQ(system_font_recolour, recolour_system_font);
}

TEST_F(SystemFont, GlyphsAreDistinctAndSpaced) {
    std::string blank;
    for (int row = 0; row < 8; row++) blank += "......\n";
    for (int k : {0, 32, 255}) EXPECT_EQ(glyph_rows(k), blank) << "blank glyph " << k;
    std::set<std::string> seen;
    for (int k = 1; k < 255; k++) {
        // The space is blank like glyphs 0 and 255, which the loop bounds leave out, so it would
        // fail both checks below.
        if (k == 32) continue;
        std::string g = glyph_rows(k);
        EXPECT_NE(g.find('#'), std::string::npos) << "glyph " << k << " is empty";
        // insert() returns false in second when an identical picture is already in the set.
        EXPECT_TRUE(seen.insert(g).second) << "glyph " << k << " repeats another:\n" << g;
    }
    // Letters and digits keep their last column clear, so words have gaps.
    for (int k = 33; k < 127; k++) {
        if (k == '_') continue; // underscores join up
        std::string g = glyph_rows(k);
        for (int row = 0; row < 8; row++) EXPECT_EQ(g[7 * row + 5], '.') << "glyph " << char(k);
    }
    EXPECT_EQ(glyph_rows('A'), ".###..\n#...#.\n#...#.\n#####.\n#...#.\n#...#.\n#...#.\n......\n");
}

TEST_F(SystemFont, BoxDrawingJoinsAcrossCells) {
    // Horizontal strokes reach both side edges, vertical ones the top and bottom.
    struct Case {
        int code;
        const char *rows_full; // rows whose six pixels are all set
        const char *cols_full; // columns whose eight pixels are all set
    } cases[] = {
        {0xc4, "3", ""},   {0xb3, "", "2"},   {0xc5, "3", "2"},
        {0xcd, "24", ""},  {0xba, "", "13"},  {0xdb, "01234567", "012345"},
        {0xd8, "24", "2"}, {0xd7, "3", "13"},
    };
    // Each digit of the two strings names one row or column: "24" asks for rows 2 and 4, and an
    // empty string asks for nothing.
    for (const Case &c : cases) {
        std::string g = glyph_rows(c.code);
        for (const char *r = c.rows_full; *r; r++)
            EXPECT_EQ(g.substr(7 * size_t(*r - '0'), 6), "######") << c.code << " row " << *r;
        for (const char *col = c.cols_full; *col; col++)
            for (int row = 0; row < 8; row++)
                EXPECT_EQ(g[7 * row + (*col - '0')], '#') << c.code << " column " << *col;
    }
}

TEST_F(SystemFont, RecolourAddsAShadowInsideTheRow) {
    // The first argument is the colour that counts as white in the present image, followed by the
    // new white and the colour for the shadow. The second call below therefore has to pass 15.
    recolour_system_font(1, 15, 240);
    const uint8_t *a = fonts[0] + fnt_pixels + 48 * 'A';
    // Row 3 of 'A' is "#####.": five white pixels and a black one at the end.
    EXPECT_EQ(std::string(a + 18, a + 24), std::string("\x0f\x0f\x0f\x0f\x0f\xf0"));
    // Row 0 ".###.." : white pixels, then the shadow.
    EXPECT_EQ(std::string(a, a + 6), std::string("\x00\x0f\x0f\x0f\xf0\x00", 6));
    // '─' fills its row 3 to the last column: the shadow does not spill into row 4.
    const uint8_t *h = fonts[0] + fnt_pixels + 48 * 0xc4;
    // Byte 23 is the last pixel of row 3 and byte 24 the first of row 4; a shadow written simply
    // to the next byte would land there.
    EXPECT_EQ(h[23], 15);
    EXPECT_EQ(h[24], 0);
    for (size_t i = fnt_pixels; i < system_font_bytes; i++)
        ASSERT_TRUE(fonts[0][i] == 0 || fonts[0][i] == 15 || fonts[0][i] == 240) << i;

    // The next palette recolours what the last one made white.
    recolour_system_font(15, 7, 250);
    EXPECT_EQ(a[18], 7);
    // The shadow pixel takes the new dark colour as well, so the 240 of the first call does not
    // linger.
    EXPECT_EQ(a[23], 250);
    EXPECT_EQ(a[0], 0);
}

using FntLoading = Fonts;

TEST_F(FntLoading, MetricsOfALoadedFont) {
    FntFile f;
    f.palette(odd_palette());
    f.glyph('a', 4, 5, 3, 9);
    f.glyph('b', 7, 8, 0, 9);
    f.glyph('c', 0, 12, 0, 9);      // no glyph; its height still counts
    f.descriptor('d', 2, 0, 40, 0); // a width without pixels: drawn as nothing
    f.write("metrics.fnt");
    Call c = load_fnt("metrics.fnt");
    ASSERT_EQ(c.error, 0) << c.output;
    EXPECT_EQ(c.result, 1);
    // Only characters with a width count: a, b and d give 13 / 3 = 4, and the space below is half
    // of that.
    EXPECT_EQ(f_i[1].avg_width, (4 + 7 + 2) / 3);
    EXPECT_EQ(f_i[1].space_width, 2);
    // The 12 comes from 'c', although it has no width. The y_offset of 40 on 'd' does not count,
    // as that character has no height.
    EXPECT_EQ(f_i[1].font_height, 12);
    EXPECT_EQ(f_i[1].file_palcrc, palette_crc(odd_palette().data()));
    EXPECT_EQ(f_i[1].adapted_palcrc, f_i[1].file_palcrc);
    EXPECT_EQ(f_i[1].file_length, int32_t(f.data.size()));
    EXPECT_STREQ(f_i[1].file_name, "metrics.fnt");
    EXPECT_EQ(memcmp(fonts[1], f.data.data(), f.data.size()), 0); // adaptation off
    // Loading the same file again takes a new slot; the first copy is not shared.
    EXPECT_EQ(load_fnt("metrics.fnt").result, 2);
}

TEST_F(FntLoading, FilesThatAreNotFonts) {
    FntFile good;
    good.glyph('x', 3, 3, 0, 1);
    struct Case {
        const char *what;
        Bytes data;
    } cases[] = {
        {"empty", {}},
        {"shorter than the signature", Bytes(good.data.begin(), good.data.begin() + 5)},
        {"another signature",
         [&] {
             Bytes b = good.data;
             // Only the three letters change and the rest of the file stays valid, so the
             // signature alone has to cause the refusal.
             b[0] = 'f', b[1] = 'p', b[2] = 'g';
             return b;
         }()},
        {"cut inside the descriptors", Bytes(good.data.begin(), good.data.begin() + 5000)},
        {"no character with a width", FntFile().data},
    };
    for (const Case &k : cases) {
        FILE *f = fopen("bad.fnt", "wb");
        // The empty case creates a file of zero length; its vector may have no storage to hand to
        // fwrite.
        if (!k.data.empty()) fwrite(k.data.data(), 1, k.data.size(), f);
        fclose(f);
        int32_t name = put_string("bad.fnt");
        Call c = call_builtin(bi_load_fnt, {name});
        EXPECT_EQ(c.error, 115) << k.what;
        // With error 115 ignored the built-in hands back its own argument, the index of the name,
        // whereas ignoring 113 or 114 gives 0.
        EXPECT_EQ(call_builtin(bi_load_fnt, {name}, 115).result, name) << k.what;
        EXPECT_EQ(fonts[1], nullptr) << k.what;
    }
    good.write("good.fnt");
    EXPECT_EQ(load_fnt("good.fnt").result, 1); // the failures left slot 1 free
}

TEST_F(FntLoading, BadDescriptorsLeaveTheirCharacterUndrawn) {
    FntFile f;
    f.glyph('A', 3, 2, 0, 4);
    size_t end = f.data.size();
    f.descriptor('B', -1, 5, 0, 0);                          // negative width
    f.descriptor('C', 3, -2, 0, 0);                          // negative height
    f.descriptor('D', 100000, 1, 0, 0);                      // absurd width
    // A 2 x 2 glyph needs four bytes and only three are left from this offset, so it runs over by
    // one.
    f.descriptor('E', 2, 2, 0, int32_t(end) - 3);            // pixels run past the end
    f.descriptor('F', 2, 2, 0, -4);                          // before the file
    // The product is 2^32, which wraps to 0 in 32 bits and would then seem to fit in the file.
    f.descriptor('G', 65536, 65536, 0, int32_t(fnt_pixels)); // w x h overflows 32 bits
    f.descriptor('H', 2, 2, 1 << 30, int32_t(fnt_pixels));   // absurd y_offset
    // The six bytes are those of 'A', so two characters may share the same pixels.
    f.descriptor('I', 2, 3, 0, int32_t(end) - 6);            // exactly to the end: kept
    f.write("descriptors.fnt");
    ASSERT_EQ(load_fnt("descriptors.fnt").result, 1);
    for (char c : std::string("BCDEFGH")) EXPECT_EQ(font_glyphs[1][uint8_t(c)].width, 0) << c;
    EXPECT_EQ(font_glyphs[1]['A'].width, 3);
    EXPECT_EQ(font_glyphs[1]['I'].width, 2);
    EXPECT_EQ(f_i[1].avg_width, (3 + 2) / 2);
    EXPECT_EQ(f_i[1].font_height, 3);

    // Drawn through the painter, the refused characters only advance.
    int32_t s = put_string("BAEI");
    Call c = call_builtin(bi_write, {1, 0, 0, 0, s});
    ASSERT_EQ(c.error, 0);
    pinta_textos();
    EXPECT_EQ(texto[c.result].box_width, 1 + 3 + 1 + 2);
    EXPECT_EQ(set_pixels(), 3 * 2 + 2 * 3);
    // The refused B moved the pen one column, so A starts at x = 1.
    EXPECT_EQ(px(1, 0), 4);
}

TEST_F(FntLoading, ErrorsOfTheLoad) {
    EXPECT_EQ(load_fnt("absent.fnt").error, 114);
    EXPECT_EQ(call_builtin(bi_load_fnt, {put_string("absent.fnt")}, 114).result, 0);
    EXPECT_EQ(call_builtin(bi_load_fnt, {-5}).error, 114); // not a name inside mem

    FntFile f;
    f.glyph('x', 1, 1, 0, 1);
    f.write("x.fnt");
    // Slot 0 belongs to the system font, which leaves slots 1 to max_fonts - 1 for files; the load
    // after this loop finds none free.
    for (int n = 1; n < max_fonts; n++) ASSERT_EQ(load_fnt("x.fnt").result, n);
    EXPECT_EQ(load_fnt("x.fnt").error, 113);
    EXPECT_EQ(call_builtin(bi_load_fnt, {put_string("x.fnt")}, 113).result, 0);
}

TEST_F(FntLoading, LongNamesAreNotKept) {
    FntFile f;
    f.glyph('x', 1, 1, 0, 1);
    // The names are 79 and 80 characters long, one on each side of the limit. The longer one still
    // loads, but its stored name stays empty.
    std::string name79 = std::string(75, 'n') + ".fnt", name80 = "n" + name79;
    f.write(name79.c_str());
    f.write(name80.c_str());
    ASSERT_EQ(load_fnt(name79).result, 1);
    ASSERT_EQ(load_fnt(name80).result, 2);
    EXPECT_EQ(f_i[1].file_name, name79);
    EXPECT_STREQ(f_i[2].file_name, "");
}

TEST_F(FntLoading, UnloadFreesOnlyLoadedSlots) {
    FntFile f;
    f.glyph('x', 1, 1, 0, 1);
    f.write("x.fnt");
    ASSERT_EQ(load_fnt("x.fnt").result, 1);
    // The system font, an empty slot and numbers outside the table are all passed over without an
    // error, and the result is the argument.
    for (int32_t n : {0, 2, 32, -1, 1000}) {
        Call c = call_builtin(bi_unload_fnt, {n});
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(c.result, n);
    }
    EXPECT_NE(fonts[0], nullptr); // the system font stays
    EXPECT_NE(fonts[1], nullptr);
    EXPECT_EQ(call_builtin(bi_unload_fnt, {1}).result, 1);
    EXPECT_EQ(fonts[1], nullptr);
    EXPECT_EQ(load_fnt("x.fnt").result, 1);
}

TEST_F(FntLoading, AdaptationOnAndOff) {
    Bytes pal = odd_palette();
    Bytes pixels = {0, 5, 9, 200, 0, 77};
    FntFile f;
    f.palette(pal);
    f.glyph('q', 3, 2, 0, 0, pixels);
    f.write("colours.fnt");

    ASSERT_EQ(load_fnt("colours.fnt").result, 1);
    const uint8_t *plain = fonts[1] + font_glyphs[1]['q'].offset;
    EXPECT_EQ(Bytes(plain, plain + 6), pixels);

    adaptar_paleta = 1;
    ASSERT_EQ(load_fnt("colours.fnt").result, 2);
    const uint8_t *adapted = fonts[2] + font_glyphs[2]['q'].offset;
    for (int i = 0; i < 6; i++) {
        int p = pixels[size_t(i)];
        // Pixel 0 stays 0 whatever colour the file's palette gives it. The others are matched by
        // colour: 200 is (50, 13, 56) in odd_palette, so it becomes the index find_color returns
        // for that.
        int want = p ? find_color(pal[3 * p], pal[3 * p + 1], pal[3 * p + 2]) : 0;
        EXPECT_EQ(adapted[i], want) << "pixel " << i;
    }
    EXPECT_EQ(f_i[2].adapted_palcrc, palcrc);
    EXPECT_EQ(f_i[2].file_palcrc, palette_crc(pal.data()));
}

TEST_F(FntLoading, CheckpalRereadsTheFileForANewPalette) {
    Bytes pal = odd_palette();
    Bytes pixels = {3, 0, 60, 130};
    FntFile f;
    f.palette(pal);
    f.glyph('q', 2, 2, 0, 0, pixels);
    f.write("again.fnt");
    adaptar_paleta = 1;
    ASSERT_EQ(load_fnt("again.fnt").result, 1);

    // A new palette: the font is adapted again from the file's own colours.
    for (int i = 0; i < 768; i++) paleta[i] = uint8_t(63 - default_palette[i]);
    // Writing to paleta does not update palcrc, so the test renews it to make the change of
    // palette noticeable.
    palcrc = palette_crc(paleta);
    testing::internal::CaptureStdout();
    checkpal_font(1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(f_i[1].adapted_palcrc, palcrc);
    // The address is worked out again after the call, since reading the file again may put the
    // font in another block of memory.
    const uint8_t *q = fonts[1] + font_glyphs[1]['q'].offset;
    for (int i = 0; i < 4; i++) {
        int p = pixels[size_t(i)];
        // The expected values come from the file's indices and palette. Converting the already
        // adapted pixels a second time would add up the matching errors of both palettes.
        int want = p ? find_color(pal[3 * p], pal[3 * p + 1], pal[3 * p + 2]) : 0;
        EXPECT_EQ(q[i], want) << "pixel " << i;
    }

    // A file that is gone or changed length: the pixels stay, no error.
    Bytes before(q, q + 4);
    for (bool remove_it : {true, false}) {
        if (remove_it) {
            ASSERT_EQ(remove("again.fnt"), 0);
        } else {
            // The file was removed in the first round; this writes it anew, one byte longer than
            // the length recorded at loading.
            f.data.push_back(0);
            f.write("again.fnt");
        }
        memcpy(paleta, default_palette, 768);
        // Flipping one bit makes the palette differ from the default as well as from the inverted
        // one to which the font is adapted at this point.
        paleta[3] ^= 1;
        palcrc = palette_crc(paleta);
        testing::internal::CaptureStdout();
        checkpal_font(1);
        testing::internal::GetCapturedStdout();
        q = fonts[1] + font_glyphs[1]['q'].offset;
        EXPECT_EQ(Bytes(q, q + 4), before);
        EXPECT_NE(f_i[1].adapted_palcrc, palcrc); // tried again at the next drawing
    }
}

} // namespace
