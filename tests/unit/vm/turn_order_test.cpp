// Turn order: the scheduler's kept order against a scan of every block before
// each pick, on programs whose processes rewrite each other's priorities,
// states and turn marks (word, byte, 16-bit and string stores), sleep and wake by
// stores and by signal, call functions that wait, yield with FRAMEP and are
// created mid-frame.  Both runs must leave the same log and the same memory
// after every frame.
#include <climits>
#include <string>
#include <vector>

#include "turn_reference.h"
#include "vm_fixture.h"

namespace {

// r = a pseudo-random value masked by `mask` (a linear congruential step on
// the global seed).
std::string rand_masked(int mask) {
    return "PUSH seed\nPUSHG seed\nPUSH 1103515245\nMUL\nPUSH 12345\nADD\nSTORE\nPUSH "
           "8\nSHR\nPUSH " +
           std::to_string(mask) + "\nAND\n";
}

// A world of workers: each turn a worker logs itself, picks another worker
// and does one of nine things to it (a string store into its priority among
// them), then ends its turn one of three ways.
std::string program(int seed, int workers) {
    std::string s = ".global seed = " + std::to_string(seed) + R"(
.global ids[64]
.global nid
.global log[4096]
.global ln
.global r
.global k
.global frames
program main
    PUSH 99
    PUSHLA priority
    STOREP
make:
    PUSH ids
    PUSHG nid
    ADD
)" + rand_masked(7) +
                    R"(
    PUSH 3
    SUB
    CALLP w
    STOREP
    PUSH nid
    INC
    PUSH )" + std::to_string(workers) +
                    R"(
    LT
    JPF made
    JMP make
made:
    PUSH frames
    INC
    POP
)" + rand_masked(3) +
                    R"(
    JPF grow
    JMP wait
grow:
    PUSHG nid
    PUSH 64
    LT
    JPF wait
    PUSH ids
    PUSHG nid
    ADD
)" + rand_masked(7) +
                    R"(
    PUSH 3
    SUB
    CALLP w
    STOREP
    PUSH nid
    INC
    POP
wait:
    FRAME
    JMP made
end
process w(priority)
top:
    PUSH log
    PUSHG ln
    PUSH 4095
    AND
    ADD
    PUSHID
    STOREP
    PUSH ln
    INC
    POP
    PUSH r
    PUSH ids
)" + rand_masked(63) +
                    R"(
    ADD
    LOAD
    STOREP
    PUSHG r
    JPF done
    PUSH k
)" + rand_masked(7) +
                    R"(
    STOREP
    PUSHG k
    PUSH 0
    EQ
    JPF a1
    PUSHG r
    ADDK 24
)" + rand_masked(7) +
                    R"(
    PUSH 3
    SUB
    STOREP
    JMP done
a1:
    PUSHG k
    PUSH 1
    EQ
    JPF a2
    PUSHG r
    ADDK 4
    PUSH 3
    STOREP
    JMP done
a2:
    PUSHG k
    PUSH 2
    EQ
    JPF a3
    PUSHG r
    ADDK 4
    PUSH 2
    STOREP
    JMP done
a3:
    PUSHG k
    PUSH 3
    EQ
    JPF a4
    PUSHG r
    ADDK 9
    PUSH 0
    STOREP
    JMP done
a4:
    PUSHG k
    PUSH 4
    EQ
    JPF a5
    PUSHG r
    ADDK 24
)" + rand_masked(3) +
                    rand_masked(7) + R"(
    BSTORE
    POP
    JMP done
a5:
    PUSHG k
    PUSH 5
    EQ
    JPF a6
    PUSHG r
    ADDK 24
)" + rand_masked(1) +
                    rand_masked(3) + R"(
    WSTORE
    POP
    JMP done
a6:
    PUSHG k
    PUSH 6
    EQ
    JPF a7
    PUSHG r
)" + rand_masked(1) +
                    R"(
    PUSH 1
    ADD
    CALLB signal
    POP
    JMP done
a7:
)" + rand_masked(1) +
                    R"(
    JPF callf
    PUSHG r
    ADDK 24
)" + rand_masked(7) +
                    R"(
    SSTORE
    POP
    JMP done
callf:
    PUSH 5
    CALLP f
    POP
done:
)" + rand_masked(3) +
                    R"(
    PUSH 0
    EQ
    JPF notp
    PUSH 50
    FRAMEP
    JMP top
notp:
)" + rand_masked(3) +
                    R"(
    PUSH 1
    EQ
    JPF plain
    PUSH 150
    FRAMEP
    JMP top
plain:
    FRAME
    JMP top
end
function f(n)
    private n
    FRAME
    PUSHL n
    RETV
end
)";
    return s;
}

class TurnOrder : public VmTest {
  protected:
    // Runs `frames` frames with the scheduler or the scan; returns the image
    // and process words after each frame, and how the run ended.
    std::vector<std::vector<int32_t>> frames_of(const std::string &src, bool rescan, int frames,
                                                std::string *ended) {
        std::vector<std::vector<int32_t>> shots;
        if (!load(src)) return shots;
        exec_budget = 5'000'000;
        bi_test::Ran ran = bi_test::run_catching([&] {
            for (int f = 0; f < frames && procesos > 0; f++) {
                remove_killed();
                clear_turns();
                if (rescan)
                    run_processes_by_rescan();
                else
                    run_processes();
                shots.emplace_back(mem, mem + imem_max);
            }
        });
        *ended = ran.ended ? "ended: " + ran.output : "running";
        mem_release();
        return shots;
    }
};

TEST_F(TurnOrder, KeptOrderMatchesTheScanTurnByTurn) {
    for (int seed : {1, 7, 42, 1234, 99991, 31337}) {
        for (int workers : {3, 12, 40}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << workers << " workers");
            const std::string src = program(seed, workers);
            std::string end_scan, end_kept;
            auto scan = frames_of(src, true, 60, &end_scan);
            auto kept = frames_of(src, false, 60, &end_kept);
            ASSERT_FALSE(scan.empty());
            EXPECT_EQ(end_scan, end_kept);
            ASSERT_EQ(scan.size(), kept.size());
            for (size_t f = 0; f < scan.size(); f++)
                ASSERT_TRUE(scan[f] == kept[f]) << "memory differs after frame " << f + 1;
            // The workers did run and log.
            EXPECT_GT(scan.back()[size_t(sym("ln"))], 60);
        }
    }
}

} // namespace
