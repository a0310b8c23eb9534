// keyboard.cpp - SDL key events turned into PC key codes, flags and modifiers.
#include "input/keyboard.h"
#include "input/key_table.h"

#include <SDL.h>

#include <cstdio>

#include "input/mouse.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/trace.h"

uint8_t kbdFLAGS[128];
uint8_t sdl2key[2048];
int alt_x = 0;
bool pause_key_pressed = false;
unsigned volume_chords = 0;

void kbdInit() {
    at_ryx_exit(kbdReset);
    sdlkeyinit();
}

void sdlkeyinit() {
    trace("SDL KEY INIT");
    SDL_EnableUNICODE(1);
    SDL_EnableKeyRepeat(500, 30);
#define RYX_KEY_ENTRY(sym, code) sdl2key[sym] = code;
    RYX_KEYS(RYX_KEY_ENTRY)
#undef RYX_KEY_ENTRY
}

void kbdReset() {}

// Key code of an SDL key symbol (symbols beyond the table have none).
static int key_of(SDLKey sym) { return unsigned(sym) < sizeof sdl2key ? sdl2key[sym] : 0; }

// modifier_keys bits of an SDL modifier state; Meta and Mode are dropped.
static int32_t modifier_bits(SDLMod mod) {
    int32_t bits = 0;
    if (mod & KMOD_CTRL) bits |= mod_ctrl;
    if (mod & KMOD_RSHIFT) bits |= mod_right_shift;
    if (mod & KMOD_LSHIFT) bits |= mod_left_shift;
    if (mod & KMOD_ALT) bits |= mod_alt;
    if (mod & KMOD_CAPS) bits |= mod_caps_lock;
    if (mod & KMOD_NUM) bits |= mod_num_lock;
    return bits;
}

// Modifier bit that pressing this key sets by itself (the event's own
// modifier state does not yet include the key being pressed).
static int32_t pressed_modifier(SDLKey sym) {
    switch (sym) {
    case SDLK_INSERT:
        return mod_insert;
    case SDLK_RSHIFT:
        return mod_right_shift;
    case SDLK_LSHIFT:
        return mod_left_shift;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return mod_ctrl;
    case SDLK_LALT:
    case SDLK_RALT:
        return mod_alt;
    default:
        return 0;
    }
}

// SDL 2 under the 1.2 interface goes on repeating the Pause key after its
// release (half a second later, then every few hundredths, with no release
// again): a press counts only after a second without any press or release
// of it.
static uint32_t pause_last = 0; // tick count of its last press or release (0: none yet)

static void pause_pressed() {
    const uint32_t now = SDL_GetTicks();
    if (pause_last == 0 || now - pause_last > 1000) pause_key_pressed = true;
    pause_last = now ? now : 1;
}

static void key_down(const SDL_keysym &k) {
    if (k.sym == SDLK_PAUSE) pause_pressed();
    if ((k.mod & KMOD_CTRL) && (k.mod & KMOD_ALT)) {
        if (k.sym == SDLK_m) volume_chords |= chord_mute;
        if (k.sym == SDLK_PLUS || k.sym == SDLK_EQUALS || k.sym == SDLK_KP_PLUS)
            volume_chords |= chord_louder;
        if (k.sym == SDLK_MINUS || k.sym == SDLK_KP_MINUS) volume_chords |= chord_softer;
    }
    int32_t &modifiers = mem[glob::modifier_keys];
    modifiers |= pressed_modifier(k.sym);
    int code = key_of(k.sym);
    mem[glob::key_code] = code;
    mem[glob::key_char] = k.scancode;
    modifiers |= modifier_bits(k.mod);
    if (k.unicode <= 127) mem[glob::key_char] = k.unicode;
    kbdFLAGS[code] = 1;
}

static void key_up(const SDL_keysym &k) {
    if (k.sym == SDLK_PAUSE) pause_last = SDL_GetTicks() ? SDL_GetTicks() : 1;
    // The release rebuilds the word from SDL's state, which knows no Insert.
    mem[glob::modifier_keys] = modifier_bits(k.mod);
    kbdFLAGS[key_of(k.sym)] = 0;
}

// The pointer at window point (x, y), in screen pixels.
static void mouse_moved_to(int x, int y) {
    if (mouse_from_window) mouse_from_window(x, y);
    mouse[mouse_word::x] = x;
    mouse[mouse_word::y] = y;
}

static void mouse_button(const SDL_MouseButtonEvent &b) {
    int word;
    switch (b.button) {
    case SDL_BUTTON_LEFT:
        word = mouse_word::left;
        break;
    case SDL_BUTTON_MIDDLE:
        word = mouse_word::middle;
        break;
    case SDL_BUTTON_RIGHT:
        word = mouse_word::right;
        break;
    default:
        return; // the wheel and extra buttons
    }
    mouse[word] = b.state == SDL_PRESSED;
}

void tecla() {
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_QUIT:
            alt_x = 1;
            break;
        case SDL_KEYDOWN:
            key_down(ev.key.keysym);
            break;
        case SDL_KEYUP:
            key_up(ev.key.keysym);
            break;
        case SDL_MOUSEMOTION:
            mouse_moved_to(ev.motion.x, ev.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // A click says where it was too: SDL 2 under the 1.2 interface
            // may leave out the motion before it (after a full-screen round trip).
            mouse_moved_to(ev.button.x, ev.button.y);
            mouse_button(ev.button);
            break;
        default:
            break;
        }
        if ((mem[glob::modifier_keys] & mod_alt) && mem[glob::key_code] == 45) alt_x = 1;
    }
}

// key(code): 1 while the key with that code is held.
void bi_key() {
    int32_t code = pila[sp];
    if (code < 1 || code > 127) {
        e(err_key_code);
        return;
    }
    pila[sp] = kbdFLAGS[code];
}
