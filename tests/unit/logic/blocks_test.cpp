// Memory blocks: odd starts inside mem's arena, zeroed storage, reuse after
// free, the errors 179, 180, 181 and 100, capar, and a long random churn
// checked against a model (blocks never overlap and keep their contents).
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>

#include "logic/logic_fixture.h"
#include "vm/builtins.h"

using namespace bi_test;

namespace {

// Drives malloc and free, as built-ins and through block_alloc and block_free, and checks where
// blocks land, that they come zeroed and which error each bad request reports. The start that
// malloc returns is the handle for free and the base for the address checks of capar and
// capar_range. The last test keeps its own map of live blocks and compares positions, contents and
// the block count with it at each step.
struct Blocks : LogicMem {};

TEST_F(Blocks, AllocationIsOddZeroedAndAddressable) {
    // Leftovers in the arena (a program may write anywhere in mem) are cleared.
    for (int64_t w = arena_start(); w < arena_start() + 5000; w++) mem[w] = -1;
    Call a = call_builtin(bi_malloc, {1000});
    ASSERT_EQ(a.error, 0);
    int32_t s = a.result;
    EXPECT_EQ(s % 2, 1);
    EXPECT_GE(s, arena_start());
    for (int32_t w = s; w < s + 1000; w++) ASSERT_EQ(mem[w], 0) << w;
    EXPECT_TRUE(mem_range_ok(s, 1000)) << "the interpreter's own check reaches it";

    // capar returns a good address unchanged and 0 for a bad one. The address just past a block, s
    // + 1000, still passes; s + 1001 does not.
    EXPECT_EQ(capar(s), s);
    EXPECT_EQ(capar(s + 1000), s + 1000);
    EXPECT_EQ(capar(s + 1001), 0);
    EXPECT_EQ(capar(s - 1), 0);
    EXPECT_EQ(capar(1), 1);
    EXPECT_EQ(capar(imem_max), imem_max);
    EXPECT_EQ(capar(imem_max + 1), 0);
    EXPECT_EQ(capar(0), 0);
    EXPECT_EQ(capar(-1), 0);
    // A range must fit entirely: s + 999 with length 1 is the last word, while s + 1 with length
    // 1000 runs one word over. Below the blocks, a range may reach imem_max - 1, although capar
    // accepts imem_max as a single address.
    EXPECT_TRUE(capar_range(s, 1000));
    EXPECT_TRUE(capar_range(s + 999, 1));
    EXPECT_FALSE(capar_range(s + 1, 1000));
    EXPECT_TRUE(capar_range(1, imem_max - 1));
    EXPECT_FALSE(capar_range(1, imem_max));
    EXPECT_FALSE(capar_range(s, -1));

    int32_t b = call_builtin(bi_malloc, {7}).result;
    // With s odd, s + 1000 is odd too but must stay free and s + 1001 is even, so b is s + 1002 at
    // the earliest. The end address that capar accepts for one block is thus not the start of the
    // next.
    EXPECT_GT(b, s + 1000) << "one word at least between two blocks";
    EXPECT_EQ(b % 2, 1);
    EXPECT_FALSE(capar_range(s, b + 7 - s)) << "a range over two blocks is refused";
}

TEST_F(Blocks, FreedSpaceIsReused) {
    int32_t a = call_builtin(bi_malloc, {100}).result;
    int32_t b = call_builtin(bi_malloc, {100}).result;
    // A leftover in the freed block, to show that the words are cleared when the gap is used
    // again.
    mem[a + 5] = 77;
    EXPECT_EQ(call_builtin(bi_free, {a}).result, 1);
    EXPECT_EQ(capar(a), 0);
    int32_t c = call_builtin(bi_malloc, {50}).result;
    EXPECT_EQ(c, a) << "first fit takes the freed gap";
    EXPECT_EQ(mem[a + 5], 0);
    // The gap before b had room for 100 words; 50 are taken and a separating word follows, so
    // fewer than 50 remain and the 60 go behind b.
    int32_t d = call_builtin(bi_malloc, {60}).result;
    EXPECT_GT(d, b) << "60 more words do not fit in the rest of the gap";
    EXPECT_EQ(blocks_in_use(), 3);
}

TEST_F(Blocks, BadSizesAndAddresses) {
    // Each size is tried twice: with 181 ignored to see the fallback 0, then with the error
    // reported.
    for (int32_t n : {0, -1, INT32_MIN}) {
        Call r = call_builtin(bi_malloc, {n}, 181);
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(call_builtin(bi_malloc, {n}).error, 181);
    }
    EXPECT_EQ(call_builtin(bi_malloc, {INT32_MAX}).error, 100);
    EXPECT_EQ(call_builtin(bi_malloc, {int32_t(arena_words)}).error, 100);
    // Four words short of the arena still fits, and what is then left is too small for a block of
    // 4.
    int32_t big = call_builtin(bi_malloc, {int32_t(arena_words) - 4}).result;
    EXPECT_NE(big, 0) << "almost the whole arena";
    EXPECT_EQ(call_builtin(bi_malloc, {4}).error, 100);
    EXPECT_EQ(call_builtin(bi_free, {big}).result, 1);

    int32_t a = call_builtin(bi_malloc, {10}).result;
    // free wants the exact start of a block. Even a + 10, the end address that capar accepts for
    // this block, is refused.
    for (int32_t bad : {0, a + 1, a - 1, a + 10, 1, -1, imem_max}) {
        Call r = call_builtin(bi_free, {bad}, 180);
        EXPECT_EQ(r.result, 0) << bad;
        EXPECT_EQ(call_builtin(bi_free, {bad}).error, 180) << bad;
    }
    EXPECT_EQ(call_builtin(bi_free, {a}).result, 1);
    EXPECT_EQ(call_builtin(bi_free, {a}).error, 180) << "already free";
    EXPECT_EQ(blocks_in_use(), 0);
}

TEST_F(Blocks, TableOf256) {
    std::vector<int32_t> starts;
    for (int k = 0; k < max_blocks; k++) {
        Call r = call_builtin(bi_malloc, {1 + k % 5});
        ASSERT_EQ(r.error, 0) << k;
        starts.push_back(r.result);
    }
    EXPECT_EQ(call_builtin(bi_malloc, {1}).error, 179);
    EXPECT_EQ(call_builtin(bi_malloc, {0}).error, 179) << "a full table is checked first";
    EXPECT_EQ(call_builtin(bi_free, {starts[100]}).result, 1);
    // Block 100 was allocated with 1 + 100 % 5 = 1 word, so the hole it leaves fits this request
    // exactly.
    EXPECT_EQ(call_builtin(bi_malloc, {1}).result, starts[100]);
}

TEST_F(Blocks, LargeBlocksAreZeroedAgain) {
    const int32_t n = 1 << 20;
    int32_t a = call_builtin(bi_malloc, {n}).result;
    ASSERT_NE(a, 0);
    for (int32_t w = a; w < a + n; w++) mem[w] = w;
    call_builtin(bi_free, {a});
    // Three words more than before, so the clearing must follow the new size and not that of the
    // freed block.
    int32_t b = call_builtin(bi_malloc, {n + 3}).result;
    ASSERT_EQ(b, a);
    for (int32_t w = b; w < b + n + 3; w++) ASSERT_EQ(mem[w], 0) << w - b;
}

TEST_F(Blocks, RandomChurnKeepsBlocksApart) {
    // A fixed seed makes a failing step repeatable.
    std::mt19937 rng(7);
    std::map<int32_t, std::pair<int32_t, int32_t>> live; // start -> (size, tag)
    for (int step = 0; step < 20000; step++) {
        // An empty model forces an allocation, since the other branch takes a remainder by
        // live.size(); a full table forces a free, since block_alloc would fail.
        bool alloc = live.empty() || (live.size() < max_blocks && rng() % 2);
        if (alloc) {
            int32_t n = rng() % 8 == 0 ? int32_t(rng() % 70000) + 1 : int32_t(rng() % 300) + 1;
            ErrorNumber err{};
            int32_t s = block_alloc(n, &err);
            ASSERT_EQ(err, 0);
            // The neighbours in the map are the nearest live blocks on either side. The strict
            // comparisons demand at least one free word between blocks, not just that they do not
            // overlap.
            auto next = live.lower_bound(s);
            if (next != live.end()) {
                ASSERT_LT(s + n, next->first);
            }
            if (next != live.begin()) {
                auto prev = std::prev(next);
                ASSERT_LT(prev->first + prev->second.first, s);
            }
            int32_t tag = int32_t(rng());
            // The first and last words are marked, where an overlapping neighbour would write
            // first. In a block of one word they are the same word, so the second mark is left
            // out.
            mem[s] = tag;
            if (n > 1) mem[s + n - 1] = tag ^ 0x5555;
            live[s] = {n, tag};
        } else {
            // The marks are checked just before the block is freed, after whatever allocations and
            // frees happened during its life.
            auto it = std::next(live.begin(), long(rng() % live.size()));
            auto [n, tag] = it->second;
            ASSERT_EQ(mem[it->first], tag);
            if (n > 1) {
                ASSERT_EQ(mem[it->first + n - 1], tag ^ 0x5555);
            }
            ASSERT_TRUE(block_free(it->first));
            live.erase(it);
        }
        ASSERT_EQ(blocks_in_use(), int(live.size()));
    }
}

} // namespace
