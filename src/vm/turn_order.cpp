// turn_order.cpp - the kept order of a frame's turns and the record of the
// stores that may change it.
#include "vm/turn_order.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <queue>
#include <vector>

#include "vm/memory.h"
#include "vm/string_ops.h"

int32_t procesos = 0;
int32_t id_end = 0;
int32_t sched_own = 0;
bool sched_reread_all = true;

namespace {

// An entry: priority descending in the high half, block ascending in the low,
// so that the smallest key is the next turn.
inline uint64_t turn_key(int32_t priority, int32_t block) {
    return uint64_t(~(uint32_t(priority) ^ 0x80000000u)) << 32 | uint32_t(block);
}
inline int32_t key_block(uint64_t k) { return int32_t(uint32_t(k)); }
inline int32_t key_priority(uint64_t k) { return int32_t(~uint32_t(k >> 32) ^ 0x80000000u); }

std::vector<uint64_t> sorted_turns; // the frame's eligible blocks, in turn order
size_t next_turn = 0;               // first unused entry of sorted_turns
std::priority_queue<uint64_t, std::vector<uint64_t>, std::greater<>>
    later_turns;              // entries added since
std::vector<int32_t> touched; // blocks to re-read before the next pick

inline bool block_in_table(int64_t p) {
    return p >= id_start && p <= id_end && (p - id_start) % iloc_len == 0;
}

// True when block p may have the next turn (priority above the lowest value).
inline bool eligible(int32_t p) {
    const int32_t *b = mem + p;
    return b[loc::state] == state_alive && b[loc::ran_this_frame] == 0 &&
           b[loc::priority] != INT32_MIN;
}

// An entry still stands when its block is eligible at the recorded priority.
inline bool stands(uint64_t k) {
    const int32_t p = key_block(k);
    return block_in_table(p) && eligible(p) && mem[p + loc::priority] == key_priority(k);
}

void rebuild_turns() {
    sorted_turns.clear();
    next_turn = 0;
    later_turns = {};
    touched.clear();
    sched_reread_all = false;
    for (int32_t p = id_start; p <= id_end; p += iloc_len)
        if (eligible(p)) sorted_turns.push_back(turn_key(mem[p + loc::priority], p));
    std::sort(sorted_turns.begin(), sorted_turns.end());
}

void read_touched() {
    for (int32_t p : touched)
        if (block_in_table(p) && eligible(p)) later_turns.push(turn_key(mem[p + loc::priority], p));
    touched.clear();
}

} // namespace

int32_t next_process() {
    if (sched_reread_all) rebuild_turns();
    read_touched();
    for (;;) {
        while (next_turn < sorted_turns.size() && !stands(sorted_turns[next_turn])) next_turn++;
        while (!later_turns.empty() && !stands(later_turns.top())) later_turns.pop();
        const bool in_sorted = next_turn < sorted_turns.size();
        if (!in_sorted && later_turns.empty()) return 0;
        if (in_sorted && (later_turns.empty() || sorted_turns[next_turn] <= later_turns.top()))
            return key_block(sorted_turns[next_turn]);
        return key_block(later_turns.top());
    }
}

void sched_record(int64_t p) {
    if (iloc_len <= 0 || p < id_init) return;
    // More records than blocks: re-reading every block is cheaper.
    if (touched.size() > size_t((id_end - id_init) / iloc_len) + 16) {
        sched_reread_all = true;
        touched.clear();
        return;
    }
    touched.push_back(int32_t(id_init + (p - id_init) / iloc_len * iloc_len));
}

void sched_store_range(int64_t a, int64_t n) {
    if (sched_reread_all || n <= 0) return;
    const int64_t end = a + n; // one past the last word
    if (end <= id_init || a >= imem_max) return;
    if (a >= sched_own && end <= int64_t(sched_own) + iloc_len) return;
    if (n == 1) return sched_touch(a);
    sched_reread_all = true;
}

void sched_store_any_string(int32_t d) {
    if (d >= imem_max) return; // beyond the blocks
    const int64_t room = str_room(d);
    if (room < 0) return;
    // room characters and the terminator, from the first byte of word d.
    sched_store_range(d, (room + 1 + 3) / 4);
}
