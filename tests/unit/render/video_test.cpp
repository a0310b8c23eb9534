// video_test.cpp - the window surface, the start-up picture, the palette
// hand-over, screen output with its key chords, the mode list and set_mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "builtin_call.h"
#include "render/screen_fixture.h"
#include "render/sprite.h"
#include "vm/builtins.h"

namespace {

using namespace bi_test;

uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The build folder: RYX_BUILD_DIR, else the parent of the test binary's folder.
std::string build_folder() {
    if (const char *dir = getenv("RYX_BUILD_DIR")) return dir;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    std::string path(self, size_t(n));
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/'));
}

// SDL's default 8-bit palette is 3-3-2: the index of a colour on that grid.
int grid_index(int r, int g, int b) { return (r >> 5) << 5 | (g >> 5) << 2 | b >> 6; }

TEST(SplashPicture, IsAVersion5BitFieldBmpOf320x200) {
    const uint8_t *b = madewithsplash;
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b + 2), splash_bytes);
    EXPECT_EQ(le32(b + 10), 14u + 124u) << "pixels follow the headers";
    EXPECT_EQ(le32(b + 14), 124u) << "version-5 information header";
    EXPECT_EQ(le32(b + 18), 320u);
    EXPECT_EQ(le32(b + 22), 200u);
    EXPECT_EQ(b[28], 32) << "bits per pixel";
    EXPECT_EQ(le32(b + 30), 3u) << "bit-field masks";
    EXPECT_EQ(le32(b + 54), 0x00FF0000u);
    EXPECT_EQ(le32(b + 58), 0x0000FF00u);
    EXPECT_EQ(le32(b + 62), 0x000000FFu);
    EXPECT_EQ(splash_bytes, 14u + 124u + 320u * 200u * 4u);

    SDL_Surface *s = SDL_LoadBMP_RW(SDL_RWFromConstMem(madewithsplash, int(splash_bytes)), 1);
    ASSERT_NE(s, nullptr) << SDL_GetError();
    EXPECT_EQ(s->w, 320);
    EXPECT_EQ(s->h, 200);
    EXPECT_EQ(s->format->BitsPerPixel, 32);
    SDL_FreeSurface(s);
}

class Video : public Screen {};

TEST_F(Video, EmbeddedPictureIsTheGeneratorsAndImageMagickReadsIt) {
    bool ok = false;
    std::string out = run_tool(build_folder() + "/splashgen --bmp splash.bmp 2>&1", &ok);
    ASSERT_TRUE(ok) << out;
    EXPECT_EQ(file_bytes("splash.bmp"),
              std::vector<uint8_t>(madewithsplash, madewithsplash + splash_bytes));
    EXPECT_EQ(run_tool("identify -format '%m %w %h' splash.bmp"), "BMP 320 200");
}

TEST_F(Video, FirstModeOpensTheWindowAndShowsTheStartUpPicture) {
    uint32_t before = SDL_GetTicks();
    std::string out = run([] { svmode(); });
    EXPECT_EQ(out, "setting new video mode 320 200 0\nSet mode: 320,200\n");
    ASSERT_NE(vga, nullptr);
    EXPECT_EQ(vga->w, 320);
    EXPECT_EQ(vga->h, 200);
    EXPECT_EQ(vga->format->BitsPerPixel, 8);
    char *title = nullptr, *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "RYXCORE");
    EXPECT_STREQ(icon, "");
    EXPECT_EQ(SDL_ShowCursor(-1), 0) << "the system cursor is hidden";
    EXPECT_EQ(splashtime, 5000);
    EXPECT_GE(oldticks, before);
    EXPECT_LE(oldticks, SDL_GetTicks());
    // The picture's rules and its tag line, through the default palette.
    EXPECT_EQ(surface_pixel(100, 24), grid_index(0, 219, 255));
    EXPECT_EQ(surface_pixel(83, 156), grid_index(219, 219, 170));

    // A new mode while the picture is up shows it again; the start is kept.
    splashtime = 5000;
    uint32_t shown = oldticks;
    out = run([] { svmode(); });
    EXPECT_EQ(out.rfind("setting new video mode 320 200 ", 0), 0u) << out;
    EXPECT_NE(out, "setting new video mode 320 200 0\nSet mode: 320,200\n")
        << "the old surface is named";
    EXPECT_EQ(oldticks, shown);
    EXPECT_EQ(surface_pixel(100, 24), grid_index(0, 219, 255));

    // Once it has expired a new surface starts black.
    splashtime = 0;
    run([] { svmode(); });
    EXPECT_EQ(surface_pixel(100, 24), 0);
    EXPECT_EQ(splashtime, 0);
}

TEST_F(Video, NoSurfaceAtAllEndsTheRunWithAMessage) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char *driver = getenv("SDL_VIDEODRIVER");
    std::string saved = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    Ran r = run_catching([] { svmode(); });
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.status, 26);
    EXPECT_EQ(vga, nullptr);
    EXPECT_NE(r.output.find("Error: Cannot open a 320x200 window"), std::string::npos) << r.output;
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
}

TEST_F(Video, SetDacWaitsForThePictureThenScalesBy4) {
    run([] { svmode(); });
    for (int i = 0; i < 768; i++) dac[i] = uint8_t(i % 64);
    SDL_Color *colors = vga->format->palette->colors;
    SDL_Color kept = colors[200];
    set_dac(); // the picture keeps its colours
    EXPECT_EQ(colors[200].r, kept.r);
    EXPECT_EQ(colors[200].g, kept.g);
    EXPECT_EQ(colors[200].b, kept.b);

    splashtime = 0;
    EXPECT_EQ(run([] { set_dac(); }), "");
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(colors[i].r, dac[3 * i] * 4) << i;
        ASSERT_EQ(colors[i].g, dac[3 * i + 1] * 4) << i;
        ASSERT_EQ(colors[i].b, dac[3 * i + 2] * 4) << i;
    }
}

TEST_F(Video, ShowingABufferCopiesEveryLine) {
    std::string out = run([] { volcadosdl(copia); });
    EXPECT_EQ(
        out.rfind("setting up screen for first time 320 200\nsetting new video mode 320 200 0\n",
                  0),
        0u)
        << out;
    ASSERT_NE(vga, nullptr);
    for (int i = 0; i < 320 * 200; i++) copia[i] = uint8_t(i * 7 + i / 320);
    volcadosdl(copia);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(surface_pixel(x, y), copia[y * 320 + x]) << x << "," << y;
}

TEST_F(Video, FullScreenToggleAndRestore) {
    EXPECT_EQ(SDL_ToggleFS(nullptr), 0) << "nothing to toggle without a surface";
    rvmode(); // nothing to restore either
    EXPECT_EQ(vga, nullptr);

    run([] { svmode(); });
    splashtime = 0;
    for (int i = 0; i < 768; i++) dac[i] = uint8_t(63 - i % 64);
    SDL_Surface *window = vga;
    rvmode();
    EXPECT_EQ(vga, window) << "a window is left alone";

    int switched = SDL_ToggleFS(vga);
    ASSERT_NE(vga, nullptr);
    if (!switched) {
        EXPECT_FALSE(vga->flags & SDL_FULLSCREEN) << "a refused full screen falls back to a window";
        EXPECT_EQ(fsmode, 0);
        GTEST_SKIP() << "this video driver refuses full screen";
    }
    EXPECT_TRUE(vga->flags & SDL_FULLSCREEN);
    EXPECT_EQ(fsmode, 1);
    EXPECT_EQ(vga->format->palette->colors[1].r, dac[3] * 4) << "the palette is handed over again";

    run([] { svmode(); }); // a new mode honours full screen
    EXPECT_TRUE(vga->flags & SDL_FULLSCREEN);

    rvmode();
    EXPECT_FALSE(vga->flags & SDL_FULLSCREEN);
    EXPECT_EQ(fsmode, 0);
    EXPECT_EQ(vga->w, 320);

    EXPECT_EQ(SDL_ToggleFS(vga), 1);
    EXPECT_EQ(SDL_ToggleFS(vga), 1);
    EXPECT_FALSE(vga->flags & SDL_FULLSCREEN);
    EXPECT_EQ(fsmode, 0);
}

TEST_F(Video, ModeList) {
    detectar_vesa();
    EXPECT_EQ(mem[glob::video_mode_count], 6);
    const int32_t expected[][3] = {{320, 200, 320200}, {320, 240, 320240}, {320, 400, 320400},
                                   {360, 240, 360240}, {360, 360, 360360}, {376, 282, 376282}};
    for (int i = 0; i < 6; i++)
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(video_modes[3 * i + k], expected[i][k]) << i << "," << k;
    EXPECT_EQ(video_modes[18], 0);
}

// ---------------------------------------------------------------- set_mode

class SetMode : public Video {
  protected:
    void SetUp() override {
        Video::SetUp();
        init_regions();
        detectar_vesa();
        run([] { svmode(); });
        splashtime = 0;
        init_fade_state();
        memcpy(paleta, default_palette, sizeof paleta);
        now_dacout_r = now_dacout_g = now_dacout_b = 0;
    }
};

TEST_F(SetMode, ChangesTheResolution) {
    struct Case {
        int32_t mode;
        int w, h;
    } cases[] = {
        {640480, 640, 480},
        {320200, 320, 200}, // found in the list
        {1000001, 1000, 1},
        {32767002, 32767, 2},
    };
    for (const Case &c : cases) {
        volcado_parcial(1, 1, 2, 2);
        Call r = call_builtin(bi_set_mode, {c.mode});
        EXPECT_EQ(r.error, 0) << c.mode << ": " << r.output;
        EXPECT_EQ(r.result, 0);
        char line[128];
        snprintf(line, sizeof line, "Set mode: %d,%d", c.w, c.h);
        EXPECT_NE(std::find(r.trace.begin(), r.trace.end(), line), r.trace.end())
            << trace_text(r.trace);
        EXPECT_EQ(vga_an, c.w);
        EXPECT_EQ(vga_al, c.h);
        ASSERT_NE(vga, nullptr);
        EXPECT_EQ(vga->w, c.w);
        EXPECT_EQ(vga->h, c.h);
        size_t n = size_t(c.w) * c.h;
        EXPECT_EQ(copia[n - 1], 0);
        EXPECT_EQ(copia2[n - 1], 0);
        EXPECT_EQ(scan[1][1], 0) << "areas of the old screen are forgotten";
        EXPECT_EQ(region[0].x1, c.w) << "region 0 is the new screen";
        EXPECT_EQ(region[0].y1, c.h);
        EXPECT_EQ(region[1].x1, 320) << "other regions keep their rectangles";
        // Faded out at once, fading back in over the next frames.
        EXPECT_EQ(now_dacout_r, 64);
        EXPECT_EQ(dacout_r, 0);
        EXPECT_EQ(dacout_speed, 8);
        EXPECT_EQ(mem[glob::fading], 1);
    }
}

TEST_F(SetMode, ListEntriesWinOverTheArithmetic) {
    video_modes[3 * 2] = 256; // the program changed the entry of 320400
    video_modes[3 * 2 + 1] = 192;
    Call r = call_builtin(bi_set_mode, {320400});
    EXPECT_EQ(r.error, 0) << r.output;
    EXPECT_EQ(vga_an, 256);
    EXPECT_EQ(vga_al, 192);
}

TEST_F(SetMode, SizesTheSpanTableCannotHoldAreRefused) {
    video_modes[3 * 5] = 400; // entry 376282 changed to a height of 3000
    video_modes[3 * 5 + 1] = 3000;
    const int32_t refused[] = {640000, 999, 0, -320200, -1, 32768200, 376282, 2147483647};
    for (int32_t mode : refused) {
        Call r = call_builtin(bi_set_mode, {mode});
        EXPECT_EQ(r.error, 153) << mode << ": " << r.output;
        Call ignored = call_builtin(bi_set_mode, {mode}, 153);
        EXPECT_EQ(ignored.result, 0);
        EXPECT_EQ(ignored.output, "") << "nothing was changed";
        EXPECT_TRUE(ignored.trace.empty()) << "no new mode";
        EXPECT_EQ(vga_an, 320);
        EXPECT_EQ(vga_al, 200);
        EXPECT_EQ(vga->w, 320);
    }
}

TEST_F(SetMode, StopsEveryPlane) {
    static int stops;
    stops = 0;
    stop_planes = [] { stops++; };
    call_builtin(bi_set_mode, {640480});
    EXPECT_EQ(stops, 1);
    call_builtin(bi_set_mode, {999}, 153);
    EXPECT_EQ(stops, 1) << "a refused mode keeps the planes";
    stop_planes = nullptr;
}

// ---------------------------------------------------------------- volcado

class Chords : public Video {
  protected:
    void SetUp() override {
        Video::SetUp();
        run([] {
            kbdInit();
            svmode();
        });
        splashtime = 0;
        mem[glob::frames_per_second] = 24;
    }
    void TearDown() override {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) {
        }
        Video::TearDown();
    }
    static void hold(const std::vector<int> &keys, int mods) {
        memset(kbdFLAGS, 0, sizeof kbdFLAGS);
        for (int k : keys) kbdFLAGS[k] = 1;
        mem[glob::modifier_keys] = mods;
    }
    static void push_release(SDLKey sym) {
        SDL_Event ev{};
        ev.type = ev.key.type = SDL_KEYUP;
        ev.key.state = SDL_RELEASED;
        ev.key.keysym.sym = sym;
        ASSERT_EQ(SDL_PushEvent(&ev), 0);
    }
};

TEST_F(Chords, RecordingStartsWithCtrlAlt0AndStopsWith9) {
    struct Step {
        std::vector<int> keys;
        int mods, recording, framecount;
    } steps[] = {
        {{11}, 4, 0, 0},                            // Control alone: no chord
        {{11}, 8, 0, 0},                            // Alt alone
        {{11}, 12, 1, 1},                           // Ctrl+Alt+0 starts, and this frame counts
        {{}, 0, 1, 2},                              // every shown frame counts while on
        {{10}, 12 | 2, 0, 2},                       // Ctrl+Alt+9 (Shift as well) stops
        {{}, 0, 0, 2},        {{10, 11}, 12, 0, 2}, // 9 wins over 0
        {{11}, 12, 1, 3},                           // the numbering goes on
    };
    for (const Step &s : steps) {
        hold(s.keys, s.mods);
        volcado(copia);
        EXPECT_EQ(recording, s.recording);
        EXPECT_EQ(framecount, s.framecount);
    }
}

TEST_F(Chords, RecordedFramesHoldThePreviousFrame) {
    hold({11}, 12);
    for (int n = 1; n <= 6; n++) {
        memset(copia, n, size_t(vga_an) * vga_al);
        volcado(copia);
        hold({}, 0);
    }
    // Frame 6 was saved before it was shown: the file holds frame 5.
    SDL_Surface *s = SDL_LoadBMP("out00006.bmp");
    ASSERT_NE(s, nullptr) << SDL_GetError();
    EXPECT_EQ(s->w, 320);
    EXPECT_EQ(s->h, 200);
    ASSERT_EQ(s->format->BitsPerPixel, 8);
    EXPECT_EQ(static_cast<uint8_t *>(s->pixels)[0], 5);
    SDL_FreeSurface(s);
    EXPECT_FALSE(exists("out00004.bmp"));
}

TEST_F(Chords, CtrlAltPWritesTheFrameAndWaitsForTheRelease) {
    memset(copia, 77, size_t(vga_an) * vga_al);
    touch("SNAP0000.PCX");
    hold({25}, 12);
    push_release(SDLK_p);
    volcado(copia);
    EXPECT_EQ(kbdFLAGS[25], 0);
    std::vector<uint8_t> b = file_bytes("SNAP0001.PCX");
    ASSERT_GT(b.size(), 130u);
    EXPECT_EQ(b[128], 0xFF);
    EXPECT_EQ(b[129], 77) << "the frame being shown is saved";
    EXPECT_EQ(surface_pixel(5, 5), 77) << "and then shown";
    EXPECT_FALSE(exists("SNAP0002.PCX"));
}

TEST_F(Chords, AltEnterTogglesFullScreen) {
    for (int mods : {8, 12}) {
        bool was_full = vga->flags & SDL_FULLSCREEN;
        hold({28}, mods);
        push_release(SDLK_RETURN);
        memset(copia, 33, size_t(vga_an) * vga_al);
        volcado(copia);
        ASSERT_NE(vga, nullptr);
        EXPECT_EQ(kbdFLAGS[28], 0);
        EXPECT_EQ(fsmode, (vga->flags & SDL_FULLSCREEN) ? 1 : 0);
        if (fsmode == int(was_full)) GTEST_SKIP() << "this video driver refuses full screen";
        EXPECT_EQ(surface_pixel(5, 5), 33) << "the frame is shown on the new surface";
    }
    EXPECT_FALSE(vga->flags & SDL_FULLSCREEN);
}

TEST_F(Chords, ShowingAFrameEmptiesTheSpanTable) {
    volcado_parcial(10, 10, 20, 20);
    hold({}, 0);
    volcado(copia);
    EXPECT_EQ(scan[10][1], 0);
}

} // namespace
