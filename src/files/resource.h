// resource.h - the loading sequence every resource loader follows.
#pragma once

#include <cstddef>
#include <cstdint>

enum LoadResult { load_failed = -1, load_not_found = 0, load_found = 1 };

// Reads the whole resource `name`: from the packfile when one is in use, else
// through the file lookup (file system in its variants, then the data
// archive).  load_found: *data (malloc'ed, the caller frees it) holds *len
// bytes.  load_not_found: the caller reports its own not-found error.
// load_failed: error 100 (no memory) or 200 (empty packfile member) was
// already reported; the caller returns 0.
LoadResult load_resource(const char *name, uint8_t **data, size_t *len);
