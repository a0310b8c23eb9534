// player_keys.cpp - the player's pause, volume, speed, frame counter and slots.
#include "runtime/player_keys.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "audio/mixer.h"
#include "input/chords.h"
#include "input/keyboard.h"
#include "render/notice.h"
#include "render/video.h"
#include "runtime/save_state.h"
#include "vm/memory.h"
#include "vm/scheduler.h"

// Acts on the player's chords between two frames. after_frame handles a pause first, blocking
// inside it until the player resumes or ends the run, then passes on to volume, speed, frame
// counter and slots. These take their chords with chord_taken and leave their results in shared
// globals such as master_level, game_speed and state_slot, with feedback drawn as notices.
bool pause_when_unfocused = false;
double fast_speed = 0;
int state_slot = 1;

namespace {

constexpr int key_escape = 1, key_ctrl = 29;

bool ending() { return alt_x || (kbdFLAGS[key_escape] && kbdFLAGS[key_ctrl]); }

bool half_speed = false;
bool counter_shown = false;

void run_paused(bool for_focus) {
    const uint8_t *shown = last_shown_frame();
    // With no frame shown yet there is nothing to draw the sign on, so the pause is skipped.
    if (!shown) return;
    Mix_Pause(-1);
    Mix_PauseMusic();
    // The sign goes on a copy, so that `shown` can be put back unmarked afterwards.
    std::vector<uint8_t> frame(shown, shown + size_t(vga_an) * size_t(vga_al));
    draw_notice(frame.data(), "PAUSED");
    volcadosdl(frame.data());
    while (!ending()) {
        tecla();
        if (chord_taken(chord_pause)) break;
        // Only a pause begun by lost focus ends when focus returns; one asked for by chord waits
        // for the chord.
        if (for_focus && !window_unfocused) break;
        clock_delay(20);
    }
    volcadosdl(shown);
    Mix_Resume(-1);
    Mix_ResumeMusic();
    // The game's clock takes up from where it stood.
    clock_rebase();
}

// Up and down in the same frame cancel out. Muting leaves master_level alone, so unmuting returns
// to the old level; a step always unmutes, and 95 plus 10 stops at 100.
void volume_keys() {
    const bool mute = chord_taken(chord_mute);
    const int step =
        (chord_taken(chord_volume_up) ? 10 : 0) - (chord_taken(chord_volume_down) ? 10 : 0);
    if (!mute && !step) return;
    if (mute) master_muted = !master_muted;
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

void speed_keys() {
    if (chord_taken(chord_half_speed)) {
        half_speed = !half_speed;
        notice(half_speed ? "HALF SPEED" : "FULL SPEED", 1500);
    }
    chord_taken(chord_fast); // held, not pressed, is what counts
    const bool fast = chords_down & chord_bit(chord_fast);
    // Fast wins over half speed, which comes back when the keys are let go.
    game_speed = fast ? fast_speed : half_speed ? 0.5 : 1.0;
    master_hushed = fast;
}

// Frames shown and the work of the last one, once a second.
void counter(double work_ms) {
    static uint32_t since = 0;
    static int frames = 0;
    if (chord_taken(chord_frame_counter)) {
        counter_shown = !counter_shown;
        corner_notice(counter_shown ? "-- FPS" : "");
        since = SDL_GetTicks();
        frames = 0;
    }
    if (!counter_shown) return;
    frames++;
    const uint32_t now = SDL_GetTicks();
    if (now - since < 1000) return;
    char text[64];
    // Scaled by the real interval and rounded: 61 frames in 1016 ms give 60.
    snprintf(text, sizeof text, "%d FPS %.1f MS", int(frames * 1000.0 / (now - since) + 0.5),
             work_ms);
    corner_notice(text);
    since = now;
    frames = 0;
}

// The slot is chosen before saving or restoring, so a choice made in the same frame already
// counts.
void slot_keys() {
    for (int c = chord_slot_1; c <= chord_slot_8; c++) {
        if (!chord_taken(Chord(c))) continue;
        state_slot = 1 + (c - chord_slot_1);
        char text[32];
        snprintf(text, sizeof text, "SLOT %d", state_slot);
        notice(text, 1500);
    }
    if (chord_taken(chord_save_state)) save_state_slot(state_slot);
    if (chord_taken(chord_restore_state)) restore_state_slot(state_slot);
}

} // namespace

void after_frame(double work_ms) {
    if (chord_taken(chord_pause))
        run_paused(false);
    else if (pause_when_unfocused && window_unfocused)
        run_paused(true);
    volume_keys();
    speed_keys();
    counter(work_ms);
    slot_keys();
}
