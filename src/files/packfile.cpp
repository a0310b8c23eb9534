// packfile.cpp - finding the program's packfile and reading its members.
#include "files/packfile.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "vm/bytes.h"
#include "vm/ceiling.h"
#include "vm/memory.h"
#include "vm/trace.h"

char packfile[128];
int32_t npackfiles = 0;
PackEntry *packdir = nullptr;
uint8_t *packptr = nullptr;
// Where the packfile was found: it is reopened there even after the game has
// changed the current directory (a file of the same name elsewhere is not it).
static char packfile_path[PATH_MAX];

static uint32_t rotl(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

// Murmur3 (32-bit, seed 0) over the nine words as 36 little-endian bytes:
// every word passes through a multiply-rotate-multiply before it is folded
// in, and the final avalanche spreads each input bit over the whole result.
uint32_t program_signature(const int32_t words[9]) {
    uint32_t h = 0;
    for (int i = 0; i < 9; i++) {
        uint32_t k = uint32_t(words[i]);
        if (i == 0) k &= ~uint32_t(0x80 | 0x200);
        k *= 0xcc9e2d51u;
        k = rotl(k, 15);
        k *= 0x1b873593u;
        h ^= k;
        h = rotl(h, 13);
        h = h * 5 + 0xe6546b64u;
    }
    h ^= 36;
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

bool packfile_key(const char *name, char key[packfile_name_size]) {
    char path[max_path], fname[max_path], ext[max_path];
    snprintf(path, sizeof path, "%s", name);
    for (char *p = path; *p; p++)
        if (*p == '\\') *p = '/';
    dos::_splitpath(path, nullptr, nullptr, fname, ext);
    if (!path_join(key, packfile_name_size, fname, ext) || !key[0]) return false;
    str_upper(key);
    return true;
}

// Index of the first live entry named key, or -1.
static int find_entry(const char *key) {
    size_t n = strlen(key) + 1;
    for (int i = 0; i < npackfiles; i++)
        if (memcmp(packdir[i].name, key, n) == 0) return i;
    return -1;
}

void packfile_reset() {
    free(packdir);
    packdir = nullptr;
    npackfiles = 0;
    packfile[0] = 0;
    packfile_path[0] = 0;
}

// Reads the directory of an accepted header; true when all of it was read.
static bool read_directory(FILE *f, int32_t count) {
    if (fseek(f, 0, SEEK_END) != 0) return false;
    long size = ftell(f);
    // A count the file cannot hold is refused before anything is allocated.
    if (size < packfile_header_size ||
        int64_t(count) > (int64_t(size) - packfile_header_size) / packfile_entry_size)
        return false;
    if (!can_hold(uint64_t(count) * packfile_entry_size)) return false;
    packdir = static_cast<PackEntry *>(malloc(size_t(count) * packfile_entry_size));
    if (!packdir) return false;
    if (fseek(f, packfile_header_size, SEEK_SET) != 0 ||
        fread(packdir, packfile_entry_size, size_t(count), f) != size_t(count)) {
        free(packdir);
        packdir = nullptr;
        return false;
    }
    return true;
}

void busca_packfile() {
    if (!mem) return;
    uint32_t signature = program_signature(mem);
    find_t found;
    for (int r = dos::_dos_findfirst("*.*", attr_file, &found); r == 0;
         r = dos::_dos_findnext(&found)) {
        if (strlen(found.name) >= sizeof packfile) continue; // could not be reopened by name
        FILE *f = fopen(found.name, "rb");
        if (!f) continue;
        uint8_t head[packfile_header_size];
        bool passed = fread(head, 1, sizeof head, f) == sizeof head &&
                      memcmp(head, packfile_magic, sizeof packfile_magic) == 0 &&
                      int32_t(le32(head + 20)) > 0 &&
                      (le32(head + 8) == signature || le32(head + 12) == signature ||
                       le32(head + 16) == signature);
        if (passed) {
            int32_t count = int32_t(le32(head + 20));
            if (read_directory(f, count)) {
                snprintf(packfile, sizeof packfile, "%s", found.name);
                if (!realpath(found.name, packfile_path)) packfile_path[0] = 0;
                npackfiles = count;
            }
            fclose(f);
            dos::_dos_findclose();
            break;
        }
        fclose(f);
    }
}

int read_packfile(char *name) {
    for (char *p = name; *p; p++)
        if (*p == '\\') *p = '/';
    char key[packfile_name_size];
    if (npackfiles == 0 || !packfile_key(name, key)) return -1;
    int i = find_entry(key);
    if (i < 0) return -1;
    const PackEntry &entry = packdir[i];

    FILE *f = fopen(packfile_path[0] ? packfile_path : packfile, "rb");
    if (!f) return -1;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // Stored data must lie inside the file: otherwise it can't be read.
    if (entry.offset < packfile_header_size || entry.stored_len <= 0 ||
        int64_t(entry.offset) + entry.stored_len > size) {
        fclose(f);
        return -1;
    }
    if (entry.length < 0 || int64_t(entry.length) > int64_t(entry.stored_len) * max_inflate_ratio) {
        fclose(f);
        file_fault(packfile, "member '%s' is damaged (its length)", key);
        return -2;
    }
    // Both buffers, past the memory ceiling: as if out of memory.
    if (!can_hold(uint64_t(entry.length) + uint64_t(entry.stored_len))) {
        fclose(f);
        return -2;
    }
    packptr = static_cast<uint8_t *>(malloc(entry.length > 0 ? size_t(entry.length) : 1));
    uint8_t *stored = static_cast<uint8_t *>(malloc(size_t(entry.stored_len)));
    auto fail = [&](int result) {
        free(stored);
        free(packptr);
        packptr = nullptr;
        fclose(f);
        return result;
    };
    if (!packptr || !stored) return fail(-2);
    if (fseek(f, entry.offset, SEEK_SET) != 0 ||
        fread(stored, 1, size_t(entry.stored_len), f) != size_t(entry.stored_len))
        return fail(-1);
    fclose(f);
    f = nullptr;

    // The member must fill exactly the length its entry gives.
    uLongf out_len = uLongf(entry.length);
    int z = uncompress(packptr, &out_len, stored, uLong(entry.stored_len));
    if (z != Z_OK || out_len != uLongf(entry.length)) {
        if (z != Z_MEM_ERROR) file_fault(packfile, "member '%s' is damaged (data)", key);
        free(stored);
        free(packptr);
        packptr = nullptr;
        return -2;
    }
    free(stored);
    if (entry.length == 0) { // nothing to hand over: the loader reports the empty member
        free(packptr);
        packptr = nullptr;
    }
    return entry.length;
}

void packfile_del(const char *name) {
    char key[packfile_name_size];
    if (npackfiles == 0 || !packfile_key(name, key) || find_entry(key) < 0) return;
    FILE *f = fopen(packfile_path[0] ? packfile_path : packfile, "rb+");
    if (!f) return;
    // Every entry of that name goes, so no duplicate can serve it later.
    for (int i; (i = find_entry(key)) >= 0;) packdir[i].name[0] = 0;
    if (fseek(f, packfile_header_size, SEEK_SET) == 0)
        fwrite(packdir, packfile_entry_size, size_t(npackfiles), f);
    fclose(f);
}
