#!/usr/bin/env bash
# Takes a screenshot of a program's window under Xvfb with a window manager:
#   tools/screenshot.sh OUT.png PROGRAM [ARGS…]
# Needs xvfb, openbox and imagemagick (not needed to build or test).
set -euo pipefail
out="$1"; shift
export SV_SHOT_OUT="$out"
xvfb-run -a -s "-screen 0 1100x750x24" bash -c '
  openbox >/dev/null 2>&1 &
  sleep 1
  "$@" &
  pid=$!
  sleep "${SV_SHOT_DELAY:-3}"
  import -window root "$SV_SHOT_OUT"
  # Close the window the way a user does, so the program saves its settings.
  w=$(xdotool search --pid "$pid" --onlyvisible --name . 2>/dev/null | head -1)
  if [ -n "$w" ]; then xdotool windowactivate --sync "$w" key --clearmodifiers alt+F4; fi
  for i in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
' bash "$@"
