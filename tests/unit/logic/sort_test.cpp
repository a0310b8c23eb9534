// sort: the three key types in both orders, whole records moving together,
// the shuffle and its draw from the generator, and tables that claim more
// than mem or a block holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "logic/logic_fixture.h"
#include "logic/random.h"
#include "logic/sort.h"

using namespace bi_test;

namespace {

struct Sort : LogicMem {
    static constexpr int32_t table = 20000;
    // Writes records of `size` words: word 0 the record's number, word `key` its key.
    static void fill(int32_t size, int32_t key, const std::vector<int32_t> &keys) {
        for (size_t r = 0; r < keys.size(); r++) {
            for (int32_t w = 0; w < size; w++)
                mem[table + int64_t(r) * size + w] = int32_t(r * 100 + w);
            mem[table + int64_t(r) * size + key] = keys[r];
        }
    }
    static std::vector<int32_t> column(int32_t size, int32_t word, int32_t count) {
        std::vector<int32_t> v;
        for (int32_t r = 0; r < count; r++) v.push_back(mem[table + r * size + word]);
        return v;
    }
    static Call sort(int32_t size, int32_t count, int32_t key, int32_t type, int32_t order) {
        return call_builtin(bi_sort, {table, size, count, key, type, order});
    }
};

TEST_F(Sort, IntegerKeysBothOrders) {
    fill(3, 2, {3, 1, 2});
    EXPECT_EQ(sort(3, 3, 2, 0, 1).result, table);
    EXPECT_EQ(column(3, 2, 3), (std::vector<int32_t>{3, 2, 1}));
    EXPECT_EQ(column(3, 0, 3), (std::vector<int32_t>{0, 200, 100})) << "records move whole";
    EXPECT_EQ(column(3, 1, 3), (std::vector<int32_t>{1, 201, 101}));
    sort(3, 3, 2, 0, 0);
    EXPECT_EQ(column(3, 2, 3), (std::vector<int32_t>{1, 2, 3}));
    // Negative keys by difference: -5 - 4 is negative, so -5 first.
    fill(1, 0, {4, -5, 0, -1});
    sort(1, 4, 0, 0, 0);
    EXPECT_EQ(column(1, 0, 4), (std::vector<int32_t>{-5, -1, 0, 4}));
}

TEST_F(Sort, WrapAroundKeysStayInsideTheTable) {
    // Differences of far-apart keys wrap, so the comparison is no order at all;
    // the records must still come out as a permutation, and nothing around
    // the table may change.
    std::mt19937 rng(3);
    const int32_t extremes[] = {INT32_MIN, INT32_MAX, 0, -1, 1, 1 << 30, -(1 << 30)};
    for (int round = 0; round < 40; round++) {
        int32_t count = int32_t(rng() % 300) + 2, size = int32_t(rng() % 3) + 2;
        std::vector<int32_t> keys(static_cast<size_t>(count));
        for (auto &k : keys) k = rng() % 2 ? extremes[rng() % 7] : int32_t(rng());
        fill(size, 0, keys); // word 1 holds r * 100 + 1
        mem[table - 1] = 0x1111;
        mem[table + count * size] = 0x2222;
        sort(size, count, 0, 0, round % 2);
        ASSERT_EQ(mem[table - 1], 0x1111);
        ASSERT_EQ(mem[table + count * size], 0x2222);
        std::vector<bool> seen(keys.size());
        for (int32_t r = 0; r < count; r++) {
            int32_t from = (mem[table + r * size + 1] - 1) / 100;
            ASSERT_TRUE(from >= 0 && from < count && !seen[size_t(from)]) << "round " << round;
            seen[size_t(from)] = true;
            ASSERT_EQ(mem[table + r * size], keys[size_t(from)]) << "the key moved with its record";
        }
    }
}

TEST_F(Sort, InlineAndIndirectStringKeys) {
    // Type 1: records of 4 words, the string inline from word 1 (12 bytes).
    const char *names[] = {"pear", "apple", "fig", "applesauce!!", "\xe9t\xe9"};
    for (int r = 0; r < 5; r++) {
        mem[table + r * 4] = r;
        memset(memb + size_t(table + r * 4 + 1) * 4, 0, 12);
        memcpy(memb + size_t(table + r * 4 + 1) * 4, names[r], strlen(names[r]));
    }
    sort(4, 5, 1, 1, 0);
    EXPECT_EQ(column(4, 0, 5), (std::vector<int32_t>{1, 3, 2, 0, 4}));
    EXPECT_EQ(text_at(table + 4 + 1).substr(0, 12), "applesauce!!");
    sort(4, 5, 1, 1, 1);
    EXPECT_EQ(column(4, 0, 5), (std::vector<int32_t>{4, 0, 2, 3, 1}));

    // Type 2: the key word holds the address of a string, or a character;
    // a value that is neither sorts as the empty string.
    int32_t s1 = put_text(1000, "beta"), s2 = put_text(1010, "alpha"), s3 = put_text(1020, "b");
    fill(2, 1, {s1, s2, 'c', s3, -5});
    sort(2, 5, 1, 2, 0);
    EXPECT_EQ(column(2, 1, 5), (std::vector<int32_t>{-5, s2, s3, s1, 'c'}));
    sort(2, 5, 1, 2, 1);
    EXPECT_EQ(column(2, 1, 5), (std::vector<int32_t>{'c', s1, s3, s2, -5}));

    // Keys that share their first 8 bytes, or are those 8 bytes.
    int32_t l1 = put_text(1100, "abcdefghij"), l2 = put_text(1110, "abcdefghi"),
            l3 = put_text(1120, "abcdefgh"), l4 = put_text(1130, "abcdefghia"),
            l5 = put_text(1140, "abcdefgh\xff");
    fill(1, 0, {l1, l2, l3, l4, l5});
    sort(1, 5, 0, 2, 0);
    EXPECT_EQ(column(1, 0, 5), (std::vector<int32_t>{l3, l2, l4, l1, l5}));
}

TEST_F(Sort, ShuffleDrawsFromTheGenerator) {
    std::vector<int32_t> keys;
    for (int32_t k = 0; k < 200; k++) keys.push_back(k * 7919);
    fill(2, 1, keys);
    init_rnd(42);
    sort(2, 200, 1, 0, 2);
    int32_t after = rnd_range(1, 1000000);
    init_rnd(42);
    uint8_t x[256];
    for (auto &b : x) b = rnd();
    EXPECT_EQ(rnd_range(1, 1000000), after) << "the shuffle used 256 bytes of the sequence";
    EXPECT_EQ(0, memcmp(x, xlat_rnd, 256));

    // Records in rising order of their hash; a permutation of the table.
    auto hash = [&](int32_t k) {
        uint32_t u = uint32_t(k);
        return x[u & 255] ^ (x[(u >> 8) & 255] >> 1) ^ (x[(u >> 16) & 255] >> 2) ^
               (x[u >> 24] >> 3);
    };
    std::vector<int32_t> out = column(2, 1, 200);
    for (size_t r = 1; r < out.size(); r++) ASSERT_LE(hash(out[r - 1]), hash(out[r]));
    EXPECT_NE(out, keys);
    std::sort(out.begin(), out.end());
    EXPECT_EQ(out, keys);
    // Every order but 0 and 1 shuffles, negative ones too.
    init_rnd(42);
    fill(2, 1, keys);
    sort(2, 200, 1, 0, -1);
    EXPECT_EQ(0, memcmp(x, xlat_rnd, 256));
}

TEST_F(Sort, TablesThatClaimTooMuch) {
    fill(2, 0, {5, 4, 3});
    struct Bad {
        int32_t t, size, count, key;
    } bad[] = {
        {table, 0, 3, 0},
        {table, -2, 3, 0},
        {table, 2, -1, 0},
        {table, 2, 3, 2},
        {table, 2, 3, -1},
        {0, 2, 3, 0},
        {-6, 2, 3, 0},
        {imem_max - 5, 2, 3, 0},
        {table, INT32_MAX, 2, 0},
        {table, 2, INT32_MAX, 0},
        {table, 65536, 65536, 0},
        {int32_t(mem_words) - 2, 1, 1, 0},
    };
    for (const Bad &b : bad)
        for (int32_t type : {0, 1, 2}) {
            Call r = call_builtin(bi_sort, {b.t, b.size, b.count, b.key, type, 0});
            EXPECT_EQ(r.error, 122) << b.t << " " << b.size << " " << b.count << " " << b.key;
        }
    EXPECT_EQ(column(2, 0, 3), (std::vector<int32_t>{5, 4, 3}));
    // The last word of the program's memory is the end of a table.
    EXPECT_EQ(call_builtin(bi_sort, {imem_max - 6, 2, 3, 0, 0, 0}).error, 0);
    // Other key types do nothing, whatever the rest says.
    EXPECT_EQ(call_builtin(bi_sort, {-6, 0, -1, 9, 3, 0}).error, 0);
    EXPECT_EQ(call_builtin(bi_sort, {table, 2, 3, 0, -1, 2}).error, 0);
    EXPECT_EQ(column(2, 0, 3), (std::vector<int32_t>{5, 4, 3}));
    // No records, or one: nothing moves.
    EXPECT_EQ(sort(2, 0, 0, 0, 0).error, 0);
    EXPECT_EQ(sort(2, 1, 0, 0, 0).error, 0);

    // A table in a block: exactly the block, and one record more.
    ErrorNumber err{};
    int32_t b = block_alloc(6, &err);
    for (int32_t w = 0; w < 6; w++) mem[b + w] = 6 - w;
    EXPECT_EQ(call_builtin(bi_sort, {b, 2, 3, 1, 0, 0}).error, 0);
    EXPECT_EQ(mem[b + 1], 1);
    EXPECT_EQ(call_builtin(bi_sort, {b, 2, 4, 1, 0, 0}).error, 122);
    EXPECT_EQ(call_builtin(bi_sort, {b + 1, 2, 3, 1, 0, 0}).error, 122);
}

} // namespace
