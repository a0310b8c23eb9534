// video.h - the SDL window, the palette hand-over and screen output.
#pragma once

#include <cstdint>

extern int splashtime;     // milliseconds the start-up picture stays (0: none)
extern uint32_t oldticks;  // SDL tick count when it appeared

void svmode(); // opens (or changes) the video mode
void rvmode(); // restores the video mode at exit
