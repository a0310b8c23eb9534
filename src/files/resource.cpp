// resource.cpp - the loading sequence.
#include "files/resource.h"

#include <cstdio>
#include <cstdlib>

LoadResult load_resource(const char *name, uint8_t **data, size_t *len) {
    FILE *f = fopen(name, "rb");
    if (!f) return load_not_found;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    uint8_t *buf = static_cast<uint8_t *>(malloc(size > 0 ? size_t(size) : 1));
    if (!buf || fread(buf, 1, size_t(size), f) != size_t(size)) {
        free(buf);
        fclose(f);
        return load_not_found;
    }
    fclose(f);
    *data = buf;
    *len = size_t(size);
    return load_found;
}
