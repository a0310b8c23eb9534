// names.h - the names programs use for the predefined locals, the predefined
// globals and the header words, shared by ryxasm (which accepts them) and
// ryxdis (which prints them).  Values come from vm/memory.h and vm/image.h.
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
    {"self_id", loc::self_id},
    {"scan_next", loc::scan_next},
    {"type_code", loc::type_code},
    {"scan_filter", loc::scan_filter},
    {"state", loc::state},
    {"param_count", loc::param_count},
    {"param_next", loc::param_next},
    {"resume_ip", loc::resume_ip},
    {"saved_stack", loc::saved_stack},
    {"ran_this_frame", loc::ran_this_frame},
    {"drawn_flag", loc::drawn_flag},
    {"m7_dist", loc::m7_dist},
    {"m7_side", loc::m7_side},
    {"frame_credit", loc::frame_credit},
    {"dirty_x0", loc::dirty_x0},
    {"dirty_y0", loc::dirty_y0},
    {"dirty_x1", loc::dirty_x1},
    {"dirty_y1", loc::dirty_y1},
    {"call_depth", loc::call_depth},
    {"caller", loc::caller},
    {"parent", loc::parent},
    {"child", loc::child},
    {"younger_sibling", loc::younger_sibling},
    {"older_sibling", loc::older_sibling},
    {"priority", loc::priority},
    {"coord_type", loc::coord_type},
    {"x", loc::x},
    {"y", loc::y},
    {"z", loc::z},
    {"graph", loc::graph},
    {"flags", loc::flags},
    {"size", loc::size},
    {"angle", loc::angle},
    {"region", loc::region},
    {"file", loc::file},
    {"angle_graphs", loc::angle_graphs},
    {"height", loc::height},
    {"plane_mask", loc::plane_mask},
    {"resolution", loc::resolution},
};
static_assert(sizeof fixed_locals / sizeof fixed_locals[0] == loc::count);

inline constexpr FixedName fixed_globals[] = {
    {"mouse", glob::mouse},
    {"scroll", glob::scroll},
    {"m7", glob::m7},
    {"joy", glob::joy},
    {"setup", glob::setup},
    {"net", glob::net},
    {"m8", glob::m8},
    {"dirinfo", glob::dirinfo},
    {"fileinfo", glob::fileinfo},
    {"video_modes", glob::video_modes},
    {"timer", glob::timer},
    {"text_depth", glob::text_depth},
    {"fading", glob::fading},
    {"modifier_keys", glob::modifier_keys},
    {"key_char", glob::key_char},
    {"key_code", glob::key_code},
    {"joystick_present", glob::joystick_present},
    {"restore_kind", glob::restore_kind},
    {"dump_kind", glob::dump_kind},
    {"max_process_time", glob::max_process_time},
    {"frames_per_second", glob::frames_per_second},
    {"arg_count", glob::arg_count},
    {"arg_values", glob::arg_values},
    {"wait_retrace", glob::wait_retrace},
    {"draw_depth", glob::draw_depth},
    {"video_mode_count", glob::video_mode_count},
    {"file_unit", glob::file_unit},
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
