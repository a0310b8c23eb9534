// video.cpp - the window surface, palette hand-over, screen output and set_mode.
#include "render/video.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/palette.h"
#include "input/chords.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "render/capture.h"
#include "render/notice.h"
#include "render/spans.h"
#include "render/x11_window.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/trace.h"

int vga_an = 320, vga_al = 200;
uint8_t *copia = nullptr;
uint8_t *copia2 = nullptr;
SDL_Surface *vga = nullptr;
int fsmode = 0;
bool video_opened = false;
int splashtime = 0;
uint32_t oldticks = 0;
int output_scale = 1;
bool output_scale_given = false;
bool output_aspect = false;
bool output_fullscreen = false;
bool splash_enabled = true;
int window_depth = 0;

// Key codes of the chords.
enum { key_9 = 10, key_0 = 11, key_p = 25, key_enter = 28, key_page_up = 73, key_page_down = 81 };

// ---------------------------------------------------------------- scaled output
// The picture of a scaled window: screen row y covers `row_count[y]` window
// rows from top + row_top[y]; screen column x covers `scale` columns from
// left + x * scale.  `shown` is the frame last drawn, to find what changed.
namespace {
struct Output {
    bool on = false;          // the window is scaled: scaled_output() draws it
    int scale = 1;            // window pixels per screen pixel across
    int left = 0, top = 0;    // picture's corner in the window
    int cols = 0, rows = 0;   // screen columns and rows that fit in the window
    int height = 0;           // picture rows in the window (rows of the table)
    std::vector<int> row_top; // per screen row
    std::vector<uint8_t> row_count;
    std::vector<int> screen_row;  // per picture row: its screen row
    std::vector<uint8_t> shown;   // vga_an x vga_al, the frame in the window
    bool valid = false;           // shown is what the window holds
    uint8_t border = 0;           // letter-box colour
    SDL_Surface *frame = nullptr; // over `shown`, for recordings
    int desk_w = 0, desk_h = 0;   // the desktop, read before the first window
    int depth = 8; // bits per window pixel for the whole run, chosen with the first window
    // A window at the display's depth (4 bytes a pixel) shows a palette
    // index as pixel[index], converted while scaling; an 8-bit one (1 byte)
    // leaves the conversion to SDL.
    int bytes = 1;
    uint32_t pixel[256]{};
    SDL_Color colours[256]{};       // the palette shown
    bool drawn = false;             // `shown` holds a frame drawn into this window
    int screen_w = 0, screen_h = 0; // the screen size the window was laid out for
};
Output out;
int chosen_scale = -1;  // the scale asked for: output_scale, then the chord's steps
bool went_full = false; // Alt+Enter went full screen once: scaled output from then on
} // namespace

// The output is scaled whenever any setting differs from the plain window,
// once the window has been full screen (which fits the desktop), and always
// at 32 bits, where the scaler converts the pixels also at scale 1.
static bool scaled_mode() {
    return out.depth == 32 || chosen_scale != 1 || output_aspect || output_fullscreen || went_full;
}

// Screen rows shown for a screen of h rows: 200 become 240 with output_aspect.
static int picture_rows(int h) { return output_aspect && h == 200 ? 240 : h; }

// The window point (x, y) as a screen pixel.
static void window_to_screen(int &x, int &y) {
    if (!out.on || out.cols <= 0 || out.rows <= 0) return;
    int px = x - out.left, py = y - out.top;
    x = px < 0 ? 0 : std::min(px / out.scale, out.cols - 1);
    y = py < 0 ? 0 : out.screen_row[size_t(std::min(py, out.height - 1))];
}

// Fills the row tables for the window surface just opened at scale s.
static void lay_out(int s) {
    int rows = picture_rows(vga_al);
    out.on = true;
    out.scale = s;
    int stretch = rows * s; // picture rows before clipping
    out.left = std::max(0, (vga->w - vga_an * s) / 2);
    out.top = std::max(0, (vga->h - stretch) / 2);
    out.cols = std::min(vga_an, (vga->w - out.left) / s);
    out.row_top.assign(size_t(vga_al), 0);
    out.row_count.assign(size_t(vga_al), 0);
    out.screen_row.clear();
    int at = 0;
    out.rows = 0;
    for (int y = 0; y < vga_al; y++) {
        int n = (rows != vga_al && y % 5 == 4) ? 2 * s : s;
        n = std::min(n, vga->h - out.top - at);
        if (n <= 0) break;
        out.row_top[size_t(y)] = at;
        out.row_count[size_t(y)] = uint8_t(n);
        out.screen_row.insert(out.screen_row.end(), size_t(n), y);
        at += n;
        out.rows = y + 1;
    }
    out.height = at;
    out.shown.assign(size_t(vga_an) * size_t(vga_al), 0);
    out.valid = false;
    out.drawn = false;
    out.screen_w = vga_an, out.screen_h = vga_al;
    out.bytes = vga->format->BytesPerPixel == 4 && !vga->format->palette ? 4 : 1;
    if (out.frame) SDL_FreeSurface(out.frame);
    out.frame = nullptr;
    mouse_from_window = window_to_screen;
}

// A new window (or full-screen) surface, cleared: SDL 1.2 hands it over
// zeroed, SDL 2 under the 1.2 interface may not, and what the run-time does
// not draw must not show stale colours.  A window lets the pointer go: SDL 2
// under the 1.2 interface keeps the full screen's grab (the pointer then
// moves in relative steps only) unless told.
static SDL_Surface *new_surface(int w, int h, Uint32 flags, int depth = 8) {
    SDL_Surface *s = SDL_SetVideoMode(w, h, depth, flags);
    if (s) SDL_FillRect(s, nullptr, 0);
    if (s && !(flags & SDL_FULLSCREEN)) SDL_WM_GrabInput(SDL_GRAB_OFF);
    return s;
}

// Opens the scaled window (or the full screen) for vga_an x vga_al.
static void open_scaled() {
    const int depth = out.depth;
    int rows = picture_rows(vga_al);
    int fit = 1;
    if (out.desk_w > 0 && out.desk_h > 0)
        fit = std::clamp(std::min(out.desk_w / vga_an, out.desk_h / rows), 1, output_scale_limit);
    int s = chosen_scale <= 0 ? fit : chosen_scale;
    // Full screen fills the desktop at the largest whole scale, unless the
    // player chose one; the window keeps its own.
    if (fsmode == 1 && !output_scale_given) s = fit;
    while (s > 1 && (vga_an * s > 8192 || rows * s > 8192)) s--; // SDL's rectangles are 16-bit
    if (fsmode == 1 && out.desk_w > 0) {
        vga = new_surface(out.desk_w, out.desk_h, SDL_FULLSCREEN, depth);
        if (vga) s = std::min(s, std::max(1, std::min(vga->w / vga_an, vga->h / rows)));
        if (vga) cover_screen_without_window_manager();
    }
    if (!vga) {
        fsmode = 0;
        vga = new_surface(vga_an * s, rows * s, 0, depth);
        if (vga) restore_window_place();
    }
    if (!vga && s != 1) {
        s = 1;
        vga = new_surface(vga_an, rows, 0, depth);
    }
    if (vga) lay_out(s);
}

// Writes n pixels of src, each repeated S times, to dst.
template <int S> static void widen(const uint8_t *src, int n, uint8_t *dst) {
    for (int i = 0; i < n; i++, dst += S)
        for (int k = 0; k < S; k++) dst[k] = src[i];
}
// x2 and x4: one store per pixel (the pattern is the same in any byte order).
template <> void widen<2>(const uint8_t *src, int n, uint8_t *dst) {
    for (int i = 0; i < n; i++, dst += 2) {
        uint16_t v = uint16_t(src[i] * 0x0101u);
        memcpy(dst, &v, 2);
    }
}
template <> void widen<4>(const uint8_t *src, int n, uint8_t *dst) {
    for (int i = 0; i < n; i++, dst += 4) {
        uint32_t v = src[i] * 0x01010101u;
        memcpy(dst, &v, 4);
    }
}
// x3: each pixel as one 4-byte store whose last byte the next pixel
// overwrites; the last pixel of the span by bytes, so nothing past it changes.
template <> void widen<3>(const uint8_t *src, int n, uint8_t *dst) {
    int i = 0;
    for (; i + 1 < n; i++, dst += 3) {
        uint32_t v = src[i] * 0x01010101u;
        memcpy(dst, &v, 4);
    }
    if (i < n) dst[0] = dst[1] = dst[2] = src[i];
}
static void widen_any(const uint8_t *src, int n, uint8_t *dst, int s) {
    switch (s) {
    case 1:
        memcpy(dst, src, size_t(n));
        break;
    case 2:
        widen<2>(src, n, dst);
        break;
    case 3:
        widen<3>(src, n, dst);
        break;
    case 4:
        widen<4>(src, n, dst);
        break;
    default:
        for (int i = 0; i < n; i++, dst += s) memset(dst, src[i], size_t(s));
    }
}

// Writes n pixels of src as window pixels, each repeated S times.  (Storing
// the rows below at once too is slower than copying the row.)
template <int S>
static void widen32(const uint8_t *src, int n, uint32_t *dst, const uint32_t *pixel) {
    for (int i = 0; i < n; i++, dst += S) {
        const uint32_t v = pixel[src[i]];
        for (int k = 0; k < S; k++) dst[k] = v;
    }
}
static void widen32_any(const uint8_t *src, int n, uint32_t *dst, int s) {
    const uint32_t *pixel = out.pixel;
    switch (s) {
    case 1:
        return widen32<1>(src, n, dst, pixel);
    case 2:
        return widen32<2>(src, n, dst, pixel);
    case 3:
        return widen32<3>(src, n, dst, pixel);
    case 4:
        return widen32<4>(src, n, dst, pixel);
    default:
        for (int i = 0; i < n; i++, dst += s) std::fill_n(dst, s, pixel[src[i]]);
    }
}

// Palette index nearest to black, for the letter-box.
static uint8_t darkest() {
    int best = 0, best_sum = 1 << 30;
    for (int i = 0; i < 256; i++) {
        int sum = dac[3 * i] + dac[3 * i + 1] + dac[3 * i + 2];
        if (sum < best_sum) best = i, best_sum = sum;
    }
    return uint8_t(best);
}

// Draws screen columns x0..x1-1 of screen row y (src is that row) into the window.
static void draw_span(const uint8_t *src, int y, int x0, int x1) {
    uint8_t *pixels = static_cast<uint8_t *>(vga->pixels);
    int s = out.scale;
    uint8_t *row = pixels + size_t(out.top + out.row_top[size_t(y)]) * size_t(vga->pitch) +
                   size_t(out.left + x0 * s) * size_t(out.bytes);
    if (out.bytes == 4)
        widen32_any(src + x0, x1 - x0, reinterpret_cast<uint32_t *>(row), s);
    else
        widen_any(src + x0, x1 - x0, row, s);
    for (int k = 1; k < out.row_count[size_t(y)]; k++)
        memcpy(row + size_t(k) * size_t(vga->pitch), row, size_t((x1 - x0) * s * out.bytes));
}

// Fills the whole window with the letter-box colour.
static void fill_border() {
    if (out.bytes == 1) {
        memset(vga->pixels, out.border, size_t(vga->pitch) * size_t(vga->h));
        return;
    }
    for (int y = 0; y < vga->h; y++)
        std::fill_n(reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(vga->pixels) +
                                                 size_t(y) * size_t(vga->pitch)),
                    vga->w, out.pixel[out.border]);
}

void scaled_output(const uint8_t *buffer) {
    bool locked = SDL_MUSTLOCK(vga) && SDL_LockSurface(vga) == 0;
    bool full = !out.valid;
    if (full) fill_border();
    std::vector<SDL_Rect> rects;
    int open_y = -1, open_x0 = 0, open_x1 = 0, last_y = -2; // rows merged into one rectangle
    auto flush = [&] {
        if (open_y < 0) return;
        int y0 = out.top + out.row_top[size_t(open_y)];
        int y1 = out.top + out.row_top[size_t(last_y)] + out.row_count[size_t(last_y)];
        rects.push_back({Sint16(out.left + open_x0 * out.scale), Sint16(y0),
                         Uint16((open_x1 - open_x0) * out.scale), Uint16(y1 - y0)});
        open_y = -1;
    };
    for (int y = 0; y < out.rows; y++) {
        const uint8_t *row = buffer + size_t(y) * size_t(vga_an);
        uint8_t *old = out.shown.data() + size_t(y) * size_t(vga_an);
        int x0 = 0, x1 = out.cols;
        if (!full) {
            if (memcmp(row, old, size_t(out.cols)) == 0) continue;
            while (row[x0] == old[x0]) x0++;
            while (row[x1 - 1] == old[x1 - 1]) x1--;
        }
        memmove(old + x0, row + x0, size_t(x1 - x0)); // the same bytes when repainting
        draw_span(row, y, x0, x1);
        if (open_y >= 0 && last_y == y - 1) {
            open_x0 = std::min(open_x0, x0);
            open_x1 = std::max(open_x1, x1);
        } else {
            flush();
            open_y = y, open_x0 = x0, open_x1 = x1;
        }
        last_y = y;
    }
    flush();
    out.valid = true;
    out.drawn = true;
    if (locked) SDL_UnlockSurface(vga);
    if (full)
        SDL_UpdateRect(vga, 0, 0, 0, 0);
    else if (!rects.empty())
        SDL_UpdateRects(vga, int(rects.size()), rects.data());
}

int shown_scale() { return out.on ? out.scale : 1; }

SDL_Surface *shown_frame_surface() {
    if (!out.on || !vga) return vga;
    if (!out.frame)
        out.frame =
            SDL_CreateRGBSurfaceFrom(out.shown.data(), vga_an, vga_al, 8, vga_an, 0, 0, 0, 0);
    if (out.frame) SDL_SetColors(out.frame, out.colours, 0, 256);
    return out.frame;
}

// Opens the window for vga_an x vga_al: scaled, or at the screen's size.
static void open_window() {
    if (vga) SDL_FreeSurface(vga); // the screen surface itself is kept by SDL
    vga = nullptr;
    if (scaled_mode()) {
        open_scaled();
        return;
    }
    out.on = false;
    mouse_from_window = nullptr;
    if (fsmode == 1) vga = new_surface(vga_an, vga_al, SDL_FULLSCREEN);
    if (!vga) vga = new_surface(vga_an, vga_al, 0);
}

void alloc_screens() {
    free(copia);
    free(copia2);
    size_t n = size_t(vga_an) * size_t(vga_al);
    copia = static_cast<uint8_t *>(calloc(n ? n : 1, 1));
    copia2 = static_cast<uint8_t *>(calloc(n ? n : 1, 1));
    if (!copia || !copia2) exer(err_out_of_memory);
}

void copy_splash(uint8_t *pixels, int pitch, int w, int h) {
    int cols = std::min(w, splash_width), rows = std::min(h, splash_height);
    if (cols <= 0) return;
    for (int y = 0; y < rows; y++)
        memcpy(pixels + size_t(y) * size_t(pitch), madewithsplash + size_t(y) * splash_width,
               size_t(cols));
}

// True when the window surface's palette holds colors.
static bool palette_is(const SDL_Color *colors) {
    const SDL_Palette *p = vga->format ? vga->format->palette : nullptr;
    if (!p || p->ncolors < 256) return false;
    for (int i = 0; i < 256; i++)
        if (p->colors[i].r != colors[i].r || p->colors[i].g != colors[i].g ||
            p->colors[i].b != colors[i].b)
            return false;
    return true;
}

// Makes the window show palette index i in colors[i]; false when SDL
// refused.  A window at the display's depth takes new pixel values, and what
// it shows is drawn again in them at once, as an 8-bit window would change.
static bool show_colours(const SDL_Color *colors) {
    memcpy(out.colours, colors, sizeof out.colours);
    if (!out.on || out.bytes == 1) {
        // SDL 2 under the 1.2 interface answers 0 although the colours were
        // set: the surface's palette tells.
        return SDL_SetPalette(vga, SDL_LOGPAL | SDL_PHYSPAL, const_cast<SDL_Color *>(colors), 0,
                              256) ||
               palette_is(colors);
    }
    uint32_t pixel[256];
    for (int i = 0; i < 256; i++)
        pixel[i] = SDL_MapRGB(vga->format, colors[i].r, colors[i].g, colors[i].b);
    if (memcmp(pixel, out.pixel, sizeof pixel) == 0) return true;
    memcpy(out.pixel, pixel, sizeof pixel);
    out.valid = false;
    // set_mode changes the screen's size before it opens the new window (and
    // fades in between): the window shows the old screen until then, and the
    // new window is drawn whole.
    if (out.drawn && out.screen_w == vga_an && out.screen_h == vga_al)
        scaled_output(out.shown.data());
    return true;
}

// Shows the start-up picture at the top-left corner of the screen with the
// palette it was drawn for (the one a new 8-bit window starts with; set_dac
// leaves it alone while the picture is up).
static void show_splash() {
    SDL_Color colors[256];
    for (int i = 0; i < 256; i++)
        colors[i] = {splash_palette[i][0], splash_palette[i][1], splash_palette[i][2], 0};
    show_colours(colors);
    if (out.on) { // on a screen-sized picture, then scaled
        std::vector<uint8_t> screen(size_t(vga_an) * size_t(vga_al), 0);
        copy_splash(screen.data(), vga_an, vga_an, vga_al);
        out.valid = false;
        scaled_output(screen.data());
        out.valid = false;
        return;
    }
    bool locked = SDL_MUSTLOCK(vga) && SDL_LockSurface(vga) == 0;
    copy_splash(static_cast<uint8_t *>(vga->pixels), vga->pitch, vga->w, vga->h);
    if (locked) SDL_UnlockSurface(vga);
    SDL_Flip(vga);
}

void svmode() {
    show_palette = set_dac;
    at_ryx_exit(rvmode);
    if (!video_opened) {
        video_opened = true;
        splashtime = splash_enabled ? 5000 : 0;
        oldticks = SDL_GetTicks();
        chosen_scale = output_scale;
        if (output_fullscreen) fsmode = 1;
        const SDL_VideoInfo *info = SDL_GetVideoInfo(); // the desktop, before any window
        if (info) out.desk_w = info->current_w, out.desk_h = info->current_h;
        // The display's depth when that is 32 bits: the scaler then converts
        // each pixel once, where an 8-bit window would have SDL convert the
        // whole window again.  One depth serves the whole run, as a window of
        // another depth may be a new window.
        const bool display32 = info && info->vfmt && info->vfmt->BytesPerPixel == 4;
        out.depth = window_depth ? window_depth : display32 ? 32 : 8;
    }
    trace("setting new video mode %d %d %x", vga_an, vga_al, unsigned(uintptr_t(vga)));
    SDL_ShowCursor(0);
    open_window();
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
    if (out.on && out.border != darkest()) {
        out.border = darkest();
        out.valid = false; // the letter-box is repainted with the next frame
    }
    if (!show_colours(colors)) trace("Failed to set palette :(");
}

int SDL_ToggleFS(SDL_Surface *surface) {
    if (!surface) return 0;
    // A plain window goes full screen through the scaled output, letter-boxed
    // at the scale that fits.
    if (!out.on && !(surface->flags & SDL_FULLSCREEN) && out.desk_w > 0) went_full = true;
    if (out.on || went_full) { // full screen holds the picture centred
        int was = fsmode;
        fsmode = fsmode ? 0 : 1;
        open_window();
        if (!vga) {
            fsmode = was;
            open_window();
        }
        set_dac();
        return vga && fsmode != was;
    }
    if (surface->flags & SDL_FULLSCREEN) {
        vga = new_surface(vga_an, vga_al, 0);
        if (!vga) return 0; // the next shown frame opens a new surface
        fsmode = 0;
        set_dac();
        return 1;
    }
    vga = new_surface(surface->w, surface->h, SDL_FULLSCREEN | SDL_DOUBLEBUF | SDL_HWSURFACE);
    if (vga) {
        fsmode = 1;
        set_dac();
        return 1;
    }
    vga = new_surface(vga_an, vga_al, 0);
    set_dac();
    fsmode = 0;
    return 0;
}

void rvmode() {
    if (!vga || !(vga->flags & SDL_FULLSCREEN)) return;
    if (out.on) {
        fsmode = 0;
        open_window();
        if (vga) set_dac();
        return;
    }
    vga = new_surface(vga_an, vga_al, 0);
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
    if (out.on) {
        scaled_output(buffer);
        return;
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

// Steps the window's scale by one (1 .. output_scale_limit) and reopens it.
static void step_scale(int by) {
    chosen_scale = std::clamp(shown_scale() + by, 1, output_scale_limit);
    open_window();
    if (!vga) fatal("Cannot open a %dx%d window: %s", vga_an, vga_al, SDL_GetError());
    trace("Set mode: %d,%d", vga->w, vga->h);
    set_dac();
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

static const uint8_t *last_shown = nullptr;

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
    // The frame as a PNG in the game's shots folder.
    if (chord_taken(chord_png_shot) && take_png_shot(buffer) < 0)
        file_fault(shots_folder().c_str(), "the shot could not be written");
    if ((mods & mod_alt) && kbdFLAGS[key_enter]) {
        SDL_ToggleFS(vga);
        wait_release(key_enter);
    }
    if (chord && (kbdFLAGS[key_page_up] || kbdFLAGS[key_page_down])) {
        int key = kbdFLAGS[key_page_up] ? key_page_up : key_page_down;
        step_scale(key == key_page_up ? 1 : -1);
        wait_release(key);
    }
    volcadosdl(with_notice(buffer));
    last_shown = buffer;
    init_volcado();
}

const uint8_t *last_shown_frame() { return last_shown; }
