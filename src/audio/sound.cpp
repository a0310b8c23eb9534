// sound.cpp - the built-ins of sound effects, songs, animations and CD audio.
#include "audio/sound.h"

#include <cstdlib>

#include "audio/mixer.h"
#include "files/resource.h"
#include "graphics/maps.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/trace.h"

static int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Reads sound or song file `name` (a word index) whole through the loading
// sequence and hands it to load; the result of load, -1 after the
// not-found error, 0 after a memory or packfile error (the memory ceiling
// included).
static int32_t load_file(int32_t name, int32_t loop, ErrorNumber not_found,
                         int (*load)(const uint8_t *, size_t, int32_t)) {
    if (!sound_open) return -1; // no device: nothing can be loaded, silently
    char *path = mem_name(name);
    uint8_t *data = nullptr;
    size_t len = 0;
    LoadResult r = path ? load_resource(path, &data, &len) : load_not_found;
    if (r == load_failed) return 0;
    if (r == load_not_found) {
        report_not_found(not_found);
        return -1;
    }
    int32_t n = load(data, len, loop);
    free(data);
    if (n == sound_no_memory) {
        e(err_no_memory);
        return 0;
    }
    if (n < 0 && load_refusal[0]) file_fault(path, "%s", load_refusal);
    return n;
}

// ---------------------------------------------------------------- sound effects

// load_pcm(name, loop): the sound number, or -1.
void bi_load_pcm() {
    int32_t loop = pila[sp--];
    pila[sp] = load_file(pila[sp], loop, err_sound_load, LoadSound);
}

// unload_pcm(sound): the argument.
void bi_unload_pcm() { UnloadSound(pila[sp]); }

// sound(sound, volume, frequency): the channel, or -1.
void bi_sound() {
    int32_t frequency = pila[sp--], volume = pila[sp--];
    volume = clamp(volume, 0, max_sound_volume);
    if (frequency < min_sound_frequency) frequency = min_sound_frequency;
    pila[sp] = PlaySound(pila[sp], volume, frequency);
}

// stop_sound(channel): 0.
void bi_stop_sound() {
    StopSound(pila[sp]);
    pila[sp] = 0;
}

// change_sound(channel, volume, frequency): the channel argument.
void bi_change_sound() {
    int32_t frequency = pila[sp--], volume = pila[sp--];
    volume = clamp(volume, 0, max_sound_volume);
    if (frequency < min_sound_frequency) frequency = min_sound_frequency;
    ChangeSound(pila[sp], volume, frequency);
}

// change_channel(channel, volume, value): the channel argument; the values
// are only clamped.
void bi_change_channel() { sp -= 2; }

// is_playing_sound(channel): 1 or 0; for -1 the number of channels playing.
void bi_is_playing_sound() { pila[sp] = IsPlayingSound(pila[sp]); }

// reset_sound(): 0.
void bi_reset_sound() { pila[++sp] = 0; }

// set_volume(): 0; clamps the three volumes of the set-up structure.
void bi_set_volume() {
    for (int w = 5; w <= 7; w++) setup[w] = clamp(setup[w], 0, 15);
    pila[++sp] = 0;
}

// ---------------------------------------------------------------- songs

// load_song(name, loop): the song number, or -1.
void bi_load_song() {
    int32_t loop = pila[sp--];
    pila[sp] = load_file(pila[sp], loop, err_song_load, LoadSong);
}

// unload_song(song), song(song), set_song_pos(position): the argument.
void bi_unload_song() { UnloadSong(pila[sp]); }
void bi_song() { PlaySong(pila[sp]); }
void bi_set_song_pos() {}

// stop_song(), get_song_pos(), get_song_line(): 0.
void bi_stop_song() {
    StopSong();
    pila[++sp] = 0;
}
void bi_get_song_pos() { pila[++sp] = 0; }
void bi_get_song_line() { pila[++sp] = 0; }

// is_playing_song(): 1 while a song plays, else 0.
void bi_is_playing_song() { pila[++sp] = IsPlayingSong(); }

// ---------------------------------------------------------------- animations and CD audio

// start_fli(name, x, y): 0; no animation is opened.
void bi_start_fli() { pila[sp -= 2] = 0; }
// frame_fli(), end_fli(), reset_fli(), stop_cd(), is_playing_cd(): 0.
void bi_frame_fli() { pila[++sp] = 0; }
void bi_end_fli() { pila[++sp] = 0; }
void bi_reset_fli() { pila[++sp] = 0; }
void bi_stop_cd() { pila[++sp] = 0; }
void bi_is_playing_cd() { pila[++sp] = 0; }
// play_cd(track, mode): the track argument.
void bi_play_cd() { sp--; }
