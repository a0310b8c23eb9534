// write_quota.cpp - the per-run bound on what a game's files add to the disk.
#include "platform/write_quota.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "vm/ceiling.h"

// INT64_MAX: not bounded (until init_write_quota).
int64_t write_bytes_limit = INT64_MAX, write_files_limit = INT64_MAX;
int64_t write_bytes_taken = 0, write_files_taken = 0;

static bool parse_size(const char *text, int64_t *bytes) {
    if (strcmp(text, "0") == 0) {
        *bytes = 0;
        return true;
    }
    uint64_t n;
    // Sizes above INT64_MAX are refused, since the cast below could not hold them.
    if (!parse_memory_size(text, &n) || n > uint64_t(INT64_MAX)) return false;
    *bytes = int64_t(n);
    return true;
}

bool parse_write_limit(const char *text, int64_t *bytes, int64_t *files) {
    if (!text) return false;
    char size[64];
    const char *comma = strchr(text, ',');
    const size_t n = comma ? size_t(comma - text) : strlen(text);
    // Refuses a missing size, as in ",2000", and one too long for the buffer with its NUL.
    if (n == 0 || n >= sizeof size) return false;
    memcpy(size, text, n);
    size[n] = 0;
    // Results are gathered in locals, so a failure leaves the caller's values alone. *files is
    // read here and must be set beforehand; it stays as it was when no comma follows.
    int64_t b, f = *files;
    if (!parse_size(size, &b)) return false;
    if (comma) {
        char *end = nullptr;
        const char *digits = comma + 1;
        // strtoll would accept leading spaces and a sign; demanding a digit first refuses ", 5"
        // and ",-5".
        if (*digits < '0' || *digits > '9') return false;
        const long long v = strtoll(digits, &end, 10);
        if (*end != 0 || v < 0) return false;
        f = v;
    }
    *bytes = b;
    *files = f;
    return true;
}

bool init_write_quota(const char *setting) {
    // The defaults go in first, so they stand when the setting turns out to be unreadable.
    write_bytes_limit = default_write_bytes;
    write_files_limit = default_write_files;
    write_bytes_taken = write_files_taken = 0;
    if (!setting) return true;
    int64_t b = default_write_bytes, f = default_write_files;
    if (!parse_write_limit(setting, &b, &f)) return false;
    write_bytes_limit = b;
    write_files_limit = f;
    return true;
}

// True when `taken + more` stays within `limit` (a give-back always does).
static bool fits(int64_t taken, int64_t more, int64_t limit) {
    // The sum is made in 128 bits because it could overflow int64_t. With a limit of 100 and 90
    // taken, 10 more fits and 11 does not.
    return more <= 0 || limit == INT64_MAX || __int128(taken) + more <= limit;
}

bool quota_take(int64_t bytes, int64_t files) {
    // Both parts are tested before either counter moves, so a refusal over files does not leave
    // the bytes charged.
    if (!fits(write_bytes_taken, bytes, write_bytes_limit) ||
        !fits(write_files_taken, files, write_files_limit))
        return false;
    write_bytes_taken += bytes;
    write_files_taken += files;
    return true;
}

int64_t quota_bytes_left() {
    if (write_bytes_limit == INT64_MAX) return INT64_MAX;
    // Removals can make the taken count negative, and the room left then exceeds the limit: 100
    // with -20 taken leaves 120.
    return write_bytes_taken >= write_bytes_limit ? 0 : write_bytes_limit - write_bytes_taken;
}

int64_t file_size_at(const char *path) {
    struct stat st;
    // An empty file gives 0, which callers can tell from the -1 for a missing path, a folder or a
    // device.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) ? int64_t(st.st_size) : -1;
}
