// options.cpp - the settings table, parse_options, apply_options and --help.
#include "runtime/options.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/mixer.h"
#include "platform/case_fold.h"
#include "platform/walls.h"
#include "platform/write_quota.h"
#include "render/video.h"
#include "runtime/player_keys.h"
#include "runtime/settings_file.h"
#include "vm/ceiling.h"
#include "vm/debugger.h"
#include "vm/exit.h"
#include "vm/trace.h"
#include "vm/version.h"

namespace {

// ---------------------------------------------------------------- values

// Reads a scale: a whole number 1..max_output_scale or "auto" (0).
bool take_scale(const char *text, RunOptions *o) {
    // The word "auto" is kept as 0, the value output_scale reads as fit the desktop. Digits cannot
    // give it, since the range check below refuses 0.
    if (strcmp(text, "auto") == 0) {
        o->scale = 0;
    } else {
        char *end = nullptr;
        long n = strtol(text, &end, 10);
        // No digits at all leaves end at text, and trailing characters leave *end nonzero, so "",
        // "x2" and "2x" are refused. The range is tested on the long, before the narrowing to int.
        if (end == text || *end != 0 || n < 1 || n > max_output_scale) return false;
        o->scale = int(n);
    }
    // Set for "auto" and for an explicit 1 as well, so a scale that was asked for can be told from
    // the built-in 1.
    o->scale_given = true;
    return true;
}

bool take_volume(const char *text, RunOptions *o) {
    char *end = nullptr;
    long n = strtol(text, &end, 10);
    // 0 is a valid volume, unlike a scale of 0. A number too large for long comes back from strtol
    // as LONG_MAX and fails the range check.
    if (end == text || *end != 0 || n < 0 || n > 100) return false;
    o->volume = int(n);
    return true;
}

bool take_fast(const char *text, RunOptions *o) {
    // The words are compared whole, so "02" or "3" is refused. "max" is kept as 0, which
    // apply_options hands on as fast_speed.
    if (strcmp(text, "max") == 0)
        o->fast = 0;
    else if (strcmp(text, "2") == 0)
        o->fast = 2;
    else if (strcmp(text, "4") == 0)
        o->fast = 4;
    else
        return false;
    return true;
}

bool take_write_limit(const char *text, RunOptions *o) {
    // The parsed numbers are thrown away: the call only checks the text. The text itself is kept,
    // and init_write_quota receives it in apply_options.
    int64_t bytes = 0, files = 0;
    if (!parse_write_limit(text, &bytes, &files)) return false;
    o->write_limit = text;
    return true;
}

bool take_memory_limit(const char *text, RunOptions *o) {
    // The text is stored before the check, where take_write_limit stores it after. A refused
    // variable thus still reaches init_memory_ceiling through apply_options; swapping the two
    // steps would lose the message printed there.
    uint64_t bytes = 0;
    o->memory_limit = text; // a variable's bad value is reported when applied
    return parse_memory_size(text, &bytes);
}

bool take_dap_port(const char *text, RunOptions *o) {
    char *end = nullptr;
    const long n = strtol(text, &end, 10);
    // Port 0 is refused along with text that is not a whole number; 65535 is the highest TCP port.
    if (end == text || *end != 0 || n < 1 || n > 65535) return false;
    o->dap_port = int(n);
    return true;
}

bool take_load_state(const char *text, RunOptions *o) {
    o->load_state = text;
    // Only an empty name is refused here, as in "--load-state="; whether the file exists is not
    // checked at this point.
    return text[0] != 0;
}

// A switch's setter: value "1" or "0".
template <bool RunOptions::*field> bool take_switch(const char *value, RunOptions *o) {
    // Looks at the first character only, which is enough because callers turn their own words into
    // "1" or "0" first. A raw "yes" passed here would switch the field off.
    o->*field = value[0] == '1';
    return true;
}

template <Chord c> bool take_chord(const char *value, RunOptions *o) {
    // The chord is a template argument, so each one gets a plain function that fits Setting::take,
    // and c picks its place in o->chords.
    return parse_chord_keys(value, &o->chords[c]);
}

// ---------------------------------------------------------------- the table

struct Setting {
    // Stored without the dashes; setting_named compares it exactly, letter case included.
    const char *name;                               // --name, and its name in the settings file
    // Where this is null, the variables' step of parse_options skips the row.
    const char *variable;                           // RYX_..., or null
    // Also decides how the setting is read: null means the option takes no "=value" and the file
    // wants a yes or no word. Otherwise the text is quoted in the error messages.
    const char *expects;                            // what a value looks like; null for a switch
    // Text for --print-config only; it is never parsed ("half the memory" could not be). The value
    // that really stands comes from RunOptions, so the two must be changed together.
    const char *builtin;                            // what stands when nothing sets it
    bool (*take)(const char *value, RunOptions *o); // false: not a value it takes
    // Where this is false, take_line reports the name as an unknown setting.
    bool in_file = true;                            // may stand in the settings file
};

// Makes one table row per entry of RYX_CHORDS. The id is pasted into the chord's enumerator to
// choose the setter; `does` is left unused here, and the null means a chord has no variable.
#define RYX_CHORD_SETTING(id, name, keys, does)                                                    \
    {name, nullptr, "keys such as Ctrl+Alt+H or Ctrl+Shift+F5, or off", keys,                      \
     take_chord<chord_##id>},

// The order matters: a row's position is its index in InForce, and print_config takes the last
// chord_count rows to be the chords. New settings go before RYX_CHORDS.
const Setting settings[] = {
    {"scale", "RYX_SCALE", "a number from 1 to 8 or auto", "1", take_scale},
    {"aspect", "RYX_ASPECT", nullptr, "no", take_switch<&RunOptions::aspect>},
    {"fullscreen", "RYX_FULLSCREEN", nullptr, "no", take_switch<&RunOptions::fullscreen>},
    {"quiet", "RYX_QUIET", nullptr, "no", take_switch<&RunOptions::quiet>},
    {"no-splash", "RYX_NO_SPLASH", nullptr, "no", take_switch<&RunOptions::no_splash>},
    {"allow-files-anywhere", "RYX_ALLOW_FILES_ANYWHERE", nullptr, "no",
     take_switch<&RunOptions::files_anywhere>},
    {"fold-case-writes", "RYX_FOLD_CASE_WRITES", nullptr, "no",
     take_switch<&RunOptions::fold_case_writes>},
    {"error-status", "RYX_ERROR_STATUS", nullptr, "no", take_switch<&RunOptions::error_status>},
    {"pause-unfocused", "RYX_PAUSE_UNFOCUSED", nullptr, "no",
     take_switch<&RunOptions::pause_unfocused>},
    {"volume", "RYX_VOLUME", "a number from 0 to 100", "100", take_volume},
    {"fast", "RYX_FAST", "max, 2 or 4", "max", take_fast},
    {"write-limit", "RYX_WRITE_LIMIT", "a size such as 1G or 1G,10000", "1G,10000",
     take_write_limit},
    {"memory-limit", "RYX_MEMORY_LIMIT", "a size such as 512M or 2G", "half the memory",
     take_memory_limit},
    {"load-state", "RYX_LOAD_STATE", "a save-state file", "none", take_load_state, false},
    {"debug", nullptr, nullptr, "no", take_switch<&RunOptions::debug>, false},
    {"dap", nullptr, "a port number from 1 to 65535", "none", take_dap_port, false},
    RYX_CHORDS(RYX_CHORD_SETTING)};
#undef RYX_CHORD_SETTING

constexpr int setting_count = int(sizeof settings / sizeof settings[0]);

// Returns a pointer into the table itself, not a copy, because take() works out the row's index
// from its address.
const Setting *setting_named(const std::string &name) {
    for (const Setting &s : settings)
        if (name == s.name) return &s;
    return nullptr;
}

// What a setting holds in this run, and where it came from.
struct InForce {
    // Both arrays run parallel to `settings`, one entry per row, and hold the text to show rather
    // than parsed values.
    std::string value[setting_count];
    std::string from[setting_count];
    // These run parallel to RunOptions::mappings: entry k of each belongs to mapping k, and
    // take_line adds and erases in all three together.
    std::vector<std::string> mapping_lines, mapping_from;
};

// Returns the exit status so that parse_options can report and leave in a single statement.
int usage_error(const std::string &line) {
    fprintf(stderr, "ryx: %s (see ryx --help)\n", line.c_str());
    return status_usage;
}

// Reads a switch's word in the settings file into "1" or "0"; null when it is none.
const char *switch_word(const std::string &v) {
    // Letter case is ignored, so "Yes" and "ON" both give "1". Only the settings file goes through
    // these words; the variables have their own rule in parse_options.
    for (const char *on : {"yes", "true", "on", "1"})
        if (strcasecmp(v.c_str(), on) == 0) return "1";
    for (const char *off : {"no", "false", "off", "0"})
        if (strcasecmp(v.c_str(), off) == 0) return "0";
    return nullptr;
}

// One value of setting s from the source `from`: false when it is not one
// the setting takes.
bool take(const Setting &s, const std::string &value, const std::string &from, RunOptions *o,
          InForce *f) {
    // The index is the distance from the start of the table, so s must refer to an element of
    // `settings`; a copy would give a meaningless index.
    const int i = int(&s - settings);
    // On a refusal f is left alone, so the value and source shown remain those of the last
    // accepted layer.
    if (!s.take(value.c_str(), o)) return false;
    f->value[i] = s.expects ? value : value == "1" ? "yes" : "no";
    f->from[i] = from;
    return true;
}

// The file's name of the image the run will load: the executable's for a
// bound game, else the first argument that is not an option.
std::string game_file_name(int argc, char **argv, bool bound, int first_arg) {
    // With no image name on the command line the path is empty, and so is the result, which
    // print_config shows as "every game".
    const char *path = bound ? argv[0] : first_arg < argc ? argv[first_arg] : "";
    const char *slash = strrchr(path, '/');
    // "games/a/game.img" gives "game.img", the form the section names of the settings file are
    // compared with.
    return slash ? slash + 1 : path;
}

// An option with a value, as "--name value" or "--name=value": true when a
// is that option, with *value its value (null when none follows).
bool takes_value(const char *a, const char *name, int argc, char **argv, int *i,
                 const char **value) {
    const size_t n = strlen(name);
    // The character after the name must end the argument or be '=', so "--configure" is not taken
    // for "--config".
    if (strncmp(a, name, n) != 0 || (a[n] != 0 && a[n] != '=')) return false;
    *value = a[n] == '=' ? a + n + 1 : (*i + 1 < argc ? argv[++*i] : nullptr);
    // True even when *value is null, which lets the caller tell a missing value from a different
    // option. When the value was the next argument, *i already stands on it and the caller's loop
    // steps past it.
    return true;
}

} // namespace

std::string usage_text() {
    // The ranges and defaults in this text are written out by hand, as in the settings table; a
    // changed limit or default has to be changed here too.
    std::string s =
        "Usage: ryx [options] game.img [args...]\n"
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
        "  --fast max|2|4  the speed while the fast keys are held (default max: as\n"
        "                  fast as the machine allows)\n"
        "  --pause-unfocused  pause while the window does not have the keyboard focus\n"
        "  --load-state FILE  start from a save state of this game\n"
        "  --debug         stop before the first instruction and take debugger\n"
        "                  commands on standard input (break, step, next, print...;\n"
        "                  'help' at its prompt lists them)\n"
        "  --dap PORT      wait for an editor on 127.0.0.1:PORT and let it debug the\n"
        "                  run through the Debug Adapter Protocol\n"
        "  --fold-case-writes  a file the game writes replaces one whose name differs\n"
        "                  only in letter case, instead of making a second file\n"
        "  --write-limit SIZE[,FILES]  the most the game's files may add to the disk\n"
        "                  in one run (default 1G,10000: one GiB and 10,000 files)\n"
        "  --memory-limit SIZE  the most memory the game's resources may hold (default\n"
        "                  half of the physical memory)\n"
        "  --config FILE   the settings file to read (default\n"
        "                  ~/.config/ryx/ryx.conf, or under $XDG_CONFIG_HOME)\n"
        "  --print-config  show the settings in force and where each came from\n"
        "  --help          this text\n"
        "  --version       the version\n"
        "  --              ends the options (for an image name that starts with -)\n"
        "\n"
        "The same settings from the environment (for bound games too), named\n"
        "RYX_ and the option's name in capitals with '_' for '-':\n"
        "  RYX_SCALE=N|auto  RYX_ASPECT=1  RYX_FULLSCREEN=1  RYX_QUIET=1  RYX_NO_SPLASH=1\n"
        "  RYX_ALLOW_FILES_ANYWHERE=1  RYX_FOLD_CASE_WRITES=1  RYX_ERROR_STATUS=1\n"
        "  RYX_VOLUME=N  RYX_FAST=max  RYX_PAUSE_UNFOCUSED=1  RYX_LOAD_STATE=FILE\n"
        "  RYX_MEMORY_LIMIT=512M  RYX_WRITE_LIMIT=1G,10000  RYX_CONFIG=FILE\n"
        "\n"
        "The settings file: INI lines \"name = value\" with the options' names, under\n"
        "[default] for every game and [game.img] for the game of that image file;\n"
        "\"map KEY = KEY\" and \"map pad-button-N = KEY\" lines remap keys and a pad.\n"
        "An option beats a variable, which beats the game's section, which beats\n"
        "[default].\n"
        "\n"
        "Keys in every game:\n"
        "  Alt+X                     end the game\n"
        "  Alt+Enter                 window / full screen\n"
        "  Ctrl+Alt+PageUp/PageDown  scale the window up / down\n"
        "  Ctrl+Alt+P                snapshot SNAPnnnn.PCX\n"
        "  Ctrl+Alt+0 / Ctrl+Alt+9   start / stop recording frames outnnnnn.bmp\n"
        "Snapshots and recorded frames are written to the current directory, at the\n"
        "game's own resolution.\n"
        "The player's keys (each the setting in brackets, to rebind or turn off):\n";
    // The player's keys are listed from chord_info, so a chord added there appears in the help
    // without an edit here.
    for (const ChordInfo &c : chord_info) {
        char line[300];
        // Keys too long for their column stand on a line of their own.
        if (strlen(c.defaults) > 26)
            snprintf(line, sizeof line, "  %s\n  %-26s %s [%s]\n", c.defaults, "", c.does, c.name);
        else
            snprintf(line, sizeof line, "  %-26s %s [%s]\n", c.defaults, c.does, c.name);
        s += line;
    }
    s += "PNG shots and save states are kept in ~/.local/share/ryx/GAME/ (or under\n"
         "$XDG_DATA_HOME).\n"
         "\n"
         "Runs without a window: SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ryx game.img\n"
         "\n"
         "Exit status: 26 when the game ends (or an error ends it, 1 with\n"
         "--error-status), unless the game chooses another with its exit function; 0\n"
         "for --help, --version and --print-config; 2 for an unknown option, a bad\n"
         "value or a wrong line of the settings file.\n";
    return s;
}

namespace {

// A value given on the command line.
struct Given {
    // Points into `settings`, as take() needs when the value is finally applied.
    const Setting *setting;
    std::string value;
    std::string from;
};

void print_config(const InForce &f, const std::string &file, const std::string &game,
                  const RunOptions &o) {
    printf("# the settings in force for %s; the settings file: %s\n",
           game.empty() ? "every game" : game.c_str(), file.empty() ? "none" : file.c_str());
    // Rows print in table order. Sixteen settings stand before the chords, so row 16 is the first
    // chord and shows o.chords[0]; this needs the chord rows in the order of the chord indices.
    for (int i = 0; i < setting_count; i++) {
        std::string value = f.value[i];
        if (i >= setting_count - chord_count)
            value = chord_keys_text(o.chords[i - (setting_count - chord_count)]);
        // The setting is padded to 40 columns to line up the sources; a longer one pushes its own
        // source to the right.
        printf("%-40s # %s\n", (std::string(settings[i].name) + " = " + value).c_str(),
               f.from[i].c_str());
    }
    for (size_t m = 0; m < f.mapping_lines.size(); m++)
        printf("%-40s # %s\n", f.mapping_lines[m].c_str(), f.mapping_from[m].c_str());
}

// Two mapping lines of which the later replaces the earlier.
bool same_source(const Mapping &a, const Mapping &b) {
    if (a.kind != b.kind) return false;
    // For these two kinds the target identifies the mapping, so a later line moves it to a new
    // source. The other kinds are identified by source and side, so a later line gives the same
    // source a new target.
    if (a.kind == map_button_joy || a.kind == map_axis_joy) return a.target == b.target;
    return a.source == b.source && a.side == b.side;
}

// Reads one line of the settings file into o (and f when it is in force);
// false with *why when it is wrong.
bool take_line(const SettingsLine &l, const std::string &from, RunOptions *o, InForce *f,
               std::string *why) {
    if (l.name.compare(0, 4, "map ") == 0) {
        Mapping m;
        std::string source = l.name.substr(4);
        // Drops further blanks after "map ", so "map   A" yields "A". With nothing but blanks the
        // search returns npos and the whole string is erased, leaving parse_mapping an empty
        // source.
        source.erase(0, source.find_first_not_of(" \t"));
        if (!parse_mapping(source.c_str(), l.value.c_str(), &m, why)) return false;
        // One match is the most there can be, since each line added here first removes its equal.
        // The loop must stop after erasing, as the later entries have moved down.
        for (size_t k = 0; k < o->mappings.size(); k++)
            if (same_source(o->mappings[k], m)) {
                o->mappings.erase(o->mappings.begin() + long(k));
                f->mapping_lines.erase(f->mapping_lines.begin() + long(k));
                f->mapping_from.erase(f->mapping_from.begin() + long(k));
                break;
            }
        // A replacing line goes to the end rather than into the old place; apply_options applies
        // the mappings in this order.
        o->mappings.push_back(m);
        f->mapping_lines.push_back("map " + source + " = " + l.value);
        f->mapping_from.push_back(from);
        return true;
    }
    const Setting *s = setting_named(l.name);
    if (!s || !s->in_file) {
        *why = "unknown setting '" + l.name + "'";
        return false;
    }
    // A switch's word becomes "1" or "0", or null when it is neither yes nor no; the test below
    // checks for null before take() would use it.
    const char *word = s->expects ? l.value.c_str() : switch_word(l.value);
    if (!word || !take(*s, word, from, o, f)) {
        *why = std::string(l.name) + " takes " + (s->expects ? s->expects : "yes or no") +
               ", not '" + l.value + "'";
        return false;
    }
    return true;
}

} // namespace

// Returns -1 when the run should go on, otherwise the exit status to leave with. Later layers
// overwrite earlier ones in *o, so the sequence of the steps below is the order of precedence.
int parse_options(int argc, char **argv, bool bound, RunOptions *o) {
    // The chords start from their default keys, so one that no layer sets keeps them.
    for (int c = 0; c < chord_count; c++) parse_chord_keys(chord_info[c].defaults, &o->chords[c]);
    InForce f;
    for (int i = 0; i < setting_count; i++) {
        f.value[i] = settings[i].builtin;
        f.from[i] = "built in";
    }

    // 1. The command line, read first for --config and the image's name.
    std::vector<Given> given;
    std::string config;
    // Only a flag, so that options after --print-config and the other layers still count in what
    // is shown.
    bool print = false;
    int i = 1;
    // For a bound game the loop does not run: i stays 1, every argument is left to the game, and
    // settings come from the file and the variables alone.
    for (; !bound && i < argc; i++) {
        const char *a = argv[i];
        if (a[0] != '-' || a[1] == 0) break; // the image name ("-" is a name too)
        if (strcmp(a, "--") == 0) {
            // The break skips the loop's own step, so "--" is passed over here: "ryx -- -x.img"
            // gives first_arg 2.
            i++;
            break;
        }
        if (strcmp(a, "--help") == 0 || strcmp(a, "-h") == 0) {
            fputs(usage_text().c_str(), stdout);
            printf("\nThe walls the kernel keeps around a game on this machine:\n%s",
                   walls_description());
            return 0;
        }
        if (strcmp(a, "--version") == 0) {
            printf("ryx %s\n", ryx_version);
            return 0;
        }
        if (strcmp(a, "--print-config") == 0) {
            print = true;
            continue;
        }
        const char *value = nullptr;
        // Handled apart from the table because the file's name must be known before any setting is
        // applied.
        if (takes_value(a, "--config", argc, argv, &i, &value)) {
            if (!value || !*value) return usage_error(std::string(a) + " needs a value: a file");
            config = value;
            continue;
        }
        const char *eq = strchr(a, '=');
        // "--scale=3" gives the name "scale", cut at the '='. An argument with a single dash gets
        // an empty name, so "-scale" does not match the setting.
        const std::string name = a[1] == '-' ? std::string(a + 2, eq ? eq : a + strlen(a)) : "";
        const Setting *s = setting_named(name);
        if (!s) return usage_error(std::string("unknown option '") + a + "'");
        if (!s->expects) {
            // A switch can only be turned on from the command line; "--quiet=0" is an error.
            if (eq) return usage_error(std::string("--") + name + " takes no value");
            given.push_back({s, "1", std::string("--") + name});
            continue;
        }
        // The next argument is taken whatever it looks like: in "--scale --quiet" the value is
        // "--quiet", which take_scale refuses in step 4.
        value = eq ? eq + 1 : i + 1 < argc ? argv[++i] : nullptr;
        if (!value) return usage_error(std::string(a) + " needs a value: " + s->expects);
        // Held back until the file and the variables have been applied; applied now, they would be
        // overwritten by those weaker layers.
        given.push_back({s, value, std::string("--") + name});
    }
    // Equals argc when no image name was given.
    o->first_arg = i;
    const std::string game = game_file_name(argc, argv, bound, i);

    // 2. The settings file: [default], then the game's section.  Every line
    // is checked, whatever its section.
    const char *named = config.empty() ? getenv("RYX_CONFIG") : config.c_str();
    // --config beats RYX_CONFIG, and an empty variable counts as unset.
    std::string file = named && *named ? named : default_settings_path();
    std::vector<SettingsLine> lines;
    std::string why;
    // Only the default file may be absent. A file that was named goes on to read_settings_file,
    // whose failure ends the run.
    if (!(named && *named) && (file.empty() || access(file.c_str(), F_OK) != 0)) {
        file.clear(); // no file of the player's: nothing to read
    } else if (!read_settings_file(file, &lines, &why)) {
        return usage_error("settings file " + why);
    }
    for (const SettingsLine &l : lines) {
        // Each line is tried on throwaway objects, so a wrong line in another game's section is
        // reported without touching *o.
        RunOptions scratch;
        InForce unused;
        if (!take_line(l, "", &scratch, &unused, &why))
            return usage_error(file + ":" + std::to_string(l.line) + ": " + why);
    }
    // Two passes make the game's section win over [default] even when it stands first in the file;
    // within a section the later line wins. The results need no check, since the loop above has
    // tried each line.
    for (int pass = 0; pass < 2; pass++)
        for (const SettingsLine &l : lines) {
            const bool in_pass = pass == 0 ? strcasecmp(l.section.c_str(), "default") == 0
                                           : strcasecmp(l.section.c_str(), game.c_str()) == 0;
            if (in_pass)
                take_line(l, file + ":" + std::to_string(l.line) + " [" + l.section + "]", o, &f,
                          &why);
        }

    // 3. The variables.
    for (const Setting &s : settings) {
        if (!s.variable) continue;
        const char *v = getenv(s.variable);
        if (!v || !*v) continue;
        // For a switch, any text but "0" means on, so RYX_QUIET=no turns it on too.
        const char *word = s.expects ? v : strcmp(v, "0") != 0 ? "1" : "0";
        // A bad memory limit is let through here, and apply_options prints the message. s.expects
        // cannot be null in the error text, because a switch's setter accepts whatever it gets.
        if (!take(s, word, s.variable, o, &f) && s.take != take_memory_limit)
            return usage_error(std::string(s.variable) + " must be " + s.expects + ", not '" + v +
                               "'");
    }

    // 4. The options.
    for (const Given &g : given)
        if (!take(*g.setting, g.value, g.from, o, &f))
            return usage_error(g.from + " takes " + g.setting->expects + ", not '" + g.value + "'");

    if (print) {
        print_config(f, file, game, *o);
        return 0;
    }
    return -1;
}

// Copies the settings to the globals of the modules that use them. It has to run before the first
// svmode(), which shows the start-up picture and opens the first window.
void apply_options(const RunOptions &o) {
    // Only ever turns the trace off; without the option, trace_enabled keeps the value it had.
    if (o.quiet) trace_enabled = false;
    output_scale = o.scale;
    output_scale_given = o.scale_given;
    output_aspect = o.aspect;
    output_fullscreen = o.fullscreen;
    if (o.no_splash) splash_enabled = false;
    fold_case_writes = o.fold_case_writes;
    errors_exit_one = o.error_status;
    pause_when_unfocused = o.pause_unfocused;
    debugging = o.debug;
    fast_speed = o.fast;
    // A negative volume means none was set, as take_volume stores only 0 to 100; master_level then
    // stays as it is.
    if (o.volume >= 0) master_level = o.volume;
    for (int c = 0; c < chord_count; c++) chord_keys[c] = o.chords[c];
    for (const Mapping &m : o.mappings) apply_mapping(m);
    // An empty text is passed as null, to stand for no limit given.
    init_write_quota(o.write_limit.empty() ? nullptr : o.write_limit.c_str());
    // An unreadable limit is not fatal: the default stands and a line says so.
    if (!init_memory_ceiling(o.memory_limit.empty() ? nullptr : o.memory_limit.c_str()))
        fprintf(stderr, "RYX_MEMORY_LIMIT: not a size such as 512M or 2G; the limit is half of "
                        "the physical memory\n");
}
