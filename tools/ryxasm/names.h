// names.h - the names programs use for the predefined locals, the predefined
// globals and the header words, shared by ryxasm (which accepts them) and
// ryxdis (which prints them).  Every list is generated from the layout tables of
// vm/memory.h (RYX_LOCALS, RYX_GLOBALS), vm/image.h and vm/builtin_table.h.
#pragma once

#include <cstdint>

#include "vm/builtin_table.h"
#include "vm/image.h"
#include "vm/memory.h"

struct FixedName {
    const char *name;
    int32_t value;
};

inline constexpr FixedName fixed_locals[] = {
#define RYX_LOCAL_NAME(ident) {#ident, loc::ident},
    RYX_LOCALS(RYX_LOCAL_NAME)
#undef RYX_LOCAL_NAME
};
static_assert(sizeof fixed_locals / sizeof fixed_locals[0] == loc::count);

inline constexpr FixedName fixed_globals[] = {
#define RYX_GLOBAL_NAME(ident, word) {#ident, glob::ident},
    RYX_GLOBALS(RYX_GLOBAL_NAME)
#undef RYX_GLOBAL_NAME
};

inline constexpr const char *header_names[hdr::count] = {
    "flags",       "entry",      "iloc",  "max_procs", "word4",
    "private_len", "public_len", "word7", "imem",      "unpacked_len"};

// Built-ins by number: the plain identifier and the name programs know.
struct BuiltinName {
    int number;
    const char *ident;
    const char *name;
};
inline constexpr BuiltinName builtin_names[] = {
#define RYX_BUILTIN_NAME(n, ident, name, handler) {n, #ident, name},
    RYX_BUILTINS(RYX_BUILTIN_NAME)
#undef RYX_BUILTIN_NAME
};

static_assert(sizeof builtin_names / sizeof builtin_names[0] == builtin_count);
