#!/usr/bin/env bash
# Builds Markplate and runs every test headless.
#   scripts/test.sh              the normal build in build/
#   scripts/test.sh --sanitize   AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/
# Extra arguments after the options go to ctest (for example -R Deflate).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build
cmake_options=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  build_dir=build-sanitize
  cmake_options+=(-DMARKPLATE_SANITIZE=ON -DMARKPLATE_BENCH=OFF)
fi

scripts/setup-deps.sh

jobs=$(nproc)
# Compiler cache hits across checkouts in different folders (CI clones afresh each time).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_options[@]}" >/dev/null
cmake --build "$build_dir" -j "$jobs"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# File prompts stay Qt's own dialog, which the tests drive with keys, whatever the desktop offers.
export MARKPLATE_WIDGET_FILE_DIALOG=1
# Tests that touch settings use a configuration folder of their own, never the user's.
export XDG_CONFIG_HOME="$PWD/$build_dir/test-config"
mkdir -p "$XDG_CONFIG_HOME"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "$@"
