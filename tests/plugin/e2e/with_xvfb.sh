#!/usr/bin/env bash
# Runs a command on a fresh X server (Xvfb) of its own with a window manager (openbox), as on a desktop:
# focus, transient windows and placement behave as there. The command runs on the xcb platform, with a
# configuration folder of its own:   with_xvfb.sh COMMAND [ARGUMENTS...]
# Exit status 77 (skipped) only when Xvfb or openbox is missing or cannot start; otherwise the command's.
set -uo pipefail

for program in Xvfb openbox xprop; do
  if ! command -v "$program" >/dev/null; then
    echo "SKIPPED: $program is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done
work=$(mktemp -d)
xvfb=""
wm=""
cleanup() {
  [ -n "$wm" ] && kill "$wm" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb chooses a free display and writes its number when it is ready.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$work/display" ]; then
  echo "SKIPPED: Xvfb could not start: $(tr '\n' ' ' <"$work/xvfb.log")"
  exit 77
fi
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
export QT_QPA_PLATFORM=xcb
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"

# The window manager is ready once it names itself on the root window.
openbox --sm-disable >"$work/wm.log" 2>&1 &
wm=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  kill -0 "$wm" 2>/dev/null || break
  sleep 0.1
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "SKIPPED: the window manager could not start: $(tr '\n' ' ' <"$work/wm.log")"
  exit 77
fi
"$@"
