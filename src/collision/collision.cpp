// collision.cpp - collision, out_region, graphic_info, get_real_point.
//
// The caller's graphic goes into a zeroed buffer the size of its box; each
// candidate is then traced over that buffer by the sprite blitters in their
// testing form, translated by minus the buffer's origin.  Pixels outside the
// buffer are cut by the blitters' own clipping.
#include "collision/collision.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "graphics/maps.h"
#include "input/mouse.h"
#include "planes/plane_processes.h"
#include "planes/scroll.h"
#include "render/sprite.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/scheduler.h"

uint64_t collision_rejected = 0, collision_traced = 0;

namespace {

// The largest collision buffer (bytes) a call may take; a bigger box (a
// graphic scaled far beyond any screen) is refused as out of memory rather
// than committed.
constexpr int64_t max_buffer = int64_t(64) << 20;

// Saturates a 64-bit coordinate to the int range the blitters take.
inline int sat(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The map under (file, graph), or nullptr, without reporting anything.
const uint8_t *quiet_lookup(int32_t file, int32_t graph) {
    if (file < 0 || file >= max_fpgs || !g[file].grf) return nullptr;
    if (graph < 1 || graph >= (file == 0 ? slot0_codes : fpg_codes)) return nullptr;
    return g[file].grf[graph];
}

// Box tests: the candidate shares a pixel with the caller's box; scaled and
// rotated candidates also need their bottom row below the caller's top row.
inline bool boxes_meet(const ScreenBox &a, const ScreenBox &c) {
    return a.x0 <= c.x1 && a.x1 >= c.x0 && a.y0 <= c.y1 && a.y1 >= c.y0;
}
inline bool boxes_meet_scaled(const ScreenBox &a, const ScreenBox &c) {
    return a.x0 <= c.x1 && a.x1 >= c.x0 && a.y0 <= c.y1 && a.y1 > c.y0;
}

// Truncates towards zero, saturating; NaN gives 0.
inline int64_t trunc_sat(double v) {
    if (!(v == v)) return 0;
    return int64_t(std::clamp(v, -9e18, 9e18));
}

inline int64_t isqrt(int64_t v) { return v <= 0 ? 0 : int64_t(std::sqrt(double(v))); }

// A cheap bound before the rotated box: every corner of a graphic rotated
// about its anchor at (x, y) lies within the square of the farthest corner's
// distance around it, so a square that misses the caller's box (by the
// rotated box's own test) means the rotated box misses it too.
bool rotated_may_meet(const ShownGraphic &s, int64_t x, int64_t y, const ScreenBox &c) {
    const int64_t w = map_width(s.map), h = map_height(s.map);
    int32_t cx, cy;
    map_centre(s.map, &cx, &cy);
    const int64_t fx = std::max<int64_t>(cx, w - 1 - cx), fy = std::max<int64_t>(cy, h - 1 - cy);
    const double far = std::sqrt(double(fx * fx + fy * fy)) * std::abs(double(s.size)) / 100.0;
    const int64_t r = int64_t(far) + 2;
    return x - r <= c.x1 && x + r >= c.x0 && y - r <= c.y1 && y + r > c.y0;
}

// The collision buffer, kept between calls and cleared for each; one of more
// than a megabyte goes back when its call ends.
std::vector<uint8_t> buffer;
struct BufferRelease {
    ~BufferRelease() {
        if (buffer.size() > (size_t(1) << 20)) std::vector<uint8_t>().swap(buffer);
    }
};

} // namespace

bool shown_graphic(int32_t *p, bool report, ShownGraphic *out) {
    int32_t graph = p[loc::graph], angle = p[loc::angle];
    const int32_t table = p[loc::angle_graphs];
    if (table >= 1) {
        if (!mem_ok(table)) return false;
        const int32_t n = mem[table];
        if (n < 1 || n > 256 || !mem_range_ok(table, int64_t(n) + 1)) return false;
        int32_t a = angle % 360000;
        if (a < 0) a += 360000;
        p[loc::flags] &= 254;
        int32_t k = n * (a + 360000 / (2 * n)) / 360000;
        if (k >= n) k = 0;
        const int32_t code = mem[table + 1 + k];
        graph = code;
        if (code < 0) {
            graph = int32_t(0u - uint32_t(code));
            p[loc::flags] |= 1;
        }
        angle = 0;
    }
    const uint8_t *m = report ? map_lookup(p[loc::file], graph) : quiet_lookup(p[loc::file], graph);
    if (!m) return false;
    *out = {m, angle, p[loc::size], p[loc::flags]};
    return true;
}

void process_position(const int32_t *p, int64_t *x, int64_t *y) {
    *x = p[loc::x], *y = p[loc::y];
    if (p[loc::resolution] > 0) *x /= p[loc::resolution], *y /= p[loc::resolution];
}

ScreenBox graphic_box(const ShownGraphic &s, int64_t x, int64_t y) {
    const int w = map_width(s.map), h = map_height(s.map);
    int32_t cx, cy;
    map_centre(s.map, &cx, &cy);
    if (s.angle != 0) {
        int64_t xs[4], ys[4];
        rotated_corners(0, 0, w, h, cx, cy, s.angle, s.size, s.flags, xs, ys);
        ScreenBox b{xs[0], ys[0], xs[0], ys[0]};
        for (int i = 1; i < 4; i++) {
            b.x0 = std::min(b.x0, xs[i]), b.x1 = std::max(b.x1, xs[i]);
            b.y0 = std::min(b.y0, ys[i]), b.y1 = std::max(b.y1, ys[i]);
        }
        return {x + b.x0, y + b.y0, x + b.x1, y + b.y1};
    }
    const int64_t ax = (s.flags & blit_mirror_x) ? w - cx - 1 : cx,
                  ay = (s.flags & blit_mirror_y) ? h - cy - 1 : cy;
    if (s.size == 100) return {x - ax, y - ay, x - ax + w - 1, y - ay + h - 1};
    const int64_t x0 = x - ax * s.size / 100, y0 = y - ay * s.size / 100;
    const int64_t W = int64_t(w) * s.size / 100, H = int64_t(h) * s.size / 100;
    return {x0, y0, std::max(x0, x0 + W - 1), std::max(y0, y0 + H - 1)};
}

// collision(type): a process of the type whose graphic touches the caller's,
// or with type 0 the caller itself while the mouse is on its graphic; else 0.
void bi_collision() {
    const int32_t type = pila[sp];
    pila[sp] = 0;
    int32_t *me = mem + id;
    if (me[loc::coord_type] == 2) return e(err_collision_m7);
    if (iloc_len <= 0) return; // no process table

    // The search cursor, shared with get_id; the mouse test leaves it alone.
    int64_t start = id_init;
    if (type != 0) {
        const int64_t p = me[loc::scan_next];
        const bool resumable = p != 0 && me[loc::scan_filter] == type && p >= id_init &&
                               (p > id_end || (p - id_init) % iloc_len == 0);
        if (!resumable) {
            me[loc::scan_filter] = type;
        } else {
            if (p > id_end) return;
            start = p;
        }
    }

    // The caller's graphic, drawn as it is shown, into the buffer of its box.
    ShownGraphic self;
    if (!shown_graphic(me, true, &self)) return;
    int64_t x, y;
    process_position(me, &x, &y);
    ScreenBox box = graphic_box(self, x, y);
    const int64_t bw = box.x1 - box.x0 + 1, bh = box.y1 - box.y0 + 1;
    BufferRelease release;
    if (bw <= 0 || bh <= 0 || bw > INT32_MAX / 2 || bh > INT32_MAX / 2 || bw * bh > max_buffer)
        return e(err_no_memory);
    try {
        if (buffer.size() < size_t(bw * bh)) buffer.resize(size_t(bw * bh));
    } catch (const std::bad_alloc &) {
        return e(err_no_memory);
    }
    std::fill_n(buffer.begin(), bw * bh, uint8_t(0));
    BufferTarget into(buffer.data(), int(bw), int(bh));
    draw_map(self.map, sat(x - box.x0), sat(y - box.y0), self.angle, self.size,
             self.flags & blit_mirrors);

    // A caller in a scroll is placed on the screen through the first scroll
    // that shows it.
    int scroll_n = -1;
    int64_t sdx = 0, sdy = 0;
    if (me[loc::coord_type] == 1) {
        scroll_n = scroll_first_for(me[loc::plane_mask]);
        if (scroll_n < 0) return;
        scroll_offset(scroll_n, &sdx, &sdy);
        box = {box.x0 + sdx, box.y0 + sdy, box.x1 + sdx, box.y1 + sdy};
    }

    if (type == 0) {
        const int64_t mx = mouse[mouse_word::x], my = mouse[mouse_word::y];
        if (mx >= box.x0 && mx <= box.x1 && my >= box.y0 && my <= box.y1 &&
            buffer[size_t((my - box.y0) * bw + (mx - box.x0))] != 0)
            pila[sp] = id;
        return;
    }

    // Radius of the caller's box, for the circle test of rotated candidates.
    const int64_t r1 = isqrt((bw * bw + bh * bh) / 4);
    const int64_t mid_x = (box.x0 + box.x1) / 2, mid_y = (box.y0 + box.y1) / 2;
    for (int64_t p = start; p <= id_end; p += iloc_len) {
        if (!mem_range_ok(p, iloc_len)) break;
        int32_t *c = mem + p;
        if (p == id || c[loc::type_code] != type) continue;
        if (c[loc::state] != state_alive && c[loc::state] != state_frozen) continue;
        if (c[loc::coord_type] > 1) continue;

        int64_t odx = 0, ody = 0;
        if (c[loc::coord_type] == 1) {
            if (scroll_n >= 0) {
                if (!plane_mask_admits(c[loc::plane_mask], scroll_n)) continue;
                odx = sdx, ody = sdy;
            } else {
                const int n = scroll_first_for(c[loc::plane_mask]);
                if (n < 0) continue;
                scroll_offset(n, &odx, &ody);
            }
        }
        ShownGraphic s;
        if (!shown_graphic(c, false, &s)) continue;
        int64_t px, py;
        process_position(c, &px, &py);
        px += odx, py += ody;

        bool near;
        if (s.angle != 0) {
            const int w = map_width(s.map), h = map_height(s.map);
            const int64_t r2 = isqrt(int64_t(w) * w + int64_t(h) * h) * s.size / 100;
            const int64_t dx = mid_x - px, dy = mid_y - py;
            near = r1 + r2 >= isqrt(dx * dx + dy * dy) && rotated_may_meet(s, px, py, box) &&
                   boxes_meet_scaled(graphic_box(s, px, py), box);
        } else if (s.size == 100) {
            near = boxes_meet(graphic_box(s, px, py), box);
        } else {
            near = boxes_meet_scaled(graphic_box(s, px, py), box);
        }
        if (!near) {
            collision_rejected++;
            continue;
        }
        collision_traced++;
        if (map_touches(s.map, sat(px - box.x0), sat(py - box.y0), s.angle, s.size, s.flags)) {
            me[loc::scan_next] = int32_t(p + iloc_len);
            pila[sp] = int32_t(p);
            return;
        }
    }
    me[loc::scan_next] = id_end + iloc_len;
}

// out_region(id, region): 1 when the process's graphic lies wholly outside the
// region, 0 when any of it is inside.
void bi_out_region() {
    const int32_t pid = pila[sp - 1], reg = pila[sp];
    sp--;
    pila[sp] = 1;
    if (!is_block(pid) || !mem_range_ok(pid, iloc_len))
        return; // not a process: nothing of it is shown
    int32_t *p = mem + pid;
    if (p[loc::coord_type] == 2) return e(err_region_test_m7);
    if (reg < 0 || reg > 31) return e(err_region_number);
    ShownGraphic s;
    if (!shown_graphic(p, true, &s)) return;
    int64_t x, y;
    process_position(p, &x, &y);
    const ScreenBox b = graphic_box(s, x, y);
    const Region &r = region[reg];
    auto overlaps = [&r](const ScreenBox &k) {
        return k.x0 < r.x1 && k.y0 < r.y1 && r.x0 <= k.x1 && r.y0 <= k.y1;
    };
    if (p[loc::coord_type] == 0) {
        if (overlaps(b)) pila[sp] = 0;
    } else if (p[loc::coord_type] == 1) {
        for (int n = 0; n < 10; n++) {
            if (!scroll_admits(n, p[loc::plane_mask])) continue;
            int64_t dx, dy;
            scroll_offset(n, &dx, &dy);
            const Region win = scroll_window(n);
            const ScreenBox k{
                std::max(b.x0 + dx, int64_t(win.x0)), std::max(b.y0 + dy, int64_t(win.y0)),
                std::min(b.x1 + dx, int64_t(win.x1) - 1), std::min(b.y1 + dy, int64_t(win.y1) - 1)};
            if (k.x0 <= k.x1 && k.y0 <= k.y1 && overlaps(k)) {
                pila[sp] = 0;
                return;
            }
        }
    }
}

// graphic_info(file, graph, code): width, height, centre x or centre y.
void bi_graphic_info() {
    const int32_t file = pila[sp - 2], graph = pila[sp - 1], code = pila[sp];
    sp -= 2;
    pila[sp] = 0;
    const uint8_t *m = map_lookup(file, graph);
    if (!m) return;
    int32_t cx, cy;
    map_centre(m, &cx, &cy);
    switch (code) {
    case 0:
        pila[sp] = map_width(m);
        break;
    case 1:
        pila[sp] = map_height(m);
        break;
    case 2:
        pila[sp] = cx;
        break;
    case 3:
        pila[sp] = cy;
        break;
    default:
        e(err_graphic_info_code);
    }
}

// get_real_point(point, x variable, y variable): where control point `point`
// of the caller's graphic lies on screen, after mirroring, scaling, rotation.
void bi_get_real_point() {
    const int32_t point = pila[sp - 2], vx = pila[sp - 1], vy = pila[sp];
    sp -= 2;
    pila[sp] = point;
    const int32_t *p = mem + id;
    const uint8_t *m = map_lookup(p[loc::file], p[loc::graph]);
    if (!m) return;
    if (point < 0 || point >= map_num_points(m)) return e(err_point_number);
    if (!mem_ok(vx) || !mem_ok(vy)) return e(err_range_outside_data);
    const int64_t px = int16_t(map_point_x(m, point)), py = int16_t(map_point_y(m, point));
    int32_t cx, cy;
    map_centre(m, &cx, &cy);
    int64_t x, y;
    process_position(p, &x, &y);
    const int32_t angle = p[loc::angle], size = p[loc::size], flags = p[loc::flags];
    int64_t rx, ry;
    if (angle == 0) {
        const int64_t dx = (flags & blit_mirror_x) ? cx - px : px - cx,
                      dy = (flags & blit_mirror_y) ? cy - py : py - cy;
        rx = size == 100 ? x + dx : x + dx * size / 100;
        ry = size == 100 ? y + dy : y + dy * size / 100;
    } else {
        const int64_t dx = px - cx, dy = py - cy;
        if (dx == 0 && dy == 0) {
            rx = x, ry = y;
        } else {
            const float dir = dx != 0   ? std::atan2(float(-dy), float(dx))
                              : dy <= 0 ? 1.5708f
                                        : -1.5708f;
            const float t = float(angle) / 57295.77951f + dir;
            const float l = std::sqrt(float(dx * dx + dy * dy)) * float(size) / 100.0f;
            const double ox = double(std::cos(t) * l), oy = double(std::sin(t) * l);
            rx = trunc_sat((flags & blit_mirror_x) ? double(x) - ox : double(x) + ox);
            ry = trunc_sat((flags & blit_mirror_y) ? double(y) + oy : double(y) - oy);
        }
    }
    if (p[loc::resolution] > 0) rx *= p[loc::resolution], ry *= p[loc::resolution];
    mem[vx] = int32_t(uint32_t(rx));
    mem[vy] = int32_t(uint32_t(ry));
}
