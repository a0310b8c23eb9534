// A program's view of the blocks, strings and sort: instructions read and
// write a block from malloc by word index like any other word of mem, and
// the built-ins work on tables and string variables inside it.
#include "logic/blocks.h"
#include "vm_fixture.h"

namespace {

// An assembled program takes a 100-word block from malloc, works on it with plain instructions and
// with built-ins, and stores one result per step in res; the test then reads res from mem. The
// steps share the block, so their order matters: the 1234 put into b[99] is what the two encode
// calls later change and restore, and free comes last, after the block has been read.
struct BlockProgram : VmTest {};

TEST_F(BlockProgram, InstructionsAndBuiltinsReachABlock) {
    const char *source = R"(
.global b
.global res[12]
program main
    PUSH b
    PUSH 100
    CALLB malloc
    STOREP
    PUSH res            ; 0: odd start
    PUSHG b
    PUSH 2
    MOD
    STOREP
    PUSH res+1          ; 1: zeroed
    PUSHG b
    ADDK 99
    LOAD
    STOREP
    PUSHG b             ; b[99] = 1234 by instruction
    ADDK 99
    PUSH 1234
    STOREP
    PUSH res+2
    PUSHG b
    ADDK 99
    LOAD
    STOREP
    PUSHG b             ; keys 3, 1, 2 sorted inside the block
    PUSH 3
    STOREP
    PUSHG b
    ADDK 1
    PUSH 1
    STOREP
    PUSHG b
    ADDK 2
    PUSH 2
    STOREP
    PUSHG b
    PUSH 1
    PUSH 3
    PUSH 0
    PUSH 0
    PUSH 0
    CALLB sort
    POP
    PUSH res+3
    PUSHG b
    LOAD
    STOREP
    PUSH res+4
    PUSHG b
    ADDK 2
    LOAD
    STOREP
    PUSHG b             ; a string variable of capacity 9 at b[11]
    ADDK 10
    PUSH 0xDAD00009
    STOREP
    PUSHG b
    ADDK 11
    PUSH "hello"
    CALLB strcpy
    POP
    PUSH res+5
    PUSHG b
    ADDK 11
    CALLB strlen
    STOREP
    PUSH res+6
    PUSHG b
    ADDK 11
    SLEN                ; the string instructions see it too
    STOREP
    PUSH res+7          ; encode the block twice: back to 1234
    PUSHG b
    PUSH 100
    PUSH "key"
    CALLB encode
    STOREP
    PUSH res+8
    PUSHG b
    ADDK 99
    LOAD
    STOREP
    PUSHG b
    PUSH 100
    PUSH "key"
    CALLB encode
    POP
    PUSH res+9
    PUSHG b
    ADDK 99
    LOAD
    STOREP
    PUSH res+10
    PUSHG b
    CALLB free
    STOREP
end
)";
    ASSERT_TRUE(load(source));
    init_blocks();
    VmRun r = run();
    ASSERT_FALSE(r.exited) << r.out;
    // sym gives the word index of res, so adding it to mem points at res[0].
    const int32_t *res = mem + sym("res");
    EXPECT_EQ(res[0], 1);
    EXPECT_EQ(res[1], 0);
    EXPECT_EQ(res[2], 1234);
    // A rising sort of three one-word records turns 3, 1, 2 into 1, 2, 3, so b[0] is 1 and b[2] is
    // 3.
    EXPECT_EQ(res[3], 1);
    EXPECT_EQ(res[4], 3);
    EXPECT_EQ(res[5], 5);
    EXPECT_EQ(res[6], 5);
    EXPECT_EQ(res[7], 1);
    // b[99] is the last of the 100 encoded words; a range that ended early would leave 1234 here.
    EXPECT_NE(res[8], 1234);
    EXPECT_EQ(res[9], 1234);
    EXPECT_EQ(res[10], 1);
    EXPECT_EQ(blocks_in_use(), 0);
}

} // namespace
