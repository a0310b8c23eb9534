// packfile.h - the packfile: zlib-compressed resources shared by up to three programs.
//
// A packfile lies in the start directory and serves the programs whose
// signature (a hash of the image's first nine header words) is in one of its
// three slots.  Layout, little-endian:
//
//     0   8 bytes   "dat" 0x1A 0x0D 0x0A 0x00, one byte not examined
//     8   3 x 4     program signatures
//     20  4         entry count n (> 0)
//     24  28 x n    entries: 16-byte upper-case name (first byte 0: deleted),
//                   offset, stored length, unpacked length
//     ...           one zlib stream per member
//
// busca_packfile() picks the first file of the current directory that passes
// the header test, once at start-up; it is reopened in that directory however
// the current directory changes later.  Loaders then ask read_packfile(name)
// first; a positive result leaves the member in packptr, which the caller owns
// from then on.  packfile_del(name) marks a name deleted in the file, so a file
// the game writes wins over the packed copy in this run and later ones.
#pragma once

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little, "packfile entries are read as stored");

constexpr uint8_t packfile_magic[7] = {'d', 'a', 't', 0x1A, 0x0D, 0x0A, 0x00};
constexpr int packfile_header_size = 24;
constexpr int packfile_entry_size = 28;
constexpr int packfile_name_size = 16;
constexpr int packfile_slots = 3; // signatures, so programs, per packfile

// One directory entry, exactly as stored in the file.
struct PackEntry {
    char name[packfile_name_size]; // NUL-terminated base name and extension, upper case
    int32_t offset;                // of the zlib stream, from the start of the file
    int32_t stored_len;            // bytes of the zlib stream
    int32_t length;                // bytes after decompression
};
static_assert(sizeof(PackEntry) == packfile_entry_size);

extern char packfile[128]; // name of the packfile in use; empty when none
extern int32_t npackfiles; // entries in packdir; 0: no packfile in use
extern PackEntry *packdir; // the directory, read once at start-up
extern uint8_t *packptr;   // member read last by read_packfile (the caller owns it)

// Signature of a program from its first nine header words.  The trace and
// ignore-errors bits of word 0 (0x80, 0x200), which the loader clears, do not
// count, so raw and loaded headers give the same value.  ryxpack uses it too.
uint32_t program_signature(const int32_t words[9]);

// Upper-case key of name: its last component, backslashes read as '/'.
// False when the key is empty or longer than a stored name can be.
bool packfile_key(const char *name, char key[packfile_name_size]);

// Forgets the packfile in use (frees packdir).
void packfile_reset();
// Looks for the running program's packfile in the current directory.
void busca_packfile();
// Reads member `name` (backslashes turned into '/' in place).  Returns its
// length (> 0, or 0 for an empty member) with the data in packptr; -1 when it
// is not in the packfile or can't be read (entries pointing outside the file
// included); -2 when memory is short or the data does not inflate to the
// length the entry gives.
int read_packfile(char *name);
// Marks every entry named like `name` deleted, in memory and in the file.
void packfile_del(const char *name);
