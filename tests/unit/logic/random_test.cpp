// The generator: known sequences for a few seeds (worked out independently
// from the seeding and step rules), the index that never names itself, and `rand`.
#include <gtest/gtest.h>

#include <vector>

#include "builtin_call.h"
#include "logic/random.h"

using namespace bi_test;

namespace {

struct Known {
    int32_t seed;
    uint8_t bytes[4];   // the first four steps after seeding
    int32_t dice[5];    // then rand(1, 100) five times
    int32_t full, near; // then rand over the full range and over -2e9 .. 2e9
};

const Known known[] = {
    {0, {212, 233, 227, 85}, {4, 39, 55, 50, 55}, 820804913, -1886816206},
    {1234, {54, 87, 100, 26}, {35, 84, 34, 77, 58}, 368642087, -1739378665},
    {-1, {139, 55, 251, 218}, {65, 77, 21, 5, 15}, 618704264, -1871295010},
    {0x7f000000, {249, 51, 128, 224}, {63, 68, 49, 15, 82}, 140147807, -1871942553},
};

TEST(Random, KnownSequences) {
    for (const Known &k : known) {
        SCOPED_TRACE(k.seed);
        init_rnd(k.seed);
        for (uint8_t b : k.bytes) EXPECT_EQ(rnd(), b);
        for (int32_t d : k.dice) EXPECT_EQ(rnd_range(1, 100), d);
        EXPECT_EQ(rnd_range(INT32_MIN, INT32_MAX), k.full);
        EXPECT_EQ(rnd_range(-2000000000, 2000000000), k.near);
    }
}

TEST(Random, IndexStaysBelow127) {
    // Seed 0x7f000000 puts 127 into S[127]; the step rule turns a 127 into 0.
    init_rnd(0x7f000000);
    for (int i = 0; i < 100000; i++) {
        rnd();
        ASSERT_LT(seed[127], 127);
    }
}

TEST(Random, RandBuiltins) {
    BuiltinMem m;
    // rand_seed leaves its argument; the same seed gives the same sequence.
    std::vector<int32_t> first, again;
    EXPECT_EQ(call_builtin(bi_rand_seed, {77}).result, 77);
    for (int i = 0; i < 20; i++) first.push_back(call_builtin(bi_rand, {-5, 5}).result);
    call_builtin(bi_rand_seed, {77});
    for (int i = 0; i < 20; i++) again.push_back(call_builtin(bi_rand, {-5, 5}).result);
    EXPECT_EQ(first, again);
    for (int32_t v : first) EXPECT_TRUE(v >= -5 && v <= 5) << v;

    // Swapped bounds behave as the ordered ones.
    call_builtin(bi_rand_seed, {9});
    int32_t a = call_builtin(bi_rand, {10, 1}).result;
    call_builtin(bi_rand_seed, {9});
    EXPECT_EQ(call_builtin(bi_rand, {1, 10}).result, a);

    // The full range gives the raw 31-bit value: never negative.
    for (int i = 0; i < 50; i++) EXPECT_GE(call_builtin(bi_rand, {INT32_MIN, INT32_MAX}).result, 0);
    // A single value is always that value.
    EXPECT_EQ(call_builtin(bi_rand, {INT32_MAX, INT32_MAX}).result, INT32_MAX);
}

} // namespace
