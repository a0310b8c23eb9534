// save_test.cpp - save_map and save_pcx read back by the run-time's own MAP
// and PCX readers, palette entry for palette entry and pixel for pixel; the
// temporary file never outlives a save.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "builtin_call.h"
#include "graphics/palette.h"
#include "render/capture.h"
#include "scratch.h"
#include "sprite_fixture.h"
#include "vm/ceiling.h"

namespace {

using bi_test::call_builtin;
namespace fs = std::filesystem;

// Runs the two save built-ins on hand-made maps and reads the results back. A map goes into the
// slot table with add_map, the file name goes into mem with text(), and the built-in gets that
// name as a word index; bytes() and files() then look at what is on disk. Names are relative, so
// the scratch folder has to be in place before a save runs. The last test goes below the built-ins
// and calls the two writers on a stream.
class Save : public SpriteWorld {
  protected:
    void SetUp() override {
        SpriteWorld::SetUp();
        scratch = std::make_unique<ScratchFolder>("ryx-save");
        memcpy(saved_palette, paleta, 768);
        // Each byte stays within 0 to 63, and neighbours differ by 7 or 8 modulo 64, so a palette
        // that is shifted or has its channels swapped fails the comparison. Byte 3, for instance,
        // is 21 + 1 = 22.
        for (int i = 0; i < 768; i++) paleta[i] = uint8_t((i * 7 + i / 3) % 64);
    }
    void TearDown() override {
        memcpy(paleta, saved_palette, 768);
        scratch.reset();
        SpriteWorld::TearDown();
    }
    // A string in mem; its word index.
    static int32_t text(const std::string &s) {
        // Every call writes to the same word, so a name lasts only until the next call of text().
        const int32_t at = 40000;
        memcpy(memb + int64_t(at) * 4, s.c_str(), s.size() + 1);
        return at;
    }
    static std::vector<uint8_t> bytes(const char *name) {
        std::ifstream f(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(f), {}};
    }
    static std::vector<std::string> files() {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(".")) names.push_back(e.path().filename());
        // Directory order is unspecified; sorting lets the tests compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::unique_ptr<ScratchFolder> scratch;
    uint8_t saved_palette[768];
};

MapSpec pattern(int w, int h) {
    return {w, h, {{2, 1}}, [](int x, int y) { return uint8_t((x * 37 + y * 11) % 256); }};
}

TEST_F(Save, TheMapAndThePcxReadBackAsTheyWereSaved) {
    const uint8_t *m = add_map(1, 7, pattern(61, 23));
    // Copied before the saves, so a save that altered the map in place would be noticed.
    const std::vector<uint8_t> want(map_pixels(m), map_pixels(m) + 61 * 23);
    EXPECT_EQ(call_builtin(bi_save_map, {1, 7, text("shot.map")}).result, 1);
    EXPECT_EQ(call_builtin(bi_save_pcx, {1, 7, text("shot.pcx")}).result, 1);
    EXPECT_EQ(files(), (std::vector<std::string>{"shot.map", "shot.pcx"}));

    std::vector<uint8_t> file = bytes("shot.map");
    MapFileInfo mi;
    ASSERT_TRUE(map_file_parse(file.data(), file.size(), &mi));
    EXPECT_EQ(mi.width, 61);
    EXPECT_EQ(mi.height, 23);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), file.begin() + int64_t(mi.pixels)));
    EXPECT_TRUE(std::equal(paleta, paleta + 768, file.begin() + 48)) << "the palette";

    file = bytes("shot.pcx");
    PcxInfo pi;
    ASSERT_TRUE(pcx_parse(file.data(), file.size(), &pi));
    std::vector<uint8_t> px(61 * 23);
    uint8_t pal[768];
    pcx_decode(file.data(), pi, px.data(), pal);
    EXPECT_EQ(px, want);
    EXPECT_TRUE(std::equal(paleta, paleta + 768, pal));
}

TEST_F(Save, ASaveOverAnOlderFileReplacesItWhole) {
    // The unnamed stream closes at the end of this statement, so the old bytes are on disk before
    // the save starts.
    std::ofstream("old.map") << "older";
    add_map(1, 7, pattern(5, 5));
    EXPECT_EQ(call_builtin(bi_save_map, {1, 7, text("old.map")}).result, 1);
    EXPECT_EQ(bytes("old.map").size(), size_t(48 + 768 + 578 + 25));
    EXPECT_EQ(files(), (std::vector<std::string>{"old.map"}));
    // Into the folder named after the extension, when there is one.
    fs::create_directory("pcx");
    // Only x.pcx is kept of the given path; dir and part do not exist here.
    EXPECT_EQ(call_builtin(bi_save_pcx, {1, 7, text("dir\\part\\x.pcx")}).result, 1);
    EXPECT_TRUE(fs::exists("pcx/x.pcx"));
    EXPECT_EQ(fs::directory_iterator("pcx")->path().filename(), "x.pcx");
}

// A writer that fails without a stream error (the PCX writer's buffer cannot
// be had, here for the memory ceiling): error 100, result 0, the older file
// as it was and no temporary left.
TEST_F(Save, AWriterWithoutItsBufferLeavesTheOlderFile) {
    std::ofstream("old.pcx") << "older";
    add_map(1, 7, pattern(200, 200));
    const uint64_t saved = memory_ceiling;
    memory_ceiling = held_bytes + 1000;
    EXPECT_EQ(call_builtin(bi_save_pcx, {1, 7, text("old.pcx")}).error, 100);
    EXPECT_EQ(call_builtin(bi_save_pcx, {1, 7, text("old.pcx")}, 100).result, 0);
    memory_ceiling = saved;
    EXPECT_EQ(bytes("old.pcx"), (std::vector<uint8_t>{'o', 'l', 'd', 'e', 'r'}));
    EXPECT_EQ(files(), (std::vector<std::string>{"old.pcx"}));
}

TEST_F(Save, BadGraphicsAndNamesAreReported) {
    add_map(1, 7, pattern(5, 5));
    EXPECT_EQ(call_builtin(bi_save_map, {1, 8, text("a.map")}).error, 121);
    EXPECT_EQ(call_builtin(bi_save_pcx, {64, 7, text("a.pcx")}).error, 109);
    EXPECT_EQ(call_builtin(bi_save_map, {1, 7, text(std::string(252, 'n') + ".map")}).error, 123);
    EXPECT_EQ(call_builtin(bi_save_map, {1, 7, text(std::string(252, 'n') + ".map")}, 123).result,
              0);
    EXPECT_EQ(call_builtin(bi_save_map, {1, 7, -1}).error, 123);
    add_map(1, 9, solid(65536, 1, 3)); // wider than the formats can say
    EXPECT_EQ(call_builtin(bi_save_map, {1, 9, text("wide.map")}).error, 124);
    EXPECT_EQ(call_builtin(bi_save_pcx, {1, 9, text("wide.pcx")}).error, 124);
    fs::create_directory("taken.map");
    EXPECT_EQ(call_builtin(bi_save_map, {1, 7, text("taken.map")}).error, 123);
    // The folder itself is the only entry, so none of the refused saves left a file or a temporary
    // behind.
    EXPECT_EQ(files(), (std::vector<std::string>{"taken.map"}));
}

TEST_F(Save, TheWritersReportAStreamThatRefusesTheirBytes) {
    // What save_map and save_pcx turn into error 124 (the end-to-end tests
    // fail a save part-way with a file size limit).
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Without a buffer each write reaches the device and fails at once; otherwise 100 bytes could
    // sit in the stream until fclose and the writers might see no error.
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(graba_MAP(std::vector<uint8_t>(100, 1).data(), 10, 10, full), capture_write_failed);
    EXPECT_EQ(graba_PCX(std::vector<uint8_t>(100, 1).data(), 10, 10, full), capture_write_failed);
    fclose(full);
}

} // namespace
