// archive.h - the data archive: a zip file read as the last place a resource may be.
//
// The archive is "data.ryx" in the current directory, or, when the executable
// carries appended data (datastartpos != 0), the window of the executable
// `exebin` from datastartpos to 10 bytes before its end: every offset inside
// the archive counts from datastartpos and the trailer is never seen.  It is
// opened anew for every lookup, but its central directory is indexed only
// once (by lower-case name) until the file changes.  Members are found by name
// ignoring ASCII case and read whole into zipptr, checked against their CRC (a
// damaged member counts as missing and is named on standard error), and stay
// valid until the next lookup that reaches the archive:
//
//     FILE *f = memz_open_file(name);   // stream over zipptr, or null
//     ... read all of it, fclose(f) ...
#pragma once

#include <unzip.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Set at start-up when the executable carries data after its image.
extern long datastartpos;         // file offset of data appended after the image (0: none)
extern char exebin[PATH_MAX + 1]; // path of the executable, at its full length

// Spare bytes after every member read into zipptr, so a loader that wants a
// few bytes past the data (read_whole_stream's slack) can keep the buffer.
constexpr size_t member_slack = 16;

extern unzFile zip;     // open only inside one ryxz_open_file call
extern uint8_t *zipptr; // member read last

// Looks for the member fname+ext of name, then E/fname+ext in lower case (E:
// the extension without its dot).  Backslashes in name become '/' in place.
// Returns a read-only stream of exactly the member's length, or null.
FILE *memz_open_file(char *name);
// Reads member `name` into zipptr; the number of bytes read, 0 when it is not
// there, empty, implausibly large or unreadable.
int ryxz_open_file(const char *name);
// When f is the stream memz_open_file opened last, hands its buffer over to
// the caller (who frees it; the stream must then only be closed) and returns
// it; otherwise null.  Loaders use it to keep the inflated member as it is
// instead of copying it.
uint8_t *archive_take_member(FILE *f);
// Forgets the index of the central directory and frees the member buffer.
void archive_release();
