#!/usr/bin/env bash
# A frame shown in a real X11 window at x3 (320 x 200 into 960 x 600, every
# pixel changed), on classic SDL 1.2 and on sdl12-compat, against a memcpy of
# the 960 x 600 window's 32-bit pixels: the ratio is wall time over that
# memcpy.  Under Xvfb (depth 24: 32-bit pixels), the benchmark and the server
# each pinned to a processor of its own.
#
#     bench/window.sh BUILD_FOLDER [BASELINE_FOLDER]
#
# With a baseline (a build of another revision) its figures follow on the same
# server.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
base=""
if [ $# -ge 2 ]; then base=$(cd "$2" && pwd); fi
cd "$(dirname "$0")/.."
if ! command -v Xvfb >/dev/null || [ ! -x "$build/bench/ryx_bench" ]; then
  echo "window.sh: skipped (needs Xvfb and $build/bench/ryx_bench)"
  exit 0
fi
. bench/common/xvfb.sh
if ! start_xvfb 1280x1024x24; then
  echo "window.sh: skipped (Xvfb did not start)"
  exit 0
fi
compat=$(find build-deps/sdl12-compat -name libSDL-1.2.so.0 2>/dev/null | head -1 || true)
# The benchmark on one processor, the server on the next: each frame's
# presentation is the server's copy, which the wall time includes.
cpu=$(( $(nproc) > 3 ? 2 : 0 ))
if [ "$cpu" -gt 0 ]; then taskset -cp $((cpu + 1)) "$xvfb_pid" >/dev/null; fi

# Median wall time in microseconds of benchmark $2 in build $1, with the
# library folder $3 first in the search path.
median() {
  DISPLAY=$xvfb_display SDL_VIDEODRIVER=x11 LD_LIBRARY_PATH=$3 taskset -c $cpu \
    "$1/bench/ryx_bench" --benchmark_filter="^$2\$" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
    awk -F, -v name="\"$2_median\"" '$1 == name { printf "%.1f", $3 / 1000 }'
}

copy=$(median "$build" BM_memcpy_frame/3840/600 "")
echo "memcpy of the 960 x 600 window's 32-bit pixels: $copy us"
printf "%-28s %-14s %12s %8s\n" "SDL" "build" "x3 frame us" "ratio"
for lib in classic compat; do
  path=""
  if [ "$lib" = compat ]; then
    [ -n "$compat" ] || { echo "compat: skipped (no unpacked sdl12-compat)"; continue; }
    path=$(dirname "$compat")
  fi
  for b in "$build" $base; do
    t=$(median "$b" BM_scaled_output_x3/1 "$path")
    label="this"
    [ "$b" = "$build" ] || label="baseline"
    printf "%-28s %-14s %12s %8s\n" "$lib" "$label" "$t" \
      "$(awk -v a="$t" -v b="$copy" 'BEGIN { if (b > 0 && a != "") printf "%.2f", a / b }')"
  done
done
