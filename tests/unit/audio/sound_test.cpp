// sound_test.cpp - WAV wrapping, the sound and song tables, the speed effect
// and the sound built-ins, on SDL's dummy audio driver (its thread runs the
// mixer at real speed and discards what it mixes).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/mixer.h"
#include "audio/pcmtowav.h"
#include "builtin_call.h"
#include "files/packfile.h"
#include "modfile.h"
#include "pack_builder.h"
#include "scratch.h"
#include "trace_capture.h"
#include "vm/memory.h"

namespace {

using namespace bi_test;
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Writes the low byte first, as WAV files store their numbers. The casts keep the two's complement
// pattern of a negative value, so -1 becomes FF FF and frames() can use this for its right
// samples.
void put16(Bytes &b, int v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
// The low half goes first, so the four bytes are little-endian as well: 11025 (0x2B11) becomes 11
// 2B 00 00.
void put32(Bytes &b, uint32_t v) { put16(b, int(v & 0xFFFF)), put16(b, int(v >> 16)); }

// A WAV file; data_len overrides the data chunk's stated length.
Bytes wav(const Bytes &data, int rate, int chans, int bits, int64_t data_len = -1) {
    // The fields land at fixed offsets that the bad-file cases patch by number: format block
    // length at 16, compression at 20, channels at 22, rate at 24, bits at 34, data length at 40
    // and samples from 44.
    Bytes b{'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes, so it is the 44 header bytes less 8, plus
    // the data. It follows the real data even when data_len states another length.
    put32(b, uint32_t(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    put32(b, 16);
    put16(b, 1);
    put16(b, chans);
    put32(b, uint32_t(rate));
    put32(b, uint32_t(rate * chans * bits / 8));
    put16(b, chans * bits / 8);
    put16(b, bits);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    // data_len is 64 bits wide so that a stated length of 0xFFFFFFFF stays apart from -1, which
    // asks for the real size.
    put32(b, uint32_t(data_len < 0 ? int64_t(data.size()) : data_len));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// n frames of 16-bit stereo in the output format: frame k is (k + 1, -(k + 1)).
Bytes frames(int n) {
    Bytes b;
    // Counting from 1 keeps real frames apart from silence, and the opposite signs let
    // FreqEffect::lefts() notice swapped or misaligned channels. A frame takes 4 bytes.
    for (int k = 1; k <= n; k++) put16(b, k), put16(b, -k);
    return b;
}

// Bytes without a RIFF header, which the loader takes as 8-bit mono at 11025 Hz. So raw(11025)
// lasts one second and raw(441) lasts 40 ms.
Bytes raw(size_t n) { return Bytes(n, 200); }

// Runs fn; the trace lines it printed, each with its line break.
template <class Fn> std::string printed(Fn fn) {
    // The capture has to exist before fn runs, and its text is read while it is still alive.
    TraceCapture trace;
    fn();
    return trace.text();
}

// The output buffer holds exactly the 44-byte header and the 3 samples, 47 bytes in all. The later
// call with room for 46 is one byte short and must fail.
TEST(PcmToWav, RawSamplesGetTheHeaderAWavIsLeftAlone) {
    const uint8_t data[3] = {1, 2, 3};
    uint8_t out[47];
    ASSERT_EQ(pcm2wav(data, 3, out, sizeof out), pcm_wrapped);
    Bytes expected = wav(Bytes(data, data + 3), 11025, 1, 8);
    EXPECT_EQ(Bytes(out, out + 47), expected);

    // The strings are built with explicit lengths because their size fields hold zero bytes, which
    // would otherwise end them early. The cases show that 12 bytes are needed, that both RIFF and
    // WAVE must match and that the size field between them is not checked.
    struct Case {
        std::string bytes;
        bool is_wav;
    } cases[] = {{std::string("RIFF\0\0\0\0WAVE", 12), true},
                 {std::string("RIFF\xff\xff\xff\xffWAVEjunk", 16), true},
                 {std::string("RIFF\0\0\0\0WAV", 11), false},
                 {std::string("RIFX\0\0\0\0WAVE", 12), false},
                 {std::string("RIFF\0\0\0\0AVI ", 12), false},
                 {"", false}};
    // 64 bytes are enough for any case that gets wrapped: the longest of those has 12 bytes and
    // grows to 56. The empty input is wrapped too, so refusing it is left to the loading step.
    for (const Case &c : cases) {
        uint8_t buf[64];
        auto in = reinterpret_cast<const uint8_t *>(c.bytes.data());
        EXPECT_EQ(pcm2wav(in, c.bytes.size(), buf, sizeof buf), c.is_wav ? pcm_is_wav : pcm_wrapped)
            << c.bytes;
    }
    std::string said = printed([&] { EXPECT_EQ(pcm2wav(data, 3, out, 46), pcm_write_failed); });
    EXPECT_EQ(said, "...Error\n");
}

// The fixture for the sound and song tests. The device stays open from one test to the next,
// because a second InitSound does nothing, while TearDown empties both tables so that the next
// test can count on its first load taking slot 0.
class SoundTest : public testing::Test {
  protected:
    BuiltinMem m;
    ScratchFolder scratch{"ryx-sound"};

    void SetUp() override {
        packfile_reset();
        // setup points into mem, so it is set again for each test, after the member m has been
        // constructed.
        setup = mem + glob::setup;
        // Run through printed() to keep the start-up lines out of the test output. The assertion
        // after it stops a test from going on without an audio device.
        printed(InitSound);
        ASSERT_TRUE(sound_open);
    }
    void TearDown() override {
        // Channels and music are stopped before their data is released. The loops run over whole
        // tables, so unloading a slot that was never filled has to be harmless.
        StopSound(-1);
        StopSong();
        for (int i = 0; i < max_sounds; i++) UnloadSound(i);
        for (int i = 0; i < max_songs; i++) UnloadSong(i);
    }

    // A string in mem for the built-ins that take a file name.
    static int32_t name(const char *text) {
        // The result is a word index while memb counts bytes, hence the factor of 4: word 30000 is
        // byte 120000. There is one place for all names, so a second call overwrites the first and
        // a name must be used before the next is made.
        constexpr int32_t at = 30000;
        strcpy(reinterpret_cast<char *>(memb) + at * 4, text);
        return at;
    }
    static void write(const char *path, const Bytes &b) {
        // An empty vector may give a null data pointer, so an empty string stands in for it and
        // the file is still created with no bytes.
        write_file(path, b.empty() ? "" : static_cast<const void *>(b.data()), b.size());
    }
    static int load(const Bytes &b, int32_t loop = 0) {
        // Gives the slot number, or -1 when the sound is refused. The trace lines are dropped, so
        // a test that checks the reason calls LoadSound itself.
        int s = -1;
        printed([&] { s = LoadSound(b.data(), b.size(), loop); });
        return s;
    }
    // Waits up to two seconds for channel ch to stop; whether it did.
    static bool stops(int ch) {
        // 200 waits of 10 ms make the two seconds. The state is read once more after the loop, so
        // a sound that ends during the last wait still counts as stopped.
        for (int t = 0; t < 200 && IsPlayingSound(ch); t++) SDL_Delay(10);
        return !IsPlayingSound(ch);
    }
};

// SetUp has already opened the device, so it is shut down first; otherwise InitSound would print
// nothing and there would be no text to check.
TEST_F(SoundTest, StartUpPrintsTheDecodersGranted) {
    shutdown_sound();
    EXPECT_FALSE(sound_open);
    std::string said = printed(InitSound);
    ASSERT_TRUE(sound_open);
    // The last line names the decoders in a fixed order, each followed by a blank.
    size_t cut = said.rfind('\n', said.size() - 2);
    // The search for the previous line break starts before the final one, so last is the whole
    // closing line with its break. When there is no earlier break, it is the entire text.
    std::string last = said.substr(cut == std::string::npos ? 0 : cut + 1);
    std::string order = "FLAC MOD MP3 OGG FLUIDSYNTH ";
    if (last != "None\n") {
        size_t at = 0;
        // Takes one name at a time with its blank and looks for it from where the previous one was
        // found. With "MP3 OGG " the matches are at 9 and 13; "OGG MP3 " would fail, as MP3 does
        // not occur from 13 on. The bound leaves out the closing line break.
        for (size_t w = 0; w < last.size() - 1;) {
            size_t end = last.find(' ', w);
            ASSERT_NE(end, std::string::npos) << last;
            at = order.find(last.substr(w, end - w + 1), at);
            ASSERT_NE(at, std::string::npos) << last;
            w = end + 1;
        }
    }
    // Not every decoder is here, or the line before says why.
    if (last != order + "\n") {
        // rfind with position 0 can match at the start alone, so this checks that the text begins
        // with the error.
        EXPECT_EQ(said.rfind("Mix_Init error: ", 0), 0u) << said;
    }
    EXPECT_EQ(printed(InitSound), "") << "set up once";
}

// The sizes follow from the rates: a raw byte at 11025 Hz becomes 4 frames at 44100 Hz of 4 bytes
// each, so 3 bytes give 48. At 22050 Hz a sample becomes 2 frames, so 11025 samples give 88200
// bytes.
TEST_F(SoundTest, SoundsLoadInTheOutputFormatAtTheirOwnRate) {
    struct Case {
        const char *what;
        Bytes file;
        uint32_t bytes; // after conversion to 44100 Hz, 16-bit stereo
    } cases[] = {
        {"a second of raw samples", raw(11025), 176400},
        {"an odd number of raw samples", raw(3), 48},
        {"half a second of an 8-bit WAV at 22050 Hz", wav(raw(11025), 22050, 1, 8), 88200},
        {"a WAV in the output format", wav(frames(100), 44100, 2, 16), 400},
    };
    for (const Case &c : cases) {
        int s = load(c.file);
        ASSERT_GE(s, 0) << c.what;
        EXPECT_EQ(sonido[s].chunk->alen, c.bytes) << c.what;
        UnloadSound(s);
    }
    // A file already in the output format must pass through without resampling, so its samples are
    // compared byte for byte. The effect tests rely on this to know the exact value of a frame.
    int s = load(wav(frames(100), 44100, 2, 16));
    Bytes data = frames(100);
    EXPECT_EQ(memcmp(sonido[s].chunk->abuf, data.data(), data.size()), 0) << "unchanged";
}

// The cases start from one good file of 144 bytes and either cut it short or overwrite header
// fields, so that a refusal can be put down to the one thing changed.
TEST_F(SoundTest, BadSoundFilesAreRefusedWithTheMixersReason) {
    Bytes good = wav(raw(100), 11025, 1, 8);
    auto cut = [&](size_t n) { return Bytes(good.begin(), good.begin() + n); };
    // Overwrites bytes at a header offset without changing the length. Values are given low byte
    // first: {0xF4, 0x01} at 24 is a rate of 500, and {0, 1} at 22 is 256 channels, whose low byte
    // alone would read as 0.
    auto with = [&](size_t at, std::initializer_list<uint8_t> b) {
        Bytes w = good;
        std::copy(b.begin(), b.end(), w.begin() + long(at));
        return w;
    };
    // A "LIST" chunk before the format chunk, as some editors write.
    Bytes listed = cut(12);
    // The explicit length of 12 keeps the zero bytes of the chunk's size field: 4 for the name, 4
    // for the size and 4 of content. The loader has to step over this chunk to reach the format
    // block.
    for (char c : std::string("LIST\4\0\0\0abcd", 12)) listed.push_back(uint8_t(c));
    listed.insert(listed.end(), good.begin() + 12, good.end());
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"an empty file", {}},
        {"a WAV cut after its signature", cut(12)},
        {"a WAV cut inside its format block", cut(30)},
        {"a WAV cut before its data", cut(40)},
        {"a data length longer than the file", wav(raw(100), 11025, 1, 8, 5000)},
        {"a data length of 4 GB", wav(raw(100), 11025, 1, 8, 0xFFFFFFFF)},
        {"a format block longer than the file", with(16, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"a format block too short", with(16, {8})},
        {"no format block", with(12, {'f', 'a', 'c', 'e'})},
        {"no channels", with(22, {0})},
        {"256 channels (0 in a byte)", with(22, {0, 1})},
        {"three channels", with(22, {3})},
        {"no sample rate", with(24, {0, 0})},
        {"a rate of 500", with(24, {0xF4, 0x01})},
        {"a rate of 16 MHz", with(24, {0, 0, 0, 1})},
        {"12 bits a sample", with(34, {12})},
        {"a compression the mixer lacks", with(20, {0x55})},
        {"no data", wav({}, 44100, 2, 16)},
        {"less than a frame", wav({1, 2}, 44100, 2, 16)},
    };
    for (const Case &c : cases) {
        // s starts at 0, a valid slot, so the -1 expected below must come from LoadSound.
        int s = 0;
        std::string said = printed([&] { s = LoadSound(c.file.data(), c.file.size(), 0); });
        EXPECT_EQ(s, -1) << c.what;
        EXPECT_EQ(said.rfind("Mix_LoadWAV: ", 0), 0u) << c.what << ": " << said;
    }
    // After all the refusals the good file still gets slot 0, and the file with the extra chunk
    // gets the next one.
    EXPECT_EQ(load(good), 0) << "no slot was taken";
    EXPECT_EQ(load(listed), 1);
}

// Loads fill the slots in order from 0, and one more is refused with -1. Unloading 200 and -1,
// both outside the table, must change nothing, so slot 5 is the one free place for the last load.
TEST_F(SoundTest, TheTableHolds128SoundsAndReusesTheLowestFreeSlot) {
    Bytes b = raw(10);
    for (int i = 0; i < max_sounds; i++) ASSERT_EQ(load(b), i);
    EXPECT_EQ(load(b), -1);
    UnloadSound(5);
    UnloadSound(200);
    UnloadSound(-1);
    EXPECT_EQ(load(b), 5);
}

// ---------------------------------------------------------------- the speed effect

// The effect run by hand on channel 20, which the mixer does not have.
class FreqEffect : public SoundTest {
  protected:
    // The number lies within the channels table but above the channels the mixer plays, so the
    // audio thread does not move the position while a test sets and reads it.
    static constexpr int chan = 20;
    // Starts the channel afresh at the given position, counted in 16-bit samples. again() goes on
    // from whatever the previous call left there, as successive calls from the mixer would.
    std::vector<int16_t> run(int s, int32_t frequency, int n_frames, int32_t position = 0) {
        channels[chan].sound = s;
        channels[chan].frequency = frequency;
        channels[chan].position = position;
        return again(n_frames);
    }
    std::vector<int16_t> again(int n_frames) {
        // The buffer is filled with 0x5555 so that samples the effect fails to write stand out
        // from both sound and silence. The length passed to the effect is in bytes, 4 a frame.
        std::vector<int16_t> out(size_t(n_frames) * 2, 0x5555);
        freqEffect(chan, out.data(), n_frames * 4, nullptr);
        return out;
    }
    // The left values of out (the right ones must be their negatives).
    static std::vector<int> lefts(const std::vector<int16_t> &out) {
        std::vector<int> l;
        for (size_t i = 0; i < out.size(); i += 2) {
            // Silence passes this check as 0 and 0, while a frame left at 0x5555 fails it.
            EXPECT_EQ(out[i + 1], -out[i]) << "frame " << i / 2;
            l.push_back(out[i]);
        }
        return l;
    }
};

// A frequency of 256 is normal speed, and positions between frames are rounded down. At 384, one
// and a half times, the offsets 0, 1.5, 3 and 4.5 give frames 1, 2, 4 and 5, and the position ends
// at 6 frames, or 12 samples. 5000 is cut to 1024, four times the speed, and -7 to 0, which
// repeats the first frame. The sound has 40 frames so that no case reaches its end.
TEST_F(FreqEffect, TakesWholeFramesAtItsSpeed) {
    int s = load(wav(frames(40), 44100, 2, 16));
    struct Case {
        int32_t frequency;
        std::vector<int> lefts;
        int32_t position; // after four frames
        int32_t stored;   // the frequency afterwards
    } cases[] = {
        {256, {1, 2, 3, 4}, 8, 256},  {512, {1, 3, 5, 7}, 16, 512},    {128, {1, 1, 2, 2}, 4, 128},
        {384, {1, 2, 4, 5}, 12, 384}, {5000, {1, 5, 9, 13}, 32, 1024}, {-7, {1, 1, 1, 1}, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(lefts(run(s, c.frequency, 4)), c.lefts) << c.frequency;
        EXPECT_EQ(channels[chan].position, c.position) << c.frequency;
        EXPECT_EQ(channels[chan].frequency, c.stored) << c.frequency;
    }
    // Position 20 is 10 frames in, so the first value is that of the eleventh frame.
    EXPECT_EQ(lefts(run(s, 256, 2, 20)), (std::vector<int>{11, 12})) << "from the position";
}

TEST_F(FreqEffect, ASoundEndsInSilenceALoopGoesOnFromItsStart) {
    // The first sound is loaded with a loop value of 2 and still plays once, while a value of 1
    // makes the second one loop.
    int once = load(wav(frames(6), 44100, 2, 16), 2),
        looped = load(wav(frames(6), 44100, 2, 16), 1);
    EXPECT_EQ(lefts(run(once, 256, 4)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(lefts(again(4)), (std::vector<int>{5, 6, 0, 0}));
    // Six frames of two samples: the position stops at the end of the sound, so later calls give
    // nothing but silence.
    EXPECT_EQ(channels[chan].position, 12);
    EXPECT_EQ(lefts(again(4)), (std::vector<int>{0, 0, 0, 0}));

    EXPECT_EQ(lefts(run(looped, 256, 4)), (std::vector<int>{1, 2, 3, 4}));
    // The wrap happens inside one buffer: two frames are left, then the sound begins again,
    // leaving the position 2 frames in, at 4 samples.
    EXPECT_EQ(lefts(again(4)), (std::vector<int>{5, 6, 1, 2}));
    EXPECT_EQ(channels[chan].position, 4);
    // At four times the speed the offsets are 0, 4 and then 8, past the 6 frames; within the call
    // that goes back to the first frame. After the last step the overshoot counts instead: 8 less
    // 6 is 2, so the next call starts with the value 3.
    EXPECT_EQ(lefts(run(looped, 1024, 4)), (std::vector<int>{1, 5, 1, 5})) << "past the end";
    EXPECT_EQ(lefts(run(looped, 256, 1, channels[chan].position)), (std::vector<int>{3}));
}

TEST_F(FreqEffect, StaysInsideItsBuffers) {
    int s = load(wav(frames(4), 44100, 2, 16));
    std::vector<int16_t> out(4, 0x5555);
    channels[chan].sound = s;
    channels[chan].frequency = 256;
    channels[chan].position = 0;
    // Of the 6 bytes, the first 4 take a whole frame and the odd sample left over is set to 0. The
    // fourth sample lies outside the stated length and must keep its fill.
    freqEffect(chan, out.data(), 6, nullptr); // a frame and a half
    EXPECT_EQ(out, (std::vector<int16_t>{1, -1, 0, 0x5555}));
    // Sound numbers outside the table must give silence over the whole buffer, without a read from
    // the table.
    for (int32_t bad : {-1, 128, 1 << 30}) {
        channels[chan].sound = bad;
        EXPECT_EQ(lefts(again(2)), (std::vector<int>{0, 0})) << bad;
    }
    // For a channel number outside the table the buffer is left as it was, even though the 8 bytes
    // passed cover out[3].
    for (int bad_chan : {-1, max_channels}) {
        freqEffect(bad_chan, out.data(), 8, nullptr);
        EXPECT_EQ(out[3], 0x5555);
    }
}

// ---------------------------------------------------------------- playing

TEST_F(SoundTest, EightChannelsPlayAtOnceAndStopTogether) {
    // The sound loops, so no channel can fall free by itself while the channels are being counted.
    int s = load(raw(11025), 1);
    for (int ch = 0; ch < mix_channel_count; ch++) EXPECT_EQ(PlaySound(s, 256, 256), ch);
    // With all the channels busy a further sound is refused; it does not take over one that is
    // playing.
    EXPECT_EQ(PlaySound(s, 256, 256), -1);
    // With -1 the call counts the playing channels, whereas with a channel number it answers 0 or
    // 1.
    EXPECT_EQ(IsPlayingSound(-1), 8);
    EXPECT_EQ(IsPlayingSound(3), 1);
    StopSound(3);
    EXPECT_EQ(IsPlayingSound(3), 0);
    EXPECT_EQ(PlaySound(s, 256, 256), 3) << "the lowest free channel";
    StopSound(-1);
    EXPECT_EQ(IsPlayingSound(-1), 0);
    EXPECT_EQ(PlaySound(77, 256, 256), -1) << "not a loaded sound";
    EXPECT_EQ(PlaySound(-1, 256, 256), -1);
}

TEST_F(SoundTest, TheBuiltinsClampVolumeAndSpeed) {
    int s = load(raw(11025), 1);
    // Volume 600 is cut to 511 and speed 3 is raised to 8. The mixer gets half the volume: 511
    // gives 255, which it caps at its maximum, and 100 gives 50.
    Call c = call_builtin(bi_sound, {s, 600, 3});
    ASSERT_EQ(c.result, 0);
    EXPECT_EQ(channels[0].volume, 511);
    EXPECT_EQ(channels[0].frequency, 8);
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME) << "255 is the mixer's full volume";
    EXPECT_EQ(call_builtin(bi_sound, {s, 100, 300}).result, 1);
    EXPECT_EQ(Mix_Volume(1, -1), 50);

    // A change stores the large speed unclamped, unlike the small one, which is raised to 8
    // further down. The negative volume becomes 0.
    EXPECT_EQ(call_builtin(bi_change_sound, {1, -5, 100000}).result, 1);
    EXPECT_EQ(channels[1].volume, 0);
    EXPECT_EQ(channels[1].frequency, 100000) << "the effect clamps it at its next call";
    EXPECT_EQ(Mix_Volume(1, -1), 0);
    EXPECT_EQ(call_builtin(bi_change_sound, {0, 300, 1}).result, 0);
    EXPECT_EQ(channels[0].frequency, 8);
    EXPECT_EQ(Mix_Volume(0, -1), MIX_MAX_VOLUME);
    // Channel numbers outside the table are handed back as the result and raise no error.
    EXPECT_EQ(call_builtin(bi_change_sound, {70, 300, 1}).result, 70);
    EXPECT_EQ(call_builtin(bi_change_sound, {-1, 300, 1}).result, -1);

    EXPECT_EQ(call_builtin(bi_is_playing_sound, {0}).result, 1);
    EXPECT_EQ(call_builtin(bi_is_playing_sound, {-1}).result, 2);
    EXPECT_EQ(call_builtin(bi_stop_sound, {-1}).result, 0);
    EXPECT_EQ(call_builtin(bi_is_playing_sound, {-1}).result, 0);
}

TEST_F(SoundTest, ASoundEndsByItselfALoopPlaysOn) {
    int once = load(raw(441)), looped = load(raw(441), 1); // 40 ms each
    int a = PlaySound(once, 256, 256), b = PlaySound(looped, 256, 256);
    EXPECT_TRUE(stops(a));
    // The position counts 16-bit samples and alen counts bytes, hence the half: 441 raw bytes
    // become 7056 bytes, so the position ends at 3528.
    EXPECT_EQ(channels[a].position, int32_t(sonido[once].chunk->alen / 2));
    EXPECT_TRUE(IsPlayingSound(b));
    int c = PlaySound(once, 256, 256);
    EXPECT_EQ(c, a) << "its channel is free again";
}

TEST_F(SoundTest, UnloadingAPlayingSoundStopsItsChannel) {
    int s = load(raw(11025), 1);
    int ch = PlaySound(s, 256, 256);
    // The channel must be stopped before the samples go, or the audio thread would still be
    // reading them.
    UnloadSound(s);
    EXPECT_EQ(IsPlayingSound(ch), 0);
    EXPECT_FALSE(sonido[s].in_use);
    EXPECT_EQ(PlaySound(s, 256, 256), -1);
    int t = load(raw(11025), 1);
    EXPECT_EQ(PlaySound(t, 256, 256), ch);
    // One speed effect on the channel, not the unloaded sound's as well.
    EXPECT_NE(Mix_UnregisterEffect(ch, freqEffect), 0);
    EXPECT_EQ(Mix_UnregisterEffect(ch, freqEffect), 0);
}

// ---------------------------------------------------------------- the built-ins

TEST_F(SoundTest, LoadBuiltinsReadFilesAndReportMissingOnes) {
    write("boom.raw", raw(100));
    write("empty.raw", {});
    write("song.mod", make_mod(ModTune{}));
    // The result is the slot number and the loop argument ends up in the table. The value 257 used
    // for the next load is stored as 1.
    Call c = call_builtin(bi_load_pcm, {name("boom.raw"), 1});
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.error, 0);
    EXPECT_EQ(sonido[0].loop, 1);
    EXPECT_EQ(call_builtin(bi_load_pcm, {name("SOUNDS\\BOOM.RAW"), 257}).result, 1)
        << "through the lookup's variants of the name";
    EXPECT_EQ(sonido[1].loop, 1);
    // A missing file raises error 128. With 128 passed as the last argument, the next call checks
    // the result the program then receives, -1.
    EXPECT_EQ(call_builtin(bi_load_pcm, {name("absent.raw"), 0}).error, 128);
    EXPECT_EQ(call_builtin(bi_load_pcm, {name("absent.raw"), 0}, 128).result, -1);
    // An empty file is found, so it does not raise the missing-file error; it fails in the mixer
    // instead, with a single trace line giving the reason.
    c = call_builtin(bi_load_pcm, {name("empty.raw"), 0});
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(lines_starting(c.trace, "Mix_LoadWAV: "), 1u) << trace_text(c.trace);
    EXPECT_EQ(call_builtin(bi_load_pcm, {-5, 0}, 128).result, -1) << "a name outside mem";

    EXPECT_EQ(call_builtin(bi_load_song, {name("song.mod"), 1}).result, 0);
    EXPECT_EQ(cancion[0].loop, 1);
    EXPECT_EQ(call_builtin(bi_load_song, {name("boom.raw"), 0}).result, -1) << "not a song";
    EXPECT_EQ(call_builtin(bi_load_song, {name("absent.mod"), 0}).error, 167);
    EXPECT_EQ(call_builtin(bi_load_song, {name("absent.mod"), 0}, 167).result, -1);
}

// A refused sound or song says on standard error which file it was and why,
// whether --quiet hides the trace lines or not.
TEST_F(SoundTest, RefusedSoundsAndSongsNameTheFileAndTheReason) {
    write("empty.raw", {});
    const Bytes good = wav(raw(100), 11025, 1, 8);
    write("cut.wav", Bytes(good.begin(), good.begin() + 30));
    write("noise.ogg", Bytes(300, 'x'));
    struct Case {
        void (*builtin)();
        const char *file, *says;
    } cases[] = {
        {bi_load_pcm, "empty.raw", "empty.raw: "},
        {bi_load_pcm, "cut.wav", "cut.wav: "},
        {bi_load_song, "noise.ogg", "noise.ogg: "},
        {bi_load_song, "empty.raw", "empty.raw: the file is empty\n"},
    };
    for (const Case &k : cases) {
        // Standard error is captured around the call alone, so the text holds nothing but what
        // this one load reported.
        testing::internal::CaptureStderr();
        const Call c = call_builtin(k.builtin, {name(k.file), 0});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.result, -1) << k.file;
        EXPECT_EQ(said.rfind(k.says, 0), 0u) << k.file << ": " << said;
        // One line break means one message for each refused file.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << k.file << ": " << said;
    }
}

TEST_F(SoundTest, LoadBuiltinsTakeThePackfileFirst) {
    const int32_t header[9] = {0, 1600, 1700, 0, 4, 0, 40, 7, 2000};
    // The archive is built with the signature of these nine words, so mem has to begin with the
    // same words when busca_packfile looks for it.
    for (int i = 0; i < 9; i++) mem[i] = header[i];
    fs::create_directories("packed");
    write("packed/zap.raw", raw(300));
    write("packed/tune.mod", make_mod(ModTune{}));
    write("packed/hush.raw", {});
    std::string err;
    ASSERT_TRUE(build_packfile("game.pak", {program_signature(header)},
                               {"packed/zap.raw", "packed/tune.mod", "packed/hush.raw"}, &err))
        << err;
    printed(busca_packfile);
    ASSERT_EQ(npackfiles, 3);
    Call c = call_builtin(bi_load_pcm, {name("zap.raw"), 0});
    EXPECT_EQ(c.result, 0);
    // The absence of lookup lines shows that the sound came from the archive, and 300 raw bytes at
    // 16 bytes each confirm that it is the right entry.
    EXPECT_EQ(lines_starting(c.trace, "trying to load"), 0u) << "not looked up on disk";
    EXPECT_EQ(sonido[0].chunk->alen, 300u * 16);
    EXPECT_EQ(call_builtin(bi_load_song, {name("tune.mod"), 0}).result, 0);
    // An empty entry raises error 200, unlike an empty file on disk. With 200 passed as the last
    // argument, the result is 0 and not -1.
    EXPECT_EQ(call_builtin(bi_load_pcm, {name("hush.raw"), 0}).error, 200);
    EXPECT_EQ(call_builtin(bi_load_pcm, {name("hush.raw"), 0}, 200).result, 0);
    packfile_reset();
}

// These calls run with nothing loaded or playing. Numbers that are out of range or name an empty
// slot raise no error: depending on the built-in, the result is the first argument or 0.
TEST_F(SoundTest, TheOtherBuiltinsAnswerAsTheyShould) {
    struct Case {
        const char *what;
        void (*handler)();
        std::initializer_list<int32_t> args;
        int32_t result;
    } cases[] = {
        {"unload_pcm", bi_unload_pcm, {500}, 500},
        {"stop_sound", bi_stop_sound, {99}, 0},
        {"is_playing_sound", bi_is_playing_sound, {99}, 0},
        {"change_channel", bi_change_channel, {3, 600, 300}, 3},
        {"reset_sound", bi_reset_sound, {}, 0},
        {"unload_song", bi_unload_song, {-3}, -3},
        {"song", bi_song, {200}, 200},
        {"stop_song", bi_stop_song, {}, 0},
        {"set_song_pos", bi_set_song_pos, {77}, 77},
        {"get_song_pos", bi_get_song_pos, {}, 0},
        {"get_song_line", bi_get_song_line, {}, 0},
        {"is_playing_song", bi_is_playing_song, {}, 0},
        {"start_fli", bi_start_fli, {name("a.fli"), 10, 20}, 0},
        {"frame_fli", bi_frame_fli, {}, 0},
        {"end_fli", bi_end_fli, {}, 0},
        {"reset_fli", bi_reset_fli, {}, 0},
        {"play_cd", bi_play_cd, {5, 1}, 5},
        {"stop_cd", bi_stop_cd, {}, 0},
        {"is_playing_cd", bi_is_playing_cd, {}, 0},
    };
    for (const Case &c : cases) {
        Call r = call_builtin(c.handler, c.args);
        EXPECT_EQ(r.error, 0) << c.what;
        EXPECT_EQ(r.result, c.result) << c.what;
    }
}

TEST_F(SoundTest, SetVolumeClampsTheSetUpVolumes) {
    // The three volumes in the middle are held to the range 0 to 15: -3 becomes 0, 20 becomes 15
    // and 7 stays. The 99 on either side belongs to other settings and shows that the clamping
    // touches no neighbour.
    setup[4] = 99, setup[5] = -3, setup[6] = 20, setup[7] = 7, setup[8] = 99;
    EXPECT_EQ(call_builtin(bi_set_volume, {}).result, 0);
    EXPECT_EQ(std::vector<int32_t>(setup + 4, setup + 9), (std::vector<int32_t>{99, 0, 15, 7, 99}));
}

// ---------------------------------------------------------------- songs

TEST_F(SoundTest, SongsPlayOneAtATime) {
    Bytes mod = make_mod(ModTune{});
    Bytes junk(200, 'x');
    EXPECT_EQ(LoadSong(junk.data(), junk.size(), 0), -1);
    EXPECT_EQ(LoadSong(mod.data(), 0, 0), -1);
    ASSERT_EQ(LoadSong(mod.data(), mod.size(), 0), 0);
    ASSERT_EQ(LoadSong(mod.data(), mod.size(), 1), 1);
    // Changing the caller's buffer after the load must not disturb the stored songs. The changed
    // bytes still load as a song further down.
    mod[0] ^= 1; // the song keeps its own copy
    PlaySong(0);
    EXPECT_EQ(IsPlayingSong(), 1);
    // Starting a second song replaces the first, as there is one music stream for all songs.
    PlaySong(1);
    EXPECT_EQ(IsPlayingSong(), 1);
    // Here 5 is a slot with no song in it. Such a call must not stop the song already playing.
    for (int bad : {-1, 5, 128}) PlaySong(bad);
    EXPECT_EQ(IsPlayingSong(), 1) << "other numbers change nothing";
    StopSong();
    EXPECT_EQ(IsPlayingSong(), 0);
    PlaySong(1);
    UnloadSong(1);
    EXPECT_EQ(IsPlayingSong(), 0) << "unloading stops it";
    EXPECT_EQ(cancion[1].data, nullptr);
    // Unloading the same slot twice, or a number below the table, must do nothing.
    UnloadSong(1);
    UnloadSong(-1);
    // Slot 0 is still taken and slot 1 has just been freed, so the loads fill the table from 1
    // upwards.
    for (int i = 1; i < max_songs; i++) ASSERT_EQ(LoadSong(mod.data(), mod.size(), 0), i);
    EXPECT_EQ(LoadSong(mod.data(), mod.size(), 0), -1) << "the table is full";
}

// A FLAC song made by sox, a second long, from a scratch folder; empty when
// sox cannot make one.
Bytes flac_song() {
    if (std::system("sox -n -r 22050 -c 1 song.flac synth 1 sine 440 2>/dev/null") != 0) return {};
    FILE *f = fopen("song.flac", "rb");
    if (!f) return {};
    Bytes b;
    // fgetc is read into an int so that a byte of 0xFF is not taken for EOF.
    for (int c; (c = fgetc(f)) != EOF;) b.push_back(uint8_t(c));
    fclose(f);
    return b;
}

// The mixer's FLAC music spins on its audio thread, holding the lock, when it
// is played again after its end (by its own loop or by another play): each
// play starts a new decoder, and the run-time starts a looping one again at
// the first frame after it ends.
TEST_F(SoundTest, FlacSongsLoopAndPlayAgainWithoutHanging) {
    const Bytes flac = flac_song();
    if (flac.empty()) GTEST_SKIP() << "sox cannot write FLAC here";
    const int looping = LoadSong(flac.data(), flac.size(), 1);
    const int once = LoadSong(flac.data(), flac.size(), 0);
    ASSERT_GE(looping, 0);
    ASSERT_GE(once, 0);
    PlaySong(looping);
    bool ended = false, again = false;
    // The song lasts a second, so 2.5 seconds leave room for its end and a restart. The unsigned
    // difference of the tick counts stays right even if the counter wraps.
    for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < 2500 && !again;) {
        SDL_Delay(10);
        // The mixer is asked before song_frame runs, because that call may start the song again at
        // once and hide that it had ended. Then again becomes true when music plays after an end
        // was seen.
        const bool playing = Mix_PlayingMusic();
        song_frame();
        // This holds even in the gap between the mixer's end and the restart, so a program that
        // polls the song does not see it stop.
        EXPECT_EQ(IsPlayingSong(), 1) << "a looping song plays throughout";
        if (!playing) ended = true;
        if (ended && Mix_PlayingMusic()) again = true;
    }
    EXPECT_TRUE(again) << "the song ended and started again";
    StopSong();
    // StopSong must also clear the wish to loop, or this frame would take the silence for an ended
    // song and start it again.
    song_frame();
    EXPECT_EQ(IsPlayingSong(), 0) << "stopped, it is not started again";
    // Played to its end, then played again.
    PlaySong(once);
    for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < 2500 && Mix_PlayingMusic();)
        SDL_Delay(10);
    song_frame();
    EXPECT_EQ(IsPlayingSong(), 0) << "a song without a loop ends";
    // The second play of a song that has run to its end is the case that could hang, so it is made
    // on the same slot without loading it again.
    PlaySong(once);
    EXPECT_EQ(IsPlayingSong(), 1);
    PlaySong(looping);
    // The looping song is unloaded while it plays. The frame after it must not start a song whose
    // data has been released.
    UnloadSong(looping);
    song_frame();
    EXPECT_EQ(IsPlayingSong(), 0) << "unloaded, it is not started again";
}

} // namespace
