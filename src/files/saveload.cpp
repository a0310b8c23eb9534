// saveload.cpp - the save and load built-ins and the replace-when-complete writer.
#include "files/saveload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "files/gamefiles.h"
#include "files/packfile.h"
#include "platform/paths.h"
#include "vm/builtins.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/trace.h"

// Opens a temporary file beside `path` ("<dir>.ryx-save-XXXXXX", hidden from
// the directory scans) with the permissions path has, or would get when
// created.  False when the directory can't take it or path can't be replaced.
static bool begin_at(const char *dir, const char *last, SaveFile *s) {
    if (!path_join(s->path, full_size, dir, last) ||
        !path_join(s->temp, sizeof s->temp, dir, ".ryx-save-XXXXXX"))
        return false;
    struct stat st;
    mode_t mode;
    if (stat(s->path, &st) == 0) {
        if (S_ISDIR(st.st_mode) || access(s->path, W_OK) != 0) return false;
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int fd = mkstemp(s->temp);
    if (fd < 0) return false;
    if (fchmod(fd, mode) != 0 || !(s->f = fdopen(fd, "wb"))) {
        close(fd);
        unlink(s->temp);
        return false;
    }
    return true;
}

bool save_file_begin(char *name, SaveFile *s) {
    s->f = nullptr;
    for (char *p = name; *p; p++)
        if (*p == '\\') *p = '/';
    trace("Looking for save file: %s", name);
    char base[max_path], ext[max_path], last[max_path];
    dos::_splitpath(name, nullptr, nullptr, base, ext);
    bool ok = path_join(last, max_path, base, ext) && last[0];
    if (ok) {
        char e_dir[max_path];
        ok = ext[0] && ext[1] && path_join(e_dir, max_path, ext + 1, "/") &&
             begin_at(e_dir, last, s);
        if (!ok) ok = begin_at("", last, s);
    }
    if (ok)
        snprintf(full, full_size, "%s", s->path);
    else
        full[0] = 0;
    return ok;
}

bool save_file_commit(SaveFile *s) {
    bool ok = fflush(s->f) == 0 && fsync(fileno(s->f)) == 0;
    ok = fclose(s->f) == 0 && ok;
    s->f = nullptr;
    ok = ok && rename(s->temp, s->path) == 0;
    if (ok)
        packfile_del(s->path); // the saved file supersedes the packed copy
    else
        unlink(s->temp);
    return ok;
}

void save_file_abort(SaveFile *s) {
    if (s->f) fclose(s->f);
    s->f = nullptr;
    unlink(s->temp);
}

void bi_save() {
    int32_t name_at = pila[sp - 2], start = pila[sp - 1], count = pila[sp];
    sp -= 2;
    pila[sp] = 0;
    int32_t unit = file_unit_value();
    // The block must lie in the game's data, counted in words and in bytes.
    if (start < 9 || count < 0 || int64_t(start) + count > imem_max ||
        int64_t(start) * 4 + int64_t(count) * unit > int64_t(imem_max) * 4) {
        e(err_range_outside_data);
        return;
    }
    char *name = mem_cstr(name_at);
    SaveFile s;
    if (!name || !name[0] || !save_file_begin(name, &s)) return;
    if (count > 0 &&
        fwrite(memb + int64_t(start) * 4, size_t(unit), size_t(count), s.f) != size_t(count)) {
        save_file_abort(&s);
        return;
    }
    if (save_file_commit(&s)) pila[sp] = name_at;
}

void bi_load() {
    int32_t name_at = pila[sp - 1], start = pila[sp];
    sp--;
    pila[sp] = 0;
    int32_t unit = file_unit_value();
    if (!data_address_ok(start)) {
        e(err_range_unreadable);
        return;
    }
    char *name = mem_cstr(name_at);
    trace("loading data from: %s", name ? name : "");
    FILE *f = name ? ryx_open_file(name) : nullptr;
    if (!f) {
        trace("not found");
        return;
    }
    off_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    if (size >= 0 && !data_address_ok(int64_t(start) + size / 4)) {
        fclose(f);
        e(err_range_unreadable);
        return;
    }
    // Whole words of the file, in whole units.
    bool ok = size >= 0 && fseeko(f, 0, SEEK_SET) == 0;
    size_t units = ok ? size_t(size / 4 * 4 / unit) : 0;
    ok = ok && fread(memb + int64_t(start) * 4, size_t(unit), units, f) == units;
    fclose(f);
    if (!ok) {
        e(err_file_read);
        return;
    }
    pila[sp] = name_at;
}
