// memory.h - the VM's word array `mem` and the fixed layout every module shares.
//
// `mem` is one allocation that never moves after the image is loaded.  It holds,
// in this order: the image and the process blocks (words 0 .. imem_max-1), the
// four scratch string slots, the argument copies, the file-name area, and an
// arena for the program's memory blocks (the `malloc` built-in).  Every word
// index a game hands us is checked against `mem_words`, the size of the whole
// allocation, with one unsigned compare (`mem_ok`).
//
// Word indices of the predefined globals live in namespace `glob`, the
// predefined locals of a process block in namespace `loc`:
//     mem[glob::timer + 3]          timer[3]
//     mem[id + loc::graph]          graph of process id
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------- storage
extern int32_t *mem;       // the word array
extern uint8_t *memb;      // byte view of mem
extern uint16_t *memw;     // 16-bit view of mem
extern uint32_t mem_words; // words in the whole allocation (image + extra + arena)

// ---------------------------------------------------------------- layout, set at load
extern int32_t imem_max;     // words holding the image and the process blocks
extern int32_t iloc;         // word index of the local template
extern int32_t iloc_len;     // words of a process block (even)
extern int32_t iloc_pub_len; // public words of a process block
extern int32_t imem;         // first process block (odd)
extern int32_t id_init;      // root block
extern int32_t id_start;     // main process block

// Bytes reserved after imem_max words: scratch strings, argument copies, file names.
constexpr int32_t mem_extra_bytes = 21560;
constexpr int32_t mem_extra_words = mem_extra_bytes / 4;
// Offsets (in words, from imem_max) of the areas beyond the image.
constexpr int32_t extra_scratch = 0;    // 4 slots of 258 words: header + 257 words
constexpr int32_t scratch_stride = 258; // header word + 1028 bytes
constexpr int32_t extra_args = 1032;    // argument copies
constexpr int32_t extra_args_words = 258;
constexpr int32_t extra_filenames = 1290; // file-name area (not cleared at load)
constexpr int32_t filenames_bytes = mem_extra_bytes - extra_filenames * 4;
// Words reserved for the memory-block arena after the extra area.  The pages are
// committed by the system only when a block is used.
constexpr uint32_t arena_words = 64u * 1024 * 1024;

// String header: 0xDAD in the top 12 bits, capacity in the low 20.
constexpr uint32_t string_magic = 0xDADu;
constexpr int32_t scratch_capacity = 1026;

// Scratch string slots and the slot the next temporary result goes to.
extern int32_t nullstring[4];
extern int32_t nstring;

// First word of the memory-block arena (== imem_max + mem_extra_words).
int32_t arena_start();

// True when word index a lies inside mem.
inline bool mem_ok(int64_t a) { return static_cast<uint64_t>(a) < mem_words; }
// True when words a .. a+n-1 lie inside mem.
inline bool mem_range_ok(int64_t a, int64_t n) {
    return n >= 0 && a >= 0 && static_cast<uint64_t>(a) + static_cast<uint64_t>(n) <= mem_words;
}
// True when byte index b lies inside mem.
inline bool memb_ok(int64_t b) { return static_cast<uint64_t>(b) < uint64_t(mem_words) * 4; }

// Allocates mem for `image_words` words plus the extra area and the arena, zeroed
// up to the file-name area.  Returns false when the storage cannot be had.
bool mem_allocate(int32_t image_words);
// Releases mem (used by tests that load several images in one process).
void mem_release();
// Writes the headers of the four scratch string slots and sets nullstring[].
void mem_init_scratch();

// ---------------------------------------------------------------- predefined globals
// RYX_GLOBALS(X) expands X(ident, word) for every predefined global, in rising
// order of word: glob::<ident> is its word in mem, and the assembler and the
// disassembler know it by the name <ident>.
#define RYX_GLOBALS(X)                                                                             \
    X(mouse, 9)          /* 14 words, mouse state (input) */                                       \
    X(scroll, 23)        /* 10 records of 10 words (planes) */                                     \
    X(m7, 123)           /* 10 records of 7 words (planes) */                                      \
    X(joy, 193)          /* 8 words, joystick state (input) */                                     \
    X(setup, 201)        /* 11 words, sound set-up (audio) */                                      \
    X(net, 212)          /* 9 words, no behaviour */                                               \
    X(m8, 221)           /* 10 records of 4 words, no behaviour */                                 \
    X(dirinfo, 261)      /* 1026 words, directory listing (files) */                               \
    X(fileinfo, 1287)    /* 146 words, file information (files) */                                 \
    X(video_modes, 1433) /* 32 entries of 3 words (render) */                                      \
    X(timer, 1529)       /* 10 timers */                                                           \
    X(text_depth, 1539)                                                                            \
    X(fading, 1540)                                                                                \
    X(modifier_keys, 1541)                                                                         \
    X(key_char, 1542)                                                                              \
    X(key_code, 1543)                                                                              \
    X(joystick_present, 1545)                                                                      \
    X(restore_kind, 1546)                                                                          \
    X(dump_kind, 1547)                                                                             \
    X(max_process_time, 1548)                                                                      \
    X(frames_per_second, 1549)                                                                     \
    X(arg_count, 1550)                                                                             \
    X(arg_values, 1551) /* 10 words */                                                             \
    X(wait_retrace, 1593)                                                                          \
    X(draw_depth, 1594)                                                                            \
    X(video_mode_count, 1595)                                                                      \
    X(file_unit, 1596)

namespace glob {
#define RYX_GLOBAL_WORD(ident, word) constexpr int32_t ident = word;
RYX_GLOBALS(RYX_GLOBAL_WORD)
#undef RYX_GLOBAL_WORD
constexpr int32_t end = 1597; // first word of the program's own globals
} // namespace glob

// ---------------------------------------------------------------- predefined locals
// RYX_LOCALS(X) expands X(ident) for every predefined local of a process
// block, in order: loc::<ident> is its word in the block (its position in the
// list), and programs know it by the name <ident>.
#define RYX_LOCALS(X)                                                                              \
    X(self_id)                                                                                     \
    X(scan_next)                                                                                   \
    X(type_code)                                                                                   \
    X(scan_filter)                                                                                 \
    X(state)                                                                                       \
    X(param_count)                                                                                 \
    X(param_next)                                                                                  \
    X(resume_ip)                                                                                   \
    X(saved_stack)                                                                                 \
    X(ran_this_frame)                                                                              \
    X(drawn_flag)                                                                                  \
    X(m7_dist)                                                                                     \
    X(m7_side)                                                                                     \
    X(frame_credit)                                                                                \
    X(dirty_x0)                                                                                    \
    X(dirty_y0)                                                                                    \
    X(dirty_x1)                                                                                    \
    X(dirty_y1)                                                                                    \
    X(call_depth)                                                                                  \
    X(caller)                                                                                      \
    X(parent)                                                                                      \
    X(child)                                                                                       \
    X(younger_sibling)                                                                             \
    X(older_sibling)                                                                               \
    X(priority)                                                                                    \
    X(coord_type)                                                                                  \
    X(x)                                                                                           \
    X(y)                                                                                           \
    X(z)                                                                                           \
    X(graph)                                                                                       \
    X(flags)                                                                                       \
    X(size)                                                                                        \
    X(angle)                                                                                       \
    X(region)                                                                                      \
    X(file)                                                                                        \
    X(angle_graphs)                                                                                \
    X(height)                                                                                      \
    X(plane_mask)                                                                                  \
    X(resolution)

namespace loc {
namespace position {
enum : int32_t {
#define RYX_LOCAL_POSITION(ident) ident,
    RYX_LOCALS(RYX_LOCAL_POSITION)
#undef RYX_LOCAL_POSITION
        count
};
} // namespace position
#define RYX_LOCAL_WORD(ident) constexpr int32_t ident = position::ident;
RYX_LOCALS(RYX_LOCAL_WORD)
#undef RYX_LOCAL_WORD
constexpr int32_t count = position::count; // number of predefined locals
} // namespace loc

// Process states.
enum : int32_t {
    state_free = 0,
    state_killed = 1,
    state_alive = 2,
    state_asleep = 3,
    state_frozen = 4
};

// Pointers to the predefined structures (set by inicializacion; mem never moves).
extern int32_t *mouse, *scroll, *m7, *joy, *setup, *net, *m8, *dirinfo, *fileinfo, *video_modes;
