// startup.h - the run-time's entry: start-up, initialisation and the run.
//
// ryx_main() is the whole program: it finds the image (appended to the
// executable behind its trailer, or named by the first argument), loads it,
// loads the message texts, copies the arguments, opens the keyboard and the
// joystick and calls interprete(), which initialises every subsystem in a
// fixed order (inicializacion), runs frames while processes live (mainloop,
// runtime/mainloop.h), and fades out.  Every way out goes through ryx_exit()
// (vm/exit.h).
#pragma once

int ryx_main(int argc, char **argv);
void interprete();
void inicializacion();
