// archive.cpp - zip archive lookup over minizip, through a windowed file layer.
#include "files/archive.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "vm/bytes.h"
#include "vm/image.h"
#include "vm/trace.h"

long datastartpos = 0;
char exebin[255];
unzFile zip = nullptr;
uint8_t *zipptr = nullptr;

// ---------------------------------------------------------------- windowed file
// minizip reads the archive through these callbacks; they show it the bytes
// [base, end) of the file as a whole file of its own.

struct Window {
    FILE *f;
    long base; // first byte of the archive in the file
    long len;  // bytes of the archive
    long pos;  // position inside the window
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
    *w = Window{f, base, end - base, 0};
    window_len = w->len;
    return w;
}

static uLong window_read(voidpf, voidpf stream, void *buf, uLong size) {
    Window *w = static_cast<Window *>(stream);
    long left = w->len - w->pos;
    if (left <= 0) return 0;
    if (size > uLong(left)) size = uLong(left);
    if (fseek(w->f, w->base + w->pos, SEEK_SET) != 0) return 0;
    size_t n = fread(buf, 1, size, w->f);
    w->pos += long(n);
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

int ryxz_open_file(const char *name) {
    trace("ryxz open file: [%s]", name);
    close_archive(0);
    zip = unzOpen2_64(datastartpos ? exebin : "data.ryx", &window_functions);
    trace("loaded zip: %x %s %d", unsigned(uintptr_t(zip)), exebin, int(datastartpos));
    trace("Looking for %s", name);
    if (!zip) return 0;
    // Case 2: names compared ignoring ASCII case.
    if (unzGoToFirstFile(zip) != UNZ_OK || unzLocateFile(zip, name, 2) != UNZ_OK)
        return close_archive(0);
    if (unzOpenCurrentFile(zip) != UNZ_OK) return close_archive(0);
    trace("FOUND IT!");
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        !plausible_size(info))
        return close_archive(0);
    free(zipptr);
    zipptr = static_cast<uint8_t *>(malloc(size_t(info.uncompressed_size)));
    if (!zipptr) return close_archive(0);
    int size = int(info.uncompressed_size);
    int n = unzReadCurrentFile(zip, zipptr, unsigned(size));
    unzCloseCurrentFile(zip);
    close_archive(0);
    trace("Read %d of %d byte", n, size);
    if (n <= 0) { // a read error counts as not found
        free(zipptr);
        zipptr = nullptr;
        return 0;
    }
    return n;
}

FILE *memz_open_file(char *name) {
    for (char *p = name; *p; p++)
        if (*p == '\\') *p = '/';
    char fname[max_path], ext[max_path], member[max_path];
    dos::_splitpath(name, nullptr, nullptr, fname, ext);
    int n = 0;
    if (path_join(member, sizeof member, fname, ext)) n = ryxz_open_file(member);
    if (n == 0) {
        const char *e = ext[0] ? ext + 1 : "";
        if (!path_join(member, sizeof member, e, e[0] ? "/" : "", fname, ext)) return nullptr;
        n = ryxz_open_file(str_lower(member));
        if (n == 0) return nullptr;
    }
    FILE *f = fmemopen(zipptr, size_t(n), "rb");
    if (!f) return nullptr;
    trace("zipptr %x, len: %d", unsigned(uintptr_t(zipptr)), n);
    return f;
}
