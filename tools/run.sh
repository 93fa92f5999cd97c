#!/usr/bin/env bash
# Installs what is missing, builds Velorin and starts it with the embedded
# synthesiser (set VELORIN_MIDI_OUT to choose another output).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
# A build directory of its own, so that it never shares a cache with the
# tests' build/.
cmake -S . -B build-run -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF >/dev/null
cmake --build build-run -j "$(nproc)"
exec build-run/shell/velorin "$@"
