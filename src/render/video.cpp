// video.cpp - the window surface, palette hand-over, screen output and set_mode.
#include "render/video.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/palette.h"
#include "input/keyboard.h"
#include "render/capture.h"
#include "render/spans.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/trace.h"

int vga_an = 320, vga_al = 200;
uint8_t *copia = nullptr;
uint8_t *copia2 = nullptr;
void (*stop_planes)() = nullptr;
SDL_Surface *vga = nullptr;
int fsmode = 0;
bool video_opened = false;
int splashtime = 0;
uint32_t oldticks = 0;

// Key codes of the chords.
enum { key_9 = 10, key_0 = 11, key_p = 25, key_enter = 28 };

void alloc_screens() {
    free(copia);
    free(copia2);
    size_t n = size_t(vga_an) * size_t(vga_al);
    copia = static_cast<uint8_t *>(calloc(n ? n : 1, 1));
    copia2 = static_cast<uint8_t *>(calloc(n ? n : 1, 1));
    if (!copia || !copia2) exer(err_out_of_memory);
}

// Blits the start-up picture to the top-left corner of the surface; SDL
// converts it to the surface's palette.  The picture goes through 24 bits
// first: SDL 1.2's direct 32-to-8-bit blit repeats the first source pixel
// over the whole line instead of advancing.
static void show_splash() {
    SDL_RWops *src = SDL_RWFromMem(const_cast<uint8_t *>(madewithsplash), int(splash_bytes));
    SDL_Surface *picture = src ? SDL_LoadBMP_RW(src, 1) : nullptr;
    if (!picture) return;
    SDL_PixelFormat rgb24 = {};
    rgb24.BitsPerPixel = 24;
    rgb24.BytesPerPixel = 3;
    rgb24.Rmask = 0xFF0000, rgb24.Rshift = 16;
    rgb24.Gmask = 0x00FF00, rgb24.Gshift = 8;
    rgb24.Bmask = 0x0000FF;
    rgb24.alpha = 255;
    SDL_Surface *packed = SDL_ConvertSurface(picture, &rgb24, SDL_SWSURFACE);
    SDL_FreeSurface(picture);
    if (!packed) return;
    SDL_UpperBlit(packed, nullptr, vga, nullptr);
    SDL_FreeSurface(packed);
    SDL_Flip(vga);
}

void svmode() {
    show_palette = set_dac;
    at_ryx_exit(rvmode);
    if (!video_opened) {
        video_opened = true;
        splashtime = 5000;
        oldticks = SDL_GetTicks();
    }
    trace("setting new video mode %d %d %x", vga_an, vga_al, unsigned(uintptr_t(vga)));
    SDL_ShowCursor(0);
    if (vga) SDL_FreeSurface(vga); // the screen surface itself is kept by SDL
    vga = nullptr;
    if (fsmode == 1) vga = SDL_SetVideoMode(vga_an, vga_al, 8, SDL_FULLSCREEN);
    if (!vga) vga = SDL_SetVideoMode(vga_an, vga_al, 8, 0);
    if (!vga) fatal("Cannot open a %dx%d window: %s", vga_an, vga_al, SDL_GetError());
    fsmode = (vga->flags & SDL_FULLSCREEN) ? 1 : 0;
    trace("Set mode: %d,%d", vga->w, vga->h);
    SDL_WM_SetCaption("RYXCORE", "");
    if (splashtime > 0) show_splash();
}

void set_dac() {
    if (splashtime > 0 || !vga) return;
    SDL_Color colors[256];
    for (int i = 0; i < 256; i++) {
        colors[i].r = uint8_t(dac[3 * i] * 4);
        colors[i].g = uint8_t(dac[3 * i + 1] * 4);
        colors[i].b = uint8_t(dac[3 * i + 2] * 4);
        colors[i].unused = 0;
    }
    if (!SDL_SetPalette(vga, SDL_LOGPAL | SDL_PHYSPAL, colors, 0, 256))
        trace("Failed to set palette :(");
}

int SDL_ToggleFS(SDL_Surface *surface) {
    if (!surface) return 0;
    if (surface->flags & SDL_FULLSCREEN) {
        vga = SDL_SetVideoMode(vga_an, vga_al, 8, 0);
        if (!vga) return 0; // the next shown frame opens a new surface
        fsmode = 0;
        set_dac();
        return 1;
    }
    vga =
        SDL_SetVideoMode(surface->w, surface->h, 8, SDL_FULLSCREEN | SDL_DOUBLEBUF | SDL_HWSURFACE);
    if (vga) {
        fsmode = 1;
        set_dac();
        return 1;
    }
    vga = SDL_SetVideoMode(vga_an, vga_al, 8, 0);
    set_dac();
    fsmode = 0;
    return 0;
}

void rvmode() {
    if (!vga || !(vga->flags & SDL_FULLSCREEN)) return;
    vga = SDL_SetVideoMode(vga_an, vga_al, 8, 0);
    if (!vga) return;
    fsmode = 0;
    set_dac();
}

void volcadosdl(const uint8_t *buffer) {
    if (!vga) {
        trace("setting up screen for first time %d %d", vga_an, vga_al);
        svmode();
        set_dac();
    }
    // The surface has the screen's size; clip anyway, once, in case SDL gave
    // a smaller one.
    int w = std::min(vga_an, vga->w), h = std::min(vga_al, vga->h);
    bool locked = SDL_MUSTLOCK(vga) && SDL_LockSurface(vga) == 0;
    uint8_t *dst = static_cast<uint8_t *>(vga->pixels);
    for (int y = 0; y < h; y++) {
        memcpy(dst, buffer, size_t(w));
        dst += vga->pitch;
        buffer += vga_an;
    }
    if (locked) SDL_UnlockSurface(vga);
    // A software surface is presented by the update alone; only a
    // double-buffered one needs the flip.
    if (vga->flags & SDL_DOUBLEBUF)
        SDL_Flip(vga);
    else
        SDL_UpdateRect(vga, 0, 0, w, h);
}

// Polls input until the key is released.
static void wait_release(int key) {
    while (kbdFLAGS[key]) {
        tecla();
        SDL_Delay(1);
    }
}

static void snapshot(const uint8_t *buffer) {
    take_snapshot(buffer);
    wait_release(key_p);
}

void volcado(const uint8_t *buffer) {
    int mods = mem[glob::modifier_keys];
    bool chord = (mods & (mod_ctrl | mod_alt)) == (mod_ctrl | mod_alt);
    if (chord) {
        if (kbdFLAGS[key_0]) recording = 1;
        if (kbdFLAGS[key_9]) {
            recording = 0;
            if (kbdFLAGS[key_p]) snapshot(buffer);
        } else if (!kbdFLAGS[key_0] && !recording && kbdFLAGS[key_p]) {
            snapshot(buffer);
        }
    }
    if (recording) {
        record_frame(); // saves the surface before this frame reaches it
        if (chord && kbdFLAGS[key_p]) snapshot(buffer);
    }
    if ((mods & mod_alt) && kbdFLAGS[key_enter]) {
        SDL_ToggleFS(vga);
        wait_release(key_enter);
    }
    volcadosdl(buffer);
    init_volcado();
}

// set_mode(mode): mode = width * 1000 + height, or the number of an entry of
// the video mode list.  Sizes the span table cannot describe are refused
// (error 153) and the mode stays as it was.
void bi_set_mode() {
    int32_t m = pila[sp];
    pila[sp] = 0;
    int an = m / 1000, al = m % 1000;
    int count = std::clamp(mem[glob::video_mode_count], 0, 32);
    for (int i = 0; i < count; i++) {
        if (video_modes[3 * i + 2] == m) {
            an = video_modes[3 * i];
            al = video_modes[3 * i + 1];
            break;
        }
    }
    if (an <= 0 || al <= 0 || an > max_screen_width || al > max_screen_height) {
        e(err_new_map_size);
        return;
    }
    vga_an = an;
    vga_al = al;

    dacout_r = dacout_g = dacout_b = 64;
    dacout_speed = 8;
    fade_wait();

    alloc_screens();
    init_volcado(); // areas of the old screen mean nothing on the new one
    svmode();
    dacout_speed = 0;
    set_dac();

    // The planes' windows belong to the old screen.
    if (stop_planes) stop_planes();

    region[0] = {0, vga_an, 0, vga_al};
    fade_on();
}
