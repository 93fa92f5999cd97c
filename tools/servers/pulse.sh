#!/usr/bin/env bash
# A PulseAudio server of the tests' own, with a null sink as its default:
# what a desktop's sound server (or pipewire-pulse) offers, without a card.
#   tools/servers/pulse.sh start DIR   starts it; DIR/env then holds the
#                                      PULSE_SERVER line its clients need
#   tools/servers/pulse.sh stop DIR    stops the server DIR/pid names
# Everything it makes lives in DIR, so several can run side by side. The
# server logs underruns at debug level to DIR/pulse.log, where tests and
# benchmarks count them. Exit statuses as README.md says: a missing
# program or a server that does not come up is a failure, not a skip.
set -euo pipefail

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

stop() {
  stop_by_pid_file "$dir/pid"
}

start() {
  require_programs pulseaudio pactl
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home"
  chmod 755 "$dir"
  local socket="$dir/native"
  # A per-user daemon, whoever starts it: it needs only its own directories,
  # and anonymous clients, so a test user other than its owner may play.
  HOME="$dir/home" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
    XDG_RUNTIME_DIR="$dir/runtime" XDG_CONFIG_HOME="$dir/home" \
    setsid pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disable-shm=no \
      --log-target="file:$dir/pulse.log" --log-level=debug \
      -L "module-native-protocol-unix socket=$socket auth-anonymous=1" \
      -L "module-null-sink sink_name=velorin_null rate=44100 sink_properties=device.description=Velorin-null" \
      </dev/null >"$dir/pulse.out" 2>&1 &
  write_pid_file "$dir/pid" $!
  for _ in $(seq 100); do
    [ -S "$socket" ] && PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! PULSE_SERVER="unix:$socket" pactl info >/dev/null 2>&1; then
    echo "pulse.sh: the server did not come up in 10 s: $(tail -n 3 "$dir/pulse.out" | tr '\n' ' ')" >&2
    stop
    exit 1
  fi
  chmod 777 "$dir/runtime" 2>/dev/null || true
  chmod 666 "$socket"
  echo "PULSE_SERVER=unix:$socket" >"$dir/env"
}

run_server_script "$@"
