// sdl_library.cpp - the SDL 1.2 implementation, from its version.
#include "platform/sdl_library.h"

#include <SDL.h>

bool sdl12_over_sdl2() {
    const SDL_version *v = SDL_Linked_Version();
    return v && v->major == 1 && v->minor == 2 && v->patch >= 50;
}
