// sound.h - the sound, song, animation and CD-audio built-ins.
//
// The built-ins (load_pcm, sound, change_sound, load_song, song, ...) are
// named in the built-in table and defined in sound.cpp; they take their
// arguments from pila, clamp volumes and speeds, read files through the
// loading sequence and hand the work to the mixer module (audio/mixer.h).
// The animation and CD-audio built-ins answer without playing anything.
#pragma once

#include <cstdint>

constexpr int32_t max_sound_volume = 511;
constexpr int32_t min_sound_frequency = 8;
