// pack_builder.h - writing and listing packfiles (the library behind ryxpack).
//
//     uint32_t sig;
//     image_signature("game.img", &sig, &err);            // or a bound executable
//     build_packfile("game.pak", {sig}, {"ship.fpg", "fx/boom.wav"}, &err);
//
// Each file is stored under its base name and extension in upper case (at
// most 15 characters), zlib-compressed.  Unused signature slots repeat the
// first signature, so they never admit another program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Signature of the program image in path: a separate image file, or an
// executable that carries one behind its trailer.
bool image_signature(const char *path, uint32_t *signature, std::string *err);

// Writes the packfile out for one to three signatures and the files given.
bool build_packfile(const char *out, const std::vector<uint32_t> &signatures,
                    const std::vector<std::string> &files, std::string *err);

// One line per entry ("NAME stored length", "(deleted)" for a deleted one),
// after a line with the three signatures.
bool list_packfile(const char *path, std::string *listing, std::string *err);
