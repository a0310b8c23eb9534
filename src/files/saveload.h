// saveload.h - save and load: a block of the game's memory to a file and back,
// and the safe way a file the game writes replaces an older one.
//
//     save("game.sav", table, 100);    // 100 units of file_unit bytes from `table`
//     load("game.sav", table);         // the whole file back, from word `table` on
//
// A save goes where open_save_file would put it (the directory named after the
// extension when it exists, else the current directory), but is written to a
// hidden temporary file beside it first and renamed over the old file only once
// it is complete, so a failed save leaves the older file as it was:
//
//     SaveFile s;
//     if (!save_file_begin(name, &s)) return 0;               // can't be created
//     if (fwrite(data, 1, n, s.f) != n) { save_file_abort(&s); return 0; }
//     return save_file_commit(&s);                            // in place now
#pragma once

#include <cstdio>

#include "files/lookup.h"

// SaveFile (lookup.h): the temporary file open for writing, its path (temp)
// and the path it becomes.

// Turns the name's '\' into '/' in place, prints "Looking for save file: %s",
// picks the final path (E/fname+ext when the directory E exists, else
// fname+ext; the directory part of the name is not used) and creates the
// temporary file beside it.  A final path that is a directory or a file that
// may not be written is passed over, as a file that can't be created.  False
// (`full` empty) when neither place will do; else `full` holds the final path.
bool save_file_begin(char *name, SaveFile *s);
// Writes out, syncs and closes the temporary file and renames it over the
// final path; then the name no longer comes from the packfile.  False when
// any step fails: the temporary file is removed, and whatever the final path
// held before and the packed copy stay.
bool save_file_commit(SaveFile *s);
// Closes and removes the temporary file.
void save_file_abort(SaveFile *s);
