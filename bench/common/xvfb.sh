# Sourced by the benchmark scripts: a scratch folder `work` and a private X
# server, both gone when the script ends.
#
#     . "$(dirname "$0")/common/xvfb.sh"
#     if start_xvfb 1024x768x24; then DISPLAY=$xvfb_display ...; fi
work=$(mktemp -d)
xvfb_pid=""
xvfb_display=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts Xvfb with a screen of $1 (WxHxDEPTH); false when it is missing or
# does not start.  -noreset: the server would otherwise reset when a run's
# window closes and refuse the next run while it does.
start_xvfb() {
  command -v Xvfb >/dev/null || return 1
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || return 1
  xvfb_display=":$(cat "$work/display")"
}
