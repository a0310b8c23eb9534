// ghost.cpp - the blend table and the colour-cube nearest-colour search.
#include "graphics/ghost.h"

#include <cstring>

#include "graphics/palette.h"

static uint8_t ghost_block[66048];
uint8_t *ghost = ghost_block + 512;
int32_t cuad[64][64];
uint8_t dac4[768];
CubePoint tpuntos[256];
int32_t vcubos[512];

// A palette component as the cube sees it: malformed values above 63 saturate,
// so cell coordinates stay in 0..7 and cuad indices in 0..63.
static inline int comp6(uint8_t c) { return c > 63 ? 63 : c; }

void init_ghost_tables() {
    for (int i = 0; i < 64; i++)
        for (int j = 0; j < 64; j++) cuad[i][j] = (i - j) * (i - j);
    memset(ghost_block, 0, sizeof ghost_block);
}

void init_ghost() {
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
}

// Running state of one cube search.
struct Search {
    const int32_t *dr, *dg, *db; // cuad rows of the target's components
    int32_t best;
    int colour;
    int examined;
};

// Walks one cell's list (descending colour order); strictly nearer wins.
static inline void search_cell(Search &s, int cell) {
    for (int n = vcubos[cell]; n >= 0; n = tpuntos[n].next) {
        const CubePoint &p = tpuntos[n];
        int32_t d = s.dr[p.r >> 2] + s.dg[p.g >> 2] + s.db[p.b >> 2];
        s.examined++;
        if (d < s.best) {
            s.best = d;
            s.colour = n;
        }
    }
}

int cube_search(int r, int g, int b) {
    Search s{cuad[r], cuad[g], cuad[b], 65536, 0, 0};
    int r3 = r >> 3, g3 = g >> 3, b3 = b >> 3;
    int cell = r3 * 64 + g3 * 8 + b3;
    search_cell(s, cell);
    if (s.examined >= 2) return s.colour;
    // Face neighbours inside the cube.
    if (r3 > 0) search_cell(s, cell - 64);
    if (r3 < 7) search_cell(s, cell + 64);
    if (g3 > 0) search_cell(s, cell - 8);
    if (g3 < 7) search_cell(s, cell + 8);
    if (b3 > 0) search_cell(s, cell - 1);
    if (b3 < 7) search_cell(s, cell + 1);
    if (s.examined > 2) return s.colour;
    // Three edge neighbours, towards the inside of the cube on each axis.
    int dr = r3 > 0 ? -64 : 64, dg = g3 > 0 ? -8 : 8, db = b3 > 0 ? -1 : 1;
    search_cell(s, cell + dr + dg);
    search_cell(s, cell + dr + db);
    search_cell(s, cell + dg + db);
    if (s.examined > 0) return s.colour;
    // Sparse neighbourhood: every second colour of the palette.
    int tr = r * 4, tg = g * 4, tb = b * 4;
    int32_t best = 0x7fffffff;
    int colour = 0;
    for (int n = 0; n < 256; n += 2) {
        int32_t er = tr - dac4[n * 3], eg = tg - dac4[n * 3 + 1], eb = tb - dac4[n * 3 + 2];
        int32_t d = er * er + eg * eg + eb * eb;
        if (d < best) {
            best = d;
            colour = n;
        }
    }
    return colour;
}

void crear_ghost() {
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
