// save_state.h - save states: everything a game can observe, in one file.
#pragma once

#include <string>

// The states folder of this game ($XDG_DATA_HOME/ryx/GAME/states).
std::string states_folder();
// Saves into slot 1..8 of the states folder / restores from it; a notice on
// the window says how it went.
void save_state_slot(int slot);
void restore_state_slot(int slot);
