#!/usr/bin/env bash
# The manual's recipe for drawing the labels of one picture onto another, end to end: a rectangle drawn
# over image A in the real `markplate edit`, the drawing exported with F12 ("Export as diagram...") through
# the file dialog, the editor closed and the drawing applied; then `markplate render labels.zrd B -o out`.
# The exported diagram carries image A as the picture beneath the drawing: onto B only the rectangle is
# drawn, and every pixel of B outside it is as it was.
#   with_xvfb.sh edit_export_render_test.sh MARKPLATE DRAWING_PROBE IMAGE_B
set -euo pipefail
markplate=$1
probe=$2
image_b=$3

# shellcheck source=SCRIPTDIR/x_session.sh
source "$(dirname "$0")/x_session.sh" edit_export_render_test.sh

make_test_image Screenshot.png 400 300
cp "$image_b" "$work/photo.png"

start_editor "$markplate" "$image"
find_image_origin "$work/original.png"

# The rectangle: about (40, 40)-(120, 100), white with a black outline.
click_toolbar button "Draw rectangle"
drag 40 40 120 100
shows white:50,50,110,88 || fail "the rectangle is not shown"

# F12 asks for the diagram's name in the file dialog, whose name field has the keyboard.
diagram="$work/labels.zrd"
exported=""
for _ in 1 2 3; do
  xdotool windowfocus --sync "$window"
  xdotool key F12
  dialog=$(timeout 15 xdotool search --sync --onlyvisible --name '^Save As$' | head -n 1) || continue
  xdotool windowfocus --sync "$dialog"
  xdotool key --delay 50 ctrl+a
  xdotool type --delay 20 "$diagram"
  xdotool key --delay 50 Return
  for _ in $(seq 100); do
    [ -s "$diagram" ] && break
    sleep 0.1
  done
  if [ -s "$diagram" ]; then
    exported=yes
    break
  fi
  xdotool key Escape
done
[ -n "$exported" ] || fail "F12 did not export the diagram to $diagram"

close_and_apply Return
expect_exit 0

"$markplate" render "$diagram" "$work/photo.png" -o "$work/out.png" 2>"$work/probe.log" ||
  fail "markplate render could not draw the exported diagram onto another image"
"$probe" file "$work/photo.png" "$work/out.png" white:50,50,110,88 marked:38,38,122,42 drawn:34,34,126,106 \
  2>"$work/probe.log" || fail "the other image holds more than the rectangle, or not the rectangle"
echo "markplate edit: a rectangle drawn and exported with F12; render put only the rectangle onto another image"
