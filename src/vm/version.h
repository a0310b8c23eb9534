// version.h - the version every program of the run-time reports, and the
// --help and --version answers the tools share.
//
//     printf("ryx %s\n", ryx_version);
//     if (int s = tool_help_or_version(argc, argv, "ryxasm", usage); s >= 0) return s;
#pragma once

#include <cstdio>
#include <cstring>

constexpr const char ryx_version[] = "2.02a";

// Prints the usage on stdout for --help (or -h) and "NAME 2.02a" for
// --version when either stands among the arguments; returns 0 then, -1 when
// neither does.
inline int tool_help_or_version(int argc, char **argv, const char *name, const char *usage) {
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            fputs(usage, stdout);
            return 0;
        }
        if (strcmp(argv[i], "--version") == 0) {
            printf("%s %s\n", name, ryx_version);
            return 0;
        }
    }
    return -1;
}
