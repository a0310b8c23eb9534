// scroll.h - scroll planes: up to ten windows of the screen through which one
// or two large maps are seen, with processes placed in the maps' space.
//
// The program sees ten records of ten words at `scroll` (z, follow,
// back_ratio, max_step, keep_region, limit_region, front x, y, back x, y);
// the run-time keeps `iscroll`.  A one-layer scroll shows its front map
// opaque; a two-layer scroll shows the front map over the back map, the front
// map's colour 0 transparent.  Each layer keeps what the window shows in a
// buffer used as a torus (the window's rows, and its columns plus a margin on
// either side): a move of a few pixels copies only the rows and columns that
// come into view, a move of more than half the window copies it afresh.
//
//     init_scroll();                     // start-up: records' defaults, frame hooks
//     frame_end() -> scroll_layer.paint(n) -> scroll_simple() / scroll_parallax()
//
// Collision and region tests place a process of a scroll on the screen with
// scroll_admits(), scroll_first_for() and scroll_offset().
//
// A map that is unloaded (or replaced by one of another size) while a scroll
// shows it is never read again: the scroll goes blank (its window is painted
// in colour 0) until it is started again; its processes are still drawn.
#pragma once

#include <cstdint>

#include "render/sprite.h"

// Words of a program's scroll record.
namespace scroll_word {
constexpr int z = 0, follow = 1, back_ratio = 2, max_step = 3, keep_region = 4, limit_region = 5,
              front_x = 6, front_y = 7, back_x = 8, back_y = 9;
constexpr int size = 10;
} // namespace scroll_word

// Columns a layer's torus holds beyond the window on either side, so that
// slow horizontal moves fetch a strip every few frames instead of a column
// every frame.
constexpr int scroll_pad = 32;

// One layer: its map (by code, so an unload is noticed) and its torus.
struct ScrollLayer {
    uint8_t *buf;        // tw x al bytes: the window's rows, map columns lo .. hi - 1
    int tw;              // torus width: window width + 2 * scroll_pad
    int64_t lo, hi;      // map columns held (map column m is at torus column m mod tw)
    int ox, oy;          // torus column and row of the window's top-left pixel
    int32_t file, graph; // the map shown
    int32_t mw, mh;      // its size when the scroll started
    int32_t x, y;        // map position of the window's top-left pixel
    bool wrap_x, wrap_y; // the map repeats across / down
};

struct IScroll {
    int mode;         // 0 inactive, 1 one layer, 2 front and back
    bool blank;       // a map went away: nothing is shown
    int x, y, an, al; // the window on the screen
    ScrollLayer front, back;
};
extern IScroll iscroll[10];
extern int snum; // the scroll being painted (sprite placement of its processes)

// Start-up: records' defaults, every scroll inactive, the frame hooks set.
void init_scroll();

// The painters frame composition calls for scroll snum: the view update, the
// layer(s), then the scroll's processes.
void scroll_simple();
void scroll_parallax();

// The per-frame view update of scroll n (following, keep and limit regions,
// max_step, back ratio; or the positions the program wrote).
void scroll_view_update(int n);
// Moves layer `l` of scroll n by (dx, dy), clamped where the map does not
// repeat; a copy of the whole window when the move exceeds half of it.
void scroll_move_layer(int n, ScrollLayer &l, int64_t dx, int64_t dy);
// Places layer `l` of scroll n at (x, y): a copy of the whole window.
void scroll_place_layer(int n, ScrollLayer &l, int64_t x, int64_t y);

// Stops scroll n (buffers released, words 6..9 zeroed); no purge.
void scroll_release(int n);

// Placement of processes of scrolls, for collision and region tests.
bool scroll_active(int n);
// Scroll n is active and shows processes with this plane_mask (0: every scroll).
bool scroll_admits(int n, int32_t plane_mask);
// The first active scroll that shows processes with this mask, or -1.
int scroll_first_for(int32_t plane_mask);
// Screen offset of scroll n's map space: window x - front x, window y - front y.
void scroll_offset(int n, int64_t *dx, int64_t *dy);
// Scroll n's window on the screen.
Region scroll_window(int n);

// The scroll planes and their windows' pixels in a save state
// (vm/state_stream.h); the screen's size is the one restored.
struct StateOut;
struct StateIn;
void scroll_state_out(StateOut &out);
void scroll_state_in(StateIn &in, int screen_width, int screen_height);
