#!/usr/bin/env bash
# The Debian packages as a user gets them: made by scripts/package.sh from the build folder that
# scripts/test.sh built, installed on this machine with apt-get, the installed programs run from PATH
# (markplate render, markplate edit on Xvfb with a palette template dragged onto an image, GIMP's batch
# call of the installed bridge), the desktop's databases asked about our file types and entry, then both
# packages purged and the machine checked to be as it was (packages, files, file types).
#   scripts/test-package.sh [BUILD_DIR]
# Needs root (apt-get); skipped otherwise, and refused when markplate is already installed here.
set -uo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$repo/build}"
case "$build_dir" in /*) ;; *) build_dir="$PWD/$build_dir" ;; esac

if [ "$(id -u)" -ne 0 ]; then
  echo "test-package: SKIPPED: installing packages needs root"
  exit 0
fi
for package in markplate markplate-gimp; do
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok'; then
    echo "test-package: $package is installed on this machine; the test would replace it" >&2
    exit 1
  fi
done

work=$(mktemp -d)
failed=0
fail() {
  echo "test-package: FAILED: $*" >&2
  failed=1
}
apt_get() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }

"$repo/scripts/package.sh" "$build_dir" >"$work/package.log" 2>&1 || {
  cat "$work/package.log" >&2
  echo "test-package: FAILED: scripts/package.sh" >&2
  rm -rf "$work"
  exit 1
}
debs=("$build_dir"/packages/markplate_*.deb)
gimp_debs=("$build_dir"/packages/markplate-gimp_*.deb)
[ -e "${gimp_debs[0]}" ] || gimp_debs=()
grep -v '\.deb$' "$work/package.log" | sed 's/^/  package: /'

dpkg-query -W -f='${Package}\n' | sort >"$work/packages.before"
diagram_type_before=$(xdg-mime query filetype "$repo/examples/example.zrd" 2>/dev/null)

# Leaves the machine as it was, also when a check fails half-way: our packages and whatever apt-get
# installed with them are purged.
restore() {
  apt_get purge markplate markplate-gimp >"$work/purge.log" 2>&1
  dpkg-query -W -f='${Package}\n' | sort >"$work/packages.after"
  mapfile -t added < <(comm -13 "$work/packages.before" "$work/packages.after")
  if [ ${#added[@]} -gt 0 ]; then apt_get purge "${added[@]}" >>"$work/purge.log" 2>&1; fi
}
trap 'restore; rm -rf "$work"' EXIT

(cd "$build_dir/packages" && apt_get install --no-install-recommends ./"$(basename "${debs[0]}")" \
  ${gimp_debs:+./"$(basename "${gimp_debs[0]}")"}) >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "apt-get install"; exit 1; }
mapfile -t installed_files < <(dpkg -L markplate ${gimp_debs:+markplate-gimp} | sort -u)

version=$(sed -n 's/^project(Markplate VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
markplate=$(command -v markplate)
[ "$markplate" = /usr/bin/markplate ] || fail "markplate on PATH is '$markplate'"
[ "$(markplate --version)" = "markplate $version" ] || fail "markplate --version says '$(markplate --version)'"
[ "$(dpkg-query -W -f='${Version}' markplate)" = "$version" ] || fail "the package's version is not $version"
grep -q "<release version=\"$version\"" /usr/share/metainfo/org.markplate.Markplate.metainfo.xml ||
  fail "the metainfo's release is not $version"
dpkg-query -W -f='${Depends}' markplate | grep -q 'libqt6widgets6' ||
  fail "markplate's Depends lacks Qt: $(dpkg-query -W -f='${Depends}' markplate)"

# render: the same pixels as the program of the build folder.
cd "$work" || exit 1
markplate render "$repo/examples/example.zrd" "$repo/examples/example.png" -o installed.png ||
  fail "the installed markplate render failed"
"$build_dir/markplate" render "$repo/examples/example.zrd" "$repo/examples/example.png" -o built.png
cmp -s installed.png built.png || fail "the installed markplate render draws other pixels"

# edit on Xvfb: the installed program loads its library from lib/<architecture>/markplate and its palette from
# share/markplate; a template dragged from that palette lands in the image.
bash "$repo/tests/plugin/e2e/with_xvfb.sh" bash "$repo/tests/editor_ui/palette_e2e/palette_xvfb_test.sh" \
  "$markplate" "$build_dir/drawing_probe" "$build_dir/palette_probe" >"$work/edit.log" 2>&1 ||
  { sed 's/^/  edit: /' "$work/edit.log" >&2; fail "the installed markplate edit"; }

# The desktop's databases know our file types and entry (the packages' triggers updated them).
printf '\003ZRd' >"$work/no extension"
cat "$repo/examples/example.zrd" >>"$work/no extension"
got=$(xdg-mime query filetype "$work/no extension")
[ "$got" = application/x-markplate-diagram ] || fail "xdg-mime query filetype says '$got' for a diagram"
grep -q 'image/png=.*org.markplate.Markplate.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "the desktop database does not offer Markplate for PNG images"
[ -f /usr/share/icons/hicolor/48x48/apps/org.markplate.Markplate.png ] || fail "the 48 px icon is missing"

# GIMP's batch call of the installed bridge, in a GIMP of its own (a temporary HOME).
if [ ${#gimp_debs[@]} -gt 0 ] && command -v gimp >/dev/null; then
  mkdir -p "$work/home"
  env -u XDG_CONFIG_HOME -u GIMP2_DIRECTORY HOME="$work/home" QT_QPA_PLATFORM=offscreen timeout 600 \
    gimp -i -d -f --no-splash --batch-interpreter plug-in-script-fu-eval -b "
      (let* ((img (car (gimp-file-load RUN-NONINTERACTIVE \"$repo/examples/example.png\" \"example.png\")))
             (d (car (gimp-image-get-active-drawable img))))
        (plug-in-markplate RUN-NONINTERACTIVE img d \"$repo/examples/example.zrd\" 0)
        (file-png-save2 RUN-NONINTERACTIVE img d \"$work/gimp.png\" \"gimp.png\" 0 9 0 0 0 0 0 0 1))" \
    -b '(gimp-quit 0)' >"$work/gimp.log" 2>&1
  # GIMP writes its system plug-in folder as ${gimp_plug_in_dir}; the fresh HOME holds no plug-in of its own.
  grep -q 'gimp_plug_in_dir}/plug-ins/markplate-gimp/markplate-gimp' "$work/home/.config/GIMP/2.10/pluginrc" 2>/dev/null ||
    fail "GIMP did not find the installed bridge: $(tail -5 "$work/gimp.log")"
  # The bridge draws exactly what markplate render draws.
  QT_QPA_PLATFORM=offscreen "$build_dir/clipboard_probe" same "$work/gimp.png" "$work/installed.png" 2>"$work/same.log" ||
    fail "GIMP's batch call of the installed bridge: $(cat "$work/same.log"); GIMP said: $(tail -5 "$work/gimp.log")"
fi

# Removed: no file of the packages left, the file type gone, the machine's packages as before.
cd / || exit 1
restore
trap 'rm -rf "$work"' EXIT
if dpkg-query -W -f='${Status}' markplate 2>/dev/null | grep -q 'install ok'; then fail "markplate is still installed"; fi
for file in "${installed_files[@]}"; do
  if [ -e "$file" ] && [ ! -d "$file" ]; then fail "left behind: $file"; fi
  case "$file" in */markplate|*/markplate-gimp|*/markplate/*|*/markplate-gimp/*)
    if [ -d "$file" ]; then fail "left behind: the folder $file"; fi ;;
  esac
done
[ -e /usr/lib/gimp/2.0/plug-ins/markplate-gimp ] && fail "left behind: GIMP's link to the bridge"
got=$(xdg-mime query filetype "$repo/examples/example.zrd" 2>/dev/null)
[ "$got" = "$diagram_type_before" ] || fail "after removal xdg-mime says '$got' for a diagram (before: '$diagram_type_before')"
grep -q 'org.markplate.Markplate' /usr/share/applications/mimeinfo.cache 2>/dev/null &&
  fail "the desktop database still names Markplate"
dpkg-query -W -f='${Package}\n' | sort >"$work/packages.after"
cmp -s "$work/packages.before" "$work/packages.after" ||
  fail "the installed packages differ: $(diff "$work/packages.before" "$work/packages.after" | tr '\n' ' ')"

[ "$failed" -eq 0 ] && echo "test-package: installed, ran (render, edit, GIMP), removed; nothing left behind"
exit "$failed"
