// bytes.h - little-endian words in byte buffers and the inflate-ratio limit,
// shared by every reader of a stored file (image, messages, packfile, zip
// archive, fonts) and by the tools.
//
//     uint32_t len = le32(buf + 4);      // any alignment, any host order
//     if (len > stored * max_inflate_ratio) ...   // cannot be a real deflate stream
#pragma once

#include <cstdint>

// The little-endian 32-bit word at p.
inline uint32_t le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Stores v at p as a little-endian 32-bit word.
inline void put_le32(uint8_t *p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Deflate never packs more than 1032 bytes into one, so data claiming a larger
// ratio of inflated to stored length cannot inflate to that length.
constexpr int64_t max_inflate_ratio = 1032;
