// settings_file.h - the player's settings file, read as lines of an INI file.
//
//     # a comment (so is a line starting with ';')
//     [default]              settings for every game
//     scale = 2
//     [mygame.img]           settings for the game of that image (any case)
//     key-pause = off
//     map z = Space          a mapping line: "map SOURCE = TARGET"
//
// Lines before the first section belong to [default].  The reader only cuts
// the file into lines; what a name means is the options' business.  The
// run-time never writes the file.
#pragma once

#include <string>
#include <vector>

struct SettingsLine {
    std::string section; // as written, "default" before any section
    std::string name;    // the text before '=', blanks cut ("map z" for a mapping line)
    std::string value;   // the text after it, blanks cut
    int line = 0;        // 1-based
};

// The default file: $XDG_CONFIG_HOME/ryx/ryx.conf (~/.config/ryx/ryx.conf).
std::string default_settings_path();
// Reads every setting line of the file at path.  False with *error (one
// line: "ryx.conf:3: ..." or the system's reason) when it cannot be read or
// a line is neither blank, a comment, "[section]" nor "name = value".
bool read_settings_file(const std::string &path, std::vector<SettingsLine> *lines,
                        std::string *error);
