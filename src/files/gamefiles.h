// gamefiles.h - the files a game opens itself: the handle table and the file
// built-ins (fopen, fclose, fread, fwrite, fseek, ftell, filelength, flush,
// memory_free), and the helpers the directory and save built-ins share.
//
// A game sees slot k of `tabfiles` as handle 2k+1, so handles are the odd
// numbers 1 to 63 and 0 means no file.  Data moves between a file and mem in
// units of `file_unit` bytes (the global word; 0 or less is read as 1 and
// written back as 1):
//
//     h = fopen("scores.dat", "w");     // 1 for the first file, then 3, 5...
//     fwrite(table, 10, h);             // 10 units from word `table` on
//     fclose(h);
//
// Every transfer checks its first and last word against the game's data
// (`data_address_ok`) before a byte moves.
#pragma once

#include <cstdint>
#include <cstdio>

constexpr int max_files = 32;
extern FILE *tabfiles[max_files]; // open streams; null: free slot

// Start-up: every slot free (streams still open from an earlier run in the
// same process are closed).
void init_tabfiles();

// The value of file_unit, made 1 (in mem too) when it is 0 or less.
int32_t file_unit_value();
// True when word index a may start or end a transfer: 1 to imem_max, or the
// start to the end of a memory block.
bool data_address_ok(int64_t a);
// The NUL-terminated string at word a, inside mem; nullptr when a is outside
// mem or the string runs to the end of mem.  It is the game's own storage.
char *mem_cstr(int32_t a);
// Copies the string at word a into out (cap bytes with the NUL), '\' turned
// into '/'.  False (out empty) when there is no string or it does not fit.
bool game_path(int32_t a, char *out, size_t cap);

// The open game files in a save state (vm/state_stream.h): each slot's path,
// mode and position, and what a "w" file has written so far.  Restored, the
// files this run has open are closed (what they wrote is kept) and the saved
// ones open again; one that cannot prints a line and stays closed.
struct StateOut;
struct StateIn;
void game_files_state_out(StateOut &out);
void game_files_state_in(StateIn &in);
