// lookup.h - finding a resource file by the name a game gives, and where saves go.
//
// ryx_open_file(name) tries, in order, from the current directory (E is the
// extension without its dot; the extension starts at the FIRST dot of the
// last component, so "a.b.fpg" has E "b.fpg"):
//
//     N (the name, backslashes turned into '/' in place)
//     E/N, then E/N in upper case
//     fname+ext, in its case, upper case, lower case
//     E/fname+ext, in its case and lower case
//     the data archive (archive.h)
//     N, E/N, fname+ext and E/fname+ext with each component matched
//     ignoring the case of its letters (platform/case_fold.h)
//     for a resource, the same four in the image's folder, as written and
//     folded (a game started from another folder)
//
// It prints "trying to load [name]" first and "failed to load <last path>"
// when nothing was found.  `full` holds the path that opened (or the last one
// tried), and is empty after a failed lookup.  Paths longer than the system
// takes are never tried.  Only regular files open: a directory of the same
// name is passed over.  A file that exists but cannot be read counts as not
// found, and the lookup keeps its path and the system's reason in
// `lookup_refused` for the loader's report (lookup_refusal_report).
//
// Names usually live in mem: the caller makes sure they are NUL-terminated
// inside it.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int full_size = PATH_MAX; // the system's longest path, its NUL included
extern char full[full_size];        // path tried last

// A file the last lookup found but could not read (its path and errno), or
// an empty path.
struct LookupRefusal {
    char path[full_size];
    int error;
};
extern LookupRefusal lookup_refused;
// The name the last lookup was asked for and the paths it tried, in order
// ("the data archive" for the archive), for the line that a not-found error
// which ends the run prints.
extern char lookup_asked[full_size];
extern std::vector<std::string> lookup_tried;

// A read-only stream for name, or null.  name is changed in place ('\' -> '/').
// resource: also look in the image's folder (not for the game's own reads).
FILE *ryx_open_file(char *name, bool resource = true);
// Creates the file a game writes ("wb"): E/fname+ext when that directory
// exists, else fname+ext in the current directory; the directory part of the
// name is not used.  Marks the name deleted in the packfile first.  Prints
// "Looking for save file: %s".  Null (and `full` empty) when it can't be made.
FILE *open_save_file(char *name);

// A save made whole or not at all: the same choice of place as open_save_file
// (and the same line printed), but the stream writes a new temporary file in
// that folder; `full` holds the final path.  close_save_file then renames the
// temporary over the final path when keep is true and everything reached the
// disk, or removes it.  An existing file is therefore replaced only by a
// complete one, which keeps its permissions; only then does the name stop
// coming from the packfile.
//
//     SaveFile s;
//     if (!open_save_temp(name, &s)) ...            // could not be created
//     int error = write(s.f) ? 0 : errno;
//     if (!close_save_file(&s, error)) ...          // nothing left behind
//
// The temporary is ".<name>.<pid>-<k>.tmp" in the folder of the file: its
// leading dot keeps it out of the directory listing, remove and the file
// built-ins' patterns.  A kill while it is written leaves it behind; the next
// temporary made for the same file removes those of processes no longer
// running (two copies of a game in one folder leave each other's alone).
//
// What the file adds to the disk is taken from the write quota
// (platform/write_quota.h) when it replaces the old one: a file that would
// pass the quota is not kept, and the line gives the system's reason for a
// full quota.  A writer that streams (fopen's "w") takes its growth as it
// writes, in `taken` and `file_taken`, so that it stops at the quota.
struct SaveFile {
    FILE *f;
    char temp[full_size]; // the temporary's path
    char path[full_size]; // the final path
    int64_t old_size;     // the size of the file it replaces, -1: none
    int64_t high;         // the temporary's size so far, for a streaming writer
    int64_t taken;        // bytes of the quota taken for it so far
    bool file_taken;      // the new file taken from the quota
};
bool open_save_temp(char *name, SaveFile *s);
// The same for the final path `path` as it stands (no choice of place), the
// stream opened in `mode` ("wb" or "w+b").
bool open_temp_for(const char *path, SaveFile *s, const char *mode = "wb");
// True when the file is complete at its final path.  write_error is the
// caller's errno of a failed write (0: none; -1: a failure the caller
// reports itself); on any other failure the temporary is removed and one
// line on standard error names the file and the reason.
bool close_save_file(SaveFile *s, int write_error);
