// keyboard.cpp - SDL key events turned into PC key codes, flags and modifiers.
#include "input/keyboard.h"

#include <SDL.h>

#include <cstdio>

#include "input/mouse.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/trace.h"

uint8_t kbdFLAGS[128];
uint8_t sdl2key[2048];
int alt_x = 0;

// clang-format off
// SDL key symbol -> PC key code.  Every symbol not listed (the keypad digits,
// period, plus, Enter and equals, SDLK_EQUALS, Pause, the system keys) is 0.
#define RYX_KEYS(X)                                                                                \
    X(SDLK_ESCAPE, 1)                                                                              \
    X(SDLK_1, 2) X(SDLK_2, 3) X(SDLK_3, 4) X(SDLK_4, 5) X(SDLK_5, 6) X(SDLK_6, 7) X(SDLK_7, 8)      \
    X(SDLK_8, 9) X(SDLK_9, 10) X(SDLK_0, 11)                                                       \
    X(SDLK_MINUS, 12) X(SDLK_PLUS, 13) X(SDLK_BACKSPACE, 14) X(SDLK_TAB, 15)                       \
    X(SDLK_q, 16) X(SDLK_w, 17) X(SDLK_e, 18) X(SDLK_r, 19) X(SDLK_t, 20) X(SDLK_y, 21)            \
    X(SDLK_u, 22) X(SDLK_i, 23) X(SDLK_o, 24) X(SDLK_p, 25)                                        \
    X(SDLK_LEFTBRACKET, 26) X(SDLK_RIGHTBRACKET, 27) X(SDLK_RETURN, 28)                            \
    X(SDLK_LCTRL, 29) X(SDLK_RCTRL, 29)                                                            \
    X(SDLK_a, 30) X(SDLK_s, 31) X(SDLK_d, 32) X(SDLK_f, 33) X(SDLK_g, 34) X(SDLK_h, 35)            \
    X(SDLK_j, 36) X(SDLK_k, 37) X(SDLK_l, 38)                                                      \
    X(SDLK_SEMICOLON, 39) X(SDLK_QUOTE, 40) X(SDLK_BACKQUOTE, 41) X(SDLK_LSHIFT, 42)               \
    X(SDLK_BACKSLASH, 43)                                                                          \
    X(SDLK_z, 44) X(SDLK_x, 45) X(SDLK_c, 46) X(SDLK_v, 47) X(SDLK_b, 48) X(SDLK_n, 49)            \
    X(SDLK_m, 50)                                                                                  \
    X(SDLK_COMMA, 51) X(SDLK_PERIOD, 52) X(SDLK_SLASH, 53) X(SDLK_RSHIFT, 54) X(SDLK_PRINT, 55)    \
    X(SDLK_LALT, 56) X(SDLK_RALT, 56) X(SDLK_SPACE, 57) X(SDLK_CAPSLOCK, 58)                       \
    X(SDLK_F1, 59) X(SDLK_F2, 60) X(SDLK_F3, 61) X(SDLK_F4, 62) X(SDLK_F5, 63) X(SDLK_F6, 64)      \
    X(SDLK_F7, 65) X(SDLK_F8, 66) X(SDLK_F9, 67) X(SDLK_F10, 68)                                   \
    X(SDLK_NUMLOCK, 69) X(SDLK_SCROLLOCK, 70)                                                      \
    X(SDLK_HOME, 71) X(SDLK_UP, 72) X(SDLK_PAGEUP, 73) X(SDLK_KP_MINUS, 74)                        \
    X(SDLK_LEFT, 75) X(SDLK_RIGHT, 77)                                                             \
    X(SDLK_END, 79) X(SDLK_DOWN, 80) X(SDLK_PAGEDOWN, 81) X(SDLK_INSERT, 82) X(SDLK_DELETE, 83)    \
    X(SDLK_F11, 87) X(SDLK_F12, 88)                                                                \
    X(SDLK_KP_DIVIDE, 53) X(SDLK_KP_MULTIPLY, 55)
// clang-format on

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

static void key_down(const SDL_keysym &k) {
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
    // The release rebuilds the word from SDL's state, which knows no Insert.
    mem[glob::modifier_keys] = modifier_bits(k.mod);
    kbdFLAGS[key_of(k.sym)] = 0;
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
        case SDL_MOUSEMOTION: {
            int x = ev.motion.x, y = ev.motion.y;
            if (mouse_from_window) mouse_from_window(x, y);
            mouse[mouse_word::x] = x;
            mouse[mouse_word::y] = y;
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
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
