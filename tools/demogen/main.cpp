// demogen - draws the demo game's graphics from code and writes them as RYX
// resource files: demo.pal (the palette), demo.fpg (every sprite and the
// background, the scroll, floor and obstacle maps, under the codes
// demo/demo.asm names), demo.fnt (a 5 x 7 font with a shadow), demo.wav (the
// sound effect) and demo.mod (the music, written by modgen's song writer).
//
//     demogen OUTDIR                    writes OUTDIR/demo.pal, .fpg, .fnt, .wav, .mod
//     demogen OUTDIR --sheet sheet.ppm  also a contact sheet of every sprite
//
// The palette is 16 ramps of 16 shades, dark to bright; a colour is named
// shade(ramp, level).  Colour 0 is transparent in sprites, so no opaque pixel
// uses it.  Round shapes are lit from the top left (sphere shading); small
// sprites are drawn as pixel art from rows of letters.  The output is the same
// on every run: the few random choices come from a fixed-seed generator.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modfile.h"
#include "vm/version.h"

// ---------------------------------------------------------------- palette

enum Ramp {
    grey,
    space,
    red,
    orange,
    yellow,
    green,
    cyan,
    blue,
    purple,
    pink,
    rust,
    sand,
    steel,
    lime,
    fire,
    ice
};

struct Rgb {
    int r, g, b; // 0..63
};

// Dark, middle and bright colour of each ramp; levels 0..15 interpolate them.
static const Rgb ramp_keys[16][3] = {{{2, 2, 2}, {30, 30, 32}, {63, 63, 63}},    // grey
                                     {{1, 1, 5}, {10, 8, 26}, {36, 32, 56}},     // space
                                     {{6, 0, 0}, {46, 6, 4}, {63, 46, 38}},      // red
                                     {{8, 3, 0}, {58, 26, 2}, {63, 56, 32}},     // orange
                                     {{8, 6, 0}, {58, 48, 4}, {63, 63, 48}},     // yellow
                                     {{0, 6, 1}, {8, 40, 10}, {44, 63, 40}},     // green
                                     {{0, 6, 8}, {4, 40, 48}, {46, 63, 63}},     // cyan
                                     {{0, 2, 10}, {8, 22, 56}, {44, 54, 63}},    // blue
                                     {{4, 0, 8}, {30, 10, 46}, {56, 44, 63}},    // purple
                                     {{8, 0, 4}, {56, 12, 36}, {63, 46, 58}},    // pink
                                     {{6, 2, 1}, {40, 20, 10}, {62, 48, 36}},    // rust
                                     {{8, 6, 3}, {44, 36, 22}, {63, 60, 48}},    // sand
                                     {{3, 4, 6}, {26, 30, 38}, {58, 60, 63}},    // steel
                                     {{4, 8, 0}, {36, 52, 4}, {58, 63, 40}},     // lime
                                     {{10, 0, 0}, {63, 24, 0}, {63, 63, 50}},    // fire
                                     {{6, 10, 14}, {36, 48, 58}, {63, 63, 63}}}; // ice

static uint8_t palette[768];

static void make_palette() {
    for (int r = 0; r < 16; r++)
        for (int l = 0; l < 16; l++) {
            const Rgb &a = l < 8 ? ramp_keys[r][0] : ramp_keys[r][1];
            const Rgb &b = l < 8 ? ramp_keys[r][1] : ramp_keys[r][2];
            const double t = l < 8 ? l / 8.0 : (l - 8) / 7.0;
            uint8_t *p = palette + 3 * (r * 16 + l);
            p[0] = uint8_t(std::lround(a.r + (b.r - a.r) * t));
            p[1] = uint8_t(std::lround(a.g + (b.g - a.g) * t));
            p[2] = uint8_t(std::lround(a.b + (b.b - a.b) * t));
        }
    palette[0] = palette[1] = palette[2] = 0; // colour 0: transparent, shown black
}

// Colour of a ramp at a level, the level kept to 0..15 (and never colour 0).
static uint8_t shade(int ramp, int level) {
    const int c = ramp * 16 + std::clamp(level, 0, 15);
    return uint8_t(c == 0 ? 1 : c);
}

// ---------------------------------------------------------------- pictures

struct Pic {
    int w = 0, h = 0;
    int cx = -1, cy = -1; // control point 0; -1: the centre
    std::vector<uint8_t> px;
    std::string name;
};

static Pic blank(int w, int h, const char *name) {
    Pic p;
    p.w = w, p.h = h, p.name = name;
    p.px.assign(size_t(w) * h, 0);
    return p;
}

static bool inside(const Pic &p, int x, int y) { return x >= 0 && y >= 0 && x < p.w && y < p.h; }
static uint8_t get(const Pic &p, int x, int y) { return inside(p, x, y) ? p.px[y * p.w + x] : 0; }
static void put(Pic &p, int x, int y, uint8_t c) {
    if (inside(p, x, y)) p.px[y * p.w + x] = c;
}

// A fixed-seed generator, so that every build draws the same pictures.
static uint32_t seed = 0x52595831;
static uint32_t rnd() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
}
static double rndf() { return (rnd() & 0xFFFF) / 65536.0; }

// Light falls from the top left, a little from the front.
static double lit(double nx, double ny, double nz) {
    const double lx = -0.45, ly = -0.6, lz = 0.66;
    return std::max(0.0, nx * lx + ny * ly + nz * lz);
}

// A shaded ellipse centred at (x, y) with radii rx, ry, levels lo..hi.
static void sphere(Pic &p, double x, double y, double rx, double ry, int ramp, int lo = 2,
                   int hi = 15) {
    for (int j = int(y - ry) - 1; j <= int(y + ry) + 1; j++)
        for (int i = int(x - rx) - 1; i <= int(x + rx) + 1; i++) {
            const double nx = (i + 0.5 - x) / rx, ny = (j + 0.5 - y) / ry;
            const double d = nx * nx + ny * ny;
            if (d > 1) continue;
            const double l = lit(nx, ny, std::sqrt(1 - d));
            put(p, i, j, shade(ramp, lo + int(std::lround(l * (hi - lo)))));
        }
}

// A flat ellipse of one colour.
static void disc(Pic &p, double x, double y, double rx, double ry, uint8_t c) {
    for (int j = int(y - ry) - 1; j <= int(y + ry) + 1; j++)
        for (int i = int(x - rx) - 1; i <= int(x + rx) + 1; i++) {
            const double nx = (i + 0.5 - x) / rx, ny = (j + 0.5 - y) / ry;
            if (nx * nx + ny * ny <= 1) put(p, i, j, c);
        }
}

static void line(Pic &p, int x0, int y0, int x1, int y1, uint8_t c) {
    const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= n; k++) {
        const double t = n ? double(k) / n : 0;
        put(p, int(std::lround(x0 + (x1 - x0) * t)), int(std::lround(y0 + (y1 - y0) * t)), c);
    }
}

// A filled triangle in one colour.
static void triangle(Pic &p, double ax, double ay, double bx, double by, double qx, double qy,
                     uint8_t c) {
    auto edge = [](double x0, double y0, double x1, double y1, double x, double y) {
        return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0);
    };
    const double area = edge(ax, ay, bx, by, qx, qy);
    if (area == 0) return;
    for (int j = 0; j < p.h; j++)
        for (int i = 0; i < p.w; i++) {
            const double x = i + 0.5, y = j + 0.5;
            const double e0 = edge(ax, ay, bx, by, x, y) / area;
            const double e1 = edge(bx, by, qx, qy, x, y) / area;
            const double e2 = edge(qx, qy, ax, ay, x, y) / area;
            if (e0 >= 0 && e1 >= 0 && e2 >= 0) put(p, i, j, c);
        }
}

// Every transparent pixel next to an opaque one becomes c: keeps small
// sprites readable on the bright parts of the background.
static void outline(Pic &p, uint8_t c) {
    const Pic src = p;
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w; x++)
            if (!get(src, x, y) && (get(src, x - 1, y) || get(src, x + 1, y) ||
                                    get(src, x, y - 1) || get(src, x, y + 1)))
                put(p, x, y, c);
}

// Pixel art from rows of letters.  Each letter is a material (its ramp and
// level); '.' is transparent.  With `mirror`, each row is the left half up to
// and including the middle column, and the right half is its reflection.
struct Material {
    char letter;
    int ramp, level;
};
static const Material materials[] = {{'s', steel, 10},  {'S', steel, 14}, {'d', steel, 5},
                                     {'D', steel, 3},   {'r', red, 9},    {'R', red, 13},
                                     {'c', cyan, 10},   {'C', cyan, 14},  {'o', orange, 10},
                                     {'O', orange, 14}, {'w', grey, 15}};

static uint8_t material(char ch) {
    for (const Material &m : materials)
        if (m.letter == ch) return shade(m.ramp, m.level);
    return 0;
}

static Pic art(const char *name, std::vector<std::string> rows, bool mirror) {
    if (mirror)
        for (std::string &r : rows) r += std::string(r.rbegin() + 1, r.rend());
    Pic p = blank(int(rows[0].size()), int(rows.size()), name);
    for (int y = 0; y < p.h; y++)
        for (int x = 0; x < p.w && x < int(rows[y].size()); x++) put(p, x, y, material(rows[y][x]));
    return p;
}

// ---------------------------------------------------------------- the sprites

// The player's ship, nose up.
// The left half and the middle column; the right half is mirrored.
// s S d D steel, r R red, c C glass, o O engine glow, w white.
// clang-format off
static const std::vector<std::string> ship_rows = {
    "........w",
    "........S",
    ".......sS",
    ".......sC",
    "......dcC",
    "......scc",
    "......ssc",
    ".....dsss",
    "....dssSs",
    "r..dsssrs",
    "R.dsssrRs",
    "Rdsssssss",
    "RsssSdsss",
    "rss.dDsds",
    "....dd.oD",
    "......oOo"};
// clang-format on

static Pic ship(const char *name, int bank) {
    Pic full = art(name, ship_rows, true);
    if (bank == 0) return full;
    // Banking: the wing on the turning side gets shorter and darker.
    Pic p = blank(full.w, full.h, name);
    const int mid = full.w / 2;
    for (int y = 0; y < full.h; y++)
        for (int x = 0; x < full.w; x++) {
            const uint8_t c = get(full, x, y);
            if (!c) continue;
            const int side = (x - mid) * bank; // > 0 on the turning side
            int nx = side > 0 ? mid + (x - mid) * 2 / 3 : x;
            const int level = (c & 15) + (side > 0 ? -3 : side < 0 ? 1 : 0);
            put(p, nx, y, shade(c >> 4, level));
        }
    return p;
}

// The engine flame under the ship, drawn translucent by the game.
static Pic flame(const char *name, int length) {
    Pic p = blank(7, 9, name);
    p.cx = 3, p.cy = 0;
    for (int y = 0; y < length; y++) {
        const double half = 3.0 * (1 - double(y) / length) + 0.3;
        for (int x = 0; x < 7; x++) {
            const double d = std::abs(x - 3) / half;
            if (d > 1) continue;
            put(p, x, y, shade(fire, int(15 - 9 * d - 6.0 * y / length)));
        }
    }
    return p;
}

static Pic shot(const char *name) {
    Pic p = blank(3, 10, name);
    for (int y = 0; y < 10; y++) {
        put(p, 1, y, shade(y < 6 ? grey : cyan, 15 - y / 2));
        if (y > 0 && y < 8) {
            put(p, 0, y, shade(cyan, 11 - y));
            put(p, 2, y, shade(cyan, 11 - y));
        }
    }
    return p;
}

// A saucer with a glass dome and a ring of lights that runs round.
static Pic saucer(const char *name, int frame) {
    Pic p = blank(22, 13, name);
    sphere(p, 11, 6, 6, 5, cyan, 3, 15);
    sphere(p, 11, 8.5, 11, 3.5, steel, 3, 14);
    for (int k = 0; k < 5; k++) {
        const int x = 3 + 4 * k;
        put(p, x, 9, (k + frame) % 4 == 0 ? shade(yellow, 15) : shade(red, 8));
        put(p, x + 1, 9, (k + frame) % 4 == 0 ? shade(yellow, 12) : shade(red, 6));
    }
    outline(p, shade(space, 1));
    return p;
}

// A four-bladed star, lopsided so that its turning shows.
static Pic spinner(const char *name) {
    Pic p = blank(21, 21, name);
    const double c = 10.5;
    for (int k = 0; k < 4; k++) {
        // Each blade has a lit and a shaded half.
        const double a = k * M_PI / 2;
        const double tx = c + std::cos(a) * 10, ty = c - std::sin(a) * 10;
        triangle(p, c, c, tx, ty, c + std::cos(a + 0.9) * 5.5, c - std::sin(a + 0.9) * 5.5,
                 shade(lime, 13));
        triangle(p, c, c, c + std::cos(a - 0.6) * 4.5, c - std::sin(a - 0.6) * 4.5, tx, ty,
                 shade(green, 8));
    }
    sphere(p, c, c, 3.5, 3.5, yellow, 6, 15);
    outline(p, shade(space, 1));
    return p;
}

// A crab facing right: shell, eyes on stalks, a big claw in front, legs that
// walk through four frames.
static Pic crab(const char *name, int frame) {
    Pic p = blank(22, 16, name);
    const int lift[4][3] = {{0, 2, 0}, {1, 1, 1}, {2, 0, 2}, {1, 1, 1}};
    for (int k = 0; k < 3; k++) {
        const int x = 6 + 4 * k;
        const int up = lift[frame][k], up2 = lift[(frame + 2) % 4][k];
        line(p, x, 11, x - 2, 15 - up, shade(red, 6));
        line(p, x + 1, 11, x + 3, 15 - up2, shade(red, 6));
    }
    sphere(p, 10, 9, 8, 4.5, orange, 3, 15);
    line(p, 11, 5, 12, 3, shade(orange, 8));
    line(p, 15, 5, 16, 3, shade(orange, 8));
    disc(p, 12.5, 2, 1.4, 1.6, shade(grey, 15));
    disc(p, 16.5, 2, 1.4, 1.6, shade(grey, 15));
    put(p, 13, 2, shade(grey, 1));
    put(p, 17, 2, shade(grey, 1));
    const int open = frame % 2;
    sphere(p, 19, 8, 2.5, 2, red, 4, 15);
    line(p, 20, 7 - open, 21, 5 - open, shade(red, 12));
    line(p, 20, 9 + open, 21, 11 + open, shade(red, 10));
    outline(p, shade(space, 1));
    return p;
}

// A ghost with a wavy hem; the game draws it translucent.
static Pic ghost(const char *name, int frame) {
    Pic p = blank(18, 20, name);
    sphere(p, 9, 8, 8, 8, ice, 4, 15);
    for (int x = 1; x < 17; x++) {
        const int hem = 16 + int(std::lround(2 * std::sin((x + frame * 3) * 0.9)));
        for (int y = 8; y < hem; y++)
            if (!get(p, x, y) || y > 10) put(p, x, y, shade(ice, 10 - (y - 8) / 3));
    }
    disc(p, 6, 8, 1.8, 2.4, shade(space, 1));
    disc(p, 12, 8, 1.8, 2.4, shade(space, 1));
    put(p, 6, 7, shade(pink, 15));
    put(p, 12, 7, shade(pink, 15));
    disc(p, 9, 13, 1.5, 1, shade(space, 2));
    return p;
}

// The leader of a squadron: a wide ship with a purple band and a dome.
static Pic mothership(const char *name) {
    Pic p = blank(48, 20, name);
    sphere(p, 24, 6, 8, 6, purple, 4, 15);
    sphere(p, 24, 11, 23, 6, steel, 2, 14);
    for (int x = 2; x < 46; x++)
        if (get(p, x, 11)) put(p, x, 11, shade(purple, (x % 6) < 3 ? 12 : 8));
    for (int k = 0; k < 6; k++) put(p, 6 + 7 * k, 13, shade(yellow, 15));
    line(p, 14, 16, 14, 19, shade(steel, 6));
    line(p, 34, 16, 34, 19, shade(steel, 6));
    put(p, 14, 19, shade(red, 14));
    put(p, 34, 19, shade(red, 14));
    outline(p, shade(space, 1));
    return p;
}

// An escort pod with a fin on top; the lower escorts are drawn upside down.
static Pic escort(const char *name) {
    Pic p = blank(16, 12, name);
    triangle(p, 5, 7, 11, 7, 8, 0, shade(blue, 13));
    triangle(p, 8, 6, 8, 10, 0, 11, shade(steel, 9));
    triangle(p, 8, 6, 16, 11, 8, 10, shade(steel, 6));
    sphere(p, 8, 7.5, 5, 3.5, blue, 3, 15);
    put(p, 8, 7, shade(yellow, 15));
    outline(p, shade(space, 1));
    return p;
}

// Frame k of 8 of an explosion: a fireball that grows and cools, flying
// sparks, and a shock ring in the later frames.
static Pic explosion(const char *name, int k) {
    Pic p = blank(32, 32, name);
    const double t = k / 7.0;
    const double r = 3 + 11 * std::sqrt(t);
    uint32_t saved = seed;
    seed = 1234; // every frame sees the same lumps and sparks
    double bump[16];
    for (double &b : bump) b = 0.75 + 0.5 * rndf();
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            const double dx = x + 0.5 - 16, dy = y + 0.5 - 16;
            const double a = std::atan2(dy, dx);
            const int s = int((a + M_PI) / (2 * M_PI) * 16) & 15;
            const double edge = r * bump[s];
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d > edge) continue;
            const double heat = (1 - d / edge) * (1.1 - t * 0.8) + 0.25 * (1 - t);
            if (heat < 0.08) continue;
            put(p, x, y, shade(fire, int(heat * 16)));
        }
    if (k >= 3) {
        const double ring = 6 + 10 * t;
        for (int a = 0; a < 96; a++) {
            const double ang = a * 2 * M_PI / 96;
            put(p, int(16 + std::cos(ang) * ring), int(16 + std::sin(ang) * ring),
                shade(orange, int(12 - 6 * t)));
        }
    }
    for (int s = 0; s < 10; s++) {
        const double ang = rndf() * 2 * M_PI, speed = 0.6 + 0.4 * rndf();
        const double d = 4 + 12 * t * speed;
        put(p, int(16 + std::cos(ang) * d), int(16 + std::sin(ang) * d),
            shade(yellow, int(15 - 8 * t)));
    }
    seed = saved;
    return p;
}

static Pic star(const char *name, int kind) {
    Pic p = blank(5, 5, name);
    if (kind == 0) {
        put(p, 2, 2, shade(grey, 11));
    } else if (kind == 1) {
        put(p, 2, 2, shade(ice, 15));
        put(p, 1, 2, shade(ice, 7));
        put(p, 3, 2, shade(ice, 7));
        put(p, 2, 1, shade(ice, 7));
        put(p, 2, 3, shade(ice, 7));
    } else {
        for (int d = -2; d <= 2; d++) {
            put(p, 2 + d, 2, shade(yellow, 15 - 3 * std::abs(d)));
            put(p, 2, 2 + d, shade(yellow, 15 - 3 * std::abs(d)));
        }
    }
    return p;
}

// The mouse pointer: a crosshair whose control point is its middle.
static Pic pointer(const char *name) {
    Pic p = blank(15, 15, name);
    for (int a = 0; a < 64; a++) {
        const double ang = a * 2 * M_PI / 64;
        put(p, int(std::lround(7 + std::cos(ang) * 5.5)), int(std::lround(7 + std::sin(ang) * 5.5)),
            shade(lime, 13));
    }
    for (int d = 0; d < 4; d++) {
        put(p, d, 7, shade(lime, 15));
        put(p, 14 - d, 7, shade(lime, 15));
        put(p, 7, d, shade(lime, 15));
        put(p, 7, 14 - d, shade(lime, 15));
    }
    // A red notch at the top of the ring shows the pointer's angle.
    put(p, 6, 1, shade(red, 13));
    put(p, 8, 1, shade(red, 13));
    put(p, 7, 2, shade(red, 15));
    put(p, 7, 7, shade(grey, 15));
    p.cx = 7, p.cy = 7;
    outline(p, shade(space, 1));
    return p;
}

// ---------------------------------------------------------------- background

// Smooth noise: bilinear interpolation of a 16 x 16 lattice of random values,
// wrapped, summed over four octaves; 0..1.
static double lattice[16][16];
static double noise1(double x, double y) {
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    auto at = [](int i, int j) { return lattice[j & 15][i & 15]; };
    const double a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const double b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}
static double noise(double x, double y) {
    double sum = 0, amp = 0.5, f = 1;
    for (int o = 0; o < 4; o++, amp *= 0.5, f *= 2) sum += amp * noise1(x * f, y * f);
    return sum / 0.9375;
}

// Ordered dithering between neighbouring shades hides the steps of a ramp.
static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
static uint8_t dithered(int ramp, double level, int x, int y) {
    const double t = (bayer[y & 3][x & 3] + 0.5) / 16;
    return shade(ramp, int(std::floor(level + t)));
}

static Pic background(const char *name) {
    Pic p = blank(320, 200, name);
    p.cx = 0, p.cy = 0;
    for (auto &row : lattice)
        for (double &v : row) v = rndf();
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            // Deep space darkening to the top, with a purple nebula drifting
            // across from the lower left.
            const double n = noise(x / 48.0, y / 40.0);
            const double band = std::exp(-std::pow((y - 140 + x * 0.3) / 70.0, 2));
            const double cloud = std::clamp((n - 0.35) * 2.2 * band, 0.0, 1.0);
            const double depth = 0.6 + 2.4 * y / 200.0;
            if (cloud > 0.45)
                put(p, x, y, dithered(purple, 1 + cloud * 6, x, y));
            else
                put(p, x, y, dithered(space, depth + cloud * 7, x, y));
        }
    // Far stars: mostly faint, a few bright ones with a cross.
    for (int s = 0; s < 220; s++) {
        const int x = int(rnd() % 320), y = int(rnd() % 200);
        const int b = int(rnd() % 100);
        const int ramp = b % 3 == 0 ? ice : grey;
        put(p, x, y, shade(ramp, b < 80 ? 5 + b % 5 : 12 + b % 4));
        if (b >= 96)
            for (int d : {-1, 1}) {
                put(p, x + d, y, shade(ramp, 8));
                put(p, x, y + d, shade(ramp, 8));
            }
    }
    // A ringed planet in the lower right and a small moon.
    const double px = 262, py = 168, pr = 46;
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            const double nx = (x + 0.5 - px) / pr, ny = (y + 0.5 - py) / pr;
            const double d = nx * nx + ny * ny;
            if (d > 1) continue;
            const double l = lit(nx, ny, std::sqrt(1 - d));
            const double stripes = 0.8 * std::sin(ny * 11 + 1.5 * noise(x / 9.0, y / 30.0));
            put(p, x, y, dithered(rust, 1 + l * 13 + stripes, x, y));
        }
    for (int a = 0; a < 2000; a++) {
        const double ang = a * 2 * M_PI / 2000;
        for (double w = 0; w < 1; w += 0.25) {
            const double rx = (1.5 + 0.25 * w) * pr, ry = rx * 0.22;
            const double ex = std::cos(ang) * rx, ey = std::sin(ang) * ry;
            const double tx = ex * 0.96 - ey * 0.28, ty = ex * 0.28 + ey * 0.96;
            const int x = int(px + tx), y = int(py + ty);
            // The half of the ring behind the planet is hidden by it.
            const double nx = (x + 0.5 - px) / pr, ny = (y + 0.5 - py) / pr;
            if (std::sin(ang) < 0 && nx * nx + ny * ny <= 1) continue;
            put(p, x, y, shade(sand, int(9 + 4 * std::cos(ang)) - int(w * 3)));
        }
    }
    for (int y = 20; y < 60; y++)
        for (int x = 20; x < 60; x++) {
            const double nx = (x + 0.5 - 40) / 9, ny = (y + 0.5 - 38) / 9;
            const double d = nx * nx + ny * ny;
            if (d <= 1) put(p, x, y, dithered(steel, 1 + 11 * lit(nx, ny, std::sqrt(1 - d)), x, y));
        }
    return p;
}

// ---------------------------------------------------------------- stage pictures

// The front layer of the scroll: drifting rocks on transparent space, 640 x
// 400 and repeating both ways; the background picture is the back layer.
static Pic rock_field(const char *name) {
    Pic p = blank(640, 400, name);
    p.cx = 0, p.cy = 0;
    for (int r = 0; r < 26; r++) {
        const double x = rnd() % 640, y = rnd() % 400, rad = 5 + rnd() % 14;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) // drawn once more across each edge
                sphere(p, x + dx * 640, y + dy * 400, rad, rad * 0.8, rnd() % 2 ? rust : steel, 2,
                       12);
    }
    return p;
}

// The bonus floor: a 256 x 256 desert of sand tiles crossed by a cyan grid.
static Pic floor_map(const char *name) {
    Pic p = blank(256, 256, name);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            const bool grid = x % 32 == 0 || y % 32 == 0;
            const bool dark = ((x / 32) + (y / 32)) % 2 != 0;
            put(p, x, y, grid ? shade(cyan, 11) : dithered(sand, dark ? 4 : 7, x, y));
        }
    return p;
}

// The obstacle field of the crawlers' wave: 20 x 12 cells, one pixel each
// (0 free, 1 a rock), and its picture, a rock in every blocked cell of a 16
// pixel grid.  The walls leave gaps, so every cell can be reached.
static const char *const field_rows[12] = {
    "....................", "..#......#......#...", "..#......#......#...", "..#..####...####....",
    "..#.....#.......#...", "........#..##...#...", "..####.....#........", ".....#..#..#..####..",
    ".....#..#.......#...", "..#.....#####...#...", "..#.................", "...................."};
static Pic field_cells(const char *name) {
    Pic p = blank(20, 12, name);
    p.cx = 0, p.cy = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++) put(p, x, y, field_rows[y][x] == '#' ? 1 : 0);
    return p;
}
static Pic field_picture(const char *name) {
    Pic p = blank(320, 192, name);
    p.cx = 0, p.cy = 0;
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 20; x++)
            if (field_rows[y][x] == '#') sphere(p, x * 16 + 8, y * 16 + 8, 8, 7.5, rust, 2, 13);
    return p;
}

// A crawler: a green bug seen from above, legs out.
static Pic crawler(const char *name, int frame) {
    Pic p = blank(13, 13, name);
    for (int k = -1; k <= 1; k++) {
        const int lift = (k + frame) % 2 ? 1 : 0;
        line(p, 1, 6 + 3 * k - lift, 11, 6 + 3 * k + lift, shade(green, 4));
    }
    sphere(p, 6, 6, 4, 5, lime, 3, 14);
    put(p, 5, 2, shade(red, 14));
    put(p, 7, 2, shade(red, 14));
    return p;
}

// A pylon standing on the bonus floor; its reference point is its foot.
static Pic pylon(const char *name) {
    Pic p = blank(16, 48, name);
    p.cx = 8, p.cy = 47;
    for (int y = 8; y < 48; y++) {
        const double half = 2 + y / 10.0;
        for (int x = 0; x < 16; x++)
            if (std::abs(x + 0.5 - 8) < half)
                put(p, x, y, shade(steel, int(4 + 9 * (1 - std::abs(x + 0.5 - 8) / half))));
    }
    sphere(p, 8, 6, 6, 6, fire, 4, 15);
    return p;
}

// A gem to pick up on the bonus floor.
static Pic gem(const char *name) {
    Pic p = blank(15, 15, name);
    p.cx = 7, p.cy = 14;
    triangle(p, 7, 0, 0, 6, 14, 6, shade(cyan, 13));
    triangle(p, 0, 6, 14, 6, 7, 14, shade(cyan, 7));
    line(p, 0, 6, 14, 6, shade(ice, 15));
    return p;
}

// ---------------------------------------------------------------- sounds

// demo.wav: 8-bit mono at 11025 Hz, a falling laser chirp.  The game plays
// it faster and slower (the frequency of sound and change_sound) for the
// shots, the explosions and the pick-ups.
static std::vector<uint8_t> wav_file() {
    const int rate = 11025, n = rate / 5;
    std::vector<uint8_t> pcm(static_cast<size_t>(n));
    double phase = 0;
    for (int i = 0; i < n; i++) {
        const double t = double(i) / n;
        phase += (1800 - 1500 * t) / rate;
        const double noise = (rnd() & 0xFF) / 255.0 - 0.5;
        const double v =
            ((phase - std::floor(phase)) < 0.5 ? 0.6 : -0.6) * (1 - t) + noise * 0.3 * t;
        pcm[size_t(i)] = uint8_t(std::clamp(128 + int(v * 110), 0, 255));
    }
    std::vector<uint8_t> w;
    auto tag = [&](const char *t) { w.insert(w.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) {
        for (int k = 0; k < 4; k++) w.push_back(uint8_t(v >> (8 * k)));
    };
    auto u16 = [&](int v) {
        w.push_back(uint8_t(v));
        w.push_back(uint8_t(v >> 8));
    };
    tag("RIFF");
    u32(uint32_t(36 + n));
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1); // PCM
    u16(1); // mono
    u32(rate);
    u32(rate);
    u16(1);
    u16(8);
    tag("data");
    u32(uint32_t(n));
    w.insert(w.end(), pcm.begin(), pcm.end());
    return w;
}

// demo.mod: a 64-row tune, a square-wave melody over a bass line.
static std::vector<uint8_t> song_file() {
    // Periods of C-2 .. B-2 and of the octave below.
    const int C = 428, D = 381, E = 339, F = 320, G = 285, A = 254, lowC = 856, lowF = 640,
              lowG = 570, lowA = 508;
    ModTune tune;
    const int phrase[16] = {C, 0, E, 0, G, 0, E, 0, F, 0, A, 0, G, E, D, 0};
    const int phrase2[16] = {E, 0, G, 0, A, 0, G, 0, F, 0, D, 0, C, 0, 0, 0};
    const int roots[4] = {lowC, lowF, lowA, lowG};
    for (int r = 0; r < 64; r++) {
        tune.melody.push_back(r / 16 % 2 ? phrase2[r % 16] : phrase[r % 16]);
        tune.bass.push_back(r % 4 == 0 ? roots[r / 16] : 0);
    }
    tune.volume = 40;
    return make_mod(tune);
}

// ---------------------------------------------------------------- the font

// 5 x 7 letters; '#' is ink.  Lower-case letters share the upper-case glyphs.
struct Glyph {
    char ch;
    const char *rows[7];
};
static const Glyph glyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {' ', {"...", "...", "...", "...", "...", "...", "..."}},
    {'.', {".", ".", ".", ".", ".", ".", "#"}},
    {',', {"..", "..", "..", "..", "..", ".#", "#."}},
    {':', {".", ".", "#", ".", ".", "#", "."}},
    {'!', {"#", "#", "#", "#", "#", ".", "#"}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {'-', {"....", "....", "....", "####", "....", "....", "...."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {'/', {"....#", "....#", "...#.", "..#..", ".#...", "#....", "#...."}},
    {'(', {"..#", ".#.", "#..", "#..", "#..", ".#.", "..#"}},
    {')', {"#..", ".#.", "..#", "..#", "..#", ".#.", "#.."}},
    {'\'', {"#", "#", ".", ".", ".", ".", "."}},
    {'"', {"#.#", "#.#", "...", "...", "...", "...", "..."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", "....."}},
    {'*', {".....", "#.#.#", ".###.", "#####", ".###.", "#.#.#", "....."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {'%', {"##...", "##..#", "...#.", "..#..", ".#...", "#..##", "...##"}},
    {'<', {"...#", "..#.", ".#..", "#...", ".#..", "..#.", "...#"}},
    {'>', {"#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
};

// Ink colours of the seven rows: bright yellow at the top to orange below.
static const uint8_t ink[7] = {shade(yellow, 15), shade(yellow, 14), shade(yellow, 13),
                               shade(orange, 14), shade(orange, 13), shade(orange, 12),
                               shade(orange, 11)};

// ---------------------------------------------------------------- file writers

static void put32(std::vector<uint8_t> &out, int32_t v) {
    for (int k = 0; k < 4; k++) out.push_back(uint8_t(uint32_t(v) >> (8 * k)));
}
static void set32(std::vector<uint8_t> &out, size_t at, int32_t v) {
    for (int k = 0; k < 4; k++) out[at + k] = uint8_t(uint32_t(v) >> (8 * k));
}

// Signature, version, palette and the 16 colour ranges of a PAL, FPG or FNT file.
static std::vector<uint8_t> file_head(const char *magic) {
    std::vector<uint8_t> out(magic, magic + 3);
    for (uint8_t b : {0x1A, 0x0D, 0x0A, 0x00, 0x00}) out.push_back(b);
    out.insert(out.end(), palette, palette + 768);
    for (int r = 0; r < 16; r++) {
        for (uint8_t b : {16, 0, 0, 0}) out.push_back(b);
        out.insert(out.end(), 32, uint8_t(16 * r));
    }
    return out;
}

struct Entry {
    int code;
    Pic pic;
};

static std::vector<uint8_t> fpg_file(const std::vector<Entry> &entries) {
    std::vector<uint8_t> out = file_head("fpg");
    for (const Entry &e : entries) {
        const Pic &p = e.pic;
        const bool point = p.cx >= 0;
        const size_t start = out.size();
        put32(out, e.code);
        put32(out, 0); // length, set below
        char text[44] = {};
        snprintf(text, 32, "%s", p.name.c_str());            // description
        snprintf(text + 32, 12, "%.7s.map", p.name.c_str()); // file name
        out.insert(out.end(), text, text + 44);
        put32(out, p.w);
        put32(out, p.h);
        put32(out, point ? 1 : 0);
        if (point)
            for (int v : {p.cx, p.cy}) {
                out.push_back(uint8_t(v));
                out.push_back(uint8_t(v >> 8));
            }
        out.insert(out.end(), p.px.begin(), p.px.end());
        set32(out, start + 4, int32_t(out.size() - start));
    }
    return out;
}

static std::vector<uint8_t> fnt_file() {
    std::vector<uint8_t> out = file_head("fnt");
    put32(out, 0);
    const size_t descriptors = out.size();
    out.resize(descriptors + 256 * 16, 0);
    for (const Glyph &gl : glyphs) {
        // The glyph, its shadow one pixel down and right, and a column of space.
        const int gw = int(strlen(gl.rows[0]));
        const int w = gw + 2, h = 8;
        const int32_t at = int32_t(out.size());
        std::vector<uint8_t> px(size_t(w) * h, 0);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < gw; x++)
                if (gl.rows[y][x] == '#') px[(y + 1) * w + x + 1] = shade(space, 1);
        for (int y = 0; y < 7; y++)
            for (int x = 0; x < gw; x++)
                if (gl.rows[y][x] == '#') px[y * w + x] = ink[y];
        out.insert(out.end(), px.begin(), px.end());
        for (int ch : {int(uint8_t(gl.ch)), int(uint8_t(tolower(gl.ch)))}) {
            const size_t d = descriptors + 16 * size_t(ch);
            set32(out, d, w);
            set32(out, d + 4, h);
            set32(out, d + 8, 0);
            set32(out, d + 12, at);
        }
    }
    return out;
}

static bool write_file(const std::string &path, const std::vector<uint8_t> &data) {
    FILE *f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = f && fclose(f) == 0 && ok;
    if (!ok) fprintf(stderr, "demogen: cannot write %s\n", path.c_str());
    return ok;
}

// Every sprite at three times its size on a dark grid, and the pictures
// wider than a cell at their own size below it, as a PPM picture.
static bool write_sheet(const std::string &path, const std::vector<Entry> &entries) {
    const int cell = 100, cols = 8, zoom = 3;
    std::vector<const Pic *> small, big;
    for (const Entry &e : entries) (e.pic.w * zoom <= cell - 4 ? small : big).push_back(&e.pic);
    const int W = cols * cell;
    int H = (int(small.size()) + cols - 1) / cols * cell;
    for (const Pic *p : big) H += p->h + 4;
    std::vector<uint8_t> rgb(size_t(W) * H * 3, 40);
    auto blit = [&](const Pic &p, int ox, int oy, int z) {
        for (int y = 0; y < p.h * z; y++)
            for (int x = 0; x < p.w * z && ox + x < W; x++) {
                const uint8_t c = get(p, x / z, y / z);
                uint8_t *d = &rgb[(size_t(oy + y) * W + ox + x) * 3];
                for (int k = 0; k < 3; k++) d[k] = c ? uint8_t(palette[3 * c + k] * 4) : 20;
            }
    };
    for (size_t i = 0; i < small.size(); i++)
        blit(*small[i], int(i % cols) * cell + 2, int(i / cols) * cell + 2, zoom);
    int y = (int(small.size()) + cols - 1) / cols * cell;
    for (const Pic *p : big) {
        blit(*p, 2, y + 2, 1);
        y += p->h + 4;
    }
    std::string head = "P6\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
    std::vector<uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), rgb.begin(), rgb.end());
    return write_file(path, out);
}

static const char usage_text[] = "usage: demogen OUTDIR [--sheet SHEET.ppm]\n"
                                 "Draws the demo's graphics into OUTDIR.\n";

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "demogen", usage_text); s >= 0) return s;
    if (argc != 2 && !(argc == 4 && strcmp(argv[2], "--sheet") == 0)) {
        fputs(usage_text, stderr);
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    make_palette();

    // The codes demo/demo.asm uses.
    std::vector<Entry> sprites = {
        {1, ship("ship", 0)},         {2, ship("ship left", -1)},  {3, ship("ship right", 1)},
        {4, flame("flame short", 5)}, {5, flame("flame long", 9)}, {6, shot("shot")},
        {10, saucer("saucer 1", 0)},  {11, saucer("saucer 2", 1)}, {12, saucer("saucer 3", 2)},
        {13, saucer("saucer 4", 3)},  {20, spinner("spinner")},    {30, crab("crab 1", 0)},
        {31, crab("crab 2", 1)},      {32, crab("crab 3", 2)},     {33, crab("crab 4", 3)},
        {40, ghost("ghost 1", 0)},    {41, ghost("ghost 2", 1)},   {50, mothership("mothership")},
        {51, escort("escort")},
    };
    for (int k = 0; k < 8; k++) {
        const std::string name = "explosion " + std::to_string(k + 1);
        sprites.push_back({60 + k, explosion(name.c_str(), k)});
    }
    sprites.push_back({70, star("star faint", 0)});
    sprites.push_back({71, star("star blue", 1)});
    sprites.push_back({72, star("star bright", 2)});
    sprites.push_back({80, pointer("pointer")});
    sprites.push_back({100, background("background")});
    sprites.push_back({101, rock_field("rock field")});
    sprites.push_back({102, floor_map("floor")});
    sprites.push_back({103, field_cells("obstacle cells")});
    sprites.push_back({104, field_picture("obstacle field")});
    sprites.push_back({90, crawler("crawler 1", 0)});
    sprites.push_back({91, crawler("crawler 2", 1)});
    sprites.push_back({92, pylon("pylon")});
    sprites.push_back({93, gem("gem")});

    std::vector<uint8_t> pal = file_head("pal");
    if (!write_file(dir + "demo.pal", pal) || !write_file(dir + "demo.fpg", fpg_file(sprites)) ||
        !write_file(dir + "demo.fnt", fnt_file()) || !write_file(dir + "demo.wav", wav_file()) ||
        !write_file(dir + "demo.mod", song_file()))
        return 1;
    if (argc == 4 && !write_sheet(argv[3], sprites)) return 1;
    return 0;
}
