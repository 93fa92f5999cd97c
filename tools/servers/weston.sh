#!/usr/bin/env bash
# A Wayland compositor of the tests' own: weston with its headless backend
# and its desktop shell, as a Wayland desktop session offers it, with no
# screen, card or input device.
#   tools/servers/weston.sh start DIR   starts it; DIR/env then holds the
#                                       WAYLAND_DISPLAY and XDG_RUNTIME_DIR
#                                       lines its clients need
#   tools/servers/weston.sh stop DIR    stops it by its pid
# Everything it makes (its socket, its log) lives in DIR, so several can
# run side by side. Exit statuses as README.md says: exit 3 only where the
# compositor, installed whole, fails at its start for the machine's sake.
set -euo pipefail

# shellcheck source=tools/servers/pid_file.sh
. "$(dirname "$0")/pid_file.sh"

socket=velorin-wayland

stop() {
  stop_by_pid_file "$dir/pid"
}

start() {
  require_programs weston
  ls /usr/lib/*/libweston-*/headless-backend.so >/dev/null 2>&1 ||
    { echo "weston.sh: weston's headless backend is not installed (weston)" >&2; exit 1; }
  mkdir -p "$dir/runtime"
  chmod 755 "$dir"
  # A runtime directory as a session has it: the user's alone.
  chmod 700 "$dir/runtime"
  XDG_RUNTIME_DIR="$dir/runtime" setsid weston --backend=headless-backend.so --socket="$socket" \
    --idle-time=0 --log="$dir/weston.log" </dev/null >"$dir/weston.out" 2>&1 &
  write_pid_file "$dir/pid" $!
  local pid started
  read -r pid started <"$dir/pid"
  for _ in $(seq 100); do
    [ -S "$dir/runtime/$socket" ] && break
    pid_file_process_alive "$pid" "$started" || break
    sleep 0.1
  done
  if [ ! -S "$dir/runtime/$socket" ]; then
    stop
    # With its modules installed, a backend that fails to start is the
    # machine's doing: the headless one needs only memory and a socket.
    local reason
    reason=$(grep -hi "fatal" "$dir/weston.log" "$dir/weston.out" 2>/dev/null | head -n 1 || true)
    if [ -n "$reason" ]; then
      echo "weston.sh: weston cannot run here: $reason" >&2
      exit 3
    fi
    echo "weston.sh: weston did not come up in 10 s: $(tail -n 3 "$dir/weston.log" | tr '\n' ' ')" >&2
    exit 1
  fi
  {
    echo "WAYLAND_DISPLAY=$socket"
    echo "XDG_RUNTIME_DIR=$dir/runtime"
  } >"$dir/env"
}

run_server_script "$@"
