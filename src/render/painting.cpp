// painting.cpp - built-ins that paint into the background copia2.
//
// What is painted here stays on screen under the moving objects: the frame
// composition erases each frame from copia2.
#include <cstring>

#include "graphics/maps.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/interpreter.h"

// put_screen(file, graph): the background becomes colour 0 with the graphic
// drawn over it, its top-left corner at the screen's top-left corner, clipped
// to region 0.  The result is the first argument.
void bi_put_screen() {
    const int32_t file = pila[sp - 1], graph = pila[sp];
    sp--;
    const uint8_t *m = map_lookup(file, graph);
    if (!m || !copia2) return;
    int32_t cx, cy;
    map_centre(m, &cx, &cy);
    memset(copia2, 0, size_t(vga_an) * size_t(vga_al));
    put_sprite(file, graph, cx, cy, 0, 100, 0, 0, copia2, vga_an, vga_al);
}
