// The loading sequence: packfile first, then the file system and the archive;
// the errors it reports itself; game strings changed in place.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "builtin_call.h"
#include "files/resource.h"
#include "files_fixture.h"
#include "pack_builder.h"
#include "vm/builtins.h"
#include "vm/exit.h"

namespace {

// Runs load_resource against a temporary folder and records the outcome, the bytes and any
// run-time error in one value. Tests put files on disk, in a packfile or in a zip archive, with
// different contents in each place, so the bytes show which source answered. A packfile has to be
// searched for before the load that should find it.
struct Loaded {
    LoadResult result = load_not_found;
    std::string data;
    int error = 0; // run-time error that ended the run, 0 when none
};

Loaded load(const char *name) {
    Loaded l;
    uint8_t *data = nullptr;
    size_t len = 0;
    v_function = 0;
    // An error ends the call before result is assigned, which then keeps load_not_found. A test of
    // a failure must therefore look at error as well.
    l.error = bi_test::run_catching([&] { l.result = load_resource(name, &data, &len); }).error;
    // The buffer passes to the caller only on load_found. The length is used because the data may
    // contain NULs.
    if (l.result == load_found) {
        l.data.assign(reinterpret_cast<char *>(data), len);
        free(data);
    }
    return l;
}

using Resource = FilesTest;

void ryxpack(const std::vector<std::string> &files) {
    std::string err;
    ASSERT_TRUE(build_packfile("game.pak", {program_signature(test_header)}, files, &err)) << err;
    traced([] {
        packfile_reset();
        busca_packfile();
    });
    // Stops here if the packfile was not taken up; later loads would otherwise be served from
    // disk.
    ASSERT_EQ(npackfiles, int32_t(files.size()));
}

TEST_F(Resource, PackfileWinsUntilTheGameWritesTheFile) {
    put("packed/ship.fpg", "PACKED");
    ryxpack({"packed/ship.fpg"});
    put("fpg/ship.fpg", "DISK");
    put("boom.wav", "BOOM");

    EXPECT_EQ(load("ship.fpg").data, "PACKED");
    EXPECT_EQ(load("boom.wav").data, "BOOM") << "not in the packfile: the file system";

    char name[] = "ship.fpg";
    FILE *f = nullptr;
    // The save goes to fpg/ship.fpg, since that directory exists, and the packed entry is dropped.
    // Without that the old packed data would hide the saved file.
    traced([&] { f = open_save_file(name); }); // a game writing the file
    ASSERT_NE(f, nullptr);
    fputs("SAVED", f);
    fclose(f);
    EXPECT_EQ(load("ship.fpg").data, "SAVED");

    // A fresh search reads game.pak again, so the entry must be gone from the file too.
    traced([] { // the next run
        packfile_reset();
        busca_packfile();
    });
    EXPECT_EQ(load("ship.fpg").data, "SAVED");
}

TEST_F(Resource, FileSystemThenArchive) {
    put("fpg/ship.fpg", "DISK");
    put("src/Tune.OGG", "TUNE");
    ASSERT_EQ(sh("cd src && zip -q ../data.ryx Tune.OGG"), 0);
    // The first name needs the extension directory in lower case. The second is found in the
    // archive by its last component, whatever the case.
    Loaded disk = load("SHIP.FPG"), zipped = load("music\\tune.ogg"), none = load("none.pcx");
    EXPECT_EQ(disk.result, load_found);
    EXPECT_EQ(disk.data, "DISK");
    EXPECT_EQ(zipped.result, load_found);
    EXPECT_EQ(zipped.data, "TUNE");
    EXPECT_EQ(none.result, load_not_found);
    EXPECT_EQ(none.error, 0) << "the caller reports its own not-found error";

    put("empty.map", "");
    Loaded empty = load("empty.map");
    EXPECT_EQ(empty.result, load_found) << "an empty file is the format reader's business";
    EXPECT_EQ(empty.data, "");
}

std::string le32(uint32_t v) {
    std::string s(4, 0);
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

TEST_F(Resource, PackfileFailuresReportTheirErrors) {
    // BAD.PCX: stored bytes that do not inflate; NIL.PAL: an empty member.
    std::string empty_stream("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    uint32_t sig = program_signature(test_header);
    std::string pack =
        std::string("dat\x1a\r\n\0\0", 8) + le32(sig) + le32(sig) + le32(sig) + le32(2);
    std::string bad = "BAD.PCX", nil = "NIL.PAL";
    bad.resize(16, '\0');
    nil.resize(16, '\0');
    // The data follows the header and two entries: 24 + 56 = 80. BAD.PCX has the 8 bytes from 80
    // and NIL.PAL the 8 from 88.
    const uint32_t data_at = 24 + 2 * 28;
    pack += bad + le32(data_at) + le32(8) + le32(100);
    pack += nil + le32(data_at + 8) + le32(8) + le32(0);
    pack += "garbage!" + empty_stream;
    put("game.pak", pack);
    traced([] { busca_packfile(); });
    ASSERT_EQ(npackfiles, 2);

    // Bytes that can't be inflated give error 100, and a member of length 0 gives 200, although an
    // empty file on disk loads without an error.
    EXPECT_EQ(load("bad.pcx").error, 100);
    EXPECT_EQ(load("nil.pal").error, 200);

    // Puts error 100 on the list of ignored errors. The count is set back to 0 after the load, so
    // the entry has no effect on later ones.
    omitidos[0] = 100;
    nomitidos = 1;
    Loaded ignored = load("bad.pcx");
    nomitidos = 0;
    EXPECT_EQ(ignored.error, 0);
    EXPECT_EQ(ignored.result, load_failed) << "an ignored error still fails the load";
}

TEST_F(Resource, GameStringsChangeInPlaceOtherNamesDoNot) {
    put("fpg/ship.fpg", "SHIP");
    // Word 5000 is byte 20000 of the game's memory, which makes this a game string.
    char *in_mem = reinterpret_cast<char *>(memb) + 4 * 5000;
    strcpy(in_mem, "fpg\\ship.fpg");
    EXPECT_EQ(load(in_mem).data, "SHIP");
    EXPECT_STREQ(in_mem, "fpg/ship.fpg");

    // Writing to this array would be undefined behaviour, so for names outside the game's memory
    // the slashes must be changed in a copy.
    static const char literal[] = "fpg\\ship.fpg"; // read-only storage: never written
    EXPECT_EQ(load(literal).data, "SHIP");
    EXPECT_STREQ(literal, "fpg\\ship.fpg");
}

// A file the lookup finds but cannot read is named with the system's reason
// before the loader's not-found error, unless that error is ignored.  A link
// to itself cannot be read even by the superuser; so, for anyone else, can a
// file without read permission.
TEST_F(Resource, AFileThatCannotBeReadIsNamedWithTheReason) {
    fs::create_symlink("loop.pal", "loop.pal");
    struct Case {
        int ignored;
        const char *said;
    } cases[] = {
        {0, "loop.pal: Too many levels of symbolic links\n"},
        {int(err_pal_not_found), ""},
    };
    for (const Case &k : cases) {
        if (k.ignored) omitidos[nomitidos++] = k.ignored;
        testing::internal::CaptureStderr();
        const bi_test::Ran r = bi_test::run_catching([] {
            v_function = 2;
            uint8_t *data = nullptr;
            size_t len = 0;
            if (load_resource("loop.pal", &data, &len) == load_not_found)
                report_not_found(err_pal_not_found);
        });
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.said);
        EXPECT_EQ(r.error, k.ignored ? 0 : int(err_pal_not_found));
        nomitidos = 0;
    }
    // Found at once and readable: nothing is said of the earlier refusal.
    put("good.pal", "GOOD");
    EXPECT_EQ(load("good.pal").data, "GOOD");
    EXPECT_STREQ(lookup_refused.path, "");
}

} // namespace
