// pause.cpp - holding the run between frames, the sign drawn on the output.
#include "runtime/pause.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "graphics/palette.h"
#include "input/keyboard.h"
#include "render/font.h"
#include "render/video.h"
#include "vm/memory.h"
#include "vm/scheduler.h"

namespace {

constexpr int key_h = 35, key_escape = 1, key_ctrl = 29;

bool chord_held() {
    const int mods = mem[glob::modifier_keys];
    return (mods & (mod_ctrl | mod_alt)) == (mod_ctrl | mod_alt) && kbdFLAGS[key_h];
}

// The palette entry nearest to white, and the one nearest to black.
int brightest(bool light) {
    int best = 0, best_sum = light ? -1 : 1 << 30;
    for (int i = 0; i < 256; i++) {
        const int sum = paleta[3 * i] + paleta[3 * i + 1] + paleta[3 * i + 2];
        if (light ? sum > best_sum : sum < best_sum) best = i, best_sum = sum;
    }
    return best;
}

// "PAUSED" in the system font, twice its size, on a dark box at the centre.
void draw_sign(uint8_t *frame) {
    static const char text[] = "PAUSED";
    const int n = int(sizeof text) - 1, scale = vga_an >= 160 && vga_al >= 40 ? 2 : 1;
    const int w = (n * 6 + 4) * scale, h = (8 + 4) * scale;
    const int x0 = std::max(0, (vga_an - w) / 2), y0 = std::max(0, (vga_al - h) / 2);
    const uint8_t ink = uint8_t(brightest(true)), box = uint8_t(brightest(false));
    for (int y = y0; y < std::min(vga_al, y0 + h); y++)
        memset(frame + size_t(y) * vga_an + x0, box, size_t(std::min(w, vga_an - x0)));
    for (int c = 0; c < n; c++) {
        const uint8_t *glyph = render::_06x08.data() + 6 * uint8_t(text[c]);
        for (int bit = 0; bit < 48; bit++) {
            if (!((glyph[bit / 8] >> (7 - bit % 8)) & 1)) continue;
            const int gx = x0 + (2 + c * 6 + bit % 6) * scale, gy = y0 + (2 + bit / 6) * scale;
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++)
                    if (gx + dx < vga_an && gy + dy < vga_al)
                        frame[size_t(gy + dy) * vga_an + gx + dx] = ink;
        }
    }
}

bool ending() { return alt_x || (kbdFLAGS[key_escape] && kbdFLAGS[key_ctrl]); }

// Reads input until the pause keys are let go (the Pause key: its press is
// forgotten), or the run is to end.
void wait_keys_released() {
    pause_key_pressed = false;
    while (chord_held() && !ending()) {
        tecla();
        clock_delay(10);
    }
    pause_key_pressed = false;
}

} // namespace

bool pause_asked() { return pause_key_pressed || chord_held(); }

void run_paused() {
    const uint8_t *shown = last_shown_frame();
    if (!shown) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
    std::vector<uint8_t> frame(shown, shown + size_t(vga_an) * size_t(vga_al));
    draw_sign(frame.data());
    volcadosdl(frame.data());
    wait_keys_released();
    while (!ending() && !pause_asked()) {
        tecla();
        clock_delay(20);
    }
    wait_keys_released();
    volcadosdl(shown);
    Mix_Resume(-1);
    Mix_ResumeMusic();
    // The game's clock takes up from where it stood.
    clock_rebase();
}
