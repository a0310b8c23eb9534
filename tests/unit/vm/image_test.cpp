// Program image loading: memory size, header checks, inflation, flag bits and
// the copies of the command-line arguments.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vm/image.h"
#include "vm/memory.h"

namespace {

// The defaults describe a small valid program, so a test changes just the words it is about: the
// template of 40 public words is at 1700 and the first block at 2000, both beyond 1600. Moving
// either below 1600 is refused in RefusesWhatIsNotAnImage. Word 9, the unpacked length, stays 0
// until make_image fills it in.
struct Header {
    int32_t w[hdr::count] = {0, 1600, 1700, 0, 0, 0, 40, 0, 2000, 0};
};

// An image file: `base` junk bytes, the code byte at base+2, the header at
// base+602 ('j') or base+11984 (0x90), then the zlib stream of `payload`
// (words from mem[9] on).  Header word 9 is the payload's size unless given.
std::vector<uint8_t> make_image(Header h, const std::vector<int32_t> &payload, uint8_t code = 'j',
                                long base = 0, bool keep_len = false) {
    // Any code other than 0x90 gets the 'j' layout. That lets the tests build files with codes
    // such as 'x' that are complete in every other respect, so the refusal can come only from the
    // code byte.
    long at = code == 0x90 ? header_offset_90 : header_offset_j;
    // The file starts with base + at filler bytes and the header is appended right behind them, so
    // its offset follows from the vector's size. Nothing may be pushed before the header loop.
    std::vector<uint8_t> file(size_t(base + at), 0x55);
    file[size_t(base + 2)] = code;
    // The length is in bytes, four per word: a payload up to word 1700 has 1691 words and
    // announces 6764. With keep_len the caller's value stays, which is how a false length gets
    // into a file.
    if (!keep_len) h.w[hdr::unpacked_len] = int32_t(payload.size() * 4);
    for (int32_t v : h.w)
        for (int i = 0; i < 4; i++) file.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    // compressBound gives the worst-case size for the buffer, and compress then sets len to the
    // size it used. Appending the whole buffer instead of its first len bytes would leave zeros
    // after the stream.
    uLongf len = compressBound(uLong(payload.size() * 4));
    std::vector<uint8_t> z(len);
    compress(z.data(), &len, reinterpret_cast<const Bytef *>(payload.data()),
             uLong(payload.size() * 4));
    file.insert(file.end(), z.begin(), z.begin() + long(len));
    return file;
}

// A payload reaching up to word `end` - 1 of mem, with word i holding i * 7.
std::vector<int32_t> payload_to(int32_t end) {
    std::vector<int32_t> p;
    // Starts at 9 because inflated data replaces memory from word 9 on. A value of seven times the
    // index makes a shifted copy visible: word 1999 must hold 13993.
    for (int32_t i = 9; i < end; i++) p.push_back(i * 7);
    return p;
}

// Runs load_image on bytes in memory through a stdio stream. Both message and length may be left
// out; -1 is handed on as the length when the image reaches to the end of the file.
ImageStatus load(const std::vector<uint8_t> &file, std::string *message = nullptr, long base = 0,
                 long length = -1) {
    FILE *f = fmemopen(const_cast<uint8_t *>(file.data()), file.size(), "rb");
    // Reading /dev/null gives end of file at once, which is what an empty image file would do.
    if (!f) f = fopen("/dev/null", "rb"); // fmemopen refuses an empty buffer
    // load_image gets a real string even when the caller wants no message, so the tests do not
    // depend on how it treats a null pointer.
    std::string m;
    ImageStatus s = load_image(f, base, &m, length);
    fclose(f);
    if (message) *message = m;
    return s;
}

// Loading fills global state: the memory and the ignore_errors flag. Both are undone after each
// test so that the order of the tests does not matter.
class Image : public ::testing::Test {
  protected:
    void TearDown() override {
        mem_release();
        // An image with flag 0x200 sets this flag, and it would otherwise carry over into the next
        // test.
        ignore_errors = false;
    }
};

// The size is hdr_imem + (processes + 1) * block length + 2, where the block length is public plus
// private words rounded up to even. Without a process count 128 is assumed, and the result is held
// between 524288 and 2097152. Example: 500000 with 39 + 2 words gives 500000 + 129 * 42 + 2 =
// 505420, which the floor raises to 524288. With 10 processes and 39 words it is 2000 + 11 * 40 +
// 2 = 2442, with no floor applied.
TEST_F(Image, MemorySizeFollowsTheHeader) {
    struct {
        int32_t max_procs, imem, pub, priv;
        int64_t words;
    } cases[] = {
        {0, 2000, 40, 0, 524288},                  // small program: the floor
        {-3, 2000, 40, 0, 524288},                 // negative means not given
        {0, 3000000, 40, 0, 2097152},              // huge program: the cap
        {0, 520000, 40, 0, 520000 + 129 * 40 + 2}, // between floor and cap
        {0, 500000, 39, 2, 524288},                // 41 rounds up to 42: 505420
        {0, 2095000, 39, 2, 2097152},              // 2100420: capped
        {10, 2000, 39, 0, 2000 + 40 * 11 + 2},     // given: no floor
        {10, 2001, 39, 1, 2001 + 40 * 11 + 2},     // uses hdr_imem before it is made odd
        {0x7fffffff, 2000, 1 << 20, 1 << 20, 2000 + (int64_t(1) << 21) * 0x80000000ll + 2},
    };
    for (auto &c : cases) {
        Header h;
        h.w[hdr::max_procs] = c.max_procs;
        h.w[hdr::imem] = c.imem;
        h.w[hdr::public_len] = c.pub;
        h.w[hdr::private_len] = c.priv;
        // The last row multiplies 2^21 words by 2^31 blocks. Neither the added one nor the product
        // fits 32 bits, so the calculation has to be 64 bits wide throughout.
        EXPECT_EQ(image_memory_words(h.w), c.words) << c.max_procs << " " << c.imem;
    }
}

TEST_F(Image, LoadsHeaderDataAndScratchSlots) {
    Header h;
    h.w[hdr::flags] = 1;
    h.w[hdr::private_len] = 3; // 40 + 3 = 43 -> 44
    // The payload ends at word 1999, so word 2000 is the first that must still be zero after
    // loading.
    std::vector<uint8_t> file = make_image(h, payload_to(2000));
    ASSERT_EQ(load(file), image_ok);

    EXPECT_EQ(imem_max, 524288);
    EXPECT_EQ(mem_words, uint32_t(imem_max) + mem_extra_words + arena_words);
    // Stops at 8 because header word 9 does not survive: the payload is inflated over it.
    for (int i = 0; i < 9; i++) EXPECT_EQ(mem[i], h.w[i]) << i;
    EXPECT_EQ(mem[9], 63); // the first inflated word replaces header word 9
    EXPECT_EQ(mem[1999], 1999 * 7);
    EXPECT_EQ(mem[2000], 0);
    EXPECT_EQ(mem[imem_max - 1], 0);
    EXPECT_EQ(iloc, 1700);
    EXPECT_EQ(iloc_pub_len, 40);
    EXPECT_EQ(iloc_len, 44);
    EXPECT_EQ(imem, 2001); // even hdr_imem moves the first block up one word
    for (int k = 0; k < 4; k++) {
        // A scratch slot takes 258 words, first a header word and then the text. nullstring
        // therefore points one word past the header, at imem_max + 1, + 259 and so on.
        EXPECT_EQ(uint32_t(mem[imem_max + 258 * k]), 0xDAD00402u) << k;
        EXPECT_EQ(nullstring[k], imem_max + 258 * k + 1) << k;
        EXPECT_EQ(mem[nullstring[k]], 0);
    }
    EXPECT_EQ(nstring, 0);
    EXPECT_FALSE(ignore_errors);
}

// An even address is raised by one and an odd one is kept: 2000 and 2001 both give 2001, 4096 and
// 4097 both give 4097. With an even block length, stepping from an odd address by whole blocks
// stays on odd addresses. The images are loaded one after the other without mem_release, so
// load_image must also cope with a memory that is already there.
TEST_F(Image, FirstBlockIsAlwaysOdd) {
    for (int32_t hdr_imem : {2000, 2001, 4096, 4097}) {
        Header h;
        h.w[hdr::imem] = hdr_imem;
        ASSERT_EQ(load(make_image(h, payload_to(1700))), image_ok);
        EXPECT_EQ(imem, hdr_imem | 1);
        EXPECT_EQ(iloc_len % 2, 0);
    }
}

TEST_F(Image, SecondHeaderPlaceAndOffsetInsideAFile) {
    Header h;
    std::vector<uint8_t> file = make_image(h, payload_to(1800), 0x90);
    ASSERT_EQ(load(file), image_ok);
    EXPECT_EQ(mem[1799], 1799 * 7);

    // An image inside an executable, with data after it.
    std::vector<uint8_t> exe = make_image(h, payload_to(1800), 'j', 5000);
    // Must be taken before the trailing bytes are added, otherwise the length would cover them
    // too. It counts from the start of the image, not from the start of the file.
    long length = long(exe.size()) - 5000;
    exe.insert(exe.end(), 3000, 0xAA);
    // With base 5000 the code byte is at 5002 and the header at 5602. Offsets that forget the base
    // would land in the 0x55 filler.
    ASSERT_EQ(load(exe, nullptr, 5000, length), image_ok);
    EXPECT_EQ(mem[1799], 1799 * 7);
}

// Bits 0x80 and 0x200 are taken out of word 0, and 0x200 also turns ignore_errors on. What remains
// must be 0 or 1, or the image is refused. Example: 0x281 leaves 1 and loads, 0x282 leaves 2 and
// is refused, and -1 leaves 0xfffffd7f.
TEST_F(Image, FlagBits) {
    struct {
        int32_t flags;
        ImageStatus status;
        int32_t word0;
        bool ignore;
    } cases[] = {
        {0, image_ok, 0, false},
        {1, image_ok, 1, false},
        {0x80 | 1, image_ok, 1, false},
        {0x200, image_ok, 0, true},
        {0x280 | 1, image_ok, 1, true},
        {2, image_not_ryx, 2, false},
        {0x280 | 2, image_not_ryx, 2, true},
        {3, image_not_ryx, 3, false},
        {-1, image_not_ryx, int32_t(0xfffffd7f), true},
    };
    for (auto &c : cases) {
        Header h;
        h.w[hdr::flags] = c.flags;
        std::string message;
        EXPECT_EQ(load(make_image(h, payload_to(1700)), &message), c.status) << c.flags;
        // Checked for refused images as well: the memory exists and word 0 is already masked when
        // image_not_ryx is returned.
        EXPECT_EQ(mem[0], c.word0) << c.flags;
        EXPECT_EQ(ignore_errors, c.ignore) << c.flags;
        if (c.status == image_not_ryx) {
            EXPECT_EQ(message, "Error: Needs a RYX executable to load.");
        }
        // TearDown runs after the whole table, so the flag is cleared here to keep one row's
        // result out of the next.
        ignore_errors = false;
    }
}

TEST_F(Image, RefusesWhatIsNotAnImage) {
    Header good;
    // Builds an otherwise valid image with one header word changed, so that a refusal can be put
    // down to that word.
    auto with = [&](int word, int32_t value) {
        Header h = good;
        h.w[word] = value;
        return make_image(h, payload_to(1700));
    };
    std::vector<uint8_t> truncated = make_image(good, payload_to(1700));
    // The header takes 40 bytes from offset 602 to 641; cutting at 610 leaves its first two words.
    truncated.resize(610);
    std::vector<uint8_t> bad_stream = make_image(good, payload_to(1700));
    // Damages bytes in front of the four-byte checksum that ends a zlib stream, so the compressed
    // data itself is hit. The failure is reported with the same status and text as a lack of
    // memory.
    bad_stream[bad_stream.size() - 20] ^= 0xff;
    bad_stream[bad_stream.size() - 21] ^= 0xff;
    Header short_len = good;
    // The stream inflates to 6764 bytes, far more than the 100 announced here.
    short_len.w[hdr::unpacked_len] = 100; // the stream holds more than announced
    Header too_big = good;
    // One byte more than fits between word 9 and the end of a memory of 524288 words, which is the
    // size this small program gets.
    too_big.w[hdr::unpacked_len] = (524288 - 9) * 4 + 1;
    Header crowded = good; // capped memory with no room for the two blocks
    // The size is capped at 2097152, which leaves 50 words from hdr_imem on, while two blocks of
    // 40 words need 80.
    crowded.w[hdr::imem] = 2097152 - 50;
    crowded.w[hdr::iloc] = 2000;

    const std::string damaged = "Error: The program image has a damaged header.";
    struct {
        const char *name;
        std::vector<uint8_t> file;
        ImageStatus status;
        std::string message;
    } cases[] = {
        {"empty file", {}, image_unknown_code, "Unknown ryx code, aborting"},
        {"two bytes", {'a', 'b'}, image_unknown_code, "Unknown ryx code, aborting"},
        {"code s", {0, 0, 's'}, image_silent_end, ""},
        {"code x", make_image(good, payload_to(1700), 'x'), image_unknown_code,
         "Unknown ryx code, aborting"},
        {"code J", make_image(good, payload_to(1700), 'J'), image_unknown_code,
         "Unknown ryx code, aborting"},
        {"header cut", truncated, image_bad_header, "Error: The program image is truncated."},
        {"public part smaller than the predefined locals", with(hdr::public_len, 38),
         image_bad_header, damaged},
        {"negative private part", with(hdr::private_len, -1), image_bad_header, damaged},
        {"code inside the global area", with(hdr::imem, 1000), image_bad_header, damaged},
        {"template inside the global area", with(hdr::iloc, 1500), image_bad_header, damaged},
        {"template past the memory", with(hdr::iloc, 524288 - 20), image_bad_header, damaged},
        {"entry past the memory", with(hdr::entry, 524288), image_bad_header, damaged},
        {"negative entry", with(hdr::entry, -1), image_bad_header, damaged},
        {"memory beyond what we allocate", with(hdr::max_procs, 0x7fffffff), image_no_memory,
         "Error: Out of memory!"},
        {"no room for the root and main blocks", make_image(crowded, payload_to(1700)),
         image_too_many_process, "Error: Too many process!"},
        {"data larger than the memory", make_image(too_big, payload_to(1700), 'j', 0, true),
         image_too_large, "Error: The program image does not fit in its memory."},
        {"damaged stream", bad_stream, image_no_memory, "Error: Out of memory!"},
        {"stream longer than announced", make_image(short_len, payload_to(1700), 'j', 0, true),
         image_no_memory, "Error: Out of memory!"},
    };
    for (auto &c : cases) {
        std::string message = "unset";
        EXPECT_EQ(load(c.file, &message), c.status) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        // Runs after refused images too, so mem_release has to accept whatever state a failed load
        // leaves behind.
        mem_release();
    }
}

// Loads a small image and copies `args` as if they followed the program name.
void copy(std::vector<std::string> args) {
    Header h;
    ASSERT_EQ(load(make_image(h, payload_to(1700))), image_ok);
    std::vector<char *> argv = {const_cast<char *>("ryx")};
    for (std::string &a : args) argv.push_back(a.data());
    copy_arguments(int(argv.size()), argv.data());
}

// An argument is kept as a word address, so it is multiplied by 4 to index the byte view memb.
// Address 0 marks an argument that was not given, which the result keeps apart from an empty one.
std::string arg(int k) {
    int32_t at = mem[glob::arg_values + k];
    return at ? std::string(reinterpret_cast<char *>(memb) + size_t(at) * 4) : "<none>";
}

TEST_F(Image, ArgumentCopies) {
    copy({});
    EXPECT_EQ(mem[glob::arg_count], 0);
    for (int k = 0; k < 10; k++) EXPECT_EQ(mem[glob::arg_values + k], 0) << k;
    mem_release();

    copy({"game.img", "abc", ""});
    EXPECT_EQ(mem[glob::arg_count], 3);
    // The copies begin right behind the four scratch slots of 258 words, 4 * 258 = 1032.
    int32_t first = imem_max + 1032;
    EXPECT_EQ(mem[glob::arg_values + 0], first);
    // A copy takes (length + 4) / 4 words, which leaves room for the terminating zero. "game.img"
    // needs 9 bytes and so 3 words, "abc" needs 4 bytes and 1 word, and an empty argument still
    // takes 1 word.
    EXPECT_EQ(mem[glob::arg_values + 1], first + 3); // (8 + 4) / 4 words
    EXPECT_EQ(mem[glob::arg_values + 2], first + 4); // "abc" fills exactly one word
    EXPECT_EQ(arg(0), "game.img");
    EXPECT_EQ(arg(1), "abc");
    EXPECT_EQ(arg(2), "");
    for (int k = 3; k < 10; k++) EXPECT_EQ(mem[glob::arg_values + k], 0) << k;
    mem_release();

    std::vector<std::string> twelve;
    for (int k = 0; k < 12; k++) twelve.push_back("arg" + std::to_string(k));
    copy(twelve);
    // Of twelve arguments the first ten are kept, and the count says ten as well, so a program
    // reading it stays within the ten slots.
    EXPECT_EQ(mem[glob::arg_count], 10);
    for (int k = 0; k < 10; k++) EXPECT_EQ(arg(k), "arg" + std::to_string(k)) << k;
}

TEST_F(Image, LongArgumentsAreCutToTheirWords) {
    Header h;
    ASSERT_EQ(load(make_image(h, payload_to(1700))), image_ok);
    int32_t filenames = imem_max + extra_filenames;
    // Marks the first bytes behind the argument area. It has to happen after the load, which sets
    // up the memory, and before the copy, whose overrun it would reveal.
    memset(memb + size_t(filenames) * 4, 0x5a, 64);
    std::vector<std::string> long_args(10, std::string(2000, 'x'));
    std::vector<char *> argv = {const_cast<char *>("ryx")};
    for (std::string &a : long_args) argv.push_back(a.data());
    copy_arguments(11, argv.data());

    EXPECT_EQ(mem[glob::arg_count], 10);
    // The first keeps all but one word for each of the nine after it.
    EXPECT_EQ(arg(0), std::string(249 * 4 - 1, 'x'));
    for (int k = 1; k < 10; k++) EXPECT_EQ(arg(k), "xxx") << k;
    int32_t last = mem[glob::arg_values + 9];
    // The tenth copy starts at 1032 + 249 + 8 = 1289 words past imem_max and occupies the last
    // word before the file names.
    EXPECT_EQ(last, filenames - 1);
    for (int i = 0; i < 64; i++) EXPECT_EQ(memb[size_t(filenames) * 4 + i], 0x5a) << i;
}

} // namespace
