#!/usr/bin/env bash
# The real `markplate edit` with QT_SCALE_FACTOR=2 on a real X server with a window manager: the first
# window fits the screen, and the canvas shows the image's pixels as they will be written, each as a block
# of 2 x 2 screen pixels. Closed without applying (exit 2).
#   with_xvfb.sh hidpi_xvfb_test.sh MARKPLATE DRAWING_PROBE
set -euo pipefail
markplate=$1
probe=$2

# shellcheck source=../../plugin/e2e/x_session.sh
source "$(dirname "$0")/../../plugin/e2e/x_session.sh" hidpi_xvfb_test.sh

make_test_image Scaled.png 160 120

QT_SCALE_FACTOR=2 start_editor "$markplate" "$image"
poll "$probe" origin "$window" "$work/original.png" 2 ||
  fail "the canvas does not show the image's pixels as 2 x 2 blocks"

read -r screen_width screen_height < <(xdotool getdisplaygeometry)
eval "$(xdotool getwindowgeometry --shell "$window")"
# shellcheck disable=SC2153 # X, Y, WIDTH and HEIGHT come from xdotool
if [ "$X" -lt 0 ] || [ "$Y" -lt 0 ] || [ $((X + WIDTH)) -gt "$screen_width" ] ||
  [ $((Y + HEIGHT)) -gt "$screen_height" ]; then
  fail "the window ${WIDTH}x${HEIGHT} at $X,$Y does not fit the ${screen_width}x${screen_height} screen"
fi

xdotool windowactivate --sync "$window"
xdotool key --delay 100 alt+f c
expect_exit 2
echo "markplate edit at scale 2: the window fits the screen and shows the image's pixels as 2 x 2 blocks"
