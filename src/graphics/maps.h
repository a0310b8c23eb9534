// maps.h - the graphics store: graphic-file slots, map codes and the map layout.
//
// A map is an 8-bit bitmap named by (file, graph).  The table `g` has 64 file
// slots; an FPG file is loaded whole into a slot and its maps (codes 1..999)
// point into the file buffer.  Slot 0 also keeps, under codes 1000..1999, the
// maps loaded singly (MAP, PCX) or created (new_map); each of those lives in
// an allocation that starts `map_lead` bytes before its header.
//
// Every built-in that takes a (file, graph) pair resolves it with
// map_lookup(), which reports errors 109, 110, 111 or 121 and gives nullptr:
//
//     uint8_t *m = map_lookup(file, graph);
//     if (!m) return;                       // error reported, fallback result set
//     int w = map_width(m), h = map_height(m);
//     uint8_t *px = map_pixels(m);          // h rows of w bytes, top row first
//
// The map header (little-endian, as an FPG map entry): code at 0, length at 4,
// width at 52, height at 56, num_points at 60, the points (x, y as 16-bit) at
// 64, then the pixels.  Every map in the store has width >= 0, height >= 0,
// num_points >= 0 and all its points and pixels inside its buffer: the loaders
// refuse or cut off data that does not hold them, so readers need not check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// One graphic-file slot.
struct GraphicFile {
    uint8_t *fpg;   // the whole FPG file (nullptr: the slot is free)
    uint8_t **grf;  // map table indexed by code (nullptr: never held a file)
    size_t fpg_len; // bytes in fpg
};

constexpr int max_fpgs = 64;
constexpr int slot0_codes = 2000; // slot 0: FPG codes 1..999, single maps 1000..1999
constexpr int fpg_codes = 1000;   // slots 1..63
constexpr int first_map_code = 1000;
constexpr int map_lead = 1330;      // bytes before the header of a single map
constexpr int map_header_size = 64; // header without points
constexpr size_t fpg_first_entry = 1352;

extern GraphicFile g[max_fpgs];
extern int next_map_code; // where the search for a free single-map code starts

// ---------------------------------------------------------------- the map header

inline int32_t map_field(const uint8_t *m, int offset) {
    int32_t v;
    memcpy(&v, m + offset, 4);
    return v;
}
inline void set_map_field(uint8_t *m, int offset, int32_t v) { memcpy(m + offset, &v, 4); }

inline int32_t map_code(const uint8_t *m) { return map_field(m, 0); }
inline int32_t map_length(const uint8_t *m) { return map_field(m, 4); }
inline int32_t map_width(const uint8_t *m) { return map_field(m, 52); }
inline int32_t map_height(const uint8_t *m) { return map_field(m, 56); }
inline int32_t map_num_points(const uint8_t *m) { return map_field(m, 60); }
// Control point k (0 <= k < num_points): x and y as stored, unsigned 16-bit.
inline uint16_t map_point_x(const uint8_t *m, int k) {
    uint16_t v;
    memcpy(&v, m + 64 + 4 * k, 2);
    return v;
}
inline uint16_t map_point_y(const uint8_t *m, int k) {
    uint16_t v;
    memcpy(&v, m + 66 + 4 * k, 2);
    return v;
}
inline uint8_t *map_pixels(uint8_t *m) { return m + 64 + 4 * size_t(map_num_points(m)); }
inline const uint8_t *map_pixels(const uint8_t *m) {
    return m + 64 + 4 * size_t(map_num_points(m));
}
inline size_t map_pixel_count(const uint8_t *m) {
    return size_t(map_width(m)) * size_t(map_height(m));
}
// The map's centre: point 0, or (width / 2, height / 2) when it has no
// points or point 0's x is 0xFFFF.
void map_centre(const uint8_t *m, int32_t *x, int32_t *y);

// ---------------------------------------------------------------- lookup and codes

// The map named by (file, graph), or nullptr after reporting 109 (file outside
// 0..63), 110 (graph outside the slot's codes), 111 (no map table) or 121 (no
// map under that code).
uint8_t *map_lookup(int32_t file, int32_t graph);
// The same without a report: nullptr for any code that names no map.
inline uint8_t *map_or_null(int32_t file, int32_t graph) {
    if (file < 0 || file >= max_fpgs || !g[file].grf || graph < 0 ||
        graph >= (file == 0 ? slot0_codes : fpg_codes))
        return nullptr;
    return g[file].grf[graph];
}

// A free code of 1000..1999 in slot 0, searched from next_map_code with
// wrap-around, or 0 when all are taken.  next_map_code moves to the code found
// only when an occupied code was passed over.
int32_t map_code_alloc();
// True when slot 0 has a free single-map code.
bool map_code_available();
// A fresh single map of width x height pixels (zeroed) with n control points
// (zeroed), laid out after the 1330-byte lead; nullptr when memory is short.
uint8_t *single_map_alloc(int32_t width, int32_t height, int32_t num_points);
// Releases a single map (MAP, PCX, new_map, single_map_alloc).
void single_map_free(uint8_t *m);

// ---------------------------------------------------------------- file decoding

// Checks the FPG signature and that the file holds its palette and ranges.
bool fpg_valid(const uint8_t *data, size_t len);
// Walks the map entries of an FPG file from offset 1352, storing each under
// its code in table[0..999] (later duplicates win) and, when xlat is given,
// remapping its pixels through it.  The walk ends at the first entry whose
// code is outside 1..999, whose length is below 64 or runs past the data, or
// whose points and pixels do not fit in its length.  Returns the offset where
// it stopped.
size_t fpg_walk(uint8_t *data, size_t len, uint8_t **table, const uint8_t *xlat);

// A MAP file checked against its length.
struct MapFileInfo {
    int32_t width, height, num_points;
    size_t pixels; // offset of the pixels in the file
};
// False unless data holds the MAP signature, the header and all points and pixels.
bool map_file_parse(const uint8_t *data, size_t len, MapFileInfo *info);

// A PCX file checked against its length.
struct PcxInfo {
    int32_t width, height;
    int32_t line;   // bytes per decoded scan line (bytes per line x planes)
    size_t palette; // offset of the 768-byte palette after the last code
};
// True when bytes 2, 3 and 65 mark an 8-bit one-plane run-length PCX.
bool pcx_recognised(const uint8_t *data, size_t len);
// Checks a recognised PCX: width and height not negative and not both 0,
// bytes per line at least the width, run-length data that completes the
// image and is followed by 768 palette bytes.  False for anything else.
bool pcx_parse(const uint8_t *data, size_t len, PcxInfo *info);
// Decodes a parsed PCX into width x height pixels (padding dropped) and its
// palette into pal[768] as 0..63 components.
void pcx_decode(const uint8_t *data, const PcxInfo &info, uint8_t *pixels, uint8_t *pal);

// ---------------------------------------------------------------- helpers for built-ins

// The file name at word index a of mem, or nullptr when a is outside mem or
// the name is not terminated inside it.
char *mem_name(int32_t a);
// Loads a MAP or PCX file as a single map under a new code of slot 0; the code,
// or 0 after reporting 143, 144, 100 or 200.
int32_t load_single_map(char *name);

// Start-up: all slots free, slot 0's 2000-entry table,
// next_map_code = 1000.
void init_graphics_store();

// Every graphic by content (files, single maps, next_map_code) in a save
// state (vm/state_stream.h).
struct StateOut;
struct StateIn;
void graphics_state_out(StateOut &out);
void graphics_state_in(StateIn &in);
