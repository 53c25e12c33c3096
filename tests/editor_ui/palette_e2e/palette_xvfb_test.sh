#!/usr/bin/env bash
# A template dragged from the palette in the real `markplate edit` on a real X server (Xvfb), driven by
# synthetic pointer and key events (xdotool): the red step marker "1" of the palette that ships beside the
# program is dragged onto the image, the window is closed and the question answered with its default
# button, "Standard". The editor exits with 0 and the image file holds the marker where it was dropped;
# every other pixel is as it was.
#   with_xvfb.sh palette_xvfb_test.sh MARKPLATE DRAWING_PROBE PALETTE_PROBE
set -euo pipefail
markplate=$1
probe=$2
palette_probe=$3

if [ -z "${DISPLAY:-}" ]; then
  echo "palette_xvfb_test.sh runs on an X server: with_xvfb.sh palette_xvfb_test.sh ..." >&2
  exit 2
fi
if ! command -v xdotool >/dev/null; then
  echo "SKIPPED: xdotool is not installed (scripts/setup-deps.sh installs it)"
  exit 77
fi
if [ ! -s "$(dirname "$markplate")/Flowchart.zrt" ]; then
  echo "FAILED: Flowchart.zrt is not beside $markplate" >&2
  exit 1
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
  [ -s "$work/probe.log" ] && sed 's/^/  probe: /' "$work/probe.log" >&2
  [ -s "$work/editor.log" ] && sed 's/^/  editor: /' "$work/editor.log" >&2
  exit 1
}

# Runs a command until it succeeds, for at most 30 seconds; its output is kept in $work/out.
poll() {
  local deadline=$((SECONDS + 30))
  until "$@" >"$work/out" 2>"$work/probe.log"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

image="$work/Marker.png"
"$probe" make "$image" 400 300 || fail "cannot write the test image"
cp "$image" "$work/original.png"

"$markplate" edit "$image" >"$work/editor.log" 2>&1 &
editor=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Marker - ' | head -n 1) ||
  fail "no editor window named after the image appeared"
xdotool windowfocus --sync "$window"

poll "$probe" origin "$window" "$work/original.png" || fail "the window does not show the image"
read -r origin_x origin_y <"$work/out"

# The step marker "1": the topmost area of its red in the palette panel.
poll "$palette_probe" find "$window" 220 30 30 || fail "the palette does not show the red step marker"
read -r from_x from_y <"$work/out"

# Pressed on the marker, moved in steps to image pixel (200, 150) and released there. The first steps
# stay within the 4-pixel threshold.
to_x=$((origin_x + 200))
to_y=$((origin_y + 150))
xdotool mousemove --window "$window" "$from_x" "$from_y" mousedown 1
for step in 1 2; do
  sleep 0.05
  xdotool mousemove --window "$window" "$((from_x - step))" "$from_y"
done
for step in 1 2 3 4 5 6; do
  sleep 0.05
  xdotool mousemove --window "$window" \
    "$((from_x + (to_x - from_x) * step / 6))" "$((from_y + (to_y - from_y) * step / 6))"
done
sleep 0.05
xdotool mouseup 1

poll "$probe" look "$window" "$work/original.png" marked:197,147,203,153 same:0,0,150,100 ||
  fail "the dropped marker is not shown on the image at the drop point"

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

# The marker (about 19 pixels across, its centre on the 1 mm grid near the drop point) and nothing else.
"$probe" file "$work/original.png" "$image" marked:197,147,203,153 drawn:180,130,220,170 \
  2>"$work/probe.log" ||
  fail "the written image does not hold the dropped marker as expected"
echo "markplate edit: a step marker dragged from the palette onto the image, applied, exit 0, file checked"
