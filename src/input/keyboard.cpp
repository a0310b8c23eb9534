// keyboard.cpp - keyboard state.
#include "input/keyboard.h"

#include <SDL.h>

uint8_t kbdFLAGS[128];
int alt_x = 0;

void kbdInit() {}
void kbdReset() {}

void tecla() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        if (event.type == SDL_QUIT) alt_x = 1;
}
