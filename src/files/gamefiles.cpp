// gamefiles.cpp - the handle table and the file built-ins.
#include "files/gamefiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "files/lookup.h"
#include "files/packfile.h"
#include "logic/blocks.h"
#include "platform/case_fold.h"
#include "platform/game_folder.h"
#include "platform/kernel_files.h"
#include "platform/paths.h"
#include "platform/write_quota.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/state_stream.h"
#include "vm/trace.h"

FILE *tabfiles[max_files];

// A file opened with "w" or "w+" is written in a temporary beside it
// (pending[slot]), which replaces it when the game closes it or the run
// ends: until then other opens see the old file, and a full disk or a kill
// never leaves it half written.  slot_path: the path each slot opened, for
// the line a failed close prints.
static SaveFile pending[max_files];
static char slot_path[max_files][full_size];
// A file written in place ("r+", "a"): its size as this run has made it and
// whether writes go to its end, so that its growth is taken from the write
// quota as it is written.
static int64_t slot_size[max_files];
static bool slot_appends[max_files];
static char slot_mode[max_files][8]; // the mode each slot was opened in ("rb", "w+b"...)
static char slot_absolute[max_files][full_size]; // its path from the root, for a save state

// Closes slot k: a pending file replaces its old one.  False (one line on
// standard error naming the file) when what was written did not reach it.
static bool close_slot(int k) {
    FILE *f = tabfiles[k];
    tabfiles[k] = nullptr;
    if (!f) return false;
    if (pending[k].f == f) return close_save_file(&pending[k], 0);
    if (fclose(f) == 0) return true;
    file_fault(slot_path[k], "%s", strerror(errno));
    return false;
}

// Every end of the run closes the game's files, so that what was written is
// kept: the pending ones replace their old files.
static void close_all_slots() {
    for (int k = 0; k < max_files; k++) close_slot(k);
}

void init_tabfiles() {
    for (int k = 0; k < max_files; k++) close_slot(k);
    close_game_files = close_all_slots;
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

// Opens full in mode; a directory never opens as a file.  A file that "a"
// creates is taken from the write quota first: past it, nothing is created.
static FILE *try_open(const char *mode) {
    if (!full[0] || !game_may_reach(full, strpbrk(mode, "wa+") != nullptr)) return nullptr;
    struct stat st;
    const bool creates = mode[0] == 'a' && lstat(full, &st) != 0 && errno == ENOENT;
    if (creates && !quota_take(0, 1)) {
        errno = EDQUOT;
        return nullptr;
    }
    FILE *f = fopen(full, mode);
    if (f && fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        f = nullptr;
        errno = EISDIR;
    }
    if (f && !game_may_use(fileno(f))) {
        fclose(f);
        f = nullptr;
        errno = EACCES;
    }
    if (!f && creates) quota_take(0, -1);
    return f;
}

// The tries of fopen: the name as written, E/name, the last component alone,
// E/last component (E: the extension without its dot).  Sets `full` to each
// in turn and returns what attempt() gives for the first that takes (null:
// none).  Paths too long for `full` are not tried.
template <class Attempt> static FILE *each_place(const char *name, Attempt attempt) {
    FILE *f;
    path_join(full, full_size, name);
    if (full[0] && (f = attempt())) return f;
    char base[max_path], ext[max_path], last[max_path];
    dos::_splitpath(name, nullptr, nullptr, base, ext);
    const char *e_dir = ext[0] ? ext + 1 : "";
    const char *sep = e_dir[0] ? "/" : "";
    if (!path_join(last, sizeof last, base, ext)) last[0] = 0;
    path_join(full, full_size, e_dir, e_dir[0] && name[0] != '/' ? "/" : "", name);
    if (full[0] && (f = attempt())) return f;
    if (!last[0]) return nullptr;
    path_join(full, full_size, last);
    if (full[0] && (f = attempt())) return f;
    path_join(full, full_size, e_dir, sep, last);
    return full[0] ? attempt() : nullptr;
}

static FILE *open_game_file(const char *name, const char *mode) {
    FILE *f = each_place(name, [&] {
        if (mode[0] == 'a') fold_for_writing(full, full_size);
        return try_open(mode);
    });
    if (f || mode[0] != 'r') return f;
    // To read (r, r+): a name copied from a disc that ignored letter case is
    // found at the same places, each component matched ignoring it.
    return each_place(name, [&]() -> FILE * {
        char folded[full_size];
        if (!full[0] || !fold_case(full, folded, sizeof folded) || strcmp(folded, full) == 0)
            return nullptr;
        snprintf(full, full_size, "%s", folded);
        return try_open(mode);
    });
}

// A "w" or "w+" open: a temporary for the first place of the tries whose
// folder takes one (the places fopen would create the file in).  A name this
// run is writing already gets that temporary again, emptied; the earlier
// handle then no longer replaces the file.
static FILE *open_pending(const char *name, const char *mode, int slot) {
    const char *stream_mode = strchr(mode, '+') ? "w+b" : "wb";
    // The file is replaced where it was opened, whatever the current folder
    // is by then: its path is made absolute.
    char cwd[full_size], path[full_size];
    if (!getcwd(cwd, sizeof cwd)) return nullptr;
    auto take = [&](const char *given) -> FILE * {
        if (!game_may_reach(given, true)) return nullptr;
        if (given[0] == '/' ? !path_join(path, sizeof path, given)
                            : !path_join(path, sizeof path, cwd, "/", given))
            return nullptr;
        for (int k = 0; k < max_files; k++) {
            if (!pending[k].f || strcmp(pending[k].path, path) != 0) continue;
            FILE *f = fopen(pending[k].temp, stream_mode);
            if (!f) return nullptr;
            // Emptied: what it had written goes back to the quota.  The
            // earlier handle writes on in place, counted as such.
            slot_size[k] = 0;
            slot_appends[k] = false;
            pending[slot] = pending[k];
            pending[slot].f = f;
            pending[slot].high = 0;
            quota_take(-pending[slot].taken, 0);
            pending[slot].taken = 0;
            pending[k].f = nullptr;
            return f;
        }
        SaveFile *s = &pending[slot];
        if (!open_temp_for(path, s, stream_mode)) return nullptr;
        // A new file counts against the quota as it opens.
        if (s->old_size < 0 && !(s->file_taken = quota_take(0, 1))) {
            fclose(s->f);
            s->f = nullptr;
            unlink(s->temp);
            errno = EDQUOT;
            return nullptr;
        }
        return s->f;
    };
    return each_place(name, [&] {
        fold_for_writing(full, full_size);
        return take(full);
    });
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
    game_folder_forget();
    FILE *f = mode[0] == 'w' ? open_pending(name, mode, slot) : open_game_file(name, mode);
    if (!f) {
        if (errno == EMFILE || errno == ENFILE) e(err_fopen);
        game_folder_report();
        return;
    }
    game_folder_forget();
    snprintf(slot_path[slot], sizeof slot_path[slot], "%s",
             mode[0] == 'w' ? pending[slot].path : full);
    struct stat st;
    slot_size[slot] = fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : 0;
    slot_appends[slot] = mode[0] == 'a';
    // The letters in the order a reopen takes them: r, w or a, then + and b.
    snprintf(slot_mode[slot], sizeof slot_mode[slot], "%c%sb", mode[0],
             strchr(mode, '+') ? "+" : "");
    char cwd[full_size];
    if (slot_path[slot][0] == '/' || !getcwd(cwd, sizeof cwd))
        snprintf(slot_absolute[slot], sizeof slot_absolute[slot], "%s", slot_path[slot]);
    else if (!path_join(slot_absolute[slot], sizeof slot_absolute[slot], cwd, "/", slot_path[slot]))
        slot_absolute[slot][0] = 0;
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
        close_all_slots();
        return;
    }
    if (h < 1 || h > 2 * max_files - 1 || !(h & 1)) return;
    if (!tabfiles[h / 2]) {
        e(err_file_handle);
        return;
    }
    pila[sp] = close_slot(h / 2);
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

// Takes from the write quota what writing `bytes` at slot k's position adds
// to its file; false (nothing taken) when that would pass the quota.
static bool take_growth(int k, int64_t bytes) {
    SaveFile *p = pending[k].f == tabfiles[k] ? &pending[k] : nullptr;
    int64_t *size = p ? &p->high : &slot_size[k];
    const off_t at = slot_appends[k] && !p ? off_t(*size) : ftello(tabfiles[k]);
    const int64_t end = (at < 0 ? *size : int64_t(at)) + bytes;
    if (end <= *size) return true;
    // A streaming writer's growth counts from the size of the file it replaces.
    const int64_t base = p && p->old_size > 0 ? p->old_size : 0;
    const int64_t grown = p ? std::max<int64_t>(0, end - base) - p->taken : end - *size;
    if (!quota_take(grown, 0)) return false;
    if (p) p->taken += grown;
    *size = end;
    return true;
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
        (!take_growth(h / 2, int64_t(unit) * count) ||
         fwrite(memb + int64_t(start) * 4, size_t(unit), size_t(count), f) != size_t(count))) {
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

// ---------------------------------------------------------------- save states

namespace {
struct OpenSlot {
    bool open = false, pending = false, appends = false;
    std::string path, absolute, mode;
    int64_t position = 0, size = 0;
    std::vector<uint8_t> written; // a "w" file's temporary: what the game wrote so far
};
// Every byte of the temporary at path; false when it cannot be read.
bool read_whole(const char *path, std::vector<uint8_t> *out) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    out->clear();
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;)
        out->insert(out->end(), chunk, chunk + n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}
} // namespace

void game_files_state_out(StateOut &out) {
    for (int k = 0; k < max_files; k++) {
        FILE *f = tabfiles[k];
        out.pod(uint8_t(f != nullptr));
        if (!f) continue;
        const bool is_pending = pending[k].f == f;
        fflush(f);
        std::vector<uint8_t> written;
        if (is_pending && !read_whole(pending[k].temp, &written)) written.clear();
        out.pod(uint8_t(is_pending));
        out.text(slot_path[k]);
        out.text(slot_absolute[k]);
        out.text(slot_mode[k]);
        out.pod(int64_t(ftello(f)));
        out.pod(slot_size[k]);
        out.pod(uint8_t(slot_appends[k]));
        out.bytes(written.data(), written.size());
    }
}

void game_files_state_in(StateIn &in) {
    static OpenSlot read[max_files];
    for (int k = 0; k < max_files && in.ok; k++) {
        OpenSlot &r = read[k];
        r = OpenSlot{};
        uint8_t open = 0, is_pending = 0, appends = 0;
        in.pod(open);
        in.check(open <= 1);
        if (!(r.open = open == 1)) continue;
        in.pod(is_pending);
        in.text(r.path, full_size - 1);
        in.text(r.absolute, full_size - 1);
        in.text(r.mode, 7);
        in.pod(r.position);
        in.pod(r.size);
        in.pod(appends);
        in.bytes(r.written, SIZE_MAX);
        r.pending = is_pending == 1;
        r.appends = appends == 1;
        static const char *const modes[] = {"rb", "r+b", "wb", "w+b", "ab", "a+b"};
        bool known = false;
        for (const char *m : modes) known = known || r.mode == m;
        in.check(is_pending <= 1 && appends <= 1 && known && r.position >= 0 && r.size >= 0 &&
                 !r.path.empty() && r.path.find('\0') == std::string::npos &&
                 r.absolute.find('\0') == std::string::npos && r.pending == (r.mode[0] == 'w'));
    }
    if (!in.apply || !in.ok) return;
    // What this run has written so far is kept; then each saved slot opens again.
    close_all_slots();
    for (int k = 0; k < max_files; k++) {
        const OpenSlot &r = read[k];
        if (!r.open) continue;
        FILE *f = nullptr;
        if (r.pending) {
            SaveFile *p = &pending[k];
            if (game_may_reach(r.path.c_str(), true) &&
                open_temp_for(r.path.c_str(), p, r.mode.c_str())) {
                f = p->f;
                if (p->old_size < 0) p->file_taken = quota_take(0, 1);
                const int64_t grown = std::max<int64_t>(0, int64_t(r.written.size()) -
                                                               std::max<int64_t>(p->old_size, 0));
                if (quota_take(grown, 0)) p->taken = grown;
                p->high = int64_t(r.written.size());
                if (fwrite(r.written.data(), 1, r.written.size(), f) != r.written.size()) {
                    close_save_file(p, -1);
                    f = nullptr;
                }
            }
        } else if (!r.absolute.empty() && game_may_reach(r.absolute.c_str(), r.mode != "rb")) {
            f = fopen(r.absolute.c_str(), r.mode.c_str());
            if (f && !game_may_use(fileno(f))) {
                fclose(f);
                f = nullptr;
            }
        }
        if (!f || fseeko(f, off_t(r.position), SEEK_SET) != 0) {
            if (f && r.pending)
                close_save_file(&pending[k], -1);
            else if (f)
                fclose(f);
            file_fault(r.path.c_str(), "the game's file could not be opened again");
            continue;
        }
        tabfiles[k] = f;
        snprintf(slot_path[k], sizeof slot_path[k], "%s", r.path.c_str());
        snprintf(slot_absolute[k], sizeof slot_absolute[k], "%s", r.absolute.c_str());
        snprintf(slot_mode[k], sizeof slot_mode[k], "%s", r.mode.c_str());
        slot_size[k] = r.size;
        slot_appends[k] = r.appends;
    }
}
