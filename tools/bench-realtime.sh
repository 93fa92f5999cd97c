#!/usr/bin/env bash
# Runs bench/playback_timing_bench as a desktop user meets it: an
# unprivileged user without an rtprio limit, whose real-time priority comes
# from RealtimeKit on a system bus of its own (tools/servers/realtime-bus.sh,
# started and stopped here by process id). Needs root, and a build with
# benchmarks (tools/test.sh makes one in build/).
#   tools/bench-realtime.sh [bench arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
bench=build/bench/playback_timing_bench
[ -x "$bench" ] || { echo "bench-realtime.sh: build $bench first (tools/test.sh)" >&2; exit 2; }
dir=$(mktemp -d /tmp/velorin-bench-XXXXXX)
trap 'tools/servers/realtime-bus.sh stop "$dir"; rm -rf "$dir"' EXIT
tools/servers/realtime-bus.sh start "$dir"
# shellcheck disable=SC1091
. "$dir/env"
user=$VELORIN_TEST_USER
# The user must reach the program through the worktree's directories.
copy="$dir/playback_timing_bench"
cp "$bench" "$copy"
chmod 755 "$copy"
cd "$dir"
setpriv --reuid="$user" --regid="$user" --clear-groups \
  prlimit --rtprio=0 -- env DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" HOME="$dir" TMPDIR="$dir" \
  "$copy" "$@"
