// ghost.cpp - the blend table and the colour-cube nearest-colour search.
#include "graphics/ghost.h"

#include <cstring>

#include "graphics/palette.h"
#include "vm/state_stream.h"

static uint8_t ghost_block[66048];
uint8_t *ghost = ghost_block + 512;
int32_t cuad[64][64];
uint8_t dac4[768];
CubePoint tpuntos[256];
int32_t vcubos[512];

// The colours a search examines for any target of a cell, in visiting order,
// depend only on the cell: each cell's list is gathered once per palette and
// then scanned for every target that falls in it.
struct Candidate {
    uint8_t r, g, b, colour; // components 0..63
};
static Candidate candidates[512 * 256];          // a cell visits at most 256 colours
static int32_t cell_first[512], cell_count[512]; // count -1: not gathered yet
static int32_t candidates_used;

// A palette component as the cube sees it: malformed values above 63 saturate,
// so cell coordinates stay in 0..7 and cuad indices in 0..63.
static inline int comp6(uint8_t c) { return c > 63 ? 63 : c; }

void init_ghost_tables() {
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 64; j++) cuad[i][j] = (i - j) * (i - j);
    memset(ghost_block, 0, sizeof ghost_block);
}

bool ghost_stale = false;

uint8_t *ghost_ready() {
    if (ghost_stale && ghost == ghost_block + 512) crear_ghost();
    return ghost;
}

void init_ghost() {
    ghost_stale = true;
    for (int k = 0; k < 768; k++) dac4[k] = uint8_t(comp6(paleta[k]) * 4);
    for (int c = 0; c < 512; c++) vcubos[c] = -1;
    for (int n = 0; n < 256; n++) {
        CubePoint &p = tpuntos[n];
        p.r = dac4[n * 3];
        p.g = dac4[n * 3 + 1];
        p.b = dac4[n * 3 + 2];
        int cell = (p.r >> 5) * 64 + (p.g >> 5) * 8 + (p.b >> 5);
        p.next = vcubos[cell];
        vcubos[cell] = n;
    }
    for (int c = 0; c < 512; c++) cell_count[c] = -1;
    candidates_used = 0;
}

// Appends the colours of one cell, in list order (descending colour number).
static void gather_cell(int cell) {
    for (int n = vcubos[cell]; n >= 0; n = tpuntos[n].next) {
        const CubePoint &p = tpuntos[n];
        candidates[candidates_used++] = {uint8_t(p.r >> 2), uint8_t(p.g >> 2), uint8_t(p.b >> 2),
                                         uint8_t(n)};
    }
}

// Squared distance bounds from a cell's 8 x 8 x 8 box of targets to a colour.
static inline void box_bounds(int cell, const Candidate &c, int32_t *low, int32_t *high) {
    const int lo[3] = {(cell >> 6) * 8, ((cell >> 3) & 7) * 8, (cell & 7) * 8};
    const int v[3] = {c.r, c.g, c.b};
    *low = *high = 0;
    for (int k = 0; k < 3; k++) {
        int to_lo = v[k] - lo[k], to_hi = v[k] - (lo[k] + 7); // to_lo >= to_hi
        int near = to_hi > 0 ? to_hi : to_lo < 0 ? -to_lo : 0;
        int far = to_lo > -to_hi ? to_lo : -to_hi;
        *low += near * near;
        *high += far * far;
    }
}

// Drops, keeping the order of the rest, the candidates that are farther from
// every target of the cell than some other candidate is from any: they can be
// neither the nearest nor tied with it, so every search result stays the same.
static void prune_candidates(int cell, int32_t first) {
    int32_t nearest_far = INT32_MAX, low[256], high;
    int32_t n = candidates_used - first;
    for (int32_t i = 0; i < n; i++) {
        box_bounds(cell, candidates[first + i], &low[i], &high);
        if (high < nearest_far) nearest_far = high;
    }
    int32_t kept = first;
    for (int32_t i = 0; i < n; i++)
        if (low[i] <= nearest_far) candidates[kept++] = candidates[first + i];
    candidates_used = kept;
}

// The search path from a cell: the cell itself; if it holds fewer than two
// colours its face neighbours; if fewer than three colours are seen, three
// edge neighbours towards the inside of the cube; if still none, the even
// colours of the palette.
static void gather_candidates(int cell) {
    int32_t first = candidates_used;
    int r3 = cell >> 6, g3 = (cell >> 3) & 7, b3 = cell & 7;
    gather_cell(cell);
    if (candidates_used - first < 2) {
        if (r3 > 0) gather_cell(cell - 64);
        if (r3 < 7) gather_cell(cell + 64);
        if (g3 > 0) gather_cell(cell - 8);
        if (g3 < 7) gather_cell(cell + 8);
        if (b3 > 0) gather_cell(cell - 1);
        if (b3 < 7) gather_cell(cell + 1);
        if (candidates_used - first <= 2) {
            int dr = r3 > 0 ? -64 : 64, dg = g3 > 0 ? -8 : 8, db = b3 > 0 ? -1 : 1;
            gather_cell(cell + dr + dg);
            gather_cell(cell + dr + db);
            gather_cell(cell + dg + db);
            if (candidates_used == first) {
                for (int n = 0; n < 256; n += 2)
                    candidates[candidates_used++] = {uint8_t(dac4[n * 3] >> 2),
                                                     uint8_t(dac4[n * 3 + 1] >> 2),
                                                     uint8_t(dac4[n * 3 + 2] >> 2), uint8_t(n)};
            }
        }
    }
    if (candidates_used - first > 8) prune_candidates(cell, first);
    cell_first[cell] = first;
    cell_count[cell] = candidates_used - first;
}

int cube_search(int r, int g, int b) {
    int cell = (r >> 3) * 64 + (g >> 3) * 8 + (b >> 3);
    if (cell_count[cell] < 0) gather_candidates(cell);
    const Candidate *c = candidates + cell_first[cell], *end = c + cell_count[cell];
    const int32_t *dr = cuad[r], *dg = cuad[g], *db = cuad[b];
    // Strictly nearer wins: ties go to the colour examined first.
    int32_t best = INT32_MAX;
    int colour = 0;
    for (; c < end; c++) {
        int32_t d = dr[c->r] + dg[c->g] + db[c->b];
        if (d < best) {
            best = d;
            colour = c->colour;
        }
    }
    return colour;
}

void crear_ghost() {
    ghost_stale = false;
    for (int a = 255; a >= 1; a--) {
        const uint8_t *pa = dac4 + a * 3;
        for (int b = 0; b < a; b++) {
            const uint8_t *pb = dac4 + b * 3;
            // dac4 holds the components x 4, so the 6-bit mix is the sum / 8.
            int c = cube_search((pa[0] + pb[0]) >> 3, (pa[1] + pb[1]) >> 3, (pa[2] + pb[2]) >> 3);
            ghost[a * 256 + b] = uint8_t(c);
            ghost[b * 256 + a] = uint8_t(c);
        }
    }
    for (int k = 0; k < 256; k++) ghost[k * 257] = uint8_t(k);
    for (int k = 0; k < 256; k++) ghost[k] = uint8_t(k);
}

// ---------------------------------------------------------------- save states

void ghost_state_out(StateOut &out) {
    out.raw(ghost_block, sizeof ghost_block);
    out.pod(uint8_t(ghost_stale));
}

void ghost_state_in(StateIn &in) {
    static uint8_t block[sizeof ghost_block];
    uint8_t stale = 0;
    in.raw(block, sizeof block);
    in.pod(stale);
    in.check(stale <= 1);
    if (!in.apply || !in.ok) return;
    // The nearest-colour cube follows the palette restored before; the blend
    // table is the one saved, as it stood.
    init_ghost();
    memcpy(ghost_block, block, sizeof block);
    ghost_stale = stale;
}
