// vm_fixture.h - runs assembled programs in-process for the VM tests.
//
// VmTest::load(source) assembles a program with the assembler library, loads
// it through the run-time's loader and creates the root and main processes;
// run() then runs frames (the process part: vm_frame) until no process is left,
// the program calls exit or the run ends on an error.  What the program
// printed, how it ended and its globals can then be checked:
//
//     load("program main\n PUSH 7\n PUSH 0\n CALLB exit\nend\n");
//     VmRun r = run();
//     EXPECT_EQ(r.status, 0);
//     EXPECT_EQ(r.out, "\n");
//
// Programs log values into the global table `trace` with log_value(code), where
// code pushes the value; trace() reads them back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assembler.h"
#include "builtin_call.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

struct VmRun {
    bool exited = false;                  // ended through ryx_exit (exit built-in or an error)
    int status = -1;                      // its status
    std::string out;                      // what the program printed, trace lines aside
    std::vector<std::string> trace_lines; // the trace lines of the run
    int frames = 0;                       // frames run
};

// Declarations every trace-logging program needs.
inline const char *trace_decls = ".global trace[400]\n.global tn\n";

// Code that appends the value pushed by `push` to trace.
inline std::string log_value(const std::string &push) {
    return "PUSH trace\nPUSHG tn\nADD\n" + push + "\nSTOREP\nPUSH tn\nINC\nPOP\n";
}

class VmTest : public ::testing::Test {
  protected:
    AsmResult prog;

    void TearDown() override {
        exit_hook = nullptr;
        exec_budget = INT64_MAX;
        for (int n = 0; n < builtin_count; n++) set_builtin_handler(n, nullptr);
        mem_release();
    }

    // Assembles and loads source; fails the test when it does not assemble.
    bool load(const std::string &source) {
        prog = ryx_assemble_text(source, "test.asm");
        EXPECT_TRUE(prog.ok) << prog.errors << "\n" << source;
        if (!prog.ok) return false;
        std::string message;
        ImageStatus s = ryx_load_assembled(prog.image, &message);
        EXPECT_EQ(s, image_ok) << message;
        if (s != image_ok) return false;
        v_function = 0;
        init_processes();
        init_timing();
        return true;
    }

    // Runs up to max_frames frames, until no process is left or the run ends
    // through ryx_exit.
    VmRun run(int max_frames = 200, int64_t budget = 10'000'000) {
        VmRun r;
        exec_budget = budget;
        bi_test::Ran ran = bi_test::run_catching([&] {
            while (procesos > 0 && r.frames < max_frames) {
                vm_frame();
                ++r.frames;
            }
        });
        r.exited = ran.ended;
        r.status = ran.status;
        r.out = ran.output;
        r.trace_lines = ran.trace;
        return r;
    }

    // Runs one frame (the process part); false when the run ended in it.
    bool frame() {
        return !bi_test::run_catching([] { vm_frame(); }).ended;
    }

    int64_t sym(const std::string &name) {
        auto it = prog.symbols.find(name);
        EXPECT_NE(it, prog.symbols.end()) << name;
        return it == prog.symbols.end() ? 0 : it->second;
    }
    int32_t &global(const std::string &name) { return mem[sym(name)]; }
    std::string string_at(int32_t w) {
        return reinterpret_cast<const char *>(memb + size_t(w) * 4);
    }

    std::vector<int32_t> trace() {
        int32_t base = int32_t(sym("trace"));
        return std::vector<int32_t>(mem + base, mem + base + mem[sym("tn")]);
    }
};
