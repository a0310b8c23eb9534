// options.h - the run's settings: the command line, the RYX_* variables and
// the player's settings file, in that order of precedence.
//
// ryx [options] game.img [args...]: options come before the image name, and
// everything from the image name on belongs to the game.  Every setting has
// one name, written once in the settings table (options.cpp): "--NAME" on the
// command line, "NAME = value" in the settings file (runtime/settings_file.h),
// and for most a variable RYX_NAME (upper case, '_' for '-'), which is how a
// bound game, whose arguments all belong to it, gets them.  An option beats
// a variable, which beats the game's section of the file, which beats its
// [default] section.
//
//     RunOptions o;
//     int status = parse_options(argc, argv, bound, &o);  // -1: go on
//     if (status >= 0) return status;  // --help, --version, --print-config, an error
//     apply_options(o);
//
// With no option, no variable and no settings file, apply_options changes
// nothing.
#pragma once

#include <string>
#include <vector>

#include "input/chords.h"
#include "input/mapping.h"

struct RunOptions {
    int scale = 1;                 // output scale; 0: the largest that fits the desktop
    bool scale_given = false;      // a scale was set (full screen keeps it)
    bool aspect = false;           // 200-line modes shown 240 lines high
    bool fullscreen = false;       // start full screen, scaled, centred
    bool quiet = false;            // no trace lines
    bool no_splash = false;        // no start-up picture
    bool files_anywhere = false;   // the game's files may lie outside its folder
    bool fold_case_writes = false; // a write replaces a file named in another case
    bool error_status = false;     // a run ended by an error exits with 1
    bool pause_unfocused = false;  // pause while the window has no keyboard focus
    bool debug = false;            // --debug: the run stops for commands
    int dap_port = 0;              // --dap PORT: an editor debugs the run (0: none)
    int volume = -1;               // master volume 0..100 (-1: as it is, 100)
    double fast = 0;               // speed while the fast keys are held (0: unlimited)
    std::string memory_limit;      // as given ("": half the memory)
    std::string write_limit;       // as given ("": the default)
    std::string load_state;        // a save state to start from ("": none)
    ChordKeys chords[chord_count]; // the player's chords
    std::vector<Mapping> mappings; // the settings file's mapping lines, in order
    int first_arg = 1;             // argv index of the image name (the game's first argument)
};

constexpr int max_output_scale = 8;
constexpr int status_usage = 2; // unknown option or bad value

// Reads the settings file, the variables, then (unless `bound`: the game's
// own arguments) the options.  Prints --help, --version and --print-config
// (status 0) and a one-line error for an unknown option, a bad value or a
// wrong line of the settings file (status 2); -1 when the run goes on.
int parse_options(int argc, char **argv, bool bound, RunOptions *o);
// Hands the settings to the subsystems.
void apply_options(const RunOptions &o);
// The text of --help.
std::string usage_text();
