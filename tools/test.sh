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
# Every option is set each time, so that whatever an earlier configuration
# left in the cache, this build has its tests (and, unsanitised, its
# benchmarks) and treats warnings as errors.
cmake -S . -B "$dir" -DVELORIN_SANITIZE="$sanitize" -DVELORIN_TESTS=ON -DVELORIN_WERROR=ON \
  -DVELORIN_BENCH=$([ -z "$sanitize" ] && echo ON || echo OFF) >/dev/null
cmake --build "$dir" -j "$jobs"
args=(--test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs")
[ -n "$label" ] && args+=(-L "$label")
ctest "${args[@]}"
