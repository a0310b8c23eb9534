// vm_state.h - the virtual machine's part of a save state: mem below the
// arena (the image, the process blocks, the extra area), the registers, the
// clock and pacing, the saved stacks, the ignored errors and the scratch
// strings' index.  The arena's words are the memory blocks' business
// (logic/blocks.h): outside blocks they are zero.
//
//     vm_state_out(out);                 // saving, between two frames
//     vm_state_in(in);                   // restoring (twice: check, then apply)
#pragma once

#include "vm/state_stream.h"

void vm_state_out(StateOut &out);
void vm_state_in(StateIn &in);
