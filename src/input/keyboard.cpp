// keyboard.cpp - keyboard state.
#include "input/keyboard.h"

uint8_t kbdFLAGS[128];
int alt_x = 0;
