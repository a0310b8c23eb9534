// video_test.cpp - the window surface, the start-up picture, the palette
// hand-over, screen output with its key chords, the mode list and set_mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "render/screen_fixture.h"
#include "render/screen_mode.h"
#include "render/sprite.h"
#include "vm/builtins.h"

namespace {

using namespace bi_test;

// The top byte is widened to uint32_t before its shift: as an int, a byte of 0x80 or more shifted
// by 24 would run into the sign bit. The bytes 8A 00 00 00 give 138.
uint32_t le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// The build folder: RYX_BUILD_DIR, else the parent of the test binary's folder.
std::string build_folder() {
    if (const char *dir = getenv("RYX_BUILD_DIR")) return dir;
    char self[4096];
    // readlink writes no terminating zero, so the path is built from the count it returns.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return ".";
    std::string path(self, size_t(n));
    // Two cuts at the last slash: /b/tests/video_test becomes /b/tests, and then /b.
    path = path.substr(0, path.rfind('/'));
    return path.substr(0, path.rfind('/'));
}

// SDL's default 8-bit palette is 3-3-2: the index of a colour on that grid.
int grid_index(int r, int g, int b) { return (r >> 5) << 5 | (g >> 5) << 2 | b >> 6; }

// FNV-1a (64 bits) over the rows of an 8-bit surface, w bytes of each.
uint64_t surface_checksum(const SDL_Surface *s) {
    uint64_t h = 0xcbf29ce484222325u;
    for (int y = 0; y < s->h; y++) {
        // Rows are stepped by the pitch but hashed over w bytes, so padding at the end of a row
        // cannot change the checksum.
        const uint8_t *row = static_cast<const uint8_t *>(s->pixels) + y * s->pitch;
        for (int x = 0; x < s->w; x++) h = (h ^ row[x]) * 0x100000001b3u;
    }
    return h;
}

// Each target is filled with 0xEE first, so a byte that copy_splash should have left alone shows
// up. The cases are the exact size, a target larger than the picture, a smaller one, a single row
// wider than the picture, and widths of zero and below, where nothing may be written.
TEST(SplashPicture, CopiesRowsByThePitchClippedToThePicture) {
    struct Case {
        int w, h, pitch;
    } cases[] = {{320, 200, 320}, {325, 210, 332}, {100, 50, 104},
                 {400, 1, 400},   {0, 200, 8},     {-5, 200, 8}};
    for (const Case &c : cases) {
        int rows = std::max(c.h, 1);
        // The extra byte at the end is a guard: it lies past the last row and must still hold 0xEE
        // afterwards.
        std::vector<uint8_t> dst(size_t(c.pitch) * size_t(rows) + 1, 0xEE);
        copy_splash(dst.data(), c.pitch, c.w, c.h);
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < c.pitch; x++) {
                // A byte belongs to the picture when it is within both the target and the picture.
                // In the 325x210 case with pitch 332, x = 322 is inside the target but past the
                // picture's 320 columns, so 0xEE is expected there.
                bool inside = x < c.w && y < c.h && x < splash_width && y < splash_height;
                uint8_t want = inside ? madewithsplash[y * splash_width + x] : 0xEE;
                ASSERT_EQ(dst[size_t(y) * size_t(c.pitch) + size_t(x)], want)
                    << c.w << "x" << c.h << " pitch " << c.pitch << " at " << x << "," << y;
            }
        EXPECT_EQ(dst.back(), 0xEE) << "nothing past the last row";
    }
}

// Adds nothing to Screen; it names the suite and serves as the base of SetMode and Chords.
class Video : public Screen {};

TEST_F(Video, GeneratorWritesTheSamePictureAsAVersion5BitFieldBmp) {
    bool ok = false;
    // The tool's error output is folded into out, so a failed run prints its reason.
    std::string out = run_tool(build_folder() + "/splashgen --bmp splash.bmp 2>&1", &ok);
    ASSERT_TRUE(ok) << out;
    std::vector<uint8_t> bmp = file_bytes("splash.bmp");
    // A file header of 14 bytes, an information header of 124 and four bytes for each pixel:
    // 256138 in all.
    ASSERT_EQ(bmp.size(), 14u + 124u + 320u * 200u * 4u);
    const uint8_t *b = bmp.data();
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b + 2), bmp.size());
    EXPECT_EQ(le32(b + 10), 14u + 124u) << "pixels follow the headers";
    EXPECT_EQ(le32(b + 14), 124u) << "version-5 information header";
    EXPECT_EQ(le32(b + 18), 320u);
    EXPECT_EQ(le32(b + 22), 200u);
    EXPECT_EQ(b[28], 32) << "bits per pixel";
    EXPECT_EQ(le32(b + 30), 3u) << "bit-field masks";
    // The red, green and blue masks sit 40 bytes into the information header, hence at 14 + 40 =
    // 54, 58 and 62.
    EXPECT_EQ(le32(b + 54), 0x00FF0000u);
    EXPECT_EQ(le32(b + 58), 0x0000FF00u);
    EXPECT_EQ(le32(b + 62), 0x000000FFu);
    EXPECT_EQ(run_tool("identify -format '%m %w %h' splash.bmp"), "BMP 320 200");

    // SDL's own conversion of the BMP onto a new 8-bit window (through 24
    // bits: SDL 1.2's direct 32-to-8-bit blit repeats a line's first pixel)
    // gives the stored indices, and the window's colours are the stored ones.
    splash_enabled = false;
    // Opened with the picture switched off: if svmode drew it here, the comparison below could
    // pass without the blit having done anything.
    run([] { svmode(); });
    splash_enabled = true;
    SDL_Surface *picture = SDL_LoadBMP("splash.bmp");
    ASSERT_NE(picture, nullptr) << SDL_GetError();
    // A packed 24-bit format filled in by hand. The blue shift and the alpha mask stay zero from
    // the initialiser, so blue is the lowest byte and there is no alpha channel to blend with.
    SDL_PixelFormat rgb24 = {};
    rgb24.BitsPerPixel = 24;
    rgb24.BytesPerPixel = 3;
    rgb24.Rmask = 0xFF0000, rgb24.Rshift = 16;
    rgb24.Gmask = 0x00FF00, rgb24.Gshift = 8;
    rgb24.Bmask = 0x0000FF;
    rgb24.alpha = 255;
    SDL_Surface *packed = SDL_ConvertSurface(picture, &rgb24, SDL_SWSURFACE);
    SDL_FreeSurface(picture);
    ASSERT_NE(packed, nullptr) << SDL_GetError();
    // Blitting to an 8-bit surface makes SDL look up a palette index for each colour; these are
    // the indices compared with madewithsplash.
    ASSERT_EQ(SDL_UpperBlit(packed, nullptr, vga, nullptr), 0) << SDL_GetError();
    SDL_FreeSurface(packed);
    for (int y = 0; y < splash_height; y++)
        for (int x = 0; x < splash_width; x++)
            ASSERT_EQ(surface_pixel(x, y), madewithsplash[y * splash_width + x]) << x << "," << y;
    const SDL_Color *colors = vga->format->palette->colors;
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(colors[i].r, splash_palette[i][0]) << i;
        ASSERT_EQ(colors[i].g, splash_palette[i][1]) << i;
        ASSERT_EQ(colors[i].b, splash_palette[i][2]) << i;
    }
}

// The window right after the picture was shown on the first surface and then
// on a surface of another size (or scaled): checksums recorded from the build
// that still converted a BMP each time.  A new picture changes them.
TEST_F(Video, ThePictureIsShownAsBeforeOnEveryScreen) {
    struct Case {
        int w, h, scale;
        bool aspect;
        uint64_t checksum;
    } cases[] = {
        {320, 200, 1, false, 0xfd188d9716288ea2u}, {160, 100, 1, false, 0xe73609d8e84d4400u},
        {170, 100, 1, false, 0xa1f08ab71a1ea522u}, {330, 210, 1, false, 0x9af1ba4a69cdc3c2u},
        {640, 480, 1, false, 0x5bdbba5a8a9baaa2u}, {320, 200, 2, false, 0x2393260aab1854e1u},
        {320, 200, 3, true, 0x2b7ce64545e78a96u},  {100, 50, 2, false, 0x3ab0069970f79109u},
        {170, 100, 2, true, 0x43f370f3a1c58f41u},
    };
    for (const Case &c : cases) {
        // Quitting the video subsystem frees the window surface, so vga is dropped as well and
        // every case starts without a window. The scale and aspect have to be set before svmode
        // opens the new one.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        vga = nullptr;
        video_opened = false;
        output_scale = c.scale;
        output_aspect = c.aspect;
        vga_an = 320, vga_al = 200;
        run([] { svmode(); });
        // A case of another size opens the window twice, first at 320x200 and then at its own
        // size, with alloc_screens run between the size change and the second svmode.
        if (c.w != 320 || c.h != 200) {
            vga_an = c.w, vga_al = c.h;
            alloc_screens();
            run([] { svmode(); });
        }
        // Put back ahead of the assertions, since a failed ASSERT leaves the function at once and
        // would otherwise leave the scale set.
        output_scale = 1;
        output_aspect = false;
        ASSERT_NE(vga, nullptr);
        EXPECT_EQ(surface_checksum(vga), c.checksum)
            << c.w << "x" << c.h << " scale " << c.scale << (c.aspect ? " aspect" : "");
        const SDL_Color *colors = vga->format->palette->colors;
        // The three channels are packed into one number, so a single assertion compares a whole
        // colour.
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(colors[i].r << 16 | colors[i].g << 8 | colors[i].b,
                      splash_palette[i][0] << 16 | splash_palette[i][1] << 8 | splash_palette[i][2])
                << i;
    }
}

TEST_F(Video, FirstModeOpensTheWindowAndShowsTheStartUpPicture) {
    // Taken before the window opens; together with the later SDL_GetTicks it brackets the time
    // svmode stores in oldticks.
    uint32_t before = SDL_GetTicks();
    std::string out = run([] { svmode(); });
    // The last number of the first line stands for the surface being replaced. It is 0 here
    // because vga was still null; the second call below must print something else.
    EXPECT_EQ(out, "setting new video mode 320 200 0\nSet mode: 320,200\n");
    ASSERT_NE(vga, nullptr);
    EXPECT_EQ(vga->w, 320);
    EXPECT_EQ(vga->h, 200);
    EXPECT_EQ(vga->format->BitsPerPixel, 8);
    char *title = nullptr, *icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    EXPECT_STREQ(title, "RYXCORE");
    EXPECT_STREQ(icon, "");
    // An argument of -1 asks for the cursor state without changing it.
    EXPECT_EQ(SDL_ShowCursor(-1), 0) << "the system cursor is hidden";
    EXPECT_EQ(splashtime, 5000);
    EXPECT_GE(oldticks, before);
    EXPECT_LE(oldticks, SDL_GetTicks());
    // The picture's rules and its tag line, through the default palette.
    EXPECT_EQ(surface_pixel(100, 24), grid_index(0, 219, 255));
    // Worked out, this is 6 << 5 | 6 << 2 | 2 = 218, and the index expected above is 6 << 2 | 3 =
    // 27.
    EXPECT_EQ(surface_pixel(83, 156), grid_index(219, 219, 170));

    // A new mode while the picture is up shows it again; the start is kept.
    splashtime = 5000;
    uint32_t shown = oldticks;
    out = run([] { svmode(); });
    // rfind with position 0 can match at the start alone, so this is a prefix test; the surface
    // value after the prefix differs from run to run.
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

// With the subsystem shut down and an unknown driver named, svmode cannot get a surface.
// run_catching hands back the exit status and the output, so the test outlives the end of the run.
TEST_F(Video, NoSurfaceAtAllEndsTheRunWithAMessage) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    const char *driver = getenv("SDL_VIDEODRIVER");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv has
    // replaced the variable.
    std::string saved = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    Ran r = run_catching([] { svmode(); });
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(r.status, 26);
    EXPECT_EQ(vga, nullptr);
    EXPECT_NE(r.output.find("Error: Cannot open a 320x200 window"), std::string::npos) << r.output;
    // Brings video back up, since this test shut it down.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
}

TEST_F(Video, SetDacWaitsForThePictureThenScalesBy4) {
    run([] { svmode(); });
    // Palette values run from 0 to 63, so times 4 they reach at most 252 and fit a byte.
    for (int i = 0; i < 768; i++) dac[i] = uint8_t(i % 64);
    SDL_Color *colors = vga->format->palette->colors;
    // A copy, not a pointer, so it survives a change of the palette. Entry 200 has the dac values
    // 24, 25 and 26; a hand-over would turn it into 96, 100 and 104.
    SDL_Color kept = colors[200];
    set_dac(); // the picture keeps its colours
    EXPECT_EQ(colors[200].r, kept.r);
    EXPECT_EQ(colors[200].g, kept.g);
    EXPECT_EQ(colors[200].b, kept.b);

    // With the picture expired, the same call now has to reach the window's palette, and without
    // printing anything.
    splashtime = 0;
    EXPECT_EQ(run([] { set_dac(); }), "");
    for (int i = 0; i < 256; i++) {
        ASSERT_EQ(colors[i].r, dac[3 * i] * 4) << i;
        ASSERT_EQ(colors[i].g, dac[3 * i + 1] * 4) << i;
        ASSERT_EQ(colors[i].b, dac[3 * i + 2] * 4) << i;
    }
}

// A scaled window at 32 bits: each window pixel is the shown colour of the
// screen pixel it covers; a palette change recolours the window at once, as
// an 8-bit window's would, with no palette line; recordings keep the 8-bit
// frame in the shown colours.
TEST_F(Video, AWindowAt32BitsShowsEachPixelInItsPaletteColour) {
    // Depth and scale must be set before svmode, which opens the window with them. The scale can
    // go back to 1 afterwards: the open window stays 960 wide, 3 times 320.
    window_depth = 32;
    output_scale = 3;
    splash_enabled = false;
    std::string said = run([] { svmode(); });
    splash_enabled = true;
    output_scale = 1;
    ASSERT_NE(vga, nullptr);
    ASSERT_EQ(vga->format->BytesPerPixel, 4) << said;
    ASSERT_EQ(vga->w, 960);
    auto window_pixel = [](int x, int y) {
        // The pitch counts bytes, so the row is found through a byte pointer before x counts
        // 32-bit pixels.
        return reinterpret_cast<const uint32_t *>(static_cast<const uint8_t *>(vga->pixels) +
                                                  size_t(y) * size_t(vga->pitch))[x];
    };
    // Compares the whole window with copia and dac as they stand at the time of the call, so the
    // same check serves after a change of pixels or of palette.
    auto check = [&](const char *when) {
        for (int y = 0; y < 600; y++)
            for (int x = 0; x < 960; x++) {
                // Three window pixels each way share one screen pixel: window pixel (5, 4) shows
                // copia[1 * 320 + 1].
                const int i = copia[(y / 3) * 320 + x / 3];
                ASSERT_EQ(window_pixel(x, y),
                          SDL_MapRGB(vga->format, uint8_t(dac[3 * i] * 4),
                                     uint8_t(dac[3 * i + 1] * 4), uint8_t(dac[3 * i + 2] * 4)))
                    << when << " at " << x << "," << y;
            }
    };
    for (int i = 0; i < 768; i++) dac[i] = uint8_t((i * 37) % 64);
    // i * 7 alone moves on by 192 (modulo 256) from one row to the next and would repeat every
    // fourth row. Adding the row number makes the step 193, which is odd, so all 200 rows start
    // with a different value and a misplaced row is noticed.
    for (int i = 0; i < 320 * 200; i++) copia[i] = uint8_t(i * 7 + i / 320);
    EXPECT_EQ(run([] {
                  set_dac();
                  volcadosdl(copia);
              }),
              "");
    check("the first frame");
    for (int k = 0; k < 50; k++) copia[100 * 320 + 100 + k] = uint8_t(k); // a span changes
    volcadosdl(copia);
    check("a changed span");
    // 63 - v stays in the range 0 to 63 and never equals v, so every channel of every colour
    // changes.
    for (int i = 0; i < 768; i++) dac[i] = uint8_t(63 - dac[i]);
    EXPECT_EQ(run([] { set_dac(); }), "") << "no palette line";
    check("a new palette, before the next frame");

    // The frame for recordings has the screen's own width of 320, not the 960 of the scaled
    // window.
    SDL_Surface *frame = shown_frame_surface();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->format->BitsPerPixel, 8);
    ASSERT_EQ(frame->w, 320);
    for (int i = 0; i < 320 * 200; i++)
        ASSERT_EQ(static_cast<uint8_t *>(frame->pixels)[(i / 320) * frame->pitch + i % 320],
                  copia[i]);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(frame->format->palette->colors[i].g, dac[3 * i + 1] * 4) << i;

    // set_mode fades with the new size set and the old window still open:
    // the window keeps its picture (nothing read past the old frame).
    vga_an = 640, vga_al = 480;
    for (int i = 0; i < 768; i++) dac[i] = uint8_t(i % 64);
    EXPECT_EQ(run([] { set_dac(); }), "");
    vga_an = 320, vga_al = 200;
}

// No svmode call comes first: volcadosdl opens the window itself, and the two lines must appear in
// that order at the start of the output. The second call then draws to the open window.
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
    // Comparing the pointer shows that rvmode did not open a new surface.
    SDL_Surface *window = vga;
    rvmode();
    EXPECT_EQ(vga, window) << "a window is left alone";

    // The result says whether the switch happened. vga is read afresh from here on, since the
    // toggle may replace the surface.
    int switched = SDL_ToggleFS(vga);
    ASSERT_NE(vga, nullptr);
    if (!switched) {
        EXPECT_FALSE(vga->flags & SDL_FULLSCREEN) << "a refused full screen falls back to a window";
        EXPECT_EQ(fsmode, 0);
        GTEST_SKIP() << "this video driver refuses full screen";
    }
    EXPECT_TRUE(vga->flags & SDL_FULLSCREEN);
    EXPECT_EQ(fsmode, 1);
    // dac[3] is 63 - 3 = 60, so the red of entry 1 has to be 240 on the new surface.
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

// ---------------------------------------------------------------- set_mode

class SetMode : public Video {
  protected:
    void SetUp() override {
        // The base fixture comes first. The window is then opened at 320x200 and the picture
        // expired, so that palette changes are not held back; the fade starts from 0, which makes
        // the 64 expected later set_mode's own doing.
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
        // The number is width * 1000 + height: 1000001 is 1000 by 1 and 32767002 is 32767 by 2.
        // The cases share one fixture, so each starts from the size the previous one left.
        int32_t mode;
        int w, h;
    } cases[] = {
        {640480, 640, 480},
        {320200, 320, 200}, // found in the list
        {1000001, 1000, 1},
        {32767002, 32767, 2},
    };
    for (const Case &c : cases) {
        // Marks an area in row 1 of the old screen, so the check on scan[1][1] below has something
        // to find cleared.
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
        // The last byte of both buffers is read, which shows that they reach the new size and are
        // zeroed to the end.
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

// What a program reads from the mode list: entries of width, height and the
// number set_mode takes, ascending, ended by a zero word; each number sets
// the size its entry states.
TEST_F(SetMode, EveryListedModeSetsTheSizeItsEntryStates) {
    const int32_t count = mem[glob::video_mode_count];
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 32);
    // Copied before the first set_mode call, so the loop compares with the list as it was read
    // here.
    std::vector<int32_t> entries(video_modes, video_modes + 3 * count);
    EXPECT_EQ(video_modes[3 * count], 0) << "the list ends with a zero word";
    for (int32_t i = 0; i < count; i++) {
        const int32_t w = entries[size_t(3 * i)], h = entries[size_t(3 * i + 1)];
        const int32_t number = entries[size_t(3 * i + 2)];
        EXPECT_EQ(number, w * 1000 + h) << i;
        if (i > 0) {
            // Width times 10000 plus height orders by width first and then by height: 320x200
            // gives 3200200, which is below 3200400 for 320x400.
            EXPECT_LT(entries[size_t(3 * i - 3)] * 10000 + entries[size_t(3 * i - 2)],
                      w * 10000 + h)
                << "ascending at " << i;
        }
        Call r = call_builtin(bi_set_mode, {number});
        EXPECT_EQ(r.error, 0) << number << ": " << r.output;
        EXPECT_EQ(vga_an, w) << number;
        EXPECT_EQ(vga_al, h) << number;
    }
}

// Arithmetic alone would turn 320400 into 320x400. The entry keeps its number while its size is
// changed, so a result of 256x192 can have come from the list alone.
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
    // In order: height 0, width 0, zero, two negative numbers, a width of 32768 (one more than the
    // 32767 accepted above), the entry changed to 400x3000, and the largest int32_t. 376282 would
    // be 376x282 by arithmetic, so its refusal shows that sizes from the list are checked too.
    const int32_t refused[] = {640000, 999, 0, -320200, -1, 32768200, 376282, 2147483647};
    for (int32_t mode : refused) {
        Call r = call_builtin(bi_set_mode, {mode});
        EXPECT_EQ(r.error, 153) << mode << ": " << r.output;
        // The same call with error 153 ignored, to see what state a refusal leaves: result 0, no
        // output, no trace and the old size.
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
    // Static because a lambda without captures cannot reach an ordinary local; it is zeroed by
    // hand since a static keeps its value if the test is repeated.
    static int stops;
    stops = 0;
    stop_planes = [] { stops++; };
    call_builtin(bi_set_mode, {640480});
    EXPECT_EQ(stops, 1);
    call_builtin(bi_set_mode, {999}, 153);
    EXPECT_EQ(stops, 1) << "a refused mode keeps the planes";
    // Unhooked, so that a later set_mode does not call this counter.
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
        // Empties the event queue, so a key release that a test pushed and volcado did not take
        // cannot reach the next test.
        while (SDL_PollEvent(&ev)) {
        }
        Video::TearDown();
    }
    // Replaces the whole keyboard state, so keys from an earlier call are let go. The keys are
    // indices into kbdFLAGS (11 is the 0 key, 10 the 9, 25 P, 28 Enter); mods adds up 2 for Shift,
    // 4 for Control and 8 for Alt.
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
    // The steps build on each other: framecount is a running total that a stop does not reset, so
    // the second recording goes on at 3.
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
        // Frame n is filled with the value n, so a pixel in a saved file tells which frame it came
        // from.
        memset(copia, n, size_t(vga_an) * vga_al);
        volcado(copia);
        // The chord is held for the first frame alone; recording has to carry on without it.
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
    // Frame 4 was counted but has no file: not every counted frame is written.
    EXPECT_FALSE(exists("out00004.bmp"));
}

TEST_F(Chords, CtrlAltPWritesTheFrameAndWaitsForTheRelease) {
    memset(copia, 77, size_t(vga_an) * vga_al);
    // The first name is already taken, so the picture has to go to number 0001 and leave this file
    // alone.
    touch("SNAP0000.PCX");
    hold({25}, 12);
    // Queued before volcado is called, because volcado waits for the key to be released and
    // nothing else in the test would supply that event.
    push_release(SDLK_p);
    volcado(copia);
    EXPECT_EQ(kbdFLAGS[25], 0);
    std::vector<uint8_t> b = file_bytes("SNAP0001.PCX");
    ASSERT_GT(b.size(), 130u);
    // The PCX header takes 128 bytes and run-length data follows. 0xFF is 0xC0 | 63, a run of 63
    // pixels, and the next byte is their value.
    EXPECT_EQ(b[128], 0xFF);
    EXPECT_EQ(b[129], 77) << "the frame being shown is saved";
    EXPECT_EQ(surface_pixel(5, 5), 77) << "and then shown";
    EXPECT_FALSE(exists("SNAP0002.PCX"));
}

TEST_F(Chords, AltEnterTogglesFullScreen) {
    // Alt+Enter, then Ctrl+Alt+Enter: both must toggle, the first into full screen and the second
    // back, which is why a window is expected after the loop.
    for (int mods : {8, 12}) {
        bool was_full = vga->flags & SDL_FULLSCREEN;
        hold({28}, mods);
        push_release(SDLK_RETURN);
        memset(copia, 33, size_t(vga_an) * vga_al);
        volcado(copia);
        ASSERT_NE(vga, nullptr);
        EXPECT_EQ(kbdFLAGS[28], 0);
        EXPECT_EQ(fsmode, (vga->flags & SDL_FULLSCREEN) ? 1 : 0);
        // An unchanged mode after the chord means the driver turned full screen down, so the rest
        // cannot be tested.
        if (fsmode == int(was_full)) GTEST_SKIP() << "this video driver refuses full screen";
        // The frame fills the new surface, or its centre when full screen is
        // letter-boxed at a larger scale.
        EXPECT_EQ(surface_pixel(vga->w / 2, vga->h / 2), 33)
            << "the frame is shown on the new surface";
    }
    EXPECT_FALSE(vga->flags & SDL_FULLSCREEN);
}

TEST_F(Chords, ShowingAFrameEmptiesTheSpanTable) {
    // Marks rows from 10 on; with no chord held, the full frame that follows must clear the entry
    // for row 10.
    volcado_parcial(10, 10, 20, 20);
    hold({}, 0);
    volcado(copia);
    EXPECT_EQ(scan[10][1], 0);
}

} // namespace
