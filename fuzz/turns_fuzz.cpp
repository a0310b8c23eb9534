// Fuzz target: the scheduler's kept turn order against a scan of every block
// before each pick.  A program image (the form of run_fuzz: ten header words,
// then the words from 9 on) runs for up to 20 frames under each; the two runs
// must leave the same memory after every frame (compared by hash) and end the
// same way.
//
// Built-ins of other subsystems end the run, as do all exits, through
// exit_hook; the VM's own (signal, let_me_alone...) run, since they rewrite
// states.
#include <zlib.h>

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "turn_reference.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm_fuzz.h"

// A hash of the image and the blocks (large images would not fit twenty
// copies each), two words at a time: an image may declare millions of words,
// and the hash runs after every frame of both runs.
// The hash is the harness's own work: it gets no coverage callbacks, which
// would otherwise cost more than the runs it checks.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
static uint64_t
memory_hash() {
    uint64_t h = 14695981039346656037ull;
    const size_t words = size_t(imem_max);
    for (size_t i = 0; i + 1 < words; i += 2) {
        uint64_t pair;
        memcpy(&pair, mem + i, 8);
        h = (h ^ pair) * 1099511628211ull;
        h ^= h >> 29;
    }
    if (words & 1) h = (h ^ uint32_t(mem[words - 1])) * 1099511628211ull;
    return h;
}

struct Outcome {
    std::vector<uint64_t> frames; // memory after each frame
    std::vector<int64_t> last;    // and where the run stopped
    bool ended = false;
};

static bool run_once(const std::vector<uint8_t> &image, bool rescan, Outcome &out) {
    FILE *f = fmemopen(const_cast<uint8_t *>(image.data()), image.size(), "rb");
    if (!f) return false;
    ImageStatus status = load_image(f, 0, nullptr);
    fclose(f);
    if (status != image_ok) {
        mem_release();
        return false;
    }
    init_processes();
    init_timing();
    // Both runs start from the same private-data position (init_processes
    // clears the stack).
    inicio_privadas = 0;
    nstring = 0;
    v_function = 0;
    exec_budget = 20000;
    exit_hook = vm_fuzz_exit;
    static int frame;
    frame = 0;
    if (setjmp(vm_fuzz_jump) == 0) {
        for (; frame < 20 && procesos > 0; frame++) {
            remove_killed();
            clear_turns();
            if (rescan)
                run_processes_by_rescan();
            else
                run_processes();
            out.frames.push_back(memory_hash());
        }
    } else {
        out.ended = true;
    }
    out.last.push_back(int64_t(memory_hash()));
    out.last.push_back(frame);
    out.last.push_back(procesos);
    out.last.push_back(id_end);
    exit_hook = nullptr;
    exec_budget = INT64_MAX;
    mem_release();
    ignore_errors = false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vm_fuzz_setup_once();
    std::vector<uint8_t> image;
    if (!make_fuzz_image(data, size, image)) return 0;
    Outcome kept, scan;
    if (!run_once(image, false, kept)) return 0;
    if (!run_once(image, true, scan)) __builtin_trap();
    if (kept.ended != scan.ended || kept.frames != scan.frames || kept.last != scan.last)
        __builtin_trap();
    return 0;
}
