// capture_test.cpp - the PCX and MAP writers, snapshots and frame recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "render/screen_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The buffer allows two bytes per pixel, the worst case of a count and a value for each one. The
// extra byte keeps it non-empty for an empty row. The returned length then trims it.
Bytes encode(const Bytes &row) {
    Bytes out(2 * row.size() + 1);
    out.resize(pcx_encode_row(row.data(), int(row.size()), out.data()));
    return out;
}

// The parentheses pick the count-and-value constructor; braces would be taken as a list of two
// elements.
Bytes repeat(int n, uint8_t v) { return Bytes(size_t(n), v); }

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A run is stored as 0xC0 plus its length, then the value. Six bits hold at most 63, so 70 pixels
// split into 63 (0xFF) and 7 (0xC7). A lone pixel goes out bare up to 63; from 64 on it gets the
// count byte 0xC1.
TEST(PcxRows, RunLengthCodes) {
    struct Case {
        const char *what;
        Bytes row, code;
    } cases[] = {
        {"70 pixels of colour 5", repeat(70, 5), {0xFF, 5, 0xC7, 5}},
        {"a single 200", {200}, {0xC1, 200}},
        {"a single 63 is a literal", {63}, {63}},
        {"a single 64 needs a count", {64}, {0xC1, 64}},
        {"a single 192 needs a count", {192}, {0xC1, 192}},
        {"a pair", {5, 5}, {0xC2, 5}},
        {"63 high pixels, then one", repeat(64, 200), {0xFF, 200, 0xC1, 200}},
        {"63 low pixels, then one", repeat(64, 7), {0xFF, 7, 7}},
        {"a run that reaches the end of the line", {1, 2, 2, 2}, {1, 0xC3, 2}},
        {"alternating values", {0, 255, 0, 255}, {0, 0xC1, 255, 0, 0xC1, 255}},
        {"an empty line", {}, {}},
    };
    for (const Case &c : cases) EXPECT_EQ(encode(c.row), c.code) << c.what;
}

class Writers : public Screen {
  protected:
    void SetUp() override {
        Screen::SetUp();
        // The remainder keeps each component within 0..63, so the PCX palette's times 4 ends at
        // 252 and still fits a byte.
        for (int i = 0; i < 768; i++) paleta[i] = uint8_t((i * 37 + i / 3) % 64);
    }
    // Writes with writer into name and returns the file's bytes.
    Bytes write_with(int (*writer)(const uint8_t *, int, int, FILE *), const Bytes &pixels, int w,
                     int h, const char *name) {
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning Bytes cannot do.
        FILE *f = fopen(name, "wb");
        EXPECT_NE(f, nullptr);
        EXPECT_EQ(writer(pixels.data(), w, h, f), capture_ok);
        // Closing flushes the buffered bytes; the file has to be complete before it is read back.
        fclose(f);
        return file_bytes(name);
    }
    // Low byte first: bytes 0x40, 0x01 give 64 + 256 = 320.
    static int u16(const Bytes &b, size_t at) { return b[at] | b[at + 1] << 8; }
};

TEST_F(Writers, PcxHeaderDataAndPalette) {
    const int w = 40, h = 2;
    Bytes pixels = concat({repeat(w, 9), repeat(w, 9)}); // two equal rows: one run each
    Bytes b = write_with(graba_PCX, pixels, w, h, "x.pcx");
    // 128 header bytes, two rows of one two-byte run, the marker byte 12 and 256 colours of three
    // bytes: 901 in total.
    ASSERT_EQ(b.size(), 128u + 4 + 1 + 768);
    Bytes header(b.begin(), b.begin() + 128);
    Bytes expected(128, 0);
    expected[0] = 10, expected[1] = 5, expected[2] = 1, expected[3] = 8;
    // The words at 8 and 10 hold the last column and row, so they are one less than the size. Both
    // sizes are below 256, which leaves the high bytes 0.
    expected[8] = w - 1, expected[10] = h - 1, expected[12] = w, expected[14] = h;
    expected[65] = 1, expected[66] = w, expected[70] = w, expected[72] = h;
    EXPECT_EQ(header, expected);
    EXPECT_EQ(Bytes(b.begin() + 128, b.begin() + 132), (Bytes{0xC0 + 40, 9, 0xC0 + 40, 9}))
        << "a run never crosses the end of a line";
    EXPECT_EQ(b[132], 12);
    for (int i = 0; i < 768; i++) ASSERT_EQ(b[133 + i], paleta[i] * 4) << i;
}

// The independent reader: ImageMagick decodes our PCX into exactly our
// pixels, coloured by paleta x 4.
TEST_F(Writers, ImageMagickReadsOurPcx) {
    const int w = 75, h = 4; // odd width; runs of 70, singles, runs to the line end
    Bytes pixels;
    for (int x = 0; x < w; x++) pixels.push_back(x < 70 ? 5 : uint8_t(250 + x - 70));
    for (int x = 0; x < w; x++) pixels.push_back(x == 0 ? 200 : x == 1 ? 63 : uint8_t(x * 3));
    // The 65 pixels of colour 64 exceed one run and split into 63 and 2.
    for (int x = 0; x < w; x++) pixels.push_back(x < 10 ? 1 : 64);
    for (int x = 0; x < w; x++) pixels.push_back(uint8_t(255 - x));
    write_with(graba_PCX, pixels, w, h, "x.pcx");

    bool ok = false;
    std::string txt = run_tool("convert x.pcx -depth 8 txt:- 2>&1", &ok);
    ASSERT_TRUE(ok) << txt;
    std::istringstream lines(txt);
    std::string l;
    int seen = 0;
    while (std::getline(lines, l)) {
        int x, y, r, g, b;
        // Lines that do not parse as a pixel, such as the heading of the text output, are skipped.
        // The count in seen then proves that no pixel line was lost this way.
        if (sscanf(l.c_str(), "%d,%d: (%d,%d,%d", &x, &y, &r, &g, &b) != 5) continue;
        ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << l;
        int p = pixels[size_t(y) * w + x];
        ASSERT_EQ(r, paleta[3 * p] * 4) << l;
        ASSERT_EQ(g, paleta[3 * p + 1] * 4) << l;
        ASSERT_EQ(b, paleta[3 * p + 2] * 4) << l;
        seen++;
    }
    EXPECT_EQ(seen, w * h);
    EXPECT_EQ(run_tool("identify -format '%w %h' x.pcx"), "75 4");
}

TEST_F(Writers, MapLayout) {
    const int w = 3, h = 2;
    Bytes pixels = {1, 2, 3, 250, 0, 7};
    Bytes b = write_with(graba_MAP, pixels, w, h, "x.map");
    // 48 bytes before the palette, 768 of palette, 16 records of 36 bytes and the two-byte point
    // count make 1394; the pixels follow.
    ASSERT_EQ(b.size(), 1394u + w * h);
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 8), (Bytes{'m', 'a', 'p', 0x1A, 0x0D, 0x0A, 0, 0}));
    EXPECT_EQ(u16(b, 8), w);
    EXPECT_EQ(u16(b, 10), h);
    EXPECT_EQ(Bytes(b.begin() + 12, b.begin() + 16), (Bytes{1, 0, 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + 16, b.begin() + 48), Bytes(32, 0));
    EXPECT_EQ(Bytes(b.begin() + 48, b.begin() + 816), Bytes(paleta, paleta + 768))
        << "the palette is stored as 6-bit components";
    for (int i = 0; i < 16; i++) {
        size_t at = 816 + 36 * size_t(i);
        EXPECT_EQ(Bytes(b.begin() + at, b.begin() + at + 4), (Bytes{16, 0, 0, 0})) << i;
        // The 32 bytes of a record repeat its first colour, 16 times its index: 0, 16, up to 240
        // for the last.
        EXPECT_EQ(Bytes(b.begin() + at + 4, b.begin() + at + 36), Bytes(32, uint8_t(16 * i))) << i;
    }
    EXPECT_EQ(u16(b, 1392), 0) << "no control points";
    EXPECT_EQ(Bytes(b.begin() + 1394, b.end()), pixels);
}

TEST_F(Writers, WriteFailuresAreReported) {
    // On Linux this device opens normally but fails writes as if the disk were full.
    FILE *f = fopen("/dev/full", "wb");
    if (!f) GTEST_SKIP() << "no /dev/full here";
    // Without buffering the error reaches the writer's own calls; a buffer could hold small writes
    // back until fclose. It must be set before the first write.
    setvbuf(f, nullptr, _IONBF, 0);
    Bytes pixels(64 * 64, 3);
    EXPECT_EQ(graba_PCX(pixels.data(), 64, 64, f), capture_write_failed);
    EXPECT_EQ(graba_MAP(pixels.data(), 64, 64, f), capture_write_failed);
    fclose(f);
}

TEST_F(Writers, SnapshotTakesTheFirstFreeNumber) {
    struct Case {
        std::vector<std::string> present;
        std::string written;
    } cases[] = {
        {{}, "SNAP0000.PCX"},
        {{"SNAP0000.PCX", "SNAP0001.PCX"}, "SNAP0002.PCX"},
        {{"SNAP0001.PCX"}, "SNAP0000.PCX"},
    };
    for (const Case &c : cases) {
        // Clears the snapshots of the previous case, whose numbers would otherwise count as taken.
        run_tool("rm -f SNAP*.PCX");
        for (const std::string &name : c.present) touch(name);
        memset(copia, 42, size_t(vga_an) * vga_al);
        int n = take_snapshot(copia);
        // Skips the four letters of SNAP; atoi stops at the dot, so SNAP0002.PCX gives 2.
        EXPECT_EQ(n, atoi(c.written.c_str() + 4));
        Bytes b = file_bytes(c.written);
        // Each row takes six runs of two bytes, 12 in all; 769 is the marker plus the palette.
        ASSERT_EQ(b.size(), 128u + 200 * 12 + 769) << c.written; // 320 = 5 runs of 63 + one of 5
        EXPECT_EQ(b[128], 0xFF);
        EXPECT_EQ(b[129], 42);
    }
}

// The step k is the frame rate divided by 12: 24 gives 2 and 36 gives 3. A rate of 5 would give 0,
// yet the case expects a step of 1. File names carry the frame number, so dropped frames leave
// gaps.
TEST_F(Writers, RecordingKeepsEveryKthFrameAfterTheFifth) {
    struct Case {
        int fps;
        std::vector<int> kept; // of frames 1..12
    } cases[] = {
        {24, {6, 8, 10, 12}},          // k = 2
        {36, {6, 9, 12}},              // k = 3
        {5, {6, 7, 8, 9, 10, 11, 12}}, // below 12 frames per second: every frame
    };
    run([] { svmode(); });
    for (const Case &c : cases) {
        run_tool("rm -f out*.bmp");
        framecount = 0;
        mem[glob::frames_per_second] = c.fps;
        for (int i = 0; i < 12; i++) record_frame();
        // Dropped frames are counted too.
        EXPECT_EQ(framecount, 12);
        for (int n = 1; n <= 12; n++) {
            char name[32];
            snprintf(name, sizeof name, "out%05d.bmp", n);
            bool kept = std::find(c.kept.begin(), c.kept.end(), n) != c.kept.end();
            EXPECT_EQ(exists(name), kept) << name << " at " << c.fps << " fps";
        }
    }
}

TEST_F(Writers, RecordingEndsTheRunAfter30000Frames) {
    run([] { svmode(); });
    mem[glob::frames_per_second] = 24;
    // Starting just under the limit avoids recording thousands of frames; each call raises the
    // counter by one.
    framecount = 29998;
    record_frame(); // 29999: odd, not kept
    // With k = 2 this even frame would be kept, but the limit already stops the writing. The run
    // itself ends one frame later, when alt_x becomes 1.
    record_frame(); // 30000: not below 30000
    EXPECT_EQ(alt_x, 0);
    record_frame(); // 30001
    EXPECT_EQ(alt_x, 1);
    EXPECT_FALSE(exists("out30000.bmp"));
    EXPECT_FALSE(exists("out30001.bmp"));
}

} // namespace
