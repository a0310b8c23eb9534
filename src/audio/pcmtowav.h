// pcmtowav.h - wrapping raw sound data into a WAV image in memory.
//
// Sound files are either WAV files, handed to the mixer unchanged, or raw
// samples (unsigned 8-bit, one channel, 11025 Hz), which get a 44-byte WAV
// header in front of them:
//
//     if (pcm2wav(bytes, len, out, out_size) == pcm_wrapped) ... out holds len + 44 bytes
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t wav_header_size = 44;
constexpr int32_t raw_sound_rate = 11025; // samples per second of raw data

// Results of pcm2wav.
enum PcmResult { pcm_wrapped = 0, pcm_is_wav = 1, pcm_write_failed = 2 };

// True when the bytes start as a WAV file: "RIFF" at 0 and "WAVE" at 8.
bool is_wav(const uint8_t *bytes, size_t length);
// Why the mixer must not be given the WAV file `bytes`, or nullptr when it
// may: every chunk up to the samples ("data") must lie inside the file, and
// the format chunk (the first after any "fact" and "LIST") must fit and name
// 1, 2, 4 or 6 channels at 1000 to 384000 samples a second.  The mixer's
// converter runs past its own tables on other counts and rates.
const char *wav_problem(const uint8_t *bytes, size_t length);
// The sample format of a WAV file wav_problem accepts: its format tag (1 for
// plain PCM), channels, rate, bits per sample and the length of its samples.
struct WavFormat {
    uint16_t tag, channels, bits;
    uint32_t rate, data_len;
};
// False when wav_problem would refuse the file.
bool wav_format(const uint8_t *bytes, size_t length, WavFormat *format);
// Writes the WAV header for `length` bytes of raw samples, then the samples,
// into out (which holds wav_header_size + length bytes).
void SaveWAV(const uint8_t *bytes, size_t length, uint8_t *out);
// pcm_is_wav: the bytes are a WAV already and nothing was written.
// pcm_wrapped: out holds the header and the bytes.  pcm_write_failed ("...Error"
// printed): out_size is too small, or the data too long for a WAV header.
PcmResult pcm2wav(const uint8_t *in, size_t length, uint8_t *out, size_t out_size);
