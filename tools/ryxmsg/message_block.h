// message_block.h - writing message files and the message blocks appended to
// the run-time's executable.
//
// A message file lists numbered, quoted texts (a number applies to the next
// text; texts without one take the following numbers), with "#" comments to
// the end of the line:
//     100 "Not enough memory for this operation."
// A block is that text, plain or scrambled ("Zk!\0" and the bytes XORed with
// the stream of init_rnd_coder), followed by its 32-bit little-endian length.
//
//     std::string file = export_builtin_texts();          // the English texts
//     std::vector<uint8_t> b = make_block(file, true);     // scrambled block
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The built-in English text of every error number, as a message file with
// CR LF line ends.
std::string export_builtin_texts();

// One text in quotes with the escapes the parser undoes (\n for CR LF, \# for
// a lone CR, \" and \\).
std::string quote_text(const char *text);

// Turns bare LF line ends into CR LF: texts and comments end at a CR, so a
// file written with LF alone would run every line into one comment.
std::string crlf_lines(const std::string &text);

// The block for a message file: plain or scrambled, length appended.
std::vector<uint8_t> make_block(const std::string &text, bool scramble);
