// vm_fuzz.h - what the virtual machine's fuzz targets share: an image packed
// from an input's raw words, and runs that stop at the first built-in of
// another subsystem (the VM's own built-ins run, since they rewrite states).
//
//     vm_fuzz_setup_once();
//     std::vector<uint8_t> image;
//     if (!make_fuzz_image(data, size, image)) return 0;
//     exit_hook = vm_fuzz_exit;
//     if (setjmp(vm_fuzz_jump) == 0) ...   // every end of the run comes back here
#pragma once

#include <zlib.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "vm/builtins.h"
#include "vm/image.h"

inline jmp_buf vm_fuzz_jump;
inline void vm_fuzz_exit(int) { longjmp(vm_fuzz_jump, 1); }
inline void vm_fuzz_stop() { longjmp(vm_fuzz_jump, 1); }

// The built-ins that need no other module: the VM's own and the do-nothing ones.
inline bool vm_builtin_runs_here(BuiltinHandler h) {
    return h == bi_signal || h == bi_get_id || h == bi_set_fps || h == bi_let_me_alone ||
           h == bi_exit || h == bi_ignore_error || h == bi_system || h == bi_nothing;
}

// Once per process: standard output silenced, the other built-ins stop the run.
inline void vm_fuzz_setup_once() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!freopen("/dev/null", "w", stdout)) { // fatal lines and prints are expected
    }
    for (int n = 0; n < builtin_count; n++)
        if (!vm_builtin_runs_here(table_builtin_handler(n))) set_builtin_handler(n, vm_fuzz_stop);
}

// Packs the ten header words and the raw words after them into an image file.
inline bool make_fuzz_image(const uint8_t *data, size_t size, std::vector<uint8_t> &image) {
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
