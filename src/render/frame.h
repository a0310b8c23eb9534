// frame.h - composing and showing each frame.
//
// frame_end() runs once per frame after every process has had its turn: it
// erases what the previous frame drew (restore_kind 0: the recorded areas, 1:
// the whole background, other: nothing), paints every visible object from the
// deepest (greatest z) to the nearest, advances the palette fade, shows the
// frame and records the areas the next frame must erase.
//
// The objects are the screen processes (coord_type 0, drawn by pinta_sprite),
// the scroll and mode-7 planes, the text layer, the mouse pointer and the
// layer of primitive drawings.  At equal z the order is: drawings, pointer,
// texts, scroll planes 9..0, mode-7 planes 9..0, then processes in block order.
//
// Planes and drawings are painted by the modules that own them, through the
// hooks below, which each module fills when it initialises; a layer whose
// hooks are null is absent:
//
//     scroll_layer = {hook_active, hook_paint, scroll_window};     // init_scroll
//     run_processes();                                              // the turns
//     frame_end();                                                  // erase, paint, show
#pragma once

#include <vector>

#include "render/sprite.h"

// One kind of plane (scroll or mode 7), planes 0..9.
struct PlaneLayer {
    bool (*active)(int n);   // plane n is shown
    void (*paint)(int n);    // paints plane n and the processes inside it
    Region (*window)(int n); // its screen rectangle
};
extern PlaneLayer scroll_layer; // depth: word 0 of scroll record n
extern PlaneLayer m7_layer;     // depth: word 0 of m7 record n

extern bool (*drawings_in_use)();   // any drawing slot in use
extern void (*paint_drawings)();    // paints the primitive drawings
extern void (*register_drawings)(); // registers what they covered for the next erase

// dump_kind and restore_kind as they were when the frame started (set by the
// frame loop before the processes run).
extern int32_t old_dump_type, old_restore_type;

// The pointer's box from its last drawing; x1 is -1 when it was not drawn.
extern int pointer_x0, pointer_y0, pointer_x1, pointer_y1;

// Erases the previous frame, paints every visible object in depth order,
// advances the fade and shows the frame.
void frame_end();

// One object of the painting order: a process block, a plane number, or one
// of the single layers (which is 0).
enum class Pick { process, m7_plane, scroll_plane, texts, pointer, drawings };
struct PaintEntry {
    Pick pick;
    int32_t which;
};

// This frame's painting order, deepest first, with the ties above; frame_end
// paints in this order.
void paint_order(std::vector<PaintEntry> &out);
