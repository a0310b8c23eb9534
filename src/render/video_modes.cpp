// video_modes.cpp - the list of video modes a program can read.
#include <algorithm>

#include "render/video.h"
#include "vm/memory.h"

// Modes offered to programs: width, height (any size can be set by number).
static const int32_t listed_modes[][2] = {{320, 200}, {320, 240}, {320, 400},
                                          {360, 240}, {360, 360}, {376, 282}};

void detectar_vesa() {
    struct Mode {
        int32_t width, height, number;
    };
    constexpr int n = int(sizeof listed_modes / sizeof listed_modes[0]);
    Mode modes[n];
    for (int i = 0; i < n; i++)
        modes[i] = {listed_modes[i][0], listed_modes[i][1],
                    listed_modes[i][0] * 1000 + listed_modes[i][1]};
    std::sort(modes, modes + n, [](const Mode &a, const Mode &b) {
        return a.width * 10000 + a.height < b.width * 10000 + b.height;
    });
    mem[glob::video_mode_count] = n;
    for (int i = 0; i < n; i++) {
        video_modes[3 * i] = modes[i].width;
        video_modes[3 * i + 1] = modes[i].height;
        video_modes[3 * i + 2] = modes[i].number;
    }
}
