// trace.h - the run-time's trace lines.
//
// Diagnostics of the run (file lookup, graphic loading, video-mode changes,
// keyboard and sound set-up, skipped libraries) go through trace(), one line
// each; error reports do not.  trace() formats like printf and prints the line
// with its line break on stdout.  trace_enabled = false drops every line;
// trace_hook, when set, receives each line (formatted, without the line
// break) instead of stdout, so that tests can check the lines that matter:
//
//     trace("trying to load [%s]", name);   // "trying to load [a.fpg]\n"
#pragma once

extern bool trace_enabled;                   // false: trace lines are dropped
extern void (*trace_hook)(const char *line); // when set, gets each line instead of stdout

// Prints one trace line: the formatted text and a line break.
void trace(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Says on standard error what is wrong with a file, as "<file>: <text>", so
// that a numbered error whose fixed text can't name the cause (a damaged
// member reported as missing or as lack of memory) points the user to it.
// Never silenced: it goes with an error.
void file_fault(const char *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
