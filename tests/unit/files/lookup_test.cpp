// The resource search over real folders: each step of the order, the caller's
// string changed in place, what is printed, over-long names, and where saves go.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files_fixture.h"

namespace {

using Lookup = FilesTest;

struct LookupCase {
    const char *asked;
    std::vector<const char *> files; // each file holds its own path
    const char *found;               // expected `full`; nullptr: not found
};

TEST_F(Lookup, TriesEachVariantInOrder) {
    const LookupCase cases[] = {
        {"ship.fpg", {"ship.fpg", "fpg/ship.fpg"}, "ship.fpg"},         // as written wins
        {"ship.fpg", {"fpg/ship.fpg"}, "fpg/ship.fpg"},                 // extension directory
        {"ship.fpg", {"FPG/SHIP.FPG"}, "FPG/SHIP.FPG"},                 // ... in upper case
        {"maps/ship.fpg", {"fpg/maps/ship.fpg"}, "fpg/maps/ship.fpg"},  // E/N keeps the directory
        {"data/ship.fpg", {"ship.fpg"}, "ship.fpg"},                    // last component alone
        {"data/Ship.fpg", {"SHIP.FPG"}, "SHIP.FPG"},                    // ... upper case
        {"data/SHIP.FPG", {"ship.fpg"}, "ship.fpg"},                    // ... lower case
        {"x/y/Ship.Fpg", {"Fpg/Ship.Fpg"}, "Fpg/Ship.Fpg"},             // E/last, case as written
        {"SHIP.FPG", {"fpg/ship.fpg"}, "fpg/ship.fpg"},                 // E/last in lower case
        {"a.b.fpg", {"fpg/a.b.fpg", "b.fpg/a.b.fpg"}, "b.fpg/a.b.fpg"}, // first dot
        {"readme", {"readme"}, "readme"},
        {"ship.fpg", {"ship.fpg/x", "fpg/ship.fpg"}, "fpg/ship.fpg"}, // a directory is no file
        {"ship.fpg", {"Fpg/ship.fpg"}, "Fpg/ship.fpg"}, // another case: found last, folded
        {"sub/ship.fpg", {"SUB/Ship.Fpg"}, "SUB/Ship.Fpg"},
        {"ship.fpg", {"fpg/other.fpg"}, nullptr},
    };
    for (const LookupCase &c : cases) {
        fs::path sub = dir / "case";
        fs::create_directory(sub);
        fs::current_path(sub);
        for (const char *f : c.files) put(f, f);
        std::string name = c.asked;
        FILE *f = nullptr;
        traced([&] { f = ryx_open_file(name.data()); });
        if (c.found) {
            EXPECT_STREQ(full, c.found) << c.asked;
            EXPECT_EQ(slurp(f), c.found) << c.asked;
        } else {
            EXPECT_EQ(f, nullptr) << c.asked;
            if (f) fclose(f);
            EXPECT_STREQ(full, "") << c.asked;
        }
        fs::current_path(dir);
        fs::remove_all(sub);
    }
}

TEST_F(Lookup, BackslashesBecomeSlashesInTheCallersString) {
    put("fpg/ship.fpg", "SHIP");
    char name[] = "fpg\\ship.fpg";
    FILE *f = nullptr;
    std::string out = traced([&] { f = ryx_open_file(name); });
    EXPECT_EQ(slurp(f), "SHIP");
    EXPECT_STREQ(name, "fpg/ship.fpg");
    EXPECT_EQ(out, "trying to load [fpg\\ship.fpg]\n") << "printed as the caller passed it";
}

TEST_F(Lookup, NotFoundPrintsEveryStepAndEmptiesFull) {
    char name[] = "maps/Nothing.FPG";
    FILE *f = nullptr;
    std::string out = traced([&] { f = ryx_open_file(name); });
    EXPECT_EQ(f, nullptr);
    EXPECT_STREQ(full, "");
    EXPECT_EQ(out, "trying to load [maps/Nothing.FPG]\n"
                   "ryxz open file: [Nothing.FPG]\n"
                   "loaded zip: 0  0\n"
                   "Looking for Nothing.FPG\n"
                   "ryxz open file: [fpg/nothing.fpg]\n"
                   "loaded zip: 0  0\n"
                   "Looking for fpg/nothing.fpg\n"
                   "failed to load fpg/nothing.fpg\n");
}

TEST_F(Lookup, EmptyNameIsNullWithoutAWord) {
    char name[] = "";
    FILE *f = nullptr;
    EXPECT_EQ(traced([&] { f = ryx_open_file(name); }), "");
    EXPECT_EQ(f, nullptr);
}

TEST_F(Lookup, LongPathsAreTriedOverlongOnesAreNot) {
    put("ship.fpg", "SHORT");
    // A long path is tried as it stands.
    std::string deep = std::string(200, 'd') + "/" + std::string(200, 'e') + "/ship.fpg";
    put(deep, "LONG");
    FILE *f = nullptr;
    traced([&] { f = ryx_open_file(deep.data()); });
    EXPECT_EQ(slurp(f), "LONG");
    EXPECT_EQ(std::string(full), deep);
    // The whole name does not fit in a path, its last component does.
    std::string beyond = std::string(5000, 'd') + "/ship.fpg";
    traced([&] { f = ryx_open_file(beyond.data()); });
    EXPECT_EQ(slurp(f), "SHORT");
    EXPECT_STREQ(full, "ship.fpg");

    // Nothing fits: not found, and `full` stays within its bounds.
    std::string huge = std::string(5000, 'd') + "/" + std::string(5000, 'n') + ".fpg";
    std::string out = traced([&] { f = ryx_open_file(huge.data()); });
    EXPECT_EQ(f, nullptr);
    EXPECT_STREQ(full, "");
    EXPECT_NE(out.find("failed to load " + huge + "\n"), std::string::npos);
}

TEST_F(Lookup, SaveFileGoesToExtensionDirectoryWhenThereIsOne) {
    char name[] = "data\\game.sav";
    FILE *f = nullptr;
    std::string out = traced([&] { f = open_save_file(name); });
    ASSERT_NE(f, nullptr);
    fputs("one", f);
    fclose(f);
    EXPECT_EQ(out, "Looking for save file: data/game.sav\n");
    EXPECT_STREQ(name, "data/game.sav");
    EXPECT_EQ(read_file("game.sav"), "one") << "no sav directory: current directory";
    EXPECT_FALSE(fs::exists("data"));

    fs::create_directory("sav");
    traced([&] { f = open_save_file(name); });
    ASSERT_NE(f, nullptr);
    fputs("two", f);
    fclose(f);
    EXPECT_STREQ(full, "sav/game.sav");
    EXPECT_EQ(read_file("sav/game.sav"), "two");
    EXPECT_EQ(read_file("game.sav"), "one");

    char nameless[] = "dir/";
    traced([&] { f = open_save_file(nameless); });
    EXPECT_EQ(f, nullptr);
    EXPECT_STREQ(full, "");
}

} // namespace
