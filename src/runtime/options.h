// options.h - the command line and the RYX_* variables of the environment.
//
// ryx [options] game.img [args...]: options come before the image name, and
// everything from the image name on belongs to the game.  The same settings
// can come from the environment (RYX_SCALE, RYX_ASPECT, RYX_FULLSCREEN,
// RYX_QUIET, RYX_NO_SPLASH, RYX_ALLOW_FILES_ANYWHERE, RYX_WRITE_LIMIT,
// RYX_FOLD_CASE_WRITES, RYX_ERROR_STATUS, RYX_VOLUME), which is how a bound game,
// whose arguments all belong to it, gets them; an option given on the command line wins.
//
//     RunOptions o;
//     int status = parse_options(argc, argv, bound, &o);  // -1: go on
//     if (status >= 0) return status;                      // --help, --version, an error
//     apply_options(o);
//
// With no option and no variable set, apply_options changes nothing.
#pragma once

struct RunOptions {
    int scale = 1;                      // output scale; 0: the largest that fits the desktop
    bool scale_given = false;           // --scale or RYX_SCALE given (full screen keeps it)
    bool aspect = false;                // 200-line modes shown 240 lines high
    bool fullscreen = false;            // start full screen, scaled, centred
    bool quiet = false;                 // no trace lines
    bool no_splash = false;             // no start-up picture
    bool files_anywhere = false;        // the game's files may lie outside its folder
    bool fold_case_writes = false;      // a write replaces a file named in another case
    bool error_status = false;          // a run ended by an error exits with 1
    int volume = -1;                    // master volume 0..100 (-1: as it is, 100)
    const char *memory_limit = nullptr; // RYX_MEMORY_LIMIT as given (null: half the memory)
    const char *write_limit = nullptr;  // --write-limit or RYX_WRITE_LIMIT (null: the default)
    int first_arg = 1;                  // argv index of the image name (the game's first argument)
};

constexpr int max_output_scale = 8;
constexpr int status_usage = 2; // unknown option or bad value

// Reads the variables, then (unless `bound`: the game's own arguments) the
// options.  Prints --help and --version (status 0) and a one-line error for
// an unknown option or a bad value (status 2); -1 when the run goes on.
int parse_options(int argc, char **argv, bool bound, RunOptions *o);
// Hands the settings to the trace lines and the video output.
void apply_options(const RunOptions &o);
// The text of --help.
const char *usage_text();
