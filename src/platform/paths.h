// paths.h - path splitting and joining, case conversion and the directory scan.
//
// The small DOS-style helpers that the file lookup, the game file built-ins and
// the file encoders share.  A path splits at its last '/' and its last
// component at its FIRST dot:
//
//     char dir[max_path], fname[max_path], ext[max_path];
//     dos::_splitpath("maps/my.level.fpg", nullptr, dir, fname, ext);
//     // dir "maps/", fname "my", ext ".level.fpg"
//
// The scan lists the current directory only, sorted, matching a wildcard mask
// case-insensitively:
//
//     find_t f;
//     for (int r = dos::_dos_findfirst("*.fpg", 0, &f); r == 0; r = dos::_dos_findnext(&f))
//         use(f.name);   // f.attrib: 0 file, 16 directory
#pragma once

#include <cstdint>
#include <string>

// Bytes of every buffer the helpers fill (text and its NUL); longer results
// are cut short.
constexpr int max_path = 1024;

// Attribute bytes of the scan.
constexpr int attr_file = 0;
constexpr int attr_directory = 16;

// What a scan fills: only the attribute byte and the name as stored on disk.
struct find_t {
    uint8_t attrib;
    char name[256];
};

// The run-time's own folder under an XDG base folder: "$variable/ryx" when
// that variable holds an absolute path, else "$HOME/fallback/ryx"; "" with
// neither.  ryx_folder("XDG_DATA_HOME", ".local/share") holds shots and states.
std::string ryx_folder(const char *variable, const char *fallback);
// Makes every folder of path that is missing (mode 0700); false when one
// cannot be made.
bool make_folders(const std::string &path);

// The DOS names of the path helpers and the scan keep their historical
// spelling inside namespace dos, so that no reserved name stands at global scope.
namespace dos {
// Splits path into dir (up to and including the last '/'), fname (text of the
// last component before its first '.') and ext (that dot and the rest; empty
// without a dot).  drive is never written; any output may be null.  Each
// output holds max_path bytes.
void _splitpath(const char *path, char *drive, char *dir, char *fname, char *ext);
// Copies src into dst (len bytes with the NUL); no resolution.  Returns dst.
char *_fullpath(char *dst, const char *src, int len);
// dst (max_path bytes) = drive + dir + fname + ext; null parts count as empty.
void _makepath(char *dst, const char *drive, const char *dir, const char *fname, const char *ext);
} // namespace dos

// In-place ASCII case conversion; return s.
char *str_upper(char *s);
char *str_lower(char *s);

// Copies the concatenation of parts into dst of cap bytes.  False (dst left
// empty) when it does not fit, so an over-long path is never tried cut short.
bool path_join(char *dst, int cap, const char *a, const char *b = "", const char *c = "",
               const char *d = "");

namespace dos {
// Starts a scan of the current directory with mask and attribute (0 files
// matching the mask; 16 every directory, when the mask holds a '*').  Prints
// "name is %s".  0 when an entry was found (in *find), 1 when none.
int _dos_findfirst(const char *mask, int attrib, find_t *find);
// Next entry of the scan: 0 found, 1 exhausted.
int _dos_findnext(find_t *find);
// Releases the listing of a scan left before its end (an exhausted scan or
// the next _dos_findfirst release it too).
void _dos_findclose();
} // namespace dos
