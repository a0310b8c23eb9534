// resource.cpp - the loading sequence: packfile first, then the file lookup.
#include "files/resource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/archive.h"
#include "files/lookup.h"
#include "files/packfile.h"
#include "platform/game_folder.h"
#include "platform/paths.h"
#include "vm/builtins.h"
#include "vm/ceiling.h"
#include "vm/memory.h"
#include "vm/trace.h"

// The lookup turns backslashes into slashes in the name it is given.  A name
// that is the program's own string (inside mem) is changed there, as games
// expect; any other name is looked up through a copy.
static char *writable_name(const char *name, char *copy) {
    uintptr_t p = uintptr_t(name), lo = uintptr_t(memb);
    if (memb && p >= lo && p < lo + uint64_t(mem_words) * 4) return const_cast<char *>(name);
    snprintf(copy, max_path, "%s", name);
    return copy;
}

LoadResult load_from_packfile(char *name, uint8_t **data, size_t *len) {
    if (npackfiles == 0) return load_not_found;
    int r = read_packfile(name);
    if (r == -2) {
        e(err_no_memory);
        return load_failed;
    }
    if (r == 0) {
        e(err_empty_file);
        return load_failed;
    }
    if (r < 0) return load_not_found;
    *data = packptr;
    *len = size_t(r);
    packptr = nullptr;
    return load_found;
}

LoadResult read_whole_stream(FILE *f, uint8_t **data, size_t *len, size_t slack) {
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        return load_not_found;
    }
    // An archive member is already whole in memory: keep that buffer.
    if (slack < member_slack) {
        if (uint8_t *member = archive_take_member(f)) {
            fclose(f);
            *data = member;
            *len = size_t(size);
            return load_found;
        }
    }
    uint8_t *buf = can_hold(uint64_t(size))
                       ? static_cast<uint8_t *>(malloc(size_t(size) + slack + 1))
                       : nullptr;
    if (!buf) {
        fclose(f);
        e(err_no_memory);
        return load_failed;
    }
    // A file that shrank while being read is treated as absent.
    if (fread(buf, 1, size_t(size), f) != size_t(size)) {
        free(buf);
        fclose(f);
        return load_not_found;
    }
    fclose(f);
    *data = buf;
    *len = size_t(size);
    return load_found;
}

void report_not_found(ErrorNumber n) {
    if (!error_ignored(n)) {
        if (lookup_refused.path[0])
            file_fault(lookup_refused.path, "%s", strerror(lookup_refused.error));
        else if (lookup_asked[0] && !game_folder_refused()[0]) {
            // The run ends: the line says which file and where it was looked for.
            std::string tried;
            for (const std::string &p : lookup_tried) tried += (tried.empty() ? "" : ", ") + p;
            file_fault(lookup_asked, "not found (tried %s)", tried.c_str());
        }
        game_folder_report();
    }
    lookup_asked[0] = 0;
    game_folder_forget();
    e(n);
}

LoadResult load_resource(const char *name, uint8_t **data, size_t *len) {
    char copy[max_path];
    char *n = writable_name(name, copy);
    LoadResult r = load_from_packfile(n, data, len);
    if (r != load_not_found) return r;
    FILE *f = ryx_open_file(n);
    if (!f) return load_not_found;
    return read_whole_stream(f, data, len, 0);
}
