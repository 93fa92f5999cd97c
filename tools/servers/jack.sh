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

# What jackd said, without its banner, on one line.
jackd_said() {
  grep -v -e '^jackdmp ' -e '^Copyright ' -e 'NO WARRANTY' -e 'free software' -e 'certain conditions' \
    "$dir/jackd.log" | tail -n 3 | tr '\n' ' '
}

# Starts jackd and waits until it answers: 0 when it runs, 1 when it ended
# or did not answer in 10 s. Asked again and again rather than waited for
# by jack_wait --wait, which gives up at the first client it cannot open
# while the server starts.
start_jackd() {
  jackd -n "$name" --no-realtime --sync --timeout 4000 -d dummy -r 48000 </dev/null >"$dir/jackd.log" 2>&1 &
  local pid=$!
  write_pid_file "$dir/pid" "$pid"
  for _ in $(seq 100); do
    jack_wait --server "$name" --check 2>/dev/null | grep -qx running && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

start() {
  require_programs jackd jack_wait
  mkdir -p "$dir"
  name=$(basename "$dir")
  # JACK keeps at most 8 servers of one user at once: where other programs'
  # take the places, this one waits for a free place, for 30 s at most.
  for _ in $(seq 60); do
    start_jackd && { echo "JACK_DEFAULT_SERVER=$name" >"$dir/env"; return 0; }
    stop
    grep -q 'Too many servers already active' "$dir/jackd.log" || break
    sleep 0.5
  done
  echo "jack.sh: jackd did not come up: $(jackd_said)" >&2
  exit 1
}

run_server_script "$@"
