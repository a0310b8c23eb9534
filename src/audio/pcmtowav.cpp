// pcmtowav.cpp - the 44-byte WAV header written in front of raw samples.
#include "audio/pcmtowav.h"

#include <cstring>

#include "vm/bytes.h"
#include "vm/trace.h"

static void put16(uint8_t *p, uint16_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
static uint16_t le16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

bool is_wav(const uint8_t *bytes, size_t length) {
    return length >= 12 && memcmp(bytes, "RIFF", 4) == 0 && memcmp(bytes + 8, "WAVE", 4) == 0;
}

// Reads the chunks as the mixer reads them: one after another from byte 12,
// without padding.  The reason to refuse the file, or nullptr with *out set.
static const char *read_wav(const uint8_t *bytes, size_t length, WavFormat *out) {
    size_t at = 12;
    bool format_seen = false;
    for (;;) {
        if (length - at < 8) return "the file ends inside a chunk header";
        const uint8_t *id = bytes + at;
        uint32_t size = le32(bytes + at + 4);
        at += 8;
        if (size > length - at) return "a chunk runs past the end of the file";
        if (memcmp(id, "data", 4) == 0) {
            if (!format_seen) return "no format chunk";
            out->data_len = size;
            return nullptr;
        }
        if (!format_seen && memcmp(id, "fact", 4) != 0 && memcmp(id, "LIST", 4) != 0) {
            if (memcmp(id, "fmt ", 4) != 0) return "no format chunk";
            if (size < 16) return "the format chunk is too short";
            uint16_t chans = le16(bytes + at + 2);
            uint32_t rate = le32(bytes + at + 4);
            if (chans != 1 && chans != 2 && chans != 4 && chans != 6)
                return "unsupported number of channels";
            if (rate < 1000 || rate > 384000) return "unsupported sample rate";
            *out = WavFormat{le16(bytes + at), chans, le16(bytes + at + 14), rate, 0};
            format_seen = true;
        }
        at += size;
    }
}

const char *wav_problem(const uint8_t *bytes, size_t length) {
    WavFormat f;
    return read_wav(bytes, length, &f);
}

bool wav_format(const uint8_t *bytes, size_t length, WavFormat *format) {
    return read_wav(bytes, length, format) == nullptr;
}

void SaveWAV(const uint8_t *bytes, size_t length, uint8_t *out) {
    memcpy(out, "RIFF", 4);
    put_le32(out + 4, uint32_t(length + 36));
    memcpy(out + 8, "WAVEfmt ", 8);
    put_le32(out + 16, 16);             // format block length
    put16(out + 20, 1);                 // PCM
    put16(out + 22, 1);                 // one channel
    put_le32(out + 24, raw_sound_rate); // samples per second
    put_le32(out + 28, raw_sound_rate); // bytes per second
    put16(out + 32, 1);                 // block alignment
    put16(out + 34, 8);                 // bits per sample
    memcpy(out + 36, "data", 4);
    put_le32(out + 40, uint32_t(length));
    if (length) memcpy(out + wav_header_size, bytes, length);
}

PcmResult pcm2wav(const uint8_t *in, size_t length, uint8_t *out, size_t out_size) {
    if (is_wav(in, length)) return pcm_is_wav;
    // The RIFF length field (data + 36) must fit in 32 bits.
    if (length > 0xFFFFFFFFu - 36 || out_size < length + wav_header_size) {
        trace("...Error");
        return pcm_write_failed;
    }
    SaveWAV(in, length, out);
    return pcm_wrapped;
}
