// keyboard.h - key flags by PC key code, the quit request and key events.
#pragma once

#include <cstdint>

extern uint8_t kbdFLAGS[128]; // 1 while the key with that code is held
extern int alt_x;             // quit request: Alt+X or the window's close button

void kbdInit();  // start-up: key translation and repeat
void kbdReset(); // at exit
void tecla();    // polls and handles the pending input events
