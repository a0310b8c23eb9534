// pathfind.h - routes over an obstacle graphic: path_find, path_line, path_free.
//
// Every pixel of a small map (at most 254 x 254) is one square cell of the
// level, `tile` x `tile` coordinate units; 0 is free, anything else blocked.
// path_find searches from the caller's cell to the goal cell, greedy by the
// estimated distance (mode 0) or by the cost from the start (other modes),
// over side steps of cost 10 and diagonal steps of cost 14 that cut no
// corner, then walks the distances back from the goal and writes the turning
// points of a route of straight, obstacle-free segments into the program's
// array, ending with the destination:
//
//     path_find(mode, file, graph, tile, x, y, array, length) -> points written
//
// The search tables (254 x 254 entries of 16 bits, indexed cx + cy * 254, and
// a stack head per cost) are allocated by the first search and kept for the
// run.  Costs stay within 16
// bits: a cell whose cost would pass 65535 is not reached, so a route that
// needs one fails (0) instead of wrapping.
#pragma once

#include <cstdint>

namespace path {

constexpr int side = 254;            // cells per table row (and the largest map side)
constexpr uint16_t end_of_list = 0xFFFF;

extern uint16_t *distancias;  // cost from the start cell (start: 1; 0: not reached)
extern uint16_t *distancias2; // estimated distance to the goal (greedy mode)
extern uint16_t *siguientes;  // next cell of the open list
// The cost-ordered search keeps its open list as one stack per cost in
// `por_coste` (head cell by cost; siguientes links each stack), which visits
// the cells in the very order of the sorted list, without the walk of every
// insertion.  With list_by_cost the sorted list is used instead (tests
// compare the two).
extern uint16_t *por_coste;
extern bool list_by_cost;
extern int coste_max; // highest cost entered by the search under way
extern int find_status;       // 1 once the tables exist

// Search state of the call under way.
extern int ax, ay, bx, by; // start and goal cells
extern int cx, cy, c, b;   // cell being expanded, its index; the goal's index
extern bool fin;           // the goal cell has been reached
extern int modo, tile;     // search mode; cell size in coordinate units
extern uint8_t cas_inicial; // the start cell's map value while the search runs
extern bool choque_linea;  // the last line test met a blocked cell

// The obstacle map of the call under way: an x al cells, row by row.
extern uint8_t *cells;
extern int an, al;

// Allocates the tables; false when memory is short (a later call tries again).
bool init_find();
// Expands the current cell c (cx, cy): its free neighbours not reached yet
// enter the open list, keyed by the estimate (expand, mode 0) or by the cost
// (expand2).
void expand();
void expand2();
// Line test from (x0, y0) to (x1, y1) in coordinate units: sets choque_linea
// when a visited point's cell is blocked.  The start point's cell is never
// tested, the end point's always.
void puede_ir(int64_t x0, int64_t y0, int64_t x1, int64_t y1);
// Writes the route found into the n pairs at mem[array] and moves the points
// written to the front; their number, or 0 when they do not fit.
int calcula_vertices(int32_t array, int n, int64_t x0, int64_t y0, int64_t x1, int64_t y1);

} // namespace path
