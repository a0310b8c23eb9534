// game_folder.cpp - what lies inside the game's folder.
#include "platform/game_folder.h"
#include "platform/paths.h"

#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

char game_folder[4096] = "";
char image_folder[4096] = "";
char image_name[256] = "";
static char refused[4096] = "";

static bool resolve_folder(const char *path, char *out) {
    char got[PATH_MAX];
    if (!realpath(path, got) || strlen(got) >= 4096) return false;
    strcpy(out, got);
    return true;
}

void set_image_folder(const char *image_path) {
    std::string dir = image_path ? image_path : "";
    const size_t slash = dir.rfind('/');
    std::string name = slash == std::string::npos ? dir : dir.substr(slash + 1);
    if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    snprintf(image_name, sizeof image_name, "%s", name.c_str());
    dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
    if (!resolve_folder(dir.c_str(), image_folder)) image_folder[0] = 0;
}

bool set_game_folder(const char *folder, const char *image_path) {
    game_folder[0] = image_folder[0] = 0;
    if (!resolve_folder(folder, game_folder)) return false;
    set_image_folder(image_path);
    return true;
}

void allow_files_anywhere() { game_folder[0] = 0; }

// True when path (resolved, absolute) is root or lies under it.
static bool under(const std::string &path, const char *root) {
    const size_t n = strlen(root);
    if (n == 0) return false;
    if (n == 1 && root[0] == '/') return true;
    return path.compare(0, n, root) == 0 && (path.size() == n || path[n] == '/');
}

// The absolute path the system would reach: the longest part that exists
// resolved (links followed), the rest appended as written after "." and ".."
// are taken lexically.  Empty when it cannot be worked out.
static std::string reached(const char *path) {
    std::string full;
    if (path[0] == '/') {
        full = path;
    } else {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return "";
        full = std::string(cwd) + "/" + path;
    }
    // Split into components.
    std::vector<std::string> parts;
    for (size_t at = 0; at <= full.size();) {
        size_t next = full.find('/', at);
        if (next == std::string::npos) next = full.size();
        std::string c = full.substr(at, next - at);
        if (!c.empty() && c != ".") parts.push_back(c);
        at = next + 1;
    }
    // Resolve from the root one component at a time, so that links and ".."
    // are taken as the system takes them.
    std::string done = "/";
    size_t i = 0;
    for (; i < parts.size(); i++) {
        std::string next = done == "/" ? "/" + parts[i] : done + "/" + parts[i];
        char got[PATH_MAX];
        if (!realpath(next.c_str(), got)) break;
        done = got;
    }
    for (; i < parts.size(); i++) {
        if (parts[i] == "..") {
            const size_t slash = done.rfind('/');
            done = slash == 0 ? "/" : done.substr(0, slash);
        } else {
            done = done == "/" ? "/" + parts[i] : done + "/" + parts[i];
        }
    }
    return done;
}

// True when a component of path (as written) begins with "." and is not "."
// or "..".
static bool hidden_component(const char *path) {
    for (const char *p = path; *p;) {
        if (*p == '/') {
            p++;
            continue;
        }
        const char *end = strchr(p, '/');
        const size_t n = end ? size_t(end - p) : strlen(p);
        if (p[0] == '.' && !(n == 1 || (n == 2 && p[1] == '.'))) return true;
        p += n;
    }
    return false;
}

bool game_may_reach(const char *path, bool write) {
    if (!game_folder[0]) return true;
    bool ok = path && path[0] && !hidden_component(path);
    if (ok) {
        const std::string at = reached(path);
        ok = !at.empty() && (under(at, game_folder) || (!write && under(at, image_folder)));
    }
    if (!ok && !refused[0] && path) snprintf(refused, sizeof refused, "%s", path);
    return ok;
}

const char *game_folder_refused() { return refused; }

void game_folder_report() {
    if (refused[0]) fprintf(stderr, "%s: outside the game's folder\n", refused);
    refused[0] = 0;
}

void game_folder_forget() { refused[0] = 0; }

std::string game_data_folder(const char *what) {
    const std::string data = ryx_folder("XDG_DATA_HOME", ".local/share");
    if (data.empty()) return "";
    return data + "/" + (image_name[0] ? image_name : "game") + "/" + what;
}
