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

# shellcheck source=SCRIPTDIR/x_session.sh
source "$(dirname "$0")/x_session.sh" edit_drawing_test.sh

image="$work/Two boxes.png"
if [ -n "$source_image" ]; then
  cp "$source_image" "$image"
else
  "$probe" make "$image" 400 300 || fail "cannot write the test image"
fi
cp "$image" "$work/original.png"

start_editor "$markplate" "$image"
find_image_origin "$work/original.png"

# The rectangles: about (40, 40)-(120, 100) and (240, 160)-(320, 220) (the dragged corners go to the
# 1 mm grid), white with a black outline. Their right and left middle link points are near (120, 69) and
# (240, 189).
click_toolbar button "Draw rectangle"
drag 40 40 120 100
shows white:50,50,110,88 || fail "the first rectangle is not shown"
xdotool key F5
drag 240 160 320 220
shows white:250,170,310,208 || fail "F5 did not draw the second rectangle"

# The connector from link point to link point. It is pressed 3 pixels below the first one and snaps to
# it: it leaves the first rectangle at the height of its middle (69), not at the pointer's (72).
click_toolbar button "Draw connector"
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

# Close, and apply with the question's default button, "Standard".
close_and_apply Return
expect_exit 0

# The file: a PNG of the same size and pixel kind; the rectangles where they were before the undone move,
# the connector between them, nothing at the undone place, and nothing changed outside the drawing.
"$probe" file "$work/original.png" "$image" \
  white:50,50,110,88 white:250,170,310,208 same:246,226,314,254 \
  marked:124,66,134,70 same:124,72,134,76 marked:226,186,236,194 \
  drawn:36,36,124,104 drawn:236,156,324,224 drawn:116,60,244,200 2>"$work/probe.log" ||
  fail "the written image does not hold the drawing as expected"
echo "markplate edit: two rectangles and a glued connector drawn, a move undone, applied, exit 0, file checked"
