// processes.cpp - the machine's registers and stack, fault lines, the budget
// point, process blocks (allocation, removal, the family tree), saved stacks
// and the end of a turn.
#include "vm/processes.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "vm/exec_parts.h"
#include "vm/exit.h"
#include "vm/line_map.h"
#include "vm/memory.h"
#include "vm/opcodes.h"
#include "vm/state_stream.h"
#include "vm/string_ops.h"
#include "vm/turn_order.h"

static int32_t pila_storage[pila_guard + pila_size + pila_guard];
int32_t *const pila = pila_storage + pila_guard;
int32_t sp = 0, ip = 0, id = 0, ide = 0, inicio_privadas = 0;
int64_t exec_budget = INT64_MAX;
void (*exec_poll)() = nullptr;
bool exec_code_current = false;

// ---------------------------------------------------------------- faults

// Address of the instruction that is running, from ip just after its
// operands; noted for the line that says where the run ended.
int32_t instruction_at(int op, int32_t after) {
    const int32_t at = after - 1 - opcode_info(op).operands;
    note_code_address(at);
    return at;
}

[[noreturn]] void bad_address(int64_t a, int op, int32_t after) {
    fatal("Memory access out of range (address %lld) by %s at %d.", (long long)a,
          opcode_info(op).name, instruction_at(op, after));
}

// An element of the byte view (scale 4) or of the 16-bit view (scale 2).
[[noreturn]] void bad_element(int64_t e, int op, int32_t after, int scale) {
    fatal("Memory access out of range (%s %lld) by %s at %d.", scale == 4 ? "byte" : "16-bit unit",
          (long long)e, opcode_info(op).name, instruction_at(op, after));
}

[[noreturn]] void bad_string(int32_t a, int op, int32_t after) {
    if (str_too_long) {
        str_too_long = false;
        fatal("A string without a header would grow past 1048576 characters in %s at %d.",
              opcode_info(op).name, instruction_at(op, after));
    }
    fatal("Not a string (value %d) in %s at %d.", a, opcode_info(op).name,
          instruction_at(op, after));
}

[[noreturn]] void underflow(int op, int32_t after) {
    fatal("Stack underflow in %s at %d.", opcode_info(op).name, instruction_at(op, after));
}

[[noreturn]] void bad_stack_index(int64_t i, int op, int32_t after) {
    if (i >= pila_size) exer(err_stack_overflow);
    fatal("Stack index %lld out of range in %s at %d.", (long long)i, opcode_info(op).name,
          instruction_at(op, after));
}

[[noreturn]] void bad_link(int32_t k, int32_t p, int op, int32_t after) {
    fatal("Process %d names %d as its caller, which is not a process (%s at %d).", p, k,
          opcode_info(op).name, instruction_at(op, after));
}

[[noreturn]] void bad_fetch(int32_t at) {
    note_code_address(at);
    fatal("Instruction address %d is outside the program memory.", at);
}

// The budget ran out: the poll refills it, or without one the run ends.
void budget_point() {
    if (!exec_poll) fatal("Execution limit reached.");
    exec_poll();
}

// ---------------------------------------------------------------- blocks

int32_t block_len_seen = 0;
uint32_t block_shift = 0, block_inverse = 0, block_quotient_max = 0;

void learn_block_len(int32_t len) {
    block_len_seen = len;
    uint32_t odd = uint32_t(len);
    block_shift = 0;
    while (!(odd & 1)) odd >>= 1, block_shift++;
    uint32_t inv = odd; // Newton's iteration: each step doubles the correct low bits
    for (int i = 0; i < 5; i++) inv *= 2 - odd * inv;
    block_inverse = inv;
    block_quotient_max = UINT32_MAX / odd;
}

// A free block for a new process: the first free one up to id_end, else a new
// one after it ("Too many process!" when it would not fit below imem_max).
int32_t new_block() {
    procesos++;
    // When every block up to id_end is taken the search can be skipped: the
    // blocks up to id_end number (id_end - id_start) / iloc_len + 1.
    if (int64_t(procesos - 1) * iloc_len <= int64_t(id_end) - id_start) {
        for (int32_t p = id_start; p <= id_end; p += iloc_len)
            if (mem[p + loc::state] == state_free) {
                sched_touch(p);
                return p;
            }
    }
    int64_t p = int64_t(id_end) + iloc_len;
    if (p > int64_t(imem_max) - iloc_len) exer(err_too_many_processes);
    id_end = int32_t(p);
    sched_touch(id_end);
    return id_end;
}

void init_processes() {
    id_init = imem;
    procesos = 1;
    imem = id_end = id_start = id_init + iloc_len;
    mem[iloc + loc::dirty_x1] = -1;
    memmove(mem + id_init, mem + iloc,
            size_t(iloc_pub_len) * 4); // a damaged image may overlap them
    memmove(mem + id_start, mem + iloc, size_t(iloc_pub_len) * 4);
    mem[id_init + loc::self_id] = mem[id_init + loc::scan_next] = id_init;
    mem[id_init + loc::state] = state_alive;
    mem[id_start + loc::self_id] = mem[id_start + loc::scan_next] = id_start;
    mem[id_start + loc::state] = state_alive;
    mem[id_start + loc::resume_ip] = mem[1];
    mem[id_init + loc::child] = id_start;
    mem[id_start + loc::parent] = id_init;
    inicio_privadas = mem[6];
    // A new program starts on an empty stack, guard words included: nothing
    // an earlier one left there can be read.
    memset(pila_storage, 0, sizeof pila_storage);
    sp = 0;
    id = ide = id_start;
    saved_stack_free(0, -1); // drops every record
}

// ---------------------------------------------------------------- saved stacks

struct SavedStack {
    int32_t owner = 0; // 0: the record is free
    int32_t base = 0, top = 0;
    std::vector<int32_t> values;
};
static std::vector<SavedStack> saved;
static std::vector<int32_t> saved_unused; // indices of free records

int32_t saved_stack_save(int32_t owner, int32_t b, int32_t t) {
    try {
        int32_t index;
        if (!saved_unused.empty()) {
            index = saved_unused.back();
            saved_unused.pop_back();
        } else {
            saved.emplace_back();
            index = int32_t(saved.size()) - 1;
        }
        SavedStack &r = saved[size_t(index)];
        r.owner = owner;
        r.base = b;
        r.top = t;
        if (t >= b)
            r.values.assign(pila + b, pila + t + 1);
        else
            r.values.clear();
        return index + 1;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

// The live record of owner behind handle h, or nullptr.
static SavedStack *saved_record(int32_t owner, int32_t h) {
    if (h < 1 || size_t(h) > saved.size()) return nullptr;
    SavedStack &r = saved[size_t(h) - 1];
    return r.owner != 0 && r.owner == owner ? &r : nullptr;
}

static void release(int32_t h) {
    SavedStack &r = saved[size_t(h) - 1];
    r.owner = 0;
    saved_unused.push_back(h - 1);
}

bool saved_stack_restore(int32_t owner, int32_t h) {
    SavedStack *r = saved_record(owner, h);
    if (!r) return false;
    if (!r->values.empty()) memcpy(pila + r->base, r->values.data(), r->values.size() * 4);
    sp = r->top;
    release(h);
    return true;
}

void saved_stack_set_top(int32_t owner, int32_t h, int32_t v) {
    SavedStack *r = saved_record(owner, h);
    if (r && !r->values.empty()) r->values.back() = v;
}

void saved_stack_free(int32_t owner, int32_t h) {
    if (h == -1) { // everything (a new program)
        saved.clear();
        saved_unused.clear();
        return;
    }
    if (saved_record(owner, h)) release(h);
}

int saved_stack_count() { return int(saved.size() - saved_unused.size()); }

// ---------------------------------------------------------------- removal

void elimina_proceso(int32_t p) {
    if (!is_block(p) || p == id_init) return; // the block length is learned from here on
    // The layout in locals: a store into mem could otherwise be taken to
    // change them, and every test of a link would read them again.
    int32_t *const M = mem;
    const int32_t init = id_init, len = iloc_len, end = id_end;
    auto block = [&](int64_t x) {
        return x >= init && x <= end && block_multiple(uint32_t(x - init));
    };
    int32_t *b = M + p;
    b[loc::state] = state_free;
    procesos--;
    if (b[loc::saved_stack] != 0) {
        saved_stack_free(p, b[loc::saved_stack]);
        b[loc::saved_stack] = 0;
    }
    // The parent: its youngest child may change, and it may wait for p.
    const int32_t q = b[loc::parent];
    if (block(q)) {
        if (M[q + loc::child] == p) M[q + loc::child] = b[loc::older_sibling];
        if (b[loc::call_depth] > 0 && M[q + loc::state] == state_asleep) {
            M[q + loc::ran_this_frame] = 0;
            M[q + loc::state] = state_alive;
            sched_touch(q);
        }
    }
    // Siblings.
    const int32_t older = b[loc::older_sibling], younger = b[loc::younger_sibling];
    if (block(older)) M[older + loc::younger_sibling] = younger;
    if (block(younger)) M[younger + loc::older_sibling] = older;
    // Orphans become the root's youngest children, in their order.  The walk is
    // bounded by the number of blocks, so damaged links cannot loop it.
    const int32_t youngest = b[loc::child];
    if (block(youngest)) {
        int32_t oldest = youngest;
        int32_t steps = (end - init) / len + 1;
        for (int32_t c = youngest; block(c) && steps-- > 0; c = M[c + loc::older_sibling]) {
            M[c + loc::parent] = init;
            M[c + loc::caller] = 0;
            oldest = c;
        }
        const int32_t root_child = M[init + loc::child];
        M[oldest + loc::older_sibling] = root_child;
        if (block(root_child)) M[root_child + loc::younger_sibling] = oldest;
        M[init + loc::child] = youngest;
    }
    int32_t last = end;
    while (last > id_start && M[last + loc::state] == state_free) last -= len;
    id_end = last;
}

// ---------------------------------------------------------------- the end of a turn

// The end of a turn by FRAME (mark) or FRAMEP (!mark): id is the process
// that yields, sp its value slot and ip the instruction after it.  The value
// of its call is its identifier.  Returns true when its caller continues
// (ip, id and sp are then the caller's), false when control goes back to the
// scheduler.  A function's caller waits asleep for it with its stack saved and
// yields in turn, so the walk goes up the chain of callers.  FRAME marks the
// processes that have had their turn; FRAMEP leaves that to the credit.
bool end_turn(bool mark, int op) {
    const int32_t after = ip; // for fault lines
    int32_t x = id;
    for (;;) {
        mem[x + loc::scan_next] = 0;
        mem[x + loc::scan_filter] = 0;
        pila[sp] = x;
        int32_t k = mem[x + loc::caller];
        id = k;
        if (!(k & 1)) {
            if (mark) mem[ide + loc::ran_this_frame] = 1;
            return false;
        }
        if (!is_block(k)) bad_link(k, x, op, after);
        ip = mem[k + loc::resume_ip];
        if (mem[x + loc::call_depth] <= 0) {
            mem[x + loc::caller] = 0;
            if (mark) mem[x + loc::ran_this_frame] = 1;
            return true;
        }
        // x is a function: k waits asleep for it.  Under FRAME x has had its
        // turn as well.
        mem[x + loc::caller] = k + 1;
        if (mark) mem[x + loc::ran_this_frame] = 1;
        int32_t kb = w_sub(mem[k + loc::param_next], mem[k + loc::param_count]);
        if (uint32_t(kb) >= uint32_t(pila_size)) bad_stack_index(kb, op, after);
        mem[k + loc::saved_stack] = saved_stack_save(k, kb, sp);
        sp = kb;
        mem[k + loc::state] = state_asleep;
        x = k;
    }
}

// ---------------------------------------------------------------- save states

void saved_stacks_state_out(StateOut &out) {
    out.pod(uint64_t(saved.size()));
    for (const SavedStack &r : saved) {
        out.pod(r.owner);
        out.pod(r.base);
        out.pod(r.top);
        out.bytes(r.values.data(), r.values.size() * 4);
    }
}

void saved_stacks_state_in(StateIn &in) {
    uint64_t n = 0;
    in.pod(n);
    in.check(n <= uint64_t(in.end - in.at) / 20);
    std::vector<SavedStack> records(in.ok ? size_t(n) : 0);
    std::vector<int32_t> unused;
    for (size_t i = 0; in.ok && i < records.size(); i++) {
        SavedStack &r = records[i];
        std::vector<uint8_t> b;
        in.pod(r.owner);
        in.pod(r.base);
        in.pod(r.top);
        in.bytes(b, size_t(pila_size) * 4);
        const size_t words = b.size() / 4;
        // A record's values fill pila[base..top] when it is restored.
        in.check(b.size() % 4 == 0 && r.base >= 0 && r.top >= 0 && r.top < pila_size &&
                 (words == 0 ? r.top < r.base : int64_t(words) == int64_t(r.top) - r.base + 1));
        r.values.resize(words);
        if (words) memcpy(r.values.data(), b.data(), b.size());
        if (r.owner == 0) unused.push_back(int32_t(i));
    }
    if (!in.apply || !in.ok) return;
    saved = std::move(records);
    saved_unused = std::move(unused);
}
