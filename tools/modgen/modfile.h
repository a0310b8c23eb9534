// modfile.h - small four-channel MOD songs for testing the music player.
//
// make_mod() writes a song in the common 31-sample "M.K." layout: one looped
// square-wave sample, one pattern in which channel 0 starts a note at row 0
// and a pattern break after `rows` rows ends the song.  At the default speed
// (6 ticks a row, 125 beats a minute) a row lasts 0.12 s, so the song plays
// for rows * 0.12 s and stops.
//
//     std::vector<uint8_t> song = make_mod(ModSpec{8, 428, 64}); // 0.96 s of C-2
#pragma once

#include <cstdint>
#include <vector>

struct ModSpec {
    int rows = 8;     // rows played, 1..64
    int period = 428; // note period (428 is C-2)
    int volume = 64;  // sample volume, 0..64
};

std::vector<uint8_t> make_mod(const ModSpec &spec);
