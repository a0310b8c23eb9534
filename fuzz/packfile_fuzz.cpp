// packfile_fuzz.cpp - packfile directories and members from arbitrary bytes.
//
// The input becomes the only file of a private folder.  Its first signature
// slot is set to the running program's, so that the start-up search reads the
// directory; then every entry is read, one is deleted and read again.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/packfile.h"
#include "vm/memory.h"

static std::string scratch; // removed again at exit

static bool enter_scratch_folder() {
    scratch = (std::filesystem::temp_directory_path() / "ryx-packfile-fuzz-XXXXXX").string();
    if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) abort();
    atexit([] { std::filesystem::remove_all(scratch); });
    if (!mem_allocate(4096)) abort();
    const int32_t header[9] = {0, 1600, 1700, 0, 4, 0, 40, 7, 2000};
    memcpy(mem, header, sizeof header);
    return true;
}

// Runs fn with standard output sent nowhere (the search prints its mask).
template <class Fn> static void quietly(Fn fn) {
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = enter_scratch_folder();
    (void)ready;
    std::string bytes(reinterpret_cast<const char *>(data), size);
    if (bytes.size() >= 12) {
        uint32_t s = program_signature(mem);
        for (int i = 0; i < 4; i++) bytes[8 + size_t(i)] = char(s >> (8 * i));
    }
    FILE *f = fopen("fuzz.pak", "wb");
    if (!f) abort();
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);

    quietly([] {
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
