#!/usr/bin/env bash
# The real `markplate edit` on a real X server (Xvfb), driven by synthetic key events (xdotool): the
# editor window appears with the caption made from the image's name and shows the image on its page;
# closing it without drawing exits with status 2 and leaves the file byte for byte as it was.
#   with_xvfb.sh edit_window_test.sh MARKPLATE WINDOW_PROBE IMAGE
set -euo pipefail
markplate=$1
probe=$2
source_image=$3

if [ -z "${DISPLAY:-}" ]; then
  echo "edit_window_test.sh runs on an X server: with_xvfb.sh edit_window_test.sh ..." >&2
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
  [ -s "$work/editor.log" ] && sed 's/^/  editor: /' "$work/editor.log" >&2
  exit 1
}

image="$work/Holiday photo.png"
cp "$source_image" "$image"
cp "$source_image" "$work/original.png"

"$markplate" edit "$image" >"$work/editor.log" 2>&1 &
editor=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Holiday photo - ' | head -n 1) ||
  fail "no editor window named after the image appeared"
caption=$(xdotool getwindowname "$window")
echo "window $window: $caption"
[ "$caption" = "Holiday photo - Vector graphics editor" ] || fail "caption '$caption'"

# The page shows the image at 100 %; painting may take a moment after the window maps.
shown=no
for _ in $(seq 50); do
  if "$probe" "$window" "$image" "$work/window.png" 2>"$work/probe.log"; then
    shown=yes
    break
  fi
  sleep 0.2
done
[ "$shown" = yes ] || fail "the window does not show the image: $(cat "$work/probe.log")"

# Close it as a person does without a mouse: the File menu, then Close.
xdotool windowfocus --sync "$window"
xdotool key --delay 100 alt+f
sleep 0.5
xdotool key c

status=0
timeout 30 tail --pid="$editor" -f /dev/null || fail "the editor did not close"
wait "$editor" || status=$?
editor=""
[ "$status" -eq 2 ] || fail "exit status $status, expected 2 (closed without applying)"
cmp -s "$image" "$work/original.png" || fail "the image file changed"
echo "markplate edit: window shown, closed without applying, exit 2, file unchanged"
