#!/usr/bin/env bash
# Runs a command on a fresh X server (Xvfb) of its own, on the xcb platform, with a configuration folder
# of its own:   with_xvfb.sh COMMAND [ARGUMENTS...]
# Exit status 77 (skipped) only when Xvfb is missing or cannot start; otherwise the command's status.
set -uo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "SKIPPED: Xvfb is not installed (scripts/setup-deps.sh installs it)"
  exit 77
fi
work=$(mktemp -d)
xvfb=""
cleanup() {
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
export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
"$@"
