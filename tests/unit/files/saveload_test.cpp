// save and load over real files: a round trip of a game's memory, where saves
// go, a failed save that keeps the older file, and the range checks.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "files/packfile.h"
#include "gamefiles_fixture.h"
#include "pack_builder.h"

namespace {

using SaveLoad = GameFiles;

// Names in the current directory other than the ones given (left-over
// temporary files would show here).
std::vector<std::string> entries(const char *where = ".") {
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(where)) names.push_back(e.path().filename());
    // A directory iterator gives names in no set order, so they are sorted to compare with a fixed
    // list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(SaveLoad, RoundTripOfAGamesMemory) {
    // The unit is the number of bytes per element saved, so a count of 1000 writes 4000 bytes.
    mem[glob::file_unit] = 4;
    // The product is taken in uint32_t, where overflow wraps; in int32_t it would be undefined.
    // The odd multiplier gives each of the 1000 words a different value, so a misplaced word would
    // show.
    for (int i = 0; i < 1000; i++) mem[data + i] = int32_t(uint32_t(i) * 2654435761u);
    const std::string saved = bytes(data, 4000);
    int32_t name = str("game.sav");
    Call s = call(bi_save, {name, data, 1000});
    EXPECT_EQ(s.error, 0);
    EXPECT_EQ(s.result, name) << "the name is left as the result";
    EXPECT_EQ(trace_text(s.trace), "Looking for save file: game.sav\n");
    EXPECT_EQ(read_file("game.sav"), saved);
    EXPECT_EQ(entries(), std::vector<std::string>{"game.sav"}) << "no temporary file left";

    // Clears one word more than was saved, 4004 bytes against 4000, so that the check of mem[data
    // + 1000] can catch a load that runs too far.
    memset(memb + data * 4, 0, 4004);
    Call l = call(bi_load, {str("game.sav"), data});
    EXPECT_EQ(l.error, 0);
    EXPECT_NE(l.result, 0);
    EXPECT_EQ(bytes(data, 4000), saved);
    EXPECT_EQ(mem[data + 1000], 0) << "nothing beyond the file";
    EXPECT_EQ(trace_text(l.trace), "loading data from: game.sav\ntrying to load [game.sav]\n");
}

TEST_F(SaveLoad, LoadReadsWholeWordsInWholeUnits) {
    put("ten.dat", "0123456789");
    // The size is cut to whole words first and then to whole units. For unit 3, 10 bytes become 8
    // and then 6; the other order would give 9 and then 8. For unit 9 the 8 bytes hold no whole
    // unit, so nothing is loaded, yet the call still succeeds.
    struct Case {
        int32_t unit;
        const char *loaded; // then '.' where mem kept its bytes
    } cases[] = {{1, "01234567.."}, {4, "01234567.."}, {3, "012345...."}, {9, ".........."}};
    for (const Case &k : cases) {
        mem[glob::file_unit] = k.unit;
        set_bytes(data, "..........");
        EXPECT_NE(call(bi_load, {str("ten.dat"), data}).result, 0) << k.unit;
        EXPECT_EQ(bytes(data, 10), k.loaded) << k.unit;
    }
}

TEST_F(SaveLoad, SaveGoesToTheExtensionDirectoryOrTheCurrentOne) {
    set_bytes(data, "SAVE");
    mem[glob::file_unit] = 4;
    int32_t name = str("data\\game.sav");
    // The directory the game asked for is dropped: with no sav directory the file lands in the
    // current one, although the string still says data/.
    call(bi_save, {name, data, 1});
    EXPECT_EQ(at(name), "data/game.sav") << "the game's string holds slashes now";
    EXPECT_EQ(read_file("game.sav"), "SAVE");
    EXPECT_STREQ(full, "game.sav");

    fs::create_directory("sav");
    EXPECT_NE(call(bi_save, {str("data/game.sav"), data, 1}).result, 0);
    EXPECT_EQ(read_file("sav/game.sav"), "SAVE");
    EXPECT_STREQ(full, "sav/game.sav");
    EXPECT_EQ(entries("sav"), std::vector<std::string>{"game.sav"});

    set_bytes(data, "LOAD");
    EXPECT_NE(call(bi_load, {str("game.sav"), data}).result, 0);
    EXPECT_EQ(bytes(data, 4), "SAVE") << "the file in the current directory is found first";
}

TEST_F(SaveLoad, AFailedSaveKeepsTheOlderFile) {
    put("game.sav", "GOOD");
    ASSERT_EQ(chmod("game.sav", 0640), 0);
    mem[glob::file_unit] = 4;
    // A file size limit makes the write fail part of the way.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
    // the write to fail with an error that save can handle.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit drops, to 1000 bytes against the 4000 to be saved. The hard limit stays
    // as it was, since an ordinary process could not raise it again.
    struct rlimit small = {1000, old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Call c = call(bi_save, {str("game.sav"), data, 1000});
    // The limit holds for every file the process writes, so it is lifted before the checks.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(read_file("game.sav"), "GOOD");
    EXPECT_EQ(entries(), std::vector<std::string>{"game.sav"});

    set_bytes(data, "NEW!");
    EXPECT_NE(call(bi_save, {str("game.sav"), data, 1}).result, 0);
    EXPECT_EQ(read_file("game.sav"), "NEW!");
    EXPECT_EQ(fs::status("game.sav").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
        << "a replaced file keeps its permissions";
}

TEST_F(SaveLoad, OnlyACompleteSaveSupersedesThePackedCopy) {
    put("packed/x.sav", "PACKED");
    std::string err;
    ASSERT_TRUE(
        build_packfile("game.pak", {program_signature(test_header)}, {"packed/x.sav"}, &err))
        << err;
    traced([] { busca_packfile(); });
    ASSERT_EQ(npackfiles, 1);
    // A directory of the same name blocks the save, so the packed entry must survive: dropping it
    // early would leave the game with neither copy.
    fs::create_directory("x.sav"); // the save can't be made
    EXPECT_EQ(call(bi_save, {str("x.sav"), data, 1}).result, 0);
    EXPECT_STREQ(packdir[0].name, "X.SAV");
    fs::remove("x.sav");
    EXPECT_NE(call(bi_save, {str("x.sav"), data, 1}).result, 0);
    // An emptied name takes the entry out of the packfile's directory, so a later load finds the
    // saved file instead.
    EXPECT_EQ(packdir[0].name[0], 0);
}

TEST_F(SaveLoad, ASaveThatCannotBeCreatedGivesZero) {
    // Both places a save could go are taken by directories, so there is nowhere to fall back to.
    fs::create_directories("sav/x.sav");
    fs::create_directories("x.sav");
    Call c = call(bi_save, {str("x.sav"), data, 1});
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(c.result, 0);
    EXPECT_STREQ(full, "");
    EXPECT_EQ(entries(), (std::vector<std::string>{"sav", "x.sav"}));
    EXPECT_EQ(call(bi_save, {str(""), data, 1}).result, 0);
}

TEST_F(SaveLoad, SaveRangesOutsideTheDataAre122) {
    // A save must pass two limits: start + count and start + the words its bytes fill may each
    // reach imem_max but not pass it. Forty units of 1 byte fill just 10 words, yet fail the
    // first; six units of 8 pass the first but fail the second. In the last case 32-bit arithmetic
    // would wrap the product of count and unit to 1, so the sizes must be worked out wider.
    struct Case {
        int32_t start, count, unit;
        bool ok;
    } cases[] = {
        {9, 0, 4, true},
        {8, 1, 4, false},
        {imem_max - 10, 10, 4, true},
        {imem_max - 10, 11, 4, false},
        {imem_max - 10, 40, 1, false}, // words: start + count counts
        {imem_max - 10, 6, 8, false},  // bytes: 48 bytes need 12 words
        {imem_max - 10, 5, 8, true},
        {data, -1, 4, false},
        {data, 0x7fffffff, 0x7fffffff, false},
    };
    for (const Case &k : cases) {
        mem[glob::file_unit] = k.unit;
        Call c = call(bi_save, {str("r.sav"), k.start, k.count});
        EXPECT_EQ(c.error, k.ok ? 0 : 122) << k.start << " " << k.count << " " << k.unit;
        if (k.ok) {
            EXPECT_EQ(fs::file_size("r.sav"), uintmax_t(k.count) * uintmax_t(k.unit));
        }
        fs::remove("r.sav");
        if (!k.ok) {
            // The same range again with error 122 ignored: the call must still give 0 and create
            // no file.
            EXPECT_EQ(call(bi_save, {str("r.sav"), k.start, k.count}, 122).result, 0);
        }
        EXPECT_FALSE(fs::exists("r.sav"));
    }
}

TEST_F(SaveLoad, LoadChecksTheNameAndTheRoom) {
    // A missing file is no run-time error; the game learns of it from the zero result alone.
    Call none = call(bi_load, {str("none.sav"), data});
    EXPECT_EQ(none.error, 0);
    EXPECT_EQ(none.result, 0);
    std::string lines = trace_text(none.trace);
    EXPECT_TRUE(lines.starts_with("loading data from: none.sav\ntrying to load [none.sav]\n"));
    EXPECT_TRUE(lines.ends_with("failed to load sav/none.sav\nnot found\n")) << lines;

    put("16.dat", std::string(16, 'q'));
    EXPECT_EQ(call(bi_load, {str("16.dat"), 0}).error, 125);
    EXPECT_EQ(call(bi_load, {str("16.dat"), imem_max + 1}).error, 125);
    // A marker in the first word of the target, to show that a refused load copies not even the
    // part that would fit.
    mem[imem_max - 3] = 7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bi_load, {str("16.dat"), imem_max - 3}).error, 125) << "needs 4 words";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "16.dat: 16 bytes do not fit in the memory from word " +
                  std::to_string(imem_max - 3) + " on\n")
        << "the file that did not fit is named";
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(bi_load, {str("16.dat"), imem_max - 3}, 125).result, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing said of an ignored error";
    EXPECT_EQ(mem[imem_max - 3], 7) << "nothing moved";
    // The 16 bytes are 4 words, so this start, one word lower than the refused one, is the highest
    // that fits.
    EXPECT_NE(call(bi_load, {str("16.dat"), imem_max - 4}).result, 0) << "ends at imem_max";
}

} // namespace
