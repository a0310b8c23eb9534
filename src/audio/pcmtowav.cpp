// pcmtowav.cpp - the 44-byte WAV header written in front of raw samples.
#include "audio/pcmtowav.h"

#include <cstdio>
#include <cstring>

static void put32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16), p[3] = uint8_t(v >> 24);
}
static void put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }

bool is_wav(const uint8_t *bytes, size_t length) {
    return length >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0;
}

void SaveWAV(const uint8_t *bytes, size_t length, uint8_t *out) {
    memcpy(out, "RIFF", 4);
    put32(out + 4, uint32_t(length + 36));
    memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 16);             // format block length
    put16(out + 20, 1);              // PCM
    put16(out + 22, 1);              // one channel
    put32(out + 24, raw_sound_rate); // samples per second
    put32(out + 28, raw_sound_rate); // bytes per second
    put16(out + 32, 1);              // block alignment
    put16(out + 34, 8);              // bits per sample
    memcpy(out + 36, "data", 4);
    put32(out + 40, uint32_t(length));
    if (length) memcpy(out + wav_header_size, bytes, length);
}

PcmResult pcm2wav(const uint8_t *in, size_t length, uint8_t *out, size_t out_size) {
    if (is_wav(in, length)) return pcm_is_wav;
    // The RIFF length field (data + 36) must fit in 32 bits.
    if (length > 0xFFFFFFFFu - 36 || out_size < length + wav_header_size) {
        printf("...Error");
        return pcm_write_failed;
    }
    SaveWAV(in, length, out);
    return pcm_wrapped;
}
