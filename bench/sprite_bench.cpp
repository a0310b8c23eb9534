// sprite_bench.cpp - sprite drawing against SDL's own blitters, side by side.
//
// `pixels` counts source pixels of the sprite drawn per second.  The sprite is a
// disc of colours on a transparent (colour 0) square, drawn at positions that
// move over a 320 x 200 8-bit screen.
//   unscaled:  sp_normal   vs SDL_BlitSurface with a colour key, plain and RLE
//   scaled:    sp_escalado vs SDL_gfx zoomSurface + colour-keyed blit
//   rotated:   sp_rotado   vs SDL_gfx rotozoomSurface + colour-keyed blit
//   frame_end: 500 moving sprites of mixed sizes, angles and translucency;
//              500, 2,000 and 10,000 sprites of 16 to 32 pixels on 320 x 200
//              and 640 x 480 (BM_frame_end_mixed/count/width/height).
#include <SDL.h>
#include <benchmark/benchmark.h>

#ifdef RYX_HAVE_SDL_GFX
#include <SDL_rotozoom.h>
#endif

#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "graphics/palette.h"
#include "input/mouse.h"
#include "render/frame.h"
#include "render/spans.h"
#include "render/sprite.h"
#include "render/text.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

namespace {

// Times sprite drawing into a plain 8-bit buffer and the same work done on SDL surfaces. Both
// sides take their pixels from one disc generator and their positions from one mover, which keeps
// the pairs comparable. One side draws through the global target and clip variables, the other
// through a sprite and screen surface pair. The whole-frame runs instead fill the machine's global
// memory with process blocks and hook maps into global tables, so that setup has to succeed before
// a frame is drawn.
constexpr int screen_w = 320, screen_h = 200;

// A disc of colours 1..255 on colour 0.
std::vector<uint8_t> disc(int n) {
    std::vector<uint8_t> px(size_t(n) * n);
    // The test below is strict, so the disc stays inside the square: for n = 32, x = 0 at the
    // middle row gives 256 < 256, which is false, and the pixel stays 0.
    const int r2 = (n / 2) * (n / 2);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            const int dx = x - n / 2, dy = y - n / 2;
            // The % 255 and + 1 keep 0 out of the disc, since 0 is the transparent colour: for n =
            // 32 the centre gives 320 % 255 + 1 = 66.
            px[y * n + x] = dx * dx + dy * dy < r2 ? uint8_t(1 + (x * 7 + y * 13) % 255) : 0;
        }
    return px;
}

// Positions that sweep the screen, partly off its edges never (the unclipped
// path is what is measured).
struct Mover {
    int x = 0, y = 0;
    // Here n is the side of the box to keep on screen, not always the sprite's side. It must be
    // below 200, or the second modulus is zero or negative. With n = 32, x stays in 0..287 and so
    // ends at column 319 at most.
    void step(int n) {
        x = (x + 37) % (screen_w - n);
        y = (y + 23) % (screen_h - n);
    }
};

// Counts the n * n source pixels, transparent ones included, whatever the size drawn. Enlarged
// sprites therefore compare with unscaled ones per source pixel, 4,096 an iteration for n = 64.
void report(benchmark::State &state, int n) {
    state.counters["pixels"] =
        benchmark::Counter(double(state.iterations()) * n * n, benchmark::Counter::kIsRate);
}

// ---------------------------------------------------------------- ours

void use_screen(std::vector<uint8_t> &screen) {
    // Only the address is kept, so the caller's vector must stay alive and unresized while it
    // draws.
    target_buf = screen.data();
    target_an = screen_w;
    target_al = screen_h;
    clipx0 = clipy0 = 0;
    clipx1 = screen_w;
    clipy1 = screen_h;
}

void BM_ryx_unscaled(benchmark::State &state) {
    const int n = int(state.range(0));
    std::vector<uint8_t> px = disc(n), screen(screen_w * screen_h, 9);
    use_screen(screen);
    Mover m;
    for (auto _ : state) {
        m.step(n);
        sp_normal(px.data(), m.x, m.y, n, n, 0);
        benchmark::ClobberMemory();
    }
    report(state, n);
}

void BM_ryx_scaled(benchmark::State &state) {
    const int n = int(state.range(0));
    std::vector<uint8_t> px = disc(n), screen(screen_w * screen_h, 9);
    use_screen(screen);
    Mover m;
    for (auto _ : state) {
        // The box is the enlarged size, matching the 150 per cent passed below: a sprite of 32 is
        // drawn as 48.
        m.step(n * 3 / 2);
        sp_escalado(px.data(), m.x, m.y, n, n, 0, 0, 150, 0);
        benchmark::ClobberMemory();
    }
    report(state, n);
}

void BM_ryx_rotated(benchmark::State &state) {
    const int n = int(state.range(0));
    std::vector<uint8_t> px = disc(n), screen(screen_w * screen_h, 9);
    use_screen(screen);
    Mover m;
    int angle = 0;
    for (auto _ : state) {
        m.step(n * 2);
        // Thousandths of a degree. 7919 shares no factor with 360000, so every angle comes up once
        // before one repeats.
        angle = (angle + 7919) % 360000;
        // The point passed is the middle of the 2n box the mover keeps on screen. The enlarged
        // disc has a radius of 0.75n, 48 against a half box of 64 for n = 64, so it fits at every
        // angle.
        sp_rotado(px.data(), m.x + n, m.y + n, n, n, n / 2, n / 2, angle, 150, 0);
        benchmark::ClobberMemory();
    }
    report(state, n);
}

// ---------------------------------------------------------------- SDL

SDL_Color grey_palette[256];

// Returns null if SDL cannot make the surface; otherwise the caller frees it. The palette is
// copied from grey_palette, which must be filled by then.
SDL_Surface *surface8(int w, int h) {
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
    if (s) SDL_SetColors(s, grey_palette, 0, 256);
    return s;
}

// Owns both surfaces. They share one palette, so the blit can copy colour numbers without
// translating them.
struct SdlPair {
    SDL_Surface *sprite = nullptr, *screen = nullptr;
    SdlPair(int n, Uint32 key_flags) {
        for (int i = 0; i < 256; i++) grey_palette[i] = {Uint8(i), Uint8(i), Uint8(i), 0};
        sprite = surface8(n, n);
        screen = surface8(screen_w, screen_h);
        // Leaves early with one or both pointers null; ok() tells the caller, and SDL_FreeSurface
        // accepts null in the destructor.
        if (!sprite || !screen) return;
        std::vector<uint8_t> px = disc(n);
        // Copied row by row because SDL may pad a row, making pitch larger than n.
        for (int y = 0; y < n; y++)
            memcpy(static_cast<uint8_t *>(sprite->pixels) + y * sprite->pitch, &px[y * n], n);
        // With SDL_RLEACCEL the sprite is encoded at its first blit, so its pixels must be
        // complete before then.
        SDL_SetColorKey(sprite, key_flags, 0);
        memset(screen->pixels, 9, size_t(screen->pitch) * screen_h);
    }
    ~SdlPair() {
        SDL_FreeSurface(sprite);
        SDL_FreeSurface(screen);
    }
    bool ok() const { return sprite && screen; }
};

void sdl_blit(benchmark::State &state, Uint32 key_flags) {
    const int n = int(state.range(0));
    SdlPair p(n, key_flags);
    if (!p.ok()) return state.SkipWithError("no surfaces");
    Mover m;
    for (auto _ : state) {
        m.step(n);
        // Built afresh each time because SDL writes the clipped rectangle back into it. The zero
        // width and height are ignored for a destination.
        SDL_Rect at{Sint16(m.x), Sint16(m.y), 0, 0};
        SDL_BlitSurface(p.sprite, nullptr, p.screen, &at);
        benchmark::ClobberMemory();
    }
    report(state, n);
}

void BM_sdl_colorkey(benchmark::State &state) { sdl_blit(state, SDL_SRCCOLORKEY); }
void BM_sdl_colorkey_rle(benchmark::State &state) {
    sdl_blit(state, SDL_SRCCOLORKEY | SDL_RLEACCEL);
}

#ifdef RYX_HAVE_SDL_GFX
// SDL_gfx transforms the sprite into a new surface each time (the angle of a
// moving sprite changes every frame), which is then blitted with the key.
void sdl_gfx(benchmark::State &state, bool rotate) {
    const int n = int(state.range(0));
    SdlPair p(n, SDL_SRCCOLORKEY);
    if (!p.ok()) return state.SkipWithError("no surfaces");
    Mover m;
    int angle = 0;
    for (auto _ : state) {
        m.step(n * 2);
        angle = (angle + 7919) % 360000;
        // The same angle steps and 1.5 enlargement as sp_rotado gets; dividing by 1000 gives the
        // degrees SDL_gfx expects.
        SDL_Surface *t = rotate ? rotozoomSurface(p.sprite, angle / 1000.0, 1.5, SMOOTHING_OFF)
                                : zoomSurface(p.sprite, 1.5, 1.5, SMOOTHING_OFF);
        if (!t) return state.SkipWithError("SDL_gfx gave no surface");
        SDL_SetColorKey(t, SDL_SRCCOLORKEY, 0);
        SDL_Rect at{Sint16(m.x), Sint16(m.y), 0, 0};
        SDL_BlitSurface(t, nullptr, p.screen, &at);
        // Making and freeing the surface is part of the time measured, once per iteration.
        SDL_FreeSurface(t);
        benchmark::ClobberMemory();
    }
    report(state, n);
}
void BM_sdlgfx_zoom_blit(benchmark::State &state) { sdl_gfx(state, false); }
void BM_sdlgfx_rotozoom_blit(benchmark::State &state) { sdl_gfx(state, true); }
#endif

// ---------------------------------------------------------------- frame_end

// A world of screen processes (500 by default) over maps of 8 to 64 pixels
// (or the sizes given), a quarter of them rotated, a quarter scaled, an eighth
// translucent; each frame moves them.
struct World {
    int count = 500, width = screen_w, height = screen_h;
    std::vector<std::vector<uint8_t>> maps;
    std::vector<uint8_t *> table;
    std::vector<uint8_t> blend;
    bool ok = false;

    explicit World(int how_many = 500, int w = screen_w, int h = screen_h,
                   std::vector<int> sizes = {8, 16, 24, 32, 48, 64})
        : count(how_many), width(w), height(h) {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        if (!mem_allocate(1601 + (count + 1) * 40 + 1024)) return;
        mem_init_scratch();
        mouse = mem + glob::mouse;
        scroll = mem + glob::scroll;
        m7 = mem + glob::m7;
        vga_an = width, vga_al = height;
        alloc_screens();
        video_opened = true;
        splashtime = 0;
        vga = SDL_SetVideoMode(width, height, 8, 0);
        if (!vga) return;
        init_volcado();
        init_regions();
        init_texts();
        blend.resize(65536);
        for (int i = 0; i < 65536; i++) blend[i] = i < 256 ? uint8_t(i) : uint8_t(i * 7);
        ghost = blend.data();
        const int kinds = int(sizes.size());
        table.assign(fpg_codes, nullptr);
        for (int k = 0; k < kinds; k++) {
            const int n = sizes[k];
            std::vector<uint8_t> &m = maps.emplace_back(64 + size_t(n) * n);
            set_map_field(m.data(), 52, n);
            set_map_field(m.data(), 56, n);
            std::vector<uint8_t> px = disc(n);
            memcpy(map_pixels(m.data()), px.data(), px.size());
            table[1 + k] = m.data();
        }
        g[1].grf = table.data();
        g[1].fpg = maps[0].data();
        iloc_len = 40;
        id_init = 1601;
        id_start = id_init + iloc_len;
        id_end = id_start + (count - 1) * iloc_len;
        for (int i = 0; i < count; i++) {
            int32_t *p = mem + id_start + i * iloc_len;
            p[loc::self_id] = id_start + i * iloc_len;
            p[loc::state] = state_alive;
            p[loc::file] = 1;
            p[loc::graph] = 1 + i % kinds;
            p[loc::z] = i % 17;
            p[loc::x] = (i * 53) % width;
            p[loc::y] = (i * 31) % height;
            p[loc::size] = i % 4 == 1 ? 50 + i % 150 : 100;
            p[loc::angle] = i % 4 == 2 ? (i * 7919) % 360000 : 0;
            p[loc::flags] = (i % 8 == 3 ? 4 : 0) | (i % 3);
            p[loc::region] = 0;
        }
        mem[glob::restore_kind] = 0;
        mem[glob::dump_kind] = 0;
        mem[glob::text_depth] = -256;
        mouse[mouse_word::z] = -512;
        dacout_r = dacout_g = dacout_b = now_dacout_r = now_dacout_g = now_dacout_b = 0;
        saltar_volcado = 0;
        ok = true;
    }
    ~World() {
        g[1] = {nullptr, nullptr, 0};
        ghost = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        vga = nullptr;
        mem_release();
    }
    // Every sprite steps on, wrapping over the screen and 20 pixels around
    // it, so that the sprites stay spread over the screen frame after frame.
    static int32_t wrapped(int32_t v, int step, int size) {
        return (v + 20 + step) % (size + 40) - 20;
    }
    void move() {
        for (int i = 0; i < count; i++) {
            int32_t *p = mem + id_start + i * iloc_len;
            p[loc::x] = wrapped(p[loc::x], 1 + i % 3, width);
            p[loc::y] = wrapped(p[loc::y], 1, height);
            if (p[loc::angle]) p[loc::angle] = (p[loc::angle] + 3000) % 360000 + 1;
        }
    }
    // The share of sprites whose position lies on the screen.
    double on_screen() const {
        int n = 0;
        for (int i = 0; i < count; i++) {
            const int32_t *p = mem + id_start + i * iloc_len;
            n += p[loc::x] >= 0 && p[loc::x] < width && p[loc::y] >= 0 && p[loc::y] < height;
        }
        return count ? double(n) / count : 0;
    }
};

void BM_frame_end_500(benchmark::State &state) {
    World w;
    if (!w.ok) return state.SkipWithError("no video surface");
    for (auto _ : state) {
        w.move();
        frame_end();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["on_screen"] = w.on_screen(); // what was drawn, not clipped away
}

// Sprites of 16 to 32 pixels: count, screen width, screen height.
void BM_frame_end_mixed(benchmark::State &state) {
    World w(int(state.range(0)), int(state.range(1)), int(state.range(2)), {16, 20, 24, 28, 32});
    if (!w.ok) return state.SkipWithError("no video surface");
    for (auto _ : state) {
        w.move();
        frame_end();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["on_screen"] = w.on_screen();
}

} // namespace

BENCHMARK(BM_ryx_unscaled)->Arg(32)->Arg(64);
BENCHMARK(BM_sdl_colorkey)->Arg(32)->Arg(64);
BENCHMARK(BM_sdl_colorkey_rle)->Arg(32)->Arg(64);
BENCHMARK(BM_ryx_scaled)->Arg(32)->Arg(64);
#ifdef RYX_HAVE_SDL_GFX
BENCHMARK(BM_sdlgfx_zoom_blit)->Arg(32)->Arg(64);
#endif
// The mover gets 2n here, so a size added to this list must stay below 100.
BENCHMARK(BM_ryx_rotated)->Arg(32)->Arg(64);
#ifdef RYX_HAVE_SDL_GFX
BENCHMARK(BM_sdlgfx_rotozoom_blit)->Arg(32)->Arg(64);
#endif
BENCHMARK(BM_frame_end_500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_frame_end_mixed)
    ->Args({500, 320, 200})
    ->Args({2000, 320, 200})
    ->Args({10000, 640, 480})
    ->Unit(benchmark::kMicrosecond);
