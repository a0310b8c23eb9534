// frame.cpp - frame composition: erase, depth-ordered painting, fade, show,
// and the areas to erase next time.
#include "render/frame.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "graphics/palette.h"
#include "input/mouse.h"
#include "render/spans.h"
#include "render/text.h"
#include "render/video.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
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
std::vector<PaintEntry> order;           // this frame's painting order
std::vector<uint64_t> keys;              // its sort keys

inline bool plane_active(const PlaneLayer &l, int n) { return l.active && l.active(n); }

// Ranks at equal depth: drawings, pointer, texts, scroll 9..0, mode 7 9..0,
// then the processes in block order.
constexpr uint32_t rank_drawings = 0, rank_pointer = 1, rank_texts = 2, rank_scroll = 3,
                   rank_m7 = 13, rank_process = 23;

// Sort key: depth descending in the high half, rank ascending in the low half.
inline uint64_t paint_key(int32_t depth, uint32_t rank) {
    return uint64_t(~(uint32_t(depth) ^ 0x80000000u)) << 32 | rank;
}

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

void paint_order(std::vector<PaintEntry> &out) {
    keys.clear();
    keys.push_back(paint_key(mem[glob::draw_depth], rank_drawings));
    keys.push_back(paint_key(mouse[mouse_word::z], rank_pointer));
    keys.push_back(paint_key(mem[glob::text_depth], rank_texts));
    for (int n = 0; n < 10; n++) {
        if (plane_active(scroll_layer, n))
            keys.push_back(paint_key(scroll[10 * n], rank_scroll + uint32_t(9 - n)));
        if (plane_active(m7_layer, n))
            keys.push_back(paint_key(m7[7 * n], rank_m7 + uint32_t(9 - n)));
    }
    // A process at the smallest depth is never painted.
    uint32_t rank = rank_process;
    for (int32_t i = id_start; i <= id_end; i += iloc_len, rank++) {
        const int32_t *p = mem + i;
        const int32_t s = p[loc::state];
        if ((s == state_alive || s == state_frozen) && p[loc::coord_type] == 0 &&
            p[loc::z] != INT32_MIN)
            keys.push_back(paint_key(p[loc::z], rank));
    }
    std::sort(keys.begin(), keys.end());
    out.clear();
    for (uint64_t k : keys) {
        const uint32_t r = uint32_t(k);
        if (r >= rank_process)
            out.push_back({Pick::process, id_start + int32_t(r - rank_process) * iloc_len});
        else if (r >= rank_m7)
            out.push_back({Pick::m7_plane, int32_t(9 - (r - rank_m7))});
        else if (r >= rank_scroll)
            out.push_back({Pick::scroll_plane, int32_t(9 - (r - rank_scroll))});
        else
            out.push_back({r == rank_texts     ? Pick::texts
                           : r == rank_pointer ? Pick::pointer
                                               : Pick::drawings,
                           0});
    }
}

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
    pointer_x1 = -1;

    // Depth-ordered painting.  Painting changes no depth, state or coordinate
    // type, so the order is settled once, before the first object is painted.
    screen_target();
    paint_order(order);
    for (const PaintEntry &e : order) {
        switch (e.pick) {
        case Pick::process:
            ide = e.which;
            if (mem[e.which + loc::graph] > 0 || mem[e.which + loc::angle_graphs] > 0)
                pinta_sprite();
            mem[e.which + loc::ran_this_frame] = 1;
            break;
        case Pick::m7_plane:
            if (m7_layer.paint) m7_layer.paint(e.which);
            m7_painted[e.which] = true;
            screen_target();
            break;
        case Pick::scroll_plane:
            scroll_painted[e.which] = true;
            if (scroll_layer.paint) scroll_layer.paint(e.which);
            screen_target();
            break;
        case Pick::texts:
            paint_texts();
            break;
        case Pick::pointer:
            paint_pointer();
            break;
        case Pick::drawings:
            if (paint_drawings && drawings_in_use && drawings_in_use()) paint_drawings();
            break;
        }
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
