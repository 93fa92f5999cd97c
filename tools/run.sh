#!/usr/bin/env bash
# Installs what is missing, builds Velorin and starts it with the embedded
# synthesiser (set VELORIN_MIDI_OUT to choose another output).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -DVELORIN_TESTS=OFF -DVELORIN_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)"
exec build/shell/velorin "$@"
