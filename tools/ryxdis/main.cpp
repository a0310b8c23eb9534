// ryxdis - prints a program image as a listing.
//
//     ryxdis game.img                  header, layout, template, code from the entry
//     ryxdis game.img -r 1700:1750     decode words 1700..1750 one after the other
//     ryxdis game.img --listing game.lst   with the source lines of ryxasm --listing
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "disassembler.h"
#include "vm/version.h"

// Turns the command line into a DisOptions and prints one listing on standard output. The
// arguments are parsed first, and source lines from a listing are loaded into the options on the
// way. The image is then read whole into memory, checked by dis_read and rendered by dis_listing.
// Diagnostics go to stderr, with exit status 2 for bad arguments and 1 for a file that cannot be
// used.
static const char usage_text[] =
    "usage: ryxdis IMAGE [-r FIRST:LAST]... [--no-template] [--listing LISTING]\n"
    "Lists the header, the layout, the local template and the code of IMAGE.\n"
    "The code is found by following the program from its entry; -r decodes the\n"
    "words FIRST..LAST instead.  --listing shows the source lines of a listing\n"
    "written by ryxasm --listing above their code.\n";

static void usage() { fputs(usage_text, stderr); }

// Reads a listing of ryxasm ("ADDRESS LINE: TEXT", "-" for no address).
static bool read_listing(const char *path, std::map<int64_t, std::string> &source) {
    FILE *f = fopen(path, "r");
    if (!f) return false;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        char *end;
        long long at = strtoll(line, &end, 10);
        // strtoll leaves end at the start of the line when it finds no number, which also skips
        // blank lines and headings.
        if (end == line) continue; // "-": a line without code
        while (*end == ' ') end++;
        // "12 7: PUSH 3" is stored as source[12] = "7: PUSH 3". When an address occurs twice, the
        // later line replaces the earlier one.
        source[at] = end;
    }
    fclose(f);
    return true;
}

// "first:last" as two word indices.
static bool parse_range(const char *s, std::pair<int64_t, int64_t> &r) {
    char *end;
    // strtoll sets errno on overflow but never clears it, so an old value would make a good range
    // look bad.
    errno = 0;
    // Base 0 also takes hexadecimal and octal: "0x10:0x1f" gives 16..31 and "010:20" starts at 8.
    long long a = strtoll(s, &end, 0);
    if (end == s || *end != ':' || errno) return false;
    const char *t = end + 1;
    long long b = strtoll(t, &end, 0);
    // Both ends are inclusive, so "5:5" is one word. A negative start, a reversed range or
    // trailing text is refused, and r is then left unchanged.
    if (end == t || *end || errno || a < 0 || b < a) return false;
    r = {a, b};
    return true;
}

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "ryxdis", usage_text); s >= 0) return s;
    const char *in = nullptr;
    DisOptions opt;
    for (int i = 1; i < argc; i++) {
        std::pair<int64_t, int64_t> r;
        // Without a value after it, a final "-r" fails this test and ends in the usage branch
        // below.
        if (!strcmp(argv[i], "-r") && i + 1 < argc) {
            if (!parse_range(argv[++i], r)) {
                fprintf(stderr, "ryxdis: bad range '%s' (FIRST:LAST)\n", argv[i]);
                return 2;
            }
            opt.ranges.push_back(r);
        } else if (!strcmp(argv[i], "--listing") && i + 1 < argc) {
            if (!read_listing(argv[++i], opt.source)) {
                fprintf(stderr, "ryxdis: cannot read '%s': %s\n", argv[i], strerror(errno));
                return 1;
            }
        } else if (!strcmp(argv[i], "--no-template")) {
            opt.template_locals = false;
        } else if (argv[i][0] == '-' || in) {
            // A second image name ends here too, as does an unknown option.
            usage();
            return 2;
        } else {
            in = argv[i];
        }
    }
    if (!in) {
        usage();
        return 2;
    }
    FILE *f = fopen(in, "rb");
    if (!f) {
        fprintf(stderr, "ryxdis: cannot open '%s': %s\n", in, strerror(errno));
        return 1;
    }
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);

    DisImage im;
    std::string err;
    if (!dis_read(bytes, im, err)) {
        fprintf(stderr, "ryxdis: %s: %s\n", in, err.c_str());
        return 1;
    }
    fputs(dis_listing(im, opt).c_str(), stdout);
    return 0;
}
