// ryxasm - assembles a program text into an image file for ryx.
//
//     ryxasm game.asm [-o game.img] [--listing game.lst]
//
// Errors go to stderr as "file:line: message", in line order; the status is
// then 1 and no image is written.  The listing gives the code address of
// every source line (ryxdis --listing shows those lines beside the code).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "assembler.h"
#include "vm/line_map.h"
#include "vm/version.h"

static const char usage_text[] =
    "usage: ryxasm SOURCE [-o IMAGE] [--listing LISTING]\n"
    "Assembles SOURCE (see docs/assembler.md) into IMAGE (default: SOURCE with\n"
    "the extension .img).  --listing writes the code address of every source line.\n";

// `what` is a printf format with one %s, which `arg` fills. Returns the exit status 2, so that
// main can report and leave in one statement.
static int usage_error(const char *what, const char *arg) {
    fprintf(stderr, "ryxasm: ");
    fprintf(stderr, what, arg);
    fprintf(stderr, "\n%s", usage_text);
    return 2;
}

// Writes the listing: "ADDRESS LINE: TEXT" per source line, "-" for a line
// without code.
static bool write_listing(const char *path, const std::string &source, const AsmResult &r) {
    FILE *f = fopen(path, "w");
    if (!f) return false;
    size_t at = 0;
    // Lines count from 1, like the keys of line_address. A final newline starts no further line:
    // "a\n" gives one line, as `at` is then 2, the size of the text, while "a\nb" gives two.
    for (int line = 1; at < source.size(); line++) {
        size_t nl = source.find('\n', at);
        if (nl == std::string::npos) nl = source.size();
        std::string text = source.substr(at, nl - at);
        // main reads the source in binary mode, so a CR LF line still carries its CR here.
        if (!text.empty() && text.back() == '\r') text.pop_back();
        auto found = r.line_address.find(line);
        if (found != r.line_address.end())
            fprintf(f, "%8lld %5d: %s\n", (long long)found->second, line, text.c_str());
        else
            fprintf(f, "%8s %5d: %s\n", "-", line, text.c_str());
        at = nl + 1;
    }
    return fclose(f) == 0;
}

// Writes the line map the run-time names source lines from: a heading, the
// source's name, then "ADDRESS LINE" for the first instruction of every
// source line, in rising address order, then "name NAME VALUE" per symbol.
static bool write_line_map(const std::string &path, const char *source_name, const AsmResult &r) {
    // A file of that name that is not a line map (a MAP graphic) stays.
    if (FILE *old = fopen(path.c_str(), "r")) {
        char first[64] = "";
        const bool ours = fgets(first, sizeof first, old) &&
                          strncmp(first, line_map_heading, strlen(line_map_heading)) == 0;
        fclose(old);
        if (!ours) {
            errno = EEXIST;
            return false;
        }
    }
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return false;
    fprintf(f, "%s\nsource %s\n", line_map_heading, source_name);
    std::vector<std::pair<int64_t, int>> by_address;
    for (const auto &[line, address] : r.line_address) by_address.push_back({address, line});
    std::sort(by_address.begin(), by_address.end());
    for (const auto &[address, line] : by_address)
        fprintf(f, "%lld %d\n", (long long)address, line);
    for (const auto &[name, value] : r.symbols)
        fprintf(f, "%s %s %lld\n", r.types.count(name) ? "routine" : "name", name.c_str(),
                (long long)value);
    return fclose(f) == 0;
}

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "ryxasm", usage_text); s >= 0) return s;
    const char *in = nullptr, *listing = nullptr;
    std::string out;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        if (!strcmp(a, "-o") || !strcmp(a, "--listing")) {
            if (i + 1 >= argc || !argv[i + 1][0]) return usage_error("%s needs a file name", a);
            if (!strcmp(a, "-o"))
                out = argv[++i];
            else
                listing = argv[++i];
        } else if (a[0] == '-' && a[1]) {
            return usage_error("unknown option '%s'", a);
        } else if (!in) {
            in = a;
        } else {
            return usage_error("one source file only; '%s' is one too many", a);
        }
    }
    if (!in) {
        fputs(usage_text, stderr);
        return 2;
    }
    struct stat st;
    if (stat(in, &st) == 0 && S_ISDIR(st.st_mode)) {
        fprintf(stderr, "ryxasm: '%s' is a directory, not a source file\n", in);
        return 1;
    }
    if (out.empty()) {
        out = in;
        size_t slash = out.find_last_of('/');
        size_t dot = out.find_last_of('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) out.erase(dot);
        out += ".img";
    }

    FILE *f = fopen(in, "rb");
    if (!f) {
        fprintf(stderr, "ryxasm: cannot open '%s': %s\n", in, strerror(errno));
        return 1;
    }
    std::string source;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) source.append(buf, n);
    fclose(f);

    AsmResult r = ryx_assemble_text(source, in);
    fputs(r.warnings.c_str(), stderr);
    if (!r.ok) {
        fputs(r.errors.c_str(), stderr);
        return 1;
    }
    if (listing && !write_listing(listing, source, r)) {
        fprintf(stderr, "ryxasm: cannot write '%s': %s\n", listing, strerror(errno));
        return 1;
    }
    FILE *o = fopen(out.c_str(), "wb");
    if (!o) {
        fprintf(stderr, "ryxasm: cannot write '%s': %s\n", out.c_str(), strerror(errno));
        return 1;
    }
    bool ok = fwrite(r.image.data(), 1, r.image.size(), o) == r.image.size();
    ok = fclose(o) == 0 && ok;
    if (!ok) {
        fprintf(stderr, "ryxasm: cannot write '%s'\n", out.c_str());
        remove(out.c_str());
        return 1;
    }
    // The line map beside the image: NAME.map for NAME.img.
    std::string map = out;
    const size_t slash = map.find_last_of('/'), dot = map.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) map.erase(dot);
    map += ".map";
    if (!write_line_map(map, in, r))
        fprintf(stderr, "ryxasm: warning: cannot write the line map '%s': %s\n", map.c_str(),
                strerror(errno));
    return 0;
}
