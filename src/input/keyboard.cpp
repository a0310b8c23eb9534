// keyboard.cpp - SDL key events turned into PC key codes, flags and modifiers.
#include "input/keyboard.h"
#include "input/key_table.h"

#include <SDL.h>

#include <cstdio>

#include "input/chords.h"
#include "input/mapping.h"
#include "input/mouse.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/trace.h"

uint8_t kbdFLAGS[128];
uint8_t sdl2key[2048];
int alt_x = 0;
bool window_unfocused = false;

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
static int key_of(int sym) { return unsigned(sym) < sizeof sdl2key ? sdl2key[sym] : 0; }

// The key the game sees for the key the player pressed.
static int game_symbol(int sym) {
    return unsigned(sym) < key_symbols && key_remap[sym] ? key_remap[sym] : sym;
}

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
static int32_t pressed_modifier(int sym) {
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

static bool pause_press_counts() {
    const uint32_t now = SDL_GetTicks();
    const bool counts = pause_last == 0 || now - pause_last > 1000;
    pause_last = now ? now : 1;
    return counts;
}

// The character a remapped key gives: its own, unshifted, when it has one.
static int32_t plain_character(int sym) {
    return sym >= SDLK_SPACE && sym <= SDLK_z && sym != SDLK_DELETE ? sym : 0;
}

void game_key(int sym, bool down) {
    const int code = key_of(sym);
    if (down) {
        mem[glob::key_code] = code;
        mem[glob::key_char] = plain_character(sym);
        mem[glob::modifier_keys] |= pressed_modifier(sym);
    } else {
        mem[glob::modifier_keys] &= ~pressed_modifier(sym);
    }
    kbdFLAGS[code] = down;
}

static void key_down(const SDL_keysym &k) {
    if (k.sym != SDLK_PAUSE || pause_press_counts()) chord_key_down(k.sym, k.mod);
    const int sym = game_symbol(k.sym);
    int32_t &modifiers = mem[glob::modifier_keys];
    modifiers |= pressed_modifier(sym);
    int code = key_of(sym);
    mem[glob::key_code] = code;
    mem[glob::key_char] = k.scancode;
    modifiers |= modifier_bits(k.mod);
    if (sym != k.sym)
        mem[glob::key_char] = plain_character(sym);
    else if (k.unicode <= 127)
        mem[glob::key_char] = k.unicode;
    kbdFLAGS[code] = 1;
}

static void key_up(const SDL_keysym &k) {
    if (k.sym == SDLK_PAUSE) pause_last = SDL_GetTicks() ? SDL_GetTicks() : 1;
    chord_key_up(k.sym);
    const int sym = game_symbol(k.sym);
    // The release rebuilds the word from SDL's state, which knows no Insert.
    mem[glob::modifier_keys] = modifier_bits(k.mod);
    kbdFLAGS[key_of(sym)] = 0;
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
        case SDL_ACTIVEEVENT:
            if (ev.active.state & SDL_APPINPUTFOCUS) window_unfocused = !ev.active.gain;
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

void keys_as_held_now() {
    int count = 0;
    const Uint8 *held = SDL_GetKeyState(&count);
    uint8_t now[128] = {};
    for (int sym = 0; held && sym < count && sym < key_symbols; sym++)
        if (held[sym]) now[key_of(game_symbol(sym))] = 1;
    for (int code = 0; code < 128; code++) kbdFLAGS[code] &= now[code];
    mem[glob::modifier_keys] = modifier_bits(SDL_GetModState());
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
