// Packfiles: the program signature, packfiles made by ryxpack read back, the
// choice of packfile at start-up, damaged entries and deletion.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "files_fixture.h"
#include "pack_builder.h"
#include "vm/image.h"

namespace {

// Builds packfiles, lets the start-up search pick one, and reads members back through the same
// calls a game's load uses. Sound packfiles come from ryxpack; raw_pack writes the bytes directly,
// so that a header or entry can hold values the builder would not produce. find_packfile stands
// for the start of a run and has to follow each change of files that the search should notice.
// After it, packfile and npackfiles describe the choice, and member turns a read into a string to
// compare.
uint32_t our_signature() { return program_signature(test_header); }

// Shifting instead of copying memory puts the low byte first on any host: 52 becomes 34 00 00 00
// in hex.
std::string le32(uint32_t v) {
    std::string s(4, 0);
    for (int i = 0; i < 4; i++) s[size_t(i)] = char(v >> (8 * i));
    return s;
}

std::string deflate(const std::string &s) {
    // compress takes len as the room available and returns the size used in it. The string must be
    // cut to that size, because the tests take an entry's stored length from it.
    uLongf len = compressBound(uLong(s.size()));
    std::string z(len, 0);
    compress(reinterpret_cast<Bytef *>(z.data()), &len, reinterpret_cast<const Bytef *>(s.data()),
             uLong(s.size()));
    z.resize(len);
    return z;
}

struct RawEntry {
    std::string_view name; // up to 16 bytes, padded with NULs
    // The offset counts from the start of the file, stored_len is the compressed size and length
    // the inflated one. They are signed so that a case can hold negative values.
    int32_t offset, stored_len, length;
};

// A packfile written byte by byte: header for `signature`, the entries as
// given, then `data` (entry offsets are absolute, so data starts at
// 24 + 28 * entries).
std::string raw_pack(uint32_t signature, const std::vector<RawEntry> &entries,
                     const std::string &data, int32_t count = -1) {
    // The explicit 8 is needed because the mark contains a NUL, where a plain C string would end.
    std::string s("dat\x1a\r\n\0\x7f", 8);
    // Only the first of the three slots carries the signature. The complement differs from it in
    // each bit, so the other two can't match by accident.
    s += le32(signature) + le32(~signature) + le32(~signature);
    // A negative count stands for the real number of entries; another value lets the header claim
    // more or fewer than follow.
    s += le32(uint32_t(count < 0 ? int32_t(entries.size()) : count));
    for (const RawEntry &e : entries) {
        std::string name(e.name);
        // A name of 16 characters fills the field and leaves no terminating NUL.
        name.resize(16, '\0');
        s += name + le32(uint32_t(e.offset)) + le32(uint32_t(e.stored_len)) +
             le32(uint32_t(e.length));
    }
    return s + data;
}

// Reads member name; the data (or the result code in brackets).
std::string member(const char *name) {
    // read_packfile turns backslashes into slashes in the string it is given, so it gets a
    // writable copy.
    std::string key = name;
    int r = 0;
    traced([&] { r = read_packfile(key.data()); });
    // The brackets keep a result code apart from member data, and an empty member gives an empty
    // string.
    if (r < 0) return std::string(1, '[').append(std::to_string(r)).append("]");
    if (r == 0) return "";
    std::string data(reinterpret_cast<char *>(packptr), size_t(r));
    // The buffer belongs to the caller after a successful read. Clearing the pointer as well lets
    // a test see that a later failure left nothing in it.
    free(packptr);
    packptr = nullptr;
    return data;
}

void find_packfile() {
    traced([] {
        // The reset comes first so that nothing found by an earlier search carries over into this
        // one.
        packfile_reset();
        busca_packfile();
    });
}

void ryxpack(const char *out, std::vector<uint32_t> signatures,
             const std::vector<std::string> &files) {
    std::string err;
    ASSERT_TRUE(build_packfile(out, signatures, files, &err)) << err;
}

TEST(Signature, MixesEveryHeaderWord) {
    EXPECT_EQ(our_signature(), 0xf8886a44u) << "the packfile format depends on this value";
    for (int w = 0; w < 9; w++) {
        // A low, a middle and the top bit are flipped in each of the nine words. None of them is
        // one of the two bits that the signature ignores in word 0.
        for (uint32_t bit : {1u, 0x10000u, 0x80000000u}) {
            int32_t h[9];
            memcpy(h, test_header, sizeof h);
            h[w] = int32_t(uint32_t(h[w]) ^ bit);
            EXPECT_NE(program_signature(h), our_signature()) << "word " << w << " bit " << bit;
        }
    }
    int32_t swapped[9];
    memcpy(swapped, test_header, sizeof swapped);
    // Swapping keeps the set of words the same, so a plain sum or XOR of them would not notice.
    std::swap(swapped[1], swapped[2]);
    EXPECT_NE(program_signature(swapped), our_signature()) << "order counts";

    int32_t flagged[9];
    memcpy(flagged, test_header, sizeof flagged);
    flagged[0] |= 0x80 | 0x200;
    EXPECT_EQ(program_signature(flagged), our_signature()) << "bits the loader clears";
}

using Packfile = FilesTest;

// An image file with our header, alone or bound into an executable.
std::string image_bytes() {
    // The nine header words start at byte 602, one further word follows them, and then comes the
    // compressed code.
    std::string img(602, 'x');
    img[2] = 'j';
    for (int32_t w : test_header) img += le32(uint32_t(w));
    return img + le32(0) + deflate("code");
}

TEST_F(Packfile, SignatureOfImageFileAndOfBoundExecutable) {
    std::string img = image_bytes();
    put("game.img", img);
    // The lengths at the very end, of the image and of the four bytes "DATA" after it, allow the
    // image to be found by counting back, whatever the size of the executable in front.
    put("game",
        std::string(1000, 'E') + img + "DATA" + le32(uint32_t(img.size())) + le32(4) + "DX");
    put("junk.img", "no image here at all");
    uint32_t s = 0;
    std::string err;
    EXPECT_TRUE(image_signature("game.img", &s, &err)) << err;
    EXPECT_EQ(s, our_signature());
    // Cleared again so that the second check can't pass on the value left by the first.
    s = 0;
    EXPECT_TRUE(image_signature("game", &s, &err)) << err;
    EXPECT_EQ(s, our_signature());
    EXPECT_FALSE(image_signature("junk.img", &s, &err));
    EXPECT_FALSE(image_signature("absent.img", &s, &err));
}

TEST_F(Packfile, ServesItsProgramInAnySlot) {
    put("src/ship.fpg", std::string(5000, 'S') + "end");
    put("src/Boom.Wav", "boom");
    for (int slot = 0; slot < 3; slot++) {
        std::vector<uint32_t> sigs = {111, 222, 333};
        // The other two slots keep foreign numbers, so each round matches through one slot alone.
        sigs[size_t(slot)] = our_signature();
        ryxpack("game.pak", sigs, {"src/ship.fpg", "src/Boom.Wav"});
        find_packfile();
        EXPECT_STREQ(packfile, "game.pak") << "slot " << slot;
        EXPECT_EQ(npackfiles, 2);
        EXPECT_EQ(member("ship.fpg"), std::string(5000, 'S') + "end");
        EXPECT_EQ(member("BOOM.WAV"), "boom");
    }
}

TEST_F(Packfile, KeyIsTheLastComponentInUpperCase) {
    put("ship.fpg", "ship");
    ryxpack("game.pak", {our_signature()}, {"ship.fpg"});
    find_packfile();
    char name[] = "any\\dir/Ship.Fpg";
    int r = 0;
    traced([&] { r = read_packfile(name); });
    EXPECT_EQ(r, 4);
    free(packptr);
    packptr = nullptr;
    // Only the separator changes in the caller's string; the upper-case key is made elsewhere.
    EXPECT_STREQ(name, "any/dir/Ship.Fpg");
    EXPECT_EQ(member("ship.fp"), "[-1]");
    EXPECT_EQ(member("ship.fpg.x"), "[-1]");
    EXPECT_EQ(member(""), "[-1]");
    // A path ending in a slash has an empty last component and is refused like an empty name.
    EXPECT_EQ(member("dir/"), "[-1]");
}

TEST_F(Packfile, StartUpTakesTheFirstFileThatPassesTheHeaderTest) {
    put("a.txt", "hello");
    // Candidates are tried in name order, and those before c.pak each fail differently: a.txt has
    // no packfile header, a0.pak stops after six bytes, and b.pak has three foreign signatures.
    put("a0.pak", "dat\x1a\r\n");                                     // header cut short
    put("aaa", raw_pack(our_signature(), {{"A.TXT", 52, 1, 1}}, "")); // no dot: never looked at
    ryxpack("b.pak", {1, 2, 3}, {"a.txt"});                           // foreign: ignored
    ryxpack("c.pak", {our_signature()}, {"a.txt"});
    ryxpack("d.pak", {our_signature()}, {"a.txt"});
    std::string out = traced([] {
        packfile_reset();
        busca_packfile();
    });
    EXPECT_EQ(out, "name is *.*\n");
    EXPECT_STREQ(packfile, "c.pak");
    EXPECT_EQ(member("a.txt"), "hello");

    // A first match whose directory can't be read whole ends the search with
    // no packfile in use.
    put("bb.pak", raw_pack(our_signature(), {{"A.TXT", 80, 1, 1}}, "", 1000));
    // bb.pak sorts before c.pak and has the right signature, but announces 1000 entries and holds
    // one. The search does not go on to c.pak.
    find_packfile();
    EXPECT_EQ(npackfiles, 0);
    EXPECT_STREQ(packfile, "");
    EXPECT_EQ(member("a.txt"), "[-1]");

    put("bb.pak", raw_pack(our_signature(), {}, "", 0)); // no entries: not a packfile
    find_packfile();
    EXPECT_STREQ(packfile, "c.pak");
}

TEST_F(Packfile, DamagedEntriesGiveMinusOneOrMinusTwo) {
    const std::string good = deflate("payload!");
    // The data begins after the 24-byte header and one 28-byte entry, at byte 52.
    const int32_t at = 24 + 28;
    const int32_t n = int32_t(good.size());
    struct Case {
        const char *what;
        RawEntry entry;
        std::string data;
        // -1 means that no usable entry was found or that its stored bytes are not within the
        // file's data; -2 means that those bytes do not inflate to exactly the stated length.
        // Lengths of 7 and 9 both fail for the 8 bytes of "payload!".
        const char *result;
    };
    const Case cases[] = {
        {"sound", {"X.DAT", at, n, 8}, good, "payload!"},
        {"offset past the end", {"X.DAT", at + 1000, n, 8}, good, "[-1]"},
        {"offset negative", {"X.DAT", -5, n, 8}, good, "[-1]"},
        {"offset in the header", {"X.DAT", 3, n, 8}, good, "[-1]"},
        {"stored length past the end", {"X.DAT", at, n + 1, 8}, good, "[-1]"},
        {"stored length negative", {"X.DAT", at, -1, 8}, good, "[-1]"},
        {"length absurd", {"X.DAT", at, n, 0x7fffffff}, good, "[-2]"},
        {"length negative", {"X.DAT", at, n, -8}, good, "[-2]"},
        {"length short", {"X.DAT", at, n, 7}, good, "[-2]"},
        {"length long", {"X.DAT", at, n, 9}, good, "[-2]"},
        {"not zlib", {"X.DAT", at, 8, 8}, "garbage!", "[-2]"},
        {"empty member", {"X.DAT", at, 8, 0}, deflate(""), ""},
        {"deleted", {std::string_view("\0.DAT", 5), at, n, 8}, good, "[-1]"},
        {"name fills 16 bytes", {"XXXXXXXXXXXX.DAT", at, n, 8}, good, "[-1]"}, // no NUL

    };
    for (const Case &c : cases) {
        put("game.pak", raw_pack(our_signature(), {c.entry}, c.data));
        find_packfile();
        // A damaged entry does not keep the packfile from being chosen; the damage shows only when
        // the member is read.
        ASSERT_EQ(npackfiles, 1) << c.what;
        // The deleted entry starts with a NUL, so it is asked for by the name it would have with
        // that byte intact.
        const std::string name(c.entry.name[0] == 'X' ? c.entry.name : "x.dat");
        EXPECT_EQ(member(name.c_str()), c.result) << c.what;
        EXPECT_EQ(packptr, nullptr) << c.what;
    }
}

TEST_F(Packfile, PackfileGoneAfterStartUpReadsAsMissing) {
    put("a.txt", "hello");
    ryxpack("game.pak", {our_signature()}, {"a.txt"});
    find_packfile();
    fs::remove("game.pak");
    // The directory is still in memory, but the member's bytes are fetched from the file at each
    // read.
    EXPECT_EQ(member("a.txt"), "[-1]");
}

TEST_F(Packfile, DeletionRewritesTheDirectoryForThisRunAndTheNext) {
    put("src/ship.fpg", "ship");
    put("src/boom.wav", "boom");
    ryxpack("game.pak", {our_signature()}, {"src/ship.fpg", "src/boom.wav"});
    std::string before = read_file("game.pak");
    find_packfile();

    packfile_del("maps\\SHIP.fpg");
    EXPECT_EQ(member("ship.fpg"), "[-1]");
    EXPECT_EQ(member("boom.wav"), "boom");
    const std::string deleted = read_file("game.pak");
    ASSERT_EQ(deleted.size(), before.size());
    // Byte 24 is the first after the header, where the name of entry 0 begins.
    EXPECT_EQ(deleted[24], '\0') << "first byte of the first name cleared";
    std::string restored = deleted;
    restored[24] = before[24];
    EXPECT_EQ(restored, before) << "nothing else changed";

    find_packfile(); // the next run
    // The deleted entry still counts, since the others keep their places in the directory.
    EXPECT_EQ(npackfiles, 2);
    EXPECT_EQ(member("ship.fpg"), "[-1]");
    EXPECT_EQ(member("boom.wav"), "boom");

    packfile_del("absent.txt"); // no such entry: the file is not touched
    EXPECT_EQ(read_file("game.pak"), deleted);
}

TEST_F(Packfile, DeletionRemovesDuplicatesToo) {
    std::string z = deflate("same");
    int32_t at = 24 + 2 * 28, n = int32_t(z.size());
    // Both entries point at the same bytes from 80 on. If only the first were cleared, the second
    // would go on serving the member.
    put("game.pak", raw_pack(our_signature(), {{"A.TXT", at, n, 4}, {"A.TXT", at, n, 4}}, z));
    find_packfile();
    EXPECT_EQ(member("a.txt"), "same");
    packfile_del("a.txt");
    EXPECT_EQ(member("a.txt"), "[-1]");
}

TEST_F(Packfile, RyxpackRefusesWhatCannotBeServed) {
    put("a.txt", "a");
    put("sub/A.TXT", "A");
    put("averyverylongname.txt", "x");
    std::string err;
    // Both paths reduce to the key A.TXT, and only one of them could ever be reached.
    EXPECT_FALSE(build_packfile("p.pak", {1}, {"a.txt", "sub/A.TXT"}, &err));
    EXPECT_NE(err.find("A.TXT"), std::string::npos) << err;
    // The name has 21 characters and an entry has room for 16 bytes.
    EXPECT_FALSE(build_packfile("p.pak", {1}, {"averyverylongname.txt"}, &err));
    EXPECT_FALSE(build_packfile("p.pak", {1, 2, 3, 4}, {"a.txt"}, &err));
    EXPECT_FALSE(build_packfile("p.pak", {}, {"a.txt"}, &err));
    EXPECT_FALSE(build_packfile("p.pak", {1}, {}, &err));
    EXPECT_FALSE(build_packfile("p.pak", {1}, {"missing.txt"}, &err));
    EXPECT_FALSE(fs::exists("p.pak"));

    ryxpack("q.pak", {7}, {"a.txt"});
    std::string listing;
    ASSERT_TRUE(list_packfile("q.pak", &listing, &err)) << err;
    // The first line is 38 characters long: 11 for the label and its space, three numbers of 8,
    // two spaces and the line end.
    EXPECT_EQ(listing.substr(0, 38), "signatures 00000007 00000007 00000007\n")
        << "unused slots repeat the first";
}

} // namespace
