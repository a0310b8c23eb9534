// state_fuzz.cpp - a save state's bytes (after the file's checksum, which a
// downloaded state may carry as well as any other) taken back into a small
// running game: it is refused, or applied and the game's next frames run.
//
// The game makes processes, a memory block, a map, a drawing, a text, a
// scroll, a mode-7 plane and a file being written, so that every part of a
// state has something in it.  The corpus holds the state of that game after
// a few frames (RYX_STATE_SEED=FILE writes it).
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "assembler.h"
#include "files/gamefiles.h"
#include "render/video.h"
#include "runtime/mainloop.h"
#include "runtime/save_state.h"
#include "runtime/startup.h"
#include "scratch.h"
#include "simulated_run.h"
#include "vm/exit.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm_fuzz.h"

namespace {

const char *game = R"(
.header max_procs = 16
.global blk
.global picture
.global fh
program main
    PUSH 64016
    CALLB set_mode
    POP
    PUSH blk
    PUSH 16
    CALLB malloc
    STOREP
    PUSH picture
    PUSH 8
    PUSH 8
    PUSH 4
    PUSH 4
    PUSH 3
    CALLB new_map
    STOREP
    PUSH 2
    PUSH 7
    PUSH 15
    PUSH 0
    PUSH 1
    PUSH 1
    PUSH 20
    PUSH 10
    CALLB draw
    POP
    PUSH 0
    PUSH 4
    PUSH 4
    PUSH 0
    PUSH blk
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
    PUSHG picture
    PUSH 0
    PUSH 0
    PUSH 4
    CALLB start_mode7
    POP
    PUSH fh
    PUSH "out.dat"
    PUSH "w"
    CALLB fopen
    STOREP
loop:
    CALLP walker
    POP
    PUSH blk
    PUSH 1
    PUSHG fh
    CALLB fwrite
    POP
    FRAME
    JMP loop
end
process walker()
    PUSHLA x
    PUSH 0
    PUSH 63
    CALLB rand
    STORE
    POP
    FRAME
end
)";

// Runs a frame; false when the run ended in it.
bool frame() {
    simulated_run::next_frame();
    exit_hook = vm_fuzz_exit;
    const bool ran = setjmp(vm_fuzz_jump) == 0;
    if (ran) mainloop();
    exit_hook = nullptr;
    return ran;
}

bool set_up() {
    enter_scratch_folder("ryx-state-fuzz");
    AsmResult a = ryx_assemble_text(game, "state.asm");
    if (!a.ok || ryx_load_assembled(a.image) != image_ok) abort();
    simulated_run::set_up();
    for (int f = 0; f < 4; f++)
        if (!frame()) abort();
    if (const char *seed = getenv("RYX_STATE_SEED")) {
        const std::vector<uint8_t> s = capture_state();
        FILE *f = fopen(seed, "wb");
        if (!f || fwrite(s.data(), 1, s.size(), f) != s.size() || fclose(f) != 0) abort();
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    static const std::vector<uint8_t> start = capture_state();
    (void)ready;
    std::string why;
    if (apply_state(std::vector<uint8_t>(data, data + size), &why)) {
        for (int f = 0; f < 3; f++)
            if (!frame()) break;
        // Back to where the game stood for the next input.
        if (!apply_state(start, &why)) abort();
    }
    return 0;
}
