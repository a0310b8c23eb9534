// ceiling.h - one ceiling for the memory that a game's resources hold.
//
// Maps, graphic files, fonts, sounds, songs and memory blocks are counted
// against `memory_ceiling` (by default half of the machine's physical memory;
// the RYX_MEMORY_LIMIT setting, read at start-up, overrides it).  A load or a
// creation that would pass it fails with error 100 instead of driving the
// machine into swap.  Buffers are counted by their allocated size:
//
//     uint8_t *m = static_cast<uint8_t *>(held_alloc(bytes, true)); // null: over, or no memory
//     ...
//     held_free(m);
//     if (!hold(data)) { free(data); e(err_no_memory); }            // a loaded buffer kept
//     if (!can_hold(size)) ...                                      // before reading a file
#pragma once

#include <cstddef>
#include <cstdint>

extern uint64_t held_bytes;     // bytes counted now
extern uint64_t memory_ceiling; // the most they may reach

// True when `bytes` more stay within the ceiling.
bool can_hold(uint64_t bytes);
// Allocates and counts `bytes` (zeroed if asked); null when that would pass
// the ceiling or the allocator fails.
void *held_alloc(size_t bytes, bool zeroed);
// Counts a malloc'ed buffer that is now kept; false (nothing counted, the
// buffer untouched) when it would pass the ceiling.  Null counts as nothing.
bool hold(void *p);
// Uncounts and frees a buffer counted by held_alloc or hold (null: nothing).
void held_free(void *p);
// Counts and uncounts memory allocated elsewhere (the mixer's samples).
bool hold_bytes(uint64_t bytes);
void release_bytes(uint64_t bytes);

// Reads a size such as "512M", "2G", "65536K" or "1048576" (bytes); false for
// anything else (an empty text, a zero, junk after the unit).
bool parse_memory_size(const char *text, uint64_t *bytes);
// Sets the ceiling from the setting's text when it holds a size, else to half
// of the physical memory; returns false when a setting was given but unreadable.
bool init_memory_ceiling(const char *setting);
