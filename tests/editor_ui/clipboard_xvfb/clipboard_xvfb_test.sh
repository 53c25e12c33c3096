#!/usr/bin/env bash
# The clipboard between the editor and programs that are not ours, on the X server that with_xvfb.sh
# started:   clipboard_xvfb_test.sh CLIPBOARD_PROBE
# A copy from the editor is read by xclip as PNG (the pixels of the same objects drawn alone) and as SVG
# (drawn by rsvg-convert), while the window is open and after it has closed; text and a PNG that xclip
# offers paste into the editor as a text object and a picture; a program that offers SVG and PNG pastes
# the one it lists first.
# Exit status 77 (skipped) when xclip or rsvg-convert is missing.
set -uo pipefail
probe=$1

for tool in xclip rsvg-convert; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
server=""
offer=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$offer" ] && kill "$offer" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# Starts the probe's copy in the background and waits for its "ready".
serve_copy() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -f "$work/ready"
  "$probe" copy "$work" "$@" >"$work/ready" 2>"$work/probe.log" &
  server=$!
  for _ in $(seq 300); do
    grep -q ready "$work/ready" 2>/dev/null && return 0
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  fail "the probe did not copy: $(cat "$work/probe.log")"
  return 1
}

check_copy() {
  local when=$1
  local targets
  targets=$(timeout 20 xclip -o -selection clipboard -t TARGETS)
  for type in application/x-zindrel-diagram image/png image/svg+xml; do
    grep -qx "$type" <<<"$targets" || fail "$when: $type is not offered (offered: $(tr '\n' ' ' <<<"$targets"))"
  done
  timeout 20 xclip -o -selection clipboard -t image/png >"$work/got.png" || fail "$when: xclip could not read the PNG"
  "$probe" same "$work/expected.png" "$work/got.png" || fail "$when: the PNG differs from the objects drawn alone"
  timeout 20 xclip -o -selection clipboard -t image/svg+xml >"$work/got.svg" || fail "$when: xclip could not read the SVG"
  rsvg-convert "$work/got.svg" -o "$work/svg.png" || fail "$when: rsvg-convert could not draw the SVG"
  "$probe" shows "$work/svg.png" || fail "$when: the drawn SVG does not show the objects"
}

if serve_copy; then
  check_copy "window open"
fi
if serve_copy close; then
  check_copy "window closed"
fi
[ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
server=""

# xclip serves in the foreground with -quiet, so that it can be ended by its process id. Waits until the
# clipboard offers TYPE, that is until xclip owns it (a loaded machine may take a while to start it). An
# xclip that ends before it offers anything is started again, and its complaints are shown on failure.
offer_clipboard() {
  local type=$1 offered=""
  shift
  for _ in 1 2 3; do
    [ -n "$offer" ] && kill "$offer" 2>/dev/null && wait "$offer" 2>/dev/null
    xclip -quiet -selection clipboard "$@" >/dev/null 2>"$work/xclip.log" &
    offer=$!
    for _ in $(seq 100); do
      offered=$(timeout 5 xclip -o -selection clipboard -t TARGETS 2>/dev/null)
      grep -qx "$type" <<<"$offered" && return 0
      kill -0 "$offer" 2>/dev/null || break
      sleep 0.1
    done
  done
  fail "xclip did not offer $type (offered: $(tr '\n' ' ' <<<"$offered"); xclip said: $(tr '\n' ' ' <"$work/xclip.log"))"
  return 1
}

printf 'a\nb' >"$work/text"
if offer_clipboard UTF8_STRING -i "$work/text"; then
  got=$(timeout 30 "$probe" paste)
  [ "$got" = 'text a\nb' ] || fail "pasted text: '$got'"
fi

"$probe" sample "$work/sample.png" || fail "the probe could not write a sample picture"
if offer_clipboard image/png -t image/png -i "$work/sample.png"; then
  got=$(timeout 30 "$probe" paste)
  [ "$got" = "picture 101 51" ] || fail "pasted picture: '$got'"
fi

[ -n "$offer" ] && kill "$offer" 2>/dev/null && wait "$offer" 2>/dev/null
offer=""

# Another program's copy in two kinds: "Paste" follows the order of its TARGETS.
printf '<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20"><rect width="40" height="20" fill="red"/></svg>' \
  >"$work/sample.svg"
for order in "image/svg+xml image/png drawing" "image/png image/svg+xml picture 101 51"; do
  read -r first second expected <<<"$order"
  file_of() { if [ "$1" = image/png ]; then echo "$work/sample.png"; else echo "$work/sample.svg"; fi; }
  rm -f "$work/ready"
  "$probe" offer "$first" "$(file_of "$first")" "$second" "$(file_of "$second")" >"$work/ready" 2>"$work/probe.log" &
  server=$!
  for _ in $(seq 300); do
    grep -q ready "$work/ready" 2>/dev/null && break
    sleep 0.1
  done
  targets=$(timeout 20 xclip -o -selection clipboard -t TARGETS | grep -x -e image/png -e 'image/svg+xml' | tr '\n' ' ')
  [ "$targets" = "$first $second " ] || fail "the owner's TARGETS are not in its order: $targets"
  got=$(timeout 30 "$probe" paste)
  [ "$got" = "$expected" ] || fail "$first before $second pasted as '$got', expected '$expected'"
  kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  server=""
done

[ "$failed" -eq 0 ] && echo "clipboard interoperability: all checks passed"
exit "$failed"
