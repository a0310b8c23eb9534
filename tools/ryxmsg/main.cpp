// ryxmsg - makes and shows the message blocks appended to the run-time.
//
//     ryxmsg --export FILE                write the built-in English texts
//     ryxmsg [--scramble] TEXT -o BLOCK   build a block from a message file
//     ryxmsg --show FILE                  print the texts at the end of FILE
#include <cstdio>
#include <cstring>
#include <string>

#include "message_block.h"
#include "vm/messages.h"
#include "vm/version.h"

// Runs one of three jobs picked from the arguments: export the built-in texts, show the texts a
// file carries, or build a block from a message file. The first two need exactly two arguments and
// are tested first; anything else goes through the option loop of the build job. Building reads
// the source whole, normalises its line ends with crlf_lines and passes the result to make_block.
// Bad usage exits with 2, a failed job with 1.
static const char usage_text[] = "usage: ryxmsg --export FILE\n"
                                 "       ryxmsg [--scramble] TEXT -o BLOCK\n"
                                 "       ryxmsg --show FILE\n"
                                 "Writes the built-in message texts, builds a message block from a\n"
                                 "text file, or shows the texts at the end of a file.\n";

static int usage() {
    fputs(usage_text, stderr);
    return 2;
}

static bool read_file(const char *path, std::string *out) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    // ferror tells a read error from the end of the file, and has to be asked before fclose ends
    // the stream's life.
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

static bool write_file(const char *path, const void *data, size_t len) {
    FILE *f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, len, f) == len;
    // fclose comes first so that the file is closed even after a short write. Its result counts
    // because buffered bytes may reach the disk only then.
    return fclose(f) == 0 && ok;
}

// Prints the texts found at the end of path in the message-file format.
static int show(const char *path) {
    // Opened just to report an unreadable path by itself, apart from a readable file without
    // texts.
    FILE *f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "ryxmsg: cannot open %s\n", path);
        return 1;
    }
    fclose(f);
    inicializa_textos(path);
    int count = 0;
    for (int n = 0; n < 256; n++) {
        // Numbers without a text are null and are skipped, so the output can have gaps in its
        // numbering.
        if (!text[n]) continue;
        printf("%d %s\n", n, quote_text(text[n]).c_str());
        count++;
    }
    if (count == 0) {
        fprintf(stderr, "ryxmsg: %s carries no message texts\n", path);
        return 1;
    }
    return 0;
}

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "ryxmsg", usage_text); s >= 0) return s;
    if (argc == 3 && strcmp(argv[1], "--export") == 0) {
        std::string file = export_builtin_texts();
        if (!write_file(argv[2], file.data(), file.size())) {
            fprintf(stderr, "ryxmsg: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    // With another number of arguments, --show and --export reach the loop below and are rejected
    // there as unknown options.
    if (argc == 3 && strcmp(argv[1], "--show") == 0) return show(argv[2]);

    bool scramble = false;
    const char *in = nullptr, *out = nullptr;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--scramble") == 0) {
            scramble = true;
        } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (argv[i][0] == '-' || in) {
            return usage();
        } else {
            in = argv[i];
        }
    }
    if (!in || !out) return usage();
    std::string source;
    if (!read_file(in, &source)) {
        fprintf(stderr, "ryxmsg: cannot read %s\n", in);
        return 1;
    }
    // The line ends are converted before scrambling, because both the scrambling and the stored
    // length depend on the final bytes.
    std::vector<uint8_t> block = make_block(crlf_lines(source), scramble);
    if (!write_file(out, block.data(), block.size())) {
        fprintf(stderr, "ryxmsg: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
