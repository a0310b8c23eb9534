// plane_processes.cpp - the processes of the planes: which are live, which a
// plane mask admits, and the removal of those no plane shows.
#include "planes/plane_processes.h"

#include <algorithm>

#include "vm/memory.h"
#include "vm/processes.h"

bool (*scroll_shows)(int32_t mask) = nullptr;
bool (*mode7_shows)(int32_t mask) = nullptr;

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
        const int32_t mask = p[loc::plane_mask];
        if (kind == 1 ? scroll_shows && scroll_shows(mask)
                      : kind != 2 || (mode7_shows && mode7_shows(mask)))
            continue;
        if (running(i))
            p[loc::state] = state_killed;
        else
            elimina_proceso(i);
    }
}
