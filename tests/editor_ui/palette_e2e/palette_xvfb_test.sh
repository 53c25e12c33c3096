#!/usr/bin/env bash
# A template dragged from the palette in the real `markplate edit` on a real X server (Xvfb), driven by
# synthetic pointer and key events (xdotool): the red step marker "1" of the palette that ships with the
# program is dragged onto the image, the window is closed and the question answered with its default
# button, "Standard". The editor exits with 0 and the image file holds the marker where it was dropped;
# every other pixel is as it was.
#   with_xvfb.sh palette_xvfb_test.sh MARKPLATE DRAWING_PROBE PALETTE_PROBE
set -euo pipefail
markplate=$1
probe=$2
palette_probe=$3

# shellcheck source=../../plugin/e2e/x_session.sh
source "$(dirname "$0")/../../plugin/e2e/x_session.sh" palette_xvfb_test.sh

# The palette ships beside the program in a build folder, in share/markplate when installed.
[ -s "$(dirname "$markplate")/Flowchart.zrt" ] || [ -s "$(dirname "$markplate")/../share/markplate/Flowchart.zrt" ] ||
  fail "Flowchart.zrt is neither beside $markplate nor in its share/markplate"

make_test_image Marker.png 400 300

start_editor "$markplate" "$image"
find_image_origin "$work/original.png"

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

shows marked:197,147,203,153 same:0,0,150,100 || fail "the dropped marker is not shown on the image at the drop point"

close_and_apply Return
expect_exit 0

# The marker (about 19 pixels across, its centre on the 1 mm grid near the drop point) and nothing else.
"$probe" file "$work/original.png" "$image" marked:197,147,203,153 drawn:180,130,220,170 \
  2>"$work/probe.log" ||
  fail "the written image does not hold the dropped marker as expected"
echo "markplate edit: a step marker dragged from the palette onto the image, applied, exit 0, file checked"
