// x11_window.cpp - the full-screen window placed by hand where no window
// manager places it.  Kept apart: Xlib's names (None, Window, Status...)
// stay out of the rest of the video code.
#include "render/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/sdl_library.h"

// True when a window manager says it runs (its check window on the root).
static bool window_manager_runs(Display *d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char *data = nullptr;
    const bool found =
        XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type,
                           &format, &n, &after, &data) == Success &&
        n > 0;
    if (data) XFree(data);
    return found;
}

// Where the window stood before it was moved to cover the screen.
static bool moved = false;
static int moved_from_x = 0, moved_from_y = 0;

// Calls step(display, window) with the display locked, on SDL 2 under X11
// without a window manager; false when that is not where the run is.
template <class Step> static bool with_lone_window(Step step) {
    if (!sdl12_over_sdl2()) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) <= 0 || info.subsystem != SDL_SYSWM_X11) return false;
    Display *d = info.info.x11.display;
    const Window w = info.info.x11.wmwindow ? info.info.x11.wmwindow : info.info.x11.window;
    if (!d || !w) return false;
    if (info.info.x11.lock_func) info.info.x11.lock_func();
    const bool alone = !window_manager_runs(d);
    if (alone) {
        step(d, w);
        XFlush(d);
    }
    if (info.info.x11.unlock_func) info.info.x11.unlock_func();
    return alone;
}

bool cover_screen_without_window_manager() {
    return with_lone_window([](Display *d, Window w) {
        Window child;
        if (!moved && XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &moved_from_x,
                                            &moved_from_y, &child))
            moved = true;
        XMoveWindow(d, w, 0, 0);
        XRaiseWindow(d, w);
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
    });
}

void restore_window_place() {
    if (!moved) return;
    moved = false;
    with_lone_window([](Display *d, Window w) { XMoveWindow(d, w, moved_from_x, moved_from_y); });
}
