// archive.h - the data archive: a zip file read as the last place a resource may be.
//
// The archive is "data.ryx" in the current directory, or, when the executable
// carries appended data (datastartpos != 0), the window of the executable
// `exebin` from datastartpos to 10 bytes before its end: every offset inside
// the archive counts from datastartpos and the trailer is never seen.  It is
// opened anew for every lookup.  Members are found by name ignoring ASCII case
// and read whole into zipptr, which stays valid until the next lookup that
// reaches the archive:
//
//     FILE *f = memz_open_file(name);   // stream over zipptr, or null
//     ... read all of it, fclose(f) ...
#pragma once

#include <unzip.h>

#include <cstdint>
#include <cstdio>

// Set at start-up when the executable carries data after its image.
extern long datastartpos; // file offset of data appended after the image (0: none)
extern char exebin[255];  // path of the executable, up to 254 characters

extern unzFile zip;     // open only inside one ryxz_open_file call
extern uint8_t *zipptr; // member read last

// Looks for the member fname+ext of name, then E/fname+ext in lower case (E:
// the extension without its dot).  Backslashes in name become '/' in place.
// Returns a read-only stream of exactly the member's length, or null.
FILE *memz_open_file(char *name);
// Reads member `name` into zipptr; the number of bytes read, 0 when it is not
// there, empty, implausibly large or unreadable.
int ryxz_open_file(const char *name);
