// replay_main.cpp - runs a fuzz target over every file of the folders (or the
// files) named on the command line, for builds without libFuzzer.  The list is
// made, with absolute paths, before the first run: some targets work in a
// scratch folder of their own.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static int replay_file(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 1;
}

int main(int argc, char **argv) {
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; i++) {
        std::string arg = std::filesystem::absolute(argv[i]).string();
        struct stat st;
        if (stat(arg.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            DIR *d = opendir(arg.c_str());
            if (!d) continue;
            while (dirent *ent = readdir(d))
                if (ent->d_name[0] != '.') inputs.push_back(arg + "/" + ent->d_name);
            closedir(d);
        } else {
            inputs.push_back(arg);
        }
    }
    int count = 0;
    for (const std::string &path : inputs) count += replay_file(path);
    printf("replayed %d inputs\n", count);
    return 0;
}
