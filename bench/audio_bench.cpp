// audio_bench.cpp - CPU cost of the playback-speed effect: eight channels
// playing at once at speeds other than 256, against the mixer playing the
// same eight sounds without the effect.
//
// SDL's disk audio driver writes to /dev/null without waiting, so the audio
// thread mixes as fast as it can.  A post-mix hook counts the buffers and
// reads the audio thread's own CPU clock; the reported time is that thread's
// CPU time for 200 buffers (4.6 s of sound), and core_share_% is the CPU it
// needs per second of sound: the share of one core that playing costs.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "audio/mixer.h"
#include "scratch.h"

namespace {

constexpr int buffers_per_round = 200;
std::atomic<int64_t> mixed{0};     // buffers mixed
std::atomic<int64_t> thread_ns{0}; // the audio thread's CPU time after the last one

void count_buffer(void *, Uint8 *, int) {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    thread_ns.store(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec);
    mixed.fetch_add(1);
}

bool open_fast_audio() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    quietly(InitSound);
    if (!sound_open) return false;
    Mix_SetPostMix(count_buffer, nullptr);
    return true;
}

void BM_eight_channels(benchmark::State &state, bool speed_effect) {
    if (!open_fast_audio()) {
        state.SkipWithError("no audio device");
        return;
    }
    std::vector<uint8_t> raw(11025);
    for (size_t i = 0; i < raw.size(); i++) raw[i] = uint8_t(128 + ((i * 37) % 61) - 30);
    int s = -1;
    quietly([&] { s = LoadSound(raw.data(), raw.size(), 1); });
    const int32_t speeds[mix_channel_count] = {300, 350, 200, 450, 512, 170, 600, 777};
    for (int ch = 0; ch < mix_channel_count; ch++) {
        if (speed_effect) {
            PlaySound(s, 256, speeds[ch]);
        } else {
            Mix_Volume(ch, 128);
            Mix_PlayChannel(ch, sonido[s].chunk, -1);
        }
    }
    // Each run opens the audio anew, with a new audio thread: its CPU clock
    // is read only once this thread has mixed (a reading left from the last
    // run's thread would make the first difference meaningless).
    mixed.store(0);
    while (mixed.load() < 2) SDL_Delay(1);
    double cpu = 0, sound = 0;
    for (auto _ : state) {
        int64_t b0 = mixed.load(), t0 = thread_ns.load();
        while (mixed.load() < b0 + buffers_per_round) SDL_Delay(1);
        int64_t b1 = mixed.load(), t1 = thread_ns.load();
        double seconds = double(t1 - t0) / 1e9;
        state.SetIterationTime(seconds);
        cpu += seconds;
        sound += double(b1 - b0) * mix_buffer_frames / mix_rate;
    }
    state.counters["core_share_%"] = sound > 0 ? 100.0 * cpu / sound : 0;
    StopSound(-1);
    Mix_SetPostMix(nullptr, nullptr);
    UnloadSound(s);
    shutdown_sound();
}

BENCHMARK_CAPTURE(BM_eight_channels, speed_effect, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_eight_channels, mixer_alone, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
