// Fuzz target: a program image run by the virtual machine for a bounded
// number of taken jumps, no-ops and frames must end cleanly (finished, exit, a
// run-time error or a fatal line), never crash or overrun.
//
// Input: the ten header words (40 bytes, little-endian) followed by the
// program's words from word 9 on, uncompressed, so that mutations reach the
// code and data directly.  The target packs them into an image file (code
// byte 'j', header at 602, zlib stream) and loads it with the run-time's own
// loader.  The seeds in fuzz/corpus/run/ are assembled programs in that form.
//
// Built-ins of other subsystems need their module's start-up; they end the
// run here, as do all exits, through exit_hook.
#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

// The built-ins that need no other module: the VM's own and the do-nothing ones.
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

// Packs header + raw words into an image file.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setup_once();
    std::vector<uint8_t> image;
    if (!make_image(data, size, image)) return 0;
    FILE *f = fmemopen(image.data(), image.size(), "rb");
    if (!f) return 0;
    ImageStatus status = load_image(f, 0, nullptr);
    fclose(f);
    if (status == image_ok) {
        init_processes();
        init_timing();
        v_function = 0;
        exec_budget = 20000;
        exit_hook = exit_to_fuzzer;
        if (setjmp(jump) == 0)
            for (int frame = 0; frame < 20 && procesos > 0; frame++) vm_frame();
        exit_hook = nullptr;
        exec_budget = INT64_MAX;
    }
    mem_release();
    ignore_errors = false;
    return 0;
}
