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

// The palette entry nearest to white (light) or to black.
int extreme(bool light) {
    int best = 0, best_sum = light ? -1 : 1 << 30;
    for (int i = 0; i < 256; i++) {
        const int sum = paleta[3 * i] + paleta[3 * i + 1] + paleta[3 * i + 2];
        if (light ? sum > best_sum : sum < best_sum) best = i, best_sum = sum;
    }
    return best;
}

} // namespace

void notice(const char *text, uint32_t ms) {
    snprintf(shown_text, sizeof shown_text, "%s", text);
    shown_until = SDL_GetTicks() + ms;
}

const uint8_t *with_notice(const uint8_t *frame) {
    if (!shown_text[0]) return frame;
    if (int32_t(SDL_GetTicks() - shown_until) >= 0) {
        shown_text[0] = 0;
        return frame;
    }
    static std::vector<uint8_t> copy;
    copy.assign(frame, frame + size_t(vga_an) * size_t(vga_al));
    draw_notice(copy.data(), shown_text);
    return copy.data();
}

void draw_notice(uint8_t *frame, const char *text) {
    const int n = int(strlen(text)), scale = vga_an >= 160 && vga_al >= 40 ? 2 : 1;
    const int w = std::min(vga_an, (n * 6 + 4) * scale), h = std::min(vga_al, (8 + 4) * scale);
    const int x0 = (vga_an - w) / 2, y0 = (vga_al - h) / 2;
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
