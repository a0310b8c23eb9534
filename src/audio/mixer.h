// mixer.h - the audio device, the sound, channel and song tables, and the
// playback-speed effect, all through SDL_mixer.
//
// InitSound() opens the mixer once at start-up (44100 Hz, 16-bit stereo,
// buffers of 1024 frames, eight mixing channels).  When no audio device can
// be opened the run goes on silently: sound_open stays false, loads and plays
// answer -1 and nothing ever plays.  shutdown_sound() closes the device; it
// runs when the process exits.
//
//     int s = LoadSound(bytes, len, 0);     // sound number 0..127, or -1
//     int ch = PlaySound(s, 256, 512);      // channel 0..7 at twice the speed, or -1
//     ChangeSound(ch, 128, 256);            // half volume, recorded speed
//
// Threads: freqEffect runs on SDL's audio thread, everything else on the
// interpreter's.  They share `channels` and `sonido` without a lock: a
// channel's entry and its sound are written before the mixer starts the
// channel (the mixer's own start orders them), and later changes are single
// 32-bit atomic stores (the speed, in ChangeSound) that the effect reads at
// its next call.  A sound is freed through the mixer, which stops every
// channel playing it first.  The effect takes no lock and allocates nothing.
#pragma once

#include <SDL_mixer.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int max_sounds = 128;  // sound table
constexpr int max_songs = 128;   // song table
constexpr int max_channels = 64; // channel table; the mixer has mix_channel_count of them
constexpr int mix_channel_count = 8;
constexpr int mix_rate = 44100;
constexpr int mix_buffer_frames = 1024;

struct SoundSlot {
    uint8_t in_use;   // 1 when the slot holds a sound
    Mix_Chunk *chunk; // the samples, converted to the output format
    uint8_t loop;     // low byte of load_pcm's loop argument: 1 repeats the sound
};

struct SoundChannel {
    std::atomic<int32_t> frequency; // speed in 256ths of the recorded speed (256: as recorded)
    std::atomic<int32_t> volume;    // 0..511, as passed to sound
    std::atomic<int32_t> channel;   // the channel number itself
    std::atomic<int32_t> sound;     // sound number being played
    std::atomic<int32_t> position;  // next 16-bit value of the sound's data to play
};

struct SongSlot {
    uint8_t *data;     // private copy of the song file; null when the slot is free
    int32_t loop;      // non-zero: the song repeats
    Mix_Music *music;  // read from `data` through `stream`
    SDL_RWops *stream; // memory stream over `data`, kept as long as the slot
    size_t length;     // bytes of `data`
};

extern SoundSlot sonido[max_sounds];
extern SoundChannel channels[max_channels];
extern SongSlot cancion[max_songs];
extern bool sound_open; // the mixer opened the audio device
// The player's master volume over all the game's sound, 0..100 (a post-mix
// effect on the audio thread), and mute.
extern std::atomic<int32_t> master_level;
extern std::atomic<bool> master_muted;
extern std::atomic<bool> master_hushed; // silent while the player runs the game fast

// Marks every sound and song slot empty (start-up).
void clear_sound_tables();
// Opens the mixer once, with the decoders it has; prints the decoders
// granted, and "Unable to initialize audio: ..." on stderr when there is no
// device.
void InitSound();
// Stops every channel and the music and closes the device.
void shutdown_sound();

// Result of LoadSound and LoadSong when the memory ceiling (or the allocator)
// refuses: the built-in reports error 100.
constexpr int sound_no_memory = -2;

// Takes the first free sound slot for a WAV file or raw 8-bit samples;
// the sound number, or -1 when it can't be loaded (printing why), or
// sound_no_memory.
int LoadSound(const uint8_t *bytes, size_t length, int32_t loop);
// Frees sound s (stopping the channels that play it); other numbers: nothing.
void UnloadSound(int32_t s);
// Starts sound s on the first free channel at volume 0..511 and speed
// frequency (>= 8, as the built-ins clamp them); the channel, or -1.
int PlaySound(int32_t s, int32_t volume, int32_t frequency);
// Halts channel ch when it plays; -1 halts every channel.
void StopSound(int32_t ch);
// New volume and speed for channel ch (the speed from the effect's next call).
void ChangeSound(int32_t ch, int32_t volume, int32_t frequency);
// 1 while channel ch plays, else 0; for -1 the number of channels playing.
int IsPlayingSound(int32_t ch);

// The playback-speed effect of a channel: fills the channel's part of the
// output (len bytes, 16-bit stereo) from its sound at its speed, nearest
// earlier frame, no interpolation.  At the end a looping sound goes on from
// its start; another one is silent and its channel stops before the next
// buffer.  Registered with the mixer by PlaySound.
void freqEffect(int chan, void *stream, int len, void *udata);

// Why the last LoadSound or LoadSong answered -1: the decoder's reason, or
// what else refused it ("" when it was not refused).
extern char load_refusal[256];

// Takes the first free song slot for a song file in a format the mixer
// reads; the song number, or -1.
int LoadSong(const uint8_t *bytes, size_t length, int32_t loop);
// Stops the music and plays song n (once, or for ever when it loops).  A
// looping FLAC song is played once at a time and started again by
// song_frame(): the mixer's own loop of FLAC music can spin for ever on its
// audio thread, holding the lock every other call waits for.
void PlaySong(int32_t n);
void StopSong();
// Frees song n (stopping it when it plays).
void UnloadSong(int32_t n);
// 1 while a song plays (a looping song that the next frame starts again
// included), else 0.
int IsPlayingSong();
// Once per frame: starts again the looping song the run-time repeats
// itself, when it has ended.
void song_frame();

// The sounds, the channels playing and the songs in a save state
// (vm/state_stream.h).  A song starts again from its beginning.
struct StateOut;
struct StateIn;
void sound_state_out(StateOut &out);
void sound_state_in(StateIn &in);
