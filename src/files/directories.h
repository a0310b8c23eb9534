// directories.h - the directory built-ins: get_dirinfo, get_fileinfo,
// getdrive, setdrive, chdir, mkdir, remove, disk_free.
//
// get_dirinfo(mask, attribute) lists the current directory into the
// `dirinfo` structure: word 0 the count, words 1.. the word index of each
// name, in byte order.  The names themselves sit in the file-name area past
// imem_max, one 16-byte slot each:
//
//     n = get_dirinfo("*.sav", 0);        // files; 16: directories
//     name of the first = mem[dirinfo + 1] (a string)
//
// Names longer than a slot (15 characters) are cut and more than
// `dirinfo_max` matches are left out, so the area is never overrun.
// Paths given to chdir, mkdir, remove and get_fileinfo may use '\' for '/'.
#pragma once

#include <cstdint>

constexpr int dirinfo_max = 1025; // names the file-name area holds
constexpr int dirinfo_slot = 16;  // bytes of one name slot

// fileinfo fields (word offsets in the structure).
namespace finfo {
constexpr int32_t full_path = 1;   // 256 bytes after its header word 0
constexpr int32_t drive = 65;      // A = 1
constexpr int32_t directory = 67;  // 256 bytes after its header word 66
constexpr int32_t base_name = 132; // 12 bytes after its header word 131
constexpr int32_t extension = 136; // 8 bytes after its header word 135
constexpr int32_t size = 138;
constexpr int32_t day = 139;
constexpr int32_t month = 140;
constexpr int32_t year = 141;
constexpr int32_t hour = 142;
constexpr int32_t minute = 143;
constexpr int32_t second = 144;
constexpr int32_t attributes = 145;
} // namespace finfo

// The one drive this system has, as getdrive answers it (A = 1, so C).
constexpr int32_t only_drive = 3;

// Changes the current directory; true on success.
bool ryx_chdir(const char *path);
