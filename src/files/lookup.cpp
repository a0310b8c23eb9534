// lookup.cpp - the resource search through case variants and extension directories.
#include "files/lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/archive.h"
#include "files/packfile.h"
#include "platform/case_fold.h"
#include "platform/game_folder.h"
#include "platform/kernel_files.h"
#include "platform/paths.h"
#include "platform/write_quota.h"
#include "vm/trace.h"

char full[full_size];
LookupRefusal lookup_refused;
char lookup_asked[full_size];
std::vector<std::string> lookup_tried;

// Adds a try to the list, once.
static void note_try(const char *path) {
    if (path[0] && std::find(lookup_tried.begin(), lookup_tried.end(), path) == lookup_tried.end())
        lookup_tried.emplace_back(path);
}

static void slashes(char *s) {
    for (; *s; s++)
        if (*s == '\\') *s = '/';
}

// Opens `full` for reading when it names a regular file.  An empty `full` (a
// path that did not fit) is not tried.
static FILE *try_full() {
    note_try(full);
    if (!full[0] || !game_may_reach(full, false)) return nullptr;
    FILE *f = fopen(full, "rb");
    if (f && !game_may_use(fileno(f))) {
        fclose(f);
        return nullptr;
    }
    if (!f) {
        // There, but not to be read: kept for the report of the search.
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG &&
            !lookup_refused.path[0]) {
            snprintf(lookup_refused.path, sizeof lookup_refused.path, "%s", full);
            lookup_refused.error = errno;
        }
        return nullptr;
    }
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(f);
        return nullptr;
    }
    return f;
}

// Sets `full` to a + b + c and tries it.
static FILE *try_path(const char *a, const char *b = "", const char *c = "") {
    path_join(full, full_size, a, b, c);
    return try_full();
}

// Tries `full` again in upper or in lower case.
static FILE *try_upper() {
    str_upper(full);
    return try_full();
}
static FILE *try_lower() {
    str_lower(full);
    return try_full();
}

// Tries `path` with each component matched ignoring letter case.
static FILE *try_folded(const std::string &path) {
    char on_disk[full_size];
    if (!fold_case(path.c_str(), on_disk, sizeof on_disk)) return nullptr;
    snprintf(full, full_size, "%s", on_disk);
    return try_full();
}

// The four places of a name (N, E/N, the last component, E/last) under
// `folder` ("" for the current one): as written unless that was tried
// already, then folded.
static FILE *try_places_folded(const char *folder, const char *name, const char *e,
                               const char *last) {
    const std::string base = folder[0] ? std::string(folder) + "/" : "";
    const std::string sep = e[0] ? "/" : "";
    std::string places[4] = {name, std::string(e) + (e[0] && name[0] != '/' ? "/" : "") + name,
                             last, std::string(e) + sep + last};
    for (const std::string &place : places) {
        if (place.empty() || (folder[0] && place[0] == '/')) continue;
        const std::string path = base + place;
        FILE *f;
        if (folder[0] && (f = try_path(path.c_str()))) return f;
        if ((f = try_folded(path))) return f;
    }
    return nullptr;
}

// True when the image's folder is not the current one.
static bool image_folder_elsewhere() {
    char here[PATH_MAX];
    return image_folder[0] && realpath(".", here) && strcmp(here, image_folder) != 0;
}

FILE *ryx_open_file(char *name, bool resource) {
    lookup_refused.path[0] = 0;
    lookup_tried.clear();
    snprintf(lookup_asked, sizeof lookup_asked, "%s", name ? name : "");
    game_folder_forget();
    if (!name || !name[0]) return nullptr;
    trace("trying to load [%s]", name);
    slashes(name);
    FILE *f;
    if ((f = try_path(name))) return f;

    char fname[max_path], ext[max_path], last[max_path];
    dos::_splitpath(name, nullptr, nullptr, fname, ext);
    const char *e = ext[0] ? ext + 1 : ""; // the extension directory
    const char *sep = e[0] ? "/" : "";
    if (!path_join(last, sizeof last, fname, ext)) last[0] = 0;

    if ((f = try_path(e, e[0] && name[0] != '/' ? "/" : "", name))) return f;
    if ((f = try_upper())) return f;
    // The last component alone, then under the extension directory.  A
    // component too long for any path is not tried.
    if (last[0]) {
        if ((f = try_path(last))) return f;
        if ((f = try_upper())) return f;
        if ((f = try_lower())) return f;
        if ((f = try_path(e, sep, last))) return f;
        if ((f = try_lower())) return f;
    }

    if ((f = memz_open_file(name))) return f;
    note_try("the data archive");
    // Names copied from discs that ignored letter case, then (for a
    // resource) the image's folder.  The line below keeps naming the last
    // path of the tries before.
    char before[full_size];
    snprintf(before, sizeof before, "%s", full);
    if ((f = try_places_folded("", name, e, last))) return f;
    if (resource && image_folder_elsewhere() &&
        (f = try_places_folded(image_folder, name, e, last)))
        return f;
    snprintf(full, full_size, "%s", before);
    // Nothing found: report the last path tried (the name itself when even
    // that one was too long to try).
    trace("failed to load %s", full[0] ? full : name);
    full[0] = 0;
    return nullptr;
}

// Tries the places a game's file goes, in order, with `create` (true when it
// made the file at `full`): E/fname+ext, then fname+ext in the current
// directory.  False, with `full` empty, when neither took it.
template <class Create> static bool save_places(char *name, Create create) {
    slashes(name);
    trace("Looking for save file: %s", name);
    char fname[max_path], ext[max_path];
    dos::_splitpath(name, nullptr, nullptr, fname, ext);
    const char *e = ext[0] ? ext + 1 : "";
    game_folder_forget();
    // With --fold-case-writes, an existing file named in another case is
    // the one replaced.
    auto place = [&](const char *a, const char *b, const char *c, const char *d) {
        if (!path_join(full, full_size, a, b, c, d)) return false;
        fold_for_writing(full, full_size);
        return game_may_reach(full, true) && create();
    };
    if (place(e, e[0] ? "/" : "", fname, ext)) return true;
    if (place(fname, ext, "", "")) return true;
    game_folder_report();
    full[0] = 0;
    return false;
}

FILE *open_save_file(char *name) {
    packfile_del(name);
    FILE *f = nullptr;
    save_places(name, [&] { return (f = fopen(full, "wb")) != nullptr; });
    return f;
}

// The temporary of `path` made by process pid, try k: ".<name>.<pid>-<k>.tmp"
// in the folder of path.  Its name begins with a dot, so that the directory
// listing, remove and the file built-ins' patterns never see it.  False when
// it does not fit.
static bool temp_name(const char *path, long pid, int k, char *out, size_t cap) {
    const char *slash = strrchr(path, '/');
    const int dir_len = slash ? int(slash - path + 1) : 0;
    const int n = snprintf(out, cap, "%.*s.%s.%ld-%d.tmp", dir_len, path, path + dir_len, pid, k);
    return n > 0 && size_t(n) < cap;
}

// Removes the temporaries of `path` that a process no longer running left
// (a kill while it wrote): those of other live processes stay.
static void remove_stale_temps(const char *path) {
    const char *slash = strrchr(path, '/');
    const size_t dir_len = slash ? size_t(slash - path + 1) : 0;
    char dir[full_size], lead[full_size];
    snprintf(dir, sizeof dir, "%.*s", int(dir_len), path);
    const int lead_len = snprintf(lead, sizeof lead, ".%s.", path + dir_len);
    if (lead_len <= 0 || size_t(lead_len) >= sizeof lead) return;
    DIR *d = opendir(dir_len ? dir : ".");
    if (!d) return;
    while (dirent *ent = readdir(d)) {
        const char *n = ent->d_name;
        if (strncmp(n, lead, size_t(lead_len)) != 0) continue;
        char *end = nullptr;
        const long pid = strtol(n + lead_len, &end, 10);
        int k = 0;
        if (pid <= 0 || !end || sscanf(end, "-%d.tmp", &k) != 1) continue;
        char again[full_size];
        if (!temp_name(path, pid, k, again, sizeof again) || strcmp(again + dir_len, n) != 0)
            continue;
        if (pid != long(getpid()) && kill(pid_t(pid), 0) != 0 && errno == ESRCH) unlink(again);
    }
    closedir(d);
}

// Creates a fresh temporary beside `path` (mode 0666 less the umask, as
// fopen would, or the mode of the file it is to replace); false when the
// folder does not take it or path is a folder.
static bool create_temp(const char *path, SaveFile *s, const char *mode = "wb") {
    struct stat st;
    const bool replaces = path[0] && stat(path, &st) == 0;
    // Only a regular file is replaced: never a folder, a device or a pipe.
    if (!path[0] || (replaces && !S_ISREG(st.st_mode))) return false;
    remove_stale_temps(path);
    for (int k = 0; k < 100; k++) {
        if (!temp_name(path, long(getpid()), k, s->temp, sizeof s->temp)) return false;
        const int access = strchr(mode, '+') ? O_RDWR : O_WRONLY;
        const int fd = open(s->temp, access | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        if (game_may_use(fd) && (!replaces || fchmod(fd, st.st_mode & 07777) == 0) &&
            (s->f = fdopen(fd, mode))) {
            snprintf(s->path, sizeof s->path, "%s", path);
            s->old_size = replaces ? int64_t(st.st_size) : -1;
            return true;
        }
        close(fd);
        unlink(s->temp);
        return false;
    }
    return false;
}

bool open_temp_for(const char *path, SaveFile *s, const char *mode) {
    s->f = nullptr;
    s->temp[0] = s->path[0] = 0;
    s->old_size = -1;
    s->high = s->taken = 0;
    s->file_taken = false;
    return create_temp(path, s, mode);
}

bool open_save_temp(char *name, SaveFile *s) {
    return save_places(name, [&] { return open_temp_for(full, s); });
}

bool close_save_file(SaveFile *s, int write_error) {
    if (!s->f) return false;
    int error = write_error;
    auto step = [&](bool ok) {
        if (!ok && !error) error = errno ? errno : EIO;
    };
    step(fflush(s->f) == 0 && !ferror(s->f));
    // What replacing the file adds to the disk, less what a streaming writer
    // took already.
    const off_t size = ftello(s->f);
    const int64_t old = file_size_at(s->path);
    const int64_t grown = int64_t(size) - (old > 0 ? old : 0) - s->taken;
    const int64_t files = (old < 0 ? 1 : 0) - (s->file_taken ? 1 : 0);
    if (!error && size >= 0 && !quota_take(grown, files)) error = EDQUOT;
    const bool settled = !error;
    step(fsync(fileno(s->f)) == 0 || errno == EINVAL); // a file system that cannot sync
    step(fclose(s->f) == 0);
    s->f = nullptr;
    if (!error) step(rename(s->temp, s->path) == 0);
    if (!error) {
        packfile_del(s->path); // the file now supersedes the packed copy
        return true;
    }
    // Nothing added after all: what was taken goes back.
    if (settled) quota_take(-grown, -files);
    quota_take(-s->taken, s->file_taken ? -1 : 0);
    s->taken = 0;
    s->file_taken = false;
    unlink(s->temp);
    if (error > 0) file_fault(s->path, "%s", strerror(error));
    return false;
}
