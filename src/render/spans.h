// spans.h - the span table: which parts of each screen line to erase next frame.
//
// After a frame is shown, the frame composition registers every rectangle it
// drew (sprites, planes, texts, the pointer) with volcado_parcial().  Each
// screen line keeps at most two disjoint spans; a new rectangle is merged into
// them, so a line never lists more than two runs to copy.  At the start of the
// next frame restore(copia, copia2) copies exactly those runs from the
// background back into the frame buffer.  Showing a frame (volcado) and
// init_volcado() empty the table.
//
//     volcado_parcial(x, y, w, h);   // clipped to the screen; whole screen: ignored
//     restore(copia, copia2);        // erase what the last frame drew
#pragma once

#include <cstdint>

constexpr int scan_lines = 2048;      // the tallest screen the table can describe
constexpr int scan_max_width = 32767; // spans hold 16-bit starts and lengths

// Per line: span 0 start, span 0 length, span 1 start, span 1 length (pixels).
// A length of 0 means the span is empty; span 0 always lies left of span 1.
extern int16_t scan[scan_lines][4];

// Registers the rectangle (x, y, w, h), clipped to vga_an x vga_al.
void volcado_parcial(int x, int y, int w, int h);
// Copies every registered span from src to dst (both vga_an x vga_al).
void restore(uint8_t *dst, const uint8_t *src);
// Empties all lines of the table.
void init_volcado();
