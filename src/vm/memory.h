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
namespace glob {
constexpr int32_t mouse = 9;          // 14 words, mouse state (input)
constexpr int32_t scroll = 23;        // 10 records of 10 words (planes)
constexpr int32_t m7 = 123;           // 10 records of 7 words (planes)
constexpr int32_t joy = 193;          // 8 words, joystick state (input)
constexpr int32_t setup = 201;        // 11 words, sound set-up (audio)
constexpr int32_t net = 212;          // 9 words, no behaviour
constexpr int32_t m8 = 221;           // 10 records of 4 words, no behaviour
constexpr int32_t dirinfo = 261;      // 1026 words, directory listing (files)
constexpr int32_t fileinfo = 1287;    // 146 words, file information (files)
constexpr int32_t video_modes = 1433; // 32 entries of 3 words (render)
constexpr int32_t timer = 1529;       // 10 timers
constexpr int32_t text_depth = 1539;
constexpr int32_t fading = 1540;
constexpr int32_t modifier_keys = 1541;
constexpr int32_t key_char = 1542;
constexpr int32_t key_code = 1543;
constexpr int32_t joystick_present = 1545;
constexpr int32_t restore_kind = 1546;
constexpr int32_t dump_kind = 1547;
constexpr int32_t max_process_time = 1548;
constexpr int32_t frames_per_second = 1549;
constexpr int32_t arg_count = 1550;
constexpr int32_t arg_values = 1551; // 10 words
constexpr int32_t wait_retrace = 1593;
constexpr int32_t draw_depth = 1594;
constexpr int32_t video_mode_count = 1595;
constexpr int32_t file_unit = 1596;
constexpr int32_t end = 1597; // first word of the program's own globals
} // namespace glob

// ---------------------------------------------------------------- predefined locals
namespace loc {
constexpr int32_t self_id = 0;
constexpr int32_t scan_next = 1;
constexpr int32_t type_code = 2;
constexpr int32_t scan_filter = 3;
constexpr int32_t state = 4;
constexpr int32_t param_count = 5;
constexpr int32_t param_next = 6;
constexpr int32_t resume_ip = 7;
constexpr int32_t saved_stack = 8;
constexpr int32_t ran_this_frame = 9;
constexpr int32_t drawn_flag = 10;
constexpr int32_t m7_dist = 11;
constexpr int32_t m7_side = 12;
constexpr int32_t frame_credit = 13;
constexpr int32_t dirty_x0 = 14;
constexpr int32_t dirty_y0 = 15;
constexpr int32_t dirty_x1 = 16;
constexpr int32_t dirty_y1 = 17;
constexpr int32_t call_depth = 18;
constexpr int32_t caller = 19;
constexpr int32_t parent = 20;
constexpr int32_t child = 21;
constexpr int32_t younger_sibling = 22;
constexpr int32_t older_sibling = 23;
constexpr int32_t priority = 24;
constexpr int32_t coord_type = 25;
constexpr int32_t x = 26;
constexpr int32_t y = 27;
constexpr int32_t z = 28;
constexpr int32_t graph = 29;
constexpr int32_t flags = 30;
constexpr int32_t size = 31;
constexpr int32_t angle = 32;
constexpr int32_t region = 33;
constexpr int32_t file = 34;
constexpr int32_t angle_graphs = 35;
constexpr int32_t height = 36;
constexpr int32_t plane_mask = 37;
constexpr int32_t resolution = 38;
constexpr int32_t count = 39; // number of predefined locals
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
