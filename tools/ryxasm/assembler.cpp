// assembler.cpp - the assembler's entry points: runs the steps over the text
// and packs the image.
#include "assembler.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assembler_internal.h"

namespace ryxasm {

static std::string formatted(const char *format, va_list ap) {
    char buf[512];
    vsnprintf(buf, sizeof buf, format, ap);
    return buf;
}

void Assembler::error(int line, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    diagnostics.push_back({line, "", false, formatted(format, ap)});
    va_end(ap);
    error_count++;
}

void Assembler::error_at(int line, const std::string &focus, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    diagnostics.push_back({line, focus, false, formatted(format, ap)});
    va_end(ap);
    error_count++;
}

void Assembler::warning_at(int line, const std::string &focus, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    diagnostics.push_back({line, focus, true, formatted(format, ap)});
    va_end(ap);
}

// Edits from a to b, letter case aside: insertions, deletions, changes and
// swaps of two neighbouring letters (so 'wirte' is one from 'write').  Three
// rows of the table are kept.
static size_t distance(const std::string &a, const std::string &b) {
    auto same = [](char x, char y) { return tolower(uint8_t(x)) == tolower(uint8_t(y)); };
    std::vector<size_t> before(b.size() + 1), prev(b.size() + 1), row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++) prev[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            row[j] = std::min(
                {prev[j] + 1, row[j - 1] + 1, prev[j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                row[j] = std::min(row[j], before[j - 2] + 1);
        }
        std::swap(before, prev);
        std::swap(prev, row);
    }
    return prev[b.size()];
}

std::string did_you_mean(const std::string &word, const std::vector<std::string> &names) {
    // A slip: one edit in a short word, up to a third of a longer one.  Long
    // words are no slips of a name.
    if (word.size() > 64) return "";
    const size_t limit = std::max<size_t>(1, word.size() / 3);
    const std::string *best = nullptr;
    size_t best_d = limit + 1;
    for (const std::string &n : names) {
        // The lengths alone may rule a name out.
        const size_t gap = n.size() > word.size() ? n.size() - word.size() : word.size() - n.size();
        if (gap >= best_d) continue;
        const size_t d = distance(word, n);
        if (d < best_d && d > 0) best = &n, best_d = d;
    }
    return best ? "; did you mean '" + *best + "'?" : "";
}

std::vector<std::string> names_in_reach(const Assembler &a, int block) {
    std::vector<std::string> names;
    for (const auto &[n, s] : a.globals) names.push_back(n);
    if (block >= 0 && size_t(block) < a.blocks.size())
        for (const auto &[n, s] : a.blocks[size_t(block)].scope) names.push_back(n);
    return names;
}

// The column (1-based) of focus as a word of text, else of its first
// character that is not blank.
static size_t column_of(const std::string &text, const std::string &focus) {
    if (!focus.empty()) {
        auto word_char = [](char c) { return isalnum(uint8_t(c)) || c == '_' || c == '.'; };
        for (size_t at = text.find(focus); at != std::string::npos; at = text.find(focus, at + 1)) {
            const size_t end = at + focus.size();
            if ((at == 0 || !word_char(text[at - 1])) &&
                (end >= text.size() || !word_char(text[end])))
                return at + 1;
        }
        // The word in another letter case (mnemonics are taken in any).
        std::string lower_text = lower(text), lower_focus = lower(focus);
        if (size_t at = lower_text.find(lower_focus); at != std::string::npos) return at + 1;
    }
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? 1 : first + 1;
}

// Every diagnostic of one kind, in line order: "file:line:col: error: text",
// then the source line and a caret under the column.
static std::string diagnostics_text(const Assembler &a, bool warnings) {
    std::vector<const Diagnostic *> list;
    for (const Diagnostic &d : a.diagnostics)
        if (d.warning == warnings) list.push_back(&d);
    std::stable_sort(list.begin(), list.end(),
                     [](const Diagnostic *x, const Diagnostic *y) { return x->line < y->line; });
    std::string out;
    for (const Diagnostic *d : list) {
        const std::string text = d->line >= 1 && size_t(d->line) <= a.source_lines.size()
                                     ? a.source_lines[size_t(d->line) - 1]
                                     : "";
        const size_t col = column_of(text, d->focus);
        out += a.file + ":" + std::to_string(d->line) + ":" + std::to_string(col) + ": " +
               (d->warning ? "warning: " : "error: ") + d->text + "\n";
        if (text.find_first_not_of(" \t") == std::string::npos) continue;
        // The caret keeps the line's own tabs, so that it stands under the word.
        std::string caret;
        for (size_t i = 0; i + 1 < col && i < text.size(); i++)
            caret += text[i] == '\t' ? '\t' : ' ';
        out += "    " + text + "\n    " + caret + "^\n";
    }
    return out;
}

} // namespace ryxasm

using namespace ryxasm;

AsmResult ryx_assemble_text(const std::string &source, const std::string &name) {
    AsmResult r;
    Assembler a;
    a.file = name;
    init_names(a);

    int line = 0;
    size_t at = 0;
    while (at <= source.size()) {
        size_t nl = source.find('\n', at);
        if (nl == std::string::npos) nl = source.size();
        std::string text = source.substr(at, nl - at);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        line++;
        a.source_lines.push_back(text);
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
    if (a.error_count == parse_errors) {
        emit(a, o);
        check_stack(a, o);
    }
    r.warnings = diagnostics_text(a, true);
    if (a.error_count) {
        r.errors = diagnostics_text(a, false);
        return r;
    }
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
    for (int k = 0; k < hdr::count; k++)
        if (o.header_set[k]) h[k] = o.header[k];

    const uint8_t *data = reinterpret_cast<const uint8_t *>(o.w.data() + 9);
    uLong data_len = uLong((a.imem - 9) * 4);
    uLongf packed_len = compressBound(data_len);
    std::vector<uint8_t> packed(packed_len);
    if (compress2(packed.data(), &packed_len, data, data_len, 9) != Z_OK) {
        r.errors = name + ":1: the image could not be compressed\n";
        return r;
    }
    long header_at = o.code_byte == 0x90 ? header_offset_90 : header_offset_j;
    r.image.assign(size_t(header_at) + 4 * hdr::count + packed_len, 0);
    r.image[2] = uint8_t(o.code_byte);
    for (int k = 0; k < hdr::count; k++)
        for (int b = 0; b < 4; b++)
            r.image[size_t(header_at) + 4 * k + b] = uint8_t(uint32_t(h[k]) >> (8 * b));
    memcpy(r.image.data() + header_at + 4 * hdr::count, packed.data(), packed_len);

    // Symbols for the caller.
    auto add = [&](const std::string &prefix, std::map<std::string, Symbol> &scope) {
        for (auto &[sym_name, s] : scope) {
            if (s.kind == k_fixed_local || s.kind == k_fixed_global) continue;
            int64_t v;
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
