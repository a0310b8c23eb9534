// modfile.h - small four-channel MOD songs for testing the music player.
//
// make_mod() writes a song in the common 31-sample "M.K." layout: one looped
// square-wave sample, one pattern in which channel 0 starts a note at row 0
// (or, for a tune, channels 0 and 1 play its notes row by row) and a pattern
// break after `rows` rows ends the song.  At the default speed
// (6 ticks a row, 125 beats a minute) a row lasts 0.12 s, so the song plays
// for rows * 0.12 s and stops.
//
//     std::vector<uint8_t> song = make_mod(ModTune{});  // 0.96 s of C-2
//     ModTune tune;
//     tune.melody = {428, 0, 381, 0, 339};             // C-2, D-2, E-2
#pragma once

#include <cstdint>
#include <vector>

struct ModTune {
    int rows = 8;     // rows played, 1..64
    int period = 428; // note period (428 is C-2)
    int volume = 64;  // sample volume, 0..64
    // A tune instead of the one note: a period for each row of channel 0 and
    // of channel 1 (0: the row is silent), as many rows as the longer has (at
    // most 64).  The song plays them once and ends, or loops when played so.
    std::vector<int> melody, bass;
};

std::vector<uint8_t> make_mod(const ModTune &tune);
