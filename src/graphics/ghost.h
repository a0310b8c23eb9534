// ghost.h - the blend table for translucent drawing and its colour-cube search.
//
// ghost[a * 256 + b] is the palette colour that best shows the even mix of
// colours a and b; a translucent pixel costs one lookup.  Row 0 is the
// identity (ghost[b] == b), the diagonal gives a itself.  Every palette
// installation (nueva_paleta) computes the cube at once and leaves the table
// to be built when a translucent drawing first needs it:
//
//     init_ghost();   // dac4 and the 8 x 8 x 8 cube of palette colours
//     crear_ghost();  // 32,640 nearest-colour searches through the cube
//     const uint8_t *t = ghost_ready();  // crear_ghost first when it is due
//
// The search looks in the target's cube cell, then its face and edge
// neighbours, and only when all are empty in the even colours of the palette,
// so the table is close to an exact nearest-colour table but not always equal.
// Components above 63 (malformed palettes) count as 63 here.
#pragma once

#include <cstdint>

extern uint8_t *ghost;       // 65536 bytes, the last 64 KiB of a 66048-byte block
extern int32_t cuad[64][64]; // cuad[i][j] = (i - j)^2
extern uint8_t dac4[768];    // paleta x 4 (components clamped to 63 first)

// One palette colour in the cube: components x 4 and the next colour of its cell.
struct CubePoint {
    int32_t r, g, b;
    int32_t next; // colour index, -1 at the end of the cell
};
extern CubePoint tpuntos[256];
extern int32_t vcubos[512]; // first colour of each cell (R3 * 64 + G3 * 8 + B3), -1 when empty

// Start-up: cuad filled, ghost cleared.
void init_ghost_tables();
// Recomputes dac4 and rebuilds the cells from paleta.
void init_ghost();
// Fills ghost from the cells.
void crear_ghost();
// The cells changed since the table was last filled.
extern bool ghost_stale;
// ghost, filled first when it is stale and is the run-time's own table (a
// table a harness installed is left as it is).
uint8_t *ghost_ready();
// The colour the cube search gives for the 6-bit target (r, g, b).
int cube_search(int r, int g, int b);

// The blend table as it stands, in a save state (vm/state_stream.h).
struct StateOut;
struct StateIn;
void ghost_state_out(StateOut &out);
void ghost_state_in(StateIn &in);
