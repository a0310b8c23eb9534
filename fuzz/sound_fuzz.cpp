// sound_fuzz.cpp - sound files from arbitrary bytes, loaded into the mixer
// and played through the speed effect.
//
// The input is the sound file: a WAV file, or anything else as raw samples,
// which get the WAV header in front.  SDL's dummy audio driver is opened so
// that the load goes all the way through the mixer's reader and converter.
// A sound that loads is then played by the speed effect, by hand, at several
// speeds to its end, so that every sample of it is read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "audio/mixer.h"
#include "dummy_mixer.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = open_dummy_mixer("sound_fuzz");
    (void)ready;
    int s = -1;
    quietly([&] { s = LoadSound(data, size, size % 2); });
    if (s < 0) return 0;
    // Channel 20 is one the mixer does not have: the effect runs here alone.
    constexpr int chan = 20;
    std::vector<int16_t> buffer(2 * mix_buffer_frames);
    int64_t values = sonido[s].chunk->alen / 2;
    for (int32_t frequency : {256, 97, 1024, 2000, -5}) {
        channels[chan].sound = s;
        channels[chan].frequency = frequency;
        channels[chan].position = 0;
        // Enough buffers to reach the end at the speed asked (a loop goes round).
        int64_t calls = values / int64_t(buffer.size()) + 2;
        for (int64_t i = 0; i < calls && i < 64; i++)
            freqEffect(chan, buffer.data(), int(buffer.size() * 2), nullptr);
        int32_t p = channels[chan].position;
        if (p < 0 || p > values) abort();
    }
    UnloadSound(s);
    return 0;
}
