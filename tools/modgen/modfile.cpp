// modfile.cpp - writes a one-pattern, one-sample MOD song.
#include "modfile.h"

#include <cstring>

namespace {

constexpr int title_size = 20, sample_header_size = 30, samples = 31;
constexpr int pattern_rows = 64, tracks = 4, cell_size = 4;
constexpr int sample_length = 64; // bytes: four periods of a square wave

void put16be(uint8_t *p, int v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// One pattern cell: sample number, period, effect and its parameter.
void put_cell(uint8_t *cell, int sample, int period, int effect, int param) {
    cell[0] = uint8_t((sample & 0xF0) | ((period >> 8) & 0x0F));
    cell[1] = uint8_t(period);
    cell[2] = uint8_t(((sample & 0x0F) << 4) | (effect & 0x0F));
    cell[3] = uint8_t(param);
}

} // namespace

std::vector<uint8_t> make_mod(const ModTune &tune) {
    const int tune_rows =
        int(tune.melody.size() > tune.bass.size() ? tune.melody.size() : tune.bass.size());
    int rows = tune_rows ? tune_rows : tune.rows;
    rows = rows < 1 ? 1 : rows > pattern_rows ? pattern_rows : rows;
    std::vector<uint8_t> mod(title_size + samples * sample_header_size + 2 + 128 + 4 +
                                 pattern_rows * tracks * cell_size + sample_length,
                             0);
    uint8_t *p = mod.data();
    memcpy(p, "ryx test song", 13);
    p += title_size;
    // Sample 1: the square wave, looped whole; the other 30 are empty.
    memcpy(p, "square", 6);
    put16be(p + 22, sample_length / 2); // length in words
    p[24] = 0;                          // finetune
    p[25] = uint8_t(tune.volume < 0 ? 0 : tune.volume > 64 ? 64 : tune.volume);
    put16be(p + 26, 0);                 // loop start
    put16be(p + 28, sample_length / 2); // loop length in words
    for (int s = 1; s < samples; s++) put16be(p + s * sample_header_size + 28, 1);
    p += samples * sample_header_size;
    *p++ = 1;   // orders in the song
    *p++ = 127; // restart position (unused)
    p += 128;   // order table: pattern 0 only
    memcpy(p, "M.K.", 4);
    p += 4;
    uint8_t *pattern = p;
    if (tune_rows) {
        for (int r = 0; r < rows; r++) {
            const std::vector<int> *voice[2] = {&tune.melody, &tune.bass};
            for (int t = 0; t < 2; t++) {
                const int period = size_t(r) < voice[t]->size() ? (*voice[t])[size_t(r)] : 0;
                if (period > 0) put_cell(pattern + (r * tracks + t) * cell_size, 1, period, 0, 0);
            }
        }
        put_cell(pattern + 2 * cell_size, 0, 0, 0xF, 6); // speed 6, on a free channel
    } else {
        put_cell(pattern, 1, tune.period, 0xF, 6); // the note, at speed 6
    }
    // The break ends the only pattern, and with it the song, after `rows` rows.
    put_cell(pattern + ((rows - 1) * tracks + (tune_rows ? 3 : 1)) * cell_size, 0, 0, 0xD, 0);
    p += pattern_rows * tracks * cell_size;
    for (int i = 0; i < sample_length; i++) p[i] = uint8_t((i / 8) % 2 ? -96 : 96);
    return mod;
}
