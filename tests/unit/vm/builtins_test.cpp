// Built-ins of the virtual machine (signal, get_id, let_me_alone, set_fps,
// exit, ignore_error, system), the dispatcher and the run-time error reports.
#include <initializer_list>
#include <string>
#include <vector>

#include "vm/image.h"
#include "vm_fixture.h"

namespace {

// A family for the process built-ins: main creates a (type 2), a creates b
// (type 3) and c (type 3), main creates d (type 3).  Every process loops on
// FRAME and records its identifier.
const char *family = R"(
.global ida
.global idb
.global idc
.global idd
program main
    PUSH ida
    CALLP a
    STOREP
    PUSH idd
    CALLP d
    STOREP
loop:
    FRAME
    JMP loop
end
process a()
    PUSH idb
    CALLP b
    STOREP
    PUSH idc
    CALLP b
    STOREP
loop:
    FRAME
    JMP loop
end
process b()
loop:
    FRAME
    JMP loop
end
process d()
loop:
    FRAME
    JMP loop
end
)";

// Fixture that loads the family program, runs it for one frame and keeps the identifiers and types
// of the processes it created. Tests then call a built-in's handler directly through call(),
// outside the dispatch loop, and read the effect straight from mem. Tests that load a program of
// their own use run() instead and look at its status, output and globals.
class Builtins : public VmTest {
  protected:
    // An identifier is the index in mem of the process's block, so a field is read as
    // mem[identifier + loc::field].
    int32_t a, b, c, d;
    int32_t type_a, type_b, type_d;

    // One frame is enough: main creates a and d, a creates b and c, and each identifier is stored
    // in its global before the loops are reached. A failed ASSERT only leaves this function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE; otherwise they would go on with unset
    // identifiers.
    void load_family() {
        ASSERT_TRUE(load(family));
        ASSERT_TRUE(frame());
        a = global("ida"), b = global("idb"), c = global("idc"), d = global("idd");
        type_a = prog.types["a"], type_b = prog.types["b"], type_d = prog.types["d"];
    }
    // Calls a built-in as process `as` with the arguments; returns its result
    // and checks that exactly one value was left.
    int32_t call(BuiltinHandler h, std::initializer_list<int32_t> args, int32_t as = 0) {
        // The handlers take the calling process from the global id, so it must be set before the
        // call; 0 stands for main.
        id = as ? as : id_start;
        bi_test::Call r = bi_test::call_builtin(h, args);
        EXPECT_FALSE(r.ended) << r.output;
        return r.result;
    }
    int32_t state(int32_t p) { return mem[p + loc::state]; }
    // The order is main, a, b, c, d. The numbers the tests expect are 1 killed, 2 alive, 3 asleep
    // and 4 frozen, one more than the signal that causes them: signal 2 gives state 3.
    std::vector<int32_t> states() {
        return {state(id_start), state(a), state(b), state(c), state(d)};
    }
};

TEST_F(Builtins, SignalByIdentifierAndByType) {
    ASSERT_NO_FATAL_FAILURE(load_family());
    using S = std::vector<int32_t>;
    EXPECT_EQ(call(bi_signal, {b, 2}), b); // sleep
    EXPECT_EQ(states(), (S{2, 2, 3, 2, 2}));
    EXPECT_EQ(call(bi_signal, {b, 1}), b); // wake
    EXPECT_EQ(call(bi_signal, {a, 3}), a); // freeze a alone
    EXPECT_EQ(states(), (S{2, 4, 2, 2, 2}));
    // 100 added to a signal extends it to the descendants: 102 is signal 2 for a, b and c, while
    // main and d stay at 2. That a was frozen makes no difference, it goes from 4 to 3.
    EXPECT_EQ(call(bi_signal, {a, 102}), a); // sleep a's family
    EXPECT_EQ(states(), (S{2, 3, 3, 3, 2}));
    // A signal by type returns 0 instead of an identifier. b and c share the type and wake, a
    // stays asleep.
    EXPECT_EQ(call(bi_signal, {type_b, 1}), 0); // wake every b, by type
    EXPECT_EQ(states(), (S{2, 3, 2, 2, 2}));
    EXPECT_EQ(call(bi_signal, {id_init, 103}), id_init); // freeze everything below the root
    EXPECT_EQ(states(), (S{4, 4, 4, 4, 4}));
    EXPECT_EQ(call(bi_signal, {type_d, 0}, a), 0); // kill by type
    EXPECT_EQ(state(d), state_killed);
    EXPECT_EQ(procesos, 5) << "killed processes count until the next frame";
}

TEST_F(Builtins, SignalChangesNothingForFreeBlocksAndImpossibleStates) {
    ASSERT_NO_FATAL_FAILURE(load_family());
    // Frees the block at once, so that d is an identifier whose block no longer holds a process.
    elimina_proceso(d);
    EXPECT_EQ(call(bi_signal, {d, 2}), 0);
    EXPECT_EQ(state(d), state_free);
    // Values that give no process state (below 0, 4 to 99, above 103).
    for (int32_t v : {-1, -100, 4, 50, 99, 104, 1000}) {
        EXPECT_EQ(call(bi_signal, {b, v}), b) << v;
        EXPECT_EQ(state(b), state_alive) << v;
    }
    // A value that is neither a live block nor any process's type.
    EXPECT_EQ(call(bi_signal, {a + 2, 0}), 0);
    // a + 2 lies inside a's block but is not its start, so the kill signal must not reach a
    // through it.
    EXPECT_EQ(state(a), state_alive);
}

TEST_F(Builtins, SignalToAFamilySurvivesDamagedLinks) {
    ASSERT_NO_FATAL_FAILURE(load_family());
    // A walk that trusted these links would never end. The signal still has to return and to reach
    // both a and c; the state of b is left unchecked.
    mem[c + loc::older_sibling] = c; // a loop in the sibling chain
    mem[b + loc::child] = a;         // and one back up the tree
    EXPECT_EQ(call(bi_signal, {a, 100}), a);
    EXPECT_EQ(state(a), state_killed);
    EXPECT_EQ(state(c), state_killed);
}

TEST_F(Builtins, GetIdScansByTypeAndStartsAgainAfterAFrame) {
    ASSERT_NO_FATAL_FAILURE(load_family());
    // b and c share a type; d has its own.
    EXPECT_EQ(call(bi_get_id, {type_b}), b);
    // The scan position is kept in the caller's own block, so the same question asked again goes
    // on behind the last answer.
    EXPECT_EQ(call(bi_get_id, {type_b}), c);
    EXPECT_EQ(call(bi_get_id, {type_b}), 0);
    EXPECT_EQ(call(bi_get_id, {type_b}), 0) << "the scan stays at its end";
    EXPECT_EQ(call(bi_get_id, {type_d}), d) << "another type starts afresh";
    EXPECT_EQ(call(bi_get_id, {type_b}), b);
    // Killed and sleeping processes are not found; frozen ones are.
    mem[id_start + loc::scan_next] = 0;
    mem[b + loc::state] = state_killed;
    mem[c + loc::state] = state_frozen;
    EXPECT_EQ(call(bi_get_id, {type_b}), c);
    // A zero position begins a new scan. Without it the call would go on behind c and give 0
    // whatever state c was in.
    mem[id_start + loc::scan_next] = 0;
    mem[c + loc::state] = state_asleep;
    EXPECT_EQ(call(bi_get_id, {type_b}), 0);
    // The caller is never its own answer.
    mem[c + loc::state] = state_alive;
    // b is still killed, which leaves c as the only live process of the type, and c is the one
    // asking.
    EXPECT_EQ(call(bi_get_id, {type_b}, c), 0);
    // A damaged scan position starts a new scan.
    mem[id_start + loc::scan_next] = -12345;
    mem[id_start + loc::scan_filter] = -type_b;
    // b is still killed from above, so the first match of the new scan is c.
    EXPECT_EQ(call(bi_get_id, {type_b}), c);
}

TEST_F(Builtins, GetIdIsResetByFrame) {
    ASSERT_TRUE(load(R"(
.global found[4]
program main
    CALLP p
    POP
    CALLP p
    POP
    PUSH found
    PUSH type p
    CALLB get_id
    STOREP
    FRAME
    PUSH found+1
    PUSH type p
    CALLB get_id
    STOREP
    PUSH found+2
    PUSH type p
    CALLB get_id
    STOREP
    CALLB let_me_alone
    POP
end
process p()
loop:
    FRAME
    JMP loop
end
)"));
    // let_me_alone kills the two p processes, which would loop for ever; main then runs to its end
    // and the run finishes without an exit.
    VmRun r = run();
    EXPECT_FALSE(r.exited) << r.out;
    int32_t found = int32_t(sym("found"));
    // Blocks follow each other iloc_len words apart, main's first, so the two p are one and two
    // blocks after id_start. The second answer repeats the first because FRAME reset the scan;
    // without that it would be the second p.
    EXPECT_EQ(mem[found], id_start + iloc_len);
    EXPECT_EQ(mem[found + 1], id_start + iloc_len);
    EXPECT_EQ(mem[found + 2], id_start + 2 * iloc_len);
}

TEST_F(Builtins, LetMeAloneKillsEveryOtherProcess) {
    ASSERT_NO_FATAL_FAILURE(load_family());
    EXPECT_EQ(call(bi_let_me_alone, {}, a), 0);
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 2, 1, 1, 1}));
    // Killed processes keep their blocks and their place in the count until this step. Afterwards
    // only a is left, so id_end falls back to its block.
    remove_killed();
    EXPECT_EQ(procesos, 1);
    EXPECT_EQ(id_end, a);
    EXPECT_EQ(mem[id_init + loc::child], a) << "the orphan went to the root";
}

TEST_F(Builtins, SetFpsLimitsRateAndSkipping) {
    ASSERT_TRUE(load("program main\nend\n"));
    struct Rate {
        int32_t fps, skip, result;
        double period;
        int saltos;
    };
    // The rate is limited to 4 .. 100 and the skipping to 0 .. 10. The period is 100 / rate, in
    // hundredths of a second: a rate of 3 becomes 4 and gives 25, 101 becomes 100 and gives 1.
    const Rate cases[] = {
        {0, 20, 4, 25, 10},    {3, -1, 4, 25, 0},     {4, 5, 4, 25, 5},  {24, 0, 24, 100.0 / 24, 0},
        {100, 10, 100, 1, 10}, {101, 11, 100, 1, 10}, {-5, 3, 4, 25, 3}, {70, 2, 70, 100.0 / 70, 2},
    };
    for (const Rate &rate : cases) {
        EXPECT_EQ(call(bi_set_fps, {rate.fps, rate.skip}), rate.result) << rate.fps;
        EXPECT_DOUBLE_EQ(ireloj, rate.period) << rate.fps;
        EXPECT_EQ(max_saltos, rate.saltos) << rate.fps;
        EXPECT_EQ(dfps, rate.result) << rate.fps;
    }
}

TEST_F(Builtins, ExitPrintsItsMessageAndEndsWithItsStatus) {
    // The message is assembler source, so the first case pushes a string and the last two push
    // plain numbers, which print nothing but the line end.
    const struct {
        const char *message;
        int status;
        const char *out;
    } cases[] = {
        {"\"bye\"", 3, "bye\n"},
        {"'!'", 0, "!\n"},
        {"0", 200, "\n"},
        {"-5", 1, "\n"},
    };
    for (const auto &exit_case : cases) {
        ASSERT_TRUE(load(std::string("program main\nPUSH ") + exit_case.message + "\nPUSH " +
                         std::to_string(exit_case.status) + "\nCALLB exit\nend\n"));
        VmRun r = run();
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, exit_case.status);
        EXPECT_EQ(r.out, exit_case.out);
    }
}

TEST_F(Builtins, ErrorsAreReportedByNumberBuiltinAndText) {
    ASSERT_TRUE(load("program main\nPUSH 0\nCALLB key\nend\n"));
    VmRun r = run();
    EXPECT_TRUE(r.exited);
    // 26 is the status of a run ended by an error, as opposed to one the program passes to exit
    // itself.
    EXPECT_EQ(r.status, 26);
    EXPECT_EQ(r.out, std::string("Error 101 (key) ") + error_text(101) + "\n\n");
}

TEST_F(Builtins, IgnoredErrorsLetTheBuiltinReturnItsFallback) {
    ASSERT_TRUE(load(R"(
.global r[3]
program main
    PUSH 101
    CALLBD ignore_error
    PUSH r
    PUSH 0
    CALLB key
    STOREP
    PUSH r+1
    PUSH 101
    CALLB ignore_error
    STOREP
    PUSH r+2
    PUSH 130
    CALLB key
    STOREP
    PUSH 1
    CALLB exit
end
)"));
    // Status 1 comes from the program's own exit at its end; had either call of key still been
    // fatal, it would be 26.
    VmRun r = run();
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(nomitidos, 1) << "a number already listed is not added again";
    int32_t res = int32_t(sym("r"));
    // key's fallback is its argument; ignore_error's result is 0.
    EXPECT_EQ(mem[res], 0);
    EXPECT_EQ(mem[res + 1], 0);
    EXPECT_EQ(mem[res + 2], 130);
}

TEST_F(Builtins, The128thIgnoredErrorIsError168) {
    // 127 distinct numbers fill the list; the next one, even one already
    // listed, is error 168, fatal unless 168 itself is listed.
    for (bool list_168 : {false, true}) {
        std::string src = "program main\n";
        for (int n = 0; n < 127; n++)
            src += "PUSH " + std::to_string(list_168 && n == 0 ? 168 : 1000 + n) +
                   "\nCALLBD ignore_error\n";
        // The list holds 127 numbers at this point. 1000 is among them when list_168 is false and
        // new when it is true, since 168 then took its place; the call is an error both times.
        src += "PUSH 1000\nCALLBD ignore_error\nPUSH \"went on\"\nPUSH 0\nCALLB exit\nend\n";
        ASSERT_TRUE(load(src));
        VmRun r = run();
        EXPECT_TRUE(r.exited);
        if (list_168) {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, "went on\n");
        } else {
            EXPECT_EQ(r.status, 26);
            EXPECT_EQ(r.out, std::string("Error 168 (ignore_error) ") + error_text(168) + "\n\n");
        }
        EXPECT_EQ(nomitidos, 127);
    }
}

TEST_F(Builtins, TheImageFlagIgnoresEveryError) {
    ASSERT_TRUE(load(".header flags = 0x201\nprogram main\nPUSH 0\nCALLBD key\nPUSH \"on\"\n"
                     "PUSH 4\nCALLB exit\nend\n"));
    // Loading alone sets the flag, before anything has run: 0x201 is split into the ignore bit
    // 0x200 and the 1 that stays in mem[0].
    EXPECT_TRUE(ignore_errors);
    EXPECT_EQ(mem[0], 1) << "the flag bits are removed";
    VmRun r = run();
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "on\n");
    // The flag is a global that outlives the test; left set, it could hide errors that later tests
    // expect to be fatal.
    ignore_errors = false;
}

TEST_F(Builtins, ErrorsAreIgnoredWhileVFunctionIsMinusOne) {
    ASSERT_TRUE(load("program main\nend\n"));
    v_function = -1;
    bi_test::Ran r = bi_test::run_catching([] { e(err_key_code); });
    EXPECT_FALSE(r.ended) << "e(err_key_code) ended the run: " << r.output;
}

TEST_F(Builtins, NumbersBeyondTheTableAndTheDoNothingOnesLeaveTheStack) {
    ASSERT_TRUE(load(R"(
.global r[4]
program main
    PUSH r
    PUSH 5
    CALLB 200
    STOREP
    PUSH r+1
    PUSH 6
    CALLB system
    STOREP
    PUSH r+2
    PUSH2 7, 8
    CALLB set_fog
    ADD
    STOREP
    PUSH r+3
    PUSH 9
    CALLB stop_mode8
    STOREP
end
)"));
    VmRun r = run();
    EXPECT_FALSE(r.exited) << r.out;
    EXPECT_EQ(r.out, "");
    // Exactly one line: system leaves a trace, while number 200, set_fog and stop_mode8 do nothing
    // silently.
    EXPECT_EQ(r.trace_lines, std::vector<std::string>{"system call not implemented yet"});
    int32_t res = int32_t(sym("r"));
    // With the argument left on the stack, STOREP takes it as if it were the result, so each
    // global receives what was pushed for the call.
    EXPECT_EQ(mem[res], 5);
    EXPECT_EQ(mem[res + 1], 6);
    EXPECT_EQ(mem[res + 2], 15) << "set_fog leaves both arguments";
    EXPECT_EQ(mem[res + 3], 9);
}

// An error report names the built-in as programs know it, also where that
// name is not an identifier; a call by number reaches the same built-in.
TEST_F(Builtins, ErrorReportsNameTheBuiltinCalledByNumber) {
    ASSERT_TRUE(load("program main\nPUSH \"missing.map\"\nCALLB 73\nend\n"));
    VmRun r = run();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.out.rfind("Error ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find(" (load_map/pcx) "), std::string::npos) << r.out;
}

} // namespace
