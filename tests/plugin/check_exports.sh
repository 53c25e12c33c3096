#!/bin/sh
# The plug-in library exports exactly its two entry points.
set -eu
library="$1"
exported=$(nm -D --defined-only "$library" | awk 'NF >= 3 {print $3}' | sort | tr '\n' ' ')
if [ "$exported" != "ProcessImage RegisterPlugin " ]; then
  echo "exported symbols: $exported" >&2
  echo "expected exactly: ProcessImage RegisterPlugin" >&2
  exit 1
fi
echo "exports: $exported"
