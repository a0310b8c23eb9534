// Every built-in takes off the stack the number of arguments its line of the
// reference table gives and leaves one result in their place (the do-nothing
// ones neither take nor leave anything), on its error paths as well: the
// assembler's stack check counts on that table.  Each built-in runs in a
// whole run's set-up with every error ignored, once with zero arguments and
// once with arguments that name nothing that exists.
#include <unistd.h>

#include <string>

#include "audio/mixer.h"
#include "files/gamefiles.h"
#include "scratch.h"
#include "simulated_run.h"
#include "vm/builtins.h"
#include "vm/image.h"
#include "vm_fixture.h"

namespace {

class BuiltinCounts : public VmTest {
  protected:
    ScratchFolder scratch{"ryx-counts"};
    void SetUp() override {
        ASSERT_TRUE(load("program main\nloop:\n FRAME\n JMP loop\nend\n"));
        simulated_run::set_up();
        ignore_errors = true;
    }
    void TearDown() override {
        ignore_errors = false;
        if (close_game_files) close_game_files();
        StopSong();
        for (int n = 0; n < max_sounds; n++) UnloadSound(n);
        clock_ticks = SDL_GetTicks;
        clock_delay = SDL_Delay;
        VmTest::TearDown();
    }
};

TEST_F(BuiltinCounts, EveryBuiltinTakesItsArgumentsAndLeavesOneResult) {
    for (int32_t value : {0, -77777}) {
        for (int n = 0; n < builtin_count; n++) {
            const BuiltinHandler handler = table_builtin_handler(n);
            if (handler == bi_exit) continue; // ends the run, whatever its arguments
            const int count = builtin_arguments[n];
            const int32_t base = 10;
            sp = base;
            for (int k = 0; k < count; k++) pila[++sp] = value;
            v_function = n;
            bi_test::Ran r = bi_test::run_catching(handler);
            ASSERT_FALSE(r.ended) << fname[n] << " ended the run";
            // The result takes the first argument's slot, just above what was there.
            const int32_t expected = handler == bi_nothing ? base : base + 1;
            EXPECT_EQ(sp, expected) << fname[n] << " with " << count << " arguments of " << value;
        }
    }
}

} // namespace
