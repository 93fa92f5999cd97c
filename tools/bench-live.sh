#!/usr/bin/env bash
# Runs bench/live_output_bench against a PulseAudio server with a null sink
# (tools/servers/pulse.sh, started and stopped here by process id). Needs a
# build with benchmarks (tools/test.sh makes one in build/).
#   tools/bench-live.sh [bench arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bench=$top/build/bench/live_output_bench
[ -x "$bench" ] || { echo "bench-live.sh: build $bench first (tools/test.sh)" >&2; exit 2; }
dir=$(mktemp -d /tmp/velorin-bench-XXXXXX)
trap '"$top/tools/servers/pulse.sh" stop "$dir"; rm -rf "$dir"' EXIT
"$top/tools/servers/pulse.sh" start "$dir"
# shellcheck disable=SC1091
. "$dir/env"
JACK_NO_START_SERVER=1 PULSE_SERVER="$PULSE_SERVER" "$bench" "$@"
