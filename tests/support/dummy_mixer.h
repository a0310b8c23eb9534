// dummy_mixer.h - the mixer opened on SDL's dummy audio driver, for the fuzz
// targets that load sounds and songs all the way through it.
//
//     static bool ready = open_dummy_mixer("songs_fuzz");   // aborts without it
#pragma once

#include <cstdio>
#include <cstdlib>

#include "audio/mixer.h"
#include "scratch.h"

inline bool open_dummy_mixer(const char *who) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    quietly(InitSound);
    if (!sound_open) {
        fprintf(stderr, "%s: no audio device (SDL's dummy driver)\n", who);
        abort();
    }
    return true;
}
