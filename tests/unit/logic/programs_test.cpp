// The logic built-ins called by name from an assembled program, through the
// dispatcher: a process measured and approached, the generator after
// rand_seed, calculate on a string literal, and asin's error ending the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm_fixture.h"

namespace {

class LogicProgram : public VmTest {};

TEST_F(LogicProgram, BuiltinsByName) {
    std::string body = "PUSHLA x\nPUSH 50\nSTOREP\nPUSHLA y\nPUSH 60\nSTOREP\n"
                       "PUSHLA angle\nPUSH 90000\nSTOREP\n"
                       "PUSH other\nPUSH 150\nPUSH 60\nCALLP target\nSTOREP\n";
    for (const char *push : {
             "PUSHG other\nCALLB get_angle", // straight right
             "PUSHG other\nCALLB get_dist",
             "PUSH 100\nCALLB advance", // up by 100
             "PUSHL x",
             "PUSHL y",
             "PUSHG other\nCALLB get_angle", // now down and right
             "PUSHG other\nCALLB get_dist",
             "PUSH 42\nCALLB rand_seed",
             "PUSH2 1, 100\nCALLB rand",
             "PUSH2 100, 1\nCALLB rand",
             "PUSH \"(2+3)*4 - sqrt 16\"\nCALLB calculate",
             "PUSH 30000\nCALLB sin",
             "PUSH 270000\nCALLB tan",
             "PUSH2 2, 31\nCALLB pow",
             "PUSH 350000\nPUSH2 10000, 5000\nCALLB near_angle",
         })
        body += log_value(push);
    body += "PUSH 1001\nCALLB asin\n";
    ASSERT_TRUE(load(std::string(trace_decls) + ".global other\nprogram main\n" + body +
                     "end\nprocess target(x, y)\nloop:\nFRAME\nJMP loop\nend\n"));
    VmRun r = run();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 26);
    EXPECT_NE(r.out.find("Error 171 (asin)"), std::string::npos) << r.out;
    EXPECT_EQ(trace(), (std::vector<int32_t>{0, 100, 0, 50, -40, -45000, 141, 42, 3, 97, 16, 500,
                                             INT32_MIN, INT32_MIN, -5000}));
}

} // namespace
