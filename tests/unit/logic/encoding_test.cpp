// encode and the file built-ins on real files: round trips, files left alone,
// patterns, and every failing step leaving the original file as it was
// (missing file, read-only folder, temporary name taken, short write, damaged
// compressed file).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "logic/encoding.h"
#include "logic/logic_fixture.h"
#include "scratch.h"
#include "vm/ceiling.h"
#include "vm/messages.h"

using namespace bi_test;
namespace fs = std::filesystem;

namespace {

// Writes files in a scratch folder, runs the built-ins on their names, and compares error, result,
// file bytes and folder listing afterwards. Names and keys reach a built-in as word indexes: str
// copies the text into mem and moves next_text on, so that earlier strings stay valid. Tests that
// lower a limit or change the user do so through in_child, whose fork copies mem and the strings
// already in it. Random content has fixed seeds, so each run sees the same bytes.
std::string random_bytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, 0);
    for (auto &c : s) c = char(rng());
    return s;
}

struct Encoding : LogicMem {
    ScratchFolder scratch{"ryx-encoding"};
    // Lies above the 50 words from 30000 that the in-memory test encodes, so its key is not
    // scrambled along with them.
    int32_t next_text = 40000;

    // The body runs before scratch is destroyed, and a folder gets its permissions before the
    // iterator steps into it.
    ~Encoding() override {
        // A test may leave read-only folders behind: open them for the removal.
        for (auto &p : fs::recursive_directory_iterator(scratch.path))
            fs::permissions(p.path(), fs::perms::owner_all, fs::perm_options::add);
    }
    // Replaces an existing file. The stream is a temporary, closed at the end of its statement, so
    // the bytes are in the file before a built-in opens it.
    static void put(const std::string &path, const std::string &bytes) {
        fs::path p(path);
        if (p.has_parent_path()) fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A missing file reads as an empty string, just like an empty one; listing is what tells them
    // apart.
    static std::string get(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A string in mem holding text.
    int32_t str(const std::string &text) {
        int32_t a = put_text(next_text, text);
        // Leaves at least one spare word: 7 characters and the terminator fill two words, and the
        // step is 7 / 4 + 2 = 3.
        next_text += int32_t(text.size()) / 4 + 2;
        return a;
    }
    Call encode_file(const std::string &name, const std::string &key) {
        return call_builtin(bi_encode_file, {str(name), str(key)});
    }
    Call decode_file(const std::string &name, const std::string &key) {
        return call_builtin(bi_decode_file, {str(name), str(key)});
    }
    Call compress(const std::string &name) { return call_builtin(bi_compress_file, {str(name)}); }
    Call uncompress(const std::string &name) {
        return call_builtin(bi_uncompress_file, {str(name)});
    }
    // Runs fn in a child process and returns what it exits with (the error
    // number of the call it makes), so that limits and identities it takes
    // stay there.
    template <class Fn> static int in_child(Fn fn) {
        fflush(stdout);
        pid_t pid = fork();
        // _exit runs no destructors, so the child does not remove the scratch folder the parent
        // still uses. The parent gets the low 8 bits of the value, enough for 105.
        if (pid == 0) _exit(fn());
        int status = 0;
        waitpid(pid, &status, 0);
        // Death by a signal comes back negative, so it cannot pass for an error number.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    static std::vector<std::string> listing(const std::string &folder = ".") {
        std::vector<std::string> names;
        for (auto &p : fs::directory_iterator(folder)) names.push_back(p.path().filename());
        // directory_iterator gives no fixed order. Sorting is by byte, so capitals come before
        // small letters: B.DAT before a.dat.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Encoding, EncodeInMemoryIsItsOwnInverse) {
    const int32_t at = 30000, n = 50;
    for (int32_t w = 0; w < n; w++) mem[at + w] = w * 0x01020304;
    std::vector<int32_t> plain(mem + at, mem + at + n);
    int32_t key = str("secret");
    EXPECT_EQ(call_builtin(bi_encode, {at, n, key}).result, 1);
    // The stream is init_rnd_coder's, seeded with n plus the memory offset.
    init_rnd_coder(int32_t(n + cipher_offset_memory), "secret");
    // rndb gives one stream byte per call, so the 200 bytes must be walked in rising order right
    // after the seeding.
    for (int32_t b = 0; b < n * 4; b++)
        ASSERT_EQ(memb[size_t(at) * 4 + size_t(b)],
                  uint8_t(reinterpret_cast<uint8_t *>(plain.data())[b] ^ rndb()));
    EXPECT_EQ(mem[at + n], 0) << "nothing after the n words";
    // The same n and key give the same stream, and a second XOR cancels the first: (p ^ s) ^ s =
    // p.
    call_builtin(bi_encode, {at, n, key});
    EXPECT_EQ(std::vector<int32_t>(mem + at, mem + at + n), plain);
    call_builtin(bi_encode, {at, n, str("Secret")});
    EXPECT_NE(std::vector<int32_t>(mem + at, mem + at + n), plain);
}

TEST_F(Encoding, EncodeRangesAndKeys) {
    int32_t key = str("k");
    ErrorNumber err{};
    int32_t b = block_alloc(10, &err);
    // The whole range must lie in the program's memory or in one block. Word 0 is refused, and 4
    // words from imem_max - 3 run one too far, while an empty range right behind the block passes.
    // INT32_MAX - 1 plus 2 does not fit in 32 bits, so a wrapped end must not be accepted.
    struct Range {
        int32_t i, n, result;
    } ranges[] = {{1, 0, 1},     {1, imem_max - 1, 1}, {b, 10, 1},           {b + 10, 0, 1},
                  {0, 4, 0},     {-3, 4, 0},           {imem_max - 3, 4, 0}, {b, 11, 0},
                  {b - 1, 2, 0}, {30000, -1, 0},       {imem_max + 5, 1, 0}, {INT32_MAX - 1, 2, 0}};
    for (const Range &r : ranges) {
        // With 182 as the last argument the call gives its result in spite of that error; the call
        // below, without it, gives the error number.
        Call c = call_builtin(bi_encode, {r.i, r.n, key}, 182);
        EXPECT_EQ(c.result, r.result) << r.i << "," << r.n;
        if (!r.result) {
            EXPECT_EQ(call_builtin(bi_encode, {r.i, r.n, key}).error, 182);
        }
    }
    EXPECT_EQ(call_builtin(bi_encode, {30000, 4, -1}).error, 182) << "a key that is no string";
    EXPECT_EQ(call_builtin(bi_encode, {30000, 4, 'x'}).result, 1) << "a character as the key";
}

TEST_F(Encoding, EncodedFilesRoundTripWithTheirKeyOnly) {
    const std::string original = random_bytes(10000, 1);
    put("data.bin", original);
    put("copy.bin", original);
    ASSERT_EQ(encode_file("data.bin", "open sesame").result, 1);
    std::string enc = get("data.bin");
    ASSERT_EQ(enc.size(), original.size() + 8);
    // The explicit length 8 keeps the final zero byte, where a plain C string would end.
    EXPECT_EQ(enc.substr(0, 8), std::string("dj!\x1a\r\n\xff\0", 8));
    EXPECT_NE(enc.substr(8), original);
    EXPECT_EQ(listing(), (std::vector<std::string>{"copy.bin", "data.bin"})) << "no temporary left";

    EXPECT_EQ(encode_file("data.bin", "open sesame").result, 1);
    EXPECT_EQ(get("data.bin"), enc) << "encoded once";

    ASSERT_EQ(encode_file("copy.bin", "open sesame").result, 1);
    // The signature does not depend on the key, so a wrong key goes unnoticed: the call succeeds,
    // takes off the 8 bytes and leaves scrambled content.
    EXPECT_EQ(decode_file("copy.bin", "open sesamE").result, 1);
    std::string wrong = get("copy.bin");
    EXPECT_EQ(wrong.size(), original.size());
    EXPECT_NE(wrong, original) << "another key gives other bytes";

    EXPECT_EQ(decode_file("data.bin", "open sesame").result, 1);
    EXPECT_EQ(get("data.bin"), original);
    EXPECT_EQ(decode_file("data.bin", "open sesame").result, 1);
    EXPECT_EQ(get("data.bin"), original) << "a plain file is left as it is";

    // Empty files and files shorter than the signature.
    put("empty", "");
    put("short", "dj!");
    EXPECT_EQ(encode_file("empty", "k").result, 1);
    EXPECT_EQ(get("empty"), std::string("dj!\x1a\r\n\xff\0", 8));
    EXPECT_EQ(decode_file("empty", "k").result, 1);
    EXPECT_EQ(get("empty"), "");
    EXPECT_EQ(decode_file("short", "k").result, 1);
    EXPECT_EQ(get("short"), "dj!");
}

TEST_F(Encoding, CompressedFilesRoundTrip) {
    std::string text;
    for (int k = 0; k < 2000; k++) text += "line " + std::to_string(k % 37) + " of the text\n";
    put("text.txt", text);
    ASSERT_EQ(compress("text.txt").result, 1);
    std::string packed = get("text.txt");
    ASSERT_LT(packed.size(), text.size() / 4);
    EXPECT_EQ(packed.substr(0, 8), std::string("zx!\x1a\r\n\xff\0", 8));
    // Bytes 8 to 11 hold the unpacked length; the compressed stream follows at byte 12.
    uint32_t len;
    memcpy(&len, packed.data() + 8, 4);
    EXPECT_EQ(len, text.size());
    EXPECT_EQ(compress("text.txt").result, 1);
    EXPECT_EQ(get("text.txt"), packed) << "compressed once";
    ASSERT_EQ(uncompress("text.txt").result, 1);
    EXPECT_EQ(get("text.txt"), text);
    EXPECT_EQ(uncompress("text.txt").result, 1);
    EXPECT_EQ(get("text.txt"), text) << "a plain file is left as it is";

    // A file that does not shrink by more than the 12 bytes of the prefix stays.
    const std::string noise = random_bytes(5000, 2);
    put("noise", noise);
    EXPECT_EQ(compress("noise").result, 1);
    EXPECT_EQ(get("noise"), noise);
    put("empty", "");
    EXPECT_EQ(compress("empty").result, 1);
    EXPECT_EQ(get("empty"), "");
    EXPECT_EQ(listing(), (std::vector<std::string>{"empty", "noise", "text.txt"}));
}

TEST_F(Encoding, PatternsNameEveryMatchingFile) {
    // 3000 equal bytes shrink by far more than the 12-byte prefix costs, so a file the pattern
    // reaches gets the zx! start.
    put("sub/a.dat", std::string(3000, 'a'));
    put("sub/B.DAT", std::string(3000, 'b'));
    put("sub/c.txt", std::string(3000, 'c'));
    put("sub/.hidden.dat", std::string(3000, 'h'));
    // Matches *.dat, but a pattern passes over folders; named directly, a folder is error 105.
    fs::create_directory("sub/dir.dat");
    EXPECT_EQ(compress("sub/*.dat").result, 1);
    EXPECT_EQ(get("sub/a.dat").substr(0, 3), "zx!");
    EXPECT_EQ(get("sub/B.DAT").substr(0, 3), "zx!") << "letter case is ignored";
    EXPECT_EQ(get("sub/c.txt"), std::string(3000, 'c'));
    EXPECT_EQ(get("sub/.hidden.dat"), std::string(3000, 'h'));
    EXPECT_EQ(uncompress("sub/?.*").result, 1);
    EXPECT_EQ(get("sub/a.dat"), std::string(3000, 'a'));
    EXPECT_EQ(get("sub/B.DAT"), std::string(3000, 'b'));
    EXPECT_EQ(encode_file("sub/*.none", "k").result, 1) << "no match: nothing to do";
    EXPECT_EQ(encode_file("nowhere/*", "k").result, 1);
    EXPECT_EQ(listing("sub"),
              (std::vector<std::string>{".hidden.dat", "B.DAT", "a.dat", "c.txt", "dir.dat"}));
}

// A name that names no file is processed as nothing, as a pattern that
// matches none: a first run's decode_file of a save not written yet goes on.
// A name that exists but cannot be processed, or cannot be a name, is 105.
TEST_F(Encoding, MissingFilesAndBadNames) {
    for (auto call : {&Encoding::compress, &Encoding::uncompress}) {
        Call c = (this->*call)("missing.bin");
        EXPECT_EQ(c.error, 0);
        EXPECT_EQ(c.result, 1);
    }
    EXPECT_EQ(encode_file("missing.bin", "k").result, 1);
    EXPECT_EQ(decode_file("missing.bin", "k").result, 1);
    EXPECT_EQ(decode_file("no/such/save.dat", "k").result, 1);
    EXPECT_EQ(decode_file("missing.bin", "k").error, 0);
    fs::create_directory("folder");
    EXPECT_EQ(compress("folder").error, 105) << "a folder is not a file";
    EXPECT_EQ(call_builtin(bi_compress_file, {-4}).error, 105);
    EXPECT_EQ(compress("").error, 105);
    EXPECT_EQ(compress(std::string(2000, 'x')).error, 105);
    // The key is checked even though no file x exists: 182 is about the key, 105 about the name.
    EXPECT_EQ(call_builtin(bi_encode_file, {str("x"), -4}).error, 182);
    EXPECT_EQ(listing(), (std::vector<std::string>{"folder"}));
}

// What the four built-ins read and build counts against the memory ceiling:
// past it they are error 100 and the file stays as it was.
TEST_F(Encoding, TheMemoryCeilingBoundsTheFilesAndTheirNewContent) {
    const std::string text(2000, 't');
    const uint64_t saved = memory_ceiling;
    // encode_file holds the 2000 bytes read and 2008 new ones, 4008 together. Room 1000 is too
    // small for the reading, 3000 for the new content, and 5000 holds both.
    struct Case {
        uint64_t room; // bytes the ceiling leaves
        int error;     // of encode_file and of compress_file
    } cases[] = {{1000, 100}, {3000, 100}, {5000, 0}};
    for (const Case &k : cases) {
        put("t.txt", text);
        memory_ceiling = held_bytes + k.room;
        EXPECT_EQ(encode_file("t.txt", "k").error, k.error) << k.room;
        // With room 5000 the file is already encoded and no longer shrinks, so compress leaves it
        // and decode_file below still finds its signature.
        EXPECT_EQ(compress("t.txt").error, k.error) << k.room;
        // The ceiling is global: left lowered, it would also bound decode_file below and later
        // tests.
        memory_ceiling = saved;
        if (k.error) {
            EXPECT_EQ(get("t.txt"), text) << k.room;
        }
        EXPECT_EQ(decode_file("t.txt", "k").error, 0);
        EXPECT_EQ(get("t.txt"), text) << k.room;
    }
}

TEST_F(Encoding, TakenTemporaryNameLeavesBothFiles) {
    const std::string original = std::string(4000, 'q');
    put("save.game.dat", original);
    put("save.dj!", "someone else's");
    // The temporary name is the part before the first dot plus .dj!, here save.dj!, or .ZX! for
    // compress. An existing file of that name must not be overwritten.
    EXPECT_EQ(encode_file("save.game.dat", "k").error, 105);
    Call c = call_builtin(bi_encode_file, {str("save.game.dat"), str("k")}, 105);
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(get("save.game.dat"), original);
    EXPECT_EQ(get("save.dj!"), "someone else's");
    put("save.ZX!", "");
    EXPECT_EQ(compress("save.game.dat").error, 105);
    EXPECT_EQ(get("save.game.dat"), original);
    EXPECT_EQ(get("save.ZX!"), "");
    // A file whose own name is its temporary name.
    put("x.ZX!", original);
    EXPECT_EQ(compress("x.ZX!").error, 105);
    EXPECT_EQ(get("x.ZX!"), original);
}

TEST_F(Encoding, ReadOnlyFolderLeavesTheFile) {
    const std::string original = std::string(5000, 'r');
    put("ro/file.txt", original);
    // The child may run as another user, who has to pass through this folder to reach ro.
    fs::permissions(scratch.path, fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    // Nobody gets write permission, so the temporary file cannot be created, while file.txt itself
    // can still be found.
    fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
    int32_t name = str("ro/file.txt"), key = str("k");
    // The superuser writes into any folder: the call runs as another user then.
    int err = in_child([&] {
        // The group goes first, since after setuid the process may no longer change it. 99 marks a
        // failed switch and cannot be taken for the expected 105.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
        return call_builtin(bi_encode_file, {name, key}).error;
    });
    EXPECT_EQ(err, 105);
    err = in_child([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
        return call_builtin(bi_compress_file, {name}).error;
    });
    EXPECT_EQ(err, 105);
    EXPECT_EQ(get("ro/file.txt"), original);
    EXPECT_EQ(listing("ro"), (std::vector<std::string>{"file.txt"}));
}

TEST_F(Encoding, ShortWriteRestoresTheFile) {
    const std::string original = random_bytes(20000, 3);
    put("big.bin", original);
    // Packed in the parent, without a limit; unpacking in the child has to write 100000 bytes, and
    // encoding big.bin 20008, both past 8192.
    std::string text(100000, 'z');
    put("packed.txt", text);
    ASSERT_EQ(compress("packed.txt").result, 1);
    const std::string packed = get("packed.txt");
    int32_t big = str("big.bin"), pk = str("packed.txt"), key = str("k");
    // Files may not grow beyond 8 KB in the child: the rewrite comes out short.
    auto limited = [](void (*h)(), std::initializer_list<int32_t> args) {
        // By default SIGXFSZ ends the process at the limit; when it is ignored, the write fails or
        // comes back short and the built-in has to handle it.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{8192, 8192};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 98;
        return call_builtin(h, args).error;
    };
    EXPECT_EQ(in_child([&] { return limited(bi_encode_file, {big, key}); }), 105);
    EXPECT_EQ(get("big.bin"), original);
    EXPECT_EQ(in_child([&] { return limited(bi_uncompress_file, {pk}); }), 105);
    EXPECT_EQ(get("packed.txt"), packed);
    EXPECT_EQ(listing(), (std::vector<std::string>{"big.bin", "packed.txt"}));
}

TEST_F(Encoding, DamagedCompressedFilesAreRefused) {
    std::string text(50000, 'd');
    put("a", text);
    ASSERT_EQ(compress("a").result, 1);
    std::string packed = get("a");
    // 50000 is 0xC350, so the length bytes 51 c3 00 00 say 50001, one too many, and 10 00 00 00
    // say 16. The last case keeps only 2 of the 4 length bytes.
    struct Damage {
        const char *what;
        std::string bytes;
    } damages[] = {
        {"stream cut short", packed.substr(0, packed.size() - 10)},
        {"length too large",
         packed.substr(0, 8) + std::string("\x51\xc3\x00\x00", 4) + packed.substr(12)},
        {"length too small",
         packed.substr(0, 8) + std::string("\x10\x00\x00\x00", 4) + packed.substr(12)},
        {"length beyond any stream",
         packed.substr(0, 8) + std::string("\xff\xff\xff\xff", 4) + packed.substr(12)},
        {"garbage stream", packed.substr(0, 12) + random_bytes(100, 4)},
        {"no length", packed.substr(0, 10)},
    };
    for (const Damage &d : damages) {
        put("b", d.bytes);
        // Damage is error 100, not the 105 of a bad name or a failed write, and no partly unpacked
        // content may replace the file.
        EXPECT_EQ(uncompress("b").error, 100) << d.what;
        EXPECT_EQ(get("b"), d.bytes) << d.what;
    }
}

} // namespace
