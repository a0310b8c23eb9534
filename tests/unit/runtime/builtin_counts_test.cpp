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
#include "vm/builtin_docs.h"
#include "vm/image.h"
#include "vm_fixture.h"

namespace {

struct Counted {
    int number;
    const char *ident;
    BuiltinHandler handler;
    int count;
};

const Counted *counted_table(size_t *n) {
    static const int counts[] = {
#define RYX_COUNT(ident, count, arguments, result) count,
        RYX_BUILTIN_DOCS(RYX_COUNT)
#undef RYX_COUNT
    };
    static const Counted table[] = {
#define RYX_ROW(number, ident, name, handler) {number, #ident, handler, counts[number]},
        RYX_BUILTINS(RYX_ROW)
#undef RYX_ROW
    };
    static_assert(sizeof counts / sizeof counts[0] == sizeof table / sizeof table[0]);
    *n = sizeof table / sizeof table[0];
    return table;
}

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
    size_t n = 0;
    const Counted *table = counted_table(&n);
    ASSERT_EQ(n, size_t(builtin_count));
    for (int32_t value : {0, -77777}) {
        for (size_t i = 0; i < n; i++) {
            const Counted &b = table[i];
            if (b.handler == bi_exit) continue; // ends the run, whatever its arguments
            ASSERT_EQ(b.number, int(i));
            const int32_t base = 10;
            sp = base;
            for (int k = 0; k < b.count; k++) pila[++sp] = value;
            v_function = b.number;
            bi_test::Ran r = bi_test::run_catching(b.handler);
            ASSERT_FALSE(r.ended) << b.ident << " ended the run";
            // The result takes the first argument's slot, just above what was there.
            const int32_t expected = b.handler == bi_nothing ? base : base + 1;
            EXPECT_EQ(sp, expected) << b.ident << " with " << b.count << " arguments of " << value;
        }
    }
}

} // namespace
