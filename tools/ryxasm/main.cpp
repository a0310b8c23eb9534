// ryxasm - assembles a program text into an image file for ryx.
//
//     ryxasm game.asm [-o game.img]
//
// Errors go to stderr as "file:line: message"; the status is then 1 and no
// image is written.
#include <cstdio>
#include <cstring>
#include <string>

#include "assembler.h"

static void usage() {
    fprintf(stderr, "usage: ryxasm SOURCE [-o IMAGE]\n"
                    "Assembles SOURCE (see docs/assembler.md) into IMAGE (default: SOURCE with\n"
                    "the extension .img).\n");
}

int main(int argc, char **argv) {
    const char *in = nullptr;
    std::string out;
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-o") && i + 1 < argc) {
            out = argv[++i];
        } else if (!strcmp(argv[i], "-h") || !strcmp(argv[i], "--help")) {
            usage();
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1]) {
            fprintf(stderr, "ryxasm: unknown option '%s'\n", argv[i]);
            usage();
            return 2;
        } else if (!in) {
            in = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (!in) {
        usage();
        return 2;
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
    if (!r.ok) {
        fputs(r.errors.c_str(), stderr);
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
    return 0;
}
