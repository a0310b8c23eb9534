// settings_file.cpp - cutting the settings file into its lines.
#include "runtime/settings_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/paths.h"

// Builds the settings path and cuts that file into section, name and value records in one pass,
// stopping at the first bad line. Records pushed before that line stay in *lines. With no folder
// the path is empty, not "/ryx.conf".
std::string default_settings_path() {
    const std::string folder = ryx_folder("XDG_CONFIG_HOME", ".config");
    return folder.empty() ? "" : folder + "/ryx.conf";
}

static std::string trimmed(const std::string &s) {
    // Cutting '\r' lets files with CRLF line ends read the same.
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

bool read_settings_file(const std::string &path, std::vector<SettingsLine> *lines,
                        std::string *error) {
    FILE *f = fopen(path.c_str(), "r");
    if (!f) {
        *error = path + ": " + strerror(errno);
        return false;
    }
    std::string section = "default", text;
    int number = 0;
    bool ok = true;
    for (int c = 0; ok;) {
        text.clear();
        while ((c = fgetc(f)) != EOF && c != '\n') text += char(c);
        // A last line without a newline still gets through; the next pass then ends here.
        if (c == EOF && text.empty()) break;
        number++;
        const std::string t = trimmed(text);
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        // Tested after the skip above, so comments may have any length.
        if (t.find('\0') != std::string::npos || t.size() > 4096) {
            *error = where + "not a line of text";
            ok = false;
        } else if (t[0] == '[') {
            // A lone "[" fails the first test, so size() - 2 can't wrap below zero.
            if (t.back() != ']' || trimmed(t.substr(1, t.size() - 2)).empty()) {
                *error = where + "a section is written [name]";
                ok = false;
            } else {
                section = trimmed(t.substr(1, t.size() - 2));
            }
        } else if (const size_t eq = t.find('='); eq == std::string::npos || eq == 0) {
            *error = where + "expected name = value, not '" + t + "'";
            ok = false;
        } else {
            // The first '=' splits: "a = b=c" gives "a" and "b=c"; the value may be empty.
            lines->push_back(
                {section, trimmed(t.substr(0, eq)), trimmed(t.substr(eq + 1)), number});
        }
    }
    if (ferror(f) && ok) {
        *error = path + ": " + strerror(errno);
        ok = false;
    }
    fclose(f);
    return ok;
}
