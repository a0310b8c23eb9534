// modgen - writes a small MOD song for the music tests (see modfile.h).
//
//     modgen out.mod [rows [period]]
#include <cstdio>
#include <cstdlib>

#include "modfile.h"
#include "vm/version.h"

// Builds a ModTune from the optional arguments, has make_mod lay out the whole song in memory and
// writes it in one go.
static const char usage_text[] = "usage: modgen OUT.mod [ROWS [PERIOD]]\n"
                                 "Writes a small MOD song for the music tests.\n";

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "modgen", usage_text); s >= 0) return s;
    if (argc < 2 || argc > 4) {
        fputs(usage_text, stderr);
        return 2;
    }
    ModTune tune;
    // Text that is no number reads as 0, which make_mod raises to one row; 100 is cut to 64.
    if (argc > 2) tune.rows = atoi(argv[2]);
    if (argc > 3) tune.period = atoi(argv[3]);
    std::vector<uint8_t> mod = make_mod(tune);
    FILE *f = fopen(argv[1], "wb");
    // fclose counts too: buffered bytes may fail to reach the disk only there.
    if (!f || fwrite(mod.data(), 1, mod.size(), f) != mod.size() || fclose(f) != 0) {
        fprintf(stderr, "modgen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
