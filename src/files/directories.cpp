// directories.cpp - directory listing, file information, directories and removal.
#include "files/directories.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/gamefiles.h"
#include "platform/case_fold.h"
#include "platform/game_folder.h"
#include "platform/paths.h"
#include "platform/write_quota.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/trace.h"

// Word index of slot k of the file-name area.
static int32_t name_slot(int k) { return imem_max + extra_filenames + 4 * k; }
static_assert(dirinfo_max * dirinfo_slot <= filenames_bytes);

// Copies s into `bytes` bytes at to, cut short and NUL-terminated.
static void copy_cut(char *to, size_t bytes, const char *s) {
    size_t n = strnlen(s, bytes - 1);
    memcpy(to, s, n);
    to[n] = 0;
}

void bi_get_dirinfo() {
    int32_t mask_at = pila[sp - 1], attribute = pila[sp];
    sp--;
    pila[sp] = 0;
    for (int i = 0; i <= dirinfo_max; i++) mem[glob::dirinfo + i] = 0;
    const char *mask = mem_cstr(mask_at);
    if (!mask) return;
    char *area = reinterpret_cast<char *>(memb) + int64_t(name_slot(0)) * 4;
    int n = 0;
    find_t f;
    for (int r = dos::_dos_findfirst(mask, attribute, &f); r == 0 && n < dirinfo_max;
         r = dos::_dos_findnext(&f)) {
        copy_cut(area + n * dirinfo_slot, dirinfo_slot, f.name);
        n++;
    }
    dos::_dos_findclose();
    qsort(area, size_t(n), dirinfo_slot, [](const void *a, const void *b) {
        return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
    });
    for (int k = 0; k < n; k++) mem[glob::dirinfo + 1 + k] = name_slot(k);
    mem[glob::dirinfo] = pila[sp] = n;
}

// ---------------------------------------------------------------- matching entries

// Splits path into its directory (what opendir takes: "." when none) and the
// prefix joined to each name found ("" or the directory part with its '/').
static void split_dir(const char *path, char *dir, char *prefix, const char **mask) {
    const char *slash = strrchr(path, '/');
    size_t n = slash ? size_t(slash - path) + 1 : 0;
    memcpy(prefix, path, n);
    prefix[n] = 0;
    snprintf(dir, max_path, "%s", n ? prefix : ".");
    *mask = path + n;
}

// True when entry name matches mask ignoring ASCII case.  "." and ".." never
// match; other names that begin with '.' match only a mask that does too.
static bool entry_matches(const char *name, const char *mask) {
    if (!strcmp(name, ".") || !strcmp(name, "..")) return false;
    char n[256 + 1], m[max_path];
    snprintf(n, sizeof n, "%s", name);
    snprintf(m, sizeof m, "%s", mask);
    return fnmatch(str_lower(m), str_lower(n), FNM_NOESCAPE | FNM_PERIOD) == 0;
}

// The entries of dir matching mask, sorted; *n of them.  Free with free_list.
static dirent **matching(const char *dir, const char *mask, int *n) {
    dirent **list = nullptr;
    *n = scandir(dir, &list, nullptr, alphasort);
    if (*n < 0) {
        *n = 0;
        return nullptr;
    }
    int kept = 0;
    for (int i = 0; i < *n; i++) {
        if (entry_matches(list[i]->d_name, mask))
            list[kept++] = list[i];
        else
            free(list[i]);
    }
    *n = kept;
    return list;
}

static void free_list(dirent **list, int n) {
    for (int i = 0; i < n; i++) free(list[i]);
    free(list);
}

// ---------------------------------------------------------------- get_fileinfo

// Writes a string field of fileinfo: its header word, then s cut to the
// field's bytes.
static void put_field(int32_t word, int bytes, const char *s) {
    mem[glob::fileinfo + word - 1] = int32_t((string_magic << 20) | uint32_t(bytes - 2));
    char *to = reinterpret_cast<char *>(memb) + int64_t(glob::fileinfo + word) * 4;
    memset(to, 0, size_t(bytes));
    copy_cut(to, size_t(bytes), s);
}

// The date and time as a packed 16-bit date and time hold them: years 1980
// to 2107 (earlier and later times are clamped), even seconds.
static void put_time(time_t t) {
    struct tm tm;
    int32_t v[6] = {1, 1, 1980, 0, 0, 0}; // day, month, year, hour, minute, second
    if (localtime_r(&t, &tm)) {
        int year = tm.tm_year + 1900;
        if (year > 2107) {
            int32_t last[6] = {31, 12, 2107, 23, 59, 58};
            memcpy(v, last, sizeof v);
        } else if (year >= 1980) {
            int32_t now[6] = {tm.tm_mday, tm.tm_mon + 1, year,
                              tm.tm_hour, tm.tm_min,     tm.tm_sec > 58 ? 58 : tm.tm_sec / 2 * 2};
            memcpy(v, now, sizeof v);
        }
    }
    memcpy(mem + glob::fileinfo + finfo::day, v, sizeof v);
}

// Finds path: as written, else the first entry of its directory whose name
// matches its last component ignoring case (a mask may hold wildcards).  The
// path of the entry found goes to found (max_path bytes).
static bool find_entry(const char *path, char *found, struct stat *st) {
    if (stat(path, st) == 0) return path_join(found, max_path, path);
    char dir[max_path], prefix[max_path];
    const char *mask;
    split_dir(path, dir, prefix, &mask);
    if (!mask[0]) return false;
    int n;
    dirent **list = matching(dir, mask, &n);
    bool ok = n > 0 && path_join(found, max_path, prefix, list[0]->d_name) && stat(found, st) == 0;
    free_list(list, n);
    return ok;
}

// Attribute bits of an entry: 1 read-only, 2 hidden, 16 directory.
static int32_t attributes_of(const char *path, const struct stat &st) {
    const char *last = strrchr(path, '/');
    last = last ? last + 1 : path;
    bool hidden = last[0] == '.' && last[1] && strcmp(last, "..") != 0;
    return (S_ISDIR(st.st_mode) ? 16 : 0) | (access(path, W_OK) != 0 ? 1 : 0) | (hidden ? 2 : 0);
}

void bi_get_fileinfo() {
    int32_t name_at = pila[sp];
    pila[sp] = 0;
    char path[max_path], found[max_path];
    struct stat st;
    if (!game_path(name_at, path, sizeof path) || !path[0]) return;
    // As written, else with each component matched ignoring letter case.
    char folded[max_path];
    if (!find_entry(path, found, &st) &&
        !(fold_case(path, folded, sizeof folded) && find_entry(folded, found, &st)))
        return;
    if (!game_may_reach(found, false)) return game_folder_report();
    int32_t unit = file_unit_value();
    str_upper(path);
    char dir[max_path], base[max_path], ext[max_path];
    dos::_splitpath(path, nullptr, dir, base, ext);
    put_field(finfo::full_path, 256, path);
    put_field(finfo::directory, 256, dir);
    put_field(finfo::base_name, 12, base);
    put_field(finfo::extension, 8, ext);
    int32_t *fi = mem + glob::fileinfo;
    fi[finfo::drive] = only_drive;
    int64_t units = S_ISDIR(st.st_mode) ? 0 : (int64_t(st.st_size) + unit - 1) / unit;
    fi[finfo::size] = units > INT32_MAX ? INT32_MAX : int32_t(units);
    put_time(st.st_mtime);
    fi[finfo::attributes] = attributes_of(found, st);
    pila[sp] = 1;
}

// ---------------------------------------------------------------- drives and directories

void bi_getdrive() { pila[++sp] = only_drive; }

void bi_setdrive() { pila[sp] = 0; }

bool ryx_chdir(const char *path) {
    if (!path[0]) return false;
    if (!game_may_reach(path, false)) {
        game_folder_report();
        return false;
    }
    return chdir(path) == 0;
}

void bi_chdir() {
    char path[max_path], folded[max_path];
    const bool ok = game_path(pila[sp], path, sizeof path);
    // A folder named in another letter case than it has on disk is found too.
    pila[sp] = ok && (ryx_chdir(path) || (fold_case(path, folded, sizeof folded) &&
                                          strcmp(folded, path) != 0 && ryx_chdir(folded)));
}

void bi_mkdir() {
    char path[max_path];
    bool ok = game_path(pila[sp], path, sizeof path);
    pila[sp] = 0;
    if (!ok) return;
    size_t n = strlen(path);
    if (n && path[n - 1] == '/') path[--n] = 0;
    // Each directory on the way, then the whole path.
    game_folder_forget();
    for (size_t i = 0; i <= n; i++) {
        if (i < n && (path[i] != '/' || (i > 0 && path[i - 1] == ':'))) continue;
        char c = path[i];
        path[i] = 0;
        trace("mkdir %s", path);
        // Each folder made is a file taken from the write quota.
        struct stat st;
        if (path[0] && game_may_reach(path, true) && lstat(path, &st) != 0 && quota_take(0, 1) &&
            mkdir(path, 0777) != 0)
            quota_take(0, -1);
        path[i] = c;
    }
    game_folder_report();
}

void bi_remove() {
    char path[max_path], dir[max_path], prefix[max_path], entry[max_path];
    bool ok = game_path(pila[sp], path, sizeof path);
    pila[sp] = 0;
    const char *mask;
    if (!ok) return;
    split_dir(path, dir, prefix, &mask);
    if (!mask[0]) return;
    if (!game_may_reach(dir, true)) return game_folder_report();
    int n;
    dirent **list = matching(dir, mask, &n);
    // Plain files first, then the directories that are empty (rmdir leaves
    // the others).  Nothing else is touched and nothing below is entered.
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < n; i++) {
            struct stat st;
            if (!path_join(entry, max_path, prefix, list[i]->d_name) || lstat(entry, &st) != 0)
                continue;
            // What goes gives its room back to the write quota.
            if (pass == 0 && S_ISREG(st.st_mode) && unlink(entry) == 0)
                quota_take(st.st_nlink == 1 ? -int64_t(st.st_size) : 0, -1);
            if (pass == 1 && S_ISDIR(st.st_mode) && rmdir(entry) == 0) quota_take(0, -1);
        }
    }
    free_list(list, n);
}

void bi_disk_free() {
    struct statvfs vfs;
    int64_t kb = 0;
    if (statvfs(".", &vfs) == 0) kb = int64_t(uint64_t(vfs.f_bavail) * vfs.f_frsize / 1024);
    kb = std::min(kb, quota_bytes_left() / 1024); // the write quota bounds it too
    pila[++sp] = kb > INT32_MAX ? INT32_MAX : int32_t(kb);
}
