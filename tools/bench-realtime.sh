#!/usr/bin/env bash
# Runs bench/playback_timing_bench as a desktop user meets it: an
# unprivileged user without an rtprio limit, whose real-time priority comes
# from RealtimeKit on a system bus of its own (tools/servers/realtime-bus.sh,
# started and stopped here by process id). Needs root, and a build with
# benchmarks (tools/test.sh makes one in build/).
#   tools/bench-realtime.sh [bench arguments]
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bench=$top/build/bench/playback_timing_bench
[ -x "$bench" ] || { echo "bench-realtime.sh: build $bench first (tools/test.sh)" >&2; exit 2; }
dir=$(mktemp -d /tmp/velorin-bench-XXXXXX)
trap '"$top/tools/servers/realtime-bus.sh" stop "$dir"; rm -rf "$dir"' EXIT
"$top/tools/servers/realtime-bus.sh" start "$dir"
# shellcheck disable=SC1091
. "$dir/env"
user=$VELORIN_TEST_USER
# A directory of the user's own for the program and its recording: the
# worktree's may not be open to other users.
home="$dir/home"
mkdir -p "$home"
copy="$home/playback_timing_bench"
cp "$bench" "$copy"
chmod 755 "$copy"
chown -R "$user" "$home"
cd "$home"
setpriv --reuid="$user" --regid="$user" --clear-groups \
  prlimit --rtprio=0 -- env DBUS_SYSTEM_BUS_ADDRESS="$DBUS_SYSTEM_BUS_ADDRESS" HOME="$home" TMPDIR="$home" \
  "$copy" "$@"
