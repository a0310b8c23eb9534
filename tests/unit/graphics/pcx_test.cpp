// pcx_test.cpp - PCX decoding: padding, runs, damaged files, and files written
// by ImageMagick read back with the indices and palette it reports.
#include <array>
#include <map>

#include "graphics/graphics_fixture.h"

using namespace graphics_test;

namespace {

// Builds PCX images byte by byte and checks them at two levels. decode calls pcx_parse and then
// pcx_decode on the bytes in memory, while load_map reads the same kind of data from a written
// file and leaves a map in the store, where map_at finds it. Both paths have to agree on the
// pixels. The loads share the global palette and the flag paleta_cargada: while the flag is 0 a
// loaded file hands over its palette, so a test that compares palettes after several loads has to
// clear it first. The last tests get their files and expected values from ImageMagick commands.
class Pcx : public GraphicsTest {};

// A palette of 8-bit components whose entry i is (i, 255 - i, i / 2).
Bytes ramp8() {
    Bytes p(768);
    for (int i = 0; i < 256; i++)
        p[i * 3] = uint8_t(i), p[i * 3 + 1] = uint8_t(255 - i), p[i * 3 + 2] = uint8_t(i / 2);
    return p;
}

// Parses and decodes; empty when the file is refused.
struct Decoded {
    bool ok;
    PcxInfo info;
    Bytes pixels, palette;
};
// Runs the parser first because it fills in the sizes and the palette offset that the decoder
// relies on. A refused file returns before any buffer is sized, so pixels and palette stay empty.
Decoded decode(const Bytes &file) {
    Decoded d{};
    d.ok = pcx_parse(file.data(), file.size(), &d.info);
    if (!d.ok) return d;
    d.pixels.resize(size_t(d.info.width) * size_t(d.info.height));
    d.palette.resize(768);
    pcx_decode(file.data(), d.info, d.pixels.data(), d.palette.data());
    return d;
}

TEST_F(Pcx, OddWidthWithPaddingDecodesToWidthPixelsPerRow) {
    // Three rows of 7 pixels, stored 8 bytes to a line, so one padding byte per row has to be
    // dropped. The values 200 and 250 have both top bits set, as a run count has, so the file can
    // hold them only as the value of a run.
    Bytes px = {1, 2, 3, 4, 5, 6, 7, 200, 200, 200, 200, 9, 9, 9, 0, 0, 0, 0, 0, 0, 250};
    write("odd.pcx", pcx_file(7, 3, px, ramp8(), 8));
    Call r = load_map("odd.pcx");
    ASSERT_EQ(r.error, 0) << r.output;
    uint8_t *m = map_at(0, r.result);
    EXPECT_EQ(map_width(m), 7);
    EXPECT_EQ(map_height(m), 3);
    EXPECT_EQ(map_num_points(m), 0);
    EXPECT_EQ(pixels_of(m), px);
    // The first file's palette is adopted, brought to 0..63.
    for (int i = 0; i < 256; i++) {
        // The file has 8-bit components and paleta has 6-bit ones, so two bits are dropped: 255
        // becomes 63 and 4 becomes 1.
        ASSERT_EQ(paleta[i * 3], i >> 2);
        ASSERT_EQ(paleta[i * 3 + 1], (255 - i) >> 2);
    }
}

// A run that covers the last pixels of the last row and its padding must stop
// at the end of the pixels: the buffers here are exactly width x height, so the
// address sanitizer sees a padding byte written past them.
TEST_F(Pcx, RunsOverTheLastRowsPaddingStayInsideThePixels) {
    // A code from 0xc0 up is a run whose low six bits are the count. In the first case 0xc8 gives
    // eight 5s, seven pixels and one padding byte. In the last, 0xc5 gives five 7s: the padding of
    // row 0, the three pixels of row 1 and its padding.
    struct Case {
        const char *what;
        int w, h, line;
        Bytes codes, pixels;
    } cases[] = {
        {"last row one run with its padding",
         7,
         2,
         8,
         {1, 2, 3, 4, 5, 6, 7, 9, 0xc8, 5, 12},
         {1, 2, 3, 4, 5, 6, 7, 5, 5, 5, 5, 5, 5, 5}},
        {"one pixel, one padding byte", 1, 1, 2, {0xc2, 9, 12}, {9}},
        {"wide padding, run past the image", 3, 1, 6, {0xcc, 4}, {4, 4, 4}},
        {"run from one row's padding over the next",
         3,
         2,
         4,
         {1, 2, 3, 0xc5, 7, 12},
         {1, 2, 3, 7, 7, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The header takes the corners of the image inclusively, hence the minus one.
        Bytes f = pcx_header(0, 0, c.w - 1, c.h - 1, c.line);
        append(f, c.codes); // the marker byte 12 only where the codes end with the image
        append(f, ramp8());
        Decoded d = decode(f);
        ASSERT_TRUE(d.ok);
        // The palette has to be found directly behind the codes, with or without a marker byte,
        // and here it also ends the file.
        EXPECT_EQ(d.info.palette, f.size() - 768);
        EXPECT_EQ(d.pixels, c.pixels);
        write("pad.pcx", f);
        // Each case loads into a freshly set up store, so the result does not depend on maps left
        // by the case before.
        init_graphics_store();
        Call r = load_map("pad.pcx");
        ASSERT_EQ(r.error, 0) << r.output;
        EXPECT_EQ(pixels_of(map_at(0, r.result)), c.pixels);
    }
}

TEST_F(Pcx, RunsDecodeAsOneStreamAcrossLinesAndPastTheImage) {
    Bytes pal = ramp8();
    // In the first case the lines are 4 bytes for 3 pixels: 0xc5 gives five 7s, which fill row 0,
    // its padding and the first pixel of row 1; then 1 and 2 are pixels and 3 is padding. In the
    // second, a run of five has room for one byte and the other four are dropped. A count of zero
    // still uses up its value byte, so 0xc0, 5 is skipped as a pair.
    struct Case {
        const char *what;
        int w, h, line;
        Bytes codes;
        Bytes pixels;
        size_t palette; // offset of the palette after the header
    } cases[] = {
        {"run over a line end", 3, 2, 4, {0xc5, 7, 1, 2, 3, 12}, {7, 7, 7, 7, 1, 2}, 6},
        {"run past the image, no marker", 2, 1, 2, {1, 0xc5, 9}, {1, 9}, 3},
        {"empty runs add nothing", 2, 1, 2, {0xc0, 5, 4, 0xc0, 6, 4, 12}, {4, 4}, 7},
        {"single high byte as a run of one", 1, 1, 1, {0xc1, 0xff, 12}, {0xff}, 3},
        {"marker byte is a literal only after the image", 2, 1, 2, {12, 12, 12}, {12, 12}, 3},
        {"run of 63",
         64,
         1,
         64,
         {0xff, 8, 3, 12},
         [] {
             Bytes b(64, 8);
             b[63] = 3;
             return b;
         }(),
         4},
    };
    for (const Case &c : cases) {
        Bytes f = pcx_header(0, 0, c.w - 1, c.h - 1, c.line);
        append(f, c.codes);
        append(f, pal);
        Decoded d = decode(f);
        ASSERT_TRUE(d.ok) << c.what;
        EXPECT_EQ(d.pixels, c.pixels) << c.what;
        // The header is 128 bytes long, so the expected offset also proves how many code bytes the
        // parser consumed, the marker included.
        EXPECT_EQ(d.info.palette, 128 + c.palette) << c.what;
        // Two samples show that the decoder itself scales the palette: red of entry 1 goes from 1
        // to 0, and green of entry 4 from 251 to 62.
        EXPECT_EQ(d.palette[3], 1 >> 2) << c.what;
        EXPECT_EQ(d.palette[4 * 3 + 1], 251 >> 2) << c.what;
    }
}

TEST_F(Pcx, OriginAndZeroSizedImages) {
    // Sizes come from the differences of the corners, not from the far corner alone: 12 - 10 + 1 =
    // 3 and -2 - (-3) + 1 = 2.
    Bytes f = pcx_header(10, -3, 12, -2, 3); // 3 x 2 from (10, -3)
    append(f, {1, 2, 3, 4, 5, 6, 12});
    append(f, ramp8());
    Decoded d = decode(f);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.info.width, 3);
    EXPECT_EQ(d.info.height, 2);
    EXPECT_EQ(d.pixels, (Bytes{1, 2, 3, 4, 5, 6}));

    // The width is -1 - 0 + 1 = 0 and the height 4 - 0 + 1 = 5. With no bytes per line there is no
    // image data at all, so the marker follows the header directly. One zero dimension is
    // accepted; both being zero is among the damaged files below.
    Bytes thin = pcx_header(0, 0, -1, 4, 0); // no columns, five rows
    append(thin, {12});
    append(thin, ramp8());
    Decoded no_pixels = decode(thin); // into an empty buffer, which may be null
    ASSERT_TRUE(no_pixels.ok);
    EXPECT_TRUE(no_pixels.pixels.empty());
    EXPECT_EQ(no_pixels.palette[3], 1 >> 2);
    write("thin.pcx", thin);
    Call r = load_map("thin.pcx");
    ASSERT_EQ(r.error, 0) << r.output;
    EXPECT_EQ(map_width(map_at(0, r.result)), 0);
    EXPECT_EQ(map_height(map_at(0, r.result)), 5);
}

TEST_F(Pcx, DamagedFilesAreRefused) {
    Bytes pal = ramp8();
    // Joins header, codes and the first palette_bytes bytes of the palette. The header is taken by
    // value, so it can be extended and returned.
    auto with = [&](Bytes header, Bytes codes, size_t palette_bytes = 768) {
        append(header, codes);
        header.insert(header.end(), pal.begin(), pal.begin() + palette_bytes);
        return header;
    };
    // Each case breaks one rule. In the second, 0xc2 announces a run but its value byte is
    // missing. Corners 5 to 2 give a width of -2, and 5 to 1 a height of -3. The huge case claims
    // 32767 x 65536 pixels, just under 2 to the 31st, with data for 63, so it has to be refused by
    // comparing the size with the data.
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"data ends inside the image", with(pcx_header(0, 0, 3, 3, 4), {1, 2, 3}, 0)},
        {"data ends inside a run", with(pcx_header(0, 0, 3, 0, 4), {1, 2, 0xc2}, 0)},
        {"palette cut short", with(pcx_header(0, 0, 1, 0, 2), {1, 2, 12}, 767)},
        {"bytes per line below the width", with(pcx_header(0, 0, 7, 0, 7), {0xc8, 1, 12})},
        {"negative bytes per line", with(pcx_header(0, 0, 1, 0, -2), {1, 2, 12})},
        {"negative width", with(pcx_header(5, 0, 2, 0, 4), {1, 12})},
        {"negative height", with(pcx_header(0, 5, 0, 1, 4), {1, 12})},
        {"width and height zero", with(pcx_header(3, 3, 2, 2, 0), {12})},
        {"huge size, little data", with(pcx_header(0, -32768, 32766, 32767, 32767), {0xff, 1, 12})},
        {"header only", pcx_header(0, 0, 0, 0, 1)},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(decode(c.file).ok) << c.what;
        write("bad.pcx", c.file);
        EXPECT_EQ(load_map("bad.pcx").error, 144) << c.what;
    }
    // No refused file may have handed over its palette on the way to the error.
    EXPECT_EQ(paleta_cargada, 0);
}

TEST_F(Pcx, OnlyEightBitOnePlaneRunLengthFilesAreRecognised) {
    Bytes ok = pcx_file(2, 1, {1, 2}, ramp8());
    // These header bytes are the encoding, the bits per pixel and the number of planes. The first
    // two are set to 0 and the planes to 3, one at a time, so each check is tested by itself.
    for (int at : {2, 3, 65}) {
        Bytes f = ok;
        f[at] = at == 65 ? 3 : 0;
        write("x.pcx", f);
        EXPECT_EQ(load_map("x.pcx").error, 144) << at;
    }
    // The unchanged file loads, which shows that the altered byte caused each refusal above.
    write("ok.pcx", ok);
    EXPECT_EQ(load_map("ok.pcx").error, 0);
}

TEST_F(Pcx, ADifferentPaletteKeepsTheIndicesWhileAdaptationIsOff) {
    // With the flag set, the current palette counts as loaded already, so the file's own must not
    // replace it and its indices must come through unconverted.
    paleta_cargada = 1;
    Bytes before = current_palette();
    write("k.pcx", pcx_file(3, 1, {10, 20, 30}, ramp8()));
    Call r = load_map("k.pcx");
    ASSERT_EQ(r.error, 0);
    EXPECT_EQ(pixels_of(map_at(0, r.result)), (Bytes{10, 20, 30}));
    EXPECT_EQ(current_palette(), before);
}

// ---------------------------------------------------------------- ImageMagick

std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The exit status is dropped. A failed command shows up later instead, as a colour map that is
    // too short or as pixels that match no entry.
    pclose(p);
    return out;
}

using Rgb = std::array<int, 3>;

// The colour map and the pixel colours of an image, as ImageMagick reports them.
struct Reported {
    std::vector<Rgb> colormap;
    std::vector<Rgb> pixels;
};
// Reads two text reports: the colour table from identify, and the colour of each pixel from
// convert's txt output. The file name goes into the shell command unquoted, so it must not hold
// spaces or shell characters.
Reported imagemagick_report(const std::string &file, int w, int h) {
    Reported r;
    std::string verbose = run("identify -verbose " + file);
    size_t at = verbose.find("Colormap:");
    if (at != std::string::npos) {
        const char *s = verbose.c_str() + at;
        for (const char *line = strchr(s, '\n'); line; line = strchr(line + 1, '\n')) {
            int k, c[3];
            // The first line of another shape ends the table. The printed index k is read but not
            // stored; an entry's position in the vector stands for it.
            if (sscanf(line + 1, " %d: (%d,%d,%d)", &k, &c[0], &c[1], &c[2]) != 4) break;
            r.colormap.push_back({c[0], c[1], c[2]});
        }
    }
    // No colour has the component -1, so a pixel the report leaves out matches nothing and fails
    // the test.
    r.pixels.assign(size_t(w) * h, Rgb{-1, -1, -1});
    std::string txt = run("convert " + file + " txt:-");
    // Starting at the first line break skips the heading line of the txt output.
    for (const char *line = strchr(txt.c_str(), '\n'); line; line = strchr(line + 1, '\n')) {
        int x, y, c[3];
        if (sscanf(line + 1, "%d,%d: (%d,%d,%d)", &x, &y, &c[0], &c[1], &c[2]) == 5 && x < w &&
            y < h)
            r.pixels[size_t(y) * w + x] = {c[0], c[1], c[2]};
    }
    return r;
}

TEST_F(Pcx, FilesWrittenByImageMagickLoadWithItsIndicesAndPalette) {
    // Distinct, non-black colours: each matches exactly one colour-map entry.
    const Rgb colours[] = {{255, 0, 0},  {0, 200, 0},    {0, 0, 255},     {250, 250, 10},
                           {12, 34, 56}, {200, 100, 50}, {4, 8, 252},     {128, 128, 128},
                           {1, 2, 3},    {90, 0, 180},   {255, 255, 255}, {60, 61, 62}};
    // Widths 70 and 131 exceed the 63 bytes one run can hold, so even the single-colour row needs
    // several runs.
    for (auto [w, h] : {std::pair{7, 3}, {8, 3}, {1, 2}, {70, 4}, {131, 2}}) {
        std::string ppm = "P3\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        // Row y keeps a colour for y + 1 pixels. At x = 7, y = 2 the index is (7 / 3 + 6) % 12 =
        // 8.
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                // Row 0 is one long run; the others change colour every few pixels.
                const Rgb &c = colours[y == 0 ? 5 : (x / (y + 1) + y * 3) % 12];
                ppm += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                       std::to_string(c[2]) + "\n";
            }
        FILE *f = fopen("in.ppm", "w");
        ASSERT_TRUE(f);
        fputs(ppm.c_str(), f);
        fclose(f);
        std::string name = "im" + std::to_string(w) + ".pcx";
        ASSERT_EQ(system(("convert in.ppm -type Palette " + name).c_str()), 0);
        Reported im = imagemagick_report(name, w, h);
        ASSERT_GE(im.colormap.size(), 12u) << name;

        init_graphics_store();
        // Without this the palette of the first size would stay in force, and the comparison at
        // the end would look at the wrong one.
        paleta_cargada = 0;
        Call r = load_map(name);
        ASSERT_EQ(r.error, 0) << name << r.output;
        uint8_t *m = map_at(0, r.result);
        ASSERT_EQ(map_width(m), w);
        ASSERT_EQ(map_height(m), h);
        Bytes px = pixels_of(m);
        // The reports give colours, not indices, so the index is worked out by looking the pixel's
        // colour up in the table. That is sound only if exactly one entry matches, so this is
        // asserted first.
        for (size_t i = 0; i < px.size(); i++) {
            int matches = 0, index = -1;
            for (size_t k = 0; k < im.colormap.size(); k++)
                if (im.colormap[k] == im.pixels[i]) matches++, index = int(k);
            ASSERT_EQ(matches, 1) << name << " pixel " << i;
            ASSERT_EQ(px[i], index) << name << " pixel " << i;
        }
        for (size_t k = 0; k < im.colormap.size() && k < 256; k++)
            for (int c = 0; c < 3; c++)
                ASSERT_EQ(paleta[k * 3 + c], im.colormap[k][c] >> 2) << name << " colour " << k;
    }
}

TEST_F(Pcx, TrueColourFilesFromImageMagickAreRefused) {
    ASSERT_EQ(system("convert -size 5x2 xc:red -type TrueColor tc.pcx"), 0);
    // A file that is not there gives 143, so 144 shows that this one was read and turned down.
    EXPECT_EQ(load_map("tc.pcx").error, 144);
}

} // namespace
