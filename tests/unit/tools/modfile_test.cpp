// The song writer's tunes: a note a row on two channels, the speed and the
// pattern break on channels of their own, so that no note is overwritten.
#include <gtest/gtest.h>

#include "modfile.h"

namespace {

constexpr size_t pattern_at = 20 + 31 * 30 + 2 + 128 + 4; // after "M.K."

struct Cell {
    int sample, period, effect, param;
};

Cell cell(const std::vector<uint8_t> &mod, int row, int track) {
    const uint8_t *c = mod.data() + pattern_at + size_t(row * 4 + track) * 4;
    return {(c[0] & 0xF0) | (c[2] >> 4), ((c[0] & 0x0F) << 8) | c[1], c[2] & 0x0F, c[3]};
}

TEST(ModFile, ATuneHasANoteForEveryRowOfBothVoices) {
    ModTune tune;
    tune.melody = {428, 0, 381};
    tune.bass = {856};
    const std::vector<uint8_t> mod = make_mod(tune);
    ASSERT_EQ(std::string(mod.begin() + pattern_at - 4, mod.begin() + pattern_at), "M.K.");
    const Cell c0 = cell(mod, 0, 0), c1 = cell(mod, 0, 1), c2 = cell(mod, 2, 0);
    EXPECT_EQ(c0.sample, 1);
    EXPECT_EQ(c0.period, 428);
    EXPECT_EQ(c1.period, 856);
    EXPECT_EQ(cell(mod, 1, 0).sample, 0) << "a rest is an empty cell";
    EXPECT_EQ(cell(mod, 1, 0).period, 0);
    EXPECT_EQ(c2.period, 381);
    EXPECT_EQ(cell(mod, 0, 2).effect, 0xF) << "the speed";
    EXPECT_EQ(cell(mod, 0, 2).param, 6);
    EXPECT_EQ(cell(mod, 2, 3).effect, 0xD) << "the break after the longer voice's last row";
    EXPECT_EQ(cell(mod, 2, 1).period, 0);
}

TEST(ModFile, WithoutATuneTheSongIsOneNote) {
    ModTune note;
    note.rows = 4;
    note.period = 339;
    const std::vector<uint8_t> mod = make_mod(note);
    EXPECT_EQ(cell(mod, 0, 0).period, 339);
    EXPECT_EQ(cell(mod, 0, 0).effect, 0xF);
    EXPECT_EQ(cell(mod, 3, 1).effect, 0xD);
    EXPECT_EQ(cell(mod, 1, 0).period, 0);
}

} // namespace
