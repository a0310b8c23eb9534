// encoding.h - the XOR cipher of data in mem (`encode`) and of files
// (`encode_file`, `decode_file`), and the zlib compression of files
// (`compress_file`, `uncompress_file`).
//
// The cipher is the byte stream of init_rnd_coder (vm/messages.h), seeded with
// the data's length plus a fixed offset and the key string; applying it twice
// restores the data.  An encoded file is the 8-byte signature "dj!\x1a\r\n\xff\0"
// and the ciphered bytes; a compressed file is "zx!\x1a\r\n\xff\0", the
// original length as a 32-bit little-endian word, and the zlib stream.
//
// The file built-ins take a name or a pattern (wild cards in the last
// component) and work on every matching regular file: read it whole, build
// the new content, rename the file to its temporary name (the extension
// "dj!", or "ZX!" for compression), write the new file under its own name,
// then remove the temporary copy.  When writing fails the new file is removed
// and the copy gets its name back, so a file is either replaced whole or left
// as it was.  A temporary name that already exists is never overwritten: the
// file is then left alone with error 105.
#pragma once

#include <cstdint>

// Offsets added to the data length when the cipher stream is seeded: one for
// data in mem, one for files.
constexpr uint32_t cipher_offset_memory = 0x0C0DE;
constexpr uint32_t cipher_offset_file = 0x0F11E;

extern const uint8_t encoded_signature[8];    // "dj!" 0x1a 0x0d 0x0a 0xff 0x00
extern const uint8_t compressed_signature[8]; // "zx!" 0x1a 0x0d 0x0a 0xff 0x00

// XORs n bytes with the cipher stream for a data length `length`, an offset
// and a key (a zero-terminated string of which at most 127 bytes count).
void cipher_bytes(uint8_t *p, uint64_t n, uint32_t length, uint32_t offset, const char *key);
