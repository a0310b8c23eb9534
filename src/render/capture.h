// capture.h - screen captures and the MAP and PCX writers.
//
// graba_PCX and graba_MAP write an 8-bit picture (rows of `width` bytes) with
// the program's palette `paleta` into a file opened for writing; the save
// built-ins use them for maps, the snapshot chord for the screen.  The caller
// opens and closes the file.
//
//     FILE *f = fopen(name, "wb");
//     int r = graba_PCX(copia, vga_an, vga_al, f);   // 0 ok, 1 no memory, 2 write failed
//     fclose(f);
//
// take_snapshot() writes the next free SNAPnnnn.PCX of the current directory;
// record_frame() writes outnnnnn.bmp files while a recording runs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Results of the writers.
enum : int { capture_ok = 0, capture_no_memory = 1, capture_write_failed = 2 };

extern int recording;  // 1 while frames are recorded to BMP files
extern int framecount; // frames counted while recording; never reset

// Run-length encodes the pixels as PCX (one plane, 8 bits, palette at the
// end).  Nothing is written when the work buffer cannot be allocated.
int graba_PCX(const uint8_t *pixels, int width, int height, FILE *f);
// Writes a MAP file: header, paleta, the default colour ranges, no control
// points, the pixels.
int graba_MAP(const uint8_t *pixels, int width, int height, FILE *f);

// Encodes one row of PCX run-length data into out (room for 2 * n bytes);
// returns the bytes written.
size_t pcx_encode_row(const uint8_t *row, int n, uint8_t *out);

// Writes pixels (width x height) as an 8-bit indexed PNG with `palette`
// (256 colours, components 0..63 as `paleta` holds them), through libpng;
// capture_ok, capture_no_memory or capture_write_failed.
int write_png(const uint8_t *pixels, int width, int height, const uint8_t *palette, FILE *f);
// Writes the buffer (vga_an x vga_al) as the first SNAP%04d.png that does not
// exist in the game's shots folder ($XDG_DATA_HOME/ryx/GAME/shots, made when
// missing).  Returns the number used, -1 when the file could not be made.
int take_png_shot(const uint8_t *buffer);
// The shots folder of this game (its image's name without extension).
std::string shots_folder();
// Writes the buffer (vga_an x vga_al) to the first SNAP%04d.PCX that does not
// exist in the current directory.  Returns the number used, -1 when the file
// could not be created.
int take_snapshot(const uint8_t *buffer);
// One recorded frame: counts it and, every frames_per_second / 12 frames,
// saves the window surface as out%05d.bmp; ends the run after 30000 frames.
void record_frame();
