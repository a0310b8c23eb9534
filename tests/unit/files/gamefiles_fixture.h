// gamefiles_fixture.h - the file built-ins called as a game calls them, in a
// scratch folder, with strings and data placed in mem.
//
//     TEST_F(GameFiles, Something) {
//         int32_t h = call(bi_fopen, {str("a.dat"), str("w")}).result;
//         Call c = call(bi_fread, {data, 10, h}, 127);   // error 127 ignored
//     }
#pragma once

#include <cstring>
#include <string>

#include "builtin_call.h"
#include "files/gamefiles.h"
#include "files_fixture.h"
#include "logic/blocks.h"

using bi_test::Call;

// The string at word a.
inline std::string at(int32_t a) { return reinterpret_cast<const char *>(memb) + int64_t(a) * 4; }
// The n bytes of mem from word a on.
inline std::string bytes(int32_t a, size_t n) {
    return std::string(reinterpret_cast<const char *>(memb) + int64_t(a) * 4, n);
}
inline void set_bytes(int32_t a, const std::string &s) {
    memcpy(memb + int64_t(a) * 4, s.data(), s.size());
}

class GameFiles : public FilesTest {
  protected:
    static constexpr int32_t data = 2000; // a free stretch of the game's data
    int32_t next_string = 40000;

    void SetUp() override {
        FilesTest::SetUp();
        mem_init_scratch();
        init_blocks();
        init_tabfiles();
        mem[glob::file_unit] = 1;
    }
    void TearDown() override {
        init_tabfiles();
        init_blocks();
        FilesTest::TearDown();
    }

    // A copy of s in mem; its word index.
    int32_t str(const std::string &s) {
        int32_t a = next_string;
        memcpy(memb + int64_t(a) * 4, s.c_str(), s.size() + 1);
        next_string += int32_t(s.size() / 4) + 2;
        return a;
    }
    Call call(void (*handler)(), std::initializer_list<int32_t> args, int ignored = 0) {
        return bi_test::call_builtin(handler, args, ignored);
    }
    int32_t open(const std::string &name, const std::string &mode) {
        return call(bi_fopen, {str(name), str(mode)}).result;
    }
};
