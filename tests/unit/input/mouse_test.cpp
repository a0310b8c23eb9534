// mouse_test.cpp - the mouse structure fed by pushed events, clamping, and the
// joystick built-ins without a joystick.
#include "input/mouse.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "builtin_call.h"
#include "input/keyboard.h"

namespace {

using namespace bi_test;

// Feeds mouse events through SDL's queue, or positions straight into the mouse structure, and
// checks what readmouse leaves there after clamping to width and height. BuiltinMem points mouse
// at its words in mem and provides the queue. A test queues events or writes the words, calls
// read(), and then compares the words, in some tests also input::_mouse_x and _mouse_y. The last
// test turns to the joystick built-ins with no joystick open.
struct Mouse : testing::Test {
    BuiltinMem m;
    int width = 320, height = 200; // the screen the pointer is clamped to
    void read() { readmouse(width, height); }
    static void motion(int x, int y) {
        SDL_Event ev{};
        ev.type = SDL_MOUSEMOTION;
        // SDL's motion event holds unsigned 16-bit coordinates, so negative positions cannot be
        // sent this way; the clamping test writes them into the structure.
        ev.motion.x = Uint16(x);
        ev.motion.y = Uint16(y);
        SDL_PushEvent(&ev);
    }
    static void button(Uint8 b, bool down) {
        SDL_Event ev{};
        ev.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        ev.button.button = b;
        ev.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&ev);
    }
    static int32_t word(int w) { return mouse[w]; }
};

TEST_F(Mouse, MotionReachesTheStructure) {
    motion(17, 123);
    // Both motions wait in the queue for a single read, and the later one counts.
    motion(18, 124);
    read();
    EXPECT_EQ(word(mouse_word::x), 18);
    EXPECT_EQ(word(mouse_word::y), 124);
    EXPECT_EQ(input::_mouse_x, 18);
    EXPECT_EQ(input::_mouse_y, 124);
}

TEST_F(Mouse, ButtonsAndWheel) {
    button(SDL_BUTTON_RIGHT, true);
    read();
    EXPECT_EQ(word(mouse_word::right), 1);
    // Wheel steps arrive as button events too; they must not show up in the words of the three
    // real buttons.
    button(SDL_BUTTON_WHEELUP, true);
    button(SDL_BUTTON_WHEELDOWN, false);
    read();
    EXPECT_EQ(word(mouse_word::left), 0);
    EXPECT_EQ(word(mouse_word::middle), 0);
    EXPECT_EQ(word(mouse_word::right), 1); // held until released
    button(SDL_BUTTON_LEFT, true);
    button(SDL_BUTTON_MIDDLE, true);
    button(SDL_BUTTON_RIGHT, false);
    read();
    EXPECT_EQ(word(mouse_word::left), 1);
    EXPECT_EQ(word(mouse_word::middle), 1);
    EXPECT_EQ(word(mouse_word::right), 0);
    button(SDL_BUTTON_LEFT, false);
    read();
    EXPECT_EQ(word(mouse_word::left), 0);
    EXPECT_EQ(word(mouse_word::middle), 1);
}

TEST_F(Mouse, ClampingToTheScreen) {
    struct Case {
        int32_t x, y, cx, cy;
    } cases[] = {
        {-1, -50, 0, 0},      {0, 0, 0, 0},        {319, 199, 319, 199},
        {320, 200, 319, 199}, {100000, 5, 319, 5}, {int32_t(0x80000000), 250, 0, 199},
    };
    // No event is queued, so read() clamps the words as the program left them. The largest x is
    // width - 1: 320 becomes 319, and the most negative value becomes 0.
    for (const Case &c : cases) {
        mouse[mouse_word::x] = c.x;
        mouse[mouse_word::y] = c.y;
        read();
        EXPECT_EQ(word(mouse_word::x), c.cx) << c.x;
        EXPECT_EQ(word(mouse_word::y), c.cy) << c.y;
        EXPECT_EQ(input::_mouse_x, c.cx);
        EXPECT_EQ(input::_mouse_y, c.cy);
    }
    width = 640; // the limits follow the screen size
    height = 480;
    mouse[mouse_word::x] = 700;
    mouse[mouse_word::y] = 400;
    read();
    EXPECT_EQ(word(mouse_word::x), 639);
    EXPECT_EQ(word(mouse_word::y), 400);
}

TEST_F(Mouse, ProgramPositionHoldsUntilTheNextMotion) {
    motion(5, 6);
    read();
    mouse[mouse_word::x] = 100;
    mouse[mouse_word::y] = 50;
    set_mouse(100, 50);
    // Two reads without a motion must both keep 100,50 and not fall back to the 5,6 of the earlier
    // event.
    read();
    read();
    EXPECT_EQ(word(mouse_word::x), 100);
    EXPECT_EQ(word(mouse_word::y), 50);
    motion(7, 8);
    read();
    EXPECT_EQ(word(mouse_word::x), 7);
    EXPECT_EQ(word(mouse_word::y), 8);
}

TEST_F(Mouse, JoystickBuiltinsWithoutAJoystick) {
    // The zeros expected below hold only while no joystick is open.
    ASSERT_EQ(ryxjoy, nullptr);
    EXPECT_EQ(call_builtin(bi_get_joy_button, {0}).result, 0);
    EXPECT_EQ(call_builtin(bi_get_joy_button, {-1}).result, 0);
    mem[glob::joystick_present] = 1; // a device without a hat: read as zeros
    EXPECT_EQ(call_builtin(bi_get_joy_button, {3}).result, 0);
    for (int32_t axis : {0, 3}) EXPECT_EQ(call_builtin(bi_get_joy_position, {axis}).result, 0);
    // Axes 0 and 3 are accepted above; 4 and -1 lie just outside and report 134, with 0 as the
    // fallback.
    for (int32_t axis : {4, -1, 1000}) {
        EXPECT_EQ(call_builtin(bi_get_joy_position, {axis}).error, 134) << axis;
        EXPECT_EQ(call_builtin(bi_get_joy_position, {axis}, 134).result, 0) << axis;
    }
}

} // namespace
