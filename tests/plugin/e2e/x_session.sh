# shellcheck shell=bash
# What the end-to-end scripts share, sourced by them after they have read their arguments: the checks for
# an X server and xdotool, a work folder removed on exit together with a still running editor, failing
# with the logs, polling, and starting, closing and waiting for `markplate edit`.
#   source x_session.sh SCRIPT_NAME
# The script must run on an X server of its own: with_xvfb.sh SCRIPT ...

if [ -z "${DISPLAY:-}" ]; then
  echo "$1 runs on an X server: with_xvfb.sh $1 ..." >&2
  exit 2
fi
if ! command -v xdotool >/dev/null; then
  echo "SKIPPED: xdotool is not installed (scripts/setup-deps.sh installs it)"
  exit 77
fi

work=$(mktemp -d)
editor=""
cleanup() {
  if [ -n "$editor" ]; then kill "$editor" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Says what failed with the logs of the probe and the editor, and keeps the last window picture in
# $KEEP_FAILED_SHOT when that is set.
fail() {
  echo "FAILED: $*" >&2
  if [ -n "${KEEP_FAILED_SHOT:-}" ] && [ -s "$work/shot.png" ]; then
    cp "$work/shot.png" "$KEEP_FAILED_SHOT"
    echo "  the window as last seen: $KEEP_FAILED_SHOT" >&2
  fi
  [ -s "$work/probe.log" ] && sed 's/^/  probe: /' "$work/probe.log" >&2
  [ -s "$work/editor.log" ] && sed 's/^/  editor: /' "$work/editor.log" >&2
  exit 1
}

# Runs a command until it succeeds, for at most 30 seconds (the machine may be busy); its output is kept
# in $work/out, its complaints in $work/probe.log.
poll() {
  local deadline=$((SECONDS + 30))
  until "$@" >"$work/out" 2>"$work/probe.log"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Starts `MARKPLATE edit IMAGE` in the background and sets $window to its editor window, whose caption
# begins with the image's name.
start_editor() {
  local markplate=$1 image=$2 name
  name=$(basename "$image")
  name=${name%.*}
  "$markplate" edit "$image" >"$work/editor.log" 2>&1 &
  editor=$!
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$name - " | head -n 1) ||
    fail "no editor window named after the image appeared"
  xdotool windowfocus --sync "$window"
}

# Closes the editor with the File menu's "Close" (by their accelerators) and answers the question
# "Apply changes to image?" with KEY (Return: the default button, "Standard"). A busy machine may drop
# the menu's keys: then the menu is closed and it goes again.
close_and_apply() {
  local key=$1 question=""
  for _ in 1 2 3; do
    xdotool windowfocus --sync "$window"
    xdotool key --delay 100 alt+f c
    question=$(timeout 10 xdotool search --sync --onlyvisible --name '^Confirm$' | head -n 1) && break
    xdotool key Escape
  done
  [ -n "$question" ] || fail "the question \"Apply changes to image?\" did not appear"
  xdotool windowfocus --sync "$question"
  xdotool key "$key"
}

# Waits for the editor to end and checks its exit status.
expect_exit() {
  local expected=$1 status=0
  timeout 30 tail --pid="$editor" -f /dev/null || fail "the editor did not close"
  wait "$editor" || status=$?
  editor=""
  [ "$status" -eq "$expected" ] || fail "exit status $status, expected $expected"
}

# --- Drawing with the pointer; these need $probe (drawing_probe) and $window ---
# shellcheck disable=SC2154 # $probe is the sourcing script's

# Makes the test image NAME (WIDTH x HEIGHT, drawn by the probe) in the session's folder, sets $image to
# it and keeps a copy as original.png, which the pixel checks compare with.
make_test_image() {
  image="$work/$1"
  "$probe" make "$image" "$2" "$3" || fail "cannot write the test image"
  cp "$image" "$work/original.png"
}

# Finds where the pixels of IMAGE (the image the editor was opened on) are in the window; the page shows
# it at 100 %. Sets $origin_x and $origin_y.
find_image_origin() {
  poll "$probe" origin "$window" "$1" || fail "the window does not show the image"
  read -r origin_x origin_y <"$work/out"
}

# Window coordinates of an image pixel.
at() { echo "$((origin_x + $1)) $((origin_y + $2))"; }

# Presses the left button on image pixel (X1, Y1), moves in steps to (X2, Y2) and releases it there.
drag() {
  local x1=$1 y1=$2 x2=$3 y2=$4 step
  # shellcheck disable=SC2046
  xdotool mousemove --window "$window" $(at "$x1" "$y1") mousedown 1
  for step in 1 2 3 4 5 6; do
    sleep 0.05
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window" $(at $((x1 + (x2 - x1) * step / 6)) $((y1 + (y2 - y1) * step / 6)))
  done
  sleep 0.05
  xdotool mouseup 1
}

# Clicks the toolbar button found by `drawing_probe WHAT...` (button COMMAND, or attribute N).
click_toolbar() {
  poll "$probe" "$1" "$window" "$2" || fail "no toolbar button found for $1 \"$2\""
  local x y
  read -r x y <"$work/out"
  xdotool mousemove --window "$window" "$x" "$y" click 1
}

# What the window shows, in image pixels, against the original image (rules: see drawing_probe).
shows() { DRAWING_PROBE_SHOT="$work/shot.png" poll "$probe" look "$window" "$work/original.png" "$@"; }
