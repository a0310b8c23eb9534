// planes.cpp - start-up of both kinds of plane and the stop at a mode change.
#include "planes/planes.h"

#include "planes/mode7.h"
#include "planes/plane_processes.h"
#include "planes/scroll.h"
#include "render/screen_mode.h"
#include "render/video.h"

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
