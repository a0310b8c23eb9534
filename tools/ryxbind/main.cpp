// ryxbind - makes a standalone game executable: a copy of the run-time, the
// program image, optionally a data archive, and the 10-byte trailer (image
// length, archive length, "DX") by which the run-time finds them.
//
//     ryxbind [--data archive.zip] ryx game.img -o game
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vm/image.h"
#include "vm/version.h"

static const char usage_text[] =
    "usage: ryxbind [--data ARCHIVE] RYX IMAGE -o OUTPUT\n"
    "Makes OUTPUT, a game executable: a copy of the run-time RYX with IMAGE and,\n"
    "when given, the zip ARCHIVE of its data appended.\n";

static int usage() {
    fputs(usage_text, stderr);
    return 2;
}

// Appends to *out without clearing it, so callers pass an empty vector. fread returns 0 both at
// the end and on an error; ferror tells them apart.
static bool read_file(const char *path, std::vector<uint8_t> *out) {
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + n);
    bool ok = !ferror(f);
    fclose(f);
    return ok;
}

// `format` takes one %s, filled by `arg`. Returns the status 1 for failed work, while usage()
// returns 2 for a wrong command line.
static int fail(const char *format, const char *arg) {
    fprintf(stderr, "ryxbind: ");
    fprintf(stderr, format, arg);
    fprintf(stderr, "\n");
    return 1;
}

int main(int argc, char **argv) {
    if (int s = tool_help_or_version(argc, argv, "ryxbind", usage_text); s >= 0) return s;
    const char *data_path = nullptr, *out_path = nullptr;
    std::vector<const char *> inputs;
    for (int i = 1; i < argc; i++) {
        // An option without its value fails the i + 1 test, falls through to the '-' case and ends
        // in the usage text.
        if (strcmp(argv[i], "--data") == 0 && i + 1 < argc) {
            data_path = argv[++i];
        } else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            out_path = argv[++i];
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            inputs.push_back(argv[i]);
        }
    }
    // The order of the two inputs matters: the run-time first, then the image.
    if (inputs.size() != 2 || !out_path) return usage();
    const char *ryx_path = inputs[0], *image_path = inputs[1];

    std::vector<uint8_t> ryx, image, data;
    if (!read_file(ryx_path, &ryx)) return fail("cannot read %s", ryx_path);
    if (!read_file(image_path, &image)) return fail("cannot read %s", image_path);
    if (data_path && !read_file(data_path, &data)) return fail("cannot read %s", data_path);

    // The run-time reads its trailer from the end of the file: a second one
    // would hide the first.
    if (ryx.size() >= 2 && ryx[ryx.size() - 2] == 'D' && ryx[ryx.size() - 1] == 'X')
        return fail("%s already carries a program image", ryx_path);
    // The third byte is the code byte that ryxdis checks in the same way; nothing else of the
    // image is examined here.
    if (image.size() < 3 || (image[2] != 'j' && image[2] != 0x90))
        return fail("%s is not a RYX program image", image_path);
    // The trailer holds both lengths in 32 bits, so this check has to come before the casts below.
    if (image.size() > UINT32_MAX || data.size() > UINT32_MAX)
        return fail("%s: image or archive too large", image_path);

    // The output is built under a temporary name in the same directory and renamed when complete.
    // A failed run therefore leaves an existing OUTPUT as it was, and OUTPUT may even be one of
    // the inputs, which have already been read.
    std::string tmp = std::string(out_path) + ".tmp";
    FILE *f = fopen(tmp.c_str(), "wb");
    if (!f) return fail("cannot write %s", out_path);
    Trailer t;
    t.image_len = uint32_t(image.size());
    // This is 0 when no archive was given, and for an empty archive too.
    t.data_len = uint32_t(data.size());
    bool ok = fwrite(ryx.data(), 1, ryx.size(), f) == ryx.size() &&
              fwrite(image.data(), 1, image.size(), f) == image.size() &&
              (data.empty() || fwrite(data.data(), 1, data.size(), f) == data.size());
    // Goes last because the run-time looks for it at the end of the file. Its result is picked up
    // by the ferror check that follows.
    write_trailer(f, t);
    ok = !ferror(f) && ok;
    ok = fclose(f) == 0 && ok;
    // The mode is set before the rename, so the program is executable from the moment it appears
    // under its final name.
    if (!ok || chmod(tmp.c_str(), 0755) != 0 || rename(tmp.c_str(), out_path) != 0) {
        remove(tmp.c_str());
        return fail("cannot write %s", out_path);
    }
    return 0;
}
