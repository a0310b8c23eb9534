// video.h - the SDL window, the palette hand-over and screen output.
//
// Frames are composed in `copia`, an 8-bit buffer of vga_an x vga_al palette
// indices (rows of vga_an bytes), over the background `copia2`.  svmode()
// opens the window surface `vga` at 8 bits per pixel for that size (the first
// time it also shows the start-up picture for `splashtime` ms); set_dac()
// hands the shown palette `dac` to it; volcado(copia) shows a composed frame
// and serves the key chords:
//
//     Alt+Enter        window <-> full screen (`fsmode`)
//     Ctrl+Alt+P       snapshot SNAPnnnn.PCX of the frame
//     Ctrl+Alt+0 / 9   start / stop recording outnnnnn.bmp files
//     Ctrl+Alt+PageUp / PageDown   window scale one step up / down
//
// Scaled output: with output_scale other than 1, output_aspect or
// output_fullscreen (the command line's settings), or once the scale chord is
// used, the window is larger than the screen and volcado draws each frame
// into it nearest-neighbour, only the rows and spans that changed since the
// frame before.  On a 32-bit display every window of the run has the
// display's depth and is drawn that way, also at scale 1: each palette index
// becomes its window pixel as it is scaled, through a table rebuilt when the
// palette changes (which draws the window again, as an 8-bit window's colours
// would change at once).  With output_aspect a 200-line screen is shown
// 240 lines high (every fifth line twice); full screen takes the desktop's size, with the picture
// centred and the rest in the palette's darkest colour.  Mouse motion is mapped back to screen
// pixels (mouse_from_window); snapshots and recorded frames keep the screen's own size.  With the
// settings at their defaults the window has the screen's size and every frame is copied whole, as
// always.
//
// The set_mode built-in changes the resolution; detectar_vesa() fills the
// program's list of video modes.  The span table is in spans.h, the writers
// and captures in capture.h.
#pragma once

#include <cstddef>
#include <cstdint>

struct SDL_Surface;

extern int vga_an, vga_al; // screen width and height in pixels
extern uint8_t *copia;     // frame buffer: vga_an x vga_al palette indices
extern uint8_t *copia2;    // background buffer, same size
extern SDL_Surface *vga;   // the window surface; none before the first svmode
extern int fsmode;         // 1 while the window is full screen
extern bool video_opened;  // set by the first svmode, which shows the start-up picture
extern int splashtime;     // milliseconds the start-up picture stays (0: none)
extern uint32_t oldticks;  // SDL tick count when it appeared

extern int output_scale;        // window scale: 1 (the screen's size), 2..8, 0: fit the desktop
extern bool output_scale_given; // --scale N given: full screen keeps it, else it fits the desktop
extern bool output_aspect;      // 200-line screens shown 240 lines high
extern bool output_fullscreen;  // the first window opens full screen, scaled output
extern bool splash_enabled;     // false: no start-up picture
// Bits per pixel of the run's windows: 0 the display's when that is 32, else
// 8 (the default); 8 or 32 that depth whatever the display (for the tests)
extern int window_depth;
constexpr int output_scale_limit = 8;

// The start-up picture, drawn at build time by splashgen in the form the
// 8-bit screen shows it: 320 x 200 palette indices, rows top first, and the
// 256 colours (red, green, blue, 0..255) they index, which are SDL's default
// 8-bit palette.
constexpr int splash_width = 320, splash_height = 200;
constexpr size_t splash_bytes = size_t(splash_width) * splash_height;
extern const uint8_t madewithsplash[splash_bytes];
extern const uint8_t splash_palette[256][3];
// Copies the start-up picture to the top-left corner of an 8-bit picture of
// w x h pixels whose rows are pitch bytes apart, clipped to it.
void copy_splash(uint8_t *pixels, int pitch, int w, int h);

// Largest screen set_mode accepts (the span table's limits).
constexpr int max_screen_width = 32767;
constexpr int max_screen_height = 2048;

// (Re)allocates copia and copia2 for vga_an x vga_al, zeroed; exer(err_out_of_memory) when
// memory is short.
void alloc_screens();
// Opens (or changes) the window surface for vga_an x vga_al; installs set_dac
// as the palette's hand-over and rvmode as a restore step of every exit.
void svmode();
void rvmode();  // leaves full screen, at every way out of the run
void set_dac(); // hands the shown palette `dac` to the screen
// Switches between window and full screen: 1 when it switched, 0 when not.
int SDL_ToggleFS(SDL_Surface *surface);
// Shows a composed frame, serving the capture and full-screen chords, and
// empties the span table.
void volcado(const uint8_t *buffer);
// Copies vga_an x vga_al bytes of buffer to the surface and presents it
// (scaled when the output is scaled).
void volcadosdl(const uint8_t *buffer);
// The frame volcado showed last (null before the first).
const uint8_t *last_shown_frame();
// Scale the window shows the screen at now (1 when the output is not scaled).
int shown_scale();
// The last shown frame at the screen's own size: the window surface when the
// output is not scaled, else a surface over a copy of that frame with the
// window's colours (owned by this module; valid until the next frame).
SDL_Surface *shown_frame_surface();
// Output step of a scaled window: draws the rows and spans of buffer that
// differ from the last shown frame (all of them after a change of mode or
// colours) and presents them.  Exposed for the benchmark.
void scaled_output(const uint8_t *buffer);

// Fills the program's video mode list (video_modes, video_mode_count).
void detectar_vesa();
