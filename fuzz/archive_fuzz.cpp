// archive_fuzz.cpp - the data archive from arbitrary bytes.
//
// The input is the archive: as data.ryx when its first byte is even, else
// appended to a small executable behind junk and before the trailer.  Every
// member it lists is looked up, and a name that is not there.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/archive.h"
#include "scratch.h"

// Names of the members minizip lists (at most 16).
static std::vector<std::string> member_names(const char *path) {
    std::vector<std::string> names;
    unzFile z = unzOpen64(path);
    if (!z) return names;
    for (int r = unzGoToFirstFile(z); r == UNZ_OK && names.size() < 16; r = unzGoToNextFile(z)) {
        char name[256];
        if (unzGetCurrentFileInfo64(z, nullptr, name, sizeof name, nullptr, 0, nullptr, 0) ==
            UNZ_OK)
            names.push_back(name);
    }
    unzClose(z);
    return names;
}

// The scratch folder must not move the corpus or the crash files.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzz_paths_absolute(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = enter_scratch_folder("ryx-archive-fuzz");
    (void)ready;
    std::string archive(reinterpret_cast<const char *>(data), size);
    write_file("data.ryx", archive.data(), archive.size());
    std::vector<std::string> names = member_names("data.ryx");
    names.push_back("absent.member");
    if (size > 0 && (data[0] & 1)) {
        std::string exe(13, 'E');
        uint32_t len = uint32_t(size);
        exe += archive;
        for (int i = 0; i < 4; i++) exe += char(i == 0 ? 1 : 0); // image length 1
        for (int i = 0; i < 4; i++) exe += char(len >> (8 * i));
        exe += "DX";
        write_file("game", exe.data(), exe.size());
        datastartpos = 13;
        snprintf(exebin, sizeof exebin, "game");
    } else {
        datastartpos = 0;
        exebin[0] = 0;
    }
    quietly([&] {
        for (std::string &name : names) {
            int n = ryxz_open_file(name.c_str());
            if (n < 0) abort();
            FILE *f = memz_open_file(name.data());
            if (f) {
                char buf[4096];
                while (fread(buf, 1, sizeof buf, f) > 0) {
                }
                fclose(f);
            }
        }
    });
    return 0;
}
