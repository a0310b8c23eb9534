// store_test.cpp - file slots, map codes, the map lookup, FPG and MAP loading,
// new_map, unload_map and unload_fpg.
#include "graphics/graphics_fixture.h"
#include "logic/blocks.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/ceiling.h"

using namespace graphics_test;

namespace {

// Tests the graphics store through its built-ins: files are built in memory, written to the
// scratch folder and loaded, and the outcome is read from the returned code or error number and
// from the slot table g. FPG files fill slots 0 to 63 under codes below 1000, while single maps
// from new_map and load_map share slot 0 under codes 1000 to 1999. The slot and code numbers
// expected depend on the order of calls within a test, and the fixture resets the store around
// each Store test. The memory ceiling is not reset there, so tests that change it put it back
// themselves.
class Store : public GraphicsTest {};

Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }

// A built-in of two arguments (file, graph) that only runs the map lookup.
void lookup_only() {
    // Arguments are pushed in order, so graph is on top with file below it. Dropping one word and
    // writing into file's place leaves exactly one result, which call_builtin checks.
    int32_t file = pila[sp - 1], graph = pila[sp];
    sp--;
    pila[sp] = map_lookup(file, graph) != nullptr;
}

// ---------------------------------------------------------------- codes

TEST_F(Store, CodesRiseAndAFreedCodeWaitsForTheSearchToComeRound) {
    EXPECT_EQ(new_map(2, 2, 0, 0, 1).result, 1000);
    EXPECT_EQ(new_map(2, 2, 0, 0, 1).result, 1001);
    EXPECT_EQ(new_map(2, 2, 0, 0, 1).result, 1002);
    unload_map(1000);
    // The search goes up from the code given last, 1002, so it reaches 1003 before it could come
    // back to the freed 1000.
    EXPECT_EQ(new_map(2, 2, 0, 0, 1).result, 1003);
}

// The search tests the code given last before moving up, so a map freed straight after it was made
// hands its code on. next_map_code therefore still reads 1000 at the end, not 1001.
TEST_F(Store, LoadUnloadLoadReusesTheFirstCode) {
    EXPECT_EQ(new_map(2, 2, 0, 0, 1).result, 1000);
    unload_map(1000);
    EXPECT_EQ(new_map(2, 2, 0, 0, 1).result, 1000);
    EXPECT_EQ(next_map_code, 1000);
}

TEST_F(Store, FullSlotZeroFailsCleanlyAndTheSearchWraps) {
    // Single maps have a thousand codes, 1000 to 1999, and this takes them all. A valid MAP file
    // then fails with the same error as new_map, since both need a code from this range.
    for (int i = 0; i < 1000; i++) ASSERT_EQ(new_map(1, 1, 0, 0, 3).result, 1000 + i);
    Call full = new_map(1, 1, 0, 0, 3);
    EXPECT_EQ(full.error, 100);
    write("a.map", map_file(1, 1, current_palette(), {5}));
    EXPECT_EQ(load_map("a.map").error, 100);

    unload_map(1500);
    EXPECT_EQ(new_map(1, 1, 0, 0, 3).result, 1500); // from 1999 round to 1000 and up
    unload_map(1200);
    unload_map(1700);
    EXPECT_EQ(new_map(1, 1, 0, 0, 3).result, 1700); // the search goes on from 1500
    // Nothing is free from 1700 up to 1999, so the search wraps again and stops at 1200.
    EXPECT_EQ(new_map(1, 1, 0, 0, 3).result, 1200);
}

// Maps, graphic files and memory blocks count against one ceiling; what is
// unloaded gives its bytes back.
TEST_F(Store, TheMemoryCeilingRefusesWhatWouldPassIt) {
    const uint64_t saved = memory_ceiling;
    // The limit is set relative to what is held already, so the figures below do not depend on
    // earlier tests. Of the 1048576 bytes, two maps of 600 x 600 take 720000 plus headers, leaving
    // under 328576, too little for another 360000.
    memory_ceiling = held_bytes + (uint64_t(1) << 20); // one MiB more than held now
    EXPECT_EQ(new_map(1024, 1024, 0, 0, 1).error, 100) << "a MiB of pixels and its header";
    EXPECT_EQ(new_map(600, 600, 0, 0, 1).result, 1000);
    EXPECT_EQ(new_map(600, 600, 0, 0, 1).result, 1001);
    EXPECT_EQ(new_map(600, 600, 0, 0, 1).error, 100) << "no room beside the first two";
    unload_map(1000);
    // The code is 1002 because the refused maps used up none and the search goes on from 1001, not
    // from the freed 1000.
    EXPECT_EQ(new_map(600, 600, 0, 0, 1).result, 1002) << "an unloaded map gives its bytes back";
    write("big.fpg", fpg_file(current_palette(), {{5, 600, 600, filled(600 * 600, 1)}}));
    EXPECT_EQ(load_fpg("big.fpg").error, 100);
    write("big.map", map_file(600, 600, current_palette(), filled(600 * 600, 2)));
    EXPECT_EQ(load_map("big.map").error, 100);
    EXPECT_EQ(call(bi_malloc, {300 * 1024}).error, 100) << "memory blocks count too";
    // The checks above are EXPECT, which do not leave the test on failure, so this line is still
    // reached and later tests get the old ceiling back.
    memory_ceiling = saved;
}

// Exactly up to the ceiling is held; one byte more is not, and a refusal
// counts nothing.
TEST(Ceiling, HoldsExactlyUpToItAndNotOneByteMore) {
    const uint64_t saved = memory_ceiling, before = held_bytes;
    memory_ceiling = before + 1000;
    EXPECT_TRUE(can_hold(1000));
    EXPECT_FALSE(can_hold(1001));
    EXPECT_FALSE(hold_bytes(1001));
    EXPECT_EQ(held_bytes, before);
    EXPECT_TRUE(hold_bytes(600));
    EXPECT_TRUE(hold_bytes(400)) << "up to the ceiling exactly";
    EXPECT_FALSE(hold_bytes(1));
    // The whole allowance is held at this point. Adding UINT64_MAX to held_bytes would wrap to
    // held_bytes - 1, which is below the ceiling and would wrongly pass a check written as a plain
    // sum.
    EXPECT_FALSE(can_hold(UINT64_MAX)) << "no wrap-around";
    // Gives back the 600 and the 400 together; the refused requests added nothing, so the count
    // returns to its start.
    release_bytes(1000);
    EXPECT_EQ(held_bytes, before);
    memory_ceiling = saved;
}

// Suffixes count in powers of 1024, so 64k is 65536, and a bare number is bytes. Zero, a sign, a
// missing number, letters after the suffix and a size beyond 64 bits are refused.
TEST(Ceiling, SizesOfTheSetting) {
    const struct {
        const char *text;
        uint64_t bytes; // 0: refused
    } cases[] = {
        {"512M", uint64_t(512) << 20},
        {"2G", uint64_t(2) << 30},
        {"64k", 65536},
        {"1048576", 1048576},
        {"", 0},
        {"0", 0},
        {"12MB", 0},
        {"-5M", 0},
        {"M", 0},
        {"99999999999T", 0},
    };
    for (const auto &c : cases) {
        uint64_t bytes = 0;
        // A size of 0 in the table marks a refusal, so the parser must return true exactly for the
        // nonzero rows. What it leaves in bytes after a refusal is not checked.
        EXPECT_EQ(parse_memory_size(c.text, &bytes), c.bytes != 0) << c.text;
        if (c.bytes) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
}

// ---------------------------------------------------------------- lookup

TEST_F(Store, LookupChecksInOrder) {
    // Slot 0 ends up with single map 1000 and FPG map 5, slot 1 with map 5 only, and slot 2 empty.
    // The cases then tell apart a bad slot number (109), a code out of range (110), an empty slot
    // (111) and a valid code without a map (121). Code 1000 is found in slot 0 but out of range in
    // slot 1.
    ASSERT_EQ(new_map(4, 4, 0, 0, 9).result, 1000);
    write("one.fpg", fpg_file(current_palette(), {{5, 2, 2, filled(4, 1)}}));
    ASSERT_EQ(load_fpg("one.fpg").result, 0);
    write("two.fpg", fpg_file(current_palette(), {{5, 2, 2, filled(4, 1)}}));
    ASSERT_EQ(load_fpg("two.fpg").result, 1);

    struct Case {
        int32_t file, graph;
        int error;
    } cases[] = {
        {-1, 5, 109}, {64, 5, 109}, {0, 0, 110}, {0, 2000, 110}, {1, 1000, 110},
        {1, -3, 110}, {2, 5, 111},  {0, 6, 121}, {0, 1001, 121}, {1, 6, 121},
        {0, 5, 0},    {0, 1000, 0}, {1, 5, 0},
    };
    for (const Case &c : cases) {
        Call r = call(lookup_only, {c.file, c.graph});
        EXPECT_EQ(r.error, c.error) << c.file << ", " << c.graph;
    }
}

// ---------------------------------------------------------------- FPG

TEST_F(Store, FpgMapsPointIntoTheFileAndKeepTheirHeaders) {
    Bytes px = {1, 2, 3, 4, 5, 6};
    // Entry 7 takes 64 header bytes, 8 for its two points and 6 pixels, 78 in all, so entry 9 is
    // found only if the walk steps by the stored length.
    write("a.fpg", fpg_file(current_palette(), {{7, 3, 2, px, {{1, 0}, {-2, 5}}}, {9, 1, 1, {8}}}));
    Call r = load_fpg("a.fpg");
    ASSERT_EQ(r.error, 0) << r.output;
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(lines_starting(r.trace, "fpg wanted is [a.fpg]"), 1u) << trace_text(r.trace);
    EXPECT_EQ(lines_starting(r.trace, "num: 0 ptr: "), 1u) << trace_text(r.trace);
    EXPECT_EQ(lines_starting(r.trace, "fpg search ended, "), 1u) << trace_text(r.trace);

    uint8_t *m = map_at(0, 7);
    ASSERT_TRUE(m);
    // The first entry follows the 8-byte signature, the 768-byte palette and 576 bytes of colour
    // ranges. The map is a pointer into the loaded file, not a copy, so it lasts only as long as
    // the file stays loaded.
    EXPECT_EQ(m, g[0].fpg + 1352);
    EXPECT_EQ(map_width(m), 3);
    EXPECT_EQ(map_height(m), 2);
    EXPECT_EQ(pixels_of(m), px);
    int32_t cx, cy;
    // Point 0 serves as the map's centre.
    map_centre(m, &cx, &cy);
    EXPECT_EQ(cx, 1);
    EXPECT_EQ(cy, 0);
    // Points are stored in 16 bits, and the cast brings back the sign of -2.
    EXPECT_EQ(int16_t(map_point_x(m, 1)), -2);
    EXPECT_EQ(pixels_of(map_at(0, 9)), Bytes{8});
}

TEST_F(Store, EntriesWithOutOfRangeCodesEndTheList) {
    for (int32_t first : {0, 1000, -1}) {
        write("e.fpg", fpg_file(current_palette(), {{first, 1, 1, {1}}, {3, 1, 1, {1}}}));
        Call r = load_fpg("e.fpg");
        ASSERT_EQ(r.error, 0) << r.output;
        // Entry 3 is valid but comes after the bad code, so finding no map at all shows that the
        // walk stops there and does not skip ahead.
        for (int c = 0; c < 1000; c++) ASSERT_FALSE(g[r.result].grf[c]) << first;
        call(bi_unload_fpg, {r.result});
    }
}

TEST_F(Store, TheLaterOfTwoEntriesWithOneCodeWins) {
    write("d.fpg", fpg_file(current_palette(), {{4, 1, 1, {10}}, {4, 1, 1, {20}}}));
    ASSERT_EQ(load_fpg("d.fpg").error, 0);
    EXPECT_EQ(pixels_of(map_at(0, 4)), Bytes{20});
}

// Damaged entries end the walk; the maps before them stay.
TEST_F(Store, DamagedEntriesEndTheWalk) {
    // Each bad entry stands between map 2, which must survive, and map 8, which must not be
    // reached. For the overflow case, 0x10000 x 0x10000 is 2 to the 32nd, which becomes 0 in 32
    // bits and would seem to fit in the entry.
    struct Case {
        const char *what;
        Entry bad;
        size_t cut; // bytes removed from the end of the file
    } cases[] = {
        {"length below the header", {6, 1, 1, {1}, {}, 63}, 0},
        {"length past the data", {6, 1, 1, {1}, {}, 1000}, 0},
        {"pixels past the length", {6, 10, 10, filled(100, 1), {}, 80}, 0},
        {"negative width", {6, -1, 1, {1}}, 0},
        {"width x height overflowing", {6, 0x10000, 0x10000, {1}}, 0},
        {"negative point count", {6, 1, 1, {1}, {}, 0}, 0},
        {"file cut inside the entry", {6, 4, 4, filled(16, 1)}, 5},
        {"file cut inside the header", {6, 4, 4, filled(16, 1)}, 50},
    };
    for (const Case &c : cases) {
        Bytes f = fpg_file(current_palette(), {{2, 1, 1, {5}}, c.bad, {8, 1, 1, {1}}});
        // An Entry takes its point count from a vector and cannot hold a negative one, so the
        // field is patched: map 2 fills 65 bytes after the 1352-byte header, and the count sits at
        // offset 60 of the next entry.
        if (std::string(c.what) == "negative point count") put32(f, 1352 + 65 + 60, -1);
        // The uncut size ends with the bad entry, so entry 8 goes as well. Cutting 5 leaves 11 of
        // its 16 pixels; cutting 50 leaves 30 of its 64 header bytes.
        if (c.cut) f.resize(1352 + 65 + 64 + 16 - c.cut);
        write("bad.fpg", f);
        Call r = load_fpg("bad.fpg");
        ASSERT_EQ(r.error, 0) << c.what << r.output;
        EXPECT_TRUE(map_at(r.result, 2)) << c.what;
        EXPECT_FALSE(map_at(r.result, 6)) << c.what;
        EXPECT_FALSE(map_at(r.result, 8)) << c.what;
        call(bi_unload_fpg, {r.result});
    }
}

TEST_F(Store, RefusedFpgLeavesTheSlotFree) {
    Bytes cut = fpg_file(current_palette(), {});
    // One byte short of the 1352 that come before the first entry.
    cut.resize(1351);
    write("cut.fpg", cut);
    Bytes wrong = fpg_file(current_palette(), {{1, 1, 1, {1}}});
    wrong[3] = 0;
    write("wrong.fpg", wrong);
    write("empty.fpg", {});
    for (const char *name : {"cut.fpg", "wrong.fpg", "empty.fpg"}) {
        Call r = load_fpg(name);
        EXPECT_EQ(r.error, 106) << name;
        EXPECT_FALSE(g[0].fpg) << name;
    }
    EXPECT_EQ(load_fpg("absent.fpg").error, 105);
    ignore(105);
    Call ignored = load_fpg("absent.fpg");
    EXPECT_EQ(ignored.error, 0);
    EXPECT_EQ(ignored.result, 0);
    EXPECT_FALSE(g[0].fpg);
}

TEST_F(Store, SixtyFourSlotsThenError104) {
    write("s.fpg", fpg_file(current_palette(), {{1, 1, 1, {1}}}));
    for (int s = 0; s < 64; s++) ASSERT_EQ(load_fpg("s.fpg").result, s);
    EXPECT_EQ(load_fpg("s.fpg").error, 104);
    call(bi_unload_fpg, {17});
    EXPECT_EQ(load_fpg("s.fpg").result, 17);
}

TEST_F(Store, SlotZeroKeepsTheSingleMaps) {
    ASSERT_EQ(new_map(3, 3, 1, 1, 44).result, 1000);
    write("z.fpg", fpg_file(current_palette(), {{1, 1, 1, {1}}}));
    // Single maps in slot 0 do not make it count as taken, so the first FPG file still lands
    // there.
    ASSERT_EQ(load_fpg("z.fpg").result, 0);
    EXPECT_TRUE(map_at(0, 1000));
    EXPECT_EQ(call(bi_unload_fpg, {0}).result, 0);
    EXPECT_FALSE(map_at(0, 1));
    ASSERT_TRUE(map_at(0, 1000));
    EXPECT_EQ(pixels_of(map_at(0, 1000)), filled(9, 44));
}

TEST_F(Store, UnloadFpgOfBadOrEmptySlots) {
    EXPECT_EQ(call(bi_unload_fpg, {64}).error, 109);
    EXPECT_EQ(call(bi_unload_fpg, {-1}).error, 109);
    // Unloading an empty slot reports 109, the same as a slot number out of range, whereas the
    // lookup reports 111 for it.
    EXPECT_EQ(call(bi_unload_fpg, {3}).error, 109);
    write("u.fpg", fpg_file(current_palette(), {{1, 1, 1, {1}}}));
    ASSERT_EQ(load_fpg("u.fpg").result, 0);
    ASSERT_EQ(load_fpg("u.fpg").result, 1);
    EXPECT_EQ(call(bi_unload_fpg, {1}).error, 0);
    EXPECT_FALSE(g[1].grf);
    EXPECT_EQ(call(lookup_only, {1, 1}).error, 111);
}

// ---------------------------------------------------------------- MAP

TEST_F(Store, MapFileBecomesASingleMapBuiltInPlace) {
    Bytes px = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    write("m.map", map_file(5, 2, current_palette(), px, {{4, 1}, {0, 0}}));
    Call r = load_map("m.map");
    ASSERT_EQ(r.error, 0) << r.output;
    EXPECT_EQ(r.result, 1000);
    uint8_t *m = map_at(0, 1000);
    ASSERT_TRUE(m);
    EXPECT_EQ(map_width(m), 5);
    EXPECT_EQ(map_height(m), 2);
    EXPECT_EQ(map_num_points(m), 2);
    EXPECT_EQ(pixels_of(m), px);
    int32_t cx, cy;
    map_centre(m, &cx, &cy);
    EXPECT_EQ(cx, 4);
    EXPECT_EQ(cy, 1);
    EXPECT_EQ(unload_map(1000).result, 1000);
    EXPECT_FALSE(map_at(0, 1000));
}

TEST_F(Store, MapWithoutPointsIsCentred) {
    write("c.map", map_file(7, 5, current_palette(), filled(35, 2)));
    ASSERT_EQ(load_map("c.map").result, 1000);
    int32_t cx, cy;
    // Without points the centre is half the size rounded down: 7 / 2 = 3 and 5 / 2 = 2.
    map_centre(map_at(0, 1000), &cx, &cy);
    EXPECT_EQ(cx, 3);
    EXPECT_EQ(cy, 2);
}

TEST_F(Store, TheFirstMapLoadedGivesItsPalette) {
    Bytes pal = other_palette();
    write("p.map", map_file(2, 1, pal, {1, 2}));
    ASSERT_EQ(load_map("p.map").result, 1000);
    EXPECT_EQ(current_palette(), pal);
    EXPECT_EQ(paleta_cargada, 1);
    // A second file with yet another palette changes nothing.
    write("q.map", map_file(2, 1, Bytes(768, 9), {1, 2}));
    ASSERT_EQ(load_map("q.map").result, 1001);
    EXPECT_EQ(current_palette(), pal);
    EXPECT_EQ(pixels_of(map_at(0, 1001)), (Bytes{1, 2}));
}

TEST_F(Store, TruncatedOrForeignSingleFilesAreRefusedWithoutTrace) {
    Bytes whole = map_file(4, 4, other_palette(), filled(16, 3), {{1, 1}});
    Bytes short_pixels(whole.begin(), whole.end() - 1);
    // The fixed part of a MAP file, up to and including the point count, is 1394 bytes, so this is
    // one short.
    Bytes short_header(whole.begin(), whole.begin() + 1393);
    Bytes points_only = map_file(1, 1, other_palette(), {1});
    // A count of 65535 points asks for 262140 bytes that the file does not have.
    put16(points_only, 1392, 0xffff);
    write("a.map", short_pixels);
    write("b.map", short_header);
    write("c.map", points_only);
    write("d.bin", Bytes(2000, 0x41));
    write("e.bin", {});
    for (const char *name : {"a.map", "b.map", "c.map", "d.bin", "e.bin"}) {
        Call r = load_map(name);
        EXPECT_EQ(r.error, 144) << name;
    }
    // A refused file must leave no mark: its palette is not taken over, and the next map still
    // gets code 1000.
    EXPECT_EQ(paleta_cargada, 0);
    EXPECT_EQ(load_map("absent.map").error, 143);
    EXPECT_EQ(new_map(1, 1, 0, 0, 1).result, 1000);
}

TEST_F(Store, IgnoredLoadErrorsLeaveZero) {
    ignore(143);
    ignore(144);
    write("x.bin", Bytes(10, 1));
    EXPECT_EQ(load_map("absent.map").result, 0);
    EXPECT_EQ(load_map("x.bin").result, 0);
    EXPECT_EQ(next_map_code, 1000);
}

// ---------------------------------------------------------------- new_map and unload_map

TEST_F(Store, NewMapChecks) {
    struct Case {
        int32_t w, h, cx, cy, colour;
        int error;
    } cases[] = {
        {1, 1, 0, 0, 255, 0},       {10, 10, 10, 0, 1, 155},   {10, 10, 0, 0, 256, 154},
        {10, 10, 0, 10, 1, 155},    {10, 10, -1, 0, 1, 155},   {10, 10, 0, 0, -1, 154},
        {0, 10, 0, 0, 1, 153},      {10, 32769, 0, 0, 1, 153}, {-5, 10, 0, 0, 1, 153},
        {32768, 1, 32767, 0, 7, 0}, {10, 0, 20, 20, 999, 153}, {10, 10, 99, 0, 300, 154},
    };
    // Rows with several faults fix the order of the checks: size (153), then colour (154), then
    // centre (155). Width and height run from 1 to 32768, and the centre must lie inside the map,
    // so 32767 passes for width 32768 while 10 fails for width 10.
    for (const Case &c : cases) {
        Call r = new_map(c.w, c.h, c.cx, c.cy, c.colour);
        EXPECT_EQ(r.error, c.error)
            << c.w << "x" << c.h << " (" << c.cx << "," << c.cy << ") colour " << c.colour;
        if (c.error) continue;
        uint8_t *m = map_at(0, r.result);
        ASSERT_TRUE(m);
        EXPECT_EQ(pixels_of(m), filled(size_t(c.w) * c.h, uint8_t(c.colour)));
        EXPECT_EQ(map_num_points(m), 1);
        int32_t cx, cy;
        map_centre(m, &cx, &cy);
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
    }
}

TEST_F(Store, UnloadMapIgnoresStrangeCodes) {
    ASSERT_EQ(new_map(1, 1, 0, 0, 1).result, 1000);
    write("k.fpg", fpg_file(current_palette(), {{5, 1, 1, {1}}}));
    ASSERT_EQ(load_fpg("k.fpg").result, 0);
    // The list covers an FPG code, codes outside 1000 to 1999, free codes inside it, and the
    // lowest 32-bit integer, from which 1000 cannot be subtracted without overflow.
    for (int32_t code : {5, 0, -1, 999, 2000, 1001, 1999, int32_t(0x80000000)}) {
        Call r = unload_map(code);
        EXPECT_EQ(r.error, 0) << code;
        EXPECT_EQ(r.result, code);
    }
    EXPECT_TRUE(map_at(0, 5)); // FPG maps are not single maps
    EXPECT_TRUE(map_at(0, 1000));
}

TEST_F(Store, LoadScreenDrawsTheBackgroundAndLeavesNoCodeBehind) {
    int saved_an = vga_an, saved_al = vga_al;
    uint8_t *saved_copia2 = copia2;
    // A screen of 4 x 3 lets the whole background be compared. The 99s show that it is cleared to
    // 0 before the map is drawn at the top left.
    vga_an = 4, vga_al = 3;
    Bytes background(12, 99);
    copia2 = background.data();
    init_regions();
    write("s.map", map_file(2, 2, current_palette(), {1, 2, 3, 4}));
    Call r = call(bi_load_screen, {str("s.map")});
    EXPECT_EQ(r.error, 0) << r.output;
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(background, (Bytes{1, 2, 0, 0, 3, 4, 0, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(map_at(0, 1000));
    EXPECT_EQ(new_map(1, 1, 0, 0, 1).result, 1000);
    // A failed load whose error is ignored reaches the drawing step with code 0.
    ignore(143);
    EXPECT_EQ(call(bi_load_screen, {str("absent.map")}).error, 110);
    // background is local to this test, so copia2 must stop pointing at it before the test
    // returns.
    copia2 = saved_copia2;
    vga_an = saved_an, vga_al = saved_al;
    init_regions();
}

} // namespace
