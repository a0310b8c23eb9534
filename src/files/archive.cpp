// archive.cpp - zip archive lookup over minizip, through a windowed file layer.
#include "files/archive.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/paths.h"
#include "vm/builtins.h"
#include "vm/bytes.h"
#include "vm/ceiling.h"
#include "vm/image.h"
#include "vm/trace.h"

long datastartpos = 0;
char exebin[PATH_MAX + 1];
unzFile zip = nullptr;
uint8_t *zipptr = nullptr;
static FILE *zip_stream = nullptr; // the memory stream opened over zipptr last

// ---------------------------------------------------------------- windowed file
// minizip reads the archive through these callbacks; they show it the bytes
// [base, end) of the file as a whole file of its own.

struct Window {
    FILE *f;
    long base;    // first byte of the archive in the file
    long len;     // bytes of the archive
    long pos;     // position inside the window
    long filepos; // where the stream stands in the file (-1: unknown)
};

static long window_len = 0; // length of the window opened last

static voidpf window_open(voidpf, const void *filename, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
    FILE *f = fopen(static_cast<const char *>(filename), "rb");
    if (!f) return nullptr;
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    // Appended to the executable: from datastartpos up to the trailer.
    long base = datastartpos, end = datastartpos ? size - trailer_size : size;
    if (size < 0 || base < 0 || end < base) {
        fclose(f);
        return nullptr;
    }
    Window *w = static_cast<Window *>(malloc(sizeof(Window)));
    if (!w) {
        fclose(f);
        return nullptr;
    }
    *w = Window{f, base, end - base, 0, -1};
    window_len = w->len;
    return w;
}

static uLong window_read(voidpf, voidpf stream, void *buf, uLong size) {
    Window *w = static_cast<Window *>(stream);
    long left = w->len - w->pos;
    if (left <= 0) return 0;
    if (size > uLong(left)) size = uLong(left);
    // minizip seeks before nearly every read; the stream moves only when it
    // must, so reads that follow each other stay inside its buffer.
    if (w->filepos != w->base + w->pos) {
        if (fseek(w->f, w->base + w->pos, SEEK_SET) != 0) {
            w->filepos = -1;
            return 0;
        }
        w->filepos = w->base + w->pos;
    }
    size_t n = fread(buf, 1, size, w->f);
    w->pos += long(n);
    w->filepos = n == size ? w->filepos + long(n) : -1;
    return uLong(n);
}

static uLong window_write(voidpf, voidpf, const void *, uLong) { return 0; }

static ZPOS64_T window_tell(voidpf, voidpf stream) {
    return ZPOS64_T(static_cast<Window *>(stream)->pos);
}

static long window_seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    Window *w = static_cast<Window *>(stream);
    int64_t from;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        from = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        from = w->pos;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        from = w->len;
        break;
    default:
        return -1;
    }
    // Unsigned sum: a backward move arrives as a wrapped offset.
    int64_t to = int64_t(uint64_t(from) + offset);
    if (to < 0 || to > w->len) return -1;
    w->pos = long(to);
    return 0;
}

static int window_close(voidpf, voidpf stream) {
    Window *w = static_cast<Window *>(stream);
    int r = fclose(w->f);
    free(w);
    return r;
}

static int window_error(voidpf, voidpf stream) { return ferror(static_cast<Window *>(stream)->f); }

static zlib_filefunc64_def window_functions = {window_open, window_read,  window_write, window_tell,
                                               window_seek, window_close, window_error, nullptr};

// ---------------------------------------------------------------- lookup

static int close_archive(int result) {
    if (zip) unzClose(zip);
    zip = nullptr;
    return result;
}

// True when a member of this size can be held and can come from its stored bytes.
static bool plausible_size(const unz_file_info64 &info) {
    if (info.uncompressed_size == 0 || info.uncompressed_size > 0x7fffffff) return false;
    if (info.compressed_size > uint64_t(window_len)) return false;
    if (info.compression_method == 0) return info.uncompressed_size == info.compressed_size;
    return info.uncompressed_size <= info.compressed_size * uint64_t(max_inflate_ratio);
}

// ---------------------------------------------------------------- member index
// The central directory is read once per archive: names in lower case, each
// with the position of its first entry, sorted for a binary search.  The
// index belongs to the file it was read from (its identity, size, time and
// entry count); a changed file is indexed again.  A position that no longer
// leads to the name asked for also rebuilds it, so a stale index can never
// hand out another member.

struct IndexEntry {
    std::string name; // lower case
    unz64_file_pos pos;
};

struct ArchiveIndex {
    std::string path;
    long base = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    int64_t mtime_ns = -1;
    ZPOS64_T entries = 0;
    std::vector<IndexEntry> members;
};

static ArchiveIndex index_cache;

// A lower-case copy, as the index keys its names.
static std::string lower(const char *s) {
    std::string out(s);
    str_lower(out.data());
    return out;
}

// True when the cached index was read from this very archive.
static bool index_fits(const char *path, const struct stat &st, ZPOS64_T entries) {
    const ArchiveIndex &x = index_cache;
    return x.path == path && x.base == datastartpos && x.dev == st.st_dev && x.ino == st.st_ino &&
           x.size == st.st_size &&
           x.mtime_ns == int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec &&
           x.entries == entries;
}

static void build_index(const char *path, const struct stat &st, ZPOS64_T entries) {
    ArchiveIndex x;
    x.path = path;
    x.base = datastartpos;
    x.dev = st.st_dev;
    x.ino = st.st_ino;
    x.size = st.st_size;
    x.mtime_ns = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    x.entries = entries;
    char member[max_path];
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        unz_file_info64 info;
        unz64_file_pos pos;
        if (unzGetCurrentFileInfo64(zip, &info, member, sizeof member, nullptr, 0, nullptr, 0) !=
                UNZ_OK ||
            unzGetFilePos64(zip, &pos) != UNZ_OK)
            break;
        if (info.size_filename >= sizeof member) continue; // no lookup name is that long
        x.members.push_back({lower(member), pos});
    }
    // The first of several entries with one name wins, as a scan would find it.
    std::stable_sort(x.members.begin(), x.members.end(),
                     [](const IndexEntry &l, const IndexEntry &r) { return l.name < r.name; });
    index_cache = std::move(x);
}

// Moves the open archive to the member called `name` (ASCII case ignored).
static bool locate(const char *path, const char *name) {
    struct stat st;
    unz_global_info64 global;
    if (stat(path, &st) != 0 || unzGetGlobalInfo64(zip, &global) != UNZ_OK) return false;
    bool fresh = !index_fits(path, st, global.number_entry);
    if (fresh) build_index(path, st, global.number_entry);
    const std::string key = lower(name);
    for (;;) {
        const std::vector<IndexEntry> &m = index_cache.members;
        auto it =
            std::lower_bound(m.begin(), m.end(), key,
                             [](const IndexEntry &e, const std::string &k) { return e.name < k; });
        if (it == m.end() || it->name != key) return false;
        char found[max_path];
        unz64_file_pos pos = it->pos;
        if (unzGoToFilePos64(zip, &pos) == UNZ_OK &&
            unzGetCurrentFileInfo64(zip, nullptr, found, sizeof found, nullptr, 0, nullptr, 0) ==
                UNZ_OK &&
            lower(found) == key)
            return true;
        if (fresh) return false;
        build_index(path, st, global.number_entry); // the file changed unseen: read it again
        fresh = true;
    }
}

// Frees the index and the member buffer (tests, and the end of the run).
void archive_release() {
    index_cache = ArchiveIndex();
    free(zipptr);
    zipptr = nullptr;
}

int ryxz_open_file(const char *name) {
    trace("ryxz open file: [%s]", name);
    close_archive(0);
    const char *path = datastartpos ? exebin : "data.ryx";
    zip = unzOpen2_64(path, &window_functions);
    trace("loaded zip: %x %s %d", unsigned(uintptr_t(zip)), exebin, int(datastartpos));
    trace("Looking for %s", name);
    if (!zip) return 0;
    if (!locate(path, name)) return close_archive(0);
    if (unzOpenCurrentFile(zip) != UNZ_OK) return close_archive(0);
    trace("FOUND IT!");
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !plausible_size(info))
        return close_archive(0);
    if (!can_hold(info.uncompressed_size)) { // past the memory ceiling
        close_archive(0);
        e(err_no_memory);
        return 0;
    }
    free(zipptr);
    zip_stream = nullptr;
    // Room for the loaders' spare bytes, so the buffer can change owner as it is.
    zipptr = static_cast<uint8_t *>(malloc(size_t(info.uncompressed_size) + member_slack));
    if (!zipptr) return close_archive(0);
    int size = int(info.uncompressed_size);
    int n = unzReadCurrentFile(zip, zipptr, unsigned(size));
    // Closing after the whole member was read checks its CRC.
    int closed = unzCloseCurrentFile(zip);
    close_archive(0);
    trace("Read %d of %d byte", n, size);
    const char *damage = n < 0 || (n > 0 && n < size)          ? "data"
                         : n == size && closed == UNZ_CRCERROR ? "CRC"
                                                               : nullptr;
    if (damage) file_fault(path, "member '%s' is damaged (%s)", name, damage);
    if (n <= 0 || damage) { // a read error or a damaged member counts as not found
        free(zipptr);
        zipptr = nullptr;
        return 0;
    }
    return n;
}

uint8_t *archive_take_member(FILE *f) {
    if (!f || f != zip_stream || !zipptr) return nullptr;
    uint8_t *data = zipptr;
    zipptr = nullptr;
    zip_stream = nullptr;
    return data;
}

FILE *memz_open_file(char *name) {
    for (char *p = name; *p; p++)
        if (*p == '\\') *p = '/';
    char stem[max_path], ext[max_path], member[max_path];
    dos::_splitpath(name, nullptr, nullptr, stem, ext);
    int n = 0;
    if (path_join(member, sizeof member, stem, ext)) n = ryxz_open_file(member);
    if (n == 0) {
        const char *e = ext[0] ? ext + 1 : "";
        if (!path_join(member, sizeof member, e, e[0] ? "/" : "", stem, ext)) return nullptr;
        n = ryxz_open_file(str_lower(member));
        if (n == 0) return nullptr;
    }
    FILE *f = fmemopen(zipptr, size_t(n), "rb");
    if (!f) return nullptr;
    zip_stream = f;
    trace("zipptr %x, len: %d", unsigned(uintptr_t(zipptr)), n);
    return f;
}
