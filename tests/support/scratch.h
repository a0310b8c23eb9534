// scratch.h - a private scratch folder, files written whole and standard
// output silenced, for fuzz targets and benchmarks that drive the file
// readers.
//
//     static bool ready = enter_scratch_folder("ryx-archive-fuzz");
//     write_file("data.ryx", bytes.data(), bytes.size());
//     quietly([&] { ... });   // what the readers print goes nowhere
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// Makes a new folder "<prefix>-XXXXXX" in the temporary folder, enters it and
// removes it again at exit.  Returns true, for use as a static initialiser.
inline bool enter_scratch_folder(const char *prefix) {
    static std::string scratch;
    scratch = (std::filesystem::temp_directory_path() / prefix).string();
    scratch += "-XXXXXX";
    if (!mkdtemp(scratch.data()) || chdir(scratch.c_str()) != 0) abort();
    atexit([] { std::filesystem::remove_all(scratch); });
    return true;
}

// Writes the file `path` with exactly `size` bytes.
inline void write_file(const char *path, const void *data, size_t size) {
    FILE *f = fopen(path, "wb");
    if (!f) abort();
    if (fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

// Runs fn with standard output sent to /dev/null.
template <class Fn> void quietly(Fn fn) {
    fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    fn();
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
}
