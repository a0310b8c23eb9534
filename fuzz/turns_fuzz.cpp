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

#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/scheduler.h"

static jmp_buf jump;
static void exit_to_fuzzer(int) { longjmp(jump, 1); }
static void stop_run() { longjmp(jump, 1); }

static bool runs_here(BuiltinHandler h) {
    return h == bi_signal || h == bi_get_id || h == bi_set_fps || h == bi_let_me_alone ||
           h == bi_exit || h == bi_ignore_error || h == bi_system || h == bi_nothing;
}

static void setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!freopen("/dev/null", "w", stdout)) { // fatal lines and prints are expected
    }
    for (int n = 0; n < builtin_count; n++)
        if (!runs_here(table_builtin_handler(n))) set_builtin_handler(n, stop_run);
}

static bool make_image(const uint8_t *data, size_t size, std::vector<uint8_t> &image) {
    if (size < 40) return false;
    std::vector<uint8_t> header(data, data + 40);
    const uint8_t *words = data + 40;
    size_t len = size - 40;
    uint32_t unpacked = uint32_t(len);
    for (int i = 0; i < 4; i++) header[36 + i] = uint8_t(unpacked >> (8 * i));
    uLongf packed_len = compressBound(uLong(len));
    std::vector<uint8_t> packed(packed_len);
    if (compress(packed.data(), &packed_len, words, uLong(len)) != Z_OK) return false;
    image.assign(header_offset_j, 0);
    image[2] = 'j';
    image.insert(image.end(), header.begin(), header.end());
    image.insert(image.end(), packed.begin(), packed.begin() + long(packed_len));
    return true;
}

// The choice a scan makes before each pick: the live process of highest
// priority without its turn, ties to the lower block.
static void run_processes_by_rescan() {
    for (;;) {
        ide = 0;
        int32_t best = INT32_MIN;
        for (int32_t p = id_start; p <= id_end; p += iloc_len) {
            const int32_t *b = mem + p;
            if (b[loc::state] == state_alive && b[loc::ran_this_frame] == 0 &&
                b[loc::priority] > best) {
                best = b[loc::priority];
                ide = p;
            }
        }
        if (ide == 0) return;
        int32_t *b = mem + ide;
        if (b[loc::frame_credit] >= 100) {
            b[loc::frame_credit] -= 100;
            b[loc::ran_this_frame] = 1;
            continue;
        }
        id = ide;
        ip = b[loc::resume_ip];
        sp = 0;
        if (b[loc::saved_stack] != 0) {
            saved_stack_restore(ide, b[loc::saved_stack]);
            b[loc::saved_stack] = 0;
        }
        nucleo_exec();
        id = ide;
    }
}

// FNV-1a over the image and the blocks (large images would not fit twenty
// copies each).
static uint64_t memory_hash() {
    uint64_t h = 14695981039346656037ull;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(mem);
    for (size_t i = 0, n = size_t(imem_max) * 4; i < n; i++) h = (h ^ b[i]) * 1099511628211ull;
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
    // Both runs start from the same stack contents and private-data position
    // (a program may read stack slots it never wrote).
    memset(pila - pila_guard, 0, size_t(pila_guard + pila_size + pila_guard) * 4);
    inicio_privadas = 0;
    nstring = 0;
    v_function = 0;
    exec_budget = 20000;
    exit_hook = exit_to_fuzzer;
    static int frame;
    frame = 0;
    if (setjmp(jump) == 0) {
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
    setup_once();
    std::vector<uint8_t> image;
    if (!make_image(data, size, image)) return 0;
    Outcome kept, scan;
    if (!run_once(image, false, kept)) return 0;
    if (!run_once(image, true, scan)) __builtin_trap();
    if (kept.ended != scan.ended || kept.frames != scan.frames || kept.last != scan.last)
        __builtin_trap();
    return 0;
}
