// case_fold.h - finding a file whose name differs from the one asked for
// only in the case of its letters.
//
// Games copied from discs whose file system ignored letter case ask for
// "ship.fpg" and hold "SHIP.FPG", or "fpg/ship.fpg" and hold "FPG/Ship.fpg".
// fold_case matches each component of a path against its directory,
// ignoring the case of ASCII letters:
//
//     char on_disk[4096];
//     if (fold_case("fpg/ship.fpg", on_disk, sizeof on_disk))
//         fopen(on_disk, "rb");           // "FPG/Ship.fpg"
//
// A component that exists as written is taken as it is; among several
// variants of one name the first in byte order wins.  Directory listings are
// kept between calls while the directory is unchanged (its modification
// time), so a thousand misses in a large folder read it once.
#pragma once

#include <cstddef>

// True, with the path as it is on disk in out, when every component of path
// names an existing entry once case is ignored; false when one names none or
// out is too small.  "." and ".." stay as they are.
bool fold_case(const char *path, char *out, size_t cap);
// Forgets the listings kept (tests).
void fold_case_forget();

// Set by --fold-case-writes: a file the game writes replaces an existing
// file whose name differs only in case, instead of making a second one.
extern bool fold_case_writes;
// With fold_case_writes on, replaces path (cap bytes) by the existing file
// it names ignoring case, when it does not exist as written.
void fold_for_writing(char *path, size_t cap);
