// The file built-ins over real files: handles and their reuse, the open tries
// and modes, units of file_unit, short reads, and transfers that would leave
// the game's data.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "files/packfile.h"
#include "gamefiles_fixture.h"
#include "pack_builder.h"

namespace {

// Calls the file built-ins as a game does and checks handles, modes, search order, transfers and
// what ends up on disk. A handle stands for a slot of tabfiles: slot i is handle 2 * i + 1, and an
// open takes the lowest free slot. Counts and positions are in units of file_unit bytes, and
// transfers are checked against the bounds of the game's data or of an allocated block. A file
// opened with "w" appears under its name only at fclose, so tests close it before they look at the
// disk. Passing an error number as the last argument of call ignores that error and shows the
// fallback result.
TEST_F(GameFiles, HandlesAreOddAndTheLowestFreeSlotIsReused) {
    EXPECT_EQ(open("a", "w"), 1);
    EXPECT_EQ(open("b", "w"), 3);
    EXPECT_EQ(open("c", "w"), 5);
    EXPECT_EQ(call(bi_fclose, {3}).result, 1);
    EXPECT_EQ(open("d", "w"), 3);
    EXPECT_EQ(open("e", "w"), 7);
}

TEST_F(GameFiles, TheThirtyThirdOpenFileIsRefused) {
    // Fills each slot, so the handles run 1, 3, 5 up to 2 * max_files - 1.
    for (int i = 0; i < max_files; i++) ASSERT_EQ(open(std::to_string(i) + ".f", "w"), 2 * i + 1);
    put("kept.dat", "KEPT");
    // The file exists and the mode is "w", so the refusal has to come before anything is opened or
    // emptied.
    EXPECT_EQ(call(bi_fopen, {str("kept.dat"), str("w")}).error, 169);
    EXPECT_EQ(call(bi_fopen, {str("kept.dat"), str("w")}, 169).result, 0);
    EXPECT_EQ(read_file("kept.dat"), "KEPT") << "a refused open empties nothing";
    EXPECT_EQ(call(bi_fopen, {str("new.dat"), str("w")}, 169).result, 0);
    EXPECT_FALSE(fs::exists("new.dat")) << "nor creates anything";
    for (FILE *f : tabfiles) EXPECT_NE(f, nullptr);
}

TEST_F(GameFiles, FcloseZeroForgetsEveryHandleAndKeepsWhatWasWritten) {
    int32_t h = open("kept.dat", "w");
    set_bytes(data, "KEPT");
    // A result of 1 means the whole transfer was done; it is not a count of units.
    ASSERT_EQ(call(bi_fwrite, {data, 4, h}).result, 1);
    open("other.dat", "w");
    Call c = call(bi_fclose, {0});
    // 0 is the normal answer of fclose(0), so the error number has to be checked as well to tell
    // it from a failure.
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.error, 0);
    for (FILE *f : tabfiles) EXPECT_EQ(f, nullptr);
    EXPECT_EQ(read_file("kept.dat"), "KEPT");
    EXPECT_EQ(call(bi_fread, {data, 1, h}).error, 170) << "the handle is gone";
    EXPECT_EQ(open("again.dat", "w"), 1);
}

TEST_F(GameFiles, FcloseFollowsItsOwnRules) {
    // Even, negative and too large handles give 0 without an error. Only 5 reports 170: it is odd
    // and in range, but its slot 2 is free. The other built-ins report 170 for the silent ones
    // too, as the next test shows.
    struct Case {
        int32_t handle;
        int32_t result;
        int error;
    } cases[] = {{2, 0, 0}, {-1, 0, 0}, {64, 0, 0}, {65, 0, 0}, {5, 0, 170}};
    open("a", "w");
    open("b", "w"); // handle 3: slot 1, which an even 2 must not reach
    for (const Case &k : cases) {
        Call c = call(bi_fclose, {k.handle});
        EXPECT_EQ(c.error, k.error) << k.handle;
        EXPECT_EQ(c.result, k.result) << k.handle;
    }
    EXPECT_NE(tabfiles[0], nullptr) << "handle 1 untouched";
    EXPECT_NE(tabfiles[1], nullptr) << "handle 3 untouched";
    EXPECT_EQ(call(bi_fclose, {1}).result, 1);
    EXPECT_EQ(call(bi_fclose, {1}).error, 170) << "closed twice";
}

// Bad handles: even ones (2 and 0 while the slots they would halve to are in
// use), free slots, and numbers outside 1..63.
TEST_F(GameFiles, BadHandlesReport170InTheOtherBuiltins) {
    open("a", "w");
    open("b", "w");
    void (*const builtins[])() = {bi_fread, bi_fwrite, bi_fseek, bi_ftell, bi_filelength};
    for (int32_t h : {0, 2, -1, 5, 63, 64, 65}) {
        for (auto b : builtins) {
            // The handle's place differs: it comes last for fread and fwrite, after address and
            // count, and first for the others.
            Call c = b == bi_fread || b == bi_fwrite ? call(b, {data, 1, h})
                     : b == bi_fseek                 ? call(b, {h, 0, 0})
                                                     : call(b, {h});
            EXPECT_EQ(c.error, 170) << "handle " << h;
        }
    }
}

TEST_F(GameFiles, OpenTriesTheNameThenTheExtensionDirectory) {
    // The tries, in order: the name as given, the extension's directory before the whole name, the
    // bare file name, and the extension's directory before the bare name. For saves/score.dat that
    // is saves/score.dat, dat/saves/score.dat, score.dat, dat/score.dat. Each case offers files
    // from different steps, and the earliest must win.
    struct Case {
        const char *asked;
        std::vector<const char *> files; // each holds its own path
        const char *found;               // nullptr: not found
    } cases[] = {
        {"score.dat", {"score.dat", "dat/score.dat"}, "score.dat"},
        {"score.dat", {"dat/score.dat"}, "dat/score.dat"},
        {"saves/score.dat", {"dat/saves/score.dat", "score.dat"}, "dat/saves/score.dat"},
        {"saves/score.dat", {"score.dat", "dat/score.dat"}, "score.dat"},
        {"saves/score.dat", {"dat/score.dat"}, "dat/score.dat"},
        {"SCORE.DAT", {"score.dat"}, "score.dat"},          // another case, after the tries
        {"saves/SCORE.DAT", {"Dat/Score.Dat"}, "Dat/Score.Dat"},
        {"saves\\score.dat", {"saves/score.dat"}, nullptr}, // backslashes as written
        {"score.dat", {"score.dat/x"}, nullptr},            // a directory is no file
        {"missing.dat", {}, nullptr},
    };
    for (const Case &k : cases) {
        // Each case gets an empty folder of its own, so that files of an earlier case cannot
        // satisfy a later try.
        fs::create_directory("case");
        fs::current_path("case");
        for (const char *f : k.files) put(f, f);
        int32_t h = open(k.asked, "r");
        if (k.found) {
            ASSERT_NE(h, 0) << k.asked;
            // full holds the path the open settled on. The file's content is that same path, so
            // the read below confirms that this file was really opened.
            EXPECT_STREQ(full, k.found) << k.asked;
            ASSERT_EQ(call(bi_fread, {data, int32_t(strlen(k.found)), h}).result, 1);
            EXPECT_EQ(bytes(data, strlen(k.found)), k.found) << k.asked;
            call(bi_fclose, {h});
        } else {
            EXPECT_EQ(h, 0) << k.asked;
        }
        // Back to the scratch folder first, since the case folder is about to be removed and later
        // relative names depend on the current directory.
        fs::current_path(dir);
        fs::remove_all("case");
    }
}

TEST_F(GameFiles, ModesOtherThanRWAPlusAreReportedAndLeftOut) {
    put("a.txt", "text");
    EXPECT_EQ(call(bi_fopen, {str("a.txt"), str("rt")}).error, 166);
    // With the error ignored, the letters other than r, w, a and + are dropped and the open goes
    // on with the rest. The result 1 also shows that the reported call above took no slot.
    Call c = call(bi_fopen, {str("a.txt"), str("rt")}, 166);
    ASSERT_EQ(c.result, 1) << "goes on as \"rb\"";
    EXPECT_EQ(call(bi_fread, {data, 4, 1}).result, 1);
    EXPECT_EQ(bytes(data, 4), "text");
    EXPECT_EQ(call(bi_fopen, {str("new.txt"), str("w,ccs=UTF-8")}, 166).result, 3);
    // The file gets its name only when it is closed, so the check for new.txt has to follow this.
    // It also frees slot 1 for the last open.
    EXPECT_EQ(call(bi_fclose, {3}).result, 1);
    EXPECT_TRUE(fs::exists("new.txt"));
    EXPECT_EQ(call(bi_fopen, {str("b.txt"), str("x")}, 166).result, 0) << "nothing left to open";
    EXPECT_FALSE(fs::exists("b.txt"));
    EXPECT_EQ(call(bi_fopen, {str("a.txt"), str("a+")}).result, 3);
}

TEST_F(GameFiles, OpeningForWritingSupersedesThePackedCopy) {
    // The sources lie in a folder the open does not try, so score.dat and other.dat can only be
    // found in the pack file.
    put("packed/score.dat", "PACKED");
    put("packed/other.dat", "OTHER");
    std::string err;
    // The signature is made from the same header words that SetUp put in mem, which ties the pack
    // file to the running program.
    ASSERT_TRUE(build_packfile("game.pak", {program_signature(test_header)},
                               {"packed/score.dat", "packed/other.dat"}, &err))
        << err;
    traced([] { busca_packfile(); });
    ASSERT_EQ(npackfiles, 2);
    call(bi_fclose, {open("other.dat", "r")});
    EXPECT_STREQ(packdir[1].name, "OTHER.DAT") << "reading leaves the entry";
    // "r+" needs an existing file on disk and there is none, so the open fails; the packed entry
    // must outlive that, because nothing has replaced it.
    EXPECT_EQ(open("score.dat", "r+"), 0);
    EXPECT_STREQ(packdir[0].name, "SCORE.DAT") << "a failed open leaves the packed copy";
    call(bi_fclose, {open("score.dat", "w")});
    // An entry is struck out by emptying its name in the directory in memory. The listing below
    // reads game.pak again and shows that the file was marked too.
    EXPECT_EQ(packdir[0].name[0], 0);
    std::string listing;
    ASSERT_TRUE(list_packfile("game.pak", &listing, &err)) << err;
    EXPECT_NE(listing.find("(deleted)"), std::string::npos) << listing;
}

TEST_F(GameFiles, UnitsOfFourBytesRoundUp) {
    mem[glob::file_unit] = 4;
    // Word i holds the byte i + 1 four times, so a value read back tells which unit it came from.
    for (int i = 0; i < 10; i++) mem[data + i] = 0x01010101 * (i + 1);
    int32_t h = open("ten.dat", "w+");
    EXPECT_EQ(call(bi_fwrite, {data, 10, h}).result, 1);
    EXPECT_EQ(call(bi_ftell, {h}).result, 10);
    EXPECT_EQ(call(bi_filelength, {h}).result, 10);
    // Three units are 12 bytes, so the read that follows starts at the fourth word and brings
    // 0x04040404 and 0x05050505.
    EXPECT_EQ(call(bi_fseek, {h, 3, SEEK_SET}).result, 0);
    EXPECT_EQ(call(bi_fread, {data + 20, 2, h}).result, 1);
    EXPECT_EQ(mem[data + 20], 0x04040404);
    EXPECT_EQ(mem[data + 21], 0x05050505);
    // One unit before the end of ten is 9; two back from there is 7.
    call(bi_fseek, {h, -1, SEEK_END});
    EXPECT_EQ(call(bi_ftell, {h}).result, 9);
    call(bi_fseek, {h, -2, SEEK_CUR});
    EXPECT_EQ(call(bi_ftell, {h}).result, 7);
    call(bi_fclose, {h});
    EXPECT_EQ(fs::file_size("ten.dat"), 40u);

    // 41 bytes are ten units and one byte over. The started unit counts, both for the length and
    // for the position at the end.
    put("odd.dat", std::string(41, 'x'));
    h = open("odd.dat", "r");
    call(bi_fseek, {h, 1, SEEK_SET});
    EXPECT_EQ(call(bi_filelength, {h}).result, 11);
    EXPECT_EQ(call(bi_ftell, {h}).result, 1) << "filelength keeps the position";
    call(bi_fseek, {h, 0, SEEK_END});
    EXPECT_EQ(call(bi_ftell, {h}).result, 11) << "41 bytes: 11 units";

    int32_t w = open("buffered.dat", "w");
    // Twelve bytes written and not flushed by the test; the length must include them.
    call(bi_fwrite, {data, 3, w});
    EXPECT_EQ(call(bi_filelength, {w}).result, 3) << "counts what is still buffered";
}

TEST_F(GameFiles, FileUnitOfZeroOrLessBecomesOne) {
    put("five.dat", "12345");
    // A unit of 0 would be a division by zero in the length. The built-in writes the corrected 1
    // back to mem, so the game sees it too.
    for (int32_t unit : {0, -4}) {
        mem[glob::file_unit] = unit;
        int32_t h = open("five.dat", "r");
        EXPECT_EQ(call(bi_filelength, {h}).result, 5);
        EXPECT_EQ(mem[glob::file_unit], 1);
        call(bi_fclose, {h});
    }
}

TEST_F(GameFiles, ShortReadsFillTheLastUnitOrFail) {
    mem[glob::file_unit] = 4;
    put("38.dat", std::string(38, 'a'));
    put("36.dat", std::string(36, 'b'));
    // Filled with 0xFF so that zeros written by the read can be told from bytes it left alone.
    memset(memb + data * 4, 0xFF, 64);
    int32_t h = open("38.dat", "r");
    // 38 bytes hold nine units and half of the tenth. A started unit counts as read, its missing 2
    // bytes set to zero.
    EXPECT_EQ(call(bi_fread, {data, 10, h}).result, 1);
    EXPECT_EQ(bytes(data, 40), std::string(38, 'a') + std::string(2, '\0'));
    EXPECT_EQ(uint8_t(memb[data * 4 + 40]), 0xFF) << "nothing beyond the 10 units";

    h = open("36.dat", "r");
    // 36 bytes are exactly nine units, so nothing of the tenth exists and the read fails.
    EXPECT_EQ(call(bi_fread, {data, 10, h}).error, 127);
    // The failed read has moved the position, so each new attempt starts from the beginning again.
    call(bi_fseek, {h, 0, SEEK_SET});
    EXPECT_EQ(call(bi_fread, {data, 10, h}, 127).result, 0);
    call(bi_fseek, {h, 0, SEEK_SET});
    EXPECT_EQ(call(bi_fread, {data, 9, h}).result, 1) << "exactly the units there are";
    EXPECT_EQ(call(bi_fread, {data, 0, h}).result, 1) << "nothing asked, nothing missing";
}

TEST_F(GameFiles, TransfersOutsideTheDataMoveNothing) {
    put("in.dat", std::string(64, 'z'));
    int32_t r = open("in.dat", "r"), w = open("out.dat", "w");
    mem[glob::file_unit] = 4;
    // A transfer may start at word 1 or later and may end at imem_max: start plus length in words
    // must not exceed it. From imem_max - 3, four words end at imem_max + 1 and are refused,
    // whether asked as 4 units of 4 bytes or 16 of 1. The product of the two largest values does
    // not fit 32 bits.
    struct Case {
        int32_t start, count, unit;
    } cases[] = {
        {0, 1, 4},                      // word 0 is not data
        {imem_max, 0, 4},               // the last word that may start one
        {imem_max - 3, 4, 4},           // ends at imem_max + 1
        {imem_max - 3, 16, 1},          // the same end in bytes
        {data, -1, 4},                  // no negative counts
        {data, 0x7fffffff, 0x7fffffff}, // no overflow
        {-5, 1, 4},
    };
    for (const Case &k : cases) {
        mem[glob::file_unit] = k.unit;
        bool ok = k.start == imem_max; // 0 units from imem_max are fine
        // The two directions report different numbers for the same range error: 125 for reading
        // into mem, 122 for writing from it.
        Call rd = call(bi_fread, {k.start, k.count, r});
        Call wr = call(bi_fwrite, {k.start, k.count, w});
        EXPECT_EQ(rd.error, ok ? 0 : 125) << k.start << " " << k.count;
        EXPECT_EQ(wr.error, ok ? 0 : 122) << k.start << " " << k.count;
    }
    // Position and length are checked after all the cases, so a refused transfer that moved even
    // part of its data would show here.
    EXPECT_EQ(call(bi_ftell, {r}).result, 0) << "nothing was read";
    EXPECT_EQ(call(bi_filelength, {w}).result, 0) << "nothing was written";
    mem[glob::file_unit] = 4;
    EXPECT_EQ(call(bi_fread, {imem_max - 4, 4, r}).result, 1) << "ends at imem_max: allowed";
    EXPECT_EQ(call(bi_fwrite, {data, 2, w}, 0).result, 1);
}

TEST_F(GameFiles, TransfersReachMemoryBlocksUpToTheirEnd) {
    ErrorNumber err;
    // A block from block_alloc has bounds of its own: ten words here, which a transfer may fill
    // but not pass.
    int32_t block = block_alloc(10, &err);
    ASSERT_NE(block, 0);
    mem[glob::file_unit] = 4;
    for (int i = 0; i < 10; i++) mem[block + i] = 100 + i;
    int32_t w = open("block.dat", "w");
    EXPECT_EQ(call(bi_fwrite, {block, 10, w}).result, 1) << "ends at the block's end";
    EXPECT_EQ(call(bi_fwrite, {block, 11, w}).error, 122);
    call(bi_fclose, {w});
    EXPECT_EQ(fs::file_size("block.dat"), 40u);
    // The word just behind the block is block + 10. Starting one further on is refused even for 0
    // units.
    EXPECT_EQ(call(bi_fwrite, {block + 11, 0, open("x", "w")}).error, 122) << "past the block";

    int32_t other = block_alloc(10, &err);
    int32_t r = open("block.dat", "r");
    EXPECT_EQ(call(bi_fread, {other, 10, r}).result, 1);
    EXPECT_EQ(mem[other + 9], 109);
    // The file is 40 bytes, exactly the ten words of the block. One word further in only nine are
    // left, so the same load is refused.
    EXPECT_NE(call(bi_load, {str("block.dat"), other}).result, 0);
    EXPECT_EQ(call(bi_load, {str("block.dat"), other + 1}).error, 125) << "one word too many";
}

// ---------------------------------------------------------------- nothing lost

// The names in the scratch folder, sorted, hidden ones included.
std::vector<std::string> names_here() {
    std::vector<std::string> n;
    for (const auto &e : fs::directory_iterator(".")) n.push_back(e.path().filename().string());
    // The directory is read in no fixed order, and the tests compare whole lists. A leading dot
    // sorts before letters, so temporaries come first.
    std::sort(n.begin(), n.end());
    return n;
}

// A "w" open writes a temporary that replaces the file at fclose: until then
// other opens read the old file; a second "w" of the name empties that
// temporary; the file is replaced where it was opened, whatever the current
// folder is by then; fclose(0) and the run's end replace them too.
TEST_F(GameFiles, AFileOpenedForWritingReplacesTheOldOneWhenClosed) {
    put("score.dat", "OLD");
    const int32_t w = open("score.dat", "w");
    set_bytes(data, "NEW!");
    ASSERT_EQ(call(bi_fwrite, {data, 4, w}).result, 1);
    // Opened while the writer still holds the name: the new text is in the temporary, so this
    // reader gets the old three bytes.
    const int32_t r = open("score.dat", "r");
    EXPECT_EQ(call(bi_fread, {data + 10, 3, r}).result, 1);
    EXPECT_EQ(bytes(data + 10, 3), "OLD") << "the old file until it is closed";
    EXPECT_EQ(call(bi_fclose, {w}).result, 1);
    EXPECT_EQ(read_file("score.dat"), "NEW!");
    EXPECT_EQ(names_here(), (std::vector<std::string>{"score.dat"})) << "no temporary left";

    set_bytes(data, "AB");
    set_bytes(data + 1, "B");
    const int32_t a = open("two.dat", "w");
    call(bi_fwrite, {data, 2, a});
    // It also leaves a's stream with nothing to write at its own close, so "AB" cannot turn up
    // again after b has replaced the file.
    fflush(nullptr); // what a's stream wrote is in the temporary
    const int32_t b = open("two.dat", "w");
    call(bi_fwrite, {data + 1, 1, b});
    fs::create_directory("sub");
    // The file was opened in the folder above; closing it from here must still put it there and
    // not into sub.
    ASSERT_EQ(chdir("sub"), 0);
    EXPECT_EQ(call(bi_fclose, {b}).result, 1);
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(read_file("two.dat"), "B") << "the second open emptied the first one's writing";
    // The close itself succeeds and answers 1, but b has already put the temporary in place, so
    // the content stays "B".
    EXPECT_EQ(call(bi_fclose, {a}).result, 1) << "the first handle no longer replaces the file";
    EXPECT_EQ(read_file("two.dat"), "B");

    open("zero.dat", "w");
    call(bi_fclose, {0});
    EXPECT_TRUE(fs::exists("zero.dat"));
    open("end.dat", "w");
    close_game_files(); // what every end of the run does
    EXPECT_TRUE(fs::exists("end.dat"));
}

// A write that cannot reach the disk (here a file-size limit) leaves the old
// file whole: fclose answers 0 and names the file and the reason.  A
// temporary that a killed process left is removed by the next write of that
// file; one of a process still running stays.
TEST_F(GameFiles, FailedWritesAndKilledWritersLoseNothing) {
    const std::string old(3000, 'o');
    put("big.dat", old);
    std::string said;
    const int32_t name = str("big.dat"), mode = str("w");
    // The size limit holds for the whole process and could not safely be raised again, so a child
    // takes it on. It works on its own copy of mem, with the strings placed before the fork.
    const pid_t child = fork();
    if (child == 0) {
        // Passing the limit raises SIGXFSZ, which would kill the child; ignored, the write fails
        // with an error that the built-in can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        const int32_t h = bi_test::call_builtin(bi_fopen, {name, mode}).result;
        mem[glob::file_unit] = 1;
        // 2000 bytes exceed the limit of 1024, but the stream may keep them in its buffer and
        // report success. Both outcomes are accepted, as codes 10 and 11; what counts is that
        // fclose answers 0. Code 12 means that it did not, or that the open failed.
        const bool wrote = bi_test::call_builtin(bi_fwrite, {data, 2000, h}).result == 1;
        const int32_t closed = bi_test::call_builtin(bi_fclose, {h}).result;
        // _exit leaves at once, without the parent's test teardown or its buffered output being
        // run a second time in the child.
        _exit(h == 1 && closed == 0 ? (wrote ? 10 : 11) : 12);
    }
    int status = 0;
    // Waiting also reaps the child, so its process number no longer belongs to a running process
    // when it is used in a file name below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11))
        << status;
    EXPECT_EQ(read_file("big.dat"), old);
    // The failed close must remove its temporary as well as keep the old file.
    EXPECT_EQ(names_here(), (std::vector<std::string>{"big.dat"}));

    // Temporaries of a process gone (the child, reaped) and of one running (this one's parent).
    put(".big.dat." + std::to_string(child) + "-0.tmp", "LEFT");
    const std::string live = ".big.dat." + std::to_string(getppid()) + "-0.tmp";
    put(live, "LIVE");
    // One ordinary write of the same file has to clear the dead child's temporary and leave the
    // one whose process number is still alive.
    call(bi_fclose, {open("big.dat", "w")});
    EXPECT_EQ(names_here(), (std::vector<std::string>{live, "big.dat"}));
}

} // namespace
