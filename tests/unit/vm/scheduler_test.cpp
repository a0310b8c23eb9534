// The frame clock: timers, the measured rate, pacing and skipped frames, on a
// simulated millisecond clock; the splash wait; killed processes at the frame
// start.
#include <cmath>
#include <vector>

#include "render/video.h"
#include "runtime/mainloop.h"
#include "vm_fixture.h"

namespace {

uint32_t now_ms = 0;
std::vector<uint32_t> naps;
uint32_t fake_ticks() { return now_ms; }
void fake_delay(uint32_t ms) {
    naps.push_back(ms);
    now_ms += ms;
}

class Clock : public VmTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(load("program main\nloop:\nFRAME\nJMP loop\nend\n"));
        now_ms = 0;
        naps.clear();
        clock_ticks = fake_ticks;
        clock_delay = fake_delay;
        init_timing();
    }
    void TearDown() override {
        clock_ticks = table_ticks;
        clock_delay = table_delay;
        splashtime = 0;
        VmTest::TearDown();
    }
    // One frame start after `work_ms` of work: returns the clock value at
    // which the frame starts.
    int32_t frame_after(uint32_t work_ms) {
        now_ms += work_ms;
        frame_timing();
        return reloj;
    }
    static inline uint32_t (*table_ticks)() = clock_ticks;
    static inline void (*table_delay)(uint32_t) = clock_delay;
};

TEST_F(Clock, FramesStartAtTheDueClockValues) {
    // At 24 frames per second frame k is due when the clock reaches the sum of
    // k periods of 100 / 24 hundredths, truncated; it starts at the first
    // clock value that reaches that.
    std::vector<int32_t> starts, due;
    double sum = 0;
    for (int k = 1; k <= 12; k++) {
        starts.push_back(frame_after(3));
        sum += 100.0 / 24;
        due.push_back(int32_t(sum));
    }
    EXPECT_EQ(starts, due);
    // The wait sleeps: a handful of naps per frame, not a spin.
    EXPECT_LE(naps.size(), 12u * 25);
    uint32_t slept = 0;
    for (uint32_t n : naps) slept += n;
    EXPECT_GE(slept, 12u * 41 - 12u * 3 - 10);
    EXPECT_EQ(saltar_volcado, 0);
}

TEST_F(Clock, TimersAdvanceByTheTimeBetweenFrameStarts) {
    mem[glob::timer + 0] = 0;
    mem[glob::timer + 9] = -50;
    for (int k = 0; k < 10; k++) frame_after(7);
    // Each frame added the time since the previous frame start's reading.
    int32_t elapsed = ultimo_reloj;
    EXPECT_GT(elapsed, 30);
    EXPECT_EQ(mem[glob::timer + 0], elapsed);
    EXPECT_EQ(mem[glob::timer + 9], elapsed - 50);
    // A frame that takes a whole second counts it.
    int32_t before = mem[glob::timer + 3];
    frame_after(1000);
    EXPECT_GE(mem[glob::timer + 3] - before, 100);
}

TEST_F(Clock, MeasuredRateSettlesAtTheFrameRate) {
    for (int k = 0; k < 200; k++) frame_after(1);
    EXPECT_GE(mem[glob::frames_per_second], 23);
    EXPECT_LE(mem[glob::frames_per_second], 24);
    EXPECT_NEAR(ffps, 24, 1);
}

TEST_F(Clock, LateFramesSkipTheirOutputUpToTheLimit) {
    max_saltos = 2;
    frame_after(0);
    std::vector<int> skipped;
    for (int k = 0; k < 9; k++) {
        frame_after(100); // every frame takes a tenth of a second: always late
        skipped.push_back(saltar_volcado);
    }
    EXPECT_EQ(skipped, (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 1, 0}));
}

TEST_F(Clock, WithoutSkippingALateFrameRestartsTheSchedule) {
    frame_after(0);
    int32_t t = frame_after(500);
    EXPECT_EQ(saltar_volcado, 0);
    EXPECT_NEAR(freloj, t + 100.0 / 24, 1e-3);
    // The next frame is due one period after the late one, not at once.
    naps.clear();
    EXPECT_EQ(frame_after(0), int32_t(t + 100.0 / 24));
    EXPECT_FALSE(naps.empty());
}

TEST_F(Clock, SetFpsTakesEffectFromTheNextFrame) {
    frame_after(0);
    double due = freloj;
    pila[1] = 50, pila[2] = 0, sp = 2;
    bi_set_fps();
    EXPECT_EQ(freloj, due);
    int32_t a = frame_after(0);
    int32_t b = frame_after(0);
    EXPECT_EQ(b - a, 2);
}

TEST_F(Clock, TheSplashWaitOnlyServesInputAndSleeps) {
    splashtime = 5000;
    oldticks = now_ms;
    int32_t resume = mem[id_start + loc::resume_ip];
    for (int k = 0; k < 3; k++) mainloop();
    EXPECT_EQ(naps, (std::vector<uint32_t>{10, 10, 10}));
    EXPECT_EQ(mem[id_start + loc::resume_ip], resume) << "no process ran";
    EXPECT_EQ(splashtime, 5000);
}

TEST_F(Clock, KilledProcessesCountUntilTheNextFrameStart) {
    ASSERT_TRUE(load(R"(
.global victim
program main
    PUSH victim
    CALLP p
    STOREP
    PUSHG victim
    PUSH 0
    CALLB signal
    POP
loop:
    FRAME
    JMP loop
end
process p()
loop:
    FRAME
    JMP loop
end
)"));
    ASSERT_TRUE(frame());
    int32_t victim = mem[sym("victim")];
    EXPECT_EQ(mem[victim + loc::state], state_killed);
    EXPECT_EQ(procesos, 2);
    remove_killed();
    EXPECT_EQ(mem[victim + loc::state], state_free);
    EXPECT_EQ(procesos, 1);
}

} // namespace
