#!/usr/bin/env bash
# Makes the Debian packages markplate and markplate-gimp with CPack from a build folder, and checks them
# with lintian (errors fail; warnings are shown):
#   scripts/package.sh [BUILD_DIR]      (default: build/, as scripts/test.sh leaves it)
# Only what the packages hold is built, and only when it is missing or out of date. The package files
# are written to BUILD_DIR/packages; their names are printed last.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${1:-$repo/build}"
case "$build_dir" in /*) ;; *) build_dir="$PWD/$build_dir" ;; esac

"$repo/scripts/setup-deps.sh"
export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S "$repo" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
targets=(markplate Markplate palettes desktop_files)
if grep -q '^GIMP2_FOUND:INTERNAL=1' "$build_dir/CMakeCache.txt"; then targets+=(markplate-gimp); fi
cmake --build "$build_dir" -j "$(nproc)" --target "${targets[@]}"

packages="$build_dir/packages"
rm -rf "$packages"
if ! (cd "$build_dir" && cpack -G DEB -B "$packages" >"$build_dir/cpack.log" 2>&1); then
  cat "$build_dir/cpack.log" >&2
  echo "package: cpack failed" >&2
  exit 1
fi
rm -rf "$packages/_CPack_Packages"

debs=("$packages"/*.deb)
# lintian: every error fails; warnings are listed (README's install section says why each is left).
if command -v lintian >/dev/null; then
  report=$(lintian --tag-display-limit 0 "${debs[@]}" 2>&1 | grep -v "^running with root privileges" || true)
  if [ -n "$report" ]; then echo "$report"; fi
  if grep -q '^E: ' <<<"$report"; then
    echo "package: lintian found errors" >&2
    exit 1
  fi
else
  echo "package: lintian is not installed; the packages are not checked" >&2
fi
printf '%s\n' "${debs[@]}"
