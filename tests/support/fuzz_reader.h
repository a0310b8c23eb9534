// fuzz_reader.h - reads a fuzz target's parameters from its input bytes.
//
// Past the end of the input every read gives 0, so any input is a complete
// parameter record:
//
//     FuzzReader in{data, size};
//     int32_t x = in.i32();   // four bytes, little-endian
//     uint8_t flags = in.u8();
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct FuzzReader {
    const uint8_t *p;
    size_t left;
    int32_t i32() {
        int32_t v = 0;
        if (left >= 4) memcpy(&v, p, 4), p += 4, left -= 4;
        return v;
    }
    uint8_t u8() {
        uint8_t v = 0;
        if (left >= 1) v = *p++, left--;
        return v;
    }
};
