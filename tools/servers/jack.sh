#!/usr/bin/env bash
# A JACK server of the tests' own with the dummy backend (no card), under a
# name of its own, so that several run side by side and none is the user's.
#   tools/servers/jack.sh start DIR   starts it; DIR/env then holds the
#                                     JACK_DEFAULT_SERVER line its clients need
#   tools/servers/jack.sh stop DIR    stops the server DIR/pid names
# It runs synchronously with a long client timeout: under ThreadSanitizer a
# client's first cycles can take longer than a period, and an asynchronous
# server would drop the MIDI events of those cycles. Exit statuses as
# README.md says: a missing program or a server that does not come up is a
# failure, not a skip.
set -euo pipefail

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

stop() {
  stop_by_pid_file "$dir/pid"
}

start() {
  require_programs jackd jack_wait
  mkdir -p "$dir"
  local name
  name=$(basename "$dir")
  jackd -n "$name" --no-realtime --sync --timeout 4000 -d dummy -r 48000 </dev/null >"$dir/jackd.log" 2>&1 &
  write_pid_file "$dir/pid" $!
  if ! jack_wait --server "$name" --wait --timeout 10 >/dev/null 2>&1 ||
     ! jack_wait --server "$name" --check 2>/dev/null | grep -qx running; then
    echo "jack.sh: jackd did not come up in 10 s: $(tail -n 3 "$dir/jackd.log" | tr '\n' ' ')" >&2
    stop
    exit 1
  fi
  echo "JACK_DEFAULT_SERVER=$name" >"$dir/env"
}

run_server_script "$@"
