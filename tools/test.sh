#!/usr/bin/env bash
# Installs what is missing, builds Velorin with its tests and runs every test.
#   tools/test.sh                       plain build in build/
#   tools/test.sh --sanitize address    AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   tools/test.sh --sanitize thread     ThreadSanitizer, the playback tests only, in build-tsan/
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
[ "${1:-}" = "--sanitize" ] && sanitize="${2:?address or thread}"
tools/install-deps.sh --test

case "$sanitize" in
  "")      dir=build;      label="" ;;
  address) dir=build-asan; label="" ;;
  thread)  dir=build-tsan; label="playback" ;;
  *) echo "tools/test.sh: unknown sanitizer '$sanitize'" >&2; exit 2 ;;
esac

jobs=$(nproc)
cmake -S . -B "$dir" -DVELORIN_SANITIZE="$sanitize" -DVELORIN_BENCH=$([ -z "$sanitize" ] && echo ON || echo OFF) >/dev/null
cmake --build "$dir" -j "$jobs"
args=(--test-dir "$dir" --output-on-failure -j "$jobs")
[ -n "$label" ] && args+=(-L "$label")
ctest "${args[@]}"
