// case_fold.cpp - folded listings of directories, kept while unchanged.
#include "platform/case_fold.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>

namespace {

// One directory's names by their lower-case form (the first in byte order
// of each), and what identified the directory when it was read.
struct Listing {
    dev_t dev = 0;
    ino_t ino = 0;
    timespec changed{};
    bool settled = false; // read more than a second after the folder changed
    std::unordered_map<std::string, std::string> names;
    unsigned last_use = 0;
};

constexpr int kept = 8;
Listing listings[kept];
unsigned uses = 0;

std::string lower(const char *s, size_t n) {
    std::string out(s, n);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The listing of dir, read now unless a kept one is still current; null
// when dir cannot be read.
const Listing *listing_of(const char *dir) {
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    Listing *oldest = &listings[0];
    for (Listing &l : listings) {
        // A folder's time has a coarse grain: a listing read right after a
        // change could miss a second change in the same tick, so it is only
        // kept once the folder has been still for a second.
        if (l.last_use && l.settled && l.dev == st.st_dev && l.ino == st.st_ino &&
            l.changed.tv_sec == st.st_mtim.tv_sec && l.changed.tv_nsec == st.st_mtim.tv_nsec) {
            l.last_use = ++uses;
            return &l;
        }
        if (l.last_use < oldest->last_use) oldest = &l;
    }
    DIR *d = opendir(dir);
    if (!d) return nullptr;
    Listing &l = *oldest;
    l.names.clear();
    while (dirent *ent = readdir(d)) {
        const char *n = ent->d_name;
        std::string key = lower(n, strlen(n));
        auto it = l.names.find(key);
        if (it == l.names.end())
            l.names.emplace(std::move(key), n);
        else if (strcmp(n, it->second.c_str()) < 0)
            it->second = n;
    }
    closedir(d);
    l.dev = st.st_dev, l.ino = st.st_ino, l.changed = st.st_mtim;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    l.settled = now.tv_sec > st.st_mtim.tv_sec + 1;
    l.last_use = ++uses;
    return &l;
}

} // namespace

bool fold_case(const char *path, char *out, size_t cap) {
    std::string done = path[0] == '/' ? "/" : "";
    const char *p = path;
    while (*p) {
        while (*p == '/') p++;
        if (!*p) break;
        const char *end = strchr(p, '/');
        const size_t n = end ? size_t(end - p) : strlen(p);
        std::string part(p, n);
        std::string here = done + part;
        struct stat st;
        if (part != "." && part != ".." && lstat(here.c_str(), &st) != 0) {
            const Listing *l = listing_of(done.empty() ? "." : done.c_str());
            if (!l) return false;
            auto it = l->names.find(lower(p, n));
            if (it == l->names.end()) return false;
            here = done + it->second;
        }
        done = here;
        p += n;
        if (*p == '/') done += '/';
    }
    if (done.empty() || done.size() >= cap) return false;
    memcpy(out, done.c_str(), done.size() + 1);
    return true;
}

bool fold_case_writes = false;

void fold_for_writing(char *path, size_t cap) {
    struct stat st;
    char out[4096];
    if (!fold_case_writes || !path[0] || lstat(path, &st) == 0) return;
    if (fold_case(path, out, sizeof out) && strlen(out) < cap) memcpy(path, out, strlen(out) + 1);
}

void fold_case_forget() {
    for (Listing &l : listings) l = Listing{};
    uses = 0;
}
