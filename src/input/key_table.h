// key_table.h - the key codes, written once.
//
// RYX_KEYS(X) expands X(SDL key symbol, key code) for every key that has a
// code (PC keyboard scan-code set 1).  sdlkeyinit() fills sdl2key from it;
// refgen writes the key-code reference page from it.
#pragma once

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
