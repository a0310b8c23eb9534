// gfx_files.h - pictures, palettes and the game's graphic files for ryxgfx.
//
// A Picture is 8-bit indices with the palette they refer to.  PNG files are
// read and written through libpng; the game's files (PAL, MAP, FPG, FNT) are
// built here and read back through the run-time's own loaders in the tests.
//
//     Palette pal;  Picture pic;  std::string why;
//     if (!read_png("ship.png", &pic, &why)) ...        // indexed or truecolour
//     Quantised q = quantise(&pic, pal);                 // onto the game's palette
//     write_file("ship.map", map_file(pic, pal, 1, {{8, 8}}), &why);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gfx {

// 256 colours, components 0..63 as the game's files hold them, and the 16
// colour ranges (576 bytes) that PAL, MAP, FPG and FNT files carry after it.
struct Palette {
    uint8_t rgb[768] = {};
    uint8_t ranges[576] = {};
};
// The ranges the run-time writes itself: sixteen of 16 colours each.
Palette default_ranges(const uint8_t rgb[768]);

struct Point {
    int x = 0, y = 0;
};

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> index; // width x height palette indices (when indexed)
    std::vector<uint8_t> rgba;  // width x height x 4 (when truecolour)
    bool indexed = false;
    uint8_t png_palette[768] = {}; // an indexed PNG's own colours, 0..255
    int png_colours = 0;
};

bool read_png(const std::string &path, Picture *pic, std::string *why);
// An indexed PNG of the indices with the palette (components scaled to 0..255).
bool write_png(const std::string &path, int width, int height, const uint8_t *index,
               const Palette &pal, std::string *why);

// What quantise did: colours used, and the largest distance a pixel moved
// (Euclidean, in 0..255 components).
struct Quantised {
    int colours = 0;
    double worst = 0;
};
// Turns pic into indices of pal: every pixel becomes the nearest colour
// (colour 0, transparent, only for transparent pixels and for pixels of
// index 0 in an indexed PNG); `dither` spreads the error with a 4 x 4
// ordered matrix.
Quantised quantise(Picture *pic, const Palette &pal, bool dither = false);
// The palette of an indexed PNG (components 0..63), the GIMP palette text, or
// a PAL / MAP / FPG / FNT file's palette.
bool palette_of_png(const Picture &pic, Palette *pal, std::string *why);
bool read_gpl(const std::string &path, Palette *pal, std::string *why);
std::string gpl_text(const Palette &pal, const std::string &name);
bool read_palette_file(const std::string &path, Palette *pal, std::string *why);

// One map of an FPG, or the map of a MAP file.
struct MapEntry {
    int code = 1;
    std::string description; // up to 32 bytes
    std::string file_name;   // up to 12 bytes (FPG entries)
    int width = 0, height = 0;
    std::vector<Point> points;
    std::vector<uint8_t> pixels;
};

std::vector<uint8_t> pal_file(const Palette &pal);
std::vector<uint8_t> map_file(const MapEntry &m, const Palette &pal);
std::vector<uint8_t> fpg_file(const std::vector<MapEntry> &maps, const Palette &pal);
// A font from a grid of 16 x 16 cells of cell_w x cell_h pixels (character
// c in row c / 16, column c % 16); each glyph is as wide as its cell's
// rightmost opaque column and as tall as its lowest opaque row; an empty cell
// has no glyph.
std::vector<uint8_t> fnt_file(const std::vector<uint8_t> &grid, int grid_w, int cell_w, int cell_h,
                              const Palette &pal);

// A BDF font as such a grid: cells as large as the font's bounding box, each
// glyph placed on the font's baseline, its pixels colour `ink`.  False with
// *why when the text is not a BDF font.
bool bdf_grid(const std::string &text, uint8_t ink, std::vector<uint8_t> *grid, int *grid_w,
              int *cell_w, int *cell_h, std::string *why);

// Reading the game's files back (the same checks as the run-time's loaders).
bool parse_map(const std::vector<uint8_t> &data, MapEntry *m, Palette *pal, std::string *why);
bool parse_fpg(const std::vector<uint8_t> &data, std::vector<MapEntry> *maps, Palette *pal,
               std::string *why);
// The grid of a font file (as fnt_file takes it) and the cell size used.
bool parse_fnt(const std::vector<uint8_t> &data, std::vector<uint8_t> *grid, int *cell_w,
               int *cell_h, Palette *pal, std::string *why);

bool read_file(const std::string &path, std::vector<uint8_t> *data, std::string *why);
bool write_file(const std::string &path, const std::vector<uint8_t> &data, std::string *why);

} // namespace gfx
