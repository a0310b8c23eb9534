// player_keys.cpp - the player's pause and volume.
#include "runtime/player_keys.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/mixer.h"
#include "input/keyboard.h"
#include "render/notice.h"
#include "render/video.h"
#include "vm/memory.h"
#include "vm/scheduler.h"

namespace {

constexpr int key_h = 35, key_escape = 1, key_ctrl = 29;

bool chord_held() {
    const int mods = mem[glob::modifier_keys];
    return (mods & (mod_ctrl | mod_alt)) == (mod_ctrl | mod_alt) && kbdFLAGS[key_h];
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

void volume_keys() {
    const unsigned seen = volume_chords;
    volume_chords = 0;
    if (!seen) return;
    if (seen & chord_mute) master_muted = !master_muted;
    const int step = (seen & chord_louder ? 10 : 0) - (seen & chord_softer ? 10 : 0);
    if (step) {
        master_level = std::clamp(master_level + step, 0, 100);
        master_muted = false;
    }
    char text[32];
    if (master_muted)
        snprintf(text, sizeof text, "MUTE");
    else
        snprintf(text, sizeof text, "VOLUME %d", int(master_level));
    notice(text, 1500);
}

bool pause_asked() { return pause_key_pressed || chord_held(); }

void run_paused() {
    const uint8_t *shown = last_shown_frame();
    if (!shown) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
    std::vector<uint8_t> frame(shown, shown + size_t(vga_an) * size_t(vga_al));
    draw_notice(frame.data(), "PAUSED");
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
