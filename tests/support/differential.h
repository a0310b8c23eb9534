// differential.h - runs one program image through two dispatch loops and
// compares everything the runs leave behind.
//
// Each run loads the image fresh (the run-time's own loader), creates the
// root and main processes and runs up to `frames` frames with vm_frame(),
// the scheduler calling the given loop for every turn.  The outcome holds
// every word of mem the run could have changed, the whole stack with its
// guard words, the registers, the run-wide values, how the run ended and
// what it printed (fatal and fault lines) and traced.
//
//     std::vector<uint8_t> image = ...;          // make_fuzz_image or ryx_assemble_text
//     DiffLimits lim;                            // 20 frames, budget 20000, no poll
//     std::string d = diff_loops(image, lim);    // "" when both loops agree
//     DiffOutcome r = diff_run(image, nucleo_exec_reference, lim);  // one run
//     r.out                                      // "Error: Stack underflow in ADD at 1700.\n"
//
// mem is one anonymous mapping: a page the run never touched is still zero,
// so only the touched pages are copied (found with mincore, or from the page
// map when the system swaps, since a swapped-out page is not resident), and a
// page missing from one outcome compares as zeros.
//
// Built-ins other than the VM's own (and those listed in DiffLimits::builtins)
// end the run where they are called, as in the fuzz targets.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "reference_interpreter.h"
#include "vm/builtins.h"
#include "vm/exit.h"
#include "vm/image.h"
#include "vm/interpreter.h"
#include "vm/memory.h"
#include "vm/opcodes.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm/string_ops.h"
#include "vm/trace.h"
#include "vm_fuzz.h"

struct DiffLimits {
    int frames = 20;        // frames at most
    int64_t budget = 20000; // exec_budget at the start
    // With refills > 0, exec_poll gives the budget `refill` again, `refills`
    // times; the next budget point then ends the run ("Error: Poll limit.").
    int refills = 0;
    int64_t refill = 0;
    // With poll_xor != 0 each refill also flips those bits of mem[ip + poll_at]
    // (ip as the poll sees it), the way anything outside the loop may write code.
    int poll_at = 0;
    int32_t poll_xor = 0;
    std::vector<int> builtins; // built-in numbers that run besides the VM's own
};

struct DiffOutcome {
    bool loaded = false;
    uint32_t words = 0;                           // mem_words
    std::map<size_t, std::vector<int32_t>> pages; // touched pages of mem, by page number
    std::vector<int32_t> stack;                   // pila[-pila_guard .. pila_size + pila_guard - 1]
    std::vector<std::pair<const char *, int64_t>> values; // registers and run-wide values
    std::string out;                                      // standard output: fatal lines, prints
    std::string trace;                                    // trace lines, each with its line break

    int64_t value(const char *name) const {
        for (const auto &v : values)
            if (strcmp(v.first, name) == 0) return v.second;
        return INT64_MIN;
    }
};

namespace diff_detail {

inline jmp_buf jump;
inline int status = -1;
inline int stopped_at = -1; // built-in that ended the run
inline int polls = 0;
inline const DiffLimits *limits = nullptr;
inline std::string *trace_text = nullptr;

inline void on_exit(int s) {
    status = s;
    longjmp(jump, 1);
}
inline void on_stop() {
    stopped_at = v_function;
    longjmp(jump, 2);
}
inline void on_poll() {
    if (polls >= limits->refills) fatal("Poll limit.");
    polls++;
    const int64_t a = int64_t(ip) + limits->poll_at;
    if (limits->poll_xor && mem_ok(a)) mem[a] ^= limits->poll_xor;
    exec_budget = limits->refill;
}
inline void on_trace(const char *line) { *trace_text += std::string(line) + "\n"; }

inline size_t page_words() { return size_t(sysconf(_SC_PAGESIZE)) / 4; }

// True when some swap area is active: pages may then be out of memory and
// still hold data.
inline bool swap_active() {
    static const int active = [] {
        FILE *f = fopen("/proc/swaps", "r");
        if (!f) return 1;
        int lines = 0;
        for (int c; (c = fgetc(f)) != EOF;)
            if (c == '\n') lines++;
        fclose(f);
        return lines > 1 ? 1 : 0; // a title line, then one per area
    }();
    return active != 0;
}

// Page numbers (from mem) of the pages of mem the run has touched.
inline std::vector<size_t> touched_pages() {
    const size_t pw = page_words();
    const size_t n = (size_t(mem_words) + pw - 1) / pw;
    std::vector<size_t> touched;
    if (swap_active()) {
        int fd = open("/proc/self/pagemap", O_RDONLY);
        if (fd >= 0) {
            const uint64_t first = uint64_t(reinterpret_cast<uintptr_t>(mem)) / (pw * 4);
            std::vector<uint64_t> e(4096);
            for (size_t at = 0; at < n; at += e.size()) {
                size_t k = std::min(e.size(), n - at);
                ssize_t got = pread(fd, e.data(), k * 8, off_t((first + at) * 8));
                if (got != ssize_t(k * 8)) {
                    touched.clear();
                    for (size_t i = 0; i < n; i++) touched.push_back(i); // all, to be safe
                    break;
                }
                for (size_t i = 0; i < k; i++)
                    if (e[i] >> 62) touched.push_back(at + i); // present or swapped
            }
            close(fd);
            return touched;
        }
    }
    std::vector<unsigned char> resident(n);
    if (mincore(mem, n * pw * 4, resident.data()) != 0) {
        for (size_t i = 0; i < n; i++) touched.push_back(i);
        return touched;
    }
    for (size_t i = 0; i < n; i++)
        if (resident[i] & 1) touched.push_back(i);
    return touched;
}

inline const char *op_name(int32_t w) {
    const char *s = opcode_info(w & 0xFF).name;
    return s ? s : "no-op";
}

inline std::string describe_word(int32_t w) {
    char buf[64];
    snprintf(buf, sizeof buf, "%d (0x%08x, as code %s)", w, uint32_t(w), op_name(w));
    return buf;
}

} // namespace diff_detail

// Loads image and runs it through loop under lim; see the top of the file.
inline DiffOutcome diff_run(const std::vector<uint8_t> &image, void (*loop)(),
                            const DiffLimits &lim) {
    using namespace diff_detail;
    DiffOutcome r;
    FILE *f = fmemopen(const_cast<uint8_t *>(image.data()), image.size(), "rb");
    if (!f) return r;
    ImageStatus loaded = load_image(f, 0, nullptr);
    fclose(f);
    if (loaded != image_ok) {
        mem_release();
        ignore_errors = false;
        return r;
    }
    r.loaded = true;
    init_processes();
    init_timing();
    ip = 0; // init_processes has cleared the stack
    v_function = 0;
    exec_budget = lim.budget;
    limits = &lim;
    polls = 0;
    exec_poll = lim.refills > 0 ? on_poll : nullptr;
    diff_detail::status = stopped_at = -1;

    std::vector<BuiltinHandler> saved_handlers(static_cast<size_t>(builtin_count));
    for (int n = 0; n < builtin_count; n++) {
        bool runs = vm_builtin_runs_here(table_builtin_handler(n));
        for (int b : lim.builtins) runs = runs || b == n;
        saved_handlers[size_t(n)] =
            set_builtin_handler(n, runs ? table_builtin_handler(n) : on_stop);
    }
    std::string traced;
    trace_text = &traced;
    void (*saved_trace)(const char *) = trace_hook;
    trace_hook = on_trace;
    char *out_buf = nullptr;
    size_t out_len = 0;
    FILE *out = open_memstream(&out_buf, &out_len);
    FILE *saved_stdout = stdout;
    fflush(stdout);
    if (out) stdout = out;
    exit_hook = on_exit;
    sched_exec = loop;

    static int frames, ended; // kept across the jump back
    frames = ended = 0;
    if (setjmp(jump) == 0)
        for (; frames < lim.frames && procesos > 0; frames++) vm_frame();
    else
        ended = 1;

    sched_exec = nucleo_exec;
    exit_hook = nullptr;
    fflush(stdout);
    stdout = saved_stdout;
    if (out) {
        fclose(out);
        r.out.assign(out_buf, out_len);
        free(out_buf);
    }
    trace_hook = saved_trace;
    trace_text = nullptr;
    for (int n = 0; n < builtin_count; n++) set_builtin_handler(n, saved_handlers[size_t(n)]);

    r.words = mem_words;
    const size_t pw = page_words();
    for (size_t p : touched_pages()) {
        size_t from = p * pw, to = std::min(from + pw, size_t(mem_words));
        r.pages[p].assign(mem + from, mem + to);
    }
    r.stack.assign(pila - pila_guard, pila + pila_size + pila_guard);
    r.values = {{"ended", ended},
                {"exit status", diff_detail::status},
                {"stopped at built-in", stopped_at},
                {"frames", frames},
                {"sp", sp},
                {"ip", ip},
                {"id", id},
                {"ide", ide},
                {"procesos", procesos},
                {"id_end", id_end},
                {"exec_budget", exec_budget},
                {"polls", polls},
                {"saved stacks", saved_stack_count()},
                {"inicio_privadas", inicio_privadas},
                {"nstring", nstring},
                {"v_function", v_function},
                {"nomitidos", nomitidos},
                {"str_too_long", str_too_long},
                {"dfps", dfps},
                {"max_saltos", max_saltos},
                {"sched_own", sched_own}};
    traced.swap(r.trace);

    exec_budget = INT64_MAX;
    exec_poll = nullptr;
    limits = nullptr;
    mem_release();
    ignore_errors = false;
    str_too_long = false;
    return r;
}

// The first difference of each kind between two outcomes, readably; "" when
// they are the same.
inline std::string diff_compare(const DiffOutcome &a, const DiffOutcome &b,
                                const char *na = "reference", const char *nb = "nucleo_exec") {
    using namespace diff_detail;
    std::string d;
    char line[512];
    auto add = [&](const char *fmt, auto... args) {
        snprintf(line, sizeof line, fmt, args...);
        d += line;
    };
    if (a.loaded != b.loaded) {
        add("loaded: %s %d, %s %d\n", na, int(a.loaded), nb, int(b.loaded));
        return d;
    }
    if (a.out != b.out)
        d += std::string("output:\n  ") + na + ": " + a.out + "\n  " + nb + ": " + b.out + "\n";
    if (a.trace != b.trace)
        d += std::string("trace:\n  ") + na + ": " + a.trace + "\n  " + nb + ": " + b.trace + "\n";
    for (size_t i = 0; i < a.values.size() && i < b.values.size(); i++)
        if (a.values[i].second != b.values[i].second)
            add("%s: %s %lld, %s %lld\n", a.values[i].first, na, (long long)a.values[i].second, nb,
                (long long)b.values[i].second);
    for (const DiffOutcome *o : {&a, &b}) {
        int64_t at = o->value("ip");
        if (at >= 0 && uint64_t(at) < o->words && a.value("ip") != b.value("ip")) {
            size_t p = size_t(at) / page_words(), w = size_t(at) % page_words();
            auto it = o->pages.find(p);
            int32_t v = it != o->pages.end() && w < it->second.size() ? it->second[w] : 0;
            add("  %s stopped at %lld: %s\n", o == &a ? na : nb, (long long)at, op_name(v));
        }
    }
    for (size_t i = 0; i < a.stack.size() && i < b.stack.size(); i++)
        if (a.stack[i] != b.stack[i]) {
            add("stack slot %d: %s %d, %s %d\n", int(i) - pila_guard, na, a.stack[i], nb,
                b.stack[i]);
            break;
        }
    // mem: every page either touched, a missing page reading as zeros.
    std::vector<size_t> pages;
    for (const auto &p : a.pages) pages.push_back(p.first);
    for (const auto &p : b.pages)
        if (!a.pages.count(p.first)) pages.push_back(p.first);
    std::sort(pages.begin(), pages.end());
    const size_t pw = page_words();
    size_t differing = 0, first = SIZE_MAX;
    int32_t va = 0, vb = 0;
    for (size_t p : pages) {
        auto ia = a.pages.find(p), ib = b.pages.find(p);
        for (size_t w = 0; w < pw; w++) {
            int32_t x = ia != a.pages.end() && w < ia->second.size() ? ia->second[w] : 0;
            int32_t y = ib != b.pages.end() && w < ib->second.size() ? ib->second[w] : 0;
            if (x == y) continue;
            if (differing++ == 0) first = p * pw + w, va = x, vb = y;
        }
    }
    if (differing)
        d += "mem[" + std::to_string(first) + "] (" + std::to_string(differing) +
             " words differ): " + na + " " + describe_word(va) + ", " + nb + " " +
             describe_word(vb) + "\n";
    return d;
}

// Runs image through the reference loop and through nucleo_exec; the
// differences, "" when there are none.
inline std::string diff_loops(const std::vector<uint8_t> &image, const DiffLimits &lim) {
    DiffOutcome ref = diff_run(image, nucleo_exec_reference, lim);
    DiffOutcome fast = diff_run(image, nucleo_exec, lim);
    return diff_compare(ref, fast);
}
