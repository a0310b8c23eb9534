// palette.h - the program's palette, the shown palette, fades and colour adaptation.
//
// `paleta` is the palette the program draws with, `dac` what the screen shows:
// `paleta` with the three fade levels subtracted (level 0 shows `paleta`, 64
// black, -64 white).  A fade sets targets and a speed; every call of
// set_paleta() moves the levels one step towards the targets and rewrites
// `dac`, which the video module then hands to the screen (set_dac, reached
// from here through the show_palette hook).
//
// The first graphic file loaded offers its palette to adopt_palette(), which
// installs it with nueva_paleta() (checksum, blend table, system-font colours).
// In forced-palette mode (`adaptar_paleta`, the force_pal built-in) later files
// keep the palette and their pixels are remapped with adaptar().
//
//     adopt_palette(file + 8);          // a file's 768-byte palette
//     adaptar(pixels, n, file + 8, nullptr);
//     fade_off();                        // targets 64, speed 8
//     while (running) { set_paleta(); show_palette(); }
//
// All components are 6-bit values (0..63), one per byte, 256 x (r, g, b).
#pragma once

#include <cstddef>
#include <cstdint>

extern uint8_t paleta[768]; // the program's palette
extern uint8_t dac[768];    // the palette as shown, after the fade levels
extern int32_t palcrc;      // checksum of paleta, set by nueva_paleta
extern int paleta_cargada;  // 1 once a file's palette has been offered
extern int adaptar_paleta;  // forced-palette mode: adapt loaded graphics
extern int activar_paleta;  // palette refreshes asked for by set_color/roll_palette
extern int32_t dacout_r, dacout_g, dacout_b;             // fade targets
extern int32_t now_dacout_r, now_dacout_g, now_dacout_b; // current fade levels
extern int32_t dacout_speed; // fade step; |speed| mod 65536 per palette step
extern int last_c1;          // colour the system font is drawn in
extern int find_col;         // result of the last find_color()

// The palette copied into paleta at start-up.
extern const uint8_t default_palette[768];

// Checksum of a 768-byte palette: for each byte, add it and double the sum.
int32_t palette_crc(const uint8_t *pal);

// Nearest colour to (r, g, b) among entries 1..255 except last_c1, lowest
// index on ties; also left in find_col.
int find_color(int red, int green, int blue);

// One palette step: levels move by |dacout_speed| towards their targets and
// dac = paleta minus the levels, clamped to 0..63.
void set_paleta();
// True when the three levels have reached their targets.
bool fade_arrived();
// Repeats set_paleta() and show_palette() until the levels reach their targets
// (the blocking fades at shutdown and around a mode change).  Stops at once
// when the speed cannot move them.
void fade_wait();

// Targets 0 (fade in) or 64 (fade out) at speed 8; `fading` = 1 unless the
// levels are there already.  Unlike the built-ins these leave nothing on the
// VM stack.
void fade_on();
void fade_off();

// Installs the content of paleta: checksum, dac, blend table, system-font
// colours, one palette step.
void nueva_paleta();
// A file offers its palette: when it differs from paleta it is copied in and
// installed, with a one-step dip of the levels while the screen is visible.
void adopt_palette(const uint8_t *pal);

// Remaps count pixels drawn with palette `pal` to paleta, when forced-palette
// mode is on.  With `table` given, every pixel p becomes table[p]; otherwise a
// table is built from pal (nothing is done when pal has paleta's checksum).
// Colour 0 always stays 0.
void adaptar(uint8_t *pixels, size_t count, const uint8_t *pal, const uint8_t *table);
// Fills table[256] with the nearest paleta colour of every colour of pal
// (entry 0 stays 0).
void build_adapt_table(const uint8_t *pal, uint8_t *table);

// Set by the font module: called by nueva_paleta with the old last_c1 and the
// new white and black, to recolour the system font (font 0).
extern void (*system_font_recolour)(int from, int white, int black);
// Set by the video module when it opens the window: hands `dac` to the screen.
// Until then nothing is shown and the palette only changes `dac`.
extern void (*show_palette)();

// Palette inside a PAL, FPG, FNT, MAP or PCX file held in data[0..len), copied
// to out as 0..63 components.  False when the file is none of these or too
// short to hold its palette.
bool palette_from_file(const uint8_t *data, size_t len, uint8_t out[768]);

// Start-up: fade state (targets 0, levels 64, speed 8), cleared palettes,
// shown once.
void init_fade_state();
// Start-up: the default palette installed, forced-palette mode off.
void init_system_palette();

// The palette, its fades and checksum, in a save state (vm/state_stream.h).
struct StateOut;
struct StateIn;
void palette_state_out(StateOut &out);
void palette_state_in(StateIn &in);
