// paths.cpp - path helpers and the directory scan.
#include "platform/paths.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/trace.h"

// Copies n bytes of src into an output of max_path bytes, cut short if needed.
static void put_part(char *out, const char *src, size_t n) {
    if (!out) return;
    // One byte of the output is kept for the NUL, so at most 1023 bytes of a part are copied and
    // the write below stays inside the buffer.
    if (n > size_t(max_path - 1)) n = max_path - 1;
    memcpy(out, src, n);
    out[n] = 0;
}

void dos::_splitpath(const char *path, char * /*drive*/, char *dir, char *fname, char *ext) {
    const char *slash = strrchr(path, '/');
    const char *last = slash ? slash + 1 : path;
    // The dot is looked for only after the last slash, so a dot in a folder's name splits nothing:
    // "a.b/c" gives dir "a.b/", fname "c" and an empty ext.
    const char *dot = strchr(last, '.');
    const char *end = last + strlen(last);
    put_part(dir, path, size_t(last - path));
    put_part(fname, last, size_t((dot ? dot : end) - last));
    put_part(ext, dot ? dot : end, size_t(dot ? end - dot : 0));
}

char *dos::_fullpath(char *dst, const char *src, int len) {
    // A len of zero or less leaves dst untouched; cast to size_t, a negative one would turn into a
    // huge bound.
    if (len > 0) snprintf(dst, size_t(len), "%s", src);
    return dst;
}

void dos::_makepath(char *dst, const char *drive, const char *dir, const char *fname,
                    const char *ext) {
    snprintf(dst, max_path, "%s%s%s%s", drive ? drive : "", dir ? dir : "", fname ? fname : "",
             ext ? ext : "");
}

char *str_upper(char *s) {
    // The cast matters where char is signed: toupper is undefined for negative values other than
    // EOF.
    for (char *p = s; *p; p++) *p = char(toupper(uint8_t(*p)));
    return s;
}

char *str_lower(char *s) {
    for (char *p = s; *p; p++) *p = char(tolower(uint8_t(*p)));
    return s;
}

bool path_join(char *dst, int cap, const char *a, const char *b, const char *c, const char *d) {
    int n = snprintf(dst, size_t(cap), "%s%s%s%s", a, b, c, d);
    // snprintf returns the length the whole text needs without its NUL, so n equal to cap already
    // means a lost character: 8 characters do not fit a cap of 8.
    if (n < 0 || n >= cap) {
        dst[0] = 0;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- directory scan

static dirent **namelist = nullptr; // sorted listing of the current directory
static int nummatch = 0;            // entries in it
static int np = 0;                  // index of the entry examined last
static int type = 0;                // attribute asked for
static char findmask[255];          // the mask in lower case
static char findname[2048];         // lower-case copy of the entry being matched

void dos::_dos_findclose() {
    if (namelist) {
        // _dos_findnext has freed the entries before np, so only those from np on are still owned
        // here.
        for (int i = np; i < nummatch; i++) free(namelist[i]);
        free(namelist);
    }
    namelist = nullptr;
    nummatch = np = 0;
}

static bool is_directory(const dirent *d) {
    if (d->d_type == DT_DIR) return true;
    // Only a link, or an entry whose type the file system does not tell, needs the slower stat. It
    // follows links, so a link to a folder counts as a folder and a dangling one does not.
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_LNK) return false;
    struct stat st;
    return stat(d->d_name, &st) == 0 && S_ISDIR(st.st_mode);
}

int dos::_dos_findfirst(const char *mask, int attrib, find_t *find) {
    trace("name is %s", mask);
    snprintf(findmask, sizeof findmask, "%s", mask);
    str_lower(findmask);
    // The previous listing must go before scandir overwrites the pointer to it.
    _dos_findclose();
    int n = scandir(".", &namelist, nullptr, alphasort);
    if (n < 0) {
        // A folder that cannot be read counts as an empty one, and _dos_findnext then answers 1.
        namelist = nullptr;
        n = 0;
    }
    nummatch = n;
    np = 0;
    type = attrib;
    return _dos_findnext(find);
}

int dos::_dos_findnext(find_t *find) {
    while (np < nummatch) {
        // Moving np on first hands this entry to the loop body, which frees it below;
        // _dos_findclose will not free it again.
        dirent *d = namelist[np++];
        // This hides "." and names such as ".profile" but lets ".." through, so a folder scan can
        // list the parent.
        bool hidden = d->d_name[0] == '.' && d->d_name[1] != '.';
        bool dir = !hidden && is_directory(d);
        bool take = false;
        find->attrib = 0;
        if (hidden) {
        } else if (dir && type == attr_directory && strchr(findmask, '*')) {
            find->attrib = attr_directory;
            take = true;
        } else {
            snprintf(findname, sizeof findname, "%s", d->d_name);
            str_lower(findname);
            // Both sides are in lower case by now, and FNM_NOESCAPE makes a backslash in the mask
            // an ordinary character.
            take = fnmatch(findmask, findname, FNM_NOESCAPE) == 0 && !dir && type == attr_file;
        }
        if (take) snprintf(find->name, sizeof find->name, "%s", d->d_name);
        free(d);
        if (take) return 0;
    }
    _dos_findclose();
    return 1;
}

std::string ryx_folder(const char *variable, const char *fallback) {
    const char *given = getenv(variable), *home = getenv("HOME");
    if (given && given[0] == '/') return std::string(given) + "/ryx";
    return home ? std::string(home) + "/" + fallback + "/ryx" : std::string();
}

bool make_folders(const std::string &path) {
    // Each prefix that ends at a slash or at the end of the path is made in turn, parents first:
    // "/a/b" makes "/a" at 2 and "/a/b" at 4. Starting at 1 keeps a leading slash from giving an
    // empty name.
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/') continue;
        if (mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}
