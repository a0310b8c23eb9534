// write_quota.h - how much a game may add to the disk in one run.
//
// A downloaded game must not fill the disk: what its files add (bytes grown
// and files that did not exist before, net of what it removes or shrinks) is
// bounded per run, by default 1 GiB and 10,000 files.  Rewriting a file costs
// only its growth.  The player's own snapshots and recordings are not counted.
//
//     init_write_quota(getenv("RYX_WRITE_LIMIT"));   // "512M" or "512M,2000"
//     if (!quota_take(grown, new_files)) ...          // over: write nothing
//     quota_take(-removed_size, -1);                   // a removal gives back
//
// Before the quota is set (the unit tests) nothing is bounded.
#pragma once

#include <cstdint>

constexpr int64_t default_write_bytes = int64_t(1) << 30;
constexpr int64_t default_write_files = 10000;

// The limits and what the run has taken of them (negative after removals).
extern int64_t write_bytes_limit, write_files_limit;
extern int64_t write_bytes_taken, write_files_taken;

// Reads "SIZE" or "SIZE,FILES" (SIZE as the memory limit's, or 0); false
// when unreadable.  The unread part keeps its default.
bool parse_write_limit(const char *text, int64_t *bytes, int64_t *files);
// Sets the limits from the setting (null: the defaults) and starts counting;
// false (the defaults set) when the setting is unreadable.
bool init_write_quota(const char *setting);
// Takes `bytes` and `files` (either may be negative: given back).  False,
// nothing taken, when a growing part would pass its limit.
bool quota_take(int64_t bytes, int64_t files);
// Bytes that may still be added (INT64_MAX when nothing is bounded).
int64_t quota_bytes_left();
// The size of the regular file at path, -1 when there is none.
int64_t file_size_at(const char *path);
