// logic_fixture.h - a fresh mem and block table for the game-logic built-ins,
// with helpers that write and read strings and string variables in mem.
//
//     struct MyTest : LogicMem {};
//     int32_t s = string_var(1000, 9, "abc");   // capacity 9 (10 characters)
//     EXPECT_EQ(text_at(s), "abc");
#pragma once

#include <cstring>
#include <string>

#include "builtin_call.h"
#include "logic/blocks.h"

struct LogicMem : testing::Test {
    bi_test::BuiltinMem m;
    LogicMem() { init_blocks(); }

    // Writes text and its terminator from word a; returns a.
    static int32_t put_text(int32_t a, const std::string &text) {
        memcpy(memb + size_t(a) * 4, text.c_str(), text.size() + 1);
        return a;
    }
    // A string variable at word a: the header word before it, then the text.
    static int32_t string_var(int32_t a, int32_t cap, const std::string &text = "") {
        mem[a - 1] = int32_t((0xDADu << 20) | uint32_t(cap));
        return put_text(a, text);
    }
    // The zero-terminated text from word a (at most 4096 bytes).
    static std::string text_at(int32_t a) {
        const char *p = reinterpret_cast<const char *>(memb + size_t(a) * 4);
        return std::string(p, strnlen(p, 4096));
    }
};
