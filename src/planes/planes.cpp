// planes.cpp - start-up of both kinds of plane, the stop at a mode change and
// the removal of the processes no plane can show.
#include "planes/planes.h"

#include <algorithm>

#include "planes/mode7.h"
#include "planes/scroll.h"
#include "render/screen_mode.h"
#include "render/video.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

namespace {

// True when block p is the running process or one of the processes waiting
// for it (the chain of callers whose code is under way).
bool running(int32_t p) {
    int32_t x = id;
    for (int32_t steps = (id_end - id_init) / std::max(iloc_len, 1) + 1; steps >= 0; steps--) {
        if (!is_block(x)) return false;
        if (x == p) return true;
        const int32_t k = mem[x + loc::caller];
        if (!(k & 1)) return false;
        x = k;
    }
    return false;
}

bool shown_by_a_scroll(int32_t mask) { return scroll_first_for(mask) >= 0; }

bool shown_by_a_mode7(int32_t mask) {
    for (int n = 0; n < 10; n++)
        if (m7_admits(n, mask)) return true;
    return false;
}

} // namespace

bool live_process(int64_t p) {
    if (!is_block(p) || mem[p + loc::self_id] != p) return false;
    const int32_t s = mem[p + loc::state];
    return s == state_alive || s == state_asleep || s == state_frozen;
}

void purge_plane_processes() {
    for (int32_t i = id_start; i <= id_end; i += iloc_len) {
        int32_t *p = mem + i;
        if (p[loc::state] == state_free) continue;
        const int32_t kind = p[loc::coord_type];
        if (kind == 1 ? shown_by_a_scroll(p[loc::plane_mask])
                      : kind != 2 || shown_by_a_mode7(p[loc::plane_mask]))
            continue;
        if (running(i))
            p[loc::state] = state_killed;
        else
            elimina_proceso(i);
    }
}

void stop_all_planes() {
    bool any = false;
    for (int n = 0; n < 10; n++) {
        if (scroll_active(n)) {
            scroll_release(n);
            any = true;
        }
        if (m7_active(n)) {
            m7_release(n);
            any = true;
        }
    }
    if (any) purge_plane_processes();
}

void init_planes() {
    init_scroll();
    init_mode7();
    stop_planes = stop_all_planes;
}
