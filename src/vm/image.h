// image.h - finding, checking and inflating a compiled program image into mem.
//
// An image is a file (or a window of the run-time's own executable) holding a
// code byte at offset 2, ten header words at offset 602 ('j') or 11984 (0x90),
// and a zlib stream after them that inflates into mem from word 9.  The
// executable carries an image when it ends with the 10-byte trailer
// (image length, data length, "DX").
//
//     Trailer t = read_trailer(f);                   // t.image_len == 0: none
//     ImageStatus s = load_image(f, base, &err);     // fills mem, imem_max, ...
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Header word indices (mem[0..9] after loading).
namespace hdr {
constexpr int flags = 0;
constexpr int entry = 1;
constexpr int iloc = 2;
constexpr int max_procs = 3;
constexpr int word4 = 4;
constexpr int private_len = 5;
constexpr int public_len = 6;
constexpr int word7 = 7;
constexpr int imem = 8;
constexpr int unpacked_len = 9;
constexpr int count = 10;
} // namespace hdr

constexpr uint32_t flag_trace = 0x80;
constexpr uint32_t flag_ignore_errors = 0x200;

constexpr long header_offset_j = 602;
constexpr long header_offset_90 = 11984;

// The 10 bytes at the end of an executable that carries an image.
struct Trailer {
    uint32_t image_len = 0; // 0: no trailer
    uint32_t data_len = 0;
};
constexpr int trailer_size = 10;

// Reads the trailer of an open file; a file without "DX" at its end has none.
Trailer read_trailer(FILE *f);
// Writes a trailer (used by ryxbind).
void write_trailer(FILE *f, const Trailer &t);

// Memory size in words for a header (imem_max), or -1 when it overflows.
int64_t image_memory_words(const int32_t header[hdr::count]);

enum ImageStatus {
    image_ok,
    image_silent_end,       // code byte 's': end without a message
    image_unknown_code,     // "Unknown ryx code, aborting"
    image_not_ryx,          // header word 0 not 0 or 1: "Needs a RYX executable"
    image_no_memory,        // allocation or inflation failed: exer(err_out_of_memory)
    image_too_large,        // inflated data would not fit the image's memory
    image_bad_header,       // sizes in the header that no compiler writes
    image_too_many_process, // the root and main blocks do not fit
};

// Loads the image that starts at byte `base` of f into a fresh mem: header,
// layout values (iloc, iloc_len, iloc_pub_len, imem_max), scratch slots,
// inflated data, flag bits (sets ignore_errors).  On failure *message (when
// given) holds the line to print, empty for a silent end.  `length` bounds the
// image inside an executable (data may follow it); -1 runs to the file's end.
ImageStatus load_image(FILE *f, long base, std::string *message, long length = -1);
// What was wrong with the image the last load_image refused, when its message
// can't say it ("Out of memory!" for a damaged stream); "" otherwise.
extern const char *image_damage;

// Copies up to ten command-line arguments into mem (arg_count, arg_values),
// truncating them so that all fit in the words reserved for them.
void copy_arguments(int argc, char **argv);

// Set from image flag 0x200: every run-time error is ignored.
// The identity of the image loaded (a hash of its words as loaded): a save
// state holds it, and only the same image takes that state back.
extern uint64_t image_hash;
extern bool ignore_errors;
