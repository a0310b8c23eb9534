// screen_mode.cpp - set_mode: a new screen size, and what the old one leaves.
#include "render/screen_mode.h"

#include <algorithm>

#include "graphics/palette.h"
#include "render/spans.h"
#include "render/sprite.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

void (*stop_planes)() = nullptr;

// set_mode(mode): mode = width * 1000 + height, or the number of an entry of
// the video mode list.  Sizes the span table cannot describe are refused
// (error 153) and the mode stays as it was.
void bi_set_mode() {
    int32_t m = pila[sp];
    pila[sp] = 0;
    int an = m / 1000, al = m % 1000;
    int count = std::clamp(mem[glob::video_mode_count], 0, 32);
    for (int i = 0; i < count; i++) {
        if (video_modes[3 * i + 2] == m) {
            an = video_modes[3 * i];
            al = video_modes[3 * i + 1];
            break;
        }
    }
    if (an <= 0 || al <= 0 || an > max_screen_width || al > max_screen_height) {
        e(err_new_map_size);
        return;
    }
    vga_an = an;
    vga_al = al;

    dacout_r = dacout_g = dacout_b = 64;
    dacout_speed = 8;
    fade_wait();

    alloc_screens();
    init_volcado(); // areas of the old screen mean nothing on the new one
    svmode();
    dacout_speed = 0;
    set_dac();

    // The planes' windows belong to the old screen.
    if (stop_planes) stop_planes();

    region[0] = {0, vga_an, 0, vga_al};
    fade_on();
}
