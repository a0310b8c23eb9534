// encoding.cpp - encode, the file cipher and the file compression.
#include "logic/encoding.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "logic/blocks.h"
#include "platform/game_folder.h"
#include "platform/kernel_files.h"
#include "platform/paths.h"
#include "platform/write_quota.h"
#include "vm/builtins.h"
#include "vm/bytes.h"
#include "vm/ceiling.h"
#include "vm/memory.h"
#include "vm/messages.h"
#include "vm/processes.h"
#include "vm/string_ops.h"

const uint8_t encoded_signature[8] = {0x64, 0x6A, 0x21, 0x1A, 0x0D, 0x0A, 0xFF, 0x00};
const uint8_t compressed_signature[8] = {0x7A, 0x78, 0x21, 0x1A, 0x0D, 0x0A, 0xFF, 0x00};

// Bytes of the key that seed the stream (the generator mixes at most 127).
static constexpr size_t key_bytes = 127;

void cipher_bytes(uint8_t *p, uint64_t n, uint32_t length, uint32_t offset, const char *key) {
    init_rnd_coder(int32_t(length + offset), key);
    for (uint64_t k = 0; k < n; k++) p[k] ^= rndb();
}

// The key operand as a zero-terminated copy; false (error 182) when it is
// neither a character nor a string.
static bool key_operand(int32_t v, char key[key_bytes + 1]) {
    uint8_t buf[2];
    size_t n;
    const uint8_t *s = str_bytes(v, buf, &n);
    if (!s) {
        e(err_encode_range);
        return false;
    }
    n = std::min(n, key_bytes);
    memcpy(key, s, n);
    key[n] = 0;
    return true;
}

// encode(start, size in words, key): ciphers the words in place; 1, or 0.
void bi_encode() {
    int32_t i = pila[sp - 2], n = pila[sp - 1], k = pila[sp];
    sp -= 2;
    pila[sp] = 0;
    if (n < 0 || !capar_range(i, n)) {
        e(err_encode_range);
        return;
    }
    char key[key_bytes + 1];
    if (!key_operand(k, key)) return;
    cipher_bytes(memb + size_t(i) * 4, uint64_t(n) * 4, uint32_t(n), cipher_offset_memory, key);
    pila[sp] = 1;
}

// ---------------------------------------------------------------- files

namespace {

enum class FileOp { encode, decode, compress, uncompress };

// Reads the whole regular file at path; no error (0), or the error.
ErrorNumber read_whole(const char *path, std::vector<uint8_t> &data, mode_t *mode) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return err_file_open;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !game_may_use(fd)) {
        close(fd);
        return err_file_open;
    }
    *mode = st.st_mode & 07777;
    if (!can_hold(uint64_t(st.st_size))) { // the memory ceiling holds for the files too
        close(fd);
        return err_no_memory;
    }
    try {
        data.resize(size_t(st.st_size));
    } catch (const std::bad_alloc &) {
        close(fd);
        return err_no_memory;
    }
    size_t got = 0;
    while (got < data.size()) {
        ssize_t r = read(fd, data.data() + got, data.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += size_t(r);
    }
    close(fd);
    return got == data.size() ? ErrorNumber{} : err_file_read;
}

// Renames from to to, failing when to exists already.
bool rename_noreplace(const char *from, const char *to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a second link, then the old one goes;
    // without links either, a plain rename once the name is seen to be free.
    if (link(from, to) != 0) {
        if (errno != EPERM && errno != EOPNOTSUPP) return false;
        struct stat st;
        return lstat(to, &st) != 0 && errno == ENOENT && rename(from, to) == 0;
    }
    if (unlink(from) != 0) {
        unlink(to);
        return false;
    }
    return true;
}

// Creates path (which must not exist) holding exactly bytes.
bool write_new(const char *path, const std::vector<uint8_t> &bytes, mode_t mode) {
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return false;
    fchmod(fd, mode); // undo the umask; the content matters more than the mode
    size_t put = 0;
    while (put < bytes.size()) {
        ssize_t w = write(fd, bytes.data() + put, bytes.size() - put);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        put += size_t(w);
    }
    bool ok = put == bytes.size();
    // On disk before the old copy goes (a file system that cannot sync says EINVAL).
    if (ok && fsync(fd) != 0 && errno != EINVAL) ok = false;
    if (close(fd) != 0) ok = false;
    return ok;
}

// Replaces the file at path by bytes through its temporary name; false (the
// file left as it was) when a step fails.
bool replace_file(const char *path, const std::vector<uint8_t> &bytes, mode_t mode,
                  const char *temp_ext) {
    char dir[max_path], name[max_path], tmp[max_path];
    if (strlen(path) >= size_t(max_path)) return false; // would be split cut short
    dos::_splitpath(path, nullptr, dir, name, nullptr);
    if (!path_join(tmp, max_path, dir, name, ".", temp_ext) || strcmp(tmp, path) == 0) return false;
    if (!rename_noreplace(path, tmp)) return false;
    if (!write_new(path, bytes, mode)) {
        unlink(path);
        rename(tmp, path); // should this fail too, the content survives under tmp
        return false;
    }
    unlink(tmp);
    return true;
}

// True when a new content of `bytes` fits under the memory ceiling beside
// the file's `data`; else *err is error 100.
bool room_for(const std::vector<uint8_t> &data, uint64_t bytes, ErrorNumber *err) {
    if (can_hold(uint64_t(data.size()) + bytes)) return true;
    *err = err_no_memory;
    return false;
}

// The new content of a file for op; false when the file is left alone.
// *err is set when the content cannot be built.
bool transform(FileOp op, const char *key, std::vector<uint8_t> &data, std::vector<uint8_t> &out,
               ErrorNumber *err) {
    bool encoded = data.size() >= 8 && memcmp(data.data(), encoded_signature, 8) == 0;
    bool compressed = data.size() >= 8 && memcmp(data.data(), compressed_signature, 8) == 0;
    switch (op) {
    case FileOp::encode:
        if (encoded) return false;
        if (!room_for(data, 8 + uint64_t(data.size()), err)) return false;
        out.resize(8 + data.size());
        memcpy(out.data(), encoded_signature, 8);
        std::copy(data.begin(), data.end(), out.begin() + 8);
        cipher_bytes(out.data() + 8, data.size(), uint32_t(data.size()), cipher_offset_file, key);
        return true;
    case FileOp::decode:
        if (!encoded) return false;
        if (!room_for(data, data.size() - 8, err)) return false;
        out.assign(data.begin() + 8, data.end());
        cipher_bytes(out.data(), out.size(), uint32_t(out.size()), cipher_offset_file, key);
        return true;
    case FileOp::compress: {
        if (compressed) return false;
        if (data.size() > 0xFFFFFFFFu) {
            *err = err_no_memory;
            return false;
        }
        uLongf room = uLongf(data.size() + data.size() / 100 + 256);
        if (!room_for(data, 12 + uint64_t(room), err)) return false;
        out.resize(12 + room);
        if (compress(out.data() + 12, &room, data.data(), uLong(data.size())) != Z_OK) {
            *err = err_no_memory;
            return false;
        }
        if (int64_t(room) >= int64_t(data.size()) - 12) return false; // does not shrink
        out.resize(12 + room);
        memcpy(out.data(), compressed_signature, 8);
        put_le32(out.data() + 8, uint32_t(data.size()));
        return true;
    }
    case FileOp::uncompress: {
        if (!compressed) return false;
        if (data.size() < 12) {
            *err = err_no_memory;
            return false;
        }
        uint32_t len = le32(data.data() + 8);
        uint64_t stream = data.size() - 12;
        // A length that no stream of this size inflates to is a damaged file.
        if (int64_t(len) > int64_t(stream) * max_inflate_ratio + 64) {
            *err = err_no_memory;
            return false;
        }
        if (!room_for(data, len, err)) return false;
        out.resize(std::max<size_t>(len, 1));
        uLongf got = len;
        int r = uncompress(out.data(), &got, data.data() + 12, uLong(stream));
        if (r != Z_OK || got != len) {
            *err = err_no_memory;
            return false;
        }
        out.resize(len);
        return true;
    }
    }
    return false;
}

// Processes one file; no error (0), or the error.
ErrorNumber process_file(FileOp op, const char *key, const char *path) {
    try {
        std::vector<uint8_t> data, out;
        mode_t mode = 0644;
        if (ErrorNumber err = read_whole(path, data, &mode)) return err;
        ErrorNumber err{};
        if (!transform(op, key, data, out, &err)) return err;
        // What the new content adds is taken from the write quota: past it,
        // the file stays as it was and the write fails.
        const int64_t grown = int64_t(out.size()) - int64_t(data.size());
        if (!quota_take(grown, 0)) return err_file_write;
        data = std::vector<uint8_t>();
        bool zip = op == FileOp::compress || op == FileOp::uncompress;
        if (replace_file(path, out, mode, zip ? "ZX!" : "dj!")) return ErrorNumber{};
        quota_take(-grown, 0);
        return err_file_open;
    } catch (const std::bad_alloc &) {
        return err_no_memory;
    }
}

// The files a name or pattern stands for: the name itself when its last
// component has no wild cards (none when it names nothing, as a pattern that
// matches nothing: a game may decode a save its first run has not written),
// else every regular file of its folder whose name matches (letter case
// ignored, hidden files skipped), sorted.
std::vector<std::string> matching_files(const std::string &pattern) {
    size_t slash = pattern.rfind('/');
    std::string dir = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    std::string mask = pattern.substr(dir.size());
    if (mask.find_first_of("*?[") == std::string::npos) {
        if (!game_may_reach(pattern.c_str(), true)) return {}; // as a name that names nothing
        struct stat st;
        if (lstat(pattern.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
        return {pattern};
    }
    if (!game_may_reach(dir.empty() ? "." : dir.c_str(), true)) return {};
    std::vector<std::string> names;
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return names;
    while (dirent *ent = readdir(d)) {
        if (ent->d_name[0] == '.') continue;
        if (fnmatch(mask.c_str(), ent->d_name, FNM_NOESCAPE | FNM_CASEFOLD) != 0) continue;
        std::string full = dir + ent->d_name;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(full);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// Processes every file the pattern names, up to the first failure; no error
// (0), or the error.
ErrorNumber process_matching(FileOp op, const char *key, const uint8_t *name, size_t n) {
    try {
        game_folder_forget();
        const std::vector<std::string> files =
            matching_files(std::string(reinterpret_cast<const char *>(name), n));
        game_folder_report();
        for (const std::string &path : files)
            if (ErrorNumber err = process_file(op, key, path.c_str())) return err;
        return {};
    } catch (const std::bad_alloc &) {
        return err_no_memory;
    }
}

// The shared body of the four file built-ins: name (and key) on the stack.
// Errors are reported once everything built here is gone (a reported error
// may leave the built-in for good).
void file_builtin(FileOp op, bool keyed) {
    int32_t name = pila[sp - (keyed ? 1 : 0)], k = keyed ? pila[sp] : 0;
    if (keyed) sp--;
    pila[sp] = 0;
    char key[key_bytes + 1] = "";
    if (keyed && !key_operand(k, key)) return;
    uint8_t buf[2];
    size_t n;
    const uint8_t *s = str_bytes(name, buf, &n);
    if (!s || n == 0 || n >= size_t(max_path)) {
        e(err_file_open);
        return;
    }
    ErrorNumber err = process_matching(op, key, s, n);
    pila[sp] = err ? 0 : 1;
    if (err) e(err);
}

} // namespace

void bi_encode_file() { file_builtin(FileOp::encode, true); }
void bi_decode_file() { file_builtin(FileOp::decode, true); }
void bi_compress_file() { file_builtin(FileOp::compress, false); }
void bi_uncompress_file() { file_builtin(FileOp::uncompress, false); }
