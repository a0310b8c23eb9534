// video.h - the SDL window, the palette hand-over and screen output.
#pragma once

#include <cstdint>

extern uint8_t *copia;     // frame buffer: vga_an x vga_al palette indices
extern uint8_t *copia2;    // background buffer, same size
extern int splashtime;     // milliseconds the start-up picture stays (0: none)
extern uint32_t oldticks;  // SDL tick count when it appeared

void svmode();  // opens (or changes) the video mode
void rvmode();  // restores the video mode at exit
void set_dac(); // hands the shown palette `dac` to the screen
