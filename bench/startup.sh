#!/usr/bin/env bash
# Start-up cost of ryx for a small image, with the start-up picture shown and
# with it switched off (--no-splash):
# - to the first picture: exec to the first picture handed to SDL for showing
#   (the start-up picture; without it the program ends in its first turn,
#   before anything is shown), noted by a small preloaded library at the first
#   SDL_Flip or SDL_UpdateRect(s) call;
# - to the first frame: exec to the program's first turn, with the picture's
#   5 seconds taken out (the picture is drawn inside them, so its own cost
#   shows only in the first figure);
# - processor time (user + system) and peak resident memory.
# Medians of RUNS runs (default 9).  Measured with SDL's dummy drivers, and
# under Xvfb when it is installed.
#
#     bench/startup.sh BUILD_FOLDER [BASELINE_FOLDER]
#
# With a baseline (a build of another revision, e.g. main) both programs run
# in turn, one after the other in each round, and the figures are printed side
# by side with the ratio of the first to the baseline.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=""
if [ $# -ge 2 ]; then base=$(cd "$2" && pwd); fi
runs=${RUNS:-9}
. "$(dirname "$0")/common/xvfb.sh"

# The program ends in its first frame, through exit, so nothing after the
# frame (the closing fade) is counted.
cat > "$work/first.asm" <<'ASM'
program first
    PUSH ""
    PUSH 0
    CALLB exit
end
ASM
"$build/ryxasm" "$work/first.asm" -o "$work/first.img"

# Notes the monotonic clock (nanoseconds) at the first presentation call.
cat > "$work/first_show.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
static int noted;
static void note(void) {
    if (noted) return;
    noted = 1;
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    const char *path = getenv("FIRST_SHOW_FILE");
    FILE *f = path ? fopen(path, "w") : NULL;
    if (f) {
        fprintf(f, "%lld\n", (long long)t.tv_sec * 1000000000LL + t.tv_nsec);
        fclose(f);
    }
}
int SDL_Flip(void *s) {
    note();
    return ((int (*)(void *))dlsym(RTLD_NEXT, "SDL_Flip"))(s);
}
void SDL_UpdateRect(void *s, int x, int y, unsigned w, unsigned h) {
    note();
    ((void (*)(void *, int, int, unsigned, unsigned))dlsym(RTLD_NEXT, "SDL_UpdateRect"))(s, x, y, w, h);
}
void SDL_UpdateRects(void *s, int n, void *rects) {
    note();
    ((void (*)(void *, int, void *))dlsym(RTLD_NEXT, "SDL_UpdateRects"))(s, n, rects);
}
C
shim=""
if cc -shared -fPIC -O2 -o "$work/first_show.so" "$work/first_show.c" -ldl 2>/dev/null; then
  shim="$work/first_show.so"
fi

# Runs a program and writes its processor time and peak resident memory to
# $RUSAGE_FILE.  A small parent of its own: a child forked from Python
# would count Python's pages in its peak before the exec.
cat > "$work/spawn.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
int main(int argc, char **argv) {
    if (argc < 2) return 2;
    pid_t p = fork();
    if (p == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    struct rusage u;
    if (p < 0 || wait4(p, &status, 0, &u) != p) return 1;
    FILE *f = fopen(getenv("RUSAGE_FILE"), "w");
    if (!f) return 1;
    fprintf(f, "%f %ld\n", (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 +
                               (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0, u.ru_maxrss);
    return fclose(f) != 0;
}
C
cc -O2 -o "$work/spawn" "$work/spawn.c"

measure() { # environment assignments for the runs
  env "$@" python3 - "$runs" "$work/first.img" "$shim" "$work/spawn" "$build/ryx" ${base:+"$base/ryx"} <<'PY'
import os, statistics, subprocess, sys, time
runs, img, shim, spawn, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
splash = 5.0  # seconds the start-up picture stays
note = os.path.join(os.path.dirname(img), "first_show")

def once(ryx, args):
    env = dict(os.environ)
    if shim:
        env["LD_PRELOAD"] = shim
        env["FIRST_SHOW_FILE"] = note
        if os.path.exists(note): os.remove(note)
    env["RUSAGE_FILE"] = note + ".rusage"
    t = time.perf_counter()
    subprocess.run([spawn, ryx] + args + [img], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)
    wall = time.perf_counter() - t
    shown = float("nan")
    if shim and os.path.exists(note):
        with open(note) as f: shown = int(f.read()) / 1e9 - t
    with open(env["RUSAGE_FILE"]) as f:
        cpu, peak = f.read().split()
    return shown, wall, float(cpu), int(peak)

for title, args, wait in (("picture shown", [], splash), ("no picture", ["--no-splash"], 0.0)):
    got = [[] for _ in programs]
    for _ in range(runs):
        for i, ryx in enumerate(programs):  # in turn, so both see the same load
            got[i].append(once(ryx, args))
    def median(values):  # of the runs that gave the figure
        values = [v for v in values if v == v]
        return statistics.median(values) if values else float("nan")
    med = [[median(r[k] for r in g) for k in range(4)] for g in got]
    print("  %s:" % title)
    rows = (("to the first picture", "ms", lambda m: m[0] * 1000),
            ("to the first frame", "ms", lambda m: (m[1] - wait) * 1000),
            ("processor time", "ms", lambda m: m[2]),
            ("peak resident memory", "KB", lambda m: m[3]))
    for name, unit, value in rows:
        v = [value(m) for m in med]
        if any(x != x for x in v): continue  # not measured (no preload library)
        line = "    %-22s" % name + "".join("%10.1f %s" % (x, unit) for x in v)
        if len(v) == 2 and v[1] > 0:
            line += "   ratio %.2f" % (v[0] / v[1])
        if unit == "ms" and name.endswith("picture"):
            missed = sum(r[0] != r[0] for g in got for r in g)
            if missed: line += "   (%d runs showed nothing)" % missed
        print(line)
PY
}

heading() {
  local cols="this build"
  if [ -n "$base" ]; then cols="this build, baseline"; fi
  echo "$1 (medians of $runs runs; $cols; load average $(cut -d' ' -f1-3 /proc/loadavg)):"
}

heading "startup, SDL dummy video"
measure SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

if start_xvfb 1024x768x24; then
  heading "startup, X11 window under Xvfb"
  measure DISPLAY="$xvfb_display" SDL_AUDIODRIVER=dummy
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
