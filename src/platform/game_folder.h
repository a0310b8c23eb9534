// game_folder.h - the folders a game's files may be in.  A downloaded game is
// code from anywhere: its file built-ins and its resource lookups reach the
// game's folder (the working directory at start), and for reading also the
// folder that holds its image, and nothing else.
//
//     set_game_folder(".", "/games/ship/ship.img");   // at start-up
//     if (!game_may_reach("../secret.txt", false))    // outside: a failed try
//         ...
//     game_folder_report();    // one line naming the first path refused, if any
//
// A path is taken as the system would take it: relative to the current
// folder, "." and ".." as they stand, symbolic links followed as far as the
// path exists; what lies under the game's folder (or the image's, for a
// read) is allowed.  A component beginning with "." (a hidden file, other
// than "." and "..") is refused like a path outside.  With no game folder
// set (tests, or --allow-files-anywhere) every path is allowed.
#pragma once

#include <string>

// The game's folder ("" when every path is allowed) and the image's.
extern char game_folder[4096];
extern char image_folder[4096];
// The image's file name without its extension: the game's name for the
// run-time's own folders (shots, states).
extern char image_name[256];
// The run-time's own folder `what` for this game ("shots", "states"):
// $XDG_DATA_HOME/ryx/GAME/what, GAME the image's name ("game" without one);
// "" when there is no data folder.
std::string game_data_folder(const char *what);

// Sets both from the folder and the image's path (each resolved); false
// when the folder cannot be resolved (every path is then allowed).
bool set_game_folder(const char *folder, const char *image_path);
// The image's folder alone (resources are looked for there too), for a run
// whose paths are all allowed.
void set_image_folder(const char *image_path);
// Every path is allowed from now on (the image's folder is kept).
void allow_files_anywhere();

// True when the game may reach path (write: to create, change or remove it).
// A refusal is noted for game_folder_report.
bool game_may_reach(const char *path, bool write);
// The first path refused since the last report, "" for none; cleared by
// game_folder_report and by game_folder_forget.
const char *game_folder_refused();
// Prints "<path>: outside the game's folder" on standard error for the path
// noted, if any, and forgets it.
void game_folder_report();
void game_folder_forget();
