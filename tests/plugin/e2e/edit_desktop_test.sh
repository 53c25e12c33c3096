#!/usr/bin/env bash
# `markplate edit` as the desktop starts it, on a real X server (Xvfb) with synthetic key and pointer events
# (xdotool), with Qt's own file dialog:
# - from the menu, without an image: the file dialog asks for one and the editor opens over it; the next
#   start's dialog opens in the folder of that recent image (a bare name typed there is found);
# - an image on a read-only medium: on the command line the one-line error says where the result can go
#   (-o); with --desktop (the menu entry) the editor first offers "Save image as...", and the drawing
#   applied lands in the file chosen there, the medium untouched.
# As root the medium is a tmpfs mounted read-only in a mount namespace of the editor's own; otherwise a
# folder without write permission.
#   with_xvfb.sh edit_desktop_test.sh MARKPLATE DRAWING_PROBE
set -euo pipefail
markplate=$1
probe=$2

# shellcheck source=SCRIPTDIR/x_session.sh
source "$(dirname "$0")/x_session.sh" edit_desktop_test.sh
export MARKPLATE_WIDGET_FILE_DIALOG=1
cd /

# Types TEXT into the name field of the file dialog titled TITLE (it has the focus) and presses Return.
answer_file_dialog() {
  local title=$1 text=$2 dialog
  dialog=$(timeout 30 xdotool search --sync --onlyvisible --name "^$title\$" | head -n 1) ||
    fail "no \"$title\" dialog appeared"
  xdotool windowfocus --sync "$dialog"
  sleep 0.3
  xdotool key ctrl+a
  xdotool type --delay 10 "$text"
  xdotool key Return
}

# Waits for the editor window of the image NAME and closes it without drawing (exit status 2).
close_unchanged() {
  window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$1 - " | head -n 1) ||
    fail "no editor window for \"$1\" appeared"
  xdotool windowfocus --sync "$window"
  xdotool key --delay 100 alt+f
  sleep 0.5
  xdotool key c
  expect_exit 2
}

mkdir "$work/pictures"
"$probe" make "$work/pictures/Menu pick.png" 300 200 || fail "cannot write the test image"

"$markplate" edit >"$work/editor.log" 2>&1 &
editor=$!
answer_file_dialog Open "$work/pictures/Menu pick.png"
close_unchanged "Menu pick"

"$markplate" edit >"$work/editor.log" 2>&1 &
editor=$!
answer_file_dialog Open "Menu pick.png"
close_unchanged "Menu pick"

# The read-only medium.
medium="$work/medium"
mkdir "$medium"
"$probe" make "$work/original.png" 400 300 || fail "cannot write the test image"
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && unshare -m true 2>/dev/null; then
  on_medium() {
    unshare -m sh -c 'mount -t tmpfs none "$1" && cp "$2" "$1/Card.png" && mount -o remount,ro "$1" &&
      shift 2 && exec "$@"' sh "$medium" "$work/original.png" "$@"
  }
else
  cp "$work/original.png" "$medium/Card.png"
  chmod a-w "$medium"
  on_medium() { "$@"; }
fi

status=0
on_medium "$markplate" edit "$medium/Card.png" >"$work/editor.log" 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "on the command line: exit status $status, expected 1"
grep -q "^markplate: edit: cannot write '$medium/Card.png'.*-o" "$work/editor.log" ||
  fail "the command line's error does not say where the result can go"

result="$work/pictures/Card annotated.png"
on_medium "$markplate" edit --desktop "$medium/Card.png" >"$work/editor.log" 2>&1 &
editor=$!
question=$(timeout 30 xdotool search --sync --onlyvisible --name '^Warning$' | head -n 1) ||
  fail "the editor did not say before opening that it cannot write the image"
xdotool windowfocus --sync "$question"
xdotool key Return
answer_file_dialog "Save As" "$result"
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^Card - " | head -n 1) ||
  fail "the editor did not open after \"Save image as...\""
xdotool windowfocus --sync "$window"
find_image_origin "$work/original.png"
click_toolbar button "Draw rectangle"
drag 40 40 120 100
shows white:50,50,110,88 || fail "the rectangle is not shown"
close_and_apply Return
expect_exit 0
"$probe" file "$work/original.png" "$result" white:50,50,110,88 drawn:36,36,124,104 2>"$work/probe.log" ||
  fail "the chosen file does not hold the drawing"
if [ -f "$medium/Card.png" ]; then
  cmp -s "$medium/Card.png" "$work/original.png" || fail "the image on the read-only medium changed"
  chmod u+w "$medium"
fi
echo "markplate edit from the desktop: file dialog with the recent folder, read-only image saved elsewhere"
