#!/usr/bin/env bash
# Start-up cost of ryx for a small image: the time from exec to the program's
# first turn (its first frame) with the 5-second start-up picture taken out,
# and the peak resident memory.  Measured with SDL's dummy drivers, and under
# Xvfb when it is installed.  Usage: bench/startup.sh BUILD_FOLDER
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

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

measure() { # environment assignments for the runs
  env "$@" python3 - "$build/ryx" "$work/first.img" <<'PY'
import statistics, subprocess, sys, time
ryx, img = sys.argv[1], sys.argv[2]
splash = 5.0
times = []
for _ in range(11):
    t = time.perf_counter()
    subprocess.run([ryx, img], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
    times.append((time.perf_counter() - t - splash) * 1000)
print("  to the first frame: median %.1f ms (min %.1f, max %.1f, 11 runs)"
      % (statistics.median(times), min(times), max(times)))
PY
  local rss
  rss=$(env "$@" /usr/bin/time -f "%M" "$build/ryx" "$work/first.img" 2>&1 >/dev/null | tail -1)
  echo "  peak resident memory: $rss KB"
}

echo "startup, SDL dummy video:"
measure SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy

if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  if [ -s "$work/display" ]; then
    echo "startup, X11 window under Xvfb:"
    measure DISPLAY=":$(cat "$work/display")" SDL_AUDIODRIVER=dummy
  fi
fi
