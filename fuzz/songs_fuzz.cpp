// songs_fuzz.cpp - song files from arbitrary bytes, loaded by the mixer and
// played past their end with a loop, as load_song(name, 1) and song() do.
//
// A decoder that spins at the end of its stream, holding the mixer's lock,
// shows here as a run that never ends (the fuzzer's timeout).  SDL's dummy
// audio driver is opened, so that the mixer's thread decodes for real.  The
// seeds in fuzz/corpus/songs are made by fuzz/song_seeds.sh: Ogg Vorbis and
// FLAC (sox, 16 and 24 bits), MOD (modgen) and MIDI.
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "audio/mixer.h"
#include "dummy_mixer.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool ready = open_dummy_mixer("songs_fuzz");
    (void)ready;
    int n = -1;
    quietly([&] { n = LoadSong(data, size, 1); });
    if (n < 0) return 0;
    PlaySong(n);
    // Frames for a while: the song ends and is started again (by the mixer's
    // loop, or by the run-time's for FLAC) at least once when it is short.
    for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < 300;) {
        song_frame();
        if (!IsPlayingSong()) abort(); // a looping song plays throughout
        SDL_Delay(5);
    }
    StopSong();
    UnloadSong(n);
    return 0;
}
