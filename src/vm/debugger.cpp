// debugger.cpp - breakpoints, stepping and the inspecting commands of --debug.
#include "vm/debugger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vm/exit.h"
#include "vm/line_map.h"
#include "vm/memory.h"
#include "vm/opcodes.h"
#include "vm/processes.h"
#include "vm/scheduler.h"
#include "vm/turn_order.h"

// Stops the running program, shows its state and steps it, for terminal commands or for an editor
// that speaks the Debug Adapter Protocol. debug_instruction() tests the mode, the breakpoints and
// the watched words; on a stop it shows the place and calls prompt(). That reads terminal lines
// for command() or, with a connection in dap_fd, lets dap_serve() answer requests, until one of
// them resumes or ends the run. Both front ends share the breakpoints, the mode and the quitting
// flag, and the editor's steps are carried out by command().
bool debugging = false;

namespace {

// What a resumed run waits for. Breakpoints and watches stop it in any of these modes, and each
// stop sets run_free again, so a step request serves once.
enum Mode { run_free, one_step, to_next, to_finish, to_frame };

Mode mode = one_step; // stops before the first instruction
std::set<int32_t> breakpoints;
std::map<int32_t, int32_t> watches;             // address -> the value last seen
// Steps are tied to the process that was running when they were asked for, so another process
// passing the same address does not end them.
int32_t stepping_process = 0, next_address = 0; // to_next, to_finish
int32_t routine_lo = 0, routine_hi = 0;         // to_finish: the routine's words
uint32_t frames = 0, frame_asked = 0;
bool quitting = false;

// Entry k names the word at offset k of a process block, so the order of RYX_LOCALS must be the
// order of the words in the block.
const char *const local_names[] = {
#define RYX_LOCAL_NAME(ident) #ident,
    RYX_LOCALS(RYX_LOCAL_NAME)
#undef RYX_LOCAL_NAME
};

// The instruction at a: its words (1 + operands).
int32_t instruction_words(int32_t a) {
    // An address outside memory counts as one word, so that a caller can still add the result to
    // it.
    if (!mem_ok(a)) return 1;
    return 1 + opcode_info(mem[a] & 0xFF).operands;
}

// The routine (process or function of the line map) holding address a: the
// nearest routine start at or before it, and the next one.
void routine_of(int32_t a, std::string *name, int32_t *lo, int32_t *hi) {
    *lo = 0, *hi = imem;
    // With no routine at or before a, the name stays empty and the range runs from 0 to the first
    // routine, or to imem when there is none.
    name->clear();
    for (const auto &[n, v] : line_map_names()) {
        // The names do not come in address order, so both bounds are narrowed over the whole map.
        // With routines at 10, 50 and 90 and a = 60, lo ends at 50 and hi at 90. The comparison
        // with lo allows equality so that a routine starting at 0 is found too.
        if (v.routine && v.value <= a && v.value >= *lo) *lo = int32_t(v.value), *name = n;
        if (v.routine && v.value > a && v.value < *hi) *hi = int32_t(v.value);
    }
}

// Gives text such as "120 in main (game.prg:14)" and leaves out the parts that the line map cannot
// supply.
std::string place(int32_t a) {
    std::string file, routine;
    int line = 0;
    int32_t lo, hi;
    routine_of(a, &routine, &lo, &hi);
    std::string s = std::to_string(a);
    if (!routine.empty()) s += " in " + routine;
    if (source_line_of(a, &file, &line)) s += " (" + file + ":" + std::to_string(line) + ")";
    return s;
}

// The word a source name stands for, as the running process sees it: a
// predefined local, one of its routine's own locals or privates ("main.p"
// in the map), a public local, or a global.  A routine or label gives
// -1 - its code address.  False for a name the map does not hold.
bool named_word(const std::string &name, int32_t *at) {
    // Predefined locals are tried before the map. The comma expression stores the address and then
    // returns whether id is a process block, so a caller must test the result before using the
    // address.
    for (int k = 0; k < loc::count; k++)
        if (name == local_names[k]) return *at = id + k, is_block(id);
    const auto &names = line_map_names();
    std::string routine;
    int32_t lo, hi;
    routine_of(ip, &routine, &lo, &hi);
    // The name qualified by the running routine is looked up first, so a routine's own local hides
    // a global of the same name.
    auto it = names.find(routine + "." + name);
    const bool scoped = it != names.end();
    if (!scoped) it = names.find(name);
    if (it == names.end()) return false;
    const int64_t v = it->second.value;
    // The map keeps offsets and addresses in one value: below iloc_len it is a place in the
    // process block, from there on a word of memory.
    const bool offset = v >= 0 && v < iloc_len; // a local's place in the block
    // The routine flag has to be tested before the offset, since code can also start below
    // iloc_len. Code addresses are returned as -1 - v to keep them apart from words: 300 becomes
    // -301 and 0 becomes -1, still negative. The print command turns them back with -at - 1.
    if (it->second.routine || (scoped && !offset)) {
        *at = int32_t(-1 - v); // a routine or a label: code
        return v >= 0 && v < imem;
    }
    if (offset) return *at = int32_t(id + v), is_block(id);
    *at = int32_t(v);
    return mem_ok(v);
}

const char *state_name(int32_t s) {
    static const char *const names[] = {"free", "killed", "alive", "asleep", "frozen"};
    return s >= 0 && s <= 4 ? names[s] : "?";
}

// Base 0 lets strtoll read "0x1F" as 31 and "010" as 8. The whole text must be a number: "12a" and
// an empty text are refused.
bool number(const char *text, int64_t *v) {
    char *end = nullptr;
    *v = strtoll(text, &end, 0);
    return end != text && *end == 0;
}

void show_at(int32_t a) {
    printf("at %s: %s (process %d)\n", place(a).c_str(),
           mem_ok(a) ? opcode_info(mem[a] & 0xFF).name : "?", id);
}
void show_where() { show_at(ip); }

// One command; true when the run goes on.
bool command(const std::vector<std::string> &w) {
    // w must hold at least one word; prompt() skips blank lines for this reason.
    const std::string &c = w[0];
    int64_t v = 0;
    if (c == "continue" || c == "c") {
        mode = run_free;
        return true;
    }
    if (c == "step" || c == "s") {
        mode = one_step;
        return true;
    }
    if (c == "next" || c == "n") {
        mode = to_next;
        stepping_process = id;
        // ip is at the instruction about to run. With one operand at 100 the target is 102, so a
        // call is run through until the process comes back to the word after it. After a jump
        // elsewhere the run goes on until this address is reached or something else stops it.
        next_address = ip + instruction_words(ip);
        return true;
    }
    if (c == "finish") {
        std::string name;
        // The bounds are taken now, while ip is still in the routine; debug_instruction() later
        // compares ip with them.
        routine_of(ip, &name, &routine_lo, &routine_hi);
        mode = to_finish;
        stepping_process = id;
        return true;
    }
    if (c == "frame") {
        mode = to_frame;
        // With frames at 7 this asks for 8, and the run stops at the first instruction checked
        // after the count gets there.
        frame_asked = frames + 1;
        return true;
    }
    if (c == "quit" || c == "q") {
        // Returning true just ends the reading of commands; prompt() then sees the flag and ends
        // the run.
        quitting = true;
        return true;
    }
    if (c == "where") {
        show_where();
    } else if ((c == "break" || c == "b" || c == "delete") && w.size() == 2) {
        int32_t a = -1;
        const size_t colon = w[1].rfind(':');
        if (colon != std::string::npos) {
            int64_t line = 0;
            if (number(w[1].c_str() + colon + 1, &line)) a = address_of_line(int(line));
        } else if (number(w[1].c_str(), &v) && v >= 0 && v < imem) {
            a = int32_t(v);
        }
        if (a < 0) {
            printf("no code at %s\n", w[1].c_str());
        } else if (c == "delete") {
            breakpoints.erase(a);
            printf("breakpoint at %s deleted\n", place(a).c_str());
        } else {
            breakpoints.insert(a);
            printf("breakpoint at %s\n", place(a).c_str());
        }
    } else if (c == "watch" && w.size() == 2 && number(w[1].c_str(), &v) && mem_ok(v)) {
        // The present value is stored with the address, so that only a later change stops the run.
        watches[int32_t(v)] = mem[v];
        printf("watching word %lld (now %d)\n", (long long)v, mem[v]);
    } else if (c == "processes") {
        for (int32_t p = id_start; p <= id_end; p += iloc_len) {
            const int32_t *b = mem + p;
            if (b[loc::state] == state_free) continue;
            // The running process has its position in ip; for the others it is the one saved in
            // their block.
            const int32_t at = p == id ? ip : b[loc::resume_ip];
            printf("%d  %s  priority %d  at %s\n", p, state_name(b[loc::state]), b[loc::priority],
                   place(at).c_str());
        }
    } else if (c == "locals" && w.size() == 2) {
        if (!number(w[1].c_str(), &v) || !is_block(int32_t(v)) || mem[v + loc::state] == state_free)
            printf("no process %s\n", w[1].c_str());
        else
            for (int k = 0; k < loc::count; k++) printf("%-16s %d\n", local_names[k], mem[v + k]);
    } else if (c == "print" && w.size() == 2) {
        int32_t at = -1;
        if (!named_word(w[1], &at))
            printf("no name '%s' in the line map\n", w[1].c_str());
        else if (at < 0)
            printf("%s: code at %d\n", w[1].c_str(), -at - 1);
        else
            printf("%s = %d\n", w[1].c_str(), mem[at]);
    } else if (c == "mem" && (w.size() == 2 || w.size() == 3) && number(w[1].c_str(), &v)) {
        int64_t n = 1;
        // A count that is unreadable or outside 1 to 4096 falls back to one word. Addresses
        // outside memory are left out of the listing.
        if (w.size() == 3 && (!number(w[2].c_str(), &n) || n < 1 || n > 4096)) n = 1;
        for (int64_t k = 0; k < n; k++)
            if (mem_ok(v + k)) printf("%lld: %d\n", (long long)(v + k), mem[v + k]);
    } else if (c == "stack") {
        for (int32_t k = 1; k <= sp && k < pila_size; k++) printf("%d: %d\n", k, pila[k]);
        if (sp <= 0) printf("(empty)\n");
    } else {
        // A known command whose operands are missing or unreadable ends here too, for instance
        // `print` alone.
        printf("not a command: %s (break, delete, watch, continue, step, next, finish, frame, "
               "where, processes, locals, print, mem, stack, quit)\n",
               c.c_str());
    }
    return false;
}

// ---------------------------------------------------------------- the editor's front end
// The Debug Adapter Protocol over one TCP connection on 127.0.0.1: requests
// and answers as JSON bodies after a "Content-Length: N" header.

int dap_fd = -1; // the editor's connection, -1: commands come from the terminal
int dap_seq = 1; // numbers the messages we send
bool dap_configured = false;

// A JSON value, as much of it as the requests use.
struct Json {
    enum Kind { is_null, is_bool, is_number, is_string, is_array, is_object } kind = is_null;
    double n = 0;
    std::string s;
    std::vector<Json> items;       // an array's values, an object's values
    std::vector<std::string> keys; // an object's keys, one per value
    // A missing key, or a value that is not an object, gives a shared null value. Lookups can
    // therefore be chained without tests: args["breakpoints"].items is simply empty when the
    // request has no such key.
    const Json &operator[](const char *key) const {
        static const Json none;
        for (size_t k = 0; k < keys.size(); k++)
            if (keys[k] == key) return items[k];
        return none;
    }
};

// Reads one value by recursive descent and moves p past it. out must be a fresh Json, because
// strings and lists are appended to what it holds. On failure p and out are left as far as the
// reading got.
bool parse_json(const char *&p, const char *end, Json *out, int depth) {
    while (p < end && isspace(uint8_t(*p))) p++;
    // The depth limit bounds the recursion, so that a long run of opening brackets fails instead
    // of using up the stack.
    if (p >= end || depth > 64) return false;
    if (*p == '{' || *p == '[') {
        const bool obj = *p == '{';
        out->kind = obj ? Json::is_object : Json::is_array;
        p++;
        for (;;) {
            while (p < end && isspace(uint8_t(*p))) p++;
            // Tested before each value, which covers empty lists and objects and also accepts a
            // comma before the closing sign.
            if (p < end && *p == (obj ? '}' : ']')) return ++p, true;
            std::string key;
            if (obj) {
                Json k;
                if (!parse_json(p, end, &k, depth + 1) || k.kind != Json::is_string) return false;
                while (p < end && isspace(uint8_t(*p))) p++;
                if (p >= end || *p++ != ':') return false;
                key = k.s;
            }
            Json v;
            if (!parse_json(p, end, &v, depth + 1)) return false;
            if (obj) out->keys.push_back(key);
            out->items.push_back(std::move(v));
            while (p < end && isspace(uint8_t(*p))) p++;
            if (p < end && *p == ',') p++;
        }
    }
    if (*p == '"') {
        out->kind = Json::is_string;
        for (p++; p < end && *p != '"'; p++) {
            if (*p == '\\' && p + 1 < end) {
                p++;
                const char c = *p;
                out->s += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
                if (c == 'u') { // \uXXXX: kept as '?', names are ASCII
                    out->s.back() = '?';
                    // p is on the u; four more characters put it on the last hex digit, and the
                    // loop's own p++ steps past that. The minimum keeps p inside the text when it
                    // is cut short.
                    p += std::min<ptrdiff_t>(4, end - p - 1);
                }
            } else {
                out->s += *p;
            }
        }
        return p < end && *p++ == '"';
    }
    if (end - p >= 4 && !strncmp(p, "true", 4))
        return out->kind = Json::is_bool, out->n = 1, p += 4, true;
    if (end - p >= 5 && !strncmp(p, "false", 5)) return out->kind = Json::is_bool, p += 5, true;
    if (end - p >= 4 && !strncmp(p, "null", 4)) return p += 4, true;
    char *stop = nullptr;
    // strtod takes no end pointer, so up to 64 characters are copied into a terminated string and
    // the distance read is then added to p.
    std::string number(p, size_t(std::min<ptrdiff_t>(end - p, 64)));
    out->n = strtod(number.c_str(), &stop);
    // Nothing was read, so the character starts no JSON value. Failing here also keeps the list
    // loop from going round without moving p.
    if (stop == number.c_str()) return false;
    out->kind = Json::is_number;
    p += stop - number.c_str();
    return true;
}

std::string quote(const std::string &s) {
    std::string q = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') q += '\\';
        if (uint8_t(c) < 32) {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            q += u;
            continue;
        }
        q += c;
    }
    return q + "\"";
}

void dap_send(const std::string &body) {
    const std::string msg = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    // write() may take just a part of the message, so the rest is sent in further rounds. On an
    // error the remainder is dropped.
    for (size_t done = 0; done < msg.size();) {
        const ssize_t n = write(dap_fd, msg.data() + done, msg.size() - done);
        if (n <= 0) return;
        done += size_t(n);
    }
}
void dap_event(const char *event, const std::string &body = "{}") {
    dap_send("{\"seq\":" + std::to_string(dap_seq++) + ",\"type\":\"event\",\"event\":\"" + event +
             "\",\"body\":" + body + "}");
}
void dap_answer(const Json &request, const std::string &body = "{}") {
    // request_seq repeats the number of the request, by which the editor pairs the answer with it.
    dap_send("{\"seq\":" + std::to_string(dap_seq++) +
             ",\"type\":\"response\",\"request_seq\":" + std::to_string(int64_t(request["seq"].n)) +
             ",\"success\":true,\"command\":" + quote(request["command"].s) + ",\"body\":" + body +
             "}");
}

// Reads one request; false when the connection is gone.
bool dap_read(Json *request) {
    std::string head;
    char c;
    // Read one byte at a time, so that nothing of the body is taken along with the header. The
    // limit ends the loop when no blank line comes.
    while (head.size() < 4096 &&
           !(head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0)) {
        if (read(dap_fd, &c, 1) != 1) return false;
        head += c;
    }
    const size_t at = head.find("Content-Length:");
    if (at == std::string::npos) return false;
    // The 15 is the length of "Content-Length:"; strtol skips the space after it.
    const long length = strtol(head.c_str() + at + 15, nullptr, 10);
    // Checked before the buffer is allocated: a body may have at most 4194304 bytes.
    if (length <= 0 || length > (1 << 22)) return false;
    std::string body(size_t(length), 0);
    for (size_t done = 0; done < body.size();) {
        const ssize_t n = read(dap_fd, &body[done], body.size() - done);
        if (n <= 0) return false;
        done += size_t(n);
    }
    const char *p = body.data();
    return parse_json(p, body.data() + body.size(), request, 0);
}

// Answers requests until one lets the run go on (continue, next, stepIn,
// stepOut) or ends it (disconnect, or the connection closing).
void dap_serve() {
    // r is emptied for each request because parse_json() appends to it. c and args refer into r
    // and hold until the next round.
    for (Json r; (r = Json{}, dap_read(&r));) {
        const std::string &c = r["command"].s;
        const Json &args = r["arguments"];
        if (c == "initialize") {
            dap_answer(r, "{\"supportsConfigurationDoneRequest\":true}");
            // Sent after the answer: this event tells the editor that it may now send its
            // breakpoints and then configurationDone.
            dap_event("initialized");
        } else if (c == "setBreakpoints") {
            std::string verified = "[";
            for (const Json &b : args["breakpoints"].items) {
                const int line = int(b["line"].n);
                const int32_t a = address_of_line(line);
                if (a >= 0) breakpoints.insert(a);
                if (verified.size() > 1) verified += ",";
                verified += "{\"verified\":" + std::string(a >= 0 ? "true" : "false") +
                            ",\"line\":" + std::to_string(line) + "}";
            }
            dap_answer(r, "{\"breakpoints\":" + verified + "]}");
        } else if (c == "configurationDone" || c == "launch" || c == "attach") {
            dap_answer(r);
            if (c == "configurationDone") {
                dap_configured = true;
                // Replaces the initial one_step, so the run goes to the first breakpoint and does
                // not stop at its first instruction.
                mode = run_free;
                return;
            }
        } else if (c == "threads") {
            // The whole game is shown as one thread; its processes do not appear as threads of
            // their own.
            dap_answer(r, "{\"threads\":[{\"id\":1,\"name\":\"game\"}]}");
        } else if (c == "stackTrace") {
            std::string file, routine;
            int line = 0;
            int32_t lo, hi;
            routine_of(ip, &routine, &lo, &hi);
            source_line_of(ip, &file, &line);
            dap_answer(r, "{\"stackFrames\":[{\"id\":1,\"name\":" +
                              quote(routine.empty() ? "code" : routine) + ",\"source\":{\"path\":" +
                              quote(file) + "},\"line\":" + std::to_string(line) +
                              ",\"column\":1}],\"totalFrames\":1}");
        } else if (c == "scopes") {
            dap_answer(r, "{\"scopes\":[{\"name\":\"Globals\",\"variablesReference\":1,"
                          "\"expensive\":false},{\"name\":\"Locals\",\"variablesReference\":2,"
                          "\"expensive\":false}]}");
        } else if (c == "variables") {
            std::string list = "[";
            auto add = [&](const std::string &name, int32_t value) {
                if (list.size() > 1) list += ",";
                list += "{\"name\":" + quote(name) + ",\"value\":\"" + std::to_string(value) +
                        "\",\"variablesReference\":0}";
            };
            if (int(args["variablesReference"].n) == 1) {
                // Globals are the names without a dot whose value is at least iloc_len; smaller
                // values are offsets in a process block and belong to the other list.
                for (const auto &[name, v] : line_map_names())
                    if (!v.routine && name.find('.') == std::string::npos && v.value >= iloc_len &&
                        mem_ok(v.value))
                        add(name, mem[v.value]);
            } else if (is_block(id)) {
                for (int k = 0; k < loc::count; k++) add(local_names[k], mem[id + k]);
                std::string routine;
                int32_t lo, hi;
                routine_of(ip, &routine, &lo, &hi);
                for (const auto &[name, v] : line_map_names()) {
                    // "main.p" is shown as "p", and only while main is the running routine. A name
                    // without a dot is a local that all processes have.
                    const size_t dot = name.find('.');
                    const bool mine =
                        dot != std::string::npos && name.compare(0, dot, routine) == 0;
                    if (!v.routine && v.value >= 0 && v.value < iloc_len &&
                        (mine || dot == std::string::npos))
                        add(mine ? name.substr(dot + 1) : name, mem[id + v.value]);
                }
            }
            dap_answer(r, "{\"variables\":" + list + "]}");
        } else if (c == "continue") {
            dap_answer(r, "{\"allThreadsContinued\":true}");
            mode = run_free;
            return;
        } else if (c == "next" || c == "stepIn" || c == "stepOut") {
            dap_answer(r);
            // The terminal commands do the work, so both front ends step alike. The answer goes
            // out first, as the run resumes when this returns.
            command({c == "next" ? "next" : c == "stepIn" ? "step" : "finish"});
            return;
        } else if (c == "disconnect" || c == "terminate") {
            dap_answer(r);
            quitting = true;
            return;
        } else {
            dap_answer(r); // the rest is answered as done, with nothing to say
        }
    }
    quitting = true; // the editor went away
}

// Reads commands until one lets the run go on; the game's clock stands
// still meanwhile.
void prompt() {
    if (dap_fd >= 0) {
        // No stop is announced to an editor that has not finished its configuration.
        if (dap_configured)
            dap_event("stopped",
                      "{\"reason\":\"breakpoint\",\"threadId\":1,\"allThreadsStopped\":true}");
        dap_serve();
        clock_rebase();
        if (quitting) {
            dap_event("terminated");
            // Cleared before the exit, so that debug_stop_at_error() would return at once if an
            // error were reported on the way out.
            debugging = false;
            ryx_exit(exit_status);
        }
        return;
    }
    char line[1024];
    for (;;) {
        printf("(ryx) ");
        fflush(stdout);
        if (!fgets(line, sizeof line, stdin)) {
            quitting = true; // the end of the commands ends the run
            break;
        }
        std::vector<std::string> w;
        // strtok() cuts the line up in place; the vector keeps copies of the words.
        for (char *t = strtok(line, " \t\r\n"); t; t = strtok(nullptr, " \t\r\n")) w.push_back(t);
        if (w.empty()) continue;
        if (command(w)) break;
    }
    clock_rebase();
    if (quitting) {
        printf("the run ends\n");
        fflush(stdout);
        debugging = false;
        ryx_exit(exit_status);
    }
}

} // namespace

void debug_new_frame() { frames++; }

bool debug_adapter_listen(int port) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server < 0) return false;
    const int one = 1;
    // Lets a new run bind the port while connections of an earlier one are still in TIME_WAIT.
    setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(uint16_t(port));
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // this machine only
    if (bind(server, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || listen(server, 1) != 0) {
        close(server);
        return false;
    }
    fprintf(stderr, "ryx: waiting for the editor on 127.0.0.1:%d\n", port);
    // Blocks until the editor connects. One connection is all that is served, so the listening
    // socket is closed right after.
    dap_fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    close(server);
    if (dap_fd < 0) return false;
    debugging = true;
    // The requests up to configurationDone; then the run goes to a breakpoint.
    dap_serve();
    return true;
}

void debug_run_ended() {
    if (dap_fd < 0) return;
    dap_event("exited", "{\"exitCode\":0}");
    dap_event("terminated");
}

void debug_instruction() {
    bool stop = false;
    switch (mode) {
    case one_step:
        stop = true;
        break;
    case to_next:
        stop = id == stepping_process && ip == next_address;
        break;
    case to_finish:
        // routine_hi is the start of the next routine and so already outside the range.
        stop = id == stepping_process && (ip < routine_lo || ip >= routine_hi);
        break;
    case to_frame:
        stop = frames >= frame_asked;
        break;
    case run_free:
        break;
    }
    if (breakpoints.count(ip)) stop = true;
    // All watches are gone through without an early end, so each changed word is reported. Storing
    // the new value keeps the same change from stopping the run again at the next instruction.
    for (auto &[a, last] : watches)
        if (mem[a] != last) {
            printf("word %d changed: %d -> %d\n", a, last, mem[a]);
            last = mem[a];
            stop = true;
        }
    if (!stop) return;
    // Must come before prompt(): the command read there may choose a new mode, which a later reset
    // would wipe out.
    mode = run_free;
    show_where();
    prompt();
}

void debug_stop_at_error() {
    if (!debugging) return;
    printf("stopped: the run ends on this error\n");
    const int32_t at = reported_code_address();
    // A negative result means that no code address was noted, and ip stands in for it.
    show_at(at >= 0 ? at : ip);
    mode = run_free;
    prompt();
}
