#!/usr/bin/env bash
# The VM suite next to its Lua 5.4 twins, in one run on one core: each program
# of BM_VmSuite (ryx_bench) and the same loop in Lua with local variables; the
# integer loop also in C compiled with gcc -O2.  Prints the time per iteration
# (CPU time, median of three rounds) and the ratio ryx/Lua (ryx/C).
set -euo pipefail
build=${1:-build}
bench=$build/ryx_bench
[ -x "$bench" ] || bench=$build/bench/ryx_bench
if ! command -v lua5.4 >/dev/null; then
  echo "vm_suite: lua5.4 is not installed (scripts/install-deps)"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pin=""
command -v taskset >/dev/null && pin="taskset -c 0"


cat > "$tmp/suite.lua" <<'LUA'
local which, n = arg[1], tonumber(arg[2])
local programs = {
  integer_loop = function()
    local s, i = 0, 1
    while i <= n do s = s + i * i % 7; i = i + 1 end
    return s
  end,
  array_loop = function()
    local a = {}
    for j = 1, 1000 do a[j] = 0 end
    local i = 1
    while i <= n do local j = i % 1000 + 1; a[j] = a[j] + i; i = i + 1 end
    return a[8]
  end,
  calls = function()
    local function f(v) return v + 1 end
    local s, i = 0, 1
    while i <= n do s = f(s); i = i + 1 end
    return s
  end,
  strings = function()
    local c, i = 0, 1
    while i <= n do
      local s = ""
      s = s .. "ab"; s = s .. "ab"; s = s .. "ab"; s = s .. "ab"
      if s == "abababab" then c = c + 1 end
      i = i + 1
    end
    return c
  end,
  processes = function()
    local function p() end
    local i = 1
    while i <= n do coroutine.resume(coroutine.create(p)); i = i + 1 end
    return i
  end,
  empty_loop = function()
    local i = 1
    while i <= n do i = i + 1 end
    return i
  end,
}
local times = {}
for r = 1, 3 do
  local t0 = os.clock()
  programs[which]()
  times[r] = os.clock() - t0
end
table.sort(times)
print(string.format("%.3f", times[2] * 1e9 / n))
LUA

cat > "$tmp/loop.c" <<'C'
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
int main(int argc, char **argv) {
    volatile int32_t vn = atoi(argv[1]);
    int32_t n = vn;
    double t[3];
    for (int r = 0; r < 3; r++) {
        struct timespec a, b;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
        int32_t s = 0;
        for (int32_t i = 1; i <= n; i++) s += (int32_t)((uint32_t)i * (uint32_t)i) % 7;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
        volatile int32_t keep = s;
        (void)keep;
        t[r] = (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
    }
    double lo = t[0] < t[1] ? t[0] : t[1], hi = t[0] < t[1] ? t[1] : t[0];
    double med = t[2] < lo ? lo : t[2] > hi ? hi : t[2];
    printf("%.3f\n", med * 1e9 / n);
    return 0;
}
C
have_c=""
if command -v gcc >/dev/null && gcc -O2 -o "$tmp/loop" "$tmp/loop.c"; then
  have_c=1
fi

rounds=${ROUNDS:-5}
for r in $(seq "$rounds"); do
  $pin "$bench" --benchmark_filter='BM_VmSuite' --benchmark_repetitions=1 \
    --benchmark_format=json > "$tmp/ryx$r.json" 2> /dev/null
  python3 - "$tmp/ryx$r.json" "$tmp/suite.lua" "$pin" > "$tmp/round$r.txt" <<'PY'
import json, subprocess, sys
data = json.load(open(sys.argv[1]))
lua, pin = sys.argv[2], sys.argv[3].split()
for b in data["benchmarks"]:
    if b.get("run_type") == "aggregate":
        continue
    name = b["label"]
    n = int(b["run_name"].split("/")[-1])
    out = subprocess.run(pin + ["lua5.4", lua, name, str(n)], capture_output=True, text=True)
    print(name, b["ns_per_iteration"], float(out.stdout.strip()))
PY
  if [ -n "$have_c" ]; then echo "c_loop $($pin "$tmp/loop" 10000000)" >> "$tmp/round$r.txt"; fi
done

python3 - "$tmp" "$rounds" <<'PY'
import statistics, sys
tmp, rounds = sys.argv[1], int(sys.argv[2])
rows, c = {}, []
for r in range(1, rounds + 1):
    ryx_int = None
    for line in open("%s/round%d.txt" % (tmp, r)):
        f = line.split()
        if f[0] == "c_loop":
            if ryx_int is not None:
                c.append((ryx_int, float(f[1])))
            continue
        name, ryx, lua = f
        rows.setdefault(name, []).append((float(ryx), float(lua)))
        if name == "integer_loop":
            ryx_int = float(ryx)
print("%-14s %12s %12s %10s   (medians of %d rounds)" % ("program", "ryx ns/it", "Lua ns/it", "ryx/Lua", rounds))
for name, v in rows.items():
    ryx = statistics.median(x for x, _ in v)
    lua = statistics.median(y for _, y in v)
    ratio = statistics.median(x / y for x, y in v)
    print("%-14s %12.2f %12.2f %9.2fx" % (name, ryx, lua, ratio))
if c:
    print("integer_loop in C (gcc -O2): %.2f ns/it, ryx/C %.1fx" %
          (statistics.median(y for _, y in c), statistics.median(x / y for x, y in c)))
PY
