// assembler.h - turns the readable program text of docs/assembler.md into an
// image file that the run-time loads.
//
// The assembler works in three steps over the whole text: it parses every line
// into statements and declares the names; it lays out the globals, strings,
// code and the local template and gives every name its value; then it emits
// the words, packs words 9.. with zlib and writes the header.  Errors are
// collected as "name:line: message" lines; no image is produced when there is
// any.
//
//     std::vector<uint8_t> image;
//     std::string errors;
//     if (!ryx_assemble(source, image, errors, "game.asm")) fputs(errors.c_str(), stderr);
//
// Tests of other modules can assemble in-process and load the result into mem:
//
//     AsmResult r = ryx_assemble_text(source);          // r.ok, r.errors, r.symbols
//     ryx_load_assembled(r.image);                      // mem, iloc, imem_max... set
//     mem[r.symbols["score"]]                           // a global of the program
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vm/image.h"

struct AsmResult {
    bool ok = false;
    std::vector<uint8_t> image; // the whole image file
    // "name:line:col: error: message\n" per error, each followed by its
    // source line and a caret line (indented by four spaces), in line order.
    std::string errors;
    std::string warnings;         // the same for warnings, which still give an image
    int32_t header[hdr::count]{}; // the ten header words as written
    // Value of every name the program declared: word index of globals, strings
    // (first character word), tables and labels; code address of processes and
    // functions; offset of locals and privates; value of constants.  Names of a
    // process's own scope appear as "process.name".
    std::map<std::string, int64_t> symbols;
    std::map<std::string, int32_t> types; // process and function type numbers
    std::map<int, int64_t> line_address;  // source line -> address of its first instruction
};

// Assembles `source`; `name` is the file name used in error lines.
AsmResult ryx_assemble_text(const std::string &source, const std::string &name = "input");

// The same with plain out-parameters; returns true on success.
bool ryx_assemble(const std::string &source, std::vector<uint8_t> &image, std::string &errors,
                  const std::string &name = "input");

// Loads an assembled image into a fresh mem through the run-time's own loader
// (load_image).  Returns the loader's status; *message gets its text.
ImageStatus ryx_load_assembled(const std::vector<uint8_t> &image, std::string *message = nullptr);
