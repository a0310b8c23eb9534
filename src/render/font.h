// font.h - the font table: FNT images in memory, the 6 x 8 system font in slot 0.
//
// A font is the whole FNT file held in memory (`fonts[n]`, n 0..31): a 7-byte
// signature, a version byte, a 256-colour palette at 8, colour ranges, then at
// 1356 one 16-byte descriptor per character code (width, height, y_offset,
// data_offset as little-endian int32) and the glyph pixels from 5452 on.  Slot
// 0 is the system font, built at start-up from `render::_06x08`; slots 1..31 are
// loaded by the load_fnt built-in.
//
// Descriptors come from files, so they are checked once, when the font is
// read, into `font_glyphs`: a character whose sizes are negative or absurd or
// whose pixels lie outside the file gets no glyph (width 0, drawn as a space),
// and a file with no usable glyph at all is refused as not a font (error 115).
// Painters read glyphs only through that table:
//
//     const Glyph &gl = font_glyphs[n][c];       // gl.width 0: advance space_width
//     const uint8_t *px = fonts[n] + gl.offset;  // gl.height rows of gl.width bytes
//
// Colour 0 of a glyph is transparent.  The system font's set pixels are
// recoloured by the palette module whenever a new palette is installed, through
// recolour_system_font (hooked into system_font_recolour by system_font()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int max_fonts = 32;
constexpr size_t fnt_palette = 8;                           // 768 bytes, 6-bit components
constexpr size_t fnt_descriptors = 1356;                    // 256 x 16 bytes
constexpr size_t fnt_pixels = 5452;                         // first byte after the descriptors
constexpr size_t system_font_bytes = fnt_pixels + 256 * 48; // 17740
constexpr int32_t max_glyph_side = 4096; // larger widths, heights or offsets are refused

// A character as checked against its font image.
struct Glyph {
    int32_t width;    // 0: no glyph
    int32_t height;   // rows; 0 draws nothing
    int32_t y_offset; // first row below the text's top
    uint32_t offset;  // of the width x height pixels in the font image
};

// What is kept beside each font.
struct FontInfo {
    int32_t avg_width;   // mean of the non-zero widths
    int32_t space_width; // advance of a character without glyph: avg_width / 2
    int32_t reserved;
    int32_t font_height;    // largest height + y_offset of the characters with a height
    int32_t file_palcrc;    // checksum of the file's palette
    int32_t adapted_palcrc; // checksum of the palette the pixels are adapted to
    int32_t file_length;
    char file_name[80]; // as given to load_fnt; empty when longer than 79
};

extern uint8_t *fonts[max_fonts]; // font images; nullptr: the slot is free
extern FontInfo f_i[max_fonts];
extern Glyph font_glyphs[max_fonts][256];

// 256 glyphs of 6 x 8 pixels, 48 bits each, row by row, most significant bit
// first (the historical name, inside a namespace so that no reserved name
// stands at global scope).
namespace render {
extern const std::array<uint8_t, 1536> _06x08;
} // namespace render

// Start-up: releases every font and builds the system font into slot 0
// (exer(err_out_of_memory) when memory is short).
void system_font();
// Checks an FNT image and fills glyphs[] and the metrics of *info
// (avg_width, space_width, reserved, font_height, file_palcrc, file_length).
// False when it is not a font: no signature, shorter than its descriptors, or
// no character with a usable glyph.
bool fnt_parse(const uint8_t *data, size_t len, Glyph glyphs[256], FontInfo *info);
// Brings font n (1..31) in step with the current palette, re-reading the file
// when its pixels were adapted to another one.
void checkpal_font(int n);
// The system font's colours after a palette change: pixels of colour `from`
// become `white`, and the pixel right of each, within its row and unless it is
// `from` too, becomes `black` (a one-pixel shadow).
void recolour_system_font(int from, int white, int black);
// Width of the n-th font's character c as texts advance by it.
inline int32_t glyph_advance(int n, uint8_t c) {
    int32_t w = font_glyphs[n][c].width;
    return w ? w : f_i[n].space_width;
}

// Every font's image, sizes and glyphs in a save state (vm/state_stream.h).
struct StateOut;
struct StateIn;
void fonts_state_out(StateOut &out);
void fonts_state_in(StateIn &in);
