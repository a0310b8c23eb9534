// mixer.cpp - SDL_mixer set-up, sounds on eight channels with the speed
// effect, and one song at a time.
#include "audio/mixer.h"

#include <SDL.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "audio/pcmtowav.h"
#include "vm/ceiling.h"
#include "vm/state_stream.h"
#include "vm/trace.h"

// Plays sounds and one song at a time through SDL_mixer, keeping its state in three fixed tables.
// InitSound has to succeed before a load or play does anything. LoadSound turns a file into
// converted samples in a slot, and PlaySound ties a slot to a free channel. From then on
// freqEffect, called on the audio thread, chooses which samples are heard by reading both tables.
// Songs bypass the effect: the mixer streams them from a private copy that lives as long as their
// slot.
SoundSlot sonido[max_sounds];
SoundChannel channels[max_channels];
SongSlot cancion[max_songs];
bool sound_open = false;
// Set even when the device fails to open, so InitSound does not try again until shutdown_sound
// clears it.
static bool mixer_set_up = false;

constexpr auto relaxed = std::memory_order_relaxed;

// The looping song the run-time starts again itself (see PlaySong), or -1.
static int32_t song_repeated = -1;
static int32_t song_playing = -1; // the song last started, until stopped or unloaded

void clear_sound_tables() {
    for (SoundSlot &s : sonido) s.in_use = 0;
    for (SongSlot &s : cancion) s.data = nullptr;
    song_repeated = -1;
}

// ---------------------------------------------------------------- the device

std::atomic<int32_t> master_level{100};
std::atomic<bool> master_muted{false};
std::atomic<bool> master_hushed{false};

// The player's volume over everything the mixer made (sounds and song), on
// the audio thread.
static void master_volume_effect(void *, Uint8 *stream, int len) {
    const int32_t level = master_muted.load() || master_hushed.load() ? 0 : master_level.load();
    if (level >= 100) return;
    Sint16 *s = reinterpret_cast<Sint16 *>(stream);
    for (int i = 0; i < len / 2; i++) s[i] = Sint16(s[i] * level / 100);
}

void InitSound() {
    if (mixer_set_up) return;
    mixer_set_up = true;
    static const struct {
        int flag;
        const char *name;
    } decoders[] = {{MIX_INIT_FLAC, "FLAC "},
                    {MIX_INIT_MOD, "MOD "},
                    {MIX_INIT_MP3, "MP3 "},
                    {MIX_INIT_OGG, "OGG "},
                    {MIX_INIT_FLUIDSYNTH, "FLUIDSYNTH "}};
    int all = 0;
    for (const auto &d : decoders) all |= d.flag;
    int granted = Mix_Init(all);
    if ((granted & all) != all) trace("Mix_Init error: %s", Mix_GetError());
    SDL_ClearError();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0 ||
        Mix_OpenAudio(mix_rate, AUDIO_S16SYS, 2, mix_buffer_frames) < 0) {
        const char *why = SDL_GetError();
        fprintf(stderr, "Unable to initialize audio: %s\n", why[0] ? why : "no audio device");
    } else {
        sound_open = true;
        Mix_SetPostMix(master_volume_effect, nullptr);
        // The audio thread stops before the process ends (not on the exits
        // that tests catch, which go on using the mixer).
        static bool registered = atexit(shutdown_sound) == 0;
        (void)registered;
    }
    char line[64] = "";
    for (const auto &d : decoders)
        if (granted & d.flag) strcat(line, d.name);
    trace("%s", line[0] ? line : "None");
}

// Leaves the sound and song tables as they are. With both flags cleared, a second call does
// nothing more and InitSound can open the device again.
void shutdown_sound() {
    if (sound_open) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        Mix_CloseAudio();
    }
    sound_open = false;
    mixer_set_up = false;
}

// ---------------------------------------------------------------- sounds

char load_refusal[256] = "";

// Notes why a load is refused; -1.
static int refuse(const char *format, ...) __attribute__((format(printf, 1, 2)));
static int refuse(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(load_refusal, sizeof load_refusal, format, args);
    va_end(args);
    return -1;
}

// What the mixer's loading of the WAV image allocates beside the image: the
// samples read from it (four times their length for compressed samples,
// which decode to 16 bits), and the buffer they are converted in, that
// length times the growth SDL's converter gives for the format.
static uint64_t conversion_bytes(const uint8_t *wav, size_t length) {
    WavFormat f;
    int rate = 0, out_channels = 0;
    Uint16 format = 0;
    if (!wav_format(wav, length, &f) || !Mix_QuerySpec(&rate, &format, &out_channels)) return 0;
    const bool pcm = f.tag == 1 && (f.bits == 8 || f.bits == 16);
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, pcm && f.bits == 8 ? AUDIO_U8 : AUDIO_S16LSB, Uint8(f.channels),
                          int(f.rate), format, Uint8(out_channels), rate) < 0)
        return 0;
    const uint64_t samples = uint64_t(f.data_len) * (pcm ? 1 : 4);
    return samples + samples * uint64_t(cvt.len_mult > 0 ? cvt.len_mult : 1);
}

int LoadSound(const uint8_t *bytes, size_t length, int32_t loop) {
    load_refusal[0] = 0;
    if (!sound_open) return -1;
    int s = 0;
    while (s < max_sounds && sonido[s].in_use) s++;
    if (s == max_sounds) return refuse("all %d sound slots are in use", max_sounds);
    // The WAV image: the bytes themselves, or the header and the bytes.
    bool wav = is_wav(bytes, length);
    if (const char *problem = wav ? wav_problem(bytes, length) : nullptr) {
        trace("Mix_LoadWAV: %s", problem);
        return refuse("%s", problem);
    }
    if (length > size_t(INT_MAX) - wav_header_size) {
        trace("failed: err %d", pcm_write_failed);
        return refuse("too large for a sound");
    }
    size_t image_len = wav ? length : length + wav_header_size;
    uint8_t *work = static_cast<uint8_t *>(malloc(image_len));
    if (!work) return refuse("no memory to read it");
    PcmResult r = pcm2wav(bytes, length, work, image_len);
    if (r == pcm_is_wav) {
        memcpy(work, bytes, length);
    } else if (r != pcm_wrapped) {
        trace("failed: err %d", r);
        free(work);
        return refuse("its samples cannot be read (%d)", r);
    }
    // Counted before the mixer makes its buffers: a long sound at a low rate
    // grows more than a hundred times there.  The caller's bytes and the WAV
    // image are held meanwhile.
    if (!can_hold(uint64_t(length) + uint64_t(image_len) + conversion_bytes(work, image_len))) {
        free(work);
        return sound_no_memory;
    }
    SDL_RWops *stream = SDL_RWFromConstMem(work, int(image_len));
    Mix_Chunk *chunk = stream ? Mix_LoadWAV_RW(stream, 1) : nullptr;
    free(work);
    if (!chunk) {
        trace("Mix_LoadWAV: %s", Mix_GetError());
        return refuse("%s", Mix_GetError());
    }
    // A chunk without one whole frame would spin the mixer when it loops.
    if (chunk->alen < 4) {
        Mix_FreeChunk(chunk);
        trace("Mix_LoadWAV: the sound holds no samples");
        return refuse("the sound holds no samples");
    }
    if (!hold_bytes(chunk->alen)) { // the samples would pass the memory ceiling
        Mix_FreeChunk(chunk);
        return sound_no_memory;
    }
    sonido[s] = SoundSlot{1, chunk, uint8_t(loop)};
    return s;
}

void UnloadSound(int32_t s) {
    if (s < 0 || s >= max_sounds) return;
    if (sonido[s].chunk) {
        // The size must be read before the chunk is freed. It gives back what LoadSound counted
        // with hold_bytes.
        release_bytes(sonido[s].chunk->alen);
        Mix_FreeChunk(sonido[s].chunk); // halts the channels playing it
    }
    sonido[s] = SoundSlot{0, nullptr, 0};
}

int PlaySound(int32_t s, int32_t volume, int32_t frequency) {
    if (!sound_open || s < 0 || s >= max_sounds || !sonido[s].in_use || !sonido[s].chunk) return -1;
    int ch = 0;
    while (ch < mix_channel_count && Mix_Playing(ch)) ch++;
    if (ch == mix_channel_count) return -1;
    // The entry and the effect are in place before the channel starts.  A
    // channel stopped by an unload still has its old effect: it goes first.
    Mix_UnregisterAllEffects(ch);
    SoundChannel &c = channels[ch];
    c.frequency.store(frequency, relaxed);
    c.volume.store(volume, relaxed);
    c.position.store(0, relaxed);
    c.channel.store(ch, relaxed);
    c.sound.store(s, relaxed);
    Mix_RegisterEffect(ch, freqEffect, nullptr, nullptr);
    // Halving maps 256 to the mixer's full volume of 128; higher values, up to 511, are capped
    // there by the mixer.
    Mix_Volume(ch, volume / 2);
    // Endless for the mixer: the effect ends the sound.
    if (Mix_PlayChannelTimed(ch, sonido[s].chunk, -1, -1) < 0) {
        // A channel that failed to start must not keep the effect registered above.
        Mix_UnregisterAllEffects(ch);
        return -1;
    }
    return ch;
}

void StopSound(int32_t ch) {
    if (!sound_open || ch < -1 || ch >= mix_channel_count) return;
    // With -1 Mix_Playing counts the busy channels, so one call covers both a single channel and
    // all of them.
    if (Mix_Playing(ch)) Mix_HaltChannel(ch);
}

void ChangeSound(int32_t ch, int32_t volume, int32_t frequency) {
    // Entries 8 to 63 are stored too, but have no mixer channel behind them; -1 is ignored here,
    // unlike in StopSound.
    if (ch < 0 || ch >= max_channels) return;
    channels[ch].frequency.store(frequency, relaxed);
    channels[ch].volume.store(volume, relaxed);
    if (sound_open && ch < mix_channel_count) Mix_Volume(ch, volume / 2);
}

int IsPlayingSound(int32_t ch) {
    if (!sound_open || ch < -1 || ch >= mix_channel_count) return 0;
    int n = Mix_Playing(ch);
    return ch == -1 ? n : n != 0;
}

// ---------------------------------------------------------------- the speed effect

void freqEffect(int chan, void *stream, int len, void *) {
    if (chan < 0 || chan >= max_channels || len <= 0) return;
    SoundChannel &c = channels[chan];
    uint8_t *bytes = static_cast<uint8_t *>(stream);
    int16_t *out = static_cast<int16_t *>(stream);
    int32_t f = c.frequency.load(relaxed);
    // 256 gives a step of 1 and 384 a step of 1.5, which takes frames 0, 1, 3, 4 and so on. Speeds
    // above 1024 are held at four times.
    float step = f / 256.0f;
    if (f > 1024) {
        c.frequency.store(1024, relaxed);
        step = 4.0f;
    } else if (f < 0) {
        c.frequency.store(0, relaxed);
        step = 0.0f;
    }
    int32_t s = c.sound.load(relaxed);
    const Mix_Chunk *chunk = s >= 0 && s < max_sounds ? sonido[s].chunk : nullptr;
    size_t frames = size_t(len) / 4, written = 0;
    if (chunk && chunk->abuf && chunk->alen >= 4) {
        // Whole frames (left and right together) are taken from the sound.
        const int16_t *src = reinterpret_cast<const int16_t *>(chunk->abuf);
        int64_t total = chunk->alen / 4;
        // The position counts 16-bit values, two to a frame, so it is halved here and doubled when
        // stored.
        int64_t p = c.position.load(relaxed) / 2;
        bool loop = sonido[s].loop == 1, was_playing = p < total;
        float u = 0.0f;
        while (written < frames) {
            // The fraction stays in u and is cut only for the index, so slow speeds repeat frames:
            // a step of 0.5 takes 0, 0, 1, 1.
            int64_t i = p + int64_t(u);
            if (i >= total) {
                if (!loop) break;
                p = 0; // a looping sound goes on from its start
                u = 0.0f;
                continue;
            }
            out[2 * written] = src[2 * i];
            out[2 * written + 1] = src[2 * i + 1];
            written++;
            u += step;
        }
        // Only whole frames carry over to the next call. Without a wrap, 1024 output frames
        // advance exactly 4 * f frames, so no fraction is lost.
        p += int64_t(u);
        if (p >= total) {
            if (loop) {
                // The last step may overshoot: with 100 frames, a position of 102 becomes 2.
                p %= total;
            } else {
                p = total;
                // Halting here would free the effect record the mixer is
                // walking; the channel stops before the next buffer instead.
                if (was_playing) Mix_ExpireChannel(chan, 1);
            }
        }
        c.position.store(int32_t(2 * p), relaxed);
    }
    // Silences whatever was not filled, which is the whole buffer when there is no sound or it has
    // ended. Otherwise the mixer's own samples would be heard there.
    memset(bytes + 4 * written, 0, size_t(len) - 4 * written);
}

// ---------------------------------------------------------------- songs

int LoadSong(const uint8_t *bytes, size_t length, int32_t loop) {
    load_refusal[0] = 0;
    if (!sound_open) return -1;
    if (length == 0) return refuse("the file is empty");
    if (length > size_t(INT_MAX)) return refuse("too large for a song");
    int n = 0;
    while (n < max_songs && cancion[n].data) n++;
    if (n == max_songs) return refuse("all %d song slots are in use", max_songs);
    uint8_t *copy = static_cast<uint8_t *>(held_alloc(length, false));
    if (!copy) return sound_no_memory;
    memcpy(copy, bytes, length);
    SDL_RWops *stream = SDL_RWFromConstMem(copy, int(length));
    Mix_Music *music = stream ? Mix_LoadMUS_RW(stream) : nullptr;
    if (!music) {
        refuse("%s", Mix_GetError()[0] ? Mix_GetError() : "not a song the mixer reads");
        if (stream) SDL_FreeRW(stream);
        held_free(copy);
        return -1;
    }
    cancion[n] = SongSlot{copy, loop, music, stream, length};
    return n;
}

// A FLAC song read afresh from the start of its stream.  The mixer's FLAC
// music cannot be played again once it has ended (its decoder spins at the
// end of the stream, on the audio thread, holding the lock), so every play of
// one starts from a new decoder.
static bool fresh_flac(SongSlot &song) {
    Mix_FreeMusic(song.music);
    song.music = nullptr;
    if (SDL_RWseek(song.stream, 0, RW_SEEK_SET) != 0) return false;
    song.music = Mix_LoadMUS_RW(song.stream);
    return song.music != nullptr;
}

void PlaySong(int32_t n) {
    if (n < 0 || n >= max_songs || !cancion[n].data) return;
    Mix_HaltMusic();
    song_repeated = -1;
    song_playing = n;
    SongSlot &song = cancion[n];
    if (!song.music) return;
    if (Mix_GetMusicType(song.music) == MUS_FLAC) {
        // Played once each time; a looping one is started again by song_frame.
        if (fresh_flac(song) && Mix_PlayMusic(song.music, 0) == 0 && song.loop) song_repeated = n;
        return;
    }
    Mix_PlayMusic(song.music, song.loop ? -1 : 0);
}

void song_frame() {
    if (song_repeated < 0 || Mix_PlayingMusic()) return;
    SongSlot &song = cancion[song_repeated];
    if (!song.music || !fresh_flac(song) || Mix_PlayMusic(song.music, 0) != 0) song_repeated = -1;
}

void StopSong() {
    song_repeated = -1;
    song_playing = -1;
    if (sound_open) Mix_HaltMusic();
}

void UnloadSong(int32_t n) {
    if (n < 0 || n >= max_songs || !cancion[n].data) return;
    SongSlot &song = cancion[n];
    if (song_repeated == n) song_repeated = -1;
    if (song.music) Mix_FreeMusic(song.music); // halts it when it plays
    if (song.stream) SDL_FreeRW(song.stream);
    held_free(song.data);
    song = SongSlot{nullptr, 0, nullptr, nullptr, 0};
    if (song_playing == n) song_playing = -1;
}

int IsPlayingSong() { return sound_open && (Mix_PlayingMusic() || song_repeated >= 0) ? 1 : 0; }

// ---------------------------------------------------------------- save states

namespace {
struct ChannelState {
    int32_t channel, sound, volume, frequency, position;
};
} // namespace

void sound_state_out(StateOut &out) {
    for (const SoundSlot &s : sonido) {
        const bool held = s.in_use && s.chunk;
        out.pod(uint8_t(held));
        if (!held) continue;
        out.pod(s.loop);
        out.bytes(s.chunk->abuf, s.chunk->alen);
    }
    std::vector<ChannelState> playing;
    for (int ch = 0; sound_open && ch < mix_channel_count && ch < max_channels; ch++)
        if (Mix_Playing(ch)) {
            const SoundChannel &c = channels[ch];
            playing.push_back({ch, c.sound.load(relaxed), c.volume.load(relaxed),
                               c.frequency.load(relaxed), c.position.load(relaxed)});
        }
    out.pod(uint64_t(playing.size()));
    for (const ChannelState &c : playing) out.pod(c);
    for (const SongSlot &s : cancion) {
        out.pod(uint8_t(s.data != nullptr));
        if (!s.data) continue;
        out.pod(s.loop);
        out.bytes(s.data, s.length);
    }
    out.pod(song_playing);
}

void sound_state_in(StateIn &in) {
    struct SoundRead {
        bool held = false;
        uint8_t loop = 0;
        std::vector<uint8_t> samples;
    };
    struct SongRead {
        bool held = false;
        int32_t loop = 0;
        std::vector<uint8_t> data;
    };
    static SoundRead sounds[max_sounds];
    static SongRead songs[max_songs];
    for (SoundRead &r : sounds) {
        uint8_t held = 0;
        in.pod(held);
        in.check(held <= 1);
        r.held = held == 1;
        r.samples.clear();
        if (!r.held) continue;
        in.pod(r.loop);
        in.bytes(r.samples, size_t(INT_MAX));
        in.check(r.samples.size() >= 4);
    }
    uint64_t n = 0;
    in.pod(n);
    in.check(n <= uint64_t(max_channels));
    std::vector<ChannelState> playing(in.ok ? size_t(n) : 0);
    for (ChannelState &c : playing) {
        in.pod(c);
        in.check(c.channel >= 0 && c.channel < max_channels && c.sound >= 0 &&
                 c.sound < max_sounds && sounds[c.sound].held && c.position >= 0 &&
                 uint64_t(c.position) * 2 <= sounds[c.sound].samples.size());
    }
    for (SongRead &r : songs) {
        uint8_t held = 0;
        in.pod(held);
        in.check(held <= 1);
        r.held = held == 1;
        r.data.clear();
        if (!r.held) continue;
        in.pod(r.loop);
        in.bytes(r.data, size_t(INT_MAX));
        in.check(!r.data.empty());
    }
    int32_t song = -1;
    in.pod(song);
    in.check(song >= -1 && song < max_songs && (song < 0 || songs[song].held));
    if (!in.apply || !in.ok || !sound_open) return;
    StopSong();
    for (int s = 0; s < max_sounds; s++) UnloadSound(s);
    for (int s = 0; s < max_songs; s++) UnloadSong(s);
    for (int s = 0; s < max_sounds; s++) {
        if (!sounds[s].held) continue;
        const std::vector<uint8_t> &b = sounds[s].samples;
        Uint8 *copy = static_cast<Uint8 *>(SDL_malloc(b.size()));
        Mix_Chunk *chunk = copy ? Mix_QuickLoad_RAW(copy, Uint32(b.size())) : nullptr;
        if (!chunk) {
            SDL_free(copy);
            continue;
        }
        memcpy(copy, b.data(), b.size());
        chunk->allocated = 1; // the samples go with the chunk
        hold_bytes(chunk->alen);
        sonido[s] = SoundSlot{1, chunk, sounds[s].loop};
    }
    for (const ChannelState &c : playing) {
        if (c.channel >= mix_channel_count || !sonido[c.sound].chunk) continue;
        Mix_UnregisterAllEffects(c.channel);
        SoundChannel &ch = channels[c.channel];
        ch.frequency.store(c.frequency, relaxed);
        ch.volume.store(c.volume, relaxed);
        ch.position.store(c.position, relaxed);
        ch.channel.store(c.channel, relaxed);
        ch.sound.store(c.sound, relaxed);
        Mix_RegisterEffect(c.channel, freqEffect, nullptr, nullptr);
        Mix_Volume(c.channel, c.volume / 2);
        Mix_PlayChannelTimed(c.channel, sonido[c.sound].chunk, -1, -1);
    }
    for (int s = 0; s < max_songs; s++)
        if (songs[s].held &&
            LoadSong(songs[s].data.data(), songs[s].data.size(), songs[s].loop) != s)
            break; // slots fill in order: a song the mixer no longer takes ends the list
    if (song >= 0) PlaySong(song);
}
