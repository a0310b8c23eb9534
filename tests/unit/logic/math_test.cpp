// Angles, distances, trigonometry, roots and powers: the single-precision
// results (worked out independently with the same rounding steps), the
// special angles and the integer edge cases.
#include <gtest/gtest.h>

#include <cmath>

#include "builtin_call.h"
#include "logic/math.h"
#include "vm/scheduler.h"

using namespace bi_test;

namespace {

using Handler = void (*)();

// One call with the result it must give. The tables of these go through check, which also requires
// that no error was raised, so calls meant to fail are tested separately.
struct Case {
    const char *name;
    Handler handler;
    // The list only refers to its values. They last as long as the local array of cases that is
    // initialised with them, so a Case copied out and kept beyond its test would refer to dead
    // values.
    std::initializer_list<int32_t> args;
    int32_t result;
};

// Four process blocks of 40 words; the caller is the second.
struct Processes : BuiltinMem {
    int32_t *me, *other;
    // With blocks of 40 words the ids are 1001, 1041, 1081 and 1121. The caller is 1041 and the
    // other process 1081, which leaves one block on each side of the pair.
    Processes() {
        iloc_len = 40;
        id_init = 1001;
        id_start = id_init + iloc_len;
        id_end = id_init + 3 * iloc_len;
        // id_end is the last block itself, not one past it, so the loop includes it. Word 0 of
        // each block holds the block's own id.
        for (int32_t p = id_init; p <= id_end; p += iloc_len) mem[p] = p;
        id = id_start;
        me = mem + id;
        other = mem + id_start + iloc_len;
    }
    void place(int32_t *p, int32_t x, int32_t y) {
        p[loc::x] = x;
        p[loc::y] = y;
    }
};

// Both checks are EXPECT, so a failing row is reported by name and the remaining rows still run.
void check(const Case &c) {
    Call r = call_builtin(c.handler, c.args);
    EXPECT_EQ(r.error, 0) << c.name;
    EXPECT_EQ(r.result, c.result) << c.name;
}

// Angles are in thousandths of a degree and ratios in thousandths. Results are cut off, not
// rounded: acos of 0.707 is about 45.0087 degrees and gives 45008. The single-precision cosine of
// 60000 falls just under 0.5 and gives 499. At a quarter turn tan takes its sign from the reduced
// angle, so 270000 counts as -90000 and gives INT32_MIN, while 450000 counts as 90000 and gives
// INT32_MAX.
TEST(Math, Trigonometry) {
    BuiltinMem m;
    const Case cases[] = {
        {"sin 30000", bi_sin, {30000}, 500},
        {"sin 60000", bi_sin, {60000}, 866},
        {"sin -30000", bi_sin, {-30000}, -500},
        {"sin 123456", bi_sin, {123456}, 834},
        {"sin 90000", bi_sin, {90000}, 1000},
        {"cos 60000", bi_cos, {60000}, 499},
        {"cos 180000", bi_cos, {180000}, -1000},
        {"cos 123456", bi_cos, {123456}, -551},
        {"tan 45000", bi_tan, {45000}, 1000},
        {"tan 135000", bi_tan, {135000}, -1000},
        {"tan 1000", bi_tan, {1000}, 17},
        {"tan 89999", bi_tan, {89999}, 57208064},
        {"tan 90001", bi_tan, {90001}, -57312280},
        {"tan -89999", bi_tan, {-89999}, -57208064},
        {"tan 90000", bi_tan, {90000}, INT32_MAX},
        {"tan -90000", bi_tan, {-90000}, INT32_MIN},
        {"tan 270000", bi_tan, {270000}, INT32_MIN},
        {"tan -270000", bi_tan, {-270000}, INT32_MAX},
        {"tan 450000", bi_tan, {450000}, INT32_MAX},
        {"tan 180000", bi_tan, {180000}, 0},
        {"tan -180000", bi_tan, {-180000}, 0},
        {"asin 1000", bi_asin, {1000}, 90000},
        {"asin -1000", bi_asin, {-1000}, -90000},
        {"asin 500", bi_asin, {500}, 30000},
        {"asin 707", bi_asin, {707}, 44991},
        {"asin -1", bi_asin, {-1}, -57},
        {"acos -1000", bi_acos, {-1000}, 180000},
        {"acos 0", bi_acos, {0}, 90000},
        {"acos 707", bi_acos, {707}, 45008},
        {"atan 1000", bi_atan, {1000}, 45000},
        {"atan -1000", bi_atan, {-1000}, -45000},
        {"atan 1000000", bi_atan, {1000000}, 89942},
        {"atan INT32_MAX", bi_atan, {INT32_MAX}, 89999},
        {"atan2 1 1", bi_atan2, {1, 1}, 45000},
        {"atan2 0 -5", bi_atan2, {0, -5}, 180000},
        {"atan2 -3 0", bi_atan2, {-3, 0}, -90000},
        {"atan2 0 0", bi_atan2, {0, 0}, 0},
        {"atan2 -1 -1", bi_atan2, {-1, -1}, -135000},
    };
    for (const Case &c : cases) check(c);
    // INT32_MIN reduces to -83648 (a multiple of 360000 away).
    EXPECT_EQ(call_builtin(bi_tan, {INT32_MIN}).result, call_builtin(bi_tan, {-83648}).result);
}

TEST(Math, AsinAcosOutOfRange) {
    BuiltinMem m;
    for (Handler h : {bi_asin, bi_acos})
        for (int32_t v : {1001, -1001, INT32_MIN, INT32_MAX}) {
            EXPECT_EQ(call_builtin(h, {v}).error, 171) << v;
            // With 171 passed as the last argument the same call must come back without an error,
            // and its result must then be 0.
            Call c = call_builtin(h, {v}, 171);
            EXPECT_EQ(c.error, 0);
            EXPECT_EQ(c.result, 0) << v;
        }
}

// The arguments are an angle and a length. y grows downward, so disty at 90000 is -100. Fractions
// are dropped toward zero: -86.6 becomes -86 and 3.5 becomes 3. The results for 2000000000 are
// multiples of 128, the spacing of single-precision values between 2^30 and 2^31, so computing in
// double precision would change them.
TEST(Math, Components) {
    BuiltinMem m;
    const Case cases[] = {
        {"distx 0 100", bi_get_distx, {0, 100}, 100},
        {"disty 0 100", bi_get_disty, {0, 100}, 0},
        {"distx 90000 100", bi_get_distx, {90000, 100}, 0},
        {"disty 90000 100", bi_get_disty, {90000, 100}, -100},
        {"distx 60000 100", bi_get_distx, {60000, 100}, 49},
        {"disty 60000 100", bi_get_disty, {60000, 100}, -86},
        {"distx 45000 1000", bi_get_distx, {45000, 1000}, 707},
        {"distx 30000 -7", bi_get_distx, {30000, -7}, -6},
        {"disty 30000 -7", bi_get_disty, {30000, -7}, 3},
        {"distx 123456 2e9", bi_get_distx, {123456, 2000000000}, -1102592768},
        {"disty 123456 2e9", bi_get_disty, {123456, 2000000000}, -1668618880},
    };
    for (const Case &c : cases) check(c);
}

TEST(Math, AnglesAndDistancesBetweenProcesses) {
    Processes m;
    struct {
        int32_t x, y, angle, dist;
    } cases[] = {
        {50, 60, 0, 0},                // same place
        {50, -40, 90000, 100},         // straight above
        {50, 160, -90000, 100},        // straight below
        {-50, 60, 180000, 100},        // to the left
        {100050, 60, 0, 100000},       // 100000 along x
        {30050, 40060, -53130, 50000}, // a 3-4-5 triangle, below right
        {-123406, 654381, -100684, 665849},
    };
    m.place(m.me, 50, 60);
    for (auto &c : cases) {
        m.place(m.other, c.x, c.y);
        int32_t p = int32_t(m.other - mem);
        // Only the target is passed; the caller's position comes from the block that id selects,
        // which is why m.me is placed before the loop.
        EXPECT_EQ(call_builtin(bi_get_angle, {p}).result, c.angle) << c.x << "," << c.y;
        // The last row pins the single-precision steps: the exact distance is about 665865.9, yet
        // 665849 is expected, so an exact square root would fail here.
        EXPECT_EQ(call_builtin(bi_get_dist, {p}).result, c.dist) << c.x << "," << c.y;
        // The point versions agree.
        EXPECT_EQ(call_builtin(bi_fget_angle, {50, 60, c.x, c.y}).result, c.angle);
        EXPECT_EQ(call_builtin(bi_fget_dist, {50, 60, c.x, c.y}).result, c.dist);
    }
    // Something that names no process block is never read.
    for (int32_t p : {0, 2, id_start + 1, id_end + iloc_len, -1, INT32_MAX}) {
        // 1042 lies inside the caller's block but is not its start, and 1161 is one block past the
        // last.
        EXPECT_EQ(call_builtin(bi_get_angle, {p}).result, 0) << p;
        EXPECT_EQ(call_builtin(bi_get_dist, {p}).result, 0) << p;
    }
    // Differences that wrap around 32 bits give the largest distance, never a
    // negative one.
    EXPECT_EQ(call_builtin(bi_fget_dist, {INT32_MIN, 0, 0, INT32_MIN}).result, INT32_MAX);
    // 0 - INT32_MIN wraps back to INT32_MIN, whose magnitude 2^31 is one more than an int32_t can
    // hold.
    EXPECT_EQ(call_builtin(bi_fget_dist, {0, 0, INT32_MIN, 0}).result, INT32_MAX);
}

// The moves build on each other. From (10, 20), 100 along the process's own angle of 90000 leads
// to (10, -80). bi_x_advance takes its angle as an argument instead, and 60000 adds (49, -86),
// giving (59, -166).
TEST(Math, Advance) {
    Processes m;
    m.place(m.me, 10, 20);
    m.me[loc::angle] = 90000;
    EXPECT_EQ(call_builtin(bi_advance, {100}).result, 0);
    EXPECT_EQ(m.me[loc::x], 10);
    EXPECT_EQ(m.me[loc::y], -80);
    EXPECT_EQ(call_builtin(bi_x_advance, {60000, 100}).result, 0);
    EXPECT_EQ(m.me[loc::x], 59);
    EXPECT_EQ(m.me[loc::y], -166);
    // Mode-7 coordinates: nothing moves.
    m.me[loc::coord_type] = 3;
    EXPECT_EQ(call_builtin(bi_advance, {100}).result, 0);
    EXPECT_EQ(call_builtin(bi_x_advance, {0, 100}).result, 0);
    EXPECT_EQ(m.me[loc::x], 59);
    EXPECT_EQ(m.me[loc::y], -166);
    // Positions wrap around instead of overflowing.
    m.me[loc::coord_type] = 0;
    m.place(m.me, INT32_MAX, 0);
    call_builtin(bi_x_advance, {0, 2});
    EXPECT_EQ(m.me[loc::x], INT32_MIN + 1);
}

TEST(Math, Integers) {
    BuiltinMem m;
    // pow keeps the low 32 bits, so 2 to the 31 is INT32_MIN and 2 to the 32 is 0. near_angle
    // takes an angle, a target and a step whose sign is ignored. It turns the shorter way, stops
    // at the target, and may leave the range 0 to 360000: 350000 toward 10000 by 5000 gives 355000
    // - 360000 = -5000. Exactly half a turn away, it goes down: 180000 becomes 179999.
    const Case cases[] = {
        {"abs -5", bi_abs, {-5}, 5},
        {"abs 5", bi_abs, {5}, 5},
        {"abs min", bi_abs, {INT32_MIN}, INT32_MIN},
        {"sqrt 16", bi_sqrt, {16}, 4},
        {"sqrt 15", bi_sqrt, {15}, 3},
        {"sqrt -16", bi_sqrt, {-16}, 4},
        {"sqrt max", bi_sqrt, {INT32_MAX}, 46340},
        {"sqrt min", bi_sqrt, {INT32_MIN}, 46340},
        {"pow 2 31", bi_pow, {2, 31}, INT32_MIN},
        {"pow 2 32", bi_pow, {2, 32}, 0},
        {"pow 2 -1", bi_pow, {2, -1}, 0},
        {"pow 0 0", bi_pow, {0, 0}, 1},
        {"pow 5 1", bi_pow, {5, 1}, 5},
        {"pow 3 5", bi_pow, {3, 5}, 243},
        {"pow -3 3", bi_pow, {-3, 3}, -27},
        {"pow 3 40", bi_pow, {3, 40}, 689956897},
        {"pow 7 13", bi_pow, {7, 13}, int32_t(2399729895u)},
        {"pow -1 max", bi_pow, {-1, INT32_MAX}, -1},
        {"pow 0 min", bi_pow, {0, INT32_MIN}, 0},
        {"near 350000 10000 5000", bi_near_angle, {350000, 10000, 5000}, -5000},
        {"near 0 3000 5000", bi_near_angle, {0, 3000, 5000}, 3000},
        {"near 0 3000 -1000", bi_near_angle, {0, 3000, -1000}, 1000},
        {"near 10000 350000 5000", bi_near_angle, {10000, 350000, 5000}, 365000},
        {"near 5000 0 1000", bi_near_angle, {5000, 0, 1000}, 4000},
        {"near 5000 5000 1000", bi_near_angle, {5000, 5000, 1000}, 5000},
        {"near -1000000 0 10", bi_near_angle, {-1000000, 0, 10}, 79990},
        {"near 180000 0 1", bi_near_angle, {180000, 0, 1}, 179999},
        {"near min max min", bi_near_angle, {INT32_MIN, INT32_MAX, INT32_MIN}, INT32_MAX},
        {"near max min 0", bi_near_angle, {INT32_MAX, INT32_MIN, 0}, INT32_MIN + 167295},
    };
    for (const Case &c : cases) check(c);
}

// A full turn is 4096 steps and 1.0 is stored as 2^24, so entry 1 is about 2 * pi / 4096 *
// 16777216, or 25736. Index 4096 is read too, so both tables need 4097 entries.
TEST(Math, SineCosineTables) {
    init_sin_cos();
    // Entries worked out from the table's own single-precision step.
    EXPECT_EQ(seno[1], 25736);
    EXPECT_EQ(seno[100], 2563571);
    EXPECT_EQ(seno[512], 11863502);
    EXPECT_EQ(seno[1023], 16777197);
    EXPECT_EQ(seno[1024], 16777216);
    EXPECT_EQ(seno[3072], -16777216);
    EXPECT_EQ(coseno[0], 16777216);
    EXPECT_EQ(coseno[2048], -16777216);
    EXPECT_EQ(coseno[4096], 16777216);
    // The zero crossings must be exact, since the tolerance below would accept values up to about
    // 671.
    for (int i : {0, 1024, 2048, 3072})
        EXPECT_EQ((i == 1024 || i == 3072) ? coseno[i] : seno[i], 0);
    // 1131/360 makes a quarter turn about 3.7e-5 radians too long. Sine and cosine change no
    // faster than their angle, so a tolerance of 4e-5 covers the drift.
    for (int i = 0; i <= 4096; i++) {
        double a = i * 2 * M_PI / 4096;
        // The step uses 1131/360 for pi, so the tables drift a little from
        // the true functions toward the quarter turns.
        ASSERT_NEAR(seno[i], std::sin(a) * 16777216, 16777216 * 4e-5) << i;
        ASSERT_NEAR(coseno[i], std::cos(a) * 16777216, 16777216 * 4e-5) << i;
    }
    // These mirrored entries must match exactly, not just closely. For i = 1, seno[2047],
    // coseno[1023] and coseno[3073] are all 25736, and seno[4095] is -25736.
    for (int i = 0; i < 1024; i++) {
        ASSERT_EQ(seno[2048 - i], seno[i]);
        ASSERT_EQ(seno[4096 - i], -seno[i]);
        ASSERT_EQ(coseno[1024 - i], seno[i]);
        ASSERT_EQ(coseno[3072 + i], seno[i]);
    }
}

} // namespace
