// keyboard_test.cpp - key events pushed into SDL's queue, read back through
// kbdFLAGS, the key words of mem and the key built-in.
#include "input/keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "builtin_call.h"

namespace {

using namespace bi_test;

// Pushes made-up key events into SDL's queue, lets tecla() work through them and checks what it
// leaves in kbdFLAGS, the key words of mem and alt_x. The member m brings up mem and SDL video
// before SetUp runs; SetUp then clears the flags and alt_x, which are globals that outlive a test,
// and calls kbdInit. A test queues events with press and release, then calls frame(), which zeroes
// the key words first, or tecla() alone where the words should keep their earlier values.
struct Keyboard : testing::Test {
    BuiltinMem m;
    void SetUp() override {
        memset(kbdFLAGS, 0, sizeof kbdFLAGS);
        alt_x = 0;
        // The capture has to exist before kbdInit runs, and its lines are copied out because it
        // ends with SetUp.
        TraceCapture trace;
        kbdInit();
        init_trace = trace.lines;
    }
    std::vector<std::string> init_trace;

    // The modifier state is whatever the caller passes: pushing a Shift press does not add Shift
    // to later events, so ShiftA hands KMOD_LSHIFT to the A itself.
    static void push_key(Uint8 type, SDLKey sym, int mod = KMOD_NONE, Uint16 unicode = 0,
                         Uint8 scancode = 0) {
        SDL_Event ev{};
        ev.type = type;
        ev.key.type = type;
        ev.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        ev.key.keysym.sym = sym;
        ev.key.keysym.mod = SDLMod(mod);
        ev.key.keysym.unicode = unicode;
        ev.key.keysym.scancode = scancode;
        // A failure here returns from push_key alone; the calling test goes on and is reported as
        // failed.
        ASSERT_EQ(SDL_PushEvent(&ev), 0);
    }
    static void press(SDLKey sym, int mod = KMOD_NONE, Uint16 unicode = 0, Uint8 scancode = 0) {
        push_key(SDL_KEYDOWN, sym, mod, unicode, scancode);
    }
    static void release(SDLKey sym, int mod = KMOD_NONE) { push_key(SDL_KEYUP, sym, mod); }
    // What the scheduler does at the start of a frame.
    static void frame() {
        // tecla() does not clear these two words when no key is pressed, so zeroing them first
        // makes a nonzero value mean a press in this frame. The modifier word is left alone and
        // carries over from frame to frame.
        mem[glob::key_char] = 0;
        mem[glob::key_code] = 0;
        tecla();
    }
    static int32_t code() { return mem[glob::key_code]; }
    static int32_t chr() { return mem[glob::key_char]; }
    static int32_t mods() { return mem[glob::modifier_keys]; }
};

TEST_F(Keyboard, InitPrintsAndSetsRepeatAndTranslation) {
    EXPECT_EQ(init_trace, std::vector<std::string>{"SDL KEY INIT"});
    int delay = 0, interval = 0;
    SDL_GetKeyRepeat(&delay, &interval);
    EXPECT_EQ(delay, 500);
    EXPECT_EQ(interval, 30);
    // An argument of -1 queries the setting without changing it; 1 means SDL fills in the unicode
    // field of key presses.
    EXPECT_EQ(SDL_EnableUNICODE(-1), 1);
}

TEST_F(Keyboard, PressAndReleaseOfA) {
    press(SDLK_a, KMOD_NONE, 'a', 38);
    frame();
    // The same number, 30, is the index into kbdFLAGS, the value of the code word and the argument
    // of the key built-in.
    EXPECT_EQ(kbdFLAGS[30], 1);
    EXPECT_EQ(code(), 30);
    EXPECT_EQ(chr(), 97);
    EXPECT_EQ(call_builtin(bi_key, {30}).result, 1);

    frame(); // held, no new press: the words show nothing
    EXPECT_EQ(kbdFLAGS[30], 1);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(chr(), 0);

    release(SDLK_a);
    frame();
    EXPECT_EQ(kbdFLAGS[30], 0);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(chr(), 0);
    EXPECT_EQ(call_builtin(bi_key, {30}).result, 0);
}

TEST_F(Keyboard, ShiftA) {
    press(SDLK_LSHIFT);
    press(SDLK_a, KMOD_LSHIFT, 'A', 38);
    frame();
    EXPECT_EQ(chr(), 65);
    EXPECT_EQ(code(), 30);
    EXPECT_EQ(mods(), mod_left_shift);
    EXPECT_EQ(kbdFLAGS[42], 1);

    release(SDLK_a, KMOD_LSHIFT); // Shift still held
    frame();
    EXPECT_EQ(mods(), mod_left_shift);
    // Shift's own release carries no modifier, which is what brings the word back to 0; the
    // release of A above still carried KMOD_LSHIFT.
    release(SDLK_LSHIFT);
    frame();
    EXPECT_EQ(mods(), 0);
    EXPECT_EQ(kbdFLAGS[42], 0);
}

TEST_F(Keyboard, KeyCodesOfSymbols) {
    struct Case {
        int sym;
        int code;
    } cases[] = {
        {SDLK_ESCAPE, 1},       {SDLK_0, 11},
        {SDLK_PLUS, 13},        {SDLK_EQUALS, 0},
        {SDLK_SLASH, 53},       {SDLK_KP_DIVIDE, 53},
        {SDLK_KP_MULTIPLY, 55}, {SDLK_PRINT, 55},
        {SDLK_RCTRL, 29},       {SDLK_RALT, 56},
        {SDLK_KP_MINUS, 74},    {SDLK_RIGHT, 77},
        {SDLK_F11, 87},         {SDLK_F12, 88},
        {SDLK_KP_ENTER, 0},     {SDLK_KP5, 0},
        {SDLK_PAUSE, 0},        {SDLK_LSUPER, 0},
        {SDLK_m, 50},           {SDLK_DELETE, 83},
        {SDLK_UNDO, 0},         {400, 0}, // symbols SDL does not name have no code either
    };
    // The -1 proves that a code of 0 was written by tecla() and is not a leftover. Clearing the
    // flags keeps cases with the same code, such as the two slashes on 53, from helping each
    // other.
    for (const Case &c : cases) {
        memset(kbdFLAGS, 0, sizeof kbdFLAGS);
        mem[glob::key_code] = -1;
        press(SDLKey(c.sym));
        tecla();
        EXPECT_EQ(code(), c.code) << "symbol " << c.sym;
        EXPECT_EQ(kbdFLAGS[c.code], 1) << "symbol " << c.sym;
        release(SDLKey(c.sym));
        tecla();
        EXPECT_EQ(kbdFLAGS[c.code], 0) << "symbol " << c.sym;
    }
}

// The symbol is SDLK_z throughout, so the result depends on unicode and scancode alone. Unicode
// 233 with scancode 47 gives 47, but unicode 0 with scancode 111 gives 0, not 111.
TEST_F(Keyboard, KeyCharIsTheCharacterOrTheRawKeyNumber) {
    struct Case {
        Uint16 unicode;
        Uint8 scancode;
        int32_t key_char;
    } cases[] = {
        {'z', 52, 'z'},   // a character of 127 or below
        {127, 119, 127},  // Delete still yields its character
        {0, 111, 0},      // a key without character
        {233, 47, 47},    // a character above 127 keeps the raw key number
        {0x20ac, 26, 26}, // likewise any wide character
    };
    for (const Case &c : cases) {
        press(SDLK_z, KMOD_NONE, c.unicode, c.scancode);
        frame();
        EXPECT_EQ(chr(), c.key_char) << "unicode " << c.unicode;
        release(SDLK_z);
        tecla();
    }
}

TEST_F(Keyboard, KeypadAndMainSlashShareOneFlag) {
    press(SDLK_KP_DIVIDE, KMOD_NONE, '/');
    press(SDLK_SLASH, KMOD_NONE, '/');
    frame();
    EXPECT_EQ(kbdFLAGS[53], 1);
    EXPECT_EQ(chr(), '/');
    release(SDLK_KP_DIVIDE);
    tecla();
    EXPECT_EQ(kbdFLAGS[53], 0); // one flag for both keys
}

// The keypad Enter comes after A and overwrites A's 30 with 0 in the code word, while A's own flag
// stays set.
TEST_F(Keyboard, KeyWithoutCodeSetsFlagZeroOnly) {
    press(SDLK_a);
    press(SDLK_KP_ENTER, KMOD_NONE, '\r');
    frame();
    EXPECT_EQ(kbdFLAGS[0], 1);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(kbdFLAGS[30], 1);
}

TEST_F(Keyboard, KeyBuiltinRange) {
    // Flag 0 is set on purpose: key 0 must be refused although its flag is 1, and the ignored
    // error then returns 0, the argument, not the flag.
    kbdFLAGS[0] = 1;
    kbdFLAGS[127] = 1;
    EXPECT_EQ(call_builtin(bi_key, {127}).result, 1);
    EXPECT_EQ(call_builtin(bi_key, {1}).result, 0);
    for (int32_t bad : {0, 128, -1, int32_t(0x80000000)}) {
        Call c = call_builtin(bi_key, {bad});
        EXPECT_EQ(c.error, 101) << bad;
        EXPECT_EQ(call_builtin(bi_key, {bad}, 101).result, bad) << "fallback is the argument";
    }
}

// The words follow press events, not changes of the flag: flag 32 is already 1 when the second
// press arrives, and the words are written all the same.
TEST_F(Keyboard, RepeatedPressesSetTheWordsAgain) {
    press(SDLK_d, KMOD_NONE, 'd');
    frame();
    EXPECT_EQ(code(), 32);
    frame();
    EXPECT_EQ(code(), 0);
    press(SDLK_d, KMOD_NONE, 'd'); // the platform's repeat of a held key
    frame();
    EXPECT_EQ(code(), 32);
    EXPECT_EQ(chr(), 'd');
    EXPECT_EQ(kbdFLAGS[32], 1);
}

// W is pressed and released within one frame, so its flag 17 is already 0 when the program looks,
// and the words are the one trace of the tap.
TEST_F(Keyboard, LastKeyOfTheFrameWins) {
    press(SDLK_q, KMOD_NONE, 'q');
    press(SDLK_w, KMOD_NONE, 'w');
    release(SDLK_w);
    frame();
    EXPECT_EQ(code(), 17); // a release does not touch the words
    EXPECT_EQ(chr(), 'w');
    EXPECT_EQ(kbdFLAGS[16], 1);
    EXPECT_EQ(kbdFLAGS[17], 0);
}

// A press of another key leaves the Insert bit alone, but a release rewrites the word from the
// event's modifier state. The bit is therefore gone while flag 82 still says that Insert is down.
TEST_F(Keyboard, InsertBitLastsUntilTheNextRelease) {
    press(SDLK_INSERT);
    frame();
    EXPECT_EQ(mods(), mod_insert);
    press(SDLK_b, KMOD_NONE, 'b');
    frame();
    EXPECT_EQ(mods(), mod_insert);
    release(SDLK_b); // SDL's modifier state has no Insert
    frame();
    EXPECT_EQ(mods(), 0);
    EXPECT_EQ(kbdFLAGS[82], 1);
}

TEST_F(Keyboard, ModifierStateMapping) {
    struct Case {
        int mod;
        int32_t bits;
    } cases[] = {
        {KMOD_LCTRL, mod_ctrl},
        {KMOD_RCTRL, mod_ctrl},
        {KMOD_RSHIFT, mod_right_shift},
        {KMOD_LSHIFT | KMOD_RALT, mod_left_shift | mod_alt},
        {KMOD_CAPS | KMOD_NUM, mod_caps_lock | mod_num_lock},
        {KMOD_LMETA | KMOD_RMETA | KMOD_MODE, 0},
    };
    // A release is used because it replaces the whole word. Nothing is cleared between cases, so
    // the last one, expecting 0 after the two lock bits, also shows that old bits go away.
    for (const Case &c : cases) {
        release(SDLK_b, c.mod);
        tecla();
        EXPECT_EQ(mods(), c.bits) << "mod " << c.mod;
    }
}

// Flag and modifier word may disagree: the release of either Ctrl clears flag 29, while the word
// follows the event, which still reports left Ctrl.
TEST_F(Keyboard, CtrlKeysShareOneFlag) {
    press(SDLK_LCTRL);
    press(SDLK_RCTRL, KMOD_LCTRL);
    tecla();
    EXPECT_EQ(kbdFLAGS[29], 1);
    release(SDLK_RCTRL, KMOD_LCTRL); // left Ctrl still held
    tecla();
    EXPECT_EQ(kbdFLAGS[29], 0);
    EXPECT_EQ(mods(), mod_ctrl);
}

TEST_F(Keyboard, QuitRequests) {
    press(SDLK_x, KMOD_NONE, 'x');
    tecla();
    EXPECT_EQ(alt_x, 0);
    press(SDLK_LALT);
    tecla();
    EXPECT_EQ(alt_x, 0); // Alt after X: the last key is Alt
    // The first X was not released, so its flag is still set here; it takes a new press of X with
    // Alt held to request the end.
    press(SDLK_x, KMOD_LALT, 'x');
    tecla();
    EXPECT_EQ(alt_x, 1);

    // Reset by hand so that the quit event is what sets it again.
    alt_x = 0;
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    tecla();
    EXPECT_EQ(alt_x, 1);
}

TEST_F(Keyboard, OtherEventsAreIgnored) {
    SDL_Event ev{};
    ev.type = SDL_ACTIVEEVENT;
    SDL_PushEvent(&ev);
    ev.type = SDL_VIDEOEXPOSE;
    SDL_PushEvent(&ev);
    // A marker value: a key release would replace it with the modifier state, so its survival
    // shows that neither event was taken for a key.
    mem[glob::modifier_keys] = 0x55;
    tecla();
    EXPECT_EQ(mods(), 0x55);
    EXPECT_EQ(alt_x, 0);
}

} // namespace
