#!/usr/bin/env bash
# The real `markplate edit` on Wayland, under weston:
# - on weston's headless backend, natively (Qt's wayland platform) and under XWayland (xcb): the editor
#   opens over the image, a rectangle is drawn, the question is answered "Standard" and the image file
#   holds the drawing. The headless backend has no seat, so no program can send input: the test hook
#   preloaded into the editor (session_hook) plays the keys and the drag inside the process;
# - the clipboard round trip with wl-clipboard needs a seat, which weston's X11 backend has (on the X
#   server that with_xvfb.sh started): the drawing copied in the editor is read by wl-paste as PNG and as
#   the diagram format, and a red picture that wl-copy offers is pasted into the editor and applied.
#   with_xvfb.sh edit_wayland_test.sh MARKPLATE DRAWING_PROBE SESSION_HOOK
# Exit status 77 (skipped) when weston or wl-clipboard is missing.
set -uo pipefail
markplate=$1
probe=$2
hook=$3

for tool in weston wl-copy wl-paste rsvg-convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir "$XDG_CONFIG_HOME"
unset WAYLAND_DISPLAY
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# Starts weston with socket NAME and the given options; waits for its socket.
start_weston() {
  local name=$1
  shift
  weston --socket="$name" --no-config --idle-time=0 --shell=kiosk-shell.so --log="$work/$name.log" "$@" \
    >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do
    [ -S "$XDG_RUNTIME_DIR/$name" ] && return 0
    sleep 0.1
  done
  fail "weston $* did not start: $(tail -3 "$work/$name.log")"
  return 1
}

# Runs one editing session through the hook (its rectangle covers about (90, 90)-(210, 162) of the canvas,
# where the image is shown at 100 %, a few pixels in) on image LABEL.png (environment: the arguments) and checks
# the platform it ran on and the file it wrote.
session() {
  local label=$1 platform=$2 status=0
  shift 2
  "$probe" make "$work/$label.png" 400 300 && cp "$work/$label.png" "$work/$label-original.png"
  env "$@" LD_PRELOAD="$hook" SESSION_HOOK_REPORT="$work/$label.report" SESSION_HOOK_DIR="$work" \
    timeout 90 "$markplate" edit "$work/$label.png" >"$work/$label.log" 2>&1 || status=$?
  grep -qx "platform $platform" "$work/$label.report" 2>/dev/null ||
    fail "$label: the editor did not run on $platform: $(cat "$work/$label.report" "$work/$label.log" 2>/dev/null)"
  [ "$status" -eq 0 ] || fail "$label: exit status $status, expected 0: $(cat "$work/$label.log")"
  "$probe" file "$work/$label-original.png" "$work/$label.png" white:120,120,160,150 "${extra_rules[@]}" \
    2>"$work/probe.log" || fail "$label: the image does not hold the drawing: $(cat "$work/probe.log")"
}
extra_rules=()

if start_weston headless --backend=headless-backend.so --use-pixman --width=1280 --height=1024; then
  session wayland wayland QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=headless
fi

if command -v Xwayland >/dev/null &&
  start_weston xwayland --backend=headless-backend.so --use-pixman --width=1280 --height=1024 --xwayland; then
  xdisplay=""
  for _ in $(seq 100); do
    xdisplay=$(grep -o 'xserver listening on display :[0-9]*' "$work/xwayland.log" | grep -o ':[0-9]*$')
    [ -n "$xdisplay" ] && break
    sleep 0.1
  done
  if [ -n "$xdisplay" ]; then
    session xwayland xcb QT_QPA_PLATFORM=xcb DISPLAY="$xdisplay" WAYLAND_DISPLAY=
  else
    fail "weston's XWayland did not start: $(tail -3 "$work/xwayland.log")"
  fi
else
  echo "XWayland is not installed: the XWayland session is left out"
fi

# The clipboard round trip, on weston's X11 backend (it has a seat).
if [ -n "${DISPLAY:-}" ] && start_weston seat --backend=x11-backend.so --use-pixman --width=1024 --height=768; then
  export WAYLAND_DISPLAY=seat
  printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="30"><rect width="40" height="30" fill="#f00"/></svg>' \
    >"$work/red.svg"
  rsvg-convert "$work/red.svg" -o "$work/red.png"
  (
    extra_rules=(reds:0,0,399,299)
    session clipboard wayland QT_QPA_PLATFORM=wayland SESSION_HOOK_CLIPBOARD=1
    grep -qx pasted "$work/clipboard.report" || fail "the editor did not paste"
    exit "$failed"
  ) &
  editor=$!
  pids+=("$editor")
  for _ in $(seq 300); do
    grep -qx copied "$work/clipboard.report" 2>/dev/null && break
    sleep 0.1
  done
  sleep 0.5
  types=$(timeout 20 wl-paste --list-types 2>&1)
  for type in image/png application/x-zindrel-diagram; do
    grep -qx "$type" <<<"$types" || fail "wl-paste is not offered $type (offered: $(tr '\n' ' ' <<<"$types"))"
  done
  timeout 20 wl-paste --type image/png >"$work/copied.png" 2>"$work/wl-paste.log"
  [ "$(head -c 4 "$work/copied.png" | od -An -c | tr -d ' ')" = '211PNG' ] ||
    fail "wl-paste did not read a PNG of the copy: $(cat "$work/wl-paste.log")"
  timeout 20 wl-copy --type image/png <"$work/red.png" 2>"$work/wl-copy.log" ||
    fail "wl-copy could not offer the red picture: $(cat "$work/wl-copy.log")"
  touch "$work/paste"
  wait "$editor" || failed=1
  grep -qx copied "$work/clipboard.report" || fail "the editor did not copy"
fi

[ "$failed" -eq 0 ] && echo "markplate edit on Wayland: native and XWayland sessions applied, clipboard round trip with wl-clipboard"
exit "$failed"
