#!/usr/bin/env bash
# Grouping, colouring and turning in the real `markplate edit` on a real X server (Xvfb), driven by
# synthetic pointer and key events (xdotool): two rectangles of different widths are drawn, selected
# together with a rubber band, grouped with Ctrl+G, given a red fill with the toolbar's "Fill color"
# button and its colour dialog, turned by 90 degrees counter-clockwise with Object > Rotate > Rotate 90°,
# copied and pasted through the clipboard (Ctrl+C, Ctrl+V), the copy dragged beside the first, and applied
# with "Standard". The written image holds the turned pair of red rectangles twice, the wide one below and
# the narrow one above, and nothing anywhere else.
#   with_xvfb.sh edit_group_test.sh MARKPLATE DRAWING_PROBE
set -euo pipefail
markplate=$1
probe=$2

# shellcheck source=SCRIPTDIR/x_session.sh
source "$(dirname "$0")/x_session.sh" edit_group_test.sh

make_test_image Pair.png 400 300

start_editor "$markplate" "$image"
find_image_origin "$work/original.png"

# A: about (40, 120)-(120, 180), 80 x 60; B: about (180, 120)-(220, 180), 40 x 60 (the dragged corners
# go to the 1 mm grid). White with a black outline.
click_toolbar button "Draw rectangle"
drag 40 120 120 180
xdotool key F5
drag 180 120 220 180
shows white:48,128,112,172 white:188,128,212,172 || fail "the rectangles are not shown"

# Both in one rubber band from an empty place: each shows its handles (the top right one of A, the top
# left one of B). Then one group: its handles go round the pair (the top middle one between them).
drag 20 100 240 200
shows marked:116,116,124,124 marked:176,116,184,124 same:126,116,134,124 ||
  fail "the rubber band did not select both rectangles"
xdotool key ctrl+g
shows marked:126,116,134,124 || fail "Ctrl+G did not group the rectangles"

# The fill of the group: the toolbar's fill colour button opens the colour dialog; its HTML field takes
# the colour.
click_toolbar attribute 3
dialog=$(timeout 15 xdotool search --sync --onlyvisible --name '^Select Colou?r$' | head -n 1) ||
  fail "the fill colour button did not open the colour dialog"
xdotool windowfocus --sync "$dialog"
xdotool key --delay 50 alt+h ctrl+a
xdotool type --delay 50 '#ff0000'
xdotool key --delay 50 Return
shows red:48,128,112,172 red:188,128,212,172 || fail "the group was not filled red"

# Turned by 90 degrees counter-clockwise about the middle of the pair, (130, 150): A goes below it, to
# about (100, 160)-(160, 240), B above it, to about (100, 60)-(160, 100). Object > Rotate > Rotate 90°.
rotated=""
for _ in 1 2 3; do
  xdotool windowfocus --sync "$window"
  xdotool key --delay 150 alt+o r r
  if shows red:110,170,150,230 red:110,70,150,90 same:46,126,92,174 same:186,126,214,174; then
    rotated=yes
    break
  fi
  xdotool key Escape Escape
done
[ -n "$rotated" ] || fail "Rotate 90° did not turn the group counter-clockwise"

# A copy through the clipboard: Ctrl+V puts it one grid step (1 mm) lower right and makes it the active
# object; dragged by its body about 180 pixels to the right, it stands beside the first pair (without the
# copy, the drag would take the first pair away).
xdotool windowfocus --sync "$window"
xdotool key --delay 100 ctrl+c ctrl+v
drag 134 204 314 204
shows red:290,170,330,230 red:290,70,330,90 red:110,170,150,230 red:110,70,150,90 same:200,60,240,240 ||
  fail "the pasted copy of the group was not dragged beside the first"
if [ -n "${MARKPLATE_SCREENSHOT:-}" ]; then
  cp "$work/shot.png" "$MARKPLATE_SCREENSHOT"
fi

close_and_apply Return
expect_exit 0

"$probe" file "$work/original.png" "$image" \
  red:110,170,150,230 red:110,70,150,90 red:290,170,330,230 red:290,70,330,90 same:46,126,92,174 \
  same:186,126,214,174 drawn:92,52,168,248 drawn:272,52,356,256 2>"$work/probe.log" ||
  fail "the written image does not hold the turned red group and its copy as expected"
echo "markplate edit: two rectangles grouped by rubber band and Ctrl+G, filled red, turned 90 degrees, copied, pasted, moved, applied, file checked"
