#!/usr/bin/env bash
# A whole drawing session in the real `markplate edit` on a real X server (Xvfb), driven by synthetic
# pointer and key events (xdotool): two rectangles (the toolbar's "Draw rectangle", then F5 for the
# second), a connector glued from one to the other, the second rectangle moved with the connector
# following, the move undone with Ctrl+Z, the window closed and the question answered with the default
# button, "Standard". The editor exits with 0 and the image file, still a PNG, holds the drawing where it
# was before the undone move; every other pixel is as it was.
#   with_xvfb.sh edit_drawing_test.sh MARKPLATE DRAWING_PROBE [IMAGE]
# Without IMAGE it draws over a made-up image in which every pixel counts. With MARKPLATE_SCREENSHOT set,
# the window after the undo is saved there (README's picture: over examples/example.png).
set -euo pipefail
markplate=$1
probe=$2
source_image=${3:-}

if [ -z "${DISPLAY:-}" ]; then
  echo "edit_drawing_test.sh runs on an X server: with_xvfb.sh edit_drawing_test.sh ..." >&2
  exit 2
fi
if ! command -v xdotool >/dev/null; then
  echo "SKIPPED: xdotool is not installed (scripts/setup-deps.sh installs it)"
  exit 77
fi

work=$(mktemp -d)
editor=""
cleanup() {
  [ -n "$editor" ] && kill "$editor" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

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

image="$work/Two boxes.png"
if [ -n "$source_image" ]; then
  cp "$source_image" "$image"
else
  "$probe" make "$image" 400 300 || fail "cannot write the test image"
fi
cp "$image" "$work/original.png"

"$markplate" edit "$image" >"$work/editor.log" 2>&1 &
editor=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Two boxes - ' | head -n 1) ||
  fail "no editor window named after the image appeared"
xdotool windowfocus --sync "$window"

# Where the image's pixels are in the window; the page shows it at 100 %.
poll "$probe" origin "$window" "$work/original.png" || fail "the window does not show the image"
read -r origin_x origin_y <"$work/out"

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

click_toolbar() {
  poll "$probe" button "$window" "$1" || fail "no toolbar button shows the icon of \"$1\""
  local x y
  read -r x y <"$work/out"
  xdotool mousemove --window "$window" "$x" "$y" click 1
}

# What the window shows, in image pixels, against the original image (rules: see drawing_probe).
shows() { DRAWING_PROBE_SHOT="$work/shot.png" poll "$probe" look "$window" "$work/original.png" "$@"; }

# The rectangles: about (40, 40)-(120, 100) and (240, 160)-(320, 220) (the dragged corners go to the
# 1 mm grid), white with a black outline. Their right and left middle link points are near (120, 69) and
# (240, 189).
click_toolbar "Draw rectangle"
drag 40 40 120 100
shows white:50,50,110,88 || fail "the first rectangle is not shown"
xdotool key F5
drag 240 160 320 220
shows white:250,170,310,208 || fail "F5 did not draw the second rectangle"

# The connector from link point to link point. It is pressed 3 pixels below the first one and snaps to
# it: it leaves the first rectangle at the height of its middle (69), not at the pointer's (72).
click_toolbar "Draw connector"
drag 122 72 240 190
shows marked:127,66,134,70 same:127,72,134,76 marked:226,186,236,194 ||
  fail "the connector is not shown or its start did not snap to the link point"

# The second rectangle moved 40 pixels down: the connector's end goes with it.
drag 280 200 280 240
shows white:250,210,310,248 same:246,166,314,194 marked:224,226,234,234 ||
  fail "the rectangle did not move or the connector did not follow"

xdotool key ctrl+z
shows white:250,170,310,208 same:246,226,314,254 marked:226,186,236,194 ||
  fail "Ctrl+Z did not undo the move"
if [ -n "${MARKPLATE_SCREENSHOT:-}" ]; then
  cp "$work/shot.png" "$MARKPLATE_SCREENSHOT"
fi

# Close with the File menu's "Close" (by their accelerators), then answer the question with its default
# button, "Standard". A busy machine may drop the menu's keys: then the menu is closed and it goes again.
question=""
for _ in 1 2 3; do
  xdotool windowfocus --sync "$window"
  xdotool key --delay 100 alt+f c
  question=$(timeout 10 xdotool search --sync --onlyvisible --name '^Confirm$' | head -n 1) && break
  xdotool key Escape
done
[ -n "$question" ] || fail "the question \"Apply changes to image?\" did not appear"
xdotool windowfocus --sync "$question"
xdotool key Return

status=0
timeout 30 tail --pid="$editor" -f /dev/null || fail "the editor did not close"
wait "$editor" || status=$?
editor=""
[ "$status" -eq 0 ] || fail "exit status $status, expected 0 (applied and written)"

# The file: a PNG of the same size and pixel kind; the rectangles where they were before the undone move,
# the connector between them, nothing at the undone place, and nothing changed outside the drawing.
"$probe" file "$work/original.png" "$image" \
  white:50,50,110,88 white:250,170,310,208 same:246,226,314,254 \
  marked:124,66,134,70 same:124,72,134,76 marked:226,186,236,194 \
  drawn:36,36,124,104 drawn:236,156,324,224 drawn:116,60,244,200 2>"$work/probe.log" ||
  fail "the written image does not hold the drawing as expected"
echo "markplate edit: two rectangles and a glued connector drawn, a move undone, applied, exit 0, file checked"
