#!/usr/bin/env bash
# The real `markplate edit` on a real X server (Xvfb), driven by synthetic key events (xdotool): the
# editor window appears with the caption made from the image's name and shows the image on its page;
# closing it without drawing exits with status 2 and leaves the file byte for byte as it was.
#   with_xvfb.sh edit_window_test.sh MARKPLATE WINDOW_PROBE IMAGE
set -euo pipefail
markplate=$1
probe=$2
source_image=$3

# shellcheck source=SCRIPTDIR/x_session.sh
source "$(dirname "$0")/x_session.sh" edit_window_test.sh

image="$work/Holiday photo.png"
cp "$source_image" "$image"
cp "$source_image" "$work/original.png"

start_editor "$markplate" "$image"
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

expect_exit 2
cmp -s "$image" "$work/original.png" || fail "the image file changed"
echo "markplate edit: window shown, closed without applying, exit 2, file unchanged"
