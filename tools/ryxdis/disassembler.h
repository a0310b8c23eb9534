// disassembler.h - reads a program image without running it and prints it
// back as a listing: header words, derived layout, the local template and the
// code with mnemonics and built-in names.
//
// Code is told from data by walking it: from the entry (header word 1) every
// instruction is decoded and its successors followed (the next instruction,
// jump, case and clone targets, the processes and functions named by CALLP,
// the end address of PRIVDATA); RET, RETV and JMP end a path.  Words that no
// path reaches are not shown, unless a range is asked for explicitly.
//
//     DisImage im;
//     std::string err;
//     if (!dis_read(bytes, im, err)) ...          // "the image is truncated", ...
//     std::string text = dis_listing(im, {});      // or with ranges to decode
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vm/image.h"

struct DisImage {
    int code_byte = 0;
    long header_at = 0;
    int32_t header[hdr::count]{};
    std::vector<int32_t> w; // words 0 .. 8 + the inflated data
};

struct DisOptions {
    // Word ranges [first, last] decoded one instruction after the other,
    // instead of walking from the entry.
    std::vector<std::pair<int64_t, int64_t>> ranges;
    bool template_locals = true; // list the template's locals
    // Source lines by the address of their first instruction ("12: PUSH 3"),
    // read from a listing of ryxasm; each is shown above its instruction.
    std::map<int64_t, std::string> source;
};

// Checks and inflates an image file's bytes; false with err set when it is
// not one.
bool dis_read(const std::vector<uint8_t> &file, DisImage &im, std::string &err);

// The listing of an image.
std::string dis_listing(const DisImage &im, const DisOptions &opt);
