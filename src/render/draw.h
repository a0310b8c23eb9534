// draw.h - primitive drawings: lines, boxes and ellipses with sixteen opacities.
//
// A drawing lives in one of 256 slots until it is deleted; the frame
// composition paints every slot in use at depth draw_depth, each frame, into
// the frame buffer, and registers what they covered for the next erase.
// Programs know a drawing by its identifier 2 * slot + 1.
//
//     draw(shape, colour, opacity, region, x0, y0, x1, y1)  -> identifier
//     move_draw(id, colour, opacity, x0, y0, x1, y1); delete_draw(id or -1)
//
// The painters write into the current target (target_buf, see sprite.h)
// inside the clip rectangle cut to the target, with the colour `color` at the
// opacity `line_fx` (0..15, 15 solid; k gives the colour a weight of
// (k + 1) / 16, built from the blend table's even mixes):
//
//     screen_target(); clipx0 = ...; color = 7; line_fx = 15;
//     line(0, 0, 100, 40);                   // Bresenham, both ends included
//     ellipse_filled(10, 10, 60, 30);        // the ellipse inscribed in the box
//
// Clipping is settled before the pixel loops: a line from far outside costs
// only the pixels it shows.  A translucent colour goes through a 256-entry
// table of what it makes of each screen colour, rebuilt when the colour, the
// opacity or the blend table pointer change, and at every pinta_drawings
// (the palette may have rebuilt the blend table in place).
#pragma once

#include <cstdint>

constexpr int max_drawings = 256;

// Shapes of a drawing.
enum : int32_t {
    shape_free = 0,
    shape_line = 1,
    shape_box = 2,        // rectangle outline
    shape_filled_box = 3, // filled rectangle
    shape_ellipse = 4,    // ellipse outline
    shape_filled_ellipse = 5,
};

struct Drawing {
    int32_t shape;   // shape_free .. shape_filled_ellipse
    int32_t colour;  // 0..255
    int32_t opacity; // 0..15
    int32_t region;  // clipping region 0..31
    int32_t x0, y0, x1, y1;
};
extern Drawing drawing[max_drawings];

extern int color;   // colour of the primitive being drawn
extern int line_fx; // its opacity, 0..15

// Start-up: every slot free; the frame composition's drawing hooks set.
void init_drawings();
// True when some slot holds a drawing.
bool any_drawing();
// Paints every drawing, in slot order, into the frame buffer.
void pinta_drawings();
// Registers the boxes the last pinta_drawings covered with the span table, so
// that the next partial erase removes a drawing that moved or was deleted.
void register_drawn_areas();

// The primitives, into the current target within the clip rectangle.
void line(int x0, int y0, int x1, int y1);
void line_pixel(int x, int y); // one blended pixel, clip-tested
// The ellipse inscribed in (x0, y0)-(x1, y1), x0 <= x1, y0 <= y1; boxes more
// than 1024 lines high draw nothing.
void ellipse_outline(int x0, int y0, int x1, int y1);
void ellipse_filled(int x0, int y0, int x1, int y1);

// The colour opacity k (0..15) gives colour t over colour s, from the blend
// table (t itself when there is none).
uint8_t blend_over(uint8_t s, uint8_t t, int k);
