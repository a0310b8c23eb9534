// trace_capture.h - collects the trace lines of a test instead of printing them.
//
//     TraceCapture trace;                  // from here on, lines go to trace.lines
//     ryx_open_file(name);
//     EXPECT_EQ(trace.lines[0], "trying to load [a.fpg]");
//     EXPECT_TRUE(trace.has("FOUND IT!"));
//     EXPECT_EQ(lines_starting(trace.lines, "num: "), 1u);
//     EXPECT_EQ(trace.text(), "trying to load [a.fpg]\n...");  // each line and its break
//
// Captures nest: the innermost one gets the lines until it ends.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "vm/trace.h"

// Lines joined, each with its line break, as they would have been printed.
inline std::string trace_text(const std::vector<std::string> &lines) {
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

// Number of lines that begin with prefix.
inline size_t lines_starting(const std::vector<std::string> &lines, const std::string &prefix) {
    return size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string &l) {
        return l.compare(0, prefix.size(), prefix) == 0;
    }));
}

struct TraceCapture {
    std::vector<std::string> lines;

    TraceCapture() : outer(current()), outer_hook(trace_hook) {
        current() = this;
        trace_hook = [](const char *line) { current()->lines.emplace_back(line); };
    }
    ~TraceCapture() {
        current() = outer;
        trace_hook = outer_hook;
    }
    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    // Every line followed by a line break, as it would have been printed.
    std::string text() const { return trace_text(lines); }
    bool has(const std::string &line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    void clear() { lines.clear(); }

  private:
    TraceCapture *outer;
    void (*outer_hook)(const char *);
    static TraceCapture *&current() {
        static TraceCapture *c = nullptr;
        return c;
    }
};
