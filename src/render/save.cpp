// save.cpp - save_map and save_pcx: a map written as a MAP or a PCX file.
//
// The file is written under a temporary name beside its final place and
// renamed once complete, so a failed save leaves no half-written file and an
// older file of that name stays as it was.
#include <cstring>

#include "files/lookup.h"
#include "graphics/maps.h"
#include "render/capture.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

namespace {

constexpr size_t max_save_name = 255;     // characters of a file name
constexpr int32_t max_saved_side = 65535; // pixels of a width or height

using Writer = int (*)(const uint8_t *pixels, int width, int height, FILE *f);

// save_map / save_pcx (file, graph, name): 1, or 0 after an error.
void save_with(Writer write) {
    sp -= 2;
    const int32_t file = pila[sp], graph = pila[sp + 1], name = pila[sp + 2];
    pila[sp] = 0;
    const uint8_t *m = map_lookup(file, graph);
    if (!m) return;
    // The name is copied: the lookup turns its backslashes into slashes.
    const char *text = mem_name(name);
    char copy[max_save_name + 1];
    if (!text || strlen(text) > max_save_name) return e(err_map_create);
    memcpy(copy, text, strlen(text) + 1);
    // Both formats hold the width and height in 16 bits: a larger map (only an
    // FPG file can hold one) is refused rather than saved wrong.
    if (map_width(m) > max_saved_side || map_height(m) > max_saved_side) return e(err_file_write);
    SaveFile s;
    if (!open_save_temp(copy, &s)) return e(err_map_create);
    const int r = write(map_pixels(m), map_width(m), map_height(m), s.f);
    if (!close_save_file(&s, r == capture_ok ? 0 : -1))
        return e(r == capture_no_memory ? err_no_memory : err_file_write);
    pila[sp] = 1;
}

} // namespace

void bi_save_map() { save_with(graba_MAP); }
void bi_save_pcx() { save_with(graba_PCX); }
