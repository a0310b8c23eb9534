// save_state.h - save states: everything a game can observe, in one file, so
// that a restored game goes on exactly as it would have.
//
// A state is taken between two frames: copied at once (capture_state), then
// compressed and written on a worker thread into a temporary beside its file,
// which is renamed over it.  The file:
//
//     "RYXSTATE"  u32 format version  u64 image hash  u64 state bytes
//     u64 compressed bytes  u32 CRC-32 of the compressed bytes  zlib data
//
// The state bytes are every module's part (vm/state_stream.h) in a fixed
// order.  A state of another image, of another format version, or damaged
// is refused with one line naming the file, and nothing changes.
//
//     std::string why;
//     if (!restore_state_file(path, &why)) fprintf(stderr, "%s\n", why.c_str());
//     save_state_slot(3);          // the player's chord: slot 3 of the states folder
#pragma once

#include <string>
#include <vector>

constexpr uint32_t state_format_version = 1;

// The states folder of this game ($XDG_DATA_HOME/ryx/GAME/states) and the
// file of slot n in it.
std::string states_folder();
std::string state_slot_path(int slot);

// The state as it stands, uncompressed.
std::vector<uint8_t> capture_state();
// Compresses and writes a captured state to path (temporary, then rename);
// false with *why.
bool write_state_file(const std::string &path, const std::vector<uint8_t> &state, std::string *why);
// Reads, checks and applies the state in path; false with *why ("PATH: ...")
// and nothing changed when it is refused.
bool restore_state_file(const std::string &path, std::string *why);
// Reads and checks the state in path into *state without applying it;
// false with *why ("PATH: ...") when it is refused.
bool read_state_file(const std::string &path, std::vector<uint8_t> *state, std::string *why);
// Checks and applies captured bytes (as restore_state_file, without the
// file); `check_only`: nothing is applied.
bool apply_state(const std::vector<uint8_t> &state, std::string *why, bool check_only = false);

// The player's chords: the state into slot 1..8 (written on a worker
// thread) / back from it; a notice on the window says how it went.
void save_state_slot(int slot);
void restore_state_slot(int slot);
// Waits for a state still being written (before the run ends).
void finish_state_writes();
