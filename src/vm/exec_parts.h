// exec_parts.h - the arithmetic of the instructions, shared by the dispatch
// loop, the reference loop the tests compare it against and the built-ins:
// wrapping 32-bit operations, their unsigned forms for bytes and 16-bit
// units, and a parameter taken as a byte or 16-bit unit.
#pragma once

#include <cstdint>

#include "vm/memory.h"

// ---------------------------------------------------------------- arithmetic
// 32-bit two's complement with wrap-around.  Division by zero gives 0 and the
// remainder by zero the dividend (so x == (x / y) * y + x % y still holds);
// INT_MIN / -1 wraps to INT_MIN with remainder 0.

static inline int32_t w_add(int32_t x, int32_t y) { return int32_t(uint32_t(x) + uint32_t(y)); }
static inline int32_t w_sub(int32_t x, int32_t y) { return int32_t(uint32_t(x) - uint32_t(y)); }
static inline int32_t w_mul(int32_t x, int32_t y) { return int32_t(uint32_t(x) * uint32_t(y)); }
static inline int32_t w_neg(int32_t x) { return int32_t(0u - uint32_t(x)); }
static inline int32_t w_quot(int32_t x, int32_t y) {
    if (y == 0) return 0;
    if (y == -1) return w_neg(x);
    return x / y;
}
static inline int32_t w_mod(int32_t x, int32_t y) {
    if (y == 0) return x;
    if (y == -1) return 0;
    return x % y;
}
static inline int32_t w_and(int32_t x, int32_t y) { return x & y; }
static inline int32_t w_or(int32_t x, int32_t y) { return x | y; }
static inline int32_t w_xor(int32_t x, int32_t y) { return x ^ y; }
static inline int32_t w_shr(int32_t x, int32_t y) { return x >> (y & 31); }
static inline int32_t w_shl(int32_t x, int32_t y) { return int32_t(uint32_t(x) << (y & 31)); }

// Unsigned forms for bytes and 16-bit units; the caller masks the result.
static inline uint32_t u_add(uint32_t x, uint32_t y) { return x + y; }
static inline uint32_t u_sub(uint32_t x, uint32_t y) { return x - y; }
static inline uint32_t u_mul(uint32_t x, uint32_t y) { return x * y; }
static inline uint32_t u_quot(uint32_t x, uint32_t y) { return y ? x / y : 0; }
static inline uint32_t u_mod(uint32_t x, uint32_t y) { return y ? x % y : x; }
static inline uint32_t u_and(uint32_t x, uint32_t y) { return x & y; }
static inline uint32_t u_or(uint32_t x, uint32_t y) { return x | y; }
static inline uint32_t u_xor(uint32_t x, uint32_t y) { return x ^ y; }
static inline uint32_t u_shr(uint32_t x, uint32_t y) { return x >> (y & 31); }
static inline uint32_t u_shl(uint32_t x, uint32_t y) { return x << (y & 31); }

// Parameter value as a byte or 16-bit unit T (BPARAM, WPARAM): a character is
// taken as is, a string address gives its first element, anything else its
// low bits.
template <typename T> static inline T param_element(int32_t v) {
    if (v >= 0 && v <= 255) return T(v);
    if (v > 255 && v <= imem_max + 1031)
        return reinterpret_cast<const T *>(mem)[size_t(v) * (4 / sizeof(T))];
    return T(v);
}
