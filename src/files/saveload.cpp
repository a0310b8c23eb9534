// saveload.cpp - save and load: a block of the game's memory to a file and back.
//
//     save("game.sav", table, 100);    // 100 units of file_unit bytes from `table`
//     load("game.sav", table);         // the whole file back, from word `table` on
//
// A save goes where open_save_file would put it (the directory named after the
// extension when it exists, else the current directory) through the
// replace-when-complete writer of lookup.h, so a failed save leaves the older
// file as it was.  load finds its file as resources are found, without the
// packfile.
#include <cerrno>
#include <cstdio>

#include "files/gamefiles.h"
#include "files/lookup.h"
#include "vm/builtins.h"
#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/trace.h"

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
    if (!name || !name[0] || !open_save_temp(name, &s)) return;
    errno = 0;
    const bool written = count == 0 || fwrite(memb + int64_t(start) * 4, size_t(unit),
                                              size_t(count), s.f) == size_t(count);
    if (close_save_file(&s, written ? 0 : errno ? errno : EIO)) pila[sp] = name_at;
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
    FILE *f = name ? ryx_open_file(name, false) : nullptr;
    if (!f) {
        trace("not found");
        return;
    }
    off_t size = -1;
    if (fseeko(f, 0, SEEK_END) == 0) size = ftello(f);
    if (size >= 0 && !data_address_ok(int64_t(start) + size / 4)) {
        fclose(f);
        // The fixed text speaks of a memory range; the line says which file
        // did not fit there.
        if (!error_ignored(err_range_unreadable))
            file_fault(full, "%lld bytes do not fit in the memory from word %d on", (long long)size,
                       start);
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
