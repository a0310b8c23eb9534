// text.h - on-screen texts: the text slots, their painter and text into maps.
//
// A text is live: it names a string (write) or an integer variable (write_int)
// in mem, and every frame shows its current value.  Slots 1..255 hold the
// program's texts, whose identifiers are the slot numbers; slot 0 is never
// used.  A text keeps the number of its font, so a text whose font is unloaded
// is not drawn until a font is loaded into that slot again.
//
// The frame composition paints the text layer at depth text_depth:
//
//     if (any_text()) { empty the scratch strings; pinta_textos(); }
//     ... after the frame is shown, for every slot with box_width != 0:
//     volcado_parcial(t.box_x, t.box_y, t.box_width, t.box_height);
//
// pinta_textos draws into copia (vga_an x vga_al), clipped to the whole
// screen, never to a region, and leaves in each slot the box it covered
// (box_width 0 when the text was not drawn).
#pragma once

#include <array>
#include <cstdint>

constexpr int max_texts = 256;

struct Texto {
    int32_t kind;  // 0: a string, 1: an integer variable
    int32_t font;  // font number 0..31; -1: the slot is free
    int32_t x, y;  // anchor point
    int32_t value; // word index of the string or of the variable
    int32_t align; // alignment code 0..8 (which point of the box is at x, y)
    int32_t box_x, box_y, box_width, box_height; // box of the last drawing
};

extern std::array<Texto, max_texts> texto; // every slot free at start

// Start-up: every slot free.
void init_texts();
// True when some slot holds a text.
bool any_text();
// Draws every text into copia and records its box.
void pinta_textos();
