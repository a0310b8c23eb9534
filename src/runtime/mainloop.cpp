// mainloop.cpp - the frame loop that wires input, scheduler and composition.
#include "runtime/mainloop.h"

#include <chrono>

#include "audio/mixer.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "render/frame.h"
#include "render/video.h"
#include "runtime/player_keys.h"
#include "vm/memory.h"
#include "vm/scheduler.h"

uint32_t frames_begun = 0;

void frame_start() {
    frames_begun++;
    mem[glob::key_char] = 0;
    mem[glob::key_code] = 0;
    tecla();
    remove_killed();
    frame_timing();
    clear_turns();
    readmouse(vga_an, vga_al);
    if (mem[glob::joystick_present] != 0) read_joy();
    song_frame();
}

void mainloop() {
    // While the start-up picture shows, only the input is served.
    if (splashtime > 0) {
        if (clock_ticks() - oldticks < uint32_t(splashtime)) {
            tecla();
            clock_delay(10);
            return;
        }
        splashtime = 0;
    }
    frame_start();
    // The frame's work, its wait for its due time left out.
    const auto began = std::chrono::steady_clock::now();
    old_dump_type = mem[glob::dump_kind];
    old_restore_type = mem[glob::restore_kind];
    run_processes();
    frame_end();
    after_frame(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                    .count());
}
