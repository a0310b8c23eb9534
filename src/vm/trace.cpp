// trace.cpp - trace lines to stdout, or to the hook of a test.
#include "vm/trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

bool trace_enabled = true;
void (*trace_hook)(const char *line) = nullptr;

void trace(const char *format, ...) {
    if (!trace_enabled) return;
    va_list args;
    va_start(args, format);
    if (!trace_hook) {
        vprintf(format, args);
        putchar('\n');
        va_end(args);
        return;
    }
    // The arguments are walked twice, once to measure and once to write. The first vsnprintf uses
    // args up, so the copy has to be taken before it.
    va_list again;
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    std::string line(n > 0 ? size_t(n) : 0, '\0');
    // The extra byte is the null, which lands on the string's own terminator; a failed format (n <
    // 0) gives the hook an empty line.
    if (n > 0) vsnprintf(line.data(), size_t(n) + 1, format, again);
    va_end(again);
    va_end(args);
    trace_hook(line.c_str());
}

void file_fault(const char *file, const char *format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "%s: ", file);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
    va_end(args);
}
