// palette.cpp - palettes, fades, colour adaptation and the palette built-ins.
#include "graphics/palette.h"

#include <cstdlib>
#include <cstring>

#include "files/resource.h"
#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "logic/blocks.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/state_stream.h"

// Holds a 256-colour palette of 6-bit components (paleta) and the faded copy meant for the screen
// (dac), and keeps them in step as palettes load, fade or are edited. A palette enters through
// adopt_palette, which fills paleta and calls nueva_paleta to refresh what depends on it.
// set_paleta then derives dac by subtracting the current fade levels, which it first moves one
// step towards their targets. find_color searches paleta for the nearest colour and serves the
// adaptation tables, the font colours and a built-in. The built-ins take their arguments from
// pila, last one on top, and leave a single result there.
uint8_t paleta[768];
uint8_t dac[768];
int32_t palcrc = 0;
int paleta_cargada = 0;
int adaptar_paleta = 0;
int activar_paleta = 0;
// Fade levels are amounts subtracted from each component: 0 shows the palette as stored, 64 gives
// black and negative values brighten. These three are the targets; the now_ levels below start at
// 64, so the first fade runs from black to the plain palette.
int32_t dacout_r = 0, dacout_g = 0, dacout_b = 0;
int32_t now_dacout_r = 64, now_dacout_g = 64, now_dacout_b = 64;
int32_t dacout_speed = 8;
// The one index besides 0 that find_color refuses to return. nueva_paleta sets it to the colour it
// picked as white.
int last_c1 = 1;
int find_col = 0;
// Optional hooks: both are tested for null before use, so palette code also runs with no font or
// window attached.
void (*system_font_recolour)(int from, int white, int black) = nullptr;
void (*show_palette)() = nullptr;

// Hands dac to the screen when a window is open.
static void show_dac() {
    if (show_palette) show_palette();
}

// Set by adopt_palette when it dipped the levels; nueva_paleta fades back in.
static bool undo_fade = false;

// 16 ramps of 16 colours: greys, reds, greens, blues, yellows, magentas, cyans,
// then warm and tinted ramps.
const uint8_t default_palette[768] = {
    0,  0,  0,  4,  4,  4,  8,  8,  8,  12, 12, 12, // 0
    16, 16, 16, 21, 21, 21, 25, 25, 25, 29, 29, 29, // 4
    33, 33, 33, 37, 37, 37, 42, 42, 42, 46, 46, 46, // 8
    50, 50, 50, 54, 54, 54, 58, 58, 58, 63, 63, 63, // 12
    10, 0,  0,  18, 0,  0,  27, 0,  0,  36, 0,  0,  // 16
    45, 0,  0,  54, 0,  0,  63, 0,  0,  63, 8,  0,  // 20
    63, 16, 0,  63, 24, 0,  63, 32, 0,  63, 40, 0,  // 24
    63, 45, 14, 63, 50, 28, 63, 55, 42, 63, 60, 56, // 28
    0,  10, 0,  0,  15, 0,  0,  21, 0,  0,  27, 0,  // 32
    0,  33, 0,  0,  39, 0,  0,  45, 0,  0,  51, 0,  // 36
    0,  57, 0,  0,  63, 0,  12, 63, 8,  24, 63, 16, // 40
    36, 63, 24, 48, 63, 33, 54, 63, 44, 60, 63, 55, // 44
    0,  0,  10, 0,  0,  18, 0,  0,  26, 0,  0,  35, // 48
    0,  0,  43, 0,  0,  52, 0,  0,  63, 0,  12, 63, // 52
    0,  25, 63, 0,  37, 63, 0,  50, 63, 0,  63, 63, // 56
    14, 63, 63, 28, 63, 63, 42, 63, 63, 56, 63, 63, // 60
    7,  7,  0,  13, 13, 0,  19, 19, 0,  25, 25, 0,  // 64
    31, 31, 0,  38, 38, 0,  44, 44, 0,  50, 50, 0,  // 68
    56, 56, 0,  63, 63, 0,  63, 63, 9,  63, 63, 18, // 72
    63, 63, 27, 63, 63, 36, 63, 63, 45, 63, 63, 55, // 76
    7,  0,  7,  13, 0,  13, 19, 0,  19, 25, 0,  25, // 80
    31, 0,  31, 38, 0,  38, 44, 0,  44, 50, 0,  50, // 84
    56, 0,  56, 63, 0,  63, 63, 9,  63, 63, 18, 63, // 88
    63, 28, 63, 63, 37, 63, 63, 46, 63, 63, 56, 63, // 92
    0,  5,  5,  0,  10, 10, 0,  15, 15, 0,  20, 20, // 96
    0,  26, 25, 0,  31, 30, 0,  36, 36, 0,  41, 41, // 100
    0,  47, 46, 0,  52, 51, 0,  57, 56, 0,  63, 62, // 104
    11, 63, 62, 23, 63, 62, 35, 63, 62, 47, 63, 62, // 108
    6,  3,  0,  11, 6,  0,  16, 9,  0,  21, 12, 0,  // 112
    27, 15, 0,  32, 18, 0,  37, 21, 0,  42, 24, 0,  // 116
    48, 28, 0,  49, 32, 7,  51, 36, 15, 53, 40, 23, // 120
    54, 45, 30, 56, 49, 38, 58, 53, 46, 60, 58, 54, // 124
    6,  3,  3,  10, 5,  5,  15, 8,  8,  20, 11, 11, // 128
    24, 13, 13, 29, 16, 16, 34, 19, 19, 39, 22, 22, // 132
    44, 26, 26, 49, 30, 30, 54, 34, 34, 60, 38, 38, // 136
    60, 42, 42, 61, 47, 47, 61, 51, 51, 62, 56, 56, // 140
    6,  5,  3,  11, 9,  6,  17, 13, 9,  22, 18, 12, // 144
    28, 22, 15, 33, 26, 18, 39, 31, 22, 43, 35, 25, // 148
    47, 39, 28, 51, 44, 31, 55, 48, 34, 60, 53, 38, // 152
    60, 54, 42, 61, 56, 47, 61, 58, 51, 62, 60, 56, // 156
    8,  2,  0,  15, 4,  0,  22, 7,  0,  30, 9,  0,  // 160
    37, 12, 0,  44, 14, 0,  52, 17, 0,  54, 22, 0,  // 164
    56, 28, 0,  58, 34, 0,  60, 40, 0,  63, 46, 0,  // 168
    63, 50, 14, 63, 54, 28, 63, 58, 42, 63, 63, 56, // 172
    5,  3,  3,  9,  6,  6,  14, 9,  9,  18, 12, 12, // 176
    23, 16, 16, 27, 19, 19, 32, 22, 22, 36, 25, 25, // 180
    41, 29, 29, 43, 33, 33, 46, 37, 37, 48, 41, 41, // 184
    51, 45, 45, 53, 49, 49, 56, 53, 53, 59, 58, 58, // 188
    3,  5,  3,  6,  9,  6,  9,  14, 9,  12, 18, 12, // 192
    16, 23, 16, 19, 27, 19, 22, 32, 22, 25, 36, 25, // 196
    29, 41, 29, 33, 43, 33, 37, 46, 37, 41, 48, 41, // 200
    45, 51, 45, 49, 53, 49, 53, 56, 53, 58, 59, 58, // 204
    3,  3,  4,  6,  6,  8,  9,  9,  12, 12, 12, 16, // 208
    16, 16, 20, 19, 19, 24, 22, 22, 28, 25, 25, 32, // 212
    29, 29, 37, 33, 33, 40, 37, 37, 43, 41, 41, 46, // 216
    45, 45, 49, 49, 49, 52, 53, 53, 55, 58, 58, 59, // 220
    10, 0,  0,  20, 0,  0,  31, 0,  0,  41, 0,  0,  // 224
    52, 0,  0,  63, 0,  0,  63, 10, 0,  63, 21, 0,  // 228
    63, 31, 0,  63, 42, 0,  63, 52, 0,  63, 63, 0,  // 232
    63, 63, 11, 63, 63, 23, 63, 63, 35, 63, 63, 47, // 236
    0,  0,  0,  0,  0,  22, 0,  0,  32, 0,  0,  42, // 240
    0,  0,  52, 0,  0,  62, 10, 0,  62, 21, 0,  62, // 244
    31, 0,  62, 42, 0,  62, 52, 0,  62, 63, 0,  63, // 248
    63, 13, 63, 63, 27, 63, 63, 41, 63, 63, 55, 63, // 252
};

static inline int32_t clamp63(int32_t v) { return v < 0 ? 0 : v > 63 ? 63 : v; }

// Absolute value of a 32-bit argument without overflow for the smallest value.
static inline int64_t abs64(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }

// `fading` of the program; tests may run palette code before mem exists.
static inline void set_fading(int32_t v) {
    if (mem_ok(glob::fading)) mem[glob::fading] = v;
}

// Running sum doubled after each byte, so the order of the bytes matters as well as their values.
// It is done unsigned because the doubling wraps many times, which would be undefined in a signed
// type.
int32_t palette_crc(const uint8_t *pal) {
    uint32_t s = 0;
    for (int i = 0; i < 768; i++) s = (s + pal[i]) * 2;
    return int32_t(s);
}

// Exhaustive search by squared distance over 1..255. The strict comparison below lets the lowest
// index win a tie, and the result is also left in find_col. With the default palette and last_c1 =
// 1, black (0, 0, 0) gives 240, since entry 0 is not considered, and white (63, 63, 63) gives 15.
int find_color(int red, int green, int blue) {
    // For 6-bit palettes every distance is below 65536; a larger start keeps
    // malformed palettes (components above 63) from leaving a stale result.
    int64_t best = INT64_MAX;
    int colour = 1;
    for (int i = 1; i < 256; i++) {
        if (i == last_c1) continue;
        int64_t dr = red - paleta[i * 3], dg = green - paleta[i * 3 + 1],
                db = blue - paleta[i * 3 + 2];
        int64_t d = dr * dr + dg * dg + db * db;
        if (d < best) {
            best = d;
            colour = i;
        }
    }
    find_col = colour;
    return colour;
}

// ---------------------------------------------------------------- fades

// Moves one level by step towards its target without passing it.
static inline void approach(int32_t &now, int32_t target, int32_t step) {
    if (now < target) {
        now += step;
        if (now >= target) now = target;
    } else if (now > target) {
        now -= step;
        if (now <= target) now = target;
    }
}

// The sign of the speed is ignored and the size wraps at 65536: -8 steps by 8, while 65536 gives 0
// and the levels stay put. The bound also keeps the additions in approach far from overflow.
static inline int32_t fade_step() { return int32_t(abs64(dacout_speed) % 65536); }

// Performs one fade step, so each call advances a running fade. It does not show the result;
// fade_wait calls show_dac after it.
void set_paleta() {
    int32_t step = fade_step();
    approach(now_dacout_r, dacout_r, step);
    approach(now_dacout_g, dacout_g, step);
    approach(now_dacout_b, dacout_b, step);
    for (int i = 0; i < 768; i += 3) {
        // Always computed from paleta, never from the previous dac, so fading to black loses
        // nothing. A component of 40 becomes 24 at level 16, 0 at level 64 and 63 at level -64.
        dac[i] = uint8_t(clamp63(paleta[i] - now_dacout_r));
        dac[i + 1] = uint8_t(clamp63(paleta[i + 1] - now_dacout_g));
        dac[i + 2] = uint8_t(clamp63(paleta[i + 2] - now_dacout_b));
    }
}

bool fade_arrived() {
    return now_dacout_r == dacout_r && now_dacout_g == dacout_g && now_dacout_b == dacout_b;
}

// Runs the rest of the fade inside this call, showing every step: from 64 to 0 at speed 8 takes 8
// rounds. When the levels have already arrived, nothing is recomputed or shown.
void fade_wait() {
    while (!fade_arrived()) {
        if (fade_step() == 0) break; // the levels can never move
        set_paleta();
        show_dac();
    }
}

// Sets the three targets and the speed; `fading` = 1 unless already there.
static void fade_to(int32_t red, int32_t green, int32_t blue, int32_t speed) {
    // Only records where to go; the levels themselves move in set_paleta.
    dacout_r = red;
    dacout_g = green;
    dacout_b = blue;
    dacout_speed = speed;
    if (!fade_arrived()) set_fading(1);
}

void fade_on() { fade_to(0, 0, 0, 8); }
void fade_off() { fade_to(64, 64, 64, 8); }

// A percentage clamped to 0..200 as a fade level: 100 -> 0, 0 -> 64, 200 -> -64.
static int32_t fade_level(int32_t percent) {
    int32_t p = percent < 0 ? 0 : percent > 200 ? 200 : percent;
    // Integer division truncates the product: 50 gives 64 - 32 = 32, and 33 gives 64 - 21 = 43.
    return 64 - p * 64 / 100;
}

// ---------------------------------------------------------------- installing palettes

void nueva_paleta() {
    // Expects the new colours to be in paleta already. adaptar compares this checksum with that of
    // a map's palette to skip needless remapping.
    palcrc = palette_crc(paleta);
    memcpy(dac, paleta, sizeof dac);
    init_ghost(); // the blend table is built when it is first used
    // Both searches run before last_c1 changes, so they skip the previous white, and the font hook
    // can still be told which index it is replacing.
    int black = find_color(0, 0, 0);
    int white = find_color(63, 63, 63);
    if (system_font_recolour) system_font_recolour(last_c1, white, black);
    last_c1 = white;
    // Applies the current levels to the new colours and moves them one step, towards black if
    // adopt_palette has just dipped the targets.
    set_paleta();
    if (undo_fade) {
        // Cleared so that the fade back in happens once per dip.
        undo_fade = false;
        fade_on();
    }
}

void adopt_palette(const uint8_t *pal) {
    // An identical palette causes no dip and no rebuilding.
    if (memcmp(pal, paleta, sizeof paleta) == 0) return;
    // While the screen is visible, dip the levels so the change is not seen
    // with the old blend table; nueva_paleta fades back in.
    if (dacout_r < 63 || dacout_g < 63 || dacout_b < 63) {
        // Sets the targets to 64 without waiting. With levels at 0, the single set_paleta in
        // nueva_paleta raises them to 8, then fade_on turns the targets back to 0 and later steps
        // bring the levels down.
        fade_off();
        undo_fade = true;
    }
    memmove(paleta, pal, sizeof paleta);
    nueva_paleta();
}

void build_adapt_table(const uint8_t *pal, uint8_t *table) {
    // Colour 0 maps to itself and find_color never returns 0, so pixels of 0 stay 0 and no other
    // pixel becomes 0. The table depends on paleta and last_c1 as they are now, so it is out of
    // date once either changes.
    table[0] = 0;
    for (int i = 1; i < 256; i++)
        table[i] = uint8_t(find_color(pal[i * 3], pal[i * 3 + 1], pal[i * 3 + 2]));
}

void adaptar(uint8_t *pixels, size_t count, const uint8_t *pal, const uint8_t *table) {
    // Pixels are remapped only while a palette is forced; otherwise they keep their own indices.
    if (!adaptar_paleta) return;
    uint8_t own[256];
    if (!table) {
        // Without a ready table, a palette whose checksum matches the current one needs no work. A
        // table passed in is applied without this test, and pal is then not read.
        if (palette_crc(pal) == palcrc) return;
        build_adapt_table(pal, own);
        table = own;
    }
    for (size_t i = 0; i < count; i++) pixels[i] = table[pixels[i]];
}

// ---------------------------------------------------------------- palette files

static bool has_signature(const uint8_t *data, size_t len, const char *kind) {
    static const uint8_t tail[4] = {0x1a, 0x0d, 0x0a, 0x00};
    // The length is tested first so that neither comparison reads past the data.
    return len >= 7 && memcmp(data, kind, 3) == 0 && memcmp(data + 3, tail, 4) == 0;
}

bool palette_from_file(const uint8_t *data, size_t len, uint8_t out[768]) {
    if (has_signature(data, len, "pal") || has_signature(data, len, "fpg") ||
        has_signature(data, len, "fnt")) {
        // These three kinds keep the palette right after an 8-byte start, so at least 776 bytes
        // are needed. A MAP has it at 48 and needs 816.
        if (len < 8 + 768) return false;
        memcpy(out, data + 8, 768);
        return true;
    }
    if (has_signature(data, len, "map")) {
        if (len < 48 + 768) return false;
        memcpy(out, data + 48, 768);
        return true;
    }
    // PCX is recognised by header bytes instead of a text signature. The minimum of 896 is its
    // 128-byte header plus the palette, which is taken from the last 768 bytes of the file.
    if (len >= 128 + 768 && data[2] == 1 && data[3] == 8 && data[65] == 1) {
        const uint8_t *p = data + len - 768;
        // PCX components are 8-bit, so they are scaled to 0..63: 255 becomes 63 and 128 becomes
        // 32.
        for (int i = 0; i < 768; i++) out[i] = p[i] >> 2;
        return true;
    }
    return false;
}

// load_pal: adopts the palette of a PAL, FPG, FNT, MAP or PCX file; 1 on success.
static int32_t load_pal(int32_t name) {
    // A forced palette blocks any other load, which is why bi_force_pal clears the flag before it
    // calls here.
    if (adaptar_paleta) {
        e(err_pal_forced);
        return 0;
    }
    uint8_t *data = nullptr;
    size_t len = 0;
    char *path = mem_name(name);
    LoadResult r = path ? load_resource(path, &data, &len) : load_not_found;
    if (r == load_failed) return 0;
    if (r == load_not_found) {
        report_not_found(err_pal_not_found);
        return 0;
    }
    uint8_t pal[768];
    bool found = palette_from_file(data, len, pal);
    // pal is already a separate copy, so the buffer can be released before the result is tested,
    // covering both outcomes.
    free(data);
    if (!found) {
        e(err_not_pal);
        return 0;
    }
    adopt_palette(pal);
    paleta_cargada = 1;
    return 1;
}

// ---------------------------------------------------------------- start-up

void init_fade_state() {
    // Targets 0 with levels 64 and an all-black palette: the screen starts black and the next
    // palette installed fades in.
    dacout_r = dacout_g = dacout_b = 0;
    now_dacout_r = now_dacout_g = now_dacout_b = 64;
    dacout_speed = 8;
    memset(paleta, 0, sizeof paleta);
    paleta_cargada = 0;
    memset(dac, 0, sizeof dac);
    show_dac();
}

void init_system_palette() {
    memcpy(paleta, default_palette, sizeof paleta);
    // Called directly instead of through adopt_palette, so the dependent state is rebuilt even if
    // the colours are unchanged, and no dip is started.
    nueva_paleta();
    adaptar_paleta = 0;
}

// ---------------------------------------------------------------- built-ins

void bi_load_pal() { pila[sp] = load_pal(pila[sp]); }

void bi_force_pal() {
    int32_t name = pila[sp];
    pila[sp] = 0;
    // Forcing is off from here on and returns only if the load succeeds. A name of 0 therefore
    // just ends forcing, with result 0.
    adaptar_paleta = 0;
    if (name == 0) return;
    int32_t r = load_pal(name);
    pila[sp] = r;
    if (r) adaptar_paleta = 1;
}

void bi_fade() {
    int32_t red = pila[sp - 3], green = pila[sp - 2], blue = pila[sp - 1], speed = pila[sp];
    // Four arguments are replaced by one result, so the stack drops by three.
    sp -= 3;
    pila[sp] = 0;
    fade_to(fade_level(red), fade_level(green), fade_level(blue), speed);
}

void bi_fade_on() {
    fade_on();
    // With no arguments to overwrite, the result needs a new stack slot.
    pila[++sp] = 0;
}

void bi_fade_off() {
    fade_off();
    pila[++sp] = 0;
}

void bi_set_color() {
    int32_t colour = pila[sp - 3], red = pila[sp - 2], green = pila[sp - 1], blue = pila[sp];
    sp -= 3;
    pila[sp] = colour;
    // Out-of-range arguments wrap by absolute value instead of being refused: colour 260 edits
    // entry 4 and -3 edits entry 3. Likewise a component of 64 becomes 0, not 63.
    uint8_t *p = paleta + abs64(colour) % 256 * 3;
    p[0] = uint8_t(abs64(red) % 64);
    p[1] = uint8_t(abs64(green) % 64);
    p[2] = uint8_t(abs64(blue) % 64);
    // Only paleta has changed so far; dac is not touched here. The flag is raised from 0 to 1, and
    // a value already set is kept.
    if (activar_paleta == 0) activar_paleta = 1;
}

void bi_roll_palette() {
    int32_t first_arg = pila[sp - 2], count_arg = pila[sp - 1], shift = pila[sp];
    sp -= 2;
    pila[sp] = first_arg;
    int64_t first = abs64(first_arg) % 256, count = abs64(count_arg);
    // The range is cut at the end of the palette, not wrapped: first 250 with count 10 rolls the 6
    // entries 250..255.
    if (first + count > 256) count = 256 - first;
    // Also protects the remainders below from a divisor of 0.
    if (count == 0) return;
    uint8_t old[768];
    // Entries are written over one another as they move, so the sources must come from a copy.
    memcpy(old, paleta + first * 3, size_t(count) * 3);
    for (int64_t k = 0; k < count; k++) {
        // The remainder of a negative number is negative in C++, hence the second one: k = 0,
        // shift = -1, count = 6 gives -1, then 5, so the first colour goes to the end of the
        // range.
        int64_t to = ((k + shift) % count + count) % count;
        memcpy(paleta + (first + to) * 3, old + k * 3, 3);
    }
    if (activar_paleta == 0) activar_paleta = 1;
}

void bi_convert_palette() {
    int32_t file = pila[sp - 2], graph = pila[sp - 1], table = pila[sp];
    sp -= 2;
    pila[sp] = file;
    // The whole table inside the program's memory or inside one block.
    if (!capar_range(table, 256)) {
        e(err_colour_table);
        return;
    }
    uint8_t *m = map_lookup(file, graph);
    if (!m) return;
    uint8_t *px = map_pixels(m);
    size_t n = map_pixel_count(m);
    const int32_t *t = mem + table;
    // Replaces the pixels in the store itself, so a second call converts the already converted
    // values. Only the low 8 bits of each table word are used.
    for (size_t i = 0; i < n; i++) px[i] = uint8_t(t[px[i]]);
}

void bi_find_color() {
    int32_t red = pila[sp - 2], green = pila[sp - 1], blue = pila[sp];
    sp -= 2;
    // Masking wraps components to 0..63, as bi_set_color does: 64 becomes 0.
    pila[sp] = find_color(int(abs64(red) & 63), int(abs64(green) & 63), int(abs64(blue) & 63));
}

// ---------------------------------------------------------------- save states

namespace {
// Written and read as one block, so the order and size of the fields are the save format;
// palette_state_out fills it by position and must change with it.
struct PaletteScalars {
    int32_t palcrc, paleta_cargada, adaptar_paleta, activar_paleta;
    int32_t dacout[3], now_dacout[3], dacout_speed, last_c1, find_col;
    int32_t undo_fade; // a whole word: the record has no padding to write
};
} // namespace

void palette_state_out(StateOut &out) {
    out.raw(paleta, sizeof paleta);
    out.raw(dac, sizeof dac);
    PaletteScalars s{palcrc,
                     paleta_cargada,
                     adaptar_paleta,
                     activar_paleta,
                     {dacout_r, dacout_g, dacout_b},
                     {now_dacout_r, now_dacout_g, now_dacout_b},
                     dacout_speed,
                     last_c1,
                     find_col,
                     int32_t(undo_fade)};
    out.pod(s);
}

void palette_state_in(StateIn &in) {
    // Everything is read into locals first, so a state that fails a check leaves the current
    // palette untouched.
    uint8_t pal[768], shown[768];
    PaletteScalars s{};
    in.raw(pal, sizeof pal);
    in.raw(shown, sizeof shown);
    in.pod(s);
    // undo_fade has to be a plain 0 or 1 to become a bool again, and last_c1 has to be a palette
    // index.
    in.check(s.undo_fade >= 0 && s.undo_fade <= 1 && s.last_c1 >= 0 && s.last_c1 <= 255);
    // Fade levels run from -64 (twice as light) to 64 (black), as fade sets them.
    for (int k = 0; k < 3; k++)
        in.check(std::abs(s.dacout[k]) <= 64 && std::abs(s.now_dacout[k]) <= 64);
    // Without apply the data is read and checked but nothing is installed.
    if (!in.apply || !in.ok) return;
    memcpy(paleta, pal, sizeof paleta);
    // dac is restored as saved; recomputing it with set_paleta would advance the fade by a step.
    memcpy(dac, shown, sizeof dac);
    palcrc = s.palcrc, paleta_cargada = s.paleta_cargada, adaptar_paleta = s.adaptar_paleta;
    activar_paleta = s.activar_paleta;
    dacout_r = s.dacout[0], dacout_g = s.dacout[1], dacout_b = s.dacout[2];
    now_dacout_r = s.now_dacout[0], now_dacout_g = s.now_dacout[1], now_dacout_b = s.now_dacout[2];
    dacout_speed = s.dacout_speed, last_c1 = s.last_c1, find_col = s.find_col;
    undo_fade = s.undo_fade;
}
