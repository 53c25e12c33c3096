#!/usr/bin/env bash
# The zoom box of the real `markplate edit` on a real X server with a window manager, typed into with
# synthetic key events (xdotool) as a keyboard types: "120" and Enter shows the image at 120 %, and the next
# letter opens the quick action search instead of landing in the box; "2*50%" and Enter shows it at 100 %;
# "20000%" and Enter says "Invalid numeric value" in an error box; F10 in the box opens the search; Escape
# in the box gives the keys back to the canvas. The window is then closed without applying (exit 2).
#   with_xvfb.sh zoom_box_xvfb_test.sh MARKPLATE DRAWING_PROBE
set -euo pipefail
markplate=$1
probe=$2

# shellcheck source=../../plugin/e2e/x_session.sh
source "$(dirname "$0")/../../plugin/e2e/x_session.sh" zoom_box_xvfb_test.sh

make_test_image Zoomed.png 160 120

start_editor "$markplate" "$image"
find_image_origin "$work/original.png"

# The zoom box follows the "Move canvas" button on the toolbar.
poll "$probe" button "$window" "Move canvas" || fail "no \"Move canvas\" button found"
read -r hand_x hand_y <"$work/out"
zoom_x=$((hand_x + 40))

# Clicks into the zoom box, replaces its text by typing TEXT and presses Enter.
type_zoom() {
  xdotool mousemove --window "$window" "$zoom_x" "$hand_y" click 1
  sleep 0.2
  xdotool key ctrl+a
  xdotool type --delay 50 "$1"
  xdotool key Return
}

# Whether a window named NAME shows within a few seconds; its id in $found.
appears() {
  found=$(timeout 5 xdotool search --sync --onlyvisible --name "$1" | head -n 1) || return 1
  [ -n "$found" ]
}

# Closes the quick action search with Escape and waits until it is gone.
close_search() {
  xdotool key Escape
  for _ in $(seq 25); do
    xdotool search --onlyvisible --name '^Menu search$' >/dev/null || return 0
    sleep 0.2
  done
  fail "the quick action search did not close"
}

# The page's width on the screen, with its shadow: 160 pixels and a few at 100 %.
shown_width() {
  "$probe" span "$window" "$origin_x" "$((origin_y + 10))" 2>"$work/probe.log"
}
zoomed_to() {
  local width
  width=$(shown_width) || return 1
  [ "$width" -ge "$1" ] && [ "$width" -le "$(($1 + 12))" ]
}
zoomed_to 158 || fail "the page is $(shown_width) pixels wide at 100 %"

# "120" is no item of the list (an item's text would be completed and picked).
type_zoom 120
poll zoomed_to 190 || fail "\"120\" and Enter did not zoom to 120 %: the page is $(shown_width) pixels wide"
xdotool key g
appears '^Menu search$' || fail "after Enter the letter g did not open the quick action search"
close_search

type_zoom '2*50%'
poll "$probe" origin "$window" "$work/original.png" || fail "\"2*50%\" and Enter did not zoom to 100 %"

type_zoom '20000%'
appears '^Error$' || fail "\"20000%\" gave no error box"
xdotool windowactivate --sync "$found" key Return
sleep 0.5
poll "$probe" origin "$window" "$work/original.png" || fail "the refused zoom changed the view"

# F10 in the box: the quick action search.
xdotool windowactivate --sync "$window"
xdotool mousemove --window "$window" "$zoom_x" "$hand_y" click 1
sleep 0.2
xdotool key F10
appears '^Menu search$' || fail "F10 in the zoom box did not open the quick action search"
close_search

# Escape in the box, then a letter: the search again.
xdotool mousemove --window "$window" "$zoom_x" "$hand_y" click 1
sleep 0.2
xdotool key Escape
xdotool key g
appears '^Menu search$' || fail "after Escape the letter g did not open the quick action search"
close_search

xdotool windowactivate --sync "$window"
xdotool key --delay 100 alt+f c
expect_exit 2
cmp -s "$image" "$work/original.png" || fail "the image file changed"
echo "markplate edit: the zoom box takes typed zooms, reports a bad one and gives the keys back"
