// math.h - angles, distances and integer math of the game-logic library, and
// the fixed-point sine and cosine tables.
//
// Angles are in thousandths of a degree (a full turn is 360000, 0 along +x,
// counter-clockwise on screen, so a positive sine moves up: y decreases).
// Trigonometric values are in thousandths (1000 = 1.0).  The built-ins compute
// with single-precision steps where their results depend on it, so the same
// program moves its processes by the same pixels everywhere.
//
// `seno` and `coseno` hold 4097 entries each, the sine and cosine of
// i * 2 pi / 4096 in 8.24 fixed point (1.0 = 16777216), built once at start-up
// by init_sin_cos() and read by the perspective floors:
//
//     int32_t s = seno[(angle_in_4096ths) & 4095];   // 16777216 * sin
#pragma once

#include <cstdint>

constexpr int sin_cos_len = 4097;
extern int32_t seno[sin_cos_len];   // sine, 8.24 fixed point
extern int32_t coseno[sin_cos_len]; // cosine, 8.24 fixed point

// Builds seno and coseno.
void init_sin_cos();

// Horizontal component of distance d along angle a (single precision).
int32_t get_distx(int32_t a, int32_t d);
// Vertical component in screen direction (a positive sine gives a negative y).
int32_t get_disty(int32_t a, int32_t d);

// Truncates v toward zero to 32 bits; NaN and values outside the 32-bit range
// give INT32_MIN, as the processor's own conversion does.
inline int32_t trunc_i32(double v) {
    return (v > -2147483649.0 && v < 2147483648.0) ? int32_t(v) : INT32_MIN;
}
