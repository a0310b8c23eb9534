// sprite.h - drawing maps: process sprites and graphics with explicit parameters.
//
// A map is drawn with its anchor (control point 0, or the centre when that is
// unset) at a position, optionally mirrored (flags 1 and 2), scaled (size in
// percent), rotated (angle in thousandths of a degree) and translucent (flag 4:
// every pixel becomes ghost[sprite colour * 256 + screen colour]).  Without
// flag 4 colour 0 is transparent.
//
// Every blitter writes into the current target (`target_buf`, `target_an` wide
// and `target_al` high, normally the frame buffer) inside the clip rectangle
// clipx0..clipx1, clipy0..clipy1 (right and bottom ends exclusive), and never
// outside the target, whatever the clip rectangle says.  Each drawing leaves
// the box it covers, before clipping, in x0s..y1s (inclusive).
//
//     ide = process;  pinta_sprite();            // a process, from its locals
//     put_sprite(file, graph, x, y, angle, size, flags, region, copia2, vga_an, vga_al);
//
// pinta_sprite never reports errors; put_sprite reports 109, 110, 111 and 121.
//
// The same blitters also test instead of writing (collision): with
// `blit_test` set they leave the target alone and set `blit_hit` as soon as a
// non-zero map pixel falls on a non-zero target pixel, through the very pixel
// mapping they draw with (translucency plays no part):
//
//     bool touches = map_touches(map, x, y, angle, size, flags);
#pragma once

#include <cstdint>

// A clipping rectangle: x1 and y1 one past the last column and line.
struct Region {
    int32_t x0, x1, y0, y1;
};
extern Region region[32]; // the program's clipping regions; 0 is the whole screen

extern uint8_t *target_buf;                // buffer the blitters write into
extern int target_an, target_al;           // its width (also the row stride) and height
extern int clipx0, clipy0, clipx1, clipy1; // clip rectangle of the drawing under way
extern int x0s, y0s, x1s, y1s;             // box of the last drawing, before clipping
extern int max_grf;                        // graphic-code limit of the last file checked
extern bool blit_test;                     // the blitters test instead of writing
extern bool blit_hit;                      // a test found an opaque pixel on an opaque one

// Processes in scroll coordinates (coord_type 1) are drawn through the scroll
// plane being painted.  The scroll module sets this hook: it gives that plane's
// screen rectangle and the map position shown at its top-left corner, or
// false when no plane is being painted (the process then clips to its region).
extern bool (*scroll_view)(Region *window, int *pos_x, int *pos_y);

// The drawing flags of a blit.
constexpr int blit_mirror_x = 1; // columns right to left
constexpr int blit_mirror_y = 2; // lines bottom to top
constexpr int blit_ghost = 4;    // translucent through the blend table
constexpr int blit_mirrors = blit_mirror_x | blit_mirror_y;

// Makes buf (w x h) the blitters' target with nothing clipped, and puts the
// previous target and clip rectangle back when it goes out of scope:
//
//     {
//         BufferTarget into(map_pixels(m), map_width(m), map_height(m));
//         draw_map(src, x, y, angle, size, flags);   // clipped to the map
//     }                                              // the screen again
struct BufferTarget {
    uint8_t *buf;
    int an, al, cx0, cy0, cx1, cy1;
    BufferTarget(uint8_t *b, int w, int h)
        : buf(target_buf), an(target_an), al(target_al), cx0(clipx0), cy0(clipy0), cx1(clipx1),
          cy1(clipy1) {
        target_buf = b, target_an = w, target_al = h;
        clipx0 = clipy0 = 0, clipx1 = w, clipy1 = h;
    }
    ~BufferTarget() {
        target_buf = buf, target_an = an, target_al = al;
        clipx0 = cx0, clipy0 = cy0, clipx1 = cx1, clipy1 = cy1;
    }
    BufferTarget(const BufferTarget &) = delete;
    BufferTarget &operator=(const BufferTarget &) = delete;
};

// The frame buffer becomes the target (copia, vga_an x vga_al).
void screen_target();
// Every region becomes the whole screen (start-up).
void init_regions();

// Draws graph of file at (x, y) into buf (an x al) clipped to region reg (any
// number outside 0..31 clips to the whole buffer).  The previous target and
// clip rectangle are restored before it returns.
void put_sprite(int file, int graph, int x, int y, int angle, int size, int flags, int reg,
                uint8_t *buf, int an, int al);
// Draws the process whose block is `ide` from its locals into the frame buffer
// and stores its clipped box (save_region).
void pinta_sprite();
// Stores the drawn box, cut to the clip rectangle, in the locals dirty_x0 ..
// dirty_y1 of process `ide` (screen processes only; nothing when it is empty).
void save_region();

// Draws the map with its anchor at (x, y) into the current target within the
// current clip rectangle: rotated when angle is not 0, else scaled when size is
// not 100, else unscaled.  Sets the drawn box.
void draw_map(const uint8_t *map, int x, int y, int angle, int size, int flags);

// Testing form of draw_map: true when a non-zero pixel of the map, placed as
// draw_map would draw it (mirror flags 1 and 2 only), falls on a non-zero
// pixel of the current target inside the clip rectangle.  Stops at the first.
bool map_touches(const uint8_t *map, int x, int y, int angle, int size, int flags);

// Screen positions of the four corners of a map rotated about its anchor
// (cx, cy) at (x, y), as sp_rotado places them: top-left, top-right,
// bottom-right, bottom-left of the map.
void rotated_corners(int x, int y, int w, int h, int cx, int cy, int angle, int size, int flags,
                     int64_t *xs, int64_t *ys);

// The blitters.  `pix` are the w x h pixels of a map; (x, y) is where its
// top-left corner goes (sp_normal, sp_cortado) or where its anchor (cx, cy)
// goes (sp_escalado, sp_rotado).
void sp_normal(const uint8_t *pix, int x, int y, int w, int h, int flags);
void sp_cortado(const uint8_t *pix, int x, int y, int w, int h, int flags);
void sp_escalado(const uint8_t *pix, int x, int y, int w, int h, int cx, int cy, int size,
                 int flags);
void sp_rotado(const uint8_t *pix, int x, int y, int w, int h, int cx, int cy, int angle, int size,
               int flags);
// Textured span: writes len + 1 pixels from dst, reading the map (an pixels
// wide) at 16.16 positions stepping from (ua, va) to (ub, vb); colour 0 is not
// written.  The caller keeps the span and the positions inside their buffers.
void sp_scan(uint8_t *dst, int len, const uint8_t *pix, int an, int ua, int va, int ub, int vb);
