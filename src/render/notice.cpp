// notice.cpp - the run-time's own texts over the window's picture.
#include "render/notice.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/palette.h"
#include "render/font.h"
#include "render/video.h"

namespace {

char shown_text[64] = "";
uint32_t shown_until = 0;
char corner_text[64] = "";

// The palette entry nearest to white (light) or to black.
int extreme(bool light) {
    int best = 0, best_sum = light ? -1 : 1 << 30;
    for (int i = 0; i < 256; i++) {
        const int sum = paleta[3 * i] + paleta[3 * i + 1] + paleta[3 * i + 2];
        if (light ? sum > best_sum : sum < best_sum) best = i, best_sum = sum;
    }
    return best;
}

// Draws text in the system font at scale times its size, in the palette's
// lightest colour on a box of its darkest, w x h pixels from (x0, y0).
void draw_box(uint8_t *frame, const char *text, int scale, int x0, int y0, int w, int h) {
    const int n = int(strlen(text));
    const uint8_t ink = uint8_t(extreme(true)), box = uint8_t(extreme(false));
    for (int y = y0; y < y0 + h; y++) memset(frame + size_t(y) * vga_an + x0, box, size_t(w));
    for (int c = 0; c < n; c++) {
        const uint8_t *glyph = render::_06x08.data() + 6 * uint8_t(text[c]);
        for (int bit = 0; bit < 48; bit++) {
            if (!((glyph[bit / 8] >> (7 - bit % 8)) & 1)) continue;
            const int gx = x0 + (2 + c * 6 + bit % 6) * scale, gy = y0 + (2 + bit / 6) * scale;
            for (int dy = 0; dy < scale; dy++)
                for (int dx = 0; dx < scale; dx++)
                    if (gx + dx < x0 + w && gy + dy < y0 + h)
                        frame[size_t(gy + dy) * vga_an + gx + dx] = ink;
        }
    }
}

// The box of text at scale: its width and height, clipped to the screen.
int box_width(const char *text, int scale) {
    return std::min(vga_an, (int(strlen(text)) * 6 + 4) * scale);
}
int box_height(int scale) { return std::min(vga_al, (8 + 4) * scale); }

} // namespace

void corner_notice(const char *text) { snprintf(corner_text, sizeof corner_text, "%s", text); }

void notice(const char *text, uint32_t ms) {
    snprintf(shown_text, sizeof shown_text, "%s", text);
    shown_until = SDL_GetTicks() + ms;
}

const uint8_t *with_notice(const uint8_t *frame) {
    if (shown_text[0] && int32_t(SDL_GetTicks() - shown_until) >= 0) shown_text[0] = 0;
    if (!shown_text[0] && !corner_text[0]) return frame;
    static std::vector<uint8_t> copy;
    copy.assign(frame, frame + size_t(vga_an) * size_t(vga_al));
    if (corner_text[0])
        draw_box(copy.data(), corner_text, 1, 0, 0, box_width(corner_text, 1), box_height(1));
    if (shown_text[0]) draw_notice(copy.data(), shown_text);
    return copy.data();
}

void draw_notice(uint8_t *frame, const char *text) {
    const int scale = vga_an >= 160 && vga_al >= 40 ? 2 : 1;
    const int w = box_width(text, scale), h = box_height(scale);
    draw_box(frame, text, scale, (vga_an - w) / 2, (vga_al - h) / 2, w, h);
}
