// ryxpack - builds a packfile of resources for up to three programs.
//
//     ryxpack -o OUT -p IMAGE [-p IMAGE [-p IMAGE]] [-f LIST] [FILE...]
//     ryxpack -t PACKFILE       list the directory
//     ryxpack -s IMAGE          print the program signature
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pack_builder.h"
#include "vm/version.h"

// Handles two short queries, the signature of an image and the directory of a packfile, and
// otherwise collects the inputs for build_packfile. Signatures are computed while the arguments
// are parsed, so a bad image stops the run before any output is created. Names from -f lists and
// from the command line go into one vector in the order they are met, which is also the order of
// the directory. Exit status is 2 for bad usage and 1 for a failure.
static const char usage_text[] =
    "usage: ryxpack -o OUT -p IMAGE [-p IMAGE [-p IMAGE]] [-f LIST] [FILE...]\n"
    "       ryxpack -t PACKFILE\n"
    "       ryxpack -s IMAGE\n"
    "LIST holds one file name a line; blank lines are skipped.\n";

static int usage() {
    fputs(usage_text, stderr);
    return 2;
}

// Appends the names listed one a line in path; false when it can't be read.
static bool read_list(const char *path, std::vector<std::string> *files) {
    FILE *f = fopen(path, "r");
    if (!f) return false;
    char line[4096];
    while (fgets(line, sizeof line, f)) {
        // Cutting at the first CR or LF makes a CR LF blank line empty as well. Spaces are kept as
        // part of the name.
        size_t n = strcspn(line, "\r\n");
        line[n] = 0;
        if (n > 0) files->push_back(line);
    }
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "ryxpack", usage_text); s >= 0) return s;
    std::string err;
    // The queries are recognised only as the sole option with one value; in other places -s and -t
    // lead to the usage text.
    if (argc == 3 && (!strcmp(argv[1], "-s") || !strcmp(argv[1], "-t"))) {
        if (argv[1][1] == 's') {
            uint32_t signature;
            if (!image_signature(argv[2], &signature, &err)) {
                fprintf(stderr, "ryxpack: %s\n", err.c_str());
                return 1;
            }
            printf("%08x\n", signature);
        } else {
            std::string listing;
            if (!list_packfile(argv[2], &listing, &err)) {
                fprintf(stderr, "ryxpack: %s\n", err.c_str());
                return 1;
            }
            fputs(listing.c_str(), stdout);
        }
        return 0;
    }

    const char *out = nullptr;
    std::vector<uint32_t> signatures;
    std::vector<std::string> files;
    for (int i = 1; i < argc; i++) {
        // An option that lacks its value fails its own test and is caught by the '-' branch.
        bool has_value = i + 1 < argc;
        if (!strcmp(argv[i], "-o") && has_value) {
            out = argv[++i];
        } else if (!strcmp(argv[i], "-p") && has_value) {
            uint32_t signature;
            if (!image_signature(argv[++i], &signature, &err)) {
                fprintf(stderr, "ryxpack: %s\n", err.c_str());
                return 1;
            }
            // The order of the -p options decides the order of the signature slots.
            signatures.push_back(signature);
        } else if (!strcmp(argv[i], "-f") && has_value) {
            if (!read_list(argv[++i], &files)) {
                fprintf(stderr, "ryxpack: cannot read the list %s\n", argv[i]);
                return 1;
            }
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            files.push_back(argv[i]);
        }
    }
    // An empty file list is not checked here; build_packfile refuses it with its own message.
    if (!out || signatures.empty()) return usage();
    if (!build_packfile(out, signatures, files, &err)) {
        fprintf(stderr, "ryxpack: %s\n", err.c_str());
        return 1;
    }
    return 0;
}
