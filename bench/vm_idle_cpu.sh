#!/usr/bin/env bash
# CPU use of an idle program at 24 frames per second over its whole run, the
# start-up picture included: the frame pacing and the splash wait sleep
# instead of spinning.  Prints the share of one core that ryx used.
set -euo pipefail
build=${1:-build}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cat > "$tmp/idle.asm" <<'ASM'
; 240 frames at 24 per second (10 s) that do nothing, then the end.
.global frames
program main
loop:
    FRAME
    PUSH frames
    INC
    PUSH 240
    LT
    JPF done
    JMP loop
done:
end
ASM
"$build/ryxasm" "$tmp/idle.asm" -o "$tmp/idle.img"
SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
python3 - "$build/ryx" "$tmp/idle.img" <<'PY'
import os, resource, subprocess, sys, time
t0 = time.monotonic()
r = subprocess.run([sys.argv[1], sys.argv[2]], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - t0
use = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = use.ru_utime + use.ru_stime
print(f"idle program, 240 frames at 24 fps after the start-up picture: {wall:.1f} s, "
      f"CPU {cpu:.2f} s = {100 * cpu / wall:.1f} % of one core (exit status {r.returncode})")
PY
