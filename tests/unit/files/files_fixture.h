// files_fixture.h - a scratch folder as the current directory, a small program
// in mem, and helpers to make and read files.
//
//     TEST_F(FilesTest, Something) {
//         put("fpg/ship.fpg", "SHIP");
//         FILE *f = ryx_open_file(name);
//         EXPECT_EQ(slurp(f), "SHIP");
//     }
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/archive.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "scratch.h"
#include "trace_capture.h"
#include "vm/memory.h"

namespace fs = std::filesystem;

// Header words of the program the tests run as (the signature's input).
constexpr int32_t test_header[9] = {0, 1600, 1700, 0, 4, 0, 40, 7, 2000};

class FilesTest : public ::testing::Test {
  protected:
    ScratchFolder scratch{"ryx-files"};
    fs::path dir = scratch.path;

    void SetUp() override {
        ASSERT_TRUE(mem_allocate(65536));
        for (int i = 0; i < 9; i++) mem[i] = test_header[i];
        packfile_reset();
        datastartpos = 0;
        exebin[0] = 0;
    }
    void TearDown() override {
        packfile_reset();
        archive_release();
        mem_release();
        datastartpos = 0;
        exebin[0] = 0;
    }
};

// Writes bytes to path, creating its directories.
inline void put(const std::string &path, const std::string &bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads a stream to its end and closes it; "<null>" for no stream.
inline std::string slurp(FILE *f) {
    if (!f) return "<null>";
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    fclose(f);
    return s;
}

// Runs a shell command in the current directory; its exit status.
inline int sh(const std::string &command) { return system((command + " >/dev/null").c_str()); }

// The trace lines of fn, each with its line break (they are not printed).
template <class Fn> std::string traced(Fn fn) {
    TraceCapture trace;
    fn();
    return trace.text();
}
