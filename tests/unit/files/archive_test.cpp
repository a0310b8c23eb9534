// The data archive, made by Info-ZIP zip: beside the game as data.ryx and
// appended to an executable; member names in any case; stored and deflated
// members; damaged or implausible members counted as missing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "files/resource.h"
#include "files_fixture.h"

namespace {

using ::testing::MatchesRegex;

// Packs known members into real zip files in a scratch folder, reads them back through the archive
// calls, and compares bytes, lengths, trace text and stderr. Most lookups go through via_archive,
// which opens, measures, reads and closes. The code under test keeps its state in globals:
// datastartpos and exebin select an archive appended to an executable, zipptr holds the unpacked
// member, and zip is null between lookups. The order therefore matters: set the two selectors
// before a lookup, and finish with one stream before the next lookup.
const std::string ship = std::string(20000, 'S') + "ship-end";
const std::string other = "other fpg";
const std::string sound = "RIFF....WAVEfmt sound bytes";

class Archive : public FilesTest {
  protected:
    // src/ holds the members; `zip` packs them into archive (relative path).
    void make_archive(const std::string &archive) {
        put("src/Ship.FPG", ship);
        put("src/fpg/Other.Fpg", other);
        put("src/Sound.WAV", sound);
        put("src/empty.txt", "");
        // zip runs inside src so that member names carry no src/ prefix, and -X leaves out extra
        // fields. The second run adds to the same archive; -9 deflates and -0 stores, which gives
        // one archive with both methods.
        ASSERT_EQ(sh("cd src && zip -q -X -9 ../" + archive + " Ship.FPG fpg/Other.Fpg empty.txt"),
                  0);
        ASSERT_EQ(sh("cd src && zip -q -X -0 ../" + archive + " Sound.WAV"), 0);
    }
};

// Method of member name in the zip file path (0 stored, 8 deflated).
int method_of(const char *path, const char *name) {
    unzFile z = unzOpen64(path);
    if (!z) return -1;
    unz_file_info64 info{};
    // The 1 asks for a case-sensitive match, so name must be spelled as it was packed. A missing
    // member gives -1, as does an archive that cannot be opened.
    int m = unzLocateFile(z, name, 1) == UNZ_OK &&
                    unzGetCurrentFileInfo64(z, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK
                ? int(info.compression_method)
                : -1;
    unzClose(z);
    return m;
}

// Opens name through memz_open_file; the whole stream, and its length by seeking.
std::string via_archive(const char *name, long *length = nullptr, std::string *out = nullptr) {
    // A writable copy, since the lookup may rewrite the name's separators in place.
    std::string n = name;
    FILE *f = nullptr;
    std::string text = traced([&] { f = memz_open_file(n.data()); });
    if (out) *out = text;
    if (f && length) {
        fseek(f, 0, SEEK_END);
        *length = ftell(f);
        fseek(f, 0, SEEK_SET);
    }
    return slurp(f);
}

TEST_F(Archive, MembersBesideTheGameInAnyCase) {
    make_archive("data.ryx");
    // Checks that zip really deflated one member and stored the other, or the lookups below would
    // not cover both ways of reading.
    ASSERT_EQ(method_of("data.ryx", "Ship.FPG"), 8);
    ASSERT_EQ(method_of("data.ryx", "Sound.WAV"), 0);

    long length = 0;
    EXPECT_EQ(via_archive("maps\\SHIP.fpg", &length), ship) << "deflated, name in another case";
    EXPECT_EQ(length, long(ship.size())) << "the stream is exactly the member";
    EXPECT_EQ(via_archive("sound.wav", &length), sound) << "stored";
    EXPECT_EQ(length, long(sound.size()));
    // Not at the top: found as E/fname+ext in lower case.
    EXPECT_EQ(via_archive("OTHER.FPG"), other);
    EXPECT_EQ(via_archive("missing.fpg"), "<null>");
    EXPECT_EQ(via_archive("empty.txt"), "<null>") << "an empty member counts as missing";

    std::string name = "dir\\Ship.FPG";
    FILE *f = nullptr;
    traced([&] { f = memz_open_file(name.data()); });
    EXPECT_EQ(slurp(f), ship);
    EXPECT_EQ(name, "dir/Ship.FPG");
}

TEST_F(Archive, PrintsEachStepOfAFoundMember) {
    make_archive("data.ryx");
    std::string out;
    via_archive("sound.wav", nullptr, &out);
    // Pointers differ from run to run, hence the pattern. The two spaces before 0 enclose the
    // place where an executable's name goes, and 0 is datastartpos; the test with an appended
    // archive finds its name and offset there.
    EXPECT_THAT(out, MatchesRegex("ryxz open file: \\[sound\\.wav\\]\n"
                                  "loaded zip: [0-9a-f]+  0\n"
                                  "Looking for sound\\.wav\n"
                                  "FOUND IT!\n"
                                  "Read 27 of 27 byte\n"
                                  "zipptr [0-9a-f]+, len: 27\n"));
}

TEST_F(Archive, LastResortOfTheLookup) {
    make_archive("data.ryx");
    char name[] = "fpg\\other.fpg";
    FILE *f = nullptr;
    std::string out = traced([&] { f = ryx_open_file(name); });
    EXPECT_EQ(slurp(f), other);
    EXPECT_THAT(out, ::testing::StartsWith("trying to load [fpg\\other.fpg]\nryxz open file: "));
    EXPECT_EQ(out.find("failed"), std::string::npos);
    EXPECT_STREQ(full, "fpg/other.fpg") << "the last file-system path tried";

    // Placed at the top rather than under fpg/, so the disk search must go beyond the given path
    // before the archive is asked.
    put("other.fpg", "on disk");
    EXPECT_EQ(slurp(ryx_open_file(name)), "on disk") << "the file system comes first";
}

TEST_F(Archive, NextLookupReplacesTheBuffer) {
    make_archive("data.ryx");
    std::string n1 = "ship.fpg", n2 = "sound.wav";
    FILE *first = nullptr;
    traced([&] { first = memz_open_file(n1.data()); });
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(zipptr), ship.size()), ship);
    fclose(first); // a loader reads and closes before the next lookup
    // The return value is the member's length, 27 here, and 0 below for a name not found.
    traced([&] { EXPECT_EQ(ryxz_open_file(n2.c_str()), int(sound.size())); });
    EXPECT_EQ(std::string(reinterpret_cast<char *>(zipptr), sound.size()), sound);
    traced([&] { EXPECT_EQ(ryxz_open_file("missing"), 0); });
    EXPECT_EQ(zip, nullptr) << "the archive is closed between lookups";
}

TEST_F(Archive, AppendedToTheExecutable) {
    make_archive("pack.zip");
    put("image", std::string(3000, 'I'));
    std::string exe = std::string(777, 'E') + read_file("image");
    long start = long(exe.size());
    std::string archive = read_file("pack.zip");
    exe += archive;
    // Four bytes, lowest first: 3000 is 0xBB8 and becomes B8 0B 00 00.
    auto le = [](uint32_t v) {
        std::string s(4, 0);
        for (int i = 0; i < 4; i++) s[size_t(i)] = char(v >> (8 * i));
        return s;
    };
    // The trailer puts ten bytes after the zip, so the archive does not end where the file does.
    exe += le(3000) + le(uint32_t(archive.size())) + "DX";
    put("game", exe);
    put("data.ryx", "not the archive in use");
    datastartpos = start;
    snprintf(exebin, sizeof exebin, "game");

    long length = 0;
    std::string out;
    EXPECT_EQ(via_archive("Ship.fpg", &length, &out), ship);
    EXPECT_EQ(length, long(ship.size()));
    EXPECT_THAT(out, ::testing::HasSubstr(" game " + std::to_string(start) + "\n"));
    EXPECT_EQ(via_archive("SOUND.WAV"), sound);
    EXPECT_EQ(via_archive("other.fpg"), other);

    datastartpos = long(exe.size()) + 5; // beyond the file: no archive
    EXPECT_EQ(via_archive("Ship.fpg"), "<null>");
}

// Offset of the first local and central headers of a one-member zip.
size_t find(const std::string &zip, const char *magic) { return zip.find(magic, 0, 4); }

void put32(std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) s[at + size_t(i)] = char(v >> (8 * i));
}

TEST_F(Archive, DamagedMembersCountAsMissing) {
    put("src/Ship.FPG", ship);
    ASSERT_EQ(sh("cd src && zip -q -X -9 ../good.zip Ship.FPG"), 0);
    const std::string good = read_file("good.zip");
    const size_t local = find(good, "PK\x03\x04"), central = find(good, "PK\x01\x02");
    ASSERT_NE(local, std::string::npos);
    ASSERT_NE(central, std::string::npos);
    // The local header has 30 fixed bytes, then the name and the extra field, whose lengths stand
    // at 26 and 28. The low byte of each length is enough here: 0 + 30 + 8 + 0 = 38 for Ship.FPG
    // without extra fields.
    const size_t data = local + 30 + uint8_t(good[local + 26]) + uint8_t(good[local + 28]);
    uint32_t packed = 0;
    for (int i = 0; i < 4; i++)
        packed |= uint32_t(uint8_t(good[central + 20 + size_t(i)])) << (8 * i);

    struct Case {
        const char *what;
        uint32_t uncompressed; // 0: keep
        bool corrupt_data;
        bool wrong_crc;
        const char *stderr_line; // what is said of the member, or "" for nothing
    };
    // Deflate cannot expand data more than about 1032 times, so 50 packed bytes could give at most
    // 51600, and a declared 51601 is refused. The three size cases expect silence; the two damage
    // cases expect a line on stderr.
    const Case cases[] = {
        {"declared 2 GiB", 0x7fffffffu, false, false, ""},
        {"declared 4 GiB", 0xfffffff0u, false, false, ""},
        {"declared beyond deflate's reach", packed * 1032 + 1, false, false, ""},
        {"data that does not inflate", 0, true, false,
         "data.ryx: member 'ship.fpg' is damaged (data)\n"},
        {"a stored CRC that does not match", 0, false, true,
         "data.ryx: member 'ship.fpg' is damaged (CRC)\n"},
    };
    for (const Case &c : cases) {
        std::string z = good;
        // Both headers get the same size, so the refusal cannot come from a mismatch between them.
        if (c.uncompressed) {
            put32(z, local + 22, c.uncompressed);
            put32(z, central + 24, c.uncompressed);
        }
        if (c.corrupt_data) z[data] = char(0xff); // a block of the reserved type
        // One flipped bit in both copies of the CRC leaves the packed data intact, so only the
        // comparison with the unpacked bytes can fail.
        if (c.wrong_crc) {
            z[local + 14] = char(z[local + 14] ^ 1);
            z[central + 16] = char(z[central + 16] ^ 1);
        }
        put("data.ryx", z);
        std::string out;
        testing::internal::CaptureStderr();
        EXPECT_EQ(via_archive("ship.fpg", nullptr, &out), "<null>") << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_line) << c.what;
        EXPECT_EQ(zip, nullptr) << c.what;
    }
    put("data.ryx", "plain text, not a zip archive");
    EXPECT_EQ(via_archive("ship.fpg"), "<null>");
    put("data.ryx", good);
    EXPECT_EQ(via_archive("ship.fpg"), ship) << "the undamaged archive reads";
}

// The loader keeps the buffer the member was inflated into; the index of a
// rewritten archive is read again, and of two names differing in case the
// first in the directory wins.
TEST_F(Archive, LoaderKeepsTheMemberAndTheIndexFollowsTheFile) {
    make_archive("data.ryx");
    uint8_t *data = nullptr;
    size_t len = 0;
    traced([&] { EXPECT_EQ(load_resource("ship.fpg", &data, &len), load_found); });
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), len), ship);
    EXPECT_EQ(zipptr, nullptr) << "one buffer, owned by the loader";
    free(data);

    put("src/Late.map", "late member");
    put("src/LATE.MAP", "second of the name");
    // The names are added in the order given, so Late.map comes before LATE.MAP in the directory.
    ASSERT_EQ(sh("cd src && zip -q -X ../data.ryx Late.map LATE.MAP"), 0);
    EXPECT_EQ(via_archive("late.map"), "late member") << "added after the first lookup";
    EXPECT_EQ(via_archive("ship.fpg"), ship);
}

} // namespace
