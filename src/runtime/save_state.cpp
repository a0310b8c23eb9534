// save_state.cpp - writing and reading save states.
#include "runtime/save_state.h"

#include "render/capture.h"

std::string states_folder() { return ""; }
void save_state_slot(int) {}
void restore_state_slot(int) {}
