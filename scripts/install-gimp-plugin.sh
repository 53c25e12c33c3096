#!/usr/bin/env bash
# Installs the GIMP 2.10 bridge for the current user: markplate-gimp and the plug-in library it loads go
# into GIMP's plug-in folder, $GIMP2_DIRECTORY or ${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10, under
# plug-ins/markplate-gimp/. Builds them first when the build folder lacks them. GIMP picks the plug-in up
# the next time it starts: Filters > Plugins > Text and vector graphics...
#
#   scripts/install-gimp-plugin.sh [--build-dir DIR] [--library PATH] [--uninstall]
#
#   --build-dir DIR   where the build is (default: build/ in the repository); configured when needed
#   --library PATH    use this plug-in library where it is instead of copying one beside the bridge
#   --uninstall       remove the bridge from the plug-in folder
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$repo/build"
library=""
uninstall=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="${2:?--build-dir needs a folder}"; shift 2 ;;
    --library) library="${2:?--library needs a file}"; shift 2 ;;
    --uninstall) uninstall=1; shift ;;
    -h|--help) sed -n '2,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "install-gimp-plugin: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done

if [ -z "${HOME:-}" ] && [ -z "${GIMP2_DIRECTORY:-}" ] && [ -z "${XDG_CONFIG_HOME:-}" ]; then
  echo "install-gimp-plugin: HOME is not set; cannot tell where GIMP keeps its plug-ins" >&2
  exit 1
fi
gimp_dir="${GIMP2_DIRECTORY:-${XDG_CONFIG_HOME:-$HOME/.config}/GIMP/2.10}"
target="$gimp_dir/plug-ins/markplate-gimp"

if [ "$uninstall" = 1 ]; then
  rm -rf -- "$target"
  echo "install-gimp-plugin: removed $target"
  exit 0
fi

if [ -n "$library" ]; then
  case "$library" in /*) ;; *) library="$PWD/$library" ;; esac
  if [ ! -f "$library" ]; then
    echo "install-gimp-plugin: no plug-in library at $library" >&2
    exit 1
  fi
fi

# Build what is missing.
missing=()
[ -x "$build_dir/markplate-gimp" ] || missing+=(markplate-gimp)
if [ -z "$library" ] && [ ! -f "$build_dir/libMarkplate.so" ]; then missing+=(Markplate); fi
[ -f "$build_dir/Flowchart.zrt" ] || missing+=(palettes)
if [ ${#missing[@]} -gt 0 ]; then
  if ! pkg-config --exists gimp-2.0 2>/dev/null; then
    echo "install-gimp-plugin: libgimp2.0-dev is missing; run scripts/setup-deps.sh first" >&2
    exit 1
  fi
  if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build_dir" --target "${missing[@]}"
fi

# Each file is copied under a temporary name and renamed, so GIMP never sees half a file.
mkdir -p -- "$target"
place() { # source, name, mode
  local temporary="$target/.$2.installing"
  cp -- "$1" "$temporary"
  chmod "$3" "$temporary"
  mv -f -- "$temporary" "$target/$2"
}
place "$build_dir/markplate-gimp" markplate-gimp 755
if [ -n "$library" ]; then
  printf '%s\n' "$library" > "$target/.markplate-gimp.library.installing"
  mv -f -- "$target/.markplate-gimp.library.installing" "$target/markplate-gimp.library"
  rm -f -- "$target/libMarkplate.so"
else
  place "$build_dir/libMarkplate.so" libMarkplate.so 644
  rm -f -- "$target/markplate-gimp.library"
fi
# The template palette and the manual beside the bridge, where the editor looks for them.
place "$build_dir/Flowchart.zrt" Flowchart.zrt 644
place "$repo/docs/manual.html" Markplate.html 644
mkdir -p -- "$target/manual"
for picture in "$repo"/docs/manual/*.png; do
  cp -- "$picture" "$target/manual/.installing"
  chmod 644 "$target/manual/.installing"
  mv -f -- "$target/manual/.installing" "$target/manual/$(basename "$picture")"
done
echo "install-gimp-plugin: installed into $target"
