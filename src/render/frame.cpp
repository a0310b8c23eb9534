// frame.cpp - frame composition: erase, depth-ordered painting, fade, show,
// and the areas to erase next time.
#include "render/frame.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "graphics/palette.h"
#include "input/mouse.h"
#include "render/spans.h"
#include "render/text.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/scheduler.h"

PlaneLayer scroll_layer = {nullptr, nullptr, nullptr};
PlaneLayer m7_layer = {nullptr, nullptr, nullptr};
bool (*drawings_in_use)() = nullptr;
void (*paint_drawings)() = nullptr;
void (*register_drawings)() = nullptr;
int32_t old_dump_type = 0, old_restore_type = 0;
int pointer_x0 = 0, pointer_y0 = 0, pointer_x1 = -1, pointer_y1 = 0;

namespace {

bool scroll_painted[10], m7_painted[10]; // painted marks of this frame

// What the depth-ordered choice picked.
enum class Pick { none, process, m7, scroll, texts, pointer, drawings };

inline bool plane_active(const PlaneLayer &l, int n) { return l.active && l.active(n); }

// Scroll plane 0 over the whole screen repaints all of it: no erase is needed.
bool scroll0_covers_screen() {
    if (!plane_active(scroll_layer, 0) || !scroll_layer.window) return false;
    Region r = scroll_layer.window(0);
    return r.x0 == 0 && r.y0 == 0 && r.x1 == vga_an && r.y1 == vga_al;
}

// Registers an inclusive box (x0, y0)-(x1, y1) for the next erase.
void register_box(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    const int64_t w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (w <= 0 || h <= 0 || x0 > INT_MAX || y0 > INT_MAX) return;
    volcado_parcial(int(x0), int(y0), int(std::min<int64_t>(w, INT_MAX)),
                    int(std::min<int64_t>(h, INT_MAX)));
}

void register_plane(const PlaneLayer &l, int n) {
    if (!plane_active(l, n) || !l.window) return;
    Region r = l.window(n);
    volcado_parcial(r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
}

// The texts, with the scratch strings emptied first (texts showing a
// temporary string would otherwise keep it alive).
void paint_texts() {
    if (!any_text()) return;
    for (int k = 0; k < 4; k++)
        if (mem_ok(nullstring[k])) memb[int64_t(nullstring[k]) * 4] = 0;
    pinta_textos();
}

// The pointer, from the mouse structure; a bad graphic reports nothing.
void paint_pointer() {
    readmouse(vga_an, vga_al);
    x1s = -1;
    v_function = -1;
    put_sprite(mouse[mouse_word::file], mouse[mouse_word::graph], mouse[mouse_word::x],
               mouse[mouse_word::y], mouse[mouse_word::angle], mouse[mouse_word::size],
               mouse[mouse_word::flags], mouse[mouse_word::region], copia, vga_an, vga_al);
    pointer_x0 = x0s, pointer_y0 = y0s, pointer_x1 = x1s, pointer_y1 = y1s;
}

// One palette step while a fade runs or a palette refresh is pending.
void fade_step() {
    if (fade_arrived()) {
        if (activar_paleta > 0) {
            set_paleta();
            set_dac();
            activar_paleta--;
        }
        mem[glob::fading] = 0;
    } else {
        set_paleta();
        set_dac();
        mem[glob::fading] = 1;
    }
}

} // namespace

void frame_end() {
    // Pointer position written by the program.
    if (mouse[mouse_word::x] != input::_mouse_x || mouse[mouse_word::y] != input::_mouse_y)
        set_mouse(mouse[mouse_word::x], mouse[mouse_word::y]);
    if (saltar_volcado) return;

    // Erase.
    const int32_t restore_kind = mem[glob::restore_kind];
    if ((restore_kind == 0 || restore_kind == 1) && !scroll0_covers_screen()) {
        if (old_restore_type != 0)
            memcpy(copia, copia2, size_t(vga_an) * size_t(vga_al));
        else
            restore(copia, copia2);
    }

    // Marks.
    for (int32_t i = id_start; i <= id_end; i += iloc_len) {
        mem[i + loc::ran_this_frame] = 0;
        mem[i + loc::dirty_x1] = -1;
    }
    memset(scroll_painted, 0, sizeof scroll_painted);
    memset(m7_painted, 0, sizeof m7_painted);
    bool texts_done = false, pointer_done = false, drawings_done = false;
    pointer_x1 = -1;

    // Depth-ordered painting: the deepest object not yet painted, each time.
    screen_target();
    for (;;) {
        Pick pick = Pick::none;
        int32_t which = 0, best = INT32_MIN;
        for (int32_t i = id_start; i <= id_end; i += iloc_len) {
            const int32_t *p = mem + i;
            const int32_t s = p[loc::state];
            if ((s == state_alive || s == state_frozen) && p[loc::coord_type] == 0 &&
                !p[loc::ran_this_frame] && p[loc::z] > best)
                pick = Pick::process, which = i, best = p[loc::z];
        }
        // Later candidates win ties from here on.
        for (int n = 0; n < 10; n++)
            if (!m7_painted[n] && plane_active(m7_layer, n) && m7[7 * n] >= best)
                pick = Pick::m7, which = n, best = m7[7 * n];
        for (int n = 0; n < 10; n++)
            if (!scroll_painted[n] && plane_active(scroll_layer, n) && scroll[10 * n] >= best)
                pick = Pick::scroll, which = n, best = scroll[10 * n];
        if (!texts_done && mem[glob::text_depth] >= best)
            pick = Pick::texts, best = mem[glob::text_depth];
        if (!pointer_done && mouse[mouse_word::z] >= best)
            pick = Pick::pointer, best = mouse[mouse_word::z];
        if (!drawings_done && mem[glob::draw_depth] >= best) pick = Pick::drawings;

        switch (pick) {
        case Pick::none:
            break;
        case Pick::process:
            ide = which;
            if (mem[which + loc::graph] > 0 || mem[which + loc::angle_graphs] > 0) pinta_sprite();
            mem[which + loc::ran_this_frame] = 1;
            continue;
        case Pick::m7:
            if (m7_layer.paint) m7_layer.paint(which);
            m7_painted[which] = true;
            screen_target();
            continue;
        case Pick::scroll:
            scroll_painted[which] = true;
            if (scroll_layer.paint) scroll_layer.paint(which);
            screen_target();
            continue;
        case Pick::texts:
            paint_texts();
            texts_done = true;
            continue;
        case Pick::pointer:
            paint_pointer();
            pointer_done = true;
            continue;
        case Pick::drawings:
            if (paint_drawings && drawings_in_use && drawings_in_use()) paint_drawings();
            drawings_done = true;
            continue;
        }
        break;
    }

    fade_step();
    volcado(copia);

    // Areas for the next erase, in this order (the span table merges in order).
    if (mem[glob::dump_kind] != 0 && restore_kind != 0) return;
    for (int32_t i = id_start; i <= id_end; i += iloc_len) {
        const int32_t *p = mem + i;
        if (p[loc::dirty_x1] != -1)
            register_box(p[loc::dirty_x0], p[loc::dirty_y0], p[loc::dirty_x1], p[loc::dirty_y1]);
    }
    for (int n = 0; n < 10; n++) {
        register_plane(m7_layer, n);
        register_plane(scroll_layer, n);
    }
    if (pointer_x1 != -1) register_box(pointer_x0, pointer_y0, pointer_x1, pointer_y1);
    for (const Texto &t : texto)
        if (t.font != -1 && t.box_width != 0)
            volcado_parcial(t.box_x, t.box_y, t.box_width, t.box_height);
    // The drawings too, so that one moved or deleted leaves no trace.
    if (register_drawings) register_drawings();
}
