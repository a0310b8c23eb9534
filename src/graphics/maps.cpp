// maps.cpp - the graphics store, the FPG, MAP and PCX readers and their built-ins.
#include "graphics/maps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "files/lookup.h"
#include "files/resource.h"
#include "graphics/palette.h"
#include "vm/builtins.h"
#include "vm/ceiling.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/state_stream.h"
#include "vm/trace.h"

// Slot 0 is special: its table reaches up to slot0_codes, with FPG maps below fpg_codes and single
// maps from first_map_code on. It exists even when no FPG is loaded, so a slot counts as free by
// its fpg pointer, not by grf.
GraphicFile g[max_fpgs];
// The code at which map_code_alloc starts looking; it is part of the save state.
int next_map_code = first_map_code;

static const uint8_t signature_tail[4] = {0x1a, 0x0d, 0x0a, 0x00};

// True when data starts with the three letters of `kind` and the common tail.
static bool signature(const uint8_t *data, size_t len, const char *kind) {
    return len >= 7 && memcmp(data, kind, 3) == 0 && memcmp(data + 3, signature_tail, 4) == 0;
}

// PCX coordinates are read as signed and MAP sizes as unsigned: the bytes ff ff give -1 here and
// 65535 from u16.
static inline int16_t s16(const uint8_t *p) { return int16_t(p[0] | p[1] << 8); }
static inline uint16_t u16(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }

// Low 32 bits of an address, as the loading trace prints it.
static inline unsigned addr32(const void *p) { return unsigned(uintptr_t(p)); }

// Control point 0 is the centre when it is set; an x of 0xffff marks it as unset. Otherwise the
// middle is used, rounded down: a width of 5 gives x = 2.
void map_centre(const uint8_t *m, int32_t *x, int32_t *y) {
    if (map_num_points(m) == 0 || map_point_x(m, 0) == 0xffff) {
        *x = map_width(m) / 2;
        *y = map_height(m) / 2;
    } else {
        *x = map_point_x(m, 0);
        *y = map_point_y(m, 0);
    }
}

// The checks run in this order because each makes the next index valid. Every failure also returns
// nullptr after e(), so callers must test the result even though the error was reported.
uint8_t *map_lookup(int32_t file, int32_t graph) {
    if (file < 0 || file >= max_fpgs) {
        e(err_file_number);
        return nullptr;
    }
    if (graph < 1 || graph >= (file == 0 ? slot0_codes : fpg_codes)) {
        e(err_graph_code);
        return nullptr;
    }
    if (!g[file].grf) {
        e(err_fpg_not_loaded);
        return nullptr;
    }
    uint8_t *m = g[file].grf[graph];
    if (!m) e(err_no_graph);
    return m;
}

// ---------------------------------------------------------------- single-map codes

int32_t map_code_alloc() {
    // Searches circularly from next_map_code and returns 0 when every code is taken. The code is
    // not reserved: the caller must store its map in g[0].grf before the next call.
    uint8_t **t = g[0].grf;
    int32_t start = next_map_code;
    if (start < first_map_code || start >= slot0_codes) start = first_map_code;
    for (int32_t i = 0; i < slot0_codes - first_map_code; i++) {
        int32_t code = start + i;
        if (code >= slot0_codes) code -= slot0_codes - first_map_code;
        if (t[code]) continue;
        // The hint moves only when taken codes were skipped. From an empty table the first call
        // gives 1000 and leaves the hint there; the second finds 1000 taken, gives 1001 and moves
        // the hint. Unloading the newest map and loading another therefore gives the same code
        // again.
        if (i > 0) next_map_code = code;
        return code;
    }
    return 0;
}

// Loaders ask this before they touch the palette or keep a buffer, so a full table fails without
// side effects and the later map_code_alloc cannot return 0.
bool map_code_available() {
    for (int32_t code = first_map_code; code < slot0_codes; code++)
        if (!g[0].grf[code]) return true;
    return false;
}

uint8_t *single_map_alloc(int32_t width, int32_t height, int32_t num_points) {
    // A negative value cast to size_t would become a huge size, so it is refused before the sum.
    if (width < 0 || height < 0 || num_points < 0) return nullptr;
    size_t bytes = size_t(map_lead) + map_header_size + 4 * size_t(num_points) +
                   size_t(width) * size_t(height);
    uint8_t *block = static_cast<uint8_t *>(held_alloc(bytes, true));
    if (!block) return nullptr;
    // The map pointer lies map_lead bytes inside the block, the same shape as a MAP file kept
    // whole. It must be released through single_map_free, which steps back to the start of the
    // block.
    uint8_t *m = block + map_lead;
    set_map_field(m, 52, width);
    set_map_field(m, 56, height);
    set_map_field(m, 60, num_points);
    return m;
}

void single_map_free(uint8_t *m) {
    if (m) held_free(m - map_lead);
}

// ---------------------------------------------------------------- FPG

bool fpg_valid(const uint8_t *data, size_t len) {
    return signature(data, len, "fpg") && len >= fpg_first_entry;
}

// Enters each map of the FPG into table and, with xlat, recolours its pixels in place. It stops at
// the first malformed entry and keeps the maps before it; the return value is where it stopped. If
// two entries share a code, the later one wins.
size_t fpg_walk(uint8_t *data, size_t len, uint8_t **table, const uint8_t *xlat) {
    size_t pos = fpg_first_entry;
    while (pos <= len && len - pos >= size_t(map_header_size)) {
        uint8_t *m = data + pos;
        int32_t code = map_code(m), length = map_length(m);
        // A length of at least one header also guarantees that pos advances, so the loop ends.
        if (code < 1 || code >= fpg_codes || length < map_header_size) break;
        if (size_t(length) > len - pos) break;
        int32_t w = map_width(m), h = map_height(m), n = map_num_points(m);
        if (w < 0 || h < 0 || n < 0) break;
        // Computed in 64 bits, where two 31-bit factors cannot overflow. With a 64-byte header, a
        // 10 x 10 map with one point needs 64 + 4 + 100 = 168 bytes; a stated length of 160 ends
        // the walk.
        uint64_t need = uint64_t(map_header_size) + 4 * uint64_t(n) + uint64_t(w) * uint64_t(h);
        if (need > uint64_t(length)) break;
        // The entry points into data, so the file buffer must live as long as the table.
        table[code] = m;
        if (xlat) {
            uint8_t *px = map_pixels(m);
            for (size_t i = 0, count = map_pixel_count(m); i < count; i++) px[i] = xlat[px[i]];
        }
        pos += size_t(length);
    }
    return pos;
}

// ---------------------------------------------------------------- MAP

bool map_file_parse(const uint8_t *data, size_t len, MapFileInfo *info) {
    // The fixed part ends after the point count at 1392. Points take 4 bytes each, so with two of
    // them the pixels start at 1394 + 8 = 1402.
    constexpr size_t points = 1394;
    if (!signature(data, len, "map") || len < points) return false;
    info->width = u16(data + 8);
    info->height = u16(data + 10);
    info->num_points = u16(data + 1392);
    info->pixels = points + 4 * size_t(info->num_points);
    // The first comparison must come first: without it the unsigned subtraction could wrap to a
    // huge value and accept a truncated file. Bytes after the pixels are tolerated.
    return info->pixels <= len && len - info->pixels >= size_t(info->width) * size_t(info->height);
}

// ---------------------------------------------------------------- PCX

bool pcx_recognised(const uint8_t *data, size_t len) {
    // Run-length encoding, 8 bits per pixel and one colour plane. These few bytes are a weak
    // signature, so load_single_map tries the MAP format first.
    return len >= 128 && data[2] == 1 && data[3] == 8 && data[65] == 1;
}

bool pcx_parse(const uint8_t *data, size_t len, PcxInfo *info) {
    if (!pcx_recognised(data, len)) return false;
    // Both corners are inclusive: columns 0 to 319 give a width of 320. A line may be longer than
    // the width because of padding, but never shorter, which pcx_decode relies on.
    int32_t w = s16(data + 8) - s16(data + 4) + 1;
    int32_t h = s16(data + 10) - s16(data + 6) + 1;
    int32_t line = s16(data + 66) * data[65];
    if (w < 0 || h < 0 || (w == 0 && h == 0) || line < w) return false;
    // The codes end with the one that takes the decoded bytes past the image;
    // the palette follows it.
    int64_t total = int64_t(h) * line, done = 0;
    size_t pos = 128;
    // For 320 x 200 with 320-byte lines, total is 64000. The image codes bring done to exactly
    // that, and the 0x0C marker before the palette counts as one byte more, so the loop ends at
    // 64001 with pos on the palette.
    while (done <= total) {
        if (pos >= len) return false;
        uint8_t c = data[pos++];
        if (c >= 0xc0) {
            if (pos >= len) return false;
            pos++;
            done += c & 63;
        } else {
            done++;
        }
    }
    if (len - pos < 768) return false;
    info->width = w;
    info->height = h;
    info->line = line;
    info->palette = pos;
    return true;
}

// Call only with an info that pcx_parse filled from the same data: the codes are read here without
// length checks, because the parse already walked them up to info.palette.
void pcx_decode(const uint8_t *data, const PcxInfo &info, uint8_t *pixels, uint8_t *pal) {
    const int64_t w = info.width, line = info.line, total = int64_t(info.height) * line;
    // An image without pixels may come with no buffer at all.
    if (w > 0 && info.height > 0) memset(pixels, 0, size_t(w) * size_t(info.height));
    int64_t row = 0, col = 0, done = 0;
    for (size_t pos = 128; pos < info.palette;) {
        uint8_t c = data[pos++], v = c;
        int64_t run = 1;
        if (c >= 0xc0) {
            run = c & 63;
            v = data[pos++];
        }
        // Fill the run line by line; the padding bytes past the width are dropped.
        for (int64_t left = run < total - done ? run : total - done; left > 0;) {
            // A run may cross lines. With w = 319 and line = 320, a run of 5 at column 318 first
            // takes k = 2, of which one pixel is stored and one is padding; the other 3 start the
            // next row.
            int64_t k = left < line - col ? left : line - col;
            if (col < w) memset(pixels + row * w + col, v, size_t(k < w - col ? k : w - col));
            col += k;
            done += k;
            left -= k;
            if (col == line) {
                col = 0;
                row++;
            }
        }
    }
    // Palette bytes are 8-bit in the file and 6-bit here: 255 becomes 63.
    for (int i = 0; i < 768; i++) pal[i] = data[info.palette + i] >> 2;
}

// ---------------------------------------------------------------- loading

char *mem_name(int32_t a) {
    // The address counts words, hence the factor 4. The terminating zero must lie inside the
    // memory, or a later string function would run past its end. The result points into the memory
    // itself, not to a copy.
    if (!mem_ok(a)) return nullptr;
    int64_t end = int64_t(mem_words) * 4;
    for (int64_t b = int64_t(a) * 4; b < end; b++)
        if (memb[b] == 0) return reinterpret_cast<char *>(memb + int64_t(a) * 4);
    return nullptr;
}

// Reads a whole resource; LoadResult as load_resource, with a bad name as not found.
static LoadResult read_resource(char *name, uint8_t **data, size_t *len) {
    *data = nullptr;
    *len = 0;
    return name ? load_resource(name, data, len) : load_not_found;
}

// A MAP file's buffer becomes the map's own block, while a PCX is decoded into a new block and its
// file buffer freed. Returns the new code, or 0 after an error; 0 is never a single map's code.
int32_t load_single_map(char *name) {
    uint8_t *data;
    size_t len;
    LoadResult r = read_resource(name, &data, &len);
    if (r == load_failed) return 0;
    if (r == load_not_found) {
        report_not_found(err_map_open);
        return 0;
    }
    uint8_t *m = nullptr;
    MapFileInfo mi;
    PcxInfo pi;
    if (map_file_parse(data, len, &mi)) {
        if (!map_code_available()) {
            free(data);
            file_fault(name, "no graphic code is free (%d maps loaded)",
                       slot0_codes - first_map_code);
            e(err_no_memory);
            return 0;
        }
        // The buffer will later be released by held_free, so it has to be registered with hold
        // first. If that is refused, it is still ours to free.
        if (!hold(data)) {
            free(data);
            e(err_no_memory);
            return 0;
        }
        // The first graphic loaded while no palette is set supplies the palette. This comes before
        // adaptar, which is handed the file's own palette.
        if (!paleta_cargada) adopt_palette(data + 48);
        paleta_cargada = 1;
        adaptar(data + mi.pixels, size_t(mi.width) * size_t(mi.height), data + 48, nullptr);
        // The header is built over the 64 bytes before the file's points.
        m = data + map_lead;
        // The header overlays file bytes: the points field at 60 covers the file's own count at
        // 1392. The values therefore come from mi, which was filled before the overwrite.
        set_map_field(m, 52, mi.width);
        set_map_field(m, 56, mi.height);
        set_map_field(m, 60, mi.num_points);
    } else if (pcx_parse(data, len, &pi)) {
        if (!map_code_available()) {
            free(data);
            file_fault(name, "no graphic code is free (%d maps loaded)",
                       slot0_codes - first_map_code);
            e(err_no_memory);
            return 0;
        }
        if (!(m = single_map_alloc(pi.width, pi.height, 0))) {
            free(data);
            e(err_no_memory);
            return 0;
        }
        uint8_t pal[768];
        pcx_decode(data, pi, map_pixels(m), pal);
        free(data);
        if (!paleta_cargada) adopt_palette(pal);
        paleta_cargada = 1;
        adaptar(map_pixels(m), map_pixel_count(m), pal, nullptr);
    } else {
        // Tells a damaged PCX from a file of some other kind; the error raised below is the same
        // for both.
        if (pcx_recognised(data, len)) file_fault(name, "the PCX data is damaged or cut short");
        free(data);
        e(err_not_map_or_pcx);
        return 0;
    }
    int32_t code = map_code_alloc();
    g[0].grf[code] = m;
    return code;
}

void init_graphics_store() {
    // Also serves the first call, when all slots are still zero. In slot 0 only codes from
    // first_map_code on own a block; the lower ones point into the FPG buffer and go with it.
    for (int s = 0; s < max_fpgs; s++) {
        held_free(g[s].fpg);
        if (s == 0 && g[0].grf) {
            for (int code = first_map_code; code < slot0_codes; code++)
                single_map_free(g[0].grf[code]);
        }
        free(g[s].grf);
        g[s] = GraphicFile{nullptr, nullptr, 0};
    }
    g[0].grf = static_cast<uint8_t **>(calloc(slot0_codes, sizeof(uint8_t *)));
    if (!g[0].grf) exer(err_out_of_memory);
    next_map_code = first_map_code;
}

// ---------------------------------------------------------------- built-ins

// The loading sequence of load_fpg, with its trace lines when the file comes
// from the file lookup.  load_failed: error 100 or 200 already reported.
static LoadResult read_fpg_file(char *name, uint8_t **data, size_t *len) {
    if (!name) return load_not_found;
    LoadResult r = load_from_packfile(name, data, len);
    if (r != load_not_found) return r;
    trace("fpg wanted is [%s]", name);
    FILE *f = ryx_open_file(name);
    if (!f) return load_not_found;
    r = read_whole_stream(f, data, len, 8);
    if (r != load_found) return r;
    trace("ptr is %x", addr32(*data));
    trace("read %d bytes of %d", int(*len), int(*len));
    trace("fpg pointer is %x", addr32(*data));
    return load_found;
}

// The name's stack cell becomes the result cell and is set to 0 at once, so each early return
// leaves a defined value. The slot is filled only after the last step that can fail.
void bi_load_fpg() {
    int32_t name = pila[sp];
    pila[sp] = 0;
    int slot = 0;
    while (slot < max_fpgs && g[slot].fpg) slot++;
    if (slot == max_fpgs) {
        e(err_too_many_fpgs);
        return;
    }
    uint8_t **table;
    if (slot == 0) {
        table = g[0].grf;
        memset(table, 0, fpg_codes * sizeof(uint8_t *)); // single maps 1000+ stay
    } else if (!(table = static_cast<uint8_t **>(calloc(fpg_codes, sizeof(uint8_t *))))) {
        e(err_no_memory);
        return;
    }
    auto fail = [&](ErrorNumber error) { // ErrorNumber{}: already reported
        // Slot 0's table is permanent and also holds the single maps, so only a table allocated
        // here may be freed.
        if (slot != 0) free(table);
        if (error) e(error);
    };

    uint8_t *data;
    size_t len;
    LoadResult r = read_fpg_file(mem_name(name), &data, &len);
    if (r == load_not_found) {
        if (slot != 0) free(table);
        return report_not_found(err_file_open);
    }
    if (r != load_found) return fail(ErrorNumber{});
    if (!fpg_valid(data, len)) {
        free(data);
        return fail(err_not_fpg);
    }
    if (!hold(data)) {
        free(data);
        return fail(err_no_memory);
    }

    if (!paleta_cargada) adopt_palette(data + 8);
    paleta_cargada = 1;
    uint8_t xlat[256];
    // Compared after a possible adoption above, so that palcrc belongs to the palette now in
    // force. Without a remap the pixels stay as stored.
    bool remap = adaptar_paleta && palette_crc(data + 8) != palcrc;
    if (remap) build_adapt_table(data + 8, xlat);

    g[slot].fpg = data;
    g[slot].fpg_len = len;
    g[slot].grf = table;
    trace("num: %d ptr: %x", slot, addr32(data));
    size_t end = fpg_walk(data, len, table, remap ? xlat : nullptr);
    trace("fpg search ended, %x: ptr: %x", addr32(data + len), addr32(data + end));
    pila[sp] = slot;
}

void bi_unload_fpg() {
    int32_t slot = pila[sp];
    pila[sp] = 0;
    if (slot < 0 || slot >= max_fpgs) {
        e(err_file_number);
        return;
    }
    GraphicFile &f = g[slot];
    if (!f.fpg) e(err_file_number); // the map table is still cleared below
    // Every map pointer taken from this FPG becomes invalid here, so the table entries must be
    // cleared or dropped along with it.
    held_free(f.fpg);
    f.fpg = nullptr;
    f.fpg_len = 0;
    if (slot == 0) {
        memset(f.grf, 0, fpg_codes * sizeof(uint8_t *));
    } else {
        free(f.grf);
        f.grf = nullptr;
    }
}

void bi_load_map() { pila[sp] = load_single_map(mem_name(pila[sp])); }

void bi_unload_map() {
    int32_t code = pila[sp];
    // A code outside the single-map range is ignored without an error, and the argument stays on
    // the stack as the result.
    if (code < first_map_code || code >= slot0_codes) return;
    single_map_free(g[0].grf[code]);
    // Clearing the entry makes the code available again and prevents a second free of the same
    // block.
    g[0].grf[code] = nullptr;
}

void bi_new_map() {
    int32_t w = pila[sp - 4], h = pila[sp - 3], cx = pila[sp - 2], cy = pila[sp - 1],
            colour = pila[sp];
    // Five arguments are replaced by one result, in the cell of the first.
    sp -= 4;
    pila[sp] = 0;
    if (w < 1 || w > 32768 || h < 1 || h > 32768) return e(err_new_map_size);
    if (colour < 0 || colour > 255) return e(err_colour_number);
    if (cx < 0 || cy < 0 || cx >= w || cy >= h) return e(err_centre_outside);
    uint8_t *m = map_code_available() ? single_map_alloc(w, h, 1) : nullptr;
    if (!m) return e(err_no_memory);
    // The centre is stored as control point 0, where map_centre finds it. With sizes up to 32768 a
    // coordinate is at most 32767, so it fits 16 bits and cannot equal the unset mark 0xffff.
    uint16_t point[2] = {uint16_t(cx), uint16_t(cy)};
    memcpy(m + 64, point, 4);
    memset(map_pixels(m), colour, map_pixel_count(m));
    int32_t code = map_code_alloc();
    g[0].grf[code] = m;
    pila[sp] = code;
}

void bi_load_screen() {
    int32_t name = pila[sp];
    pila[sp] = 0;
    int32_t code = load_single_map(mem_name(name));
    // The background is drawn by the put_screen built-in, called on the stack
    // above our result; a failed load whose error was ignored leaves code 0,
    // which its lookup reports as error 110.
    if (sp + 2 < pila_size) {
        // Pushes file 0 and the map code as arguments; the sp-- after the call drops the one
        // result, so the stack is level again.
        pila[++sp] = 0;
        pila[++sp] = code;
        bi_put_screen();
        sp--;
    }
    if (code == 0) return;
    // The map was needed only for the drawing, so its code is released at once.
    single_map_free(g[0].grf[code]);
    g[0].grf[code] = nullptr;
}

// ---------------------------------------------------------------- save states

namespace {

// Pointers mean nothing in another run, so each code is saved as empty, as an offset into its
// slot's FPG, or as a complete block of its own.
enum : uint8_t { code_empty = 0, code_in_file = 1, code_own_map = 2 };

int slot_codes(int s) { return s == 0 ? slot0_codes : fpg_codes; }

// Bytes of a single map's block (lead, header, points, pixels).
uint64_t own_map_bytes(const uint8_t *m) {
    return uint64_t(map_lead) + map_header_size + 4 * uint64_t(map_num_points(m)) +
           uint64_t(map_width(m)) * uint64_t(map_height(m));
}

// True when a map of the header at m fits in the `room` bytes from m.
bool map_fits(const uint8_t *m, uint64_t room) {
    // The header fields may be read only once the room is known to hold a header.
    if (room < uint64_t(map_header_size)) return false;
    const int32_t w = map_width(m), h = map_height(m), n = map_num_points(m);
    return w >= 0 && h >= 0 && n >= 0 &&
           uint64_t(map_header_size) + 4 * uint64_t(n) + uint64_t(w) * uint64_t(h) <= room;
}

// Holds one slot as read from a state, so that everything can be checked before the live store is
// changed.
struct SlotRead {
    std::vector<uint8_t> fpg;
    bool has_fpg = false, has_table = false;
    std::vector<uint8_t> kind;
    std::vector<uint64_t> offset;
    std::vector<std::vector<uint8_t>> own;
};

} // namespace

// The order and widths written here must match graphics_state_in exactly.
void graphics_state_out(StateOut &out) {
    out.pod(int32_t(next_map_code));
    for (int s = 0; s < max_fpgs; s++) {
        const GraphicFile &f = g[s];
        out.pod(uint8_t(f.fpg != nullptr));
        if (f.fpg) out.bytes(f.fpg, f.fpg_len);
        out.pod(uint8_t(f.grf != nullptr));
        if (!f.grf) continue;
        for (int code = 0; code < slot_codes(s); code++) {
            const uint8_t *m = f.grf[code];
            if (!m) {
                out.pod(code_empty);
            } else if (f.fpg && m >= f.fpg && m < f.fpg + f.fpg_len) {
                out.pod(code_in_file);
                out.pod(uint64_t(m - f.fpg));
            } else {
                out.pod(code_own_map);
                out.bytes(m - map_lead, size_t(own_map_bytes(m)));
            }
        }
    }
}

void graphics_state_in(StateIn &in) {
    int32_t next = 0;
    in.pod(next);
    in.check(next >= first_map_code && next < slot0_codes);
    static SlotRead slots[max_fpgs];
    for (int s = 0; s < max_fpgs && in.ok; s++) {
        SlotRead &r = slots[s];
        r = SlotRead{};
        uint8_t flag = 0;
        in.pod(flag);
        r.has_fpg = flag == 1;
        in.check(flag <= 1);
        if (r.has_fpg) in.bytes(r.fpg, SIZE_MAX);
        in.pod(flag);
        r.has_table = flag == 1;
        // Slot 0 must bring a table, because the single-map code uses g[0].grf without testing it.
        in.check(flag <= 1 && (s != 0 || r.has_table));
        if (!r.has_table) continue;
        const int n = slot_codes(s);
        r.kind.assign(size_t(n), code_empty);
        r.offset.assign(size_t(n), 0);
        r.own.resize(size_t(n));
        for (int code = 0; code < n && in.ok; code++) {
            in.pod(r.kind[size_t(code)]);
            if (r.kind[size_t(code)] == code_in_file) {
                uint64_t &o = r.offset[size_t(code)];
                in.pod(o);
                // The tests run left to right: o must lie inside the file before the subtraction,
                // or the remaining room would wrap around.
                in.check(r.has_fpg && o < r.fpg.size() &&
                         map_fits(r.fpg.data() + o, r.fpg.size() - o));
            } else if (r.kind[size_t(code)] == code_own_map) {
                std::vector<uint8_t> &b = r.own[size_t(code)];
                in.bytes(b, SIZE_MAX);
                // The size must match exactly, not just suffice, since it is recomputed from the
                // header at the next save.
                in.check(b.size() >= size_t(map_lead) + map_header_size &&
                         map_fits(b.data() + map_lead, b.size() - map_lead) &&
                         own_map_bytes(b.data() + map_lead) == b.size());
            } else {
                in.check(r.kind[size_t(code)] == code_empty);
            }
        }
    }
    // Up to here only the staging slots have changed; a state that fails a check, or is read
    // without apply, leaves the current graphics alone.
    if (!in.apply || !in.ok) return;
    init_graphics_store();
    next_map_code = next;
    for (int s = 0; s < max_fpgs; s++) {
        SlotRead &r = slots[s];
        GraphicFile &f = g[s];
        if (r.has_fpg) {
            // The FPG is restored before the codes, which are rebased onto it: offset 5000 becomes
            // f.fpg + 5000 wherever the new buffer lies.
            f.fpg = static_cast<uint8_t *>(held_alloc(r.fpg.size(), false));
            if (!f.fpg) exer(err_out_of_memory);
            memcpy(f.fpg, r.fpg.data(), r.fpg.size());
            f.fpg_len = r.fpg.size();
        }
        // Slot 0 is left out because init_graphics_store has just given it its longer table.
        if (r.has_table && s != 0) {
            f.grf = static_cast<uint8_t **>(calloc(fpg_codes, sizeof(uint8_t *)));
            if (!f.grf) exer(err_out_of_memory);
        }
        for (size_t code = 0; code < r.kind.size(); code++) {
            if (r.kind[code] == code_in_file) f.grf[code] = f.fpg + r.offset[code];
            if (r.kind[code] != code_own_map) continue;
            const std::vector<uint8_t> &b = r.own[code];
            uint8_t *block = static_cast<uint8_t *>(held_alloc(b.size(), false));
            if (!block) exer(err_out_of_memory);
            memcpy(block, b.data(), b.size());
            f.grf[code] = block + map_lead;
        }
        // Frees this slot's staged copies before the next slot is built, which limits how much is
        // held twice.
        r = SlotRead{};
    }
}
