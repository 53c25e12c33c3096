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
  exec build/markplate --help
fi
exec build/markplate "$@"
