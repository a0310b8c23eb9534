// options.cpp - parse_options, apply_options and the --help text.
#include "runtime/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/mixer.h"
#include "platform/case_fold.h"
#include "platform/walls.h"
#include "platform/write_quota.h"
#include "render/video.h"
#include "vm/ceiling.h"
#include "vm/exit.h"
#include "vm/trace.h"
#include "vm/version.h"

const char *usage_text() {
    return "Usage: ryx [options] game.img [args...]\n"
           "Runs a RYX game image. Options come before the image name; the game gets\n"
           "the image's path and every argument after it.\n"
           "\n"
           "Options:\n"
           "  --scale N       show the screen N times larger (1 to 8)\n"
           "  --scale auto    the largest whole scale that fits the desktop\n"
           "  --aspect        show 200-line modes at 4:3 (200 lines shown as 240)\n"
           "  --fullscreen    start full screen, centred and letter-boxed at the largest\n"
           "                  whole scale that fits (or at --scale N)\n"
           "  --quiet         no trace lines (errors are still printed)\n"
           "  --no-splash     no start-up picture\n"
           "  --allow-files-anywhere  let the game's files lie outside its folder (the\n"
           "                  kernel's files and devices stay out of its reach)\n"
           "  --error-status  a run ended by an error exits with 1 (not 26)\n"
           "  --volume N      master volume of the game's sound, 0 to 100 (default 100)\n"
           "  --fold-case-writes  a file the game writes replaces one whose name differs\n"
           "                  only in letter case, instead of making a second file\n"
           "  --write-limit SIZE[,FILES]  the most the game's files may add to the disk\n"
           "                  in one run (default 1G,10000: one GiB and 10,000 files)\n"
           "  --help          this text\n"
           "  --version       the version\n"
           "  --              ends the options (for an image name that starts with -)\n"
           "\n"
           "The same settings from the environment (for bound games too):\n"
           "  RYX_SCALE=N|auto  RYX_ASPECT=1  RYX_FULLSCREEN=1  RYX_QUIET=1  RYX_NO_SPLASH=1\n"
           "  RYX_ALLOW_FILES_ANYWHERE=1  RYX_FOLD_CASE_WRITES=1  RYX_ERROR_STATUS=1\n"
           "  RYX_VOLUME=N\n"
           "  RYX_MEMORY_LIMIT=512M   the most memory the game's resources may hold\n"
           "  RYX_WRITE_LIMIT=1G,10000  as --write-limit\n"
           "\n"
           "Keys in every game:\n"
           "  Alt+X                     end the game\n"
           "  Alt+Enter                 window / full screen\n"
           "  Ctrl+Alt+PageUp/PageDown  scale the window up / down\n"
           "  Ctrl+Alt+P                snapshot SNAPnnnn.PCX\n"
           "  Ctrl+Alt+I                PNG shot into ~/.local/share/ryx/GAME/shots/\n"
           "  Ctrl+Alt+H, Pause         pause / resume\n"
           "  Ctrl+Alt+M                mute / unmute\n"
           "  Ctrl+Alt+Plus / Minus     master volume up / down\n"
           "  Ctrl+Alt+0 / Ctrl+Alt+9   start / stop recording frames outnnnnn.bmp\n"
           "Snapshots and recorded frames are written to the current directory, at the\n"
           "game's own resolution.\n"
           "\n"
           "Runs without a window: SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ryx game.img\n"
           "\n"
           "Exit status: 26 when the game ends (or an error ends it, 1 with\n"
           "--error-status), unless the game chooses another with its exit function; 0\n"
           "for --help and --version; 2 for an unknown option or a bad value.\n";
}

// "1" and other non-empty values other than "0" turn a switch on.
static bool env_switch(const char *name, bool current) {
    const char *v = getenv(name);
    if (!v || !*v) return current;
    return strcmp(v, "0") != 0;
}

// Reads a scale: a whole number 1..max_output_scale or "auto" (0).
static bool parse_scale(const char *text, int *scale) {
    if (strcmp(text, "auto") == 0) {
        *scale = 0;
        return true;
    }
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    if (end == text || *end != 0 || n < 1 || n > max_output_scale) return false;
    *scale = int(n);
    return true;
}

static int usage_error(const char *format, const char *what) {
    fprintf(stderr, "ryx: ");
    fprintf(stderr, format, what);
    fprintf(stderr, " (see ryx --help)\n");
    return status_usage;
}

// Reads a volume: a whole number 0..100.
static bool parse_volume(const char *text, int *volume) {
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    if (end == text || *end != 0 || n < 0 || n > 100) return false;
    *volume = int(n);
    return true;
}

// An option with a value, as "--name value" or "--name=value": true when a
// is that option, with *value its value (null when none follows).
static bool takes_value(const char *a, const char *name, int argc, char **argv, int *i,
                        const char **value) {
    const size_t n = strlen(name);
    if (strncmp(a, name, n) != 0 || (a[n] != 0 && a[n] != '=')) return false;
    *value = a[n] == '=' ? a + n + 1 : (*i + 1 < argc ? argv[++*i] : nullptr);
    return true;
}

int parse_options(int argc, char **argv, bool bound, RunOptions *o) {
    if (const char *v = getenv("RYX_SCALE"); v && *v) {
        if (!parse_scale(v, &o->scale))
            return usage_error("RYX_SCALE must be a whole number from 1 to 8 or auto, not '%s'", v);
        o->scale_given = true;
    }
    o->aspect = env_switch("RYX_ASPECT", o->aspect);
    o->fullscreen = env_switch("RYX_FULLSCREEN", o->fullscreen);
    o->quiet = env_switch("RYX_QUIET", o->quiet);
    o->no_splash = env_switch("RYX_NO_SPLASH", o->no_splash);
    o->files_anywhere = env_switch("RYX_ALLOW_FILES_ANYWHERE", o->files_anywhere);
    o->fold_case_writes = env_switch("RYX_FOLD_CASE_WRITES", o->fold_case_writes);
    o->error_status = env_switch("RYX_ERROR_STATUS", o->error_status);
    if (const char *v = getenv("RYX_VOLUME"); v && *v && !parse_volume(v, &o->volume))
        return usage_error("RYX_VOLUME must be a whole number from 0 to 100, not '%s'", v);
    o->memory_limit = getenv("RYX_MEMORY_LIMIT");
    int64_t bytes = 0, files = 0;
    if (const char *v = getenv("RYX_WRITE_LIMIT"); v && *v) {
        if (!parse_write_limit(v, &bytes, &files))
            return usage_error("RYX_WRITE_LIMIT must be a size such as 1G or 1G,10000, not '%s'",
                               v);
        o->write_limit = v;
    }
    if (bound) return -1;

    int i = 1;
    for (; i < argc; i++) {
        const char *a = argv[i];
        if (a[0] != '-' || a[1] == 0) break; // the image name ("-" is a name too)
        if (strcmp(a, "--") == 0) {
            i++;
            break;
        }
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(usage_text(), stdout);
            printf("\nThe walls the kernel keeps around a game on this machine:\n%s",
                   walls_description());
            return 0;
        }
        if (strcmp(a, "--version") == 0) {
            printf("ryx %s\n", ryx_version);
            return 0;
        }
        const char *value = nullptr;
        if (takes_value(a, "--scale", argc, argv, &i, &value)) {
            if (!value) return usage_error("%s needs a value: a number from 1 to 8, or auto", a);
            if (!parse_scale(value, &o->scale))
                return usage_error("--scale takes a number from 1 to 8 or auto, not '%s'", value);
            o->scale_given = true;
        } else if (strcmp(a, "--aspect") == 0) {
            o->aspect = true;
        } else if (strcmp(a, "--fullscreen") == 0) {
            o->fullscreen = true;
        } else if (strcmp(a, "--quiet") == 0) {
            o->quiet = true;
        } else if (strcmp(a, "--no-splash") == 0) {
            o->no_splash = true;
        } else if (strcmp(a, "--allow-files-anywhere") == 0) {
            o->files_anywhere = true;
        } else if (strcmp(a, "--fold-case-writes") == 0) {
            o->fold_case_writes = true;
        } else if (strcmp(a, "--error-status") == 0) {
            o->error_status = true;
        } else if (takes_value(a, "--volume", argc, argv, &i, &value)) {
            if (!value) return usage_error("%s needs a value: a number from 0 to 100", a);
            if (!parse_volume(value, &o->volume))
                return usage_error("--volume takes a number from 0 to 100, not '%s'", value);
        } else if (takes_value(a, "--write-limit", argc, argv, &i, &value)) {
            if (!value) return usage_error("%s needs a value: a size such as 1G or 1G,10000", a);
            if (!parse_write_limit(value, &bytes, &files))
                return usage_error("--write-limit takes a size such as 1G or 1G,10000, not '%s'",
                                   value);
            o->write_limit = value;
        } else {
            return usage_error("unknown option '%s'", a);
        }
    }
    o->first_arg = i;
    return -1;
}

void apply_options(const RunOptions &o) {
    if (o.quiet) trace_enabled = false;
    output_scale = o.scale;
    output_scale_given = o.scale_given;
    output_aspect = o.aspect;
    output_fullscreen = o.fullscreen;
    if (o.no_splash) splash_enabled = false;
    fold_case_writes = o.fold_case_writes;
    errors_exit_one = o.error_status;
    if (o.volume >= 0) master_level = o.volume;
    // An unreadable limit is not fatal: the default stands and a line says so.
    init_write_quota(o.write_limit); // read already: parse_options refused a bad one
    if (!init_memory_ceiling(o.memory_limit))
        fprintf(stderr, "RYX_MEMORY_LIMIT: not a size such as 512M or 2G; the limit is half of "
                        "the physical memory\n");
}
