// graphics_fuzz.cpp - the FPG, MAP, PCX and palette readers on arbitrary bytes.
//
// The input is offered to every reader as a file held in memory.  Each map
// that a reader accepts is read whole, so that a header promising more than
// the buffer holds shows up as an overrun; a palette that is found is sorted
// into the colour cube, whatever its components, and for some inputs the
// whole blend table is built from it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/ghost.h"
#include "graphics/maps.h"
#include "graphics/palette.h"

// Reads every control point and pixel of a map; returns a checksum.
static unsigned read_map(const uint8_t *m) {
    unsigned sum = 0;
    for (int k = 0; k < map_num_points(m); k++) sum += map_point_x(m, k) + map_point_y(m, k);
    const uint8_t *px = map_pixels(m);
    for (size_t i = 0, n = map_pixel_count(m); i < n; i++) sum += px[i];
    int32_t cx, cy;
    map_centre(m, &cx, &cy);
    return sum + unsigned(cx + cy);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool started = false;
    if (!started) {
        init_ghost_tables();
        started = true;
    }
    volatile unsigned sink = 0;
    std::vector<uint8_t> file(data, data + size); // exact size: overruns are caught

    if (fpg_valid(file.data(), file.size())) {
        std::vector<uint8_t *> table(fpg_codes, nullptr);
        uint8_t xlat[256];
        for (int i = 0; i < 256; i++) xlat[i] = uint8_t(255 - i);
        size_t end = fpg_walk(file.data(), file.size(), table.data(), size % 2 ? xlat : nullptr);
        if (end > file.size()) __builtin_trap();
        for (uint8_t *m : table)
            if (m) sink = sink + read_map(m);
    }

    MapFileInfo mi;
    if (map_file_parse(file.data(), file.size(), &mi)) {
        // Build the in-memory header as load_map does, over the file's bytes.
        uint8_t *m = file.data() + map_lead;
        set_map_field(m, 52, mi.width);
        set_map_field(m, 56, mi.height);
        set_map_field(m, 60, mi.num_points);
        if (map_pixels(m) != file.data() + mi.pixels) __builtin_trap();
        sink = sink + read_map(m);
        file.assign(data, data + size);
    }

    PcxInfo pi;
    if (pcx_parse(file.data(), file.size(), &pi)) {
        std::vector<uint8_t> pixels(size_t(pi.width) * size_t(pi.height));
        uint8_t pal[768];
        pcx_decode(file.data(), pi, pixels.data(), pal);
        for (uint8_t c : pal)
            if (c > 63) __builtin_trap();
        for (uint8_t p : pixels) sink = sink + p;
    }

    uint8_t pal[768];
    if (palette_from_file(file.data(), file.size(), pal)) {
        memcpy(paleta, pal, sizeof paleta);
        init_ghost();
        // The whole table costs thousands of times more than the readers, so
        // it is built for one input size in sixteen; the cells are always.
        if (size % 16 == 0) {
            crear_ghost();
            for (int k = 0; k < 256; k++)
                if (ghost[k] != k) __builtin_trap();
        }
        sink = sink + unsigned(find_color(pal[0] & 63, pal[1] & 63, pal[2] & 63));
    }
    return 0;
}
