#!/usr/bin/env bash
# An X server of the tests' own without a screen (Xvfb), for what Qt's
# offscreen platform does not offer: the AT-SPI bridge, which Qt's X11
# platform brings, above all.
#   tools/servers/xvfb.sh start DIR   starts it on a free display; DIR/env
#                                     then holds the DISPLAY its clients need
#   tools/servers/xvfb.sh stop DIR    stops the server DIR/pid names
# Exit statuses as README.md says: a missing program or a server that does
# not come up is a failure, not a skip.
set -euo pipefail

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

stop() {
  stop_by_pid_file "$dir/pid"
}

start() {
  require_programs Xvfb
  mkdir -p "$dir"
  # The server picks a free display itself and writes its number to the
  # descriptor given once it accepts connections.
  Xvfb -displayfd 8 -nolisten tcp -noreset -screen 0 1024x768x24 8>"$dir/display" </dev/null >"$dir/xvfb.log" 2>&1 &
  write_pid_file "$dir/pid" $!
  local display=""
  for _ in $(seq 100); do
    display=$(head -n 1 "$dir/display" 2>/dev/null || true)
    [ -n "$display" ] && break
    sleep 0.1
  done
  if [ -z "$display" ]; then
    echo "xvfb.sh: Xvfb did not come up in 10 s: $(tail -n 3 "$dir/xvfb.log" | tr '\n' ' ')" >&2
    stop
    exit 1
  fi
  echo "DISPLAY=:$display" >"$dir/env"
}

run_server_script "$@"
