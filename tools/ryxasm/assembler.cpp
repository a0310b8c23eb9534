// assembler.cpp - the assembler's entry points: runs the steps over the text
// and packs the image.
#include "assembler.h"

#include <zlib.h>

#include <cstdarg>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "assembler_internal.h"

namespace ryxasm {

// Runs one Assembler through parsing, layout and emission, then compresses the words and fills an
// AsmResult with the image, header and symbols. Problems found on the way go through error(),
// which appends a line to one string and raises a count; that count decides whether emission runs
// and whether an image is made. ryx_assemble hands out the same result through plain parameters,
// and ryx_load_assembled gives a finished image to the loader as an in-memory stream.
void Assembler::error(int line, const char *format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    errors += file + ":" + std::to_string(line) + ": " + buf + "\n";
    error_count++;
}

} // namespace ryxasm

using namespace ryxasm;

// The error lines ("name:line: message") sorted by line, in their order within a line.
static std::string in_line_order(const std::string &errors, const std::string &name) {
    std::vector<std::pair<long, std::string>> lines;
    size_t at = 0;
    while (at < errors.size()) {
        size_t nl = errors.find('\n', at);
        if (nl == std::string::npos) nl = errors.size();
        std::string text = errors.substr(at, nl - at + 1);
        // Skips the name and its colon to reach the number: with "a.asm", six characters of
        // "a.asm:12: ..." are passed and 12 is read. The min keeps the pointer inside a shorter
        // text.
        long n = strtol(text.c_str() + std::min(text.size(), name.size() + 1), nullptr, 10);
        lines.emplace_back(n, text);
        at = nl + 1;
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const auto &x, const auto &y) { return x.first < y.first; });
    std::string out;
    for (auto &l : lines) out += l.second;
    return out;
}

AsmResult ryx_assemble_text(const std::string &source, const std::string &name) {
    AsmResult r;
    Assembler a;
    a.file = name;
    init_names(a);

    int line = 0;
    size_t at = 0;
    // The <= lets a last line without a newline, or an empty source, go through the loop; at then
    // becomes size + 1 and ends it.
    while (at <= source.size()) {
        size_t nl = source.find('\n', at);
        if (nl == std::string::npos) nl = source.size();
        std::string text = source.substr(at, nl - at);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        line++;
        text = strip_comment(text);
        if (text.find_first_not_of(" \t") != std::string::npos) parse_line(a, text, line);
        at = nl + 1;
    }
    if (a.cur_block >= 0)
        a.error(a.blocks[size_t(a.cur_block)].line, "'%s' has no 'end'",
                a.blocks[size_t(a.cur_block)].name.c_str());

    // Layout and emission run after errors too, so that one pass reports
    // every error it can; they skip what did not parse.
    int parse_errors = a.error_count;
    layout(a);
    Output o;
    // Compares with the count taken before the layout, so parse errors alone don't hold emission
    // back, but a new layout error does.
    if (a.error_count == parse_errors) emit(a, o);
    if (a.error_count) {
        r.errors = in_line_order(a.errors, name);
        return r;
    }
    // emplace keeps the first entry, so a line with several instructions maps to the earliest
    // statement.
    for (const Stmt &st : a.stmts)
        if (st.kind == s_instr) r.line_address.emplace(st.line, a.code_base + st.offset);

    int32_t *h = r.header;
    h[hdr::flags] = 0;
    h[hdr::entry] = int32_t(o.entry);
    h[hdr::iloc] = int32_t(a.iloc);
    h[hdr::max_procs] = 0;
    h[hdr::word4] = 0;
    h[hdr::private_len] = int32_t(a.private_len);
    h[hdr::public_len] = int32_t(a.public_len);
    h[hdr::word7] = 0;
    h[hdr::imem] = int32_t(a.imem);
    h[hdr::unpacked_len] = int32_t((a.imem - 9) * 4);
    // Fields set by the program win over the defaults above, but change only the header word: the
    // packed data is still sized from a.imem.
    for (int k = 0; k < hdr::count; k++)
        if (o.header_set[k]) h[k] = o.header[k];

    const uint8_t *data = reinterpret_cast<const uint8_t *>(o.w.data() + 9);
    uLong data_len = uLong((a.imem - 9) * 4);
    // This is the worst-case size; compress2 replaces it with the real one, which then sizes the
    // image.
    uLongf packed_len = compressBound(data_len);
    std::vector<uint8_t> packed(packed_len);
    if (compress2(packed.data(), &packed_len, data, data_len, 9) != Z_OK) {
        r.errors = name + ":1: the image could not be compressed\n";
        return r;
    }
    long header_at = o.code_byte == 0x90 ? header_offset_90 : header_offset_j;
    r.image.assign(size_t(header_at) + 4 * hdr::count + packed_len, 0);
    r.image[2] = uint8_t(o.code_byte);
    // Each word is stored low byte first whatever the host: 0x01020304 becomes 04 03 02 01.
    for (int k = 0; k < hdr::count; k++)
        for (int b = 0; b < 4; b++)
            r.image[size_t(header_at) + 4 * k + b] = uint8_t(uint32_t(h[k]) >> (8 * b));
    memcpy(r.image.data() + header_at + 4 * hdr::count, packed.data(), packed_len);

    // Symbols for the caller.
    auto add = [&](const std::string &prefix, std::map<std::string, Symbol> &scope) {
        for (auto &[sym_name, s] : scope) {
            if (s.kind == k_fixed_local || s.kind == k_fixed_global) continue;
            int64_t v;
            // A name without a value is left out and doesn't fail the assembly.
            if (value_of(a, s, sym_name, s.line, v)) r.symbols[prefix + sym_name] = v;
            if (s.kind == k_routine) r.types[sym_name] = s.type_no;
        }
    };
    add("", a.globals);
    for (Block &b : a.blocks) add(b.name + ".", b.scope);
    r.ok = true;
    return r;
}

bool ryx_assemble(const std::string &source, std::vector<uint8_t> &image, std::string &errors,
                  const std::string &name) {
    AsmResult r = ryx_assemble_text(source, name);
    // On failure this leaves the caller's image empty, replacing what it held.
    image = std::move(r.image);
    errors = std::move(r.errors);
    return r.ok;
}

ImageStatus ryx_load_assembled(const std::vector<uint8_t> &image, std::string *message) {
    // The stream reads the vector's own bytes, so the image must outlive it; "rb" keeps the
    // const_cast from leading to writes.
    FILE *f = fmemopen(const_cast<uint8_t *>(image.data()), image.size(), "rb");
    if (!f) {
        if (message) *message = "cannot open the image in memory";
        return image_no_memory;
    }
    ImageStatus s = load_image(f, 0, message);
    fclose(f);
    return s;
}
