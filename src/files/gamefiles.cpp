// gamefiles.cpp - the handle table and the file built-ins.
#include "files/gamefiles.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "files/lookup.h"
#include "files/packfile.h"
#include "logic/blocks.h"
#include "platform/paths.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"

FILE *tabfiles[max_files];

void init_tabfiles() {
    for (FILE *&f : tabfiles) {
        if (f) fclose(f);
        f = nullptr;
    }
}

int32_t file_unit_value() {
    if (mem[glob::file_unit] <= 0) mem[glob::file_unit] = 1;
    return mem[glob::file_unit];
}

bool data_address_ok(int64_t a) { return capar(a) != 0; }

char *mem_cstr(int32_t a) {
    if (!mem_ok(a)) return nullptr;
    const uint8_t *s = memb + int64_t(a) * 4;
    size_t room = size_t((int64_t(mem_words) - a) * 4);
    return memchr(s, 0, room) ? reinterpret_cast<char *>(memb + int64_t(a) * 4) : nullptr;
}

bool game_path(int32_t a, char *out, size_t cap) {
    out[0] = 0;
    const char *s = mem_cstr(a);
    if (!s || strlen(s) >= cap) return false;
    for (size_t i = 0;; i++)
        if (!(out[i] = s[i] == '\\' ? '/' : s[i])) break;
    return true;
}

// The stream behind a handle; null (error 170 reported) for an even handle,
// one outside 1..63 or a free slot.
static FILE *handle_stream(int32_t h) {
    FILE *f = h >= 1 && h <= 2 * max_files - 1 && (h & 1) ? tabfiles[h / 2] : nullptr;
    if (!f) e(err_file_handle);
    return f;
}

// Units of `unit` bytes that `bytes` make, the last one counted when partial.
static int32_t units_up(int64_t bytes, int32_t unit) {
    if (bytes < 0) return 0;
    int64_t u = (bytes + unit - 1) / unit;
    return u > INT32_MAX ? INT32_MAX : int32_t(u);
}

// True when the count units from word start lie in the game's data: the
// first word and the word holding the end of the transfer.
static bool transfer_ok(int32_t start, int32_t count, int32_t unit) {
    return count >= 0 && data_address_ok(start) &&
           data_address_ok(int64_t(start) + int64_t(unit) * count / 4);
}

// Opens full in mode; a directory never opens as a file.
static FILE *try_open(const char *mode) {
    if (!full[0]) return nullptr;
    FILE *f = fopen(full, mode);
    struct stat st;
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

// The tries of fopen: the name as written, E/name, the last component alone,
// E/last component (E: the extension without its dot).  Paths too long for
// `full` are not tried.
static FILE *open_game_file(const char *name, const char *mode) {
    FILE *f;
    path_join(full, full_size, name);
    if ((f = try_open(mode))) return f;
    char base[max_path], ext[max_path], last[max_path];
    dos::_splitpath(name, nullptr, nullptr, base, ext);
    const char *e_dir = ext[0] ? ext + 1 : "";
    const char *sep = e_dir[0] ? "/" : "";
    if (!path_join(last, sizeof last, base, ext)) last[0] = 0;
    path_join(full, full_size, e_dir, e_dir[0] && name[0] != '/' ? "/" : "", name);
    if ((f = try_open(mode))) return f;
    if (!last[0]) return nullptr;
    path_join(full, full_size, last);
    if ((f = try_open(mode))) return f;
    path_join(full, full_size, e_dir, sep, last);
    return try_open(mode);
}

void bi_fopen() {
    int32_t name_at = pila[sp - 1], mode_at = pila[sp];
    sp--;
    pila[sp] = 0;
    // The mode: r, w, a and + only, then "b".  Another character is reported
    // and left out, so the platform only ever sees a mode made of these.
    char mode[130];
    const char *given = mem_cstr(mode_at);
    int n = 0;
    bool bad = !given;
    for (int i = 0; given && given[i] && i < 127; i++) {
        if (strchr("rwa+", given[i]))
            mode[n++] = given[i];
        else
            bad = true;
    }
    mode[n++] = 'b';
    mode[n] = 0;
    if (bad) e(err_file_mode);

    char *name = mem_cstr(name_at);
    if (!name) return;
    // A free slot first: with all 32 in use nothing is opened, so a file
    // named for writing is neither created nor emptied.
    int slot = 0;
    while (slot < max_files && tabfiles[slot]) slot++;
    if (slot == max_files) {
        e(err_fopen);
        return;
    }
    errno = 0;
    FILE *f = open_game_file(name, mode);
    if (!f) {
        if (errno == EMFILE || errno == ENFILE) e(err_fopen);
        return;
    }
    // A file open for writing supersedes the packed copy of that name (only
    // once it is open, so a failed open leaves the packed copy in use).
    if (strpbrk(mode, "wa+")) packfile_del(name);
    tabfiles[slot] = f;
    pila[sp] = 2 * slot + 1;
}

void bi_fclose() {
    int32_t h = pila[sp];
    pila[sp] = 0;
    if (h == 0) {
        // Every handle forgotten; the streams are closed, so what was written
        // reaches the files now and the descriptors are released.
        for (FILE *&f : tabfiles) {
            if (f) fclose(f);
            f = nullptr;
        }
        return;
    }
    if (h < 1 || h > 2 * max_files - 1 || !(h & 1)) return;
    FILE *&f = tabfiles[h / 2];
    if (!f) {
        e(err_file_handle);
        return;
    }
    pila[sp] = fclose(f) == 0;
    f = nullptr;
}

void bi_fread() {
    int32_t start = pila[sp - 2], count = pila[sp - 1], h = pila[sp];
    sp -= 2;
    pila[sp] = 0;
    int32_t unit = file_unit_value();
    if (!transfer_ok(start, count, unit)) {
        e(err_range_unreadable);
        return;
    }
    FILE *f = handle_stream(h);
    if (!f) return;
    size_t want = size_t(int64_t(unit) * count);
    uint8_t *to = memb + int64_t(start) * 4;
    size_t got = fread(to, 1, want, f);
    if (units_up(int64_t(got), unit) < count) {
        e(err_file_read);
        return;
    }
    memset(to + got, 0, want - got); // the rest of a partly read last unit
    pila[sp] = 1;
}

void bi_fwrite() {
    int32_t start = pila[sp - 2], count = pila[sp - 1], h = pila[sp];
    sp -= 2;
    pila[sp] = 0;
    int32_t unit = file_unit_value();
    if (!transfer_ok(start, count, unit)) {
        e(err_range_outside_data);
        return;
    }
    FILE *f = handle_stream(h);
    if (!f) return;
    if (count > 0 &&
        fwrite(memb + int64_t(start) * 4, size_t(unit), size_t(count), f) != size_t(count)) {
        e(err_file_write);
        return;
    }
    pila[sp] = 1;
}

void bi_fseek() {
    int32_t h = pila[sp - 2], offset = pila[sp - 1], origin = pila[sp];
    sp -= 2;
    pila[sp] = 0;
    int32_t unit = file_unit_value();
    if (FILE *f = handle_stream(h)) fseeko(f, off_t(int64_t(offset) * unit), origin);
}

void bi_ftell() {
    int32_t h = pila[sp];
    pila[sp] = 0;
    int32_t unit = file_unit_value();
    if (FILE *f = handle_stream(h)) pila[sp] = units_up(ftello(f), unit);
}

void bi_filelength() {
    int32_t h = pila[sp];
    pila[sp] = 0;
    int32_t unit = file_unit_value();
    FILE *f = handle_stream(h);
    if (!f) return;
    // Seeking to the end counts what is still buffered; the position is kept.
    off_t at = ftello(f), size = -1;
    if (at >= 0 && fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    if (at >= 0) fseeko(f, at, SEEK_SET);
    pila[sp] = units_up(size, unit);
}

void bi_flush() { pila[++sp] = 0; }

void bi_memory_free() { pila[++sp] = 0; }
