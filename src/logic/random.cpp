// random.cpp - the generator and the `rand` and `rand_seed` built-ins.
#include "logic/random.h"

#include "vm/processes.h"

uint8_t seed[seed_len];

void init_rnd(int32_t n) {
    uint32_t u = uint32_t(n);
    for (int i = 0; i < seed_len; i++) seed[i] = uint8_t(u >> (8 * (i & 3)));
    seed[127] &= 127;
    for (int i = 0; i < 2048; i++) rnd();
}

uint8_t rnd() {
    int a = seed[127];
    int j = ((a + seed[a]) & 255) & 127;
    if (j == 127) j = 0; // the index never names itself
    seed[127] = uint8_t(j);
    uint8_t b = uint8_t(a + seed[j] + 1);
    seed[j] = b;
    return b;
}

int32_t rnd_range(int32_t low, int32_t high) {
    if (high < low) {
        int32_t t = low;
        low = high;
        high = t;
    }
    uint32_t r = uint32_t(rnd() & 127) << 24;
    r |= uint32_t(rnd()) << 16;
    r |= uint32_t(rnd()) << 8;
    r |= uint32_t(rnd());
    if (low < -2147483640 && high > 2147483640) return int32_t(r);
    // The span high - low + 1 wraps to a negative number for ranges wider than
    // 2^31; the signed remainder then still lands inside low .. high.
    int32_t span = int32_t(uint32_t(high) - uint32_t(low) + 1u);
    if (span == 0) return int32_t(r); // unreachable: only the full range wraps to 0
    return int32_t(uint32_t(low) + uint32_t(int32_t(r) % span));
}

// rand(low, high)
void bi_rand() {
    int32_t high = pila[sp--];
    pila[sp] = rnd_range(pila[sp], high);
}

// rand_seed(n): the argument stays as the result.
void bi_rand_seed() { init_rnd(pila[sp]); }
