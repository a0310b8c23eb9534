// scratch.h - a private scratch folder, files written whole and standard
// output silenced, for the tests, fuzz targets and benchmarks that drive the
// file readers.
//
//     ScratchFolder scratch("ryx-files");   // a test: the working directory
//                                           // until scratch ends, then removed
//     static bool ready = enter_scratch_folder("ryx-archive-fuzz");  // whole process
//     write_file("data.ryx", bytes.data(), bytes.size());
//     quietly([&] { ... });   // what the readers print goes nowhere
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// Makes a new folder "<prefix>-XXXXXX" in the temporary folder and enters it;
// its path.
inline std::string make_scratch_folder(const char *prefix) {
    std::string path = (std::filesystem::temp_directory_path() / prefix).string();
    path += "-XXXXXX";
    if (!mkdtemp(path.data()) || chdir(path.c_str()) != 0) abort();
    return path;
}

// A new scratch folder as the working directory for the life of the object;
// at its end the previous working directory comes back and the folder and
// everything in it are removed.
struct ScratchFolder {
    std::filesystem::path path, old_cwd;
    explicit ScratchFolder(const char *prefix) : old_cwd(std::filesystem::current_path()) {
        path = make_scratch_folder(prefix);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::current_path(old_cwd, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;
};

// Makes a new scratch folder, enters it for the rest of the process and
// removes it at exit.  Returns true, for use as a static initialiser.
inline bool enter_scratch_folder(const char *prefix) {
    static std::string scratch;
    scratch = make_scratch_folder(prefix);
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

// For libFuzzer targets that enter a scratch folder: makes the corpus folders
// and files named on the command line absolute and sends crash inputs to the
// folder the fuzzer started in, so that entering the scratch folder on the
// first input changes neither.  Call it from LLVMFuzzerInitialize:
//
//     extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
//         fuzz_paths_absolute(argc, argv);
//         return 0;
//     }
inline void fuzz_paths_absolute(int *argc, char ***argv) {
    static std::vector<std::string> args;
    static std::vector<char *> pointers;
    bool has_prefix = false;
    for (int i = 0; i < *argc; i++) {
        std::string arg = (*argv)[i];
        if (arg.rfind("-artifact_prefix=", 0) == 0 || arg.rfind("-exact_artifact_path=", 0) == 0)
            has_prefix = true;
        if (i > 0 && !arg.empty() && arg[0] != '-') arg = std::filesystem::absolute(arg).string();
        args.push_back(arg);
    }
    if (!has_prefix)
        args.push_back("-artifact_prefix=" + std::filesystem::current_path().string() + "/");
    for (std::string &arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = int(args.size());
    *argv = pointers.data();
}
