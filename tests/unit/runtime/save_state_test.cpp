// A save state taken between two frames gives back the game exactly: the
// frames after a restore equal those after the save, word for word and pixel
// for pixel; a state that is damaged, of another image or of another format
// version is refused and leaves the run as it was.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "audio/mixer.h"
#include "files/gamefiles.h"
#include "logic/blocks.h"
#include "render/frame.h"
#include "render/video.h"
#include "runtime/mainloop.h"
#include "runtime/save_state.h"
#include "runtime/startup.h"
#include "simulated_run.h"
#include "vm_fixture.h"

namespace {

// Processes made every frame with a random life and killed by it, one that
// waits in a function over a frame, a memory block, a drawing, a text, a map
// put into the background, a scroll moving and a mode-7 plane, a looping
// sound, a file written every frame, a path searched every frame, and a
// running mix of them all.
const char *game = R"(
.global count
.global blk
.global seq
.global picture
.global floor
.global snd
.global fh
.global route[20]
.global found
program main
    PUSH floor
    PUSH 32
    PUSH 32
    PUSH 0
    PUSH 0
    PUSH 0
    CALLB new_map
    STOREP
    PUSH blk
    PUSH 64
    CALLB malloc
    STOREP
    PUSH picture
    PUSH 16
    PUSH 16
    PUSH 8
    PUSH 8
    PUSH 5
    CALLB new_map
    STOREP
    PUSH 3
    PUSH 7
    PUSH 15
    PUSH 0
    PUSH 10
    PUSH 10
    PUSH 60
    PUSH 40
    CALLB draw
    POP
    PUSH 0
    PUSH 100
    PUSH 20
    PUSH 0
    PUSH count
    CALLB write_int
    POP
    PUSH 0
    PUSH 0
    PUSHG picture
    PUSH 0
    PUSH 0
    PUSH 15
    CALLB start_scroll
    POP
    PUSH 0
    PUSH 0
    PUSHG floor
    PUSH 0
    PUSH 0
    PUSH 40
    CALLB start_mode7
    POP
    PUSH snd
    PUSH "beep.pcm"
    PUSH 1
    CALLB load_pcm
    STOREP
    PUSHG snd
    PUSH 256
    PUSH 256
    CALLB sound
    POP
    PUSH fh
    PUSH "log.dat"
    PUSH "w"
    CALLB fopen
    STOREP
loop:
    PUSH scroll+6
    PUSHG count
    STORE
    POP
    PUSH seq
    PUSH 1
    PUSHG fh
    CALLB fwrite
    POP
    PUSH found
    PUSH 0
    PUSH 0
    PUSHG floor
    PUSH 1
    PUSH 0
    PUSH 31
    CALLB rand
    PUSH 0
    PUSH 31
    CALLB rand
    PUSH route
    PUSH 10
    CALLB path_find
    STORE
    POP
    PUSH 1
    PUSH 8
    CALLB rand
    CALLP worker
    POP
    PUSH 0
    PUSHG picture
    PUSH 0
    PUSH 300
    CALLB rand
    PUSH 0
    PUSH 180
    CALLB rand
    CALLB put
    POP
    PUSH seq
    PUSHG seq
    PUSH 31
    MUL
    PUSHG count
    ADD
    PUSH 0
    PUSH 1000
    CALLB rand
    ADD
    STORE
    POP
    PUSH 2
    CALLP wait
    POP
    FRAME
    JMP loop
end
process worker(life)
    private life
w:
    PUSH count
    INC
    POP
    PUSHG blk
    PUSHG count
    PUSH 64
    MOD
    ADD
    PUSHL life
    ADDSET
    POP
    PUSHLA life
    DEC
    POP
    PUSHL life
    PUSH 0
    GT
    JPF gone
    FRAME
    JMP w
gone:
end
function wait(n)
    private n
    FRAME
    PUSHL n
    RETV
end
)";

// Closes the game's files (what a "w" file wrote reaches it).
void close_files() {
    if (close_game_files) close_game_files();
}
// What a run leaves in the mixer, which outlives it in this process.
void unload_sounds() {
    StopSong();
    for (int n = 0; n < max_sounds; n++) UnloadSound(n);
    for (int n = 0; n < max_songs; n++) UnloadSong(n);
}

class SaveState : public VmTest {
  protected:
    std::string folder, back;
    void SetUp() override {
        char cwd[4096];
        back = getcwd(cwd, sizeof cwd) ? cwd : ".";
        folder = temp_path("run");
        mkdir(folder.c_str(), 0700);
        ASSERT_EQ(chdir(folder.c_str()), 0);
        std::ofstream("beep.pcm", std::ios::binary) << std::string(8000, '\x40');
        start();
    }
    // A run of the game from its start.
    void start() {
        ASSERT_TRUE(load(game));
        simulated_run::set_up();
    }
    void TearDown() override {
        close_files();
        unload_sounds();
        clock_ticks = SDL_GetTicks;
        clock_delay = SDL_Delay;
        VmTest::TearDown();
        (void)!chdir(back.c_str());
        (void)!system(("rm -rf '" + folder + "'").c_str());
    }
    std::string file(const char *name) {
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // One whole frame; what the game can observe of it afterwards: mem with
    // its blocks, the screen and the background.
    std::string frame_seen() {
        simulated_run::next_frame();
        bool ended = bi_test::run_catching([] { mainloop(); }).ended;
        EXPECT_FALSE(ended);
        std::string seen(reinterpret_cast<char *>(mem), size_t(arena_start()) * 4);
        for (const MemBlock &b : ryxmalloc)
            if (b.start)
                seen.append(reinterpret_cast<char *>(mem + b.start), size_t(b.end - b.start) * 4);
        seen.append(reinterpret_cast<char *>(copia), size_t(vga_an) * vga_al);
        seen.append(reinterpret_cast<char *>(copia2), size_t(vga_an) * vga_al);
        seen += char('0' + IsPlayingSound(0));
        return seen;
    }
    // Ends a run as a new one would find things: the game's memory gone.
    void TearDownRunOnly() {
        close_files();
        unload_sounds();
        VmTest::TearDown();
    }
    std::string temp_path(const char *name) {
        return std::string(testing::TempDir()) + "/" + name + std::to_string(getpid());
    }
};

TEST_F(SaveState, TheFramesAfterARestoreInAFreshRunAreTheFramesAfterTheSave) {
    for (int f = 0; f < 12; f++) frame_seen();
    ASSERT_GT(global("count"), 10);
    ASSERT_GT(global("found"), 0); // paths were found
    ASSERT_EQ(IsPlayingSound(0), 1);
    const std::string path = temp_path("state");
    std::string why;
    ASSERT_TRUE(write_state_file(path, capture_state(), &why)) << why;
    std::vector<std::string> after;
    for (int f = 0; f < 15; f++) after.push_back(frame_seen());
    // The game went on: processes came and went, the block and the screen changed.
    ASSERT_NE(after.front(), after.back());
    close_files();
    const std::string written = file("log.dat");
    ASSERT_GT(written.size(), 10u);
    // A fresh run, which writes the file anew, takes the state back.
    TearDownRunOnly();
    start();
    frame_seen();
    ASSERT_TRUE(restore_state_file(path, &why)) << why;
    for (int f = 0; f < 15; f++) {
        const std::string seen = frame_seen(), &want = after[size_t(f)];
        size_t d = 0;
        while (d < seen.size() && d < want.size() && seen[d] == want[d]) d++;
        ASSERT_TRUE(seen == want) << "frame " << f << " differs from byte " << d << " of "
                                  << want.size();
    }
    // The file open for writing went on from where it stood.
    close_files();
    EXPECT_EQ(file("log.dat"), written);
    unlink(path.c_str());
}

TEST_F(SaveState, ARefusedStateChangesNothing) {
    for (int f = 0; f < 5; f++) frame_seen();
    // The sound's position moves on the audio thread: stopped, the state stands still.
    StopSound(-1);
    const std::string path = temp_path("bad");
    std::string why;
    ASSERT_TRUE(write_state_file(path, capture_state(), &why)) << why;
    std::string good;
    {
        std::ifstream in(path, std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(in), {});
    }
    frame_seen();
    const std::vector<uint8_t> before = capture_state();
    struct Case {
        const char *what;
        size_t at;       // byte changed
        const char *why; // the line's reason
    } cases[] = {
        {"damaged", good.size() - 3, "damaged"},
        {"other version", 8, "format"},
        {"other image", 12, "another game image"},
        {"not a state", 0, "not a RYX save state"},
    };
    for (const Case &c : cases) {
        std::string bytes = good;
        bytes[c.at] ^= 0x5a;
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_FALSE(restore_state_file(path, &why)) << c.what;
        EXPECT_NE(why.find(path), std::string::npos) << why;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        const std::vector<uint8_t> now = capture_state();
        size_t d = 0;
        while (d < now.size() && d < before.size() && now[d] == before[d]) d++;
        EXPECT_TRUE(now == before) << c.what << ": from byte " << d << " of " << before.size();
    }
    // Cut short, and a state whose checksum holds but whose parts do not.
    std::ofstream(path, std::ios::binary) << good.substr(0, good.size() / 2);
    EXPECT_FALSE(restore_state_file(path, &why));
    std::vector<uint8_t> parts = before;
    parts.resize(parts.size() - 7);
    EXPECT_FALSE(apply_state(parts, &why));
    EXPECT_EQ(capture_state(), before);
    unlink(path.c_str());
}

} // namespace
