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
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vm_fuzz_setup_once();
    std::vector<uint8_t> image;
    if (!make_fuzz_image(data, size, image)) return 0;
    FILE *f = fmemopen(image.data(), image.size(), "rb");
    if (!f) return 0;
    ImageStatus status = load_image(f, 0, nullptr);
    fclose(f);
    if (status == image_ok) {
        init_processes();
        init_timing();
        v_function = 0;
        exec_budget = 20000;
        exit_hook = vm_fuzz_exit;
        if (setjmp(vm_fuzz_jump) == 0)
            for (int frame = 0; frame < 20 && procesos > 0; frame++) vm_frame();
        exit_hook = nullptr;
        exec_budget = INT64_MAX;
    }
    mem_release();
    ignore_errors = false;
    return 0;
}
