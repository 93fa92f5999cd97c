#!/usr/bin/env bash
# A JACK server of the tests' own with the dummy backend (no card), under a
# name of its own, so that several run side by side and none is the user's.
#   tools/servers/jack.sh start DIR   starts it; DIR/env then holds the
#                                     JACK_DEFAULT_SERVER line its clients need
#   tools/servers/jack.sh stop DIR    stops the server DIR/pid names
# It runs synchronously with a long client timeout: under ThreadSanitizer a
# client's first cycles can take longer than a period, and an asynchronous
# server would drop the MIDI events of those cycles. VELORIN_JACK_ASYNC=1
# starts it asynchronous, as a desktop's JACK runs, for a test that kills a
# client: a synchronous server waits for ever on a client killed in the
# middle of its cycle. Exit statuses as
# README.md says: a missing program or a server that does not come up is a
# failure, not a skip.
set -euo pipefail

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

stop() {
  stop_by_pid_file "$dir/pid"
  give_back_registry_slot
}

# JACK keeps the servers of the whole machine in a registry of 8 slots. A
# server that is killed (a test's SIGKILL, a crash, or the stop's last
# resort) keeps its slot until a server of the same name starts again; once
# 8 are kept, no JACK server starts at all. A server of the same name,
# started and stopped politely, gives the slot back; it cannot start while
# the killed one is still a process that has not been waited for, so it is
# tried for a few seconds.
give_back_registry_slot() {
  local name pid registry=/dev/shm/jack-shm-registry
  name=$(basename "$dir")
  for _ in $(seq 10); do
    [ -f "$registry" ] && grep -qaF "$name" "$registry" || return 0
    jackd -n "$name" --no-realtime -d dummy -r 48000 </dev/null >/dev/null 2>&1 &
    pid=$!
    jack_wait --server "$name" --wait --timeout 2 >/dev/null 2>&1 || true
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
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
  local mode=--sync
  [ "${VELORIN_JACK_ASYNC:-}" = 1 ] && mode=
  # shellcheck disable=SC2086  # no mode is no word
  jackd -n "$name" --no-realtime $mode --timeout 4000 -d dummy -r 48000 </dev/null >"$dir/jackd.log" 2>&1 &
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
  # JACK keeps at most 8 servers at once: where other programs' take the
  # places, this one waits for a free place, for 30 s at most.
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
