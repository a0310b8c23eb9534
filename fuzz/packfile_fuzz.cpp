// packfile_fuzz.cpp - packfile directories and members from arbitrary bytes.
//
// The input becomes the only file of a private folder.  Its first signature
// slot is set to the running program's, so that the start-up search reads the
// directory; then every entry is read, one is deleted and read again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/packfile.h"
#include "scratch.h"
#include "vm/memory.h"

static bool set_up() {
    enter_scratch_folder("ryx-packfile-fuzz");
    if (!mem_allocate(4096)) abort();
    const int32_t header[9] = {0, 1600, 1700, 0, 4, 0, 40, 7, 2000};
    memcpy(mem, header, sizeof header);
    return true;
}

// The scratch folder must not move the corpus or the crash files.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_paths_absolute(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = set_up();
    (void)ready;
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.size() >= 12) {
        uint32_t s = program_signature(mem);
        for (int i = 0; i < 4; i++) bytes[8 + size_t(i)] = char(s >> (8 * i));
    }
    write_file("fuzz.pak", bytes.data(), bytes.size());

    quietly([] { // the search prints its mask
        packfile_reset();
        busca_packfile();
        for (int32_t i = 0; i < npackfiles && i < 64; i++) {
            char name[packfile_name_size + 1] = {};
            memcpy(name, packdir[i].name, packfile_name_size);
            if (read_packfile(name) >= 0) free(packptr);
            packptr = nullptr;
            if (i == 0) {
                packfile_del(name);
                if (read_packfile(name) >= 0) abort(); // deleted names are never served
            }
        }
    });
    packfile_reset();
    return 0;
}
