// trace_test.cpp - trace lines: printed as printf would with a line break,
// handed to a capture instead, or dropped by the switch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trace_capture.h"
#include "vm/trace.h"

namespace {

TEST(Trace, PrintsTheFormattedLineWithItsBreak) {
    testing::internal::CaptureStdout();
    // The format strings carry no line break; trace adds it, once for each call.
    trace("setting new video mode %d %d %x", 320, 200, 0u);
    trace("FOUND IT!");
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "setting new video mode 320 200 0\nFOUND IT!\n");
}

TEST(Trace, ACaptureTakesTheLinesInsteadOfStandardOutput) {
    std::string long_name(5000, 'n'); // longer than any fixed buffer
    testing::internal::CaptureStdout();
    std::vector<std::string> outer_lines;
    {
        // Captures nest: inner takes over trace_hook and gives it back to outer at the end of its
        // scope, so they must end in reverse order of creation.
        TraceCapture outer;
        trace("trying to load [%s]", "a.fpg");
        {
            TraceCapture inner;
            trace("failed to load %s", long_name.c_str());
            EXPECT_EQ(inner.lines, std::vector<std::string>{"failed to load " + long_name});
        }
        // An empty text still counts as a line and reaches outer, since inner is gone by now.
        trace("%s", "");
        // Copied out because outer ends with this scope, while the checks come after it.
        outer_lines = outer.lines;
    }
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(outer_lines, (std::vector<std::string>{"trying to load [a.fpg]", ""}));
    EXPECT_EQ(trace_hook, nullptr) << "the last capture restores the hook";
}

TEST(Trace, TheSwitchDropsEveryLine) {
    // Both the hook and standard output are watched, so a dropped line may turn up in neither.
    TraceCapture capture;
    testing::internal::CaptureStdout();
    trace_enabled = false;
    trace("SDL KEY INIT");
    // The switch is global; left off, it would silence the trace tests that run later.
    trace_enabled = true;
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(capture.lines.empty());
    trace("SDL KEY INIT");
    EXPECT_EQ(capture.lines, std::vector<std::string>{"SDL KEY INIT"});
}

} // namespace
