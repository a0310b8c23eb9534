// mode7.h - mode-7 planes: up to ten floors (or ceilings) seen in perspective
// from a camera behind and above a viewer process, with the processes that
// stand on them.
//
// The program sees ten records of seven words at `m7` (z, viewer, eye_height,
// eye_distance, horizon, focus, fill_colour); the run-time keeps `im7`.  Frame
// composition calls pinta_m7(n) at the plane's depth: the camera is placed
// from the viewer, the floor is painted row by row in 16.16 fixed point (one
// quotient and two table products per row, two additions per pixel), then
// the processes of the plane are drawn scaled by their depth, farthest first.
//
//     init_mode7();                       // start-up: records' defaults, frame hooks
//     frame_end() -> m7_layer.paint(n)    // pinta_m7(n)
//
// Outside the floor map the plane shows the external map, repeated (its
// sides are powers of two), or the fill colour.  A map that is unloaded (or
// replaced by one of another size) while a plane shows it is never read
// again: the plane's floor is no longer painted until it is started again;
// its processes are still drawn.
#pragma once

#include <cstdint>

#include "render/sprite.h"

// Words of a program's mode-7 record.
namespace m7_word {
constexpr int z = 0, viewer = 1, eye_height = 2, eye_distance = 3, horizon = 4, focus = 5,
              fill_colour = 6;
constexpr int size = 7;
} // namespace m7_word

struct IMode7 {
    bool active;
    bool blank;                   // a map went away: the floor is not painted
    int x, y, an, al;             // the window on the screen
    int32_t file, floor, outside; // the maps' codes (outside 0: none)
    int32_t fw, fh, ow, oh;       // their sizes when the plane started
};
extern IMode7 im7[10];

// The camera of one painting: 16.16 map position, angle in radians and as a
// step of the sine tables.
struct M7Camera {
    int64_t x, y;
    float theta;
    int step;
};

// Start-up: records' defaults, every plane inactive, the frame hooks set.
void init_mode7();

// Paints plane n: floor, then its processes (nothing without a live viewer).
void pinta_m7(int n);
// The camera from plane n's viewer; normalises the viewer's angle.  False
// when the plane is inactive or has no live viewer.
bool m7_camera(int n, M7Camera *c);
// Paints plane n's floor rows for camera c.
void m7_floor(int n, const M7Camera &c);
// Computes m7_dist and m7_side of the plane's processes and draws them.
void m7_processes(int n, const M7Camera &c);

// Deactivates plane n and forgets its maps; no purge.
void m7_release(int n);
bool m7_active(int n);
// Plane n is active and shows processes with this plane_mask (0: every plane).
bool m7_admits(int n, int32_t plane_mask);
// Plane n's window on the screen.
Region m7_window(int n);
