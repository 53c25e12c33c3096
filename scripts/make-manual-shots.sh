#!/usr/bin/env bash
# Makes the manual's pictures from the real editor window and its dialogs (docs/manual/*.png) and writes
# its tables of commands and markup codes again from the program (docs/manual.html).
#   scripts/make-manual-shots.sh [BUILD_FOLDER]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target test_editor_ui
mkdir -p docs/manual
export QT_QPA_PLATFORM=offscreen
# A settings folder of its own, so that the pictures do not depend on the user's settings.
XDG_CONFIG_HOME=$(mktemp -d)
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT
MARKPLATE_MANUAL_SHOTS="$PWD/docs/manual" "$build/test_editor_ui" --gtest_filter='ManualPictures.*'
MARKPLATE_UPDATE_MANUAL=1 "$build/test_editor_ui" --gtest_filter='ManualTables.*'
# The build folder's copy beside the programs follows the new files.
cmake -S . -B "$build" >/dev/null
echo "docs/manual.html and docs/manual/*.png are up to date"
