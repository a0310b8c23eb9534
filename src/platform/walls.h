// walls.h - the kernel's walls around a running game.
//
// The game's folder (game_folder.h) and the refusal of the kernel's files
// (kernel_files.h) are checks of the run-time's own.  Should a fault ever let
// a game's image run code of its own, two walls that the kernel keeps stand
// behind them, raised once start-up has opened the window, the sound and the
// keyboard:
//
//   - Landlock: the process reads only the game's folder, the image's folder,
//     the run-time's own files and the system's libraries and data, and
//     writes only the game's folder and the run-time's state and settings
//     folders (with --allow-files-anywhere: every top-level folder but /proc,
//     /sys and /dev).  The sound, graphics and input devices the libraries
//     may open again (a mode change, a controller) stay open to it.
//   - seccomp: no execve, fork, ptrace or new sockets; clone3 answers ENOSYS
//     (the C library then uses clone) and clone only starts threads.
//
//     WallPlan plan{game_folder, image_folder, exebin, false};
//     raise_walls(plan);                 // after start-up, before the game runs
//     puts(walls_description());         // --help: which walls a run gets
//
// A sanitized build raises none (its leak checker needs ptrace); a kernel
// that offers a wall not gets it left out.  Either way the game still runs.
#pragma once

struct WallPlan {
    const char *game_folder;  // read and written ("" with files_anywhere)
    const char *image_folder; // read
    const char *executable;   // read: its appended archive is read on demand ("": none)
    bool files_anywhere;      // every top-level folder but the kernel's
};

// Whether each wall stands in this process.
extern bool landlock_raised;
extern bool seccomp_raised;

// Raises both walls this build and kernel offer; a wall that cannot be
// raised is left out.
void raise_walls(const WallPlan &plan);
// The seccomp wall alone, and the Landlock wall alone; false when not raised.
bool raise_seccomp_wall();
bool raise_landlock_wall(const WallPlan &plan);
// The Landlock version the kernel offers, 0 for none.
int landlock_version();
// True when this build raises walls at all (not a sanitized one).
bool walls_in_this_build();
// One line per wall saying whether a run raises it here and why not;
// found by raising both in a child process.
const char *walls_description();
