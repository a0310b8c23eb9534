#!/usr/bin/env bash
# Machine instructions the dispatch loop executes per iteration of each
# BM_VmSuite program, counted by callgrind (repeatable, unlike seconds): the
# count inside nucleo_exec and what it calls, divided by the program's
# iterations.  Usage: bench/vm_instructions.sh [build-dir]
set -euo pipefail
build=${1:-build}
bench=$build/ryx_bench
[ -x "$bench" ] || bench=$build/bench/ryx_bench
if ! command -v valgrind >/dev/null; then
  echo "vm_instructions: valgrind is not installed (scripts/install-deps)"
  exit 0
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# index, iterations and name of each program, as BM_VmSuite registers them
programs="0:10000000:integer_loop 1:10000000:array_loop 2:2000000:calls
3:1000000:strings 4:1000000:processes 5:10000000:empty_loop"
printf '%-14s %12s\n' program instructions
for p in $programs; do
  IFS=: read -r index n name <<<"$p"
  # min_time 0: one iteration of the benchmark, so the count is one run's.
  valgrind --tool=callgrind --callgrind-out-file="$tmp/out" --toggle-collect='nucleo_exec*' \
    "$bench" --benchmark_filter="BM_VmSuite/$index/$n\$" --benchmark_min_time=0 \
    >/dev/null 2>"$tmp/log"
  total=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/log")
  awk -v t="$total" -v n="$n" -v name="$name" 'BEGIN { printf "%-14s %12.2f\n", name, t / n }'
done
