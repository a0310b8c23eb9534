// lookup.cpp - the resource search through case variants and extension directories.
#include "files/lookup.h"

#include <sys/stat.h>

#include <cstring>

#include "files/archive.h"
#include "files/packfile.h"
#include "platform/paths.h"
#include "vm/trace.h"

char full[full_size];

static void slashes(char *s) {
    for (; *s; s++)
        if (*s == '\\') *s = '/';
}

// Opens `full` for reading when it names a regular file.  An empty `full` (a
// path that did not fit) is not tried.
static FILE *try_full() {
    if (!full[0]) return nullptr;
    FILE *f = fopen(full, "rb");
    if (!f) return nullptr;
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

FILE *ryx_open_file(char *name) {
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
    // Nothing found: report the last path tried (the name itself when even
    // that one was too long to try).
    trace("failed to load %s", full[0] ? full : name);
    full[0] = 0;
    return nullptr;
}

FILE *open_save_file(char *name) {
    packfile_del(name);
    slashes(name);
    trace("Looking for save file: %s", name);
    char fname[max_path], ext[max_path];
    dos::_splitpath(name, nullptr, nullptr, fname, ext);
    const char *e = ext[0] ? ext + 1 : "";
    FILE *f = nullptr;
    if (path_join(full, full_size, e, e[0] ? "/" : "", fname, ext)) f = fopen(full, "wb");
    if (!f && path_join(full, full_size, fname, ext)) f = fopen(full, "wb");
    if (!f) full[0] = 0;
    return f;
}
