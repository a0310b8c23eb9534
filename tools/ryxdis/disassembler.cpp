// disassembler.cpp - image reading, code walking and the listing.
#include "disassembler.h"

#include <zlib.h>

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <map>
#include <set>

#include "../ryxasm/names.h"
#include "vm/bytes.h"
#include "vm/opcodes.h"

namespace {

void addf(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void addf(std::string &out, const char *format, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    out += buf;
}

// Largest inflated size we agree to hold (bytes).
constexpr uint32_t max_unpacked = 1u << 28;

// One decoded instruction.
struct Insn {
    int64_t at = 0;
    int op = 0;
    int64_t words = 1;      // words taken, operands and inline data included
    bool truncated = false; // operands run past the image
    bool bad_end = false;   // PRIVDATA whose end address is not after its operand
};

// `at` must lie inside the image, because the opcode word is read without a check. The opcode is
// the low byte of the word. A byte without an entry in the opcode table counts as one word without
// operands, so decoding can continue behind it.
Insn decode(const DisImage &im, int64_t at) {
    Insn in;
    in.at = at;
    int64_t size = int64_t(im.w.size());
    in.op = im.w[size_t(at)] & 0xff;
    const OpcodeInfo &info = opcode_info(in.op);
    int64_t n = info.name ? info.operands : 0;
    // at + n is the address of the last operand. In an image of 100 words, an instruction at 98
    // with two operands would need word 100, so it is truncated and takes the 2 words that are
    // left.
    if (at + n >= size) {
        in.truncated = true;
        in.words = size - at;
        return in;
    }
    in.words = 1 + n;
    if (in.op == op_PRIVDATA) {
        int64_t e = im.w[size_t(at + 1)];
        // The operand is the address just behind the inline data. With PRIVDATA at 200 and an end
        // of 205 the data is words 202 to 204 and the length 5; an end of 202 means no data and is
        // still valid.
        if (e < at + 2 || e > size) {
            in.bad_end = true;
        } else {
            in.words = e - at;
        }
    }
    return in;
}

// Tells which instructions have a code address within the same routine as their first operand.
// CALLP is left out because its target starts a routine and gets a title instead of a label.
bool is_jump(int op) {
    return op == op_JMP || op == op_JPF || op == op_CASE || op == op_CASER || op == op_CLONE;
}

// Name of a predefined global word, as "timer+3", or empty.
std::string global_name(int64_t v) {
    if (v < glob::mouse || v >= glob::end) return "";
    const FixedName *best = nullptr;
    // Takes the nearest name at or below v, whatever the order of the table. With names at 10 and
    // 20, v = 23 gives the second name and "+3".
    for (const FixedName &g : fixed_globals)
        if (g.value <= v && (!best || g.value > best->value)) best = &g;
    // Words between the structures and the next name that are not part of it.
    static const int32_t reserved_words[][2] = {{1544, 1545}, {1561, 1593}};
    for (const auto &r : reserved_words)
        if (v >= r[0] && v < r[1]) return "";
    if (!best) return "";
    if (best->value == v) return best->name;
    return std::string(best->name) + "+" + std::to_string(v - best->value);
}

// A zero-terminated printable text at word v of the image, for comments.
bool text_at(const DisImage &im, int64_t v, std::string &text) {
    // Addresses below glob::end hold the header and the predefined globals, so small numbers are
    // not mistaken for texts.
    if (v < glob::end || v >= int64_t(im.w.size())) return false;
    const uint8_t *b = reinterpret_cast<const uint8_t *>(im.w.data());
    size_t at = size_t(v) * 4, end = im.w.size() * 4;
    text.clear();
    // The terminating zero must come within 60 bytes, so a text has at most 59 characters; longer
    // ones get no comment at all. An empty text is refused as well.
    for (size_t i = at; i < end && i < at + 60; i++) {
        uint8_t c = b[i];
        if (c == 0) return !text.empty();
        if (c < 32 || c > 126) return false;
        if (c == '"' || c == '\\') text.push_back('\\');
        text.push_back(char(c));
    }
    return false;
}

// Inflates a zlib stream into exactly `len` bytes at out; false with err
// saying what is wrong with it.
bool inflate_words(const uint8_t *in, size_t in_len, uint8_t *out, uint32_t len, std::string &err) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        err = "out of memory";
        return false;
    }
    z.next_in = const_cast<uint8_t *>(in);
    z.avail_in = uInt(in_len);
    z.next_out = out;
    z.avail_out = len;
    // The whole input and the whole output are available, so a single call with Z_FINISH must
    // reach the end of the stream. Any result other than Z_STREAM_END is a failure.
    int rc = inflate(&z, Z_FINISH);
    bool ok = false;
    if (rc == Z_STREAM_END) {
        // A stream that ends early is refused too, although its own checksum is right, because the
        // header promises an exact length.
        ok = z.total_out == len;
        if (!ok)
            err = "the packed data inflates to " + std::to_string(z.total_out) +
                  " bytes, the header says " + std::to_string(len);
    } else if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT) {
        err = "the packed data is damaged";
    } else if (z.avail_out == 0 && z.avail_in > 0) {
        // The output is full but input remains, and the stream has not ended.
        err = "the packed data inflates to more bytes than the header says";
    } else {
        err = "the packed data is cut short";
    }
    inflateEnd(&z);
    return ok;
}

// What is known about the code, keyed by word address. The map is ordered, which lets dis_listing
// print by address whatever order walk found things in. The two sets may contain addresses that
// were never decoded, since operands go in unchecked.
struct Walk {
    std::map<int64_t, Insn> code;
    std::set<int64_t> jump_targets;
    std::set<int64_t> routines; // CALLP targets and the entry
};

// Follows the control flow from the entry with a list of addresses still to visit. Each is decoded
// straight ahead until the path ends, while targets of jumps and calls are put on the list. Data
// between routines is thus not read as code unless something leads there.
void walk(const DisImage &im, int64_t entry, Walk &wk) {
    std::vector<int64_t> todo{entry};
    int64_t size = int64_t(im.w.size());
    wk.routines.insert(entry);
    while (!todo.empty()) {
        int64_t at = todo.back();
        todo.pop_back();
        // Targets come from operands and may be anything, so the bounds are checked here and not
        // when they are listed. Stopping at an address already decoded is what makes loops and
        // recursive calls end.
        while (at >= hdr::count && at < size && !wk.code.count(at)) {
            Insn in = decode(im, at);
            wk.code[at] = in;
            if (in.truncated) break;
            int32_t operand = in.words > 1 ? im.w[size_t(at + 1)] : 0;
            if (in.op == op_CALLP) {
                wk.routines.insert(operand);
                todo.push_back(operand);
            } else if (is_jump(in.op)) {
                wk.jump_targets.insert(operand);
                todo.push_back(operand);
            }
            // Nothing runs on into the next word after these. JPF, CASE and the other jumps do
            // continue, so both of their ways are followed. After a bad end address the length of
            // the data is unknown, and going on could read data as code.
            if (in.op == op_RET || in.op == op_RETV || in.op == op_JMP || in.bad_end) break;
            at += in.words;
        }
    }
}

// "process P1647, type 2" for a routine start.
std::string routine_title(const DisImage &im, int64_t at, int64_t entry) {
    int64_t size = int64_t(im.w.size());
    std::string kind = at == entry ? "program" : "process";
    std::string type;
    // A routine that starts with PTYPE has its type number in the next word; a zero in the word
    // after that marks a function. The entry is called a program whatever that word holds.
    if (at + 2 < size && (im.w[size_t(at)] & 0xff) == op_PTYPE) {
        if (at != entry && im.w[size_t(at + 2)] == 0) kind = "function";
        type = ", type " + std::to_string(im.w[size_t(at + 1)]);
    }
    return kind + " P" + std::to_string(at) + type;
}

void print_insn(const DisImage &im, const Insn &in, const Walk &wk, std::string &out) {
    const OpcodeInfo &info = opcode_info(in.op);
    int64_t at = in.at;
    std::string text;
    std::string comment;
    if (!info.name) {
        text = ".word " + std::to_string(im.w[size_t(at)]);
        comment = "no operation";
    } else if (in.truncated) {
        text = info.name;
        comment = "operands run past the end of the image";
    } else {
        text = info.name;
        if (in.op == op_PRIVDATA) {
            text += " ";
            int32_t e = im.w[size_t(at + 1)];
            if (in.bad_end) {
                text += std::to_string(e);
                comment = "end address not after the operand";
            } else {
                // The values between the operand and the end address are listed in place of the
                // operand; the end address itself goes into the comment.
                for (int64_t k = at + 2; k < e; k++) {
                    text += k > at + 2 ? ", " : "";
                    text += std::to_string(im.w[size_t(k)]);
                }
                comment = "ends at " + std::to_string(e);
            }
        }
        for (int k = 0; in.op != op_PRIVDATA && k < info.operands; k++) {
            int32_t v = im.w[size_t(at + 1 + k)];
            text += k ? ", " : " ";
            std::string name;
            switch (in.op) {
            case op_JMP:
            case op_JPF:
            case op_CASE:
            case op_CASER:
            case op_CLONE:
                // Spelled like the label line printed at a jump target, so that the operand can be
                // searched for in the listing.
                name.assign(1, 'L').append(std::to_string(v));
                break;
            case op_CALLP:
                name.assign(1, 'P').append(std::to_string(v));
                break;
            case op_CALLB:
            case op_CALLBD:
                // The number is used as an index, so builtin_names must list the built-ins in
                // order of number, starting at 0. The same holds for fixed_locals below.
                if (v >= 0 && v < builtin_count) {
                    name = builtin_names[v].name;
                    comment = std::to_string(v);
                }
                break;
            case op_PUSHL:
            case op_PUSHLA:
            case op_PARAML:
                if (v >= 0 && v < loc::count) name = fixed_locals[v].name;
                break;
            case op_PUSHG:
                name = global_name(v);
                break;
            case op_PUSH: {
                std::string s;
                // The pushed number may or may not be an address, so the text goes into the
                // comment and the operand stays a number.
                if (text_at(im, v, s)) comment = "\"" + s + "\"";
                break;
            }
            default:
                break;
            }
            text += name.empty() ? std::to_string(v) : name;
        }
    }
    if (wk.jump_targets.count(at)) addf(out, "L%lld:\n", (long long)at);
    if (comment.empty())
        addf(out, "%8lld  %s\n", (long long)at, text.c_str());
    else
        addf(out, "%8lld  %-32s ; %s\n", (long long)at, text.c_str(), comment.c_str());
}

} // namespace

bool dis_read(const std::vector<uint8_t> &file, DisImage &im, std::string &err) {
    if (file.size() < 3) {
        err = "the file is too short to be an image";
        return false;
    }
    im.code_byte = file[2];
    if (im.code_byte == 'j') {
        im.header_at = header_offset_j;
    } else if (im.code_byte == 0x90) {
        im.header_at = header_offset_90;
    } else {
        char buf[80];
        snprintf(buf, sizeof buf, "unknown code byte 0x%02x (an image has 'j' or 0x90)",
                 im.code_byte);
        err = buf;
        return false;
    }
    // Protects the le32 reads below and also keeps stream_len from wrapping below zero.
    if (file.size() < size_t(im.header_at) + 4 * hdr::count) {
        err = "the image is truncated before the end of its header";
        return false;
    }
    for (int k = 0; k < hdr::count; k++)
        im.header[k] = int32_t(le32(file.data() + im.header_at + 4 * k));
    // Read as unsigned, so that a negative length becomes a huge one and is refused by the limit.
    uint32_t unpacked = uint32_t(im.header[hdr::unpacked_len]);
    if (unpacked > max_unpacked) {
        err = "the header gives an inflated size of " + std::to_string(unpacked) +
              " bytes, more than an image holds";
        return false;
    }
    // zlib packs at most about 1032 bytes into one, so a short stream cannot
    // fill a huge size: refuse it before holding that much memory.
    size_t stream_at = size_t(im.header_at) + 4 * hdr::count;
    size_t stream_len = file.size() - stream_at;
    if (uint64_t(unpacked) > (uint64_t(stream_len) + 16) * 1032) {
        err = "the packed data (" + std::to_string(stream_len) + " bytes) cannot inflate to the " +
              std::to_string(unpacked) + " bytes the header says";
        return false;
    }
    // The size is rounded up to whole words: 10 unpacked bytes take (10 + 3) / 4 = 3 words after
    // the first 9, and the 2 bytes left over stay zero.
    im.w.assign(9 + (size_t(unpacked) + 3) / 4, 0);
    for (int k = 0; k < 9; k++) im.w[size_t(k)] = im.header[k];
    return inflate_words(file.data() + stream_at, stream_len,
                         reinterpret_cast<uint8_t *>(im.w.data() + 9), unpacked, err);
}

std::string dis_listing(const DisImage &im, const DisOptions &opt) {
    std::string out;
    const int32_t *h = im.header;
    out += "; header\n";
    for (int k = 0; k < hdr::count; k++) addf(out, "%-14s %d\n", header_names[k], h[k]);

    int64_t pub = h[hdr::public_len], priv = h[hdr::private_len];
    int64_t len = pub + priv;
    // An odd number of locals is rounded up to an even one: 57 public and 4 private words give 62.
    if (len & 1) len++;
    out += "\n; layout\n";
    if (im.code_byte == 'j')
        addf(out, "%-14s 'j' (header at %ld)\n", "code_byte", im.header_at);
    else
        addf(out, "%-14s 0x%02x (header at %ld)\n", "code_byte", im.code_byte, im.header_at);
    addf(out, "%-14s %lld\n", "iloc_len", (long long)len);
    addf(out, "%-14s %lld\n", "imem_max", (long long)image_memory_words(h));
    // Setting the lowest bit moves an even address up by one and leaves an odd one alone: 4096
    // gives 4097.
    addf(out, "%-14s %d\n", "first_block", h[hdr::imem] | 1);
    addf(out, "%-14s %zu\n", "image_words", im.w.size());

    int64_t size = int64_t(im.w.size());
    if (opt.template_locals) {
        int64_t template_at = h[hdr::iloc];
        addf(out, "\n; template at %lld: %lld public locals\n", (long long)template_at,
             (long long)pub);
        // The header gives the count unchecked, so the list stops after 2^20 rows, and below at
        // the first address outside the image.
        for (int64_t k = 0; k < pub && k < (1 << 20); k++) {
            std::string name = k < loc::count ? fixed_locals[k].name : "local " + std::to_string(k);
            if (template_at < 0 || template_at + k >= size) {
                addf(out, "%4lld  %-16s (outside the image)\n", (long long)k, name.c_str());
                break;
            }
            addf(out, "%4lld  %-16s %d\n", (long long)k, name.c_str(),
                 im.w[size_t(template_at + k)]);
        }
    }

    Walk wk;
    int64_t entry = h[hdr::entry];
    if (opt.ranges.empty()) {
        addf(out, "\n; code reached from the entry %lld\n", (long long)entry);
        // The header and layout printed so far are still returned, as they help to see what is
        // wrong with the image.
        if (entry < hdr::count || entry >= size) {
            out += "; the entry lies outside the image\n";
            return out;
        }
        walk(im, entry, wk);
    } else {
        out += "\n; code\n";
        // `first` and `last` are copies, so clamping them to the image leaves the options alone.
        // Unlike walk, this decodes every word of the range in sequence and follows no jumps;
        // targets are noted just for labels and titles.
        for (auto [first, last] : opt.ranges) {
            if (first < hdr::count) first = hdr::count;
            if (last >= size) last = size - 1;
            for (int64_t at = first; at <= last;) {
                Insn in = decode(im, at);
                wk.code[at] = in;
                int32_t operand = in.words > 1 ? im.w[size_t(at + 1)] : 0;
                if (in.op == op_CALLP) wk.routines.insert(operand);
                if (is_jump(in.op)) wk.jump_targets.insert(operand);
                // After a PRIVDATA with a bad end, decoding resumes right behind its operand.
                at += in.bad_end ? 2 : in.words;
            }
        }
        if (wk.code.count(entry)) wk.routines.insert(entry);
    }
    // The address at which the previous instruction ended; -1 keeps a gap from being reported
    // before the first one. If 2 words at 120 are followed by code at 125, `next` is 122 and 3
    // words are reported as not reached.
    int64_t next = -1;
    for (const auto &[at, in] : wk.code) {
        if (next >= 0 && at > next)
            addf(out, "; %lld word%s not reached\n", (long long)(at - next),
                 at - next > 1 ? "s" : "");
        if (wk.routines.count(at)) addf(out, "\n; %s\n", routine_title(im, at, entry).c_str());
        if (auto line = opt.source.find(at); line != opt.source.end())
            addf(out, "; line %s\n", line->second.c_str());
        print_insn(im, in, wk, out);
        next = at + (in.bad_end ? 2 : in.words);
    }
    return out;
}
