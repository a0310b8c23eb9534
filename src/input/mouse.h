// mouse.h - the mouse structure and the joystick.
#pragma once

void readmouse();   // copies the pointer position and buttons into the mouse structure
void read_joy();    // copies the joystick state into the joy structure
void check_mouse(); // start-up: pointer defaults
