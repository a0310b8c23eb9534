// route_check.h - an independent check of the routes path_find writes, shared
// by the path-finding tests and the fuzz target.
//
//     route_check::Grid grid{an, al, tile, cells};       // cells: an x al, 0 free
//     route_check::Aim aim = route_check::aim(grid, sx, sy, x, y);
//     std::string fault = route_check::check(grid, sx, sy, points, n, aim);
//     // fault is empty when every segment is clear and the last point is aim's
//
// A segment is clear by path_line's rule: the points of the line walked from
// its lower end along the major axis (x on a tie), its first point's cell not
// tested, its last point's cell tested, no tested cell blocked.  The start
// cell counts as free (a search clears it while it runs).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace route_check {

struct Grid {
    int an, al, tile;
    std::vector<uint8_t> cells; // row by row, 0 free
    bool blocked(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= int64_t(tile) * an || y >= int64_t(tile) * al) return true;
        return cells[size_t((y / tile) * an + x / tile)] != 0;
    }
    bool free_cell(int x, int y) const {
        return x >= 0 && y >= 0 && x < an && y < al && cells[size_t(y * an + x)] == 0;
    }
};

// The points of the line from (x0, y0) to (x1, y1) that path_line tests.
inline std::vector<std::pair<int64_t, int64_t>> line_points(int64_t x0, int64_t y0, int64_t x1,
                                                            int64_t y1) {
    std::vector<std::pair<int64_t, int64_t>> pts;
    if (x0 == x1 && y0 == y1) return pts;
    const bool xm = std::llabs(x1 - x0) >= std::llabs(y1 - y0);
    const bool reversed = xm ? x1 < x0 : y1 < y0;
    int64_t ax = reversed ? x1 : x0, ay = reversed ? y1 : y0; // lower end
    const int64_t ex = reversed ? x0 : x1, ey = reversed ? y0 : y1;
    const int64_t dma = xm ? ex - ax : ey - ay, dmi = std::llabs(xm ? ey - ay : ex - ax);
    const int64_t dir = (xm ? ey > ay : ex > ax) ? 1 : (xm ? ey < ay : ex < ax) ? -1 : 0;
    std::vector<std::pair<int64_t, int64_t>> walk{{ax, ay}};
    int64_t err = 2 * dmi - dma;
    for (int64_t i = 0; i < dma; i++) {
        if (err > 0) {
            (xm ? ay : ax) += dir;
            err += 2 * (dmi - dma);
        } else {
            err += 2 * dmi;
        }
        (xm ? ax : ay) += 1;
        walk.push_back({ax, ay});
    }
    // The segment's own start is not tested, its end is.
    if (reversed)
        walk.pop_back();
    else
        walk.erase(walk.begin());
    return walk;
}

// Whether path_line's rule finds the segment clear, with cell (fx, fy) free.
inline bool segment_clear(const Grid &g, int64_t x0, int64_t y0, int64_t x1, int64_t y1,
                          int fx = -1, int fy = -1) {
    for (auto [x, y] : line_points(x0, y0, x1, y1)) {
        if (x >= 0 && y >= 0 && x / g.tile == fx && y / g.tile == fy) continue;
        if (g.blocked(x, y)) return false;
    }
    return true;
}

// Where a route from (sx, sy) to (x, y) must end: the destination, or for a
// blocked goal the edge point of the free side neighbour the start faces.
struct Aim {
    bool possible;    // false: a blocked goal without a free neighbour
    int64_t x, y;     // the last point of the route
    int gx, gy;       // the goal cell the search aims at
};
inline Aim aim(const Grid &g, int64_t sx, int64_t sy, int64_t x, int64_t y) {
    const int64_t t = g.tile;
    const int bx = int(x / t), by = int(y / t), ax = int(sx / t), ay = int(sy / t);
    if (g.free_cell(bx, by)) return {true, x, y, bx, by};
    const char *order = ax < bx ? (ay < by ? "LURD" : "LDUR") : (ay < by ? "RUDL" : "RDLU");
    for (const char *o = order; *o; o++) {
        const int nx = bx + (*o == 'L' ? -1 : *o == 'R' ? 1 : 0);
        const int ny = by + (*o == 'U' ? -1 : *o == 'D' ? 1 : 0);
        if (!g.free_cell(nx, ny)) continue;
        switch (*o) {
        case 'L': return {true, t * bx - 1, t * by + t / 2, nx, ny};
        case 'R': return {true, t * (bx + 1), t * by + t / 2, nx, ny};
        case 'U': return {true, t * bx + t / 2, t * by - 1, nx, ny};
        default: return {true, t * bx + t / 2, t * (by + 1), nx, ny};
        }
    }
    return {false, 0, 0, 0, 0};
}

// Whether cell (gx, gy) can be reached from (ax, ay) in side and diagonal
// steps that cut no corner, the start cell counting as free.
inline bool reachable(const Grid &g, int ax, int ay, int gx, int gy) {
    auto open = [&](int x, int y) { return (x == ax && y == ay) || g.free_cell(x, y); };
    std::vector<uint8_t> seen(size_t(g.an) * g.al, 0);
    std::deque<std::pair<int, int>> q{{ax, ay}};
    seen[size_t(ay * g.an + ax)] = 1;
    while (!q.empty()) {
        auto [x, y] = q.front();
        q.pop_front();
        if (x == gx && y == gy) return true;
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                const int nx = x + dx, ny = y + dy;
                if ((dx == 0 && dy == 0) || !open(nx, ny)) continue;
                if (dx && dy && !(open(x + dx, y) && open(x, y + dy))) continue;
                if (seen[size_t(ny * g.an + nx)]) continue;
                seen[size_t(ny * g.an + nx)] = 1;
                q.push_back({nx, ny});
            }
    }
    return false;
}

// Checks the n points (x, y pairs) of a route from (sx, sy): every segment
// clear, the last point where the route must end.  Empty when sound.
inline std::string check(const Grid &g, int64_t sx, int64_t sy, const int32_t *pts, int n,
                         const Aim &a) {
    if (n < 1) return "no points";
    const int fx = int(sx / g.tile), fy = int(sy / g.tile);
    int64_t x = sx, y = sy;
    for (int i = 0; i < n; i++) {
        const int64_t nx = pts[2 * i], ny = pts[2 * i + 1];
        if (!segment_clear(g, x, y, nx, ny, fx, fy))
            return "segment " + std::to_string(i) + " to (" + std::to_string(nx) + ", " +
                   std::to_string(ny) + ") crosses a blocked cell";
        x = nx, y = ny;
    }
    if (x != a.x || y != a.y)
        return "the route ends at (" + std::to_string(x) + ", " + std::to_string(y) +
               "), not at (" + std::to_string(a.x) + ", " + std::to_string(a.y) + ")";
    return {};
}

} // namespace route_check
