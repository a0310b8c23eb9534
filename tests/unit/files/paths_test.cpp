// Path splitting and joining, and the directory scan over a real folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files_fixture.h"
#include "platform/game_folder.h"
#include "platform/paths.h"

namespace {

// The expected parts keep their separators: dir ends in its slash and ext starts with its dot, so
// the three strings joined give path again.
struct SplitCase {
    const char *path, *dir, *fname, *ext;
};

TEST(SplitPath, SplitsAtLastSlashAndFirstDot) {
    const SplitCase cases[] = {
        {"maps/my.level.fpg", "maps/", "my", ".level.fpg"},
        {"ship.fpg", "", "ship", ".fpg"},
        {"ship", "", "ship", ""},
        {"dir/", "dir/", "", ""},
        {"/abs/x.map", "/abs/", "x", ".map"},
        {"a.b/c", "a.b/", "c", ""}, // a dot in the directory part does not count
        {".hidden", "", "", ".hidden"},
        {"", "", "", ""},
    };
    for (const SplitCase &c : cases) {
        // The drive buffer starts as "D:" so that any write to it by _splitpath would show in the
        // last check.
        char drive[4] = "D:", dir[max_path], fname[max_path], ext[max_path];
        dos::_splitpath(c.path, drive, dir, fname, ext);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(fname, c.fname) << c.path;
        EXPECT_STREQ(ext, c.ext) << c.path;
        EXPECT_STREQ(drive, "D:") << "drive is never written";
    }
}

TEST(SplitPath, OverlongPartsAreCutNotOverrun) {
    // With its slash the directory part is 3001 characters, and the name is 3000. Each is cut to
    // max_path - 1 characters plus the terminator, yet ".x" still arrives whole, so cutting one
    // part must not stop the search for the next. The null drive shows that a part nobody wants
    // may be left out.
    std::string path = std::string(3000, 'd') + "/" + std::string(3000, 'n') + ".x";
    char dir[max_path], fname[max_path], ext[max_path];
    dos::_splitpath(path.c_str(), nullptr, dir, fname, ext);
    EXPECT_EQ(strlen(dir), size_t(max_path - 1));
    EXPECT_EQ(strlen(fname), size_t(max_path - 1));
    EXPECT_STREQ(ext, ".x");
}

TEST(MakePath, JoinsWhatSplitPathTookApart) {
    char dir[max_path], fname[max_path], ext[max_path], joined[max_path];
    dos::_splitpath("maps/my.level.fpg", nullptr, dir, fname, ext);
    dos::_makepath(joined, nullptr, dir, fname, ext);
    EXPECT_STREQ(joined, "maps/my.level.fpg");
    // An empty drive and a null directory both add nothing to the result, not even a separator.
    dos::_makepath(joined, "", nullptr, "a", ".b");
    EXPECT_STREQ(joined, "a.b");

    // The six bytes hold "../x/" and the terminator, so the last three of the eight characters
    // given are dropped. The return value is the caller's own buffer.
    char small[6];
    EXPECT_EQ(dos::_fullpath(small, "../x/./y", sizeof small), small);
    EXPECT_STREQ(small, "../x/") << "copied as given, never resolved, cut to its buffer";
}

TEST(PathJoin, RefusesWhatDoesNotFit) {
    // The first join is an exact fit: "fpg/a.b" is 7 characters and the terminator takes the
    // eighth byte. "fpg/ab.c" is one longer, so it is refused and the buffer is emptied.
    char buf[8];
    EXPECT_TRUE(path_join(buf, sizeof buf, "fpg", "/", "a.b"));
    EXPECT_STREQ(buf, "fpg/a.b");
    EXPECT_FALSE(path_join(buf, sizeof buf, "fpg", "/", "ab.c"));
    EXPECT_STREQ(buf, "") << "never a path cut short";
}

// Runs a whole listing, from _dos_findfirst through _dos_findnext until one returns non-zero, and
// gives the names in the order they came. Directories get a trailing "/" so that one comparison
// checks both name and attribute; out, when given, receives what was printed meanwhile.
std::vector<std::string> scan(const char *mask, int attrib, std::string *out = nullptr) {
    std::vector<std::string> names;
    std::string text = traced([&] {
        find_t f;
        for (int r = dos::_dos_findfirst(mask, attrib, &f); r == 0; r = dos::_dos_findnext(&f))
            names.push_back(std::string(f.name) + (f.attrib == attr_directory ? "/" : ""));
    });
    if (out) *out = text;
    return names;
}

using Scan = FilesTest;

TEST_F(Scan, ListsCurrentDirectoryByMaskAndAttribute) {
    put("B.TXT", "");
    put("a.txt", "");
    put("noext", "");
    put(".x", "");
    put("sub/inner.txt", "");
    fs::create_directory("d.txt");

    std::string out;
    using V = std::vector<std::string>;
    // "noext" fails for want of a dot, ".x" is left out although the mask would fit it, and d.txt
    // is a directory. The order is by byte value, so "B.TXT" comes before "a.txt".
    EXPECT_EQ(scan("*.*", attr_file, &out), (V{"B.TXT", "a.txt"}));
    EXPECT_EQ(out, "name is *.*\n");
    EXPECT_EQ(scan("*.TXT", attr_file), (V{"B.TXT", "a.txt"})) << "case ignored";
    EXPECT_EQ(scan("?.txt", attr_file), (V{"B.TXT", "a.txt"}));
    EXPECT_EQ(scan("n*", attr_file), (V{"noext"}));
    EXPECT_EQ(scan("*", attr_directory), (V{"../", "d.txt/", "sub/"})) << "'.' never, '..' yes";
    EXPECT_EQ(scan("d.txt", attr_directory), V{}) << "directories need a '*' in the mask";
    EXPECT_EQ(scan("*", 6), V{}) << "other attributes list nothing";
    EXPECT_EQ(scan("sub/*.txt", attr_file), V{}) << "only the current directory is listed";
}

TEST_F(Scan, BackslashInMaskIsLiteralAndRestartReleasesOldListing) {
    put("a*b", "");
    put("axb", "");
    using V = std::vector<std::string>;
    // The mask is the four characters a, \, *, b. If the backslash escaped the star, the file
    // "a*b" would match.
    EXPECT_EQ(scan("a\\*b", attr_file), V{}) << "no escapes: the backslash must match itself";
    // A scan left half way is released by the next one.
    find_t f;
    // Two names match but only the first is taken, so this listing is still open when the next
    // scan starts; that scan must begin afresh and give both names.
    traced([&] { EXPECT_EQ(dos::_dos_findfirst("*", attr_file, &f), 0); });
    EXPECT_EQ(scan("a?b", attr_file), (V{"a*b", "axb"}));
}

// What a game may reach once its folder is set: the folder and, to read, the
// image's; a path counts where the system takes it (links followed, ".."
// as it stands), and a hidden component never.
TEST_F(FilesTest, TheGameReachesItsFolderAndToReadItsImagesFolder) {
    fs::create_directories("game/sub");
    fs::create_directories("images");
    put("outside.txt", "O");
    // The link target is made absolute because a relative one would be resolved from game/, where
    // there is no outside.txt.
    fs::create_symlink(fs::absolute("outside.txt"), "game/out_link");
    fs::create_symlink(fs::absolute("game/sub"), "game/in_link");
    // The folder is set after the chdir, so "." means game and the relative paths below start
    // there. The image path makes ../images the second folder, for reading only.
    ASSERT_EQ(chdir("game"), 0);
    ASSERT_TRUE(set_game_folder(".", "../images/g.img"));
    const std::string top = fs::current_path().parent_path().string();
    struct Case {
        std::string path;
        bool write, reached;
    } cases[] = {
        {"a.dat", true, true},
        {"./sub/../a.dat", true, true},
        {"new/deeper/file", true, true},
        {top + "/game/a.dat", true, true},
        {"in_link/a.dat", true, true},
        {"..", false, false},
        {"../outside.txt", false, false},
        {"new/../../outside.txt", false, false},
        {"/etc/passwd", false, false},
        {"out_link", false, false},
        {".hidden/a", false, false},
        {"sub/.git/config", false, false},
        {"../images/g.img", false, true},
        {"../images/g.img", true, false},
        {"", false, false},
    };
    for (const Case &k : cases)
        EXPECT_EQ(game_may_reach(k.path.c_str(), k.write), k.reached)
            << k.path << (k.write ? " (write)" : "");
    // Several later paths were refused too, but they do not replace the first name kept.
    EXPECT_STREQ(game_folder_refused(), "..") << "the first refused is the one named";
    // The folder setting is held outside this test, so it is dropped here; once files are allowed
    // anywhere, even a write to the path refused above passes.
    game_folder_forget();
    allow_files_anywhere();
    EXPECT_TRUE(game_may_reach("../outside.txt", true));
    ASSERT_EQ(chdir(".."), 0);
}

} // namespace
