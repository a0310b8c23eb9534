// capture.cpp - PCX and MAP writers, snapshots and frame recording.
#include "render/capture.h"

#include <SDL.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "graphics/palette.h"
#include "input/keyboard.h"
#include "platform/game_folder.h"
#include "platform/paths.h"
#include "render/video.h"
#include "vm/ceiling.h"
#include "vm/memory.h"
#include "vm/trace.h"

int recording = 0;
// Counts the calls of record_frame, including those that save no picture; the count also numbers
// the files.
int framecount = 0;

static void put16(uint8_t *p, int v) {
    // The low byte goes first, and bits above the sixteenth are dropped.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Run-length codes one row: a count byte of 0xC0 plus the run, then the value. The pixels 5, 5, 5,
// 200 become C3 05 C1 C8. The count has six bits, hence runs of at most 63. As a lone pixel may
// take two bytes, out needs room for 2 * n.
size_t pcx_encode_row(const uint8_t *row, int n, uint8_t *out) {
    uint8_t *o = out;
    for (int i = 0; i < n;) {
        uint8_t v = row[i];
        int run = 1;
        while (run < 63 && i + run < n && row[i + run] == v) run++;
        // A lone value below 64 is written as it is. A bare value of 0xC0 or more would be read
        // back as a count, so high values get a count byte even for a run of one.
        if (run > 1 || v >= 64) *o++ = uint8_t(0xC0 + run);
        *o++ = v;
        i += run;
    }
    return size_t(o - out);
}

int graba_PCX(const uint8_t *pixels, int width, int height, FILE *f) {
    if (width < 0 || height < 0) width = height = 0;
    uint8_t header[128] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    // The header holds the last column and row, counted from zero: a width of 320 is stored as
    // 319.
    put16(header + 8, width - 1);
    put16(header + 10, height - 1);
    put16(header + 12, width);
    put16(header + 14, height);
    header[65] = 1;
    put16(header + 66, width);
    put16(header + 70, width);
    put16(header + 72, height);

    // The buffer below is sized for the worst case of two bytes a pixel; its extra byte keeps the
    // request above zero for an empty picture.
    size_t pixels_count = size_t(width) * size_t(height);
    // The encoded picture, counted against the memory ceiling like the map.
    uint8_t *work = static_cast<uint8_t *>(held_alloc(2 * pixels_count + 1, false));
    if (!work) return capture_no_memory;
    size_t len = 0;
    for (int y = 0; y < height; y++)
        len += pcx_encode_row(pixels + size_t(y) * size_t(width), width, work + len);

    uint8_t palette[769];
    palette[0] = 12;
    // Components of 0 to 63 are spread over the byte's range, so 63 becomes 252. graba_MAP writes
    // the same table unscaled.
    for (int i = 0; i < 768; i++) palette[i + 1] = uint8_t(paleta[i] * 4);

    bool ok = fwrite(header, 1, sizeof header, f) == sizeof header &&
              fwrite(work, 1, len, f) == len &&
              fwrite(palette, 1, sizeof palette, f) == sizeof palette;
    held_free(work);
    return ok ? capture_ok : capture_write_failed;
}

int graba_MAP(const uint8_t *pixels, int width, int height, FILE *f) {
    if (width < 0 || height < 0) width = height = 0;
    uint8_t header[48] = {'m', 'a', 'p', 0x1A, 0x0D, 0x0A, 0, 0};
    put16(header + 8, width);
    put16(header + 10, height);
    header[12] = 1; // graphic code 1, 32-bit; the description stays zero
    uint8_t ranges[16 * 36 + 2];
    // Each of the 16 ranges takes 36 bytes: four of settings, then 32 colour entries that all
    // start at the range's first colour, so range 3 is filled with 48.
    for (int i = 0; i < 16; i++) {
        uint8_t *r = ranges + 36 * i;
        r[0] = 16;
        r[1] = r[2] = r[3] = 0;
        memset(r + 4, 16 * i, 32);
    }
    put16(ranges + 16 * 36, 0); // no control points
    size_t n = size_t(width) * size_t(height);
    bool ok = fwrite(header, 1, sizeof header, f) == sizeof header &&
              fwrite(paleta, 1, 768, f) == 768 &&
              fwrite(ranges, 1, sizeof ranges, f) == sizeof ranges && fwrite(pixels, 1, n, f) == n;
    return ok ? capture_ok : capture_write_failed;
}

int write_png(const uint8_t *pixels, int width, int height, const uint8_t *palette, FILE *f) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // info is null when either creation failed, so this one test covers both.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return capture_no_memory;
    }
    // libpng reports its failures by a long jump back here.
    if (setjmp(png_jmpbuf(png))) {
        // Any libpng call below that fails lands here. png and info are not changed after setjmp,
        // so their values still hold after the jump.
        png_destroy_write_struct(&png, &info);
        return capture_write_failed;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; i++)
        colours[i] = {png_byte(palette[3 * i] * 4), png_byte(palette[3 * i + 1] * 4),
                      png_byte(palette[3 * i + 2] * 4)};
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    for (int y = 0; y < height; y++)
        png_write_row(png, const_cast<png_bytep>(pixels + size_t(y) * size_t(width)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // The flush pushes out buffered bytes, so a full disk shows up in the result here; closing f
    // stays with the caller.
    return fflush(f) == 0 && !ferror(f) ? capture_ok : capture_write_failed;
}

std::string shots_folder() { return game_data_folder("shots"); }

int take_png_shot(const uint8_t *buffer) {
    const std::string folder = shots_folder();
    if (folder.empty() || !make_folders(folder)) return -1;
    for (int n = 0; n < 10000; n++) {
        char name[32];
        snprintf(name, sizeof name, "/SNAP%04d.png", n);
        const std::string path = folder + name;
        // A new file only: an existing shot is never written over.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // A taken number leads on to the next one. Other errors, such as a folder without write
        // permission, would likely meet every number, so they end the search.
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        FILE *f = fdopen(fd, "wb");
        if (!f) {
            // A failed fdopen leaves the descriptor open and ours to close; after a successful
            // one, fclose closes both.
            close(fd);
            return -1;
        }
        const bool ok = write_png(buffer, vga_an, vga_al, paleta, f) == capture_ok;
        // fclose stands first so that it runs even when the picture failed. A partial file is then
        // removed, which also frees its number for the next shot.
        if (fclose(f) != 0 || !ok) {
            unlink(path.c_str());
            return -1;
        }
        trace("shot %s", path.c_str());
        return n;
    }
    return -1;
}

int take_snapshot(const uint8_t *buffer) {
    char name[32];
    int n = 0;
    // Takes the first number whose file does not open, so gaps are filled: with SNAP0000 and
    // SNAP0002 present, the next is SNAP0001.
    for (;; n++) {
        snprintf(name, sizeof name, "SNAP%04d.PCX", n);
        FILE *probe = fopen(name, "rb");
        if (!probe) break;
        fclose(probe);
    }
    FILE *f = fopen(name, "wb");
    if (!f) return -1;
    graba_PCX(buffer, vga_an, vga_al, f);
    fclose(f);
    return n;
}

void record_frame() {
    int n = ++framecount;
    // Keeps about 12 pictures a second: at 60 frames per second k is 5, and frames 10, 15, 20 and
    // so on are saved under those numbers.
    int k = mem[glob::frames_per_second] / 12;
    if (k < 1) k = 1;                           // below 12 frames per second every frame is kept
    SDL_Surface *frame = shown_frame_surface(); // at the screen's size, also when scaled
    if (n % k == 0 && n > 5 && n < 30000 && frame) {
        char name[32];
        snprintf(name, sizeof name, "out%05d.bmp", n);
        // The final 1 makes SDL close out once the picture is written, so there is no close here.
        if (SDL_RWops *out = SDL_RWFromFile(name, "wb")) SDL_SaveBMP_RW(frame, out, 1);
    }
    if (n > 30000) alt_x = 1;
}
