// Benchmarks of the virtual machine: the dispatch loop on a tight integer loop,
// and the scheduler with many processes (busy ones, and idle ones that only
// reach their frame instruction).  Programs are assembled in-process
// and run without pacing, input or drawing (vm_frame).
//
// bench/vm_loop.sh runs BM_VmLoop next to the same loop in Lua and in C;
// bench/vm_suite.sh runs the BM_VmSuite programs next to their Lua twins.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "assembler.h"
#include "runtime/quit_watch.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

namespace {

// sum += i * i % 7 for i = 1 .. n, with sum and n globals and i a local.
const char *loop_source = R"(
.global sum
.global n
program main
    private i
    PUSHLA i
    STOREK 1
loop:
    PUSHL i
    PUSHG n
    LE
    JPF done
    PUSH sum
    PUSHL i
    PUSHL i
    MUL
    PUSH 7
    MOD
    ADDSET
    POP
    PUSHLA i
    INC
    POP
    JMP loop
done:
end
)";

// main creates n processes that each do a little arithmetic every frame.
const char *crowd_source = R"(
.global n
.global made
program main
make:
    PUSHG made
    PUSHG n
    LT
    JPF wait
    CALLP walker
    POP
    PUSH made
    INC
    POP
    JMP make
wait:
    FRAME
    JMP wait
end
process walker()
loop:
    PUSHLA x
    INC
    POP
    PUSHLA y
    PUSHL x
    PUSH 3
    MOD
    ADDSET
    POP
    FRAME
    JMP loop
end
)";

// main creates n processes that only reach their frame instruction.
const char *idle_source = R"(
.header max_procs = 25000
.global n
.global made
program main
make:
    PUSHG made
    PUSHG n
    LT
    JPF wait
    CALLP idle
    POP
    PUSH made
    INC
    POP
    JMP make
wait:
    FRAME
    JMP wait
end
process idle()
loop:
    FRAME
    JMP loop
end
)";

// The suite: each program runs its loop n times (n a global) with locals, as
// its Lua twin in bench/vm_suite.sh does.
struct SuiteProgram {
    const char *name;
    const char *source;
};
const SuiteProgram suite[] = {
    {"integer_loop", R"(
.global n
.global result
program main
    private i
    private s
    PUSHLA i
    STOREK 1
loop:
    PUSHL i
    PUSHG n
    LE
    JPF done
    PUSHLA s
    PUSHL i
    PUSHL i
    MUL
    PUSH 7
    MOD
    ADDSET
    POP
    PUSHLA i
    INC
    POP
    JMP loop
done:
    PUSH result
    PUSHL s
    STOREP
end
)"},
    {"array_loop", R"(
.global n
.global result
.global a[1000]
program main
    private i
    PUSHLA i
    STOREK 1
loop:
    PUSHL i
    PUSHG n
    LE
    JPF done
    PUSH a
    PUSHL i
    PUSH 1000
    MOD
    ADD
    PUSHL i
    ADDSET
    POP
    PUSHLA i
    INC
    POP
    JMP loop
done:
    PUSH result
    PUSHG a + 7
    STOREP
end
)"},
    {"calls", R"(
.global n
.global result
program main
    private i
    private s
    PUSHLA i
    STOREK 1
loop:
    PUSHL i
    PUSHG n
    LE
    JPF done
    PUSHLA s
    PUSHL s
    CALLP f
    STOREP
    PUSHLA i
    INC
    POP
    JMP loop
done:
    PUSH result
    PUSHL s
    STOREP
end
function f(v)
    private v
    PUSHL v
    ADDK 1
    RETV
end
)"},
    {"strings", R"(
.global n
.global result
.string s[64]
program main
    private i
    private c
    PUSHLA i
    STOREK 1
loop:
    PUSHL i
    PUSHG n
    LE
    JPF done
    PUSH s
    PUSH ""
    SSTORE
    POP
    PUSH s
    PUSH "ab"
    SADDSET
    POP
    PUSH s
    PUSH "ab"
    SADDSET
    POP
    PUSH s
    PUSH "ab"
    SADDSET
    POP
    PUSH s
    PUSH "ab"
    SADDSET
    POP
    PUSHLA c
    PUSH s
    PUSH "abababab"
    SEQ
    ADDSET
    POP
    PUSHLA i
    INC
    POP
    JMP loop
done:
    PUSH result
    PUSHL c
    STOREP
end
)"},
    {"processes", R"(
.global n
.global result
program main
    private i
    PUSHLA i
    STOREK 1
loop:
    PUSHL i
    PUSHG n
    LE
    JPF done
    CALLP p
    POP
    PUSHLA i
    INC
    POP
    JMP loop
done:
    PUSH result
    PUSHL i
    STOREP
end
process p()
end
)"},
    {"empty_loop", R"(
.global n
.global result
program main
    private i
    PUSHLA i
    STOREK 1
loop:
    PUSHL i
    PUSHG n
    LE
    JPF done
    PUSHLA i
    INC
    POP
    JMP loop
done:
    PUSH result
    PUSHL i
    STOREP
end
)"},
};

struct Program {
    AsmResult asm_result;
    int32_t first_block = 0;
    bool ok = false;
};

// Assembles and loads source; the root and main process are created afresh by
// restart().
bool load(const char *source, Program &p) {
    p.asm_result = ryx_assemble_text(source, "bench.asm");
    if (!p.asm_result.ok || ryx_load_assembled(p.asm_result.image) != image_ok) {
        fprintf(stderr, "%s", p.asm_result.errors.c_str());
        return false;
    }
    p.first_block = imem;
    p.ok = true;
    return true;
}

void restart(const Program &p) {
    imem = p.first_block;
    init_processes();
    init_timing();
    exec_budget = INT64_MAX;
}

int32_t &global(Program &p, const char *name) { return mem[p.asm_result.symbols[name]]; }

void BM_VmLoop(benchmark::State &state) {
    static Program p;
    if (!p.ok && !load(loop_source, p)) {
        state.SkipWithError("the loop program does not assemble");
        return;
    }
    const int32_t n = int32_t(state.range(0));
    int32_t sum = 0;
    for (auto _ : state) {
        restart(p);
        global(p, "sum") = 0;
        global(p, "n") = n;
        vm_frame();
        sum = global(p, "sum");
    }
    state.counters["n"] = n;
    state.counters["sum"] = sum;
    state.counters["ns_per_iteration"] =
        benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_VmLoop)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// The same loop with the run-time's quit watch installed (the poll at the
// budget point every quit_poll_jumps jumps), to compare with BM_VmLoop.
void BM_QuitWatchLoop(benchmark::State &state) {
    static Program p;
    if (!p.ok && !load(loop_source, p)) {
        state.SkipWithError("the loop program does not assemble");
        return;
    }
    const int32_t n = int32_t(state.range(0));
    for (auto _ : state) {
        restart(p);
        watch_for_quit();
        global(p, "sum") = 0;
        global(p, "n") = n;
        vm_frame();
    }
    exec_poll = nullptr;
    exec_budget = INT64_MAX;
    state.counters["ns_per_iteration"] =
        benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_QuitWatchLoop)->Arg(10'000'000)->Unit(benchmark::kMillisecond);

// One program of the suite (range 0) run for n iterations (range 1).
void BM_VmSuite(benchmark::State &state) {
    const SuiteProgram &sp_ = suite[state.range(0)];
    static Program programs[std::size(suite)];
    Program &p = programs[state.range(0)];
    if (!p.ok && !load(sp_.source, p)) {
        state.SkipWithError("the suite program does not assemble");
        return;
    }
    const int32_t n = int32_t(state.range(1));
    int32_t result = 0;
    for (auto _ : state) {
        restart(p);
        global(p, "n") = n;
        vm_frame();
        result = global(p, "result");
    }
    state.SetLabel(sp_.name);
    state.counters["result"] = result;
    state.counters["ns_per_iteration"] =
        benchmark::Counter(double(n) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_VmSuite)
    ->Args({0, 10'000'000})
    ->Args({1, 10'000'000})
    ->Args({2, 2'000'000})
    ->Args({3, 1'000'000})
    ->Args({4, 1'000'000})
    ->Args({5, 10'000'000})
    ->Unit(benchmark::kMillisecond);

void crowd(benchmark::State &state, const char *source) {
    Program p;
    if (!load(source, p)) {
        state.SkipWithError("the process program does not assemble");
        return;
    }
    const int32_t n = int32_t(state.range(0));
    restart(p);
    global(p, "n") = n;
    vm_frame(); // creates them; each has its first turn inside main's
    if (procesos != n + 1) {
        state.SkipWithError("not every process was created");
        return;
    }
    for (auto _ : state) vm_frame();
    state.counters["processes"] = n;
    state.counters["ns_per_process_frame"] =
        benchmark::Counter(double(n + 1) * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    mem_release();
}

void BM_VmProcesses(benchmark::State &state) { crowd(state, crowd_source); }
BENCHMARK(BM_VmProcesses)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The whole frame's cost per idle process, from 100 to 20,000 of them.
void BM_VmIdle(benchmark::State &state) { crowd(state, idle_source); }
BENCHMARK(BM_VmIdle)->Arg(100)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMicrosecond);

} // namespace
