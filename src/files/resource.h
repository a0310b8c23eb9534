// resource.h - the loading sequence every resource loader follows: the
// packfile first, when one is in use, then the file lookup (the file system in
// several case variants and directories, then the data archive).
//
//     uint8_t *data;
//     size_t len;
//     switch (load_resource(name, &data, &len)) {
//     case load_found: use(data, len); free(data); break;
//     case load_not_found: e(err_fnt_not_found); break;    // the loader's own error
//     case load_failed: break;                             // already reported
//     }
//
// The buffer a found resource comes in is the caller's; nothing else keeps
// it.  A loader that traces between the two places calls them itself:
// load_from_packfile, then ryx_open_file and read_whole_stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "vm/error_table.h"

enum LoadResult { load_failed = -1, load_not_found = 0, load_found = 1 };

// Reads the whole resource `name`: from the packfile when one is in use, else
// through the file lookup (file system in its variants, then the data
// archive).  load_found: *data (malloc'ed, the caller frees it) holds *len
// bytes.  load_not_found: the caller reports its own not-found error.
// load_failed: error 100 (no memory) or 200 (empty packfile member) was
// already reported; the caller returns 0.
LoadResult load_resource(const char *name, uint8_t **data, size_t *len);

// The not-found error n of a loader: when the lookup found the file but could
// not read it (no permission, say), a line on standard error names it and
// gives the system's reason first, unless n is ignored.
void report_not_found(ErrorNumber n);

// The two steps of the sequence, for loaders that trace between them.
// Step 1: the packfile.  load_not_found: no packfile, or the name is not in
// it; go on with the file lookup.
LoadResult load_from_packfile(char *name, uint8_t **data, size_t *len);
// Step 2's read: the whole stream f into a malloc'ed buffer with `slack`
// spare bytes after the data; f is closed.  A stream that cannot be sized or
// read in full counts as not found; no memory reports 100 (load_failed).
LoadResult read_whole_stream(FILE *f, uint8_t **data, size_t *len, size_t slack);
