// virtual_pad.cpp - a game pad for the end-to-end tests, preloaded into ryx.
//
//     LD_PRELOAD=libryx_virtual_pad.so ryx game.img    (on sdl12-compat)
//
// When the run-time counts joysticks and finds none, SDL 2 (under the 1.2
// interface) gets a virtual controller with six axes, fifteen buttons and
// one hat; button 3 is held, axis 0 stands at 16000 and axis 1 at -8000.
// The 1.2 joystick subsystem is then started again so that it lists the pad.
// On the classic library (no SDL 2 loaded) nothing happens.  With no window
// focused (the dummy video driver), SDL 2 passes the pad's changes on only
// with SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS=1.
#include <dlfcn.h>

#include <cstdint>

namespace {

void *pad = nullptr;
int (*set_button)(void *, int, uint8_t) = nullptr;
int (*set_axis)(void *, int, int16_t) = nullptr;

// The pad's state, set again before every update (opening the pad through
// the 1.2 interface starts it from rest).
void hold_state() {
    if (!pad) return;
    set_button(pad, 3, 1);
    set_axis(pad, 0, 16000);
    set_axis(pad, 1, -8000);
}

using Count = int (*)();
using Sub = int (*)(uint32_t);
using QuitSub = void (*)(uint32_t);

constexpr uint32_t joystick_subsystem = 0x200, controller_subsystem = 0x2000;
constexpr int controller_type = 1; // SDL 2's SDL_JOYSTICK_TYPE_GAMECONTROLLER

void attach_pad() {
    void *sdl2 = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (!sdl2) return;
    auto init2 = reinterpret_cast<Sub>(dlsym(sdl2, "SDL_InitSubSystem"));
    auto attach =
        reinterpret_cast<int (*)(int, int, int, int)>(dlsym(sdl2, "SDL_JoystickAttachVirtual"));
    auto open2 = reinterpret_cast<void *(*)(int)>(dlsym(sdl2, "SDL_JoystickOpen"));
    set_button = reinterpret_cast<int (*)(void *, int, uint8_t)>(
        dlsym(sdl2, "SDL_JoystickSetVirtualButton"));
    set_axis =
        reinterpret_cast<int (*)(void *, int, int16_t)>(dlsym(sdl2, "SDL_JoystickSetVirtualAxis"));
    if (!init2 || !attach || !open2 || !set_button || !set_axis) return;
    // SDL 2's own hold on the subsystem keeps the pad while 1.2 restarts it.
    if (init2(joystick_subsystem | controller_subsystem) != 0) return;
    const int index = attach(controller_type, 6, 15, 1);
    pad = index >= 0 ? open2(index) : nullptr;
    hold_state();
    auto quit12 = reinterpret_cast<QuitSub>(dlsym(RTLD_NEXT, "SDL_QuitSubSystem"));
    auto init12 = reinterpret_cast<Sub>(dlsym(RTLD_NEXT, "SDL_InitSubSystem"));
    if (quit12 && init12) {
        quit12(joystick_subsystem);
        init12(joystick_subsystem);
    }
}

} // namespace

// The 1.2 interface lists the pad from the first count on; a restart of its
// joystick subsystem in another layout may lose it, and it is attached again.
extern "C" int SDL_NumJoysticks() {
    static const Count real = reinterpret_cast<Count>(dlsym(RTLD_NEXT, "SDL_NumJoysticks"));
    if (!real) return 0;
    int n = real();
    if (n == 0) {
        attach_pad();
        n = real();
    }
    return n;
}

extern "C" void SDL_JoystickUpdate() {
    static const auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "SDL_JoystickUpdate"));
    static bool moved = false;
    if (pad && !moved && real) {
        // From rest to the held state while the run-time has the pad open,
        // so that the change reaches it.
        moved = true;
        set_button(pad, 3, 0);
        set_axis(pad, 0, 0);
        set_axis(pad, 1, 0);
        real();
    }
    hold_state();
    if (real) real();
}
