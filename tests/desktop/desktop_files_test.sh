#!/usr/bin/env bash
# The desktop files checked by the desktop's own tools: the entry by desktop-file-validate, the metainfo
# by appstreamcli, the file types by update-mime-database and xdg-mime (a diagram and a palette without
# an extension are recognised by their first bytes, with one by its extension), the entry's image types
# against what Qt writes back, the icons' sizes.
#   desktop_files_test.sh SOURCE_FOLDER BUILD_FOLDER PROBE DIAGRAM PALETTE
# Exit status 77 (skipped) when a tool is missing.
set -uo pipefail
source_folder=$1 build_folder=$2 probe=$3 diagram=$4 palette=$5
app=org.markplate.Markplate

for tool in desktop-file-validate appstreamcli update-mime-database xdg-mime mimetype; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/setup-deps.sh installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# Clean: no error, warning or hint.
if ! out=$(desktop-file-validate "$source_folder/$app.desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
if ! out=$(appstreamcli validate --no-net --no-color "$build_folder/$app.metainfo.xml" 2>&1); then
  fail "appstreamcli validate: $out"
elif grep -qE '^[EWI]:' <<<"$out"; then
  fail "appstreamcli validate reports: $out"
fi

# A MIME database of our own, with the system's beneath it.
mkdir -p "$work/data/mime/packages"
cp "$source_folder/$app.xml" "$work/data/mime/packages/"
update-mime-database "$work/data/mime" >/dev/null 2>&1 || fail "update-mime-database refused $app.xml"
cp "$diagram" "$work/diagram"
cp "$palette" "$work/palette"
printf 'not a diagram\n' >"$work/text.zrd"
query() { XDG_DATA_HOME="$work/data" XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP= xdg-mime query filetype "$1"; }
for case in "diagram application/x-markplate-diagram" "palette application/x-markplate-palette"; do
  read -r file expected <<<"$case"
  got=$(query "$work/$file")
  [ "$got" = "$expected" ] || fail "xdg-mime says '$got' for a $file without extension, expected $expected"
done
got=$(query "$work/text.zrd")
[ "$got" = application/x-markplate-diagram ] || fail "xdg-mime says '$got' for text.zrd (by its extension)"

"$probe" types "$source_folder/$app.desktop" || fail "the entry offers image types Qt cannot write back"
"$probe" icons "$build_folder/icons/hicolor" || fail "an icon is not of its folder's size"

[ "$failed" -eq 0 ] && echo "desktop files: validators clean, file types recognised, icons sized"
exit "$failed"
