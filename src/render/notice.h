// notice.h - short texts the run-time shows for itself over the game's
// picture: on the window only, never in the game's frame buffers, its
// snapshots or recordings.
//
//     notice("VOLUME 70", 1500);          // shown over the next frames for 1.5 s
//     volcadosdl(with_notice(copia));      // the frame as the window shows it
//     draw_notice(frame, "PAUSED");        // into a copy of a frame, at once
//     corner_notice("24 FPS 1.2 MS");      // a line kept at the top left ("" ends it)
#pragma once

#include <cstdint>

// Shows text over every frame for the next ms milliseconds.
void notice(const char *text, uint32_t ms);
// Shows text, small, at the top left of every frame until changed.
void corner_notice(const char *text);
// frame itself when no notice is due, else a copy of it with the notices.
const uint8_t *with_notice(const uint8_t *frame);
// Draws text in the system font, twice its size where the screen allows, in
// the palette's lightest colour on a box of its darkest, at the screen's
// centre of frame (vga_an x vga_al).
void draw_notice(uint8_t *frame, const char *text);
