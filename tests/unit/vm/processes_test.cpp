// Processes: creation and nesting, the order of turns, functions whose callers
// wait, CLONE, frame percentages, removal and the family tree.
#include <climits>
#include <string>
#include <vector>

#include "vm_fixture.h"

namespace {

using Trace = std::vector<int32_t>;

class Processes : public VmTest {
  protected:
    bool load_traced(const std::string &body) { return load(std::string(trace_decls) + body); }
    int32_t block(int k) { return id_start + k * iloc_len; } // k-th block after main's
};

// LOG(n) lines in the sources below are expanded by expand().
std::string expand(std::string src) {
    for (size_t at; (at = src.find("LOG(")) != std::string::npos;) {
        size_t close = src.find(')', at);
        std::string arg = src.substr(at + 4, close - at - 4);
        bool number = !arg.empty() && (isdigit(uint8_t(arg[0])) || arg[0] == '-');
        src.replace(at, close - at + 1, log_value(number ? "PUSH " + arg : arg));
    }
    return src;
}

TEST_F(Processes, ACreatedProcessRunsAtOnceInsideItsCreatorsTurn) {
    ASSERT_TRUE(load_traced(expand(R"(
program main
    LOG(1)
    CALLP a
    POP
    LOG(4)
    FRAME
    LOG(6)
end
process a()
    LOG(2)
    CALLP b
    POP
    LOG(3)
    FRAME
    LOG(7)
end
process b()
    LOG(20)
    FRAME
    LOG(21)
end
)")));
    ASSERT_TRUE(frame());
    EXPECT_EQ(trace(), (Trace{1, 2, 20, 3, 4}));
    // The family: main -> a -> b, each in the next block.
    int32_t a = block(1), b = block(2);
    EXPECT_EQ(mem[id_start + loc::child], a);
    EXPECT_EQ(mem[a + loc::parent], id_start);
    EXPECT_EQ(mem[a + loc::child], b);
    EXPECT_EQ(mem[b + loc::parent], a);
    EXPECT_EQ(mem[b + loc::self_id], b);
    EXPECT_EQ(mem[a + loc::caller], 0);
    EXPECT_EQ(procesos, 3);
    EXPECT_EQ(id_end, b);
    VmRun r = run();
    EXPECT_FALSE(r.exited) << r.out;
    EXPECT_EQ(trace(), (Trace{1, 2, 20, 3, 4, 6, 7, 21}));
    EXPECT_EQ(procesos, 0);
}

TEST_F(Processes, TurnsGoByPriorityThenByBlock) {
    ASSERT_TRUE(load_traced(expand(R"(
.local mark
program main
    PUSH2 5, 1
    CALLP p
    POP
    PUSH2 -3, 2
    CALLP p
    POP
    PUSH2 5, 3
    CALLP p
    POP
    PUSH2 10, 4
    CALLP p
    POP
    PUSH2 -2147483648, 5
    CALLP p
    POP
    FRAME
    LOG(0)
    FRAME
    LOG(0)
end
process p(priority, mark)
    LOG(PUSHL mark)
    FRAME
    LOG(PUSHL mark)
    FRAME
    LOG(PUSHL mark)
end
)")));
    VmRun r = run(4);
    EXPECT_FALSE(r.exited) << r.out;
    // Frame 1: each runs as it is created.  Then: 10, the two 5s by block, main's
    // 0, -3; the lowest priority of all is never chosen.
    EXPECT_EQ(trace(), (Trace{1, 2, 3, 4, 5, 4, 1, 3, 0, 2, 4, 1, 3, 0, 2}));
    EXPECT_EQ(procesos, 1);
}

TEST_F(Processes, AFunctionsCallerWaitsAndGetsItsValue) {
    ASSERT_TRUE(load_traced(expand(R"(
.global frames
.global result
program main
    PUSH 100
    CALLP ticker
    POP
    LOG(PUSHG frames)
    PUSH result
    PUSH 7
    PUSH 5
    CALLP f
    ADD
    STOREP
    LOG(PUSHG frames)
    LOG(PUSHG result)
    PUSH result
    PUSH 9
    CALLP g
    STOREP
    LOG(PUSHG frames)
    LOG(PUSHG result)
    PUSH result
    PUSH 2
    CALLP quick
    STOREP
    LOG(PUSHG result)
    LOG(PUSHG frames)
end
process ticker(priority)
loop:
    PUSH frames
    INC
    POP
    FRAME
    JMP loop
end
function f(n)
    private n
    LOG(10)
    FRAME
    LOG(11)
    FRAME
    LOG(12)
    PUSHL n
    ADDK 100
    RETV
end
function g(n)
    private n
    PUSHL n
    ADDK 1
    PUSH 0
    CALLP h
    ADD
    RETV
end
function h(n)
    private n
    FRAME
    PUSHL n
    ADDK 40
    RETV
end
function quick(n)
    private n
    PUSHL n
    MULK 21
    RETV
end
)")));
    VmRun r = run(8);
    EXPECT_FALSE(r.exited) << r.out;
    // main waits from frame 1 to frame 3 for f; f has had its turn in frame 1
    // when it framed; then g (which does not frame) waits for h for a frame.
    // The stack below the call (result, 7) survives the wait.  A function that
    // does not frame answers at once, in the same frame.
    EXPECT_EQ(trace(), (Trace{1, 10, 11, 12, 3, 112, 4, 50, 42, 4}));
    EXPECT_EQ(mem[sym("result")], 42);
    EXPECT_EQ(saved_stack_count(), 0);
}

TEST_F(Processes, AWaitingCallerSleepsWithItsStackSaved) {
    ASSERT_TRUE(load(R"(
program main
    PUSH3 1, 2, 3
    CALLP f
    POP
end
function f()
loop:
    FRAME
    JMP loop
end
)"));
    ASSERT_TRUE(frame());
    int32_t f = block(1);
    EXPECT_EQ(mem[id_start + loc::state], state_asleep);
    EXPECT_NE(mem[id_start + loc::saved_stack], 0);
    EXPECT_EQ(mem[f + loc::caller], id_start + 1); // even: main waits for it
    EXPECT_EQ(mem[f + loc::call_depth], 1);
    EXPECT_EQ(saved_stack_count(), 1);
    // Killing the waiting caller frees its record.
    mem[id_start + loc::state] = state_killed;
    ASSERT_TRUE(frame());
    EXPECT_EQ(saved_stack_count(), 0);
}

TEST_F(Processes, CloneRunsTheCopyInTheSameFrame) {
    ASSERT_TRUE(load_traced(expand(R"(
.local mark
program main
    PUSHLA mark
    PUSH 5
    STOREP
    CLONE original
    LOG(PUSHL mark
    ADDK 100)
    LOG(PUSHL parent)
    RET
original:
    LOG(PUSHL mark)
    LOG(PUSHID)
    FRAME
    LOG(1)
end
)")));
    ASSERT_TRUE(frame());
    int32_t copy = block(1);
    EXPECT_EQ(mem[copy + loc::state], state_free) << "the copy has ended";
    Trace t = trace();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0], 5);
    EXPECT_EQ(t[1], id_start);
    EXPECT_EQ(t[2], 105);
    EXPECT_EQ(t[3], id_start) << "the copy's parent is the original";
    VmRun r = run();
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(trace().back(), 1);
}

TEST_F(Processes, FrameCreditRunsTwiceOrEverySecondFrame) {
    ASSERT_TRUE(load_traced(expand(R"(
.global n
program main
    PUSH 1
    CALLP p
    POP
    PUSH 2
    CALLP q
    POP
loop:
    LOG(0)
    FRAME
    PUSH n
    INC
    PUSH 4
    LT
    JPF done
    JMP loop
done:
    CALLB let_me_alone
    POP
end
process p(x)
l1:
    LOG(1)
    PUSH 50
    FRAMEP
    JMP l1
end
process q(x)
l2:
    LOG(2)
    PUSH 200
    FRAMEP
    JMP l2
end
)")));
    VmRun r = run(10);
    EXPECT_FALSE(r.exited) << r.out;
    EXPECT_EQ(trace(), (Trace{1, 2, 0, 1, /**/ 0, 1, 1, /**/ 0, 1, 1, 2, /**/ 0, 1, 1}));
    EXPECT_EQ(procesos, 0);
}

// A credit that reaches exactly 100 is spent by FRAMEP itself: a process put
// to sleep before its next pick and woken in the next frame runs in it.
TEST_F(Processes, ACreditOfExactlyOneFrameIsSpentAtOnce) {
    ASSERT_TRUE(load_traced(expand(R"(
.global a
program main
    PUSH a
    PUSH 10
    CALLP p
    STOREP
    LOG(0)
    PUSHG a
    PUSH 4
    ADD
    PUSH 3
    STOREP
    FRAME
    LOG(0)
    PUSHG a
    PUSH 4
    ADD
    PUSH 2
    STOREP
    FRAME
    LOG(0)
    FRAME
end
process p(priority)
l:
    LOG(1)
    PUSHLA priority
    PUSH -5
    STOREP
    PUSH 100
    FRAMEP
    PUSHLA priority
    PUSH 10
    STOREP
    JMP l
end
)")));
    VmRun r = run(3);
    EXPECT_FALSE(r.exited) << r.out;
    // Frame 1: p, then main puts it to sleep; frame 2: main wakes it and it runs.
    EXPECT_EQ(trace(), (Trace{1, 0, /**/ 0, 1, /**/ 0, 1}));
}

TEST_F(Processes, FramePercentageZeroIsChosenAgainUntilItsStateChanges) {
    ASSERT_TRUE(load_traced(expand(R"(
.global n
program main
    FRAME
l:
    LOG(7)
    PUSH n
    INC
    PUSH 3
    LT
    JPF done
    PUSH 0
    FRAMEP
    JMP l
done:
end
)")));
    VmRun r = run(3);
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(trace(), (Trace{7, 7, 7}));
    EXPECT_EQ(r.frames, 2);
}

TEST_F(Processes, RemovalRelinksSiblingsAndHandsOrphansToTheRoot) {
    ASSERT_TRUE(load(R"(
program main
    CALLP a
    POP
    CALLP b
    POP
loop:
    FRAME
    JMP loop
end
process a()
    CALLP c
    POP
    CALLP c
    POP
loop:
    FRAME
    JMP loop
end
process b()
loop:
    FRAME
    JMP loop
end
process c()
loop:
    FRAME
    JMP loop
end
)"));
    ASSERT_TRUE(frame());
    int32_t a = block(1), c1 = block(2), c2 = block(3), b = block(4);
    ASSERT_EQ(mem[a + loc::child], c2);
    ASSERT_EQ(mem[id_start + loc::child], b);
    ASSERT_EQ(mem[b + loc::older_sibling], a);
    ASSERT_EQ(mem[c2 + loc::older_sibling], c1);
    int32_t a_words[8];
    memcpy(a_words, mem + a + 30, sizeof a_words);

    elimina_proceso(a);
    EXPECT_EQ(mem[a + loc::state], state_free);
    EXPECT_EQ(memcmp(a_words, mem + a + 30, sizeof a_words), 0) << "the block keeps its words";
    EXPECT_EQ(mem[id_start + loc::child], b) << "the parent's child was another process";
    EXPECT_EQ(mem[b + loc::older_sibling], 0);
    // a's children are now the root's youngest, in their order.
    EXPECT_EQ(mem[id_init + loc::child], c2);
    EXPECT_EQ(mem[c2 + loc::older_sibling], c1);
    EXPECT_EQ(mem[c1 + loc::older_sibling], id_start);
    EXPECT_EQ(mem[id_start + loc::younger_sibling], c1);
    EXPECT_EQ(mem[c1 + loc::parent], id_init);
    EXPECT_EQ(mem[c2 + loc::parent], id_init);
    EXPECT_EQ(procesos, 4);

    // Removing the last block shrinks the table to the last one in use.
    elimina_proceso(b);
    EXPECT_EQ(id_end, c2);
    EXPECT_EQ(mem[id_start + loc::child], 0);
}

TEST_F(Processes, FreedBlocksAreReusedLowestFirst) {
    ASSERT_TRUE(load(R"(
.global got
program main
    PUSH 2
    CALLP a
    POP
    PUSH 0
    CALLP a
    POP
    FRAME
    FRAME
    PUSH got
    PUSH 0
    CALLP a
    STOREP
    CALLB let_me_alone
    POP
end
process a(x)
    PUSHL x
    PUSH 2
    EQ
    JPF stay
    FRAME
    RET
stay:
    FRAME
    JMP stay
end
)"));
    VmRun r = run(5);
    EXPECT_FALSE(r.exited) << r.out;
    EXPECT_EQ(mem[sym("got")], block(1));
    EXPECT_EQ(procesos, 0);
}

TEST_F(Processes, TooManyProcessesEndsTheRun) {
    ASSERT_TRUE(load(R"(
.header max_procs = 3
program main
loop:
    CALLP a
    POP
    JMP loop
end
process a()
    FRAME
end
)"));
    VmRun r = run();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 26);
    EXPECT_EQ(r.out, "Error: Too many process!\n");
    EXPECT_EQ(id_end, id_start + 2 * iloc_len) << "main and two more fit";
}

TEST_F(Processes, CreatingAProcessDeepInTheStackOverflows) {
    std::string src = "program main\n";
    for (int i = 0; i < 2049; i++) src += "PUSH 0\n";
    src += "CALLP a\nend\nprocess a()\nend\n";
    ASSERT_TRUE(load(src));
    VmRun r = run();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.out, "Error: Stack overflow!\n");
}

} // namespace
