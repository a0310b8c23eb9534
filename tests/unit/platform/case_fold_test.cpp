/*
 * Looks up paths through fold_case in a scratch folder whose names differ only by case, and
 * compares the spelling found on disk with the one expected. The same folder is then changed to
 * see that a kept listing is renewed.
 */
#include "platform/case_fold.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "scratch.h"

namespace {

std::string folded(const char *path) {
    // A failed lookup becomes "(none)", so hits and misses fit one table.
    char out[256];
    return fold_case(path, out, sizeof out) ? out : "(none)";
}

} // namespace

TEST(CaseFold, EachComponentIsMatchedIgnoringCaseExactFirst) {
    ScratchFolder scratch("ryx-case-fold");
    fold_case_forget();
    mkdir("FPG", 0700);
    mkdir("fpg", 0700);
    mkdir("Maps", 0700);
    write_file("FPG/SHIP.FPG", "a", 1);
    write_file("fpg/Ship.fpg", "b", 1);
    write_file("fpg/ship.FPG", "c", 1);
    write_file("Maps/One.MAP", "d", 1);
    const struct {
        const char *asked, *found;
    } cases[] = {
        {"fpg/ship.fpg", "fpg/Ship.fpg"}, // the folder as written; "Ship" < "ship"
        {"FPG/ship.fpg", "FPG/SHIP.FPG"},
        {"Fpg/SHIP.FPG", "FPG/SHIP.FPG"}, // "FPG" < "fpg", then as written
        {"maps/one.map", "Maps/One.MAP"},
        {"./maps/../MAPS/one.map", "./Maps/../Maps/One.MAP"},
        {"maps/two.map", "(none)"},
        {"none/one.map", "(none)"},
    };
    for (const auto &c : cases) EXPECT_EQ(folded(c.asked), c.found) << c.asked;

    // A listing kept is read again once its folder changed.
    EXPECT_EQ(folded("maps/three.map"), "(none)");
    write_file("Maps/THREE.map", "e", 1);
    EXPECT_EQ(folded("maps/three.map"), "Maps/THREE.map");
    char tiny[8];
    // "Maps/One.MAP" needs 13 bytes with its terminator, so 8 cannot hold it.
    EXPECT_FALSE(fold_case("maps/one.map", tiny, sizeof tiny)) << "no room";
}
