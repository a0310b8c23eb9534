// collision.h - pixel-exact collision between processes, and the geometry of a
// process's graphic on the screen.
//
// `collision(type)` draws the running process's graphic, as it is shown, into
// a private buffer the size of its box, then traces each candidate of the
// type over it with the sprite blitters in their testing form (render/sprite.h),
// so that what collides is exactly what is seen.  Box and bounding-circle
// pre-tests reject distant candidates before any pixel work.  Processes in a
// scroll (coord_type 1) are placed on the screen through the scroll that shows
// them (planes/scroll.h).  Repeated calls in one frame return each colliding
// process once, in block order, then 0; the cursor is the scan_next and
// scan_filter locals that the frame instruction resets.
//
// The built-ins (bi_collision, bi_out_region, bi_graphic_info,
// bi_get_real_point) are declared by the built-in table; the functions below
// are what they share and what tests and benchmarks look at.
#pragma once

#include <cstdint>

// An inclusive screen box.
struct ScreenBox {
    int64_t x0, y0, x1, y1;
};

// The graphic a process shows: its map, and the angle and flags it is drawn
// with (an angle table picks the map by direction and draws it unrotated).
struct ShownGraphic {
    const uint8_t *map;
    int32_t angle, size, flags;
};

// Resolves the graphic of the process at block p.  With `report` the map
// lookup errors (109, 110, 111, 121) are reported; otherwise a bad graphic
// just gives false.  A direction table with a bad count gives false without
// error.  Like drawing, a direction table leaves the process's flags changed.
bool shown_graphic(int32_t *p, bool report, ShownGraphic *out);

// Position of the process at block p, taken over its resolution.
void process_position(const int32_t *p, int64_t *x, int64_t *y);

// Box of a graphic at (x, y); a scaled graphic is at least one pixel wide and
// high.
ScreenBox graphic_box(const ShownGraphic &s, int64_t x, int64_t y);

// Pairs rejected by the pre-tests and pairs that reached the pixel test, since
// start-up (benchmarks report their share).
extern uint64_t collision_rejected, collision_traced;
