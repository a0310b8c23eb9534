#!/usr/bin/env bash
# The dispatch loop next to its peers, in one run on the same machine:
# sum += i * i % 7 for i = 1 .. N (sum a global, i a local) in ryx
# (BM_VmLoop of ryx_bench), in Lua 5.4 and in C compiled with -O2.
# Prints the time per iteration of each and the ratios ryx/Lua and ryx/C.
set -euo pipefail
build=${1:-build}
n=10000000
bench=$build/ryx_bench
[ -x "$bench" ] || bench=$build/bench/ryx_bench
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

"$bench" --benchmark_filter='BM_VmLoop' --benchmark_repetitions=5 \
  --benchmark_format=json > "$tmp/ryx.json" 2> /dev/null

cat > "$tmp/loop.lua" <<'LUA'
local n = tonumber(arg[1])
local best_for, best_while = math.huge, math.huge
for _ = 1, 3 do
  sum = 0
  local t0 = os.clock()
  for i = 1, n do sum = sum + i * i % 7 end
  best_for = math.min(best_for, os.clock() - t0)
  sum = 0
  t0 = os.clock()
  local i = 1
  while i <= n do sum = sum + i * i % 7; i = i + 1 end
  best_while = math.min(best_while, os.clock() - t0)
end
print(string.format("%.3f %.3f", best_for * 1e9 / n, best_while * 1e9 / n))
LUA

cat > "$tmp/loop.c" <<'C'
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
int32_t sum; /* a global, as in the other two */
int main(int argc, char **argv) {
    int32_t n = atoi(argv[1]);
    double best = 1e30;
    for (int r = 0; r < 5; r++) {
        struct timespec a, b;
        clock_gettime(CLOCK_MONOTONIC, &a);
        sum = 0;
        for (int32_t i = 1; i <= n; i++) sum += (int32_t)((uint32_t)i * (uint32_t)i) % 7;
        clock_gettime(CLOCK_MONOTONIC, &b);
        double t = (b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
        if (t < best) best = t;
    }
    printf("%.3f %d\n", best * 1e9 / n, sum);
    return 0;
}
C
cc -O2 -o "$tmp/loop" "$tmp/loop.c"

read -r lua_for lua_while < <(lua5.4 "$tmp/loop.lua" "$n")
read -r c_ns c_sum < <("$tmp/loop" "$n")

python3 - "$tmp/ryx.json" "$lua_for" "$lua_while" "$c_ns" "$c_sum" "$n" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
plain = [b for b in runs if b.get("run_type") == "iteration"]
ryx = min(b["ns_per_iteration"] for b in plain)
ryx_sum = int(plain[0]["sum"])
lua_for, lua_while, c_ns = map(float, sys.argv[2:5])
c_sum, n = int(sys.argv[5]), int(sys.argv[6])
print(f"sum += i * i % 7 for i = 1 .. {n} (best of several runs)")
print(f"  ryx            {ryx:7.2f} ns per iteration (sum {ryx_sum})")
print(f"  Lua 5.4 for    {lua_for:7.2f} ns per iteration")
print(f"  Lua 5.4 while  {lua_while:7.2f} ns per iteration")
print(f"  C -O2          {c_ns:7.2f} ns per iteration (sum {c_sum})")
print(f"  ryx / Lua for  {ryx / lua_for:5.2f}    ryx / Lua while {ryx / lua_while:5.2f}    ryx / C {ryx / c_ns:5.1f}")
if ryx_sum != c_sum:
    print("  warning: ryx and C disagree on the sum")
PY
