// splashgen - draws the start-up picture and writes it as a BMP file or as a
// C++ source that the run-time embeds at build time.
//
//     splashgen --bmp splash.bmp
//     splashgen --cpp splash_data.cpp
//
// The picture is 320 x 200.  It is shown on an 8-bit screen with SDL's default
// 3-3-2 palette, so every colour is dithered onto that grid here.  The C++
// source holds it in that form: one palette index per pixel, rows top first,
// and the 256 colours of the palette, so that showing it is a copy of rows.
// The BMP (version 5, 32 bits per pixel with bit-field masks, no alpha,
// 256138 bytes) is the same picture in true colour, for viewing and for
// checking the indices against SDL's own conversion.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/version.h"

namespace {

constexpr int W = 320, H = 200;
constexpr int file_header = 14, info_header = 124;
constexpr int image_bytes = W * H * 4;
constexpr int total_bytes = file_header + info_header + image_bytes;
static_assert(total_bytes == 256138, "a version-5 BMP of 320 x 200 at 32 bits");

struct RGB {
    double r, g, b;
};

uint32_t pixels[H][W]; // 0x00RRGGBB, top row first

// ---------------------------------------------------------------- geometry

struct Segment {
    double x0, y0, x1, y1;
};
struct Arc { // right half of a circle: angles -90..90 degrees
    double cx, cy, radius;
};
struct Letter {
    std::vector<Segment> segments;
    std::vector<Arc> arcs;
};

double segment_distance(const Segment &s, double x, double y) {
    double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
    double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((x - s.x0) * dx + (y - s.y0) * dy) / len2 : 0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    double px = s.x0 + t * dx - x, py = s.y0 + t * dy - y;
    return std::sqrt(px * px + py * py);
}

double arc_distance(const Arc &a, double x, double y) {
    double dx = x - a.cx, dy = y - a.cy;
    if (dx >= 0) return std::fabs(std::sqrt(dx * dx + dy * dy) - a.radius);
    // Left of the centre the arc ends at its two tips.
    double top = std::sqrt(dx * dx + (dy + a.radius) * (dy + a.radius));
    double bottom = std::sqrt(dx * dx + (dy - a.radius) * (dy - a.radius));
    return top < bottom ? top : bottom;
}

double letter_distance(const Letter &l, double x, double y) {
    double d = 1e9;
    for (const Segment &s : l.segments) d = std::fmin(d, segment_distance(s, x, y));
    for (const Arc &a : l.arcs) d = std::fmin(d, arc_distance(a, x, y));
    return d;
}

// The three letters, strokes centred on these lines.
constexpr double top = 44, bottom = 118, stroke = 8.5;

std::vector<Letter> logo() {
    const double r0 = 52, y0 = 133, x0 = 210; // left edges of R, Y, X
    const double mid = top + 34;              // where the bowl of R closes
    Letter r{{{r0, top, r0, bottom},
              {r0, top, r0 + 26, top},
              {r0, mid, r0 + 26, mid},
              {r0 + 24, mid, r0 + 54, bottom}},
             {{r0 + 26, (top + mid) / 2, (mid - top) / 2}}};
    Letter y{{{y0, top, y0 + 27, top + 40},
              {y0 + 54, top, y0 + 27, top + 40},
              {y0 + 27, top + 40, y0 + 27, bottom}},
             {}};
    Letter x{{{x0, top, x0 + 58, bottom}, {x0 + 58, top, x0, bottom}}, {}};
    return {r, y, x};
}

double logo_distance(const std::vector<Letter> &letters, double x, double y) {
    double d = 1e9;
    for (const Letter &l : letters) d = std::fmin(d, letter_distance(l, x, y));
    return d;
}

// ---------------------------------------------------------------- colour

// 4 x 4 ordered dither thresholds, 0..1.
const double bayer[4][4] = {{0 / 16.0, 8 / 16.0, 2 / 16.0, 10 / 16.0},
                            {12 / 16.0, 4 / 16.0, 14 / 16.0, 6 / 16.0},
                            {3 / 16.0, 11 / 16.0, 1 / 16.0, 9 / 16.0},
                            {15 / 16.0, 7 / 16.0, 13 / 16.0, 5 / 16.0}};

// Component value (0..1) dithered onto `levels` steps; returns the step.
int dither(double v, int levels, double threshold) {
    double scaled = (v < 0 ? 0 : v > 1 ? 1 : v) * (levels - 1);
    int base = int(scaled);
    if (base >= levels - 1) return levels - 1;
    return scaled - base > threshold ? base + 1 : base;
}

// The value SDL's default 8-bit palette shows for a 3-bit or 2-bit step.
uint32_t level3(int k) {
    uint32_t v = uint32_t(k) << 5;
    return v | v >> 3 | v >> 6;
}
uint32_t level2(int k) {
    uint32_t v = uint32_t(k) << 6;
    return v | v >> 2 | v >> 4 | v >> 6;
}

uint32_t on_grid(RGB c, int x, int y) {
    double t = bayer[y & 3][x & 3];
    return level3(dither(c.r, 8, t)) << 16 | level3(dither(c.g, 8, t)) << 8 |
           level2(dither(c.b, 4, t));
}

RGB mix(RGB a, RGB b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// ---------------------------------------------------------------- small text

// 5 x 7 capitals for the tag line, one row per byte, bit 4 the leftmost pixel.
struct Glyph {
    char c;
    uint8_t rows[7];
};
const Glyph glyphs[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x1B, 0x11}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
};

const Glyph *find_glyph(char c) {
    for (const Glyph &g : glyphs)
        if (g.c == c) return &g;
    return nullptr;
}

// Draws text centred on (cx, y) with square pixels of `scale`.
void draw_text(const char *text, int cx, int y, int scale, uint32_t colour) {
    int n = int(strlen(text));
    int width = (n * 6 - 1) * scale;
    int x = cx - width / 2;
    for (int i = 0; i < n; i++, x += 6 * scale) {
        const Glyph *g = find_glyph(text[i]);
        if (!g) continue;
        for (int row = 0; row < 7; row++)
            for (int col = 0; col < 5; col++)
                if (g->rows[row] & (0x10 >> col))
                    for (int dy = 0; dy < scale; dy++)
                        for (int dx = 0; dx < scale; dx++) {
                            int px = x + col * scale + dx, py = y + row * scale + dy;
                            if (px >= 0 && px < W && py >= 0 && py < H) pixels[py][px] = colour;
                        }
    }
}

// ---------------------------------------------------------------- the picture

void draw() {
    const RGB night{0.0, 0.02, 0.22}, glow{0.05, 0.30, 0.75};
    const RGB gold{1.0, 0.90, 0.10}, ember{1.0, 0.35, 0.0};
    const uint32_t outline = 0x000000, rule = level3(0) << 16 | level3(6) << 8 | level2(3);
    const uint32_t tag = level3(6) << 16 | level3(6) << 8 | level2(2);
    std::vector<Letter> letters = logo();

    for (int y = 0; y < H; y++) {
        for (int x = 0; x < W; x++) {
            double px = x + 0.5, py = y + 0.5;
            // Background: a soft glow behind the letters fading to night.
            double ex = (px - 160) / 170, ey = (py - 82) / 95;
            double g = std::exp(-2.2 * (ex * ex + ey * ey));
            uint32_t c = on_grid(mix(night, glow, g), x, y);
            // Shadow, outline and fill of the letters.
            if (logo_distance(letters, px - 5, py - 5) <= stroke + 2) c = outline;
            double d = logo_distance(letters, px, py);
            if (d <= stroke + 2) c = outline;
            if (d <= stroke) {
                double t = (py - (top - stroke)) / (bottom - top + 2 * stroke);
                RGB fill = mix(gold, ember, t);
                if (d > stroke - 1.5 && py < (top + bottom) / 2) fill = mix(fill, {1, 1, 1}, 0.6);
                c = on_grid(fill, x, y);
            }
            pixels[y][x] = c;
        }
    }
    // Rules above and below, and the tag line.
    for (int x = 52; x < 268; x++) {
        pixels[24][x] = pixels[25][x] = rule;
        pixels[140][x] = pixels[141][x] = rule;
    }
    draw_text("MADE WITH RYX", 160, 156, 2, tag);
}

// ---------------------------------------------------------------- output

void put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::vector<uint8_t> encode_bmp() {
    std::vector<uint8_t> out;
    out.reserve(total_bytes);
    out.push_back('B');
    out.push_back('M');
    put32(out, total_bytes);
    put32(out, 0);                         // reserved
    put32(out, file_header + info_header); // pixel data offset
    put32(out, info_header);
    put32(out, W);
    put32(out, H); // positive: bottom row first
    put16(out, 1); // planes
    put16(out, 32);
    put32(out, 3); // bit fields
    put32(out, image_bytes);
    put32(out, 2835); // 72 dots per inch
    put32(out, 2835);
    put32(out, 0); // colours used
    put32(out, 0); // important colours
    put32(out, 0x00FF0000);
    put32(out, 0x0000FF00);
    put32(out, 0x000000FF);
    put32(out, 0);                                 // no alpha
    put32(out, 0x73524742);                        // colour space "sRGB"
    for (int i = 0; i < 9 + 3; i++) put32(out, 0); // end points, gamma
    put32(out, 4);                                 // rendering intent: pictures
    put32(out, 0);                                 // no profile
    put32(out, 0);
    put32(out, 0); // reserved
    for (int y = H - 1; y >= 0; y--)
        for (int x = 0; x < W; x++) put32(out, pixels[y][x]);
    return out;
}

bool write_bmp(const char *path, const std::vector<uint8_t> &bmp) {
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    return fclose(f) == 0 && ok;
}

// Entry i of SDL's default 8-bit palette: red from bits 7-5, green from bits
// 4-2, blue from bits 1-0.
uint32_t palette_colour(int i) {
    return level3(i >> 5) << 16 | level3(i >> 2 & 7) << 8 | level2(i & 3);
}

// The palette index of a colour on the grid, as SDL picks it when it converts
// true colour to that palette (the top bits of each component); -1 when the
// colour is not on the grid.
int grid_index(uint32_t c) {
    int i = int((c >> 16 & 0xE0) | (c >> 11 & 0x1C) | (c >> 6 & 0x03));
    return palette_colour(i) == c ? i : -1;
}

bool write_cpp(const char *path) {
    std::vector<uint8_t> indices;
    indices.reserve(W * H);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int i = grid_index(pixels[y][x]);
            if (i < 0) {
                fprintf(stderr, "splashgen: pixel %d,%d is off the palette\n", x, y);
                return false;
            }
            indices.push_back(uint8_t(i));
        }
    FILE *f = fopen(path, "w");
    if (!f) return false;
    fprintf(f,
            "// Generated by splashgen: the start-up picture.\n"
            "#include \"render/video.h\"\n\n"
            "static_assert(splash_width == %d && splash_height == %d, \"the picture's size\");\n\n"
            "const uint8_t splash_palette[256][3] = {\n",
            W, H);
    for (int i = 0; i < 256; i++) {
        uint32_t c = palette_colour(i);
        fprintf(f, "{%u,%u,%u},%s", c >> 16, c >> 8 & 0xFF, c & 0xFF, i % 8 == 7 ? "\n" : "");
    }
    fprintf(f, "};\n\nconst uint8_t madewithsplash[splash_bytes] = {\n");
    for (size_t i = 0; i < indices.size(); i++)
        fprintf(f, "%u,%s", indices[i], i % 32 == 31 ? "\n" : "");
    fprintf(f, "};\n");
    return fclose(f) == 0;
}

} // namespace

static const char usage_text[] = "usage: splashgen --bmp FILE | --cpp FILE\n"
                                 "Draws the start-up picture as a BMP file or as C++ source.\n";

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "splashgen", usage_text); s >= 0) return s;
    if (argc != 3 || (strcmp(argv[1], "--bmp") != 0 && strcmp(argv[1], "--cpp") != 0)) {
        fputs(usage_text, stderr);
        return 2;
    }
    draw();
    std::vector<uint8_t> bmp = encode_bmp();
    if (bmp.size() != size_t(total_bytes)) {
        fprintf(stderr, "splashgen: picture has %zu bytes\n", bmp.size());
        return 1;
    }
    bool ok = strcmp(argv[1], "--bmp") == 0 ? write_bmp(argv[2], bmp) : write_cpp(argv[2]);
    if (!ok) {
        fprintf(stderr, "splashgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
