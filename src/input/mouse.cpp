// mouse.cpp - mouse and joystick state.
#include "input/mouse.h"

void readmouse() {}
void read_joy() {}
void check_mouse() {}
