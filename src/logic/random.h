// random.h - the seedable pseudo-random generator of the game-logic library.
//
// The state `seed` is 128 bytes: S[0..126] and S[127], the current index.
// Seeding fills it from one 32-bit number; every step mixes one entry and
// yields one byte.  Start-up seeds it with the calendar time in seconds, a
// program with `rand_seed`; the same seed gives the same sequence:
//
//     init_rnd(1234);
//     uint8_t b = rnd();                 // one step, one byte
//     int32_t r = rnd_range(1, 6);       // what `rand(1, 6)` returns
//
// Every user of random bytes (rand, the shuffle of sort) draws them from here,
// so they all advance one shared sequence.
#pragma once

#include <cstdint>

constexpr int seed_len = 128;
extern uint8_t seed[seed_len]; // S[0..126] and the current index S[127]

// Seeds the generator with n: S is n's four little-endian bytes 32 times, the
// index reduced to 0..127, then 2048 steps are discarded.
void init_rnd(int32_t n);
// One step of the generator: the next byte.
uint8_t rnd();
// A random integer from low to high (swapped when high < low); over the full
// 32-bit range the raw 31-bit value.
int32_t rnd_range(int32_t low, int32_t high);
