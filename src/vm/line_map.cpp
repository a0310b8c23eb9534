// line_map.cpp - reading the line map and naming the code address of an error.
#include "vm/line_map.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "vm/memory.h"
#include "vm/processes.h"
#include "vm/turn_order.h"

namespace {

std::string map_path;
bool map_read = false;
std::string source_name;
std::vector<std::pair<int32_t, int>> lines; // (address, line), rising addresses
int32_t noted = -1;                         // the instruction named by the error, -1: none
std::map<std::string, LineMapName> names;

void read_map() {
    map_read = true;
    FILE *f = map_path.empty() ? nullptr : fopen(map_path.c_str(), "r");
    if (!f) return;
    char text[1024];
    // Only a line map: a graphic of the same name is left alone.
    if (!fgets(text, sizeof text, f) ||
        strncmp(text, line_map_heading, strlen(line_map_heading)) != 0) {
        fclose(f);
        return;
    }
    long long address = 0;
    int line = 0, last = -1;
    while (fgets(text, sizeof text, f)) {
        char name[512];
        long long value = 0;
        if (strncmp(text, "source ", 7) == 0) {
            source_name.assign(text + 7, strcspn(text + 7, "\r\n"));
        } else if (sscanf(text, "routine %511s %lld", name, &value) == 2) {
            names[name] = {value, true};
        } else if (sscanf(text, "name %511s %lld", name, &value) == 2) {
            names[name] = {value, false};
        } else if (sscanf(text, "%lld %d", &address, &line) == 2 && address >= 0 &&
                   address <= INT32_MAX && address > last && line > 0) {
            lines.push_back({int32_t(address), line});
            last = int(address);
        }
    }
    fclose(f);
}

} // namespace

void set_line_map_for(const char *image_path) {
    map_path = image_path ? image_path : "";
    const size_t slash = map_path.find_last_of('/'), dot = map_path.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        map_path.erase(dot);
    if (!map_path.empty()) map_path += ".map";
    map_read = false;
    lines.clear();
    names.clear();
    source_name.clear();
}

const std::map<std::string, LineMapName> &line_map_names() {
    if (!map_read) read_map();
    return names;
}

int32_t address_of_line(int line) {
    if (!map_read) read_map();
    for (const auto &[address, l] : lines)
        if (l == line) return address;
    return -1;
}

bool source_line_of(int32_t address, std::string *file, int *line) {
    if (!map_read) read_map();
    // The last line that starts at or before the address.
    size_t lo = 0, hi = lines.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (lines[mid].first <= address)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo == 0) return false;
    *file = source_name;
    *line = lines[lo - 1].second;
    return true;
}

void note_code_address(int32_t at) { noted = at; }

static int32_t reported = -1;
int32_t reported_code_address() { return reported; }

void report_code_address() {
    // Only while a process's code runs; without a noted address, the last
    // word its instruction read lies before ip.
    const int32_t at = noted >= 0 ? noted : ip - 1;
    noted = -1;
    if (sched_own == 0 || at < 0 || at >= imem) return;
    reported = at;
    std::string file;
    int line = 0;
    if (source_line_of(at, &file, &line))
        fprintf(stderr, "ryx: the error came from code address %d (%s:%d)\n", at, file.c_str(),
                line);
    else
        fprintf(stderr, "ryx: the error came from code address %d\n", at);
}
