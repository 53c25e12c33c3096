#!/usr/bin/env bash
# Sets up, builds and runs markplate with the given arguments.
# With no arguments it runs the main job on the bundled example.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target markplate >/dev/null

if [ $# -eq 0 ]; then
  # The main job: the example diagram, built from its JSON source, drawn onto the example picture,
  # antialiased.
  build/markplate build examples/example.json -o build/example.zrd
  result="$root/build/example-rendered.png"
  build/markplate render build/example.zrd examples/example.png --antialias -o "$result"
  echo "Rendered examples/example.json onto examples/example.png: $result"
  exit 0
fi
exec build/markplate "$@"
