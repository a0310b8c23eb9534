// The directory built-ins over real folders: the listing's order, hidden
// entries and limits, file information, chdir, mkdir, remove and the drive
// answers.
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <utime.h>

#include <ctime>
#include <string>
#include <vector>

#include "files/directories.h"
#include "files/packfile.h"
#include "gamefiles_fixture.h"
#include "pack_builder.h"

namespace {

using Directories = GameFiles;

// The names get_dirinfo listed, in the order of the index words.
std::vector<std::string> listed() {
    std::vector<std::string> names;
    // dirinfo starts with the count; the words after it are word indices of the names in mem.
    for (int k = 0; k < mem[glob::dirinfo]; k++) names.push_back(at(mem[glob::dirinfo + 1 + k]));
    return names;
}

using Names = std::vector<std::string>;

TEST_F(Directories, DirinfoListsInByteOrderWithoutHiddenEntries) {
    // Byte order puts capitals first: B is 0x42 and a is 0x61.
    put("B.TXT", "");
    put("a.txt", "");
    put("c.dat", "");
    put(".x", "");
    fs::create_directory("d.txt");
    fs::create_directory("e");
    // Attribute 0 lists files and 16 lists folders, so the folder d.txt is absent from the first
    // two rows and a.txt from the third. The parent entry is listed but the folder's own dot entry
    // is not, and 6 alone gives nothing.
    struct Case {
        const char *mask;
        int32_t attribute;
        Names names;
    } cases[] = {
        {"*.*", 0, {"B.TXT", "a.txt", "c.dat"}},
        {"*.TXT", 0, {"B.TXT", "a.txt"}}, // the mask ignores case
        {"*", 16, {"..", "d.txt", "e"}},
        {"d.txt", 16, {}}, // directories only with a '*' in the mask
        {"*", 6, {}},
        {"nothing*", 0, {}},
    };
    for (const Case &k : cases) {
        // This word is the fifth name's index; the longest list here has three names, so an old
        // value left there would show.
        mem[glob::dirinfo + 5] = 77; // cleared by every call
        Call c = call(bi_get_dirinfo, {str(k.mask), k.attribute});
        EXPECT_EQ(c.result, int32_t(k.names.size())) << k.mask;
        EXPECT_EQ(listed(), k.names) << k.mask;
        EXPECT_EQ(c.trace, Names{std::string("name is ") + k.mask});
        if (k.names.size() < 5) {
            EXPECT_EQ(mem[glob::dirinfo + 5], 0) << k.mask;
        }
    }
    // Index words point at slots 0, 1, 2... of the file-name area.
    call(bi_get_dirinfo, {str("*.*"), 0});
    // A slot is four words, 16 bytes: 15 characters and the closing zero. The third name therefore
    // starts 8 words into the area.
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(mem[glob::dirinfo + 1 + k], imem_max + extra_filenames + 4 * k);
}

TEST_F(Directories, DirinfoCutsLongNamesAndExtraMatches) {
    for (int i = 0; i < dirinfo_max + 5; i++) {
        char name[64];
        snprintf(name, sizeof name, "file-with-a-long-name-%04d.sav", i);
        put(name, "");
    }
    // Marks the first word after the file-name area and, below, a word behind dirinfo, so that an
    // overrun of either one shows.
    int32_t guard = arena_start();
    mem[guard] = 0x5A5A5A5A;
    mem[glob::fileinfo] = 0x12345678;
    Call c = call(bi_get_dirinfo, {str("*.sav"), 0});
    EXPECT_EQ(c.result, dirinfo_max);
    Names names = listed();
    ASSERT_EQ(names.size(), size_t(dirinfo_max));
    // The cut at 15 characters drops the number and the extension, so the listed names all look
    // alike, and the mask must have been matched against the full name.
    EXPECT_EQ(names.front(), "file-with-a-lon");
    for (const std::string &n : names) EXPECT_EQ(n.size(), 15u);
    EXPECT_EQ(mem[guard], 0x5A5A5A5A) << "nothing written past the file-name area";
    EXPECT_EQ(mem[glob::fileinfo], 0x12345678) << "nothing written past dirinfo";
}

TEST_F(Directories, FileinfoDescribesTheFile) {
    put("saves/game.sav", std::string(41, 'x'));
    struct tm when = {};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 9;
    when.tm_hour = 13;
    when.tm_min = 45;
    // An odd second, to show the rounding down to two-second steps: 31 comes back as 30.
    when.tm_sec = 31;
    when.tm_isdst = -1;
    struct utimbuf times = {mktime(&when), mktime(&when)};
    ASSERT_EQ(utime("saves/game.sav", &times), 0);
    // Sizes are counted in units of this many bytes, rounded up: 41 / 4 gives 11.
    mem[glob::file_unit] = 4;
    Call c = call(bi_get_fileinfo, {str("saves\\GAME.Sav")}); // the name found ignoring case
    EXPECT_EQ(c.result, 1);
    const int32_t f = glob::fileinfo;
    EXPECT_EQ(at(f + finfo::full_path), "SAVES/GAME.SAV");
    EXPECT_EQ(at(f + finfo::directory), "SAVES/");
    EXPECT_EQ(at(f + finfo::base_name), "GAME");
    EXPECT_EQ(at(f + finfo::extension), ".SAV");
    EXPECT_EQ(uint32_t(mem[f + finfo::base_name - 1]), 0xDAD0000Au) << "11 characters";
    EXPECT_EQ(mem[f + finfo::drive], only_drive);
    EXPECT_EQ(mem[f + finfo::size], 11);
    // Reads day, month, year, hour, minute and second as one run, which holds only while those six
    // words stay adjacent and in this order.
    std::vector<int32_t> date(mem + f + finfo::day, mem + f + finfo::second + 1);
    EXPECT_EQ(date, (std::vector<int32_t>{9, 3, 2024, 13, 45, 30}));
    EXPECT_EQ(mem[f + finfo::attributes], 0);

    EXPECT_EQ(call(bi_get_fileinfo, {str("saves")}).result, 1);
    EXPECT_EQ(mem[f + finfo::attributes], 16);
    EXPECT_EQ(mem[f + finfo::size], 0);

    when.tm_year = 1975 - 1900;
    times.actime = times.modtime = mktime(&when);
    ASSERT_EQ(utime("saves/game.sav", &times), 0);
    call(bi_get_fileinfo, {str("saves/game.sav")});
    date.assign(mem + f + finfo::day, mem + f + finfo::second + 1);
    EXPECT_EQ(date, (std::vector<int32_t>{1, 1, 1980, 0, 0, 0})) << "before 1980: the first day";

    mem[f + finfo::size] = 99;
    EXPECT_EQ(call(bi_get_fileinfo, {str("saves/none.sav")}).result, 0);
    EXPECT_EQ(mem[f + finfo::size], 99) << "left unchanged";
}

TEST_F(Directories, ChdirChangesWhereRelativeNamesCount) {
    put("sub/inner.dat", "IN");
    EXPECT_EQ(call(bi_chdir, {str("sub")}).result, 1);
    EXPECT_EQ(fs::current_path(), dir / "sub");
    EXPECT_NE(open("inner.dat", "r"), 0);
    // From sub this goes up, back into sub and up again, so it ends in the scratch folder.
    EXPECT_EQ(call(bi_chdir, {str("..\\sub\\..")}).result, 1);
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(call(bi_chdir, {str("missing")}).result, 0);
    EXPECT_EQ(call(bi_chdir, {str("")}).result, 0);
    EXPECT_EQ(fs::current_path(), dir);
}

TEST_F(Directories, AfterChdirThePackfileIsStillTheOneFound) {
    put("packed/ship.fpg", "PACKED");
    std::string err;
    // The pack is signed for test_header, the same words SetUp puts in mem, so the search takes it
    // as this program's own.
    ASSERT_TRUE(
        build_packfile("game.pak", {program_signature(test_header)}, {"packed/ship.fpg"}, &err))
        << err;
    traced([] { busca_packfile(); });
    ASSERT_EQ(npackfiles, 1);
    put("sub/game.pak", std::string(64, 'z')); // another file of the same name
    ASSERT_EQ(call(bi_chdir, {str("sub")}).result, 1);
    char name[] = "ship.fpg";
    // This read has to precede the open for writing, which marks the packed copy as deleted.
    ASSERT_EQ(read_packfile(name), 6);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(packptr), 6), "PACKED");
    free(packptr);
    packptr = nullptr;
    EXPECT_NE(open("ship.fpg", "w"), 0);
    EXPECT_EQ(read_file("game.pak"), std::string(64, 'z')) << "the other file is left alone";
    std::string listing;
    ASSERT_TRUE(list_packfile("../game.pak", &listing, &err)) << err;
    EXPECT_NE(listing.find("(deleted)"), std::string::npos) << listing;
}

TEST_F(Directories, MkdirCreatesWhatItPrints) {
    // Both separators are accepted, each leading part gets its own line, and the final slash adds
    // none.
    Call c = call(bi_mkdir, {str("a/b\\c/")});
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(trace_text(c.trace), "mkdir a\nmkdir a/b\nmkdir a/b/c\n");
    EXPECT_TRUE(fs::is_directory("a/b/c"));
    EXPECT_EQ(trace_text(call(bi_mkdir, {str("a/b")}).trace), "mkdir a\nmkdir a/b\n")
        << "existing: fine";
    // The part ending in a colon is not made first, so c:/x has no parent folder and nothing is
    // left behind.
    EXPECT_EQ(trace_text(call(bi_mkdir, {str("c:/x")}).trace), "mkdir c:/x\n")
        << "no stop after ':'";
    EXPECT_FALSE(fs::exists("c:")) << "only what was printed";
}

TEST_F(Directories, RemoveDeletesMatchesInThatDirectoryOnly) {
    for (const char *f : {"saves/a.sav", "saves/B.SAV", "saves/c.txt", "saves/.h.sav",
                          "saves/full.sav/z.sav", "a.sav", "saves/deep/d.sav"})
        put(f, "x");
    fs::create_directory("saves/empty.sav");
    fs::create_symlink("../a.sav", "saves/link.sav");
    EXPECT_EQ(call(bi_remove, {str("saves/*.sav")}).result, 0);
    for (const char *gone : {"saves/a.sav", "saves/B.SAV", "saves/empty.sav"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(gone))) << gone;
    // symlink_status looks at the link itself, so link.sav counts as present whatever has become
    // of its target.
    for (const char *kept : {"saves/c.txt", "saves/.h.sav", "saves/full.sav/z.sav", "a.sav",
                             "saves/deep/d.sav", "saves/link.sav"})
        EXPECT_TRUE(fs::exists(fs::symlink_status(kept))) << kept;

    call(bi_remove, {str("saves\\C.TXT")});
    EXPECT_FALSE(fs::exists("saves/c.txt"));
    call(bi_remove, {str("saves/.h*")});
    EXPECT_FALSE(fs::exists("saves/.h.sav")) << "a mask with a leading dot reaches hidden files";
    call(bi_remove, {str("saves/")});
    // The mask also matches the saves folder, which stays because it is not empty; a.sav is a file
    // and goes.
    call(bi_remove, {str("*")});
    EXPECT_TRUE(fs::exists("saves/deep/d.sav")) << "never recursive";
    EXPECT_FALSE(fs::exists("a.sav"));
    EXPECT_TRUE(fs::exists(dir)) << "'.' and '..' never match";
}

TEST_F(Directories, TheDriveAndItsFreeSpace) {
    Call g = call(bi_getdrive, {});
    EXPECT_EQ(g.result, only_drive);
    EXPECT_EQ(call(bi_setdrive, {1}).result, 0);
    EXPECT_EQ(call(bi_getdrive, {}).result, only_drive);
    struct statvfs vfs;
    ASSERT_EQ(statvfs(".", &vfs), 0);
    // Free blocks times block size, in kilobytes: 1000 blocks of 4096 bytes give 4000. The product
    // is formed in 64 bits and then capped, since a built-in's result has only 32.
    int64_t kb = int64_t(uint64_t(vfs.f_bavail) * vfs.f_frsize / 1024);
    if (kb > INT32_MAX) kb = INT32_MAX;
    int32_t got = call(bi_disk_free, {}).result;
    EXPECT_GT(got, 0);
    // Other programs can change the free space between the two readings, so only a near match is
    // asked for.
    EXPECT_NEAR(double(got), double(kb), 64 * 1024.0) << "within 64 MB of what statvfs says";
    EXPECT_EQ(call(bi_memory_free, {}).result, 0);
    EXPECT_EQ(call(bi_flush, {}).result, 0);
}

} // namespace
